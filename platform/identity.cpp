/*
 * Composes short texts describing the system, the user's locale and the machine. The three readers
 * work independently and answer trouble with a fallback value instead of an exception: "Linux" for
 * a missing name, "xx" for a locale, an empty text for the machine. Their one shared variable is
 * the machine id path, which is read afresh on every ReadMachineGuid call, so a changed path
 * counts from the next call on.
 */
#include "platform/identity.h"

#include <sys/utsname.h>

#include <QCryptographicHash>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include "platform/userlocale.h"

namespace {

// Mixed into the machine id so that the value sent means nothing outside this program.
constexpr char kMachineIdSalt[] = "MERIDALE Clipvane installation id v1";

QString machineIdPath = QStringLiteral("/etc/machine-id");

} // namespace

QString OsDescription()
{
    QString name;
    QString versionId;
    QFile osRelease(QStringLiteral("/etc/os-release"));
    if (!osRelease.open(QIODevice::ReadOnly))
        osRelease.setFileName(QStringLiteral("/usr/lib/os-release"));
    // A file opened above is not opened again; the second open is tried only after the name was
    // switched to the fallback path.
    if (osRelease.isOpen() || osRelease.open(QIODevice::ReadOnly)) {
        const QStringList lines = QString::fromUtf8(osRelease.readAll()).split(u'\n');
        for (const QString &line : lines) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0)
                continue;
            QString value = line.mid(eq + 1).trimmed();
            // VERSION_ID="22.04" yields 22.04. The length test keeps a lone quote character from
            // serving as its own closing quote.
            if (value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\'')) &&
                value.endsWith(value.front()))
                value = value.mid(1, value.size() - 2);
            const QString key = line.left(eq).trimmed();
            if (key == QLatin1String("NAME"))
                name = value;
            else if (key == QLatin1String("VERSION_ID"))
                versionId = value;
        }
    }
    if (name.isEmpty())
        name = QStringLiteral("Linux");

    QString release;
    utsname uts{};
    if (uname(&uts) == 0)
        release = QString::fromLocal8Bit(uts.release);
    static const QRegularExpression majorMinor(QStringLiteral("^(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch m = majorMinor.match(release);
    // A release of "6.5.0-21-generic" gives version "6.5"; one that does not start with two dotted
    // numbers is used whole.
    const QString version = m.hasMatch() ? m.captured(1) + u'.' + m.captured(2) : release;
    const QString edition =
        sizeof(void *) == 8 ? QStringLiteral("64-bit Edition") : QStringLiteral("32-bit Edition");
    QString product = name;
    if (!versionId.isEmpty())
        product += u' ' + versionId;
    // The values go in with a single arg call, so a "%2" inside the system's name is not taken for
    // a placeholder.
    return QStringLiteral("%1 (Version %2, Build %3, %4)").arg(product, version, release, edition);
}

QString LocaleText()
{
    const QString code = UserLocaleCode();
    // Accepts "de", "en_US" or "en-US"; a code with a script part, such as "sr_Latn_RS", fails
    // here.
    static const QRegularExpression shape(
        QStringLiteral("^([A-Za-z]{2,3})(?:[_-]([A-Za-z]{2}))?$"));
    const QRegularExpressionMatch m = shape.match(code);
    if (!m.hasMatch())
        return QStringLiteral("xx");
    const QLocale locale(code);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return QStringLiteral("xx");
    const QString language = QLocale::languageToCode(locale.language());
    const QString territory = QLocale::territoryToCode(locale.territory());
    // QLocale may fall back to another locale for a code it does not know, so its answer is
    // compared with what was asked.
    if (language.compare(m.captured(1), Qt::CaseInsensitive) != 0)
        return QStringLiteral("xx");
    // A country the locale table does not know for that language is no supported locale.
    if (m.hasCaptured(2) && territory.compare(m.captured(2), Qt::CaseInsensitive) != 0)
        return QStringLiteral("xx");
    return language + u'-' + territory;
}

QString ReadMachineGuid()
{
    QFile file(machineIdPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray id = file.readAll().trimmed();
    if (id.isEmpty())
        return {};
    // Half of the 32-byte digest gives 32 hex digits, exactly the 8+4+4+4+12 cut below. Changing
    // the salt or the separator would change every machine's value.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(kMachineIdSalt) + '\n' + id, QCryptographicHash::Sha256)
            .left(16)
            .toHex();
    const QString hex = QString::fromLatin1(digest);
    return QStringList{hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4),
                       hex.mid(20, 12)}
        .join(u'-');
}

void SetMachineIdPathForTest(const QString &path)
{
    machineIdPath = path.isEmpty() ? QStringLiteral("/etc/machine-id") : path;
}
