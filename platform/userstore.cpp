#include "platform/userstore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/apperror.h"
#include "core/settingsini.h"

namespace {

const QString kSection = QStringLiteral("Settings");

} // namespace

UpdateStoreFile::UpdateStoreFile(const QString &digest)
    : m_filePath(FolderPath(digest) + QStringLiteral("store.ini"))
{}

UpdateStoreFile::~UpdateStoreFile() = default;

QString UpdateStoreFile::FolderPath(const QString &digest)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/SOFTWARE/Microsoft/VS/ServiceModules/") + digest +
           (digest.isEmpty() ? QString() : QStringLiteral("/"));
}

void UpdateStoreFile::Open()
{
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Cannot create the folder ") + folder);
    // A file that cannot be read (not UTF-8, say) would otherwise keep the store closed for
    // good and drop every later write, the user's choice of notifications among them; it is
    // replaced by an empty store, as settings.ini is.
    m_ini.reset(OpenSettingsStore(m_filePath));
}

QString UpdateStoreFile::ReadString(const QString &name, const QString &defaultValue) const
{
    return m_ini ? m_ini->ReadString(kSection, name, defaultValue) : defaultValue;
}

int UpdateStoreFile::ReadInteger(const QString &name, int defaultValue) const
{
    return m_ini ? m_ini->ReadInteger(kSection, name, defaultValue) : defaultValue;
}

void UpdateStoreFile::WriteString(const QString &name, const QString &value)
{
    if (!m_ini)
        return;
    m_ini->WriteString(kSection, name, value);
    m_ini->UpdateFile();
}
