#include "core/startfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

QString FolderOfArgument(const QString &argument)
{
    if (argument.isEmpty())
        return {};
    QString path = argument;
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(argument);
        if (!url.isValid() || !url.isLocalFile())
            return {};
        path = url.toLocalFile();
    }
    const QFileInfo info(path);
    if (!info.isDir())
        return {};
    // Made absolute and tidied: "../a/" under /home/x becomes "/home/a".
    return QDir::cleanPath(info.absoluteFilePath());
}

QString FolderNamedOnCommandLine(const QStringList &arguments)
{
    // The first argument that is not an option names the folder.
    bool options = true;
    for (const QString &argument : arguments) {
        // After "--" a folder whose name starts with "-" can be given, as in "-- -clips".
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && argument.startsWith(u'-'))
            continue;
        // The first candidate decides, even when it names no folder; later arguments are not
        // tried.
        return FolderOfArgument(argument);
    }
    return {};
}

QString StartFolder(const QStringList &arguments)
{
    const QString given = FolderNamedOnCommandLine(arguments);
    if (!given.isEmpty())
        return given;
    // The location is only a configured path and need not exist, hence the test.
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!videos.isEmpty() && QFileInfo(videos).isDir())
        return QDir::cleanPath(videos);
    const QString home = QDir::homePath();
    return QFileInfo(home).isDir() ? QDir::cleanPath(home) : QStringLiteral("/");
}

CommandLineRequest ReadCommandLineRequest(const QStringList &arguments)
{
    CommandLineRequest request = CommandLineRequest::Run;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--"))
            break;
        // Help returns at once while Version is only remembered, so "-v -h" gives Help. A folder
        // argument does not end the search: "/tmp -h" gives Help too.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return CommandLineRequest::Help;
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v"))
            request = CommandLineRequest::Version;
    }
    return request;
}

QString HelpText(const QString &programName)
{
    return QStringLiteral("Usage: %1 [FOLDER]\n"
                          "Shows the folders and videos of FOLDER as a wall of thumbnails.\n"
                          "\n"
                          "FOLDER is a path or a file:// address. Without one, %1 starts in\n"
                          "the folder it showed last, else in your Videos folder, or in your\n"
                          "home folder when there is none.\n"
                          "\n"
                          "  -h, --help     show this help and exit\n"
                          "  -v, --version  show the version and exit\n")
        .arg(programName);
}

QString VersionText()
{
    return QStringLiteral("Clipvane %1\n").arg(QLatin1String(CLIPVANE_VERSION));
}
