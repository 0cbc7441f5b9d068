#include "platform/userstore.h"

#include <QDir>
#include <QFile>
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
    try {
        m_ini = std::make_unique<IniStore>(m_filePath);
    } catch (const AppError &) {
        // A file that cannot be opened now (no permission, a passing fault) is left alone: the
        // store stays closed, reads give defaults and writes are dropped, so the user's choice
        // of notifications survives. One that opens but is no valid text (not UTF-8, say)
        // would keep the store closed for good; it is replaced by an empty store, as
        // settings.ini is.
        QFile file(m_filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw;
        file.close();
        m_ini.reset(OpenSettingsStore(m_filePath));
    }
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
