/*
 * Makes the inputs of the thumbnail tests: short videos encoded by the real ffmpeg, and sh scripts
 * that stand in for it. The video makers share one private runner and report failure as false. A
 * recording script writes one file of NUL-ended arguments per run before it hands over to ffmpeg,
 * and RecordedCalls() reads that folder back, so the record format has to change in both places
 * together.
 */
#include <csignal>

#include "tests/thumbs/thumbsfixtures.h"

#include "ui/folderitemsmodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "core/filepath.h"
#include "tests/common/testsupport.h"

namespace ThumbsFixtures {

Shown ShownAs(const FolderItemsModel &items, const QString &caption)
{
    // The first row with the caption decides; a later duplicate is not looked at.
    for (int row = 0; row < items.count(); ++row) {
        const FolderItemsModel::Item &item = items.item(row);
        if (item.caption != caption)
            continue;
        if (item.kind == ItemKind::Folder)
            return Shown::Folder;
        if (item.kind == ItemKind::OtherFile)
            return Shown::OtherFile;
        switch (item.state) {
        case PictureState::Pending:
            return Shown::Pending;
        case PictureState::Pictured:
            return Shown::Pictured;
        case PictureState::Unreadable:
            return Shown::Unreadable;
        }
    }
    return Shown::Missing;
}

QString RealFfmpeg()
{
    // Empty when PATH holds no ffmpeg; the process then fails to start and the makers return
    // false.
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

namespace {
bool runFfmpeg(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    // With -nostdin ffmpeg cannot ask about an existing file, so -y is needed to overwrite it.
    process.start(RealFfmpeg(), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                            QStringLiteral("error"), QStringLiteral("-y")} +
                                    arguments);
    // False as well when ffmpeg did not start or is still running after two minutes; the QProcess
    // destructor then kills it.
    return process.waitForFinished(120000) && process.exitCode() == 0;
}
} // namespace

bool MakeVideo(const QString &path, double seconds, const QString &size, int rate,
               const QStringList &extra)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Size 160x90, 2 seconds and rate 10 give "testsrc2=s=160x90:d=2:r=10", which is 20 frames.
    const QString source =
        QStringLiteral("testsrc2=s=%1:d=%2:r=%3").arg(size).arg(seconds).arg(rate);
    // The extra arguments follow the defaults, so a repeated option such as -c:v overrides the one
    // here. The "file:" prefix keeps a colon in the path from being read as a protocol.
    return runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"),
                                 QStringLiteral("-i"), source, QStringLiteral("-c:v"),
                                 QStringLiteral("libx264"), QStringLiteral("-preset"),
                                 QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
                                 QStringLiteral("yuv420p")} +
                     extra + QStringList{QStringLiteral("file:") + path});
}

bool MakeVideoFrom(const QString &path, const QString &graph, const QStringList &encoding)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"),
                                 QStringLiteral("-i"), graph, QStringLiteral("-pix_fmt"),
                                 QStringLiteral("yuv420p")} +
                     encoding + QStringList{QStringLiteral("file:") + path});
}

bool MakeAudioOnly(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=d=1"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                      QStringLiteral("file:") + path});
}

bool WriteScript(const QString &path, const QString &body)
{
    if (!WriteFile(path, (QStringLiteral("#!/bin/sh\n") + body).toUtf8()))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool ProcessGone(qint64 pid)
{
    // Signal 0 delivers nothing; it only asks whether the process can be signalled.
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    // A child of init that has not been reaped yet is dead too.
    const QByteArray stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name stands in parentheses and may hold ")" itself, so the last one counts: in
    // "12 (a) b) Z" it is at 8 and the state at 10.
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) == "Z";
}

QString ShellQuoted(const QString &text)
{
    QString quoted = text;
    // it's becomes 'it'\''s': close the quote, add an escaped one, open again.
    quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

bool WriteRecordingTool(const QString &toolPath, const QString &logPath, const QString &stallWord,
                        const QString &releasePath)
{
    // One file per invocation, named by the time it started, so that tools running at once
    // never mix their records.
    QDir().mkpath(logPath);
    // printf repeats its format for each argument, so "-i" and "a b" are stored as two NUL-ended
    // pieces.
    QString body = QStringLiteral("printf '%s\\0' \"$@\" > %1/\"$(date +%s%N)-$$\"\n")
                       .arg(ShellQuoted(logPath));
    if (!stallWord.isEmpty()) {
        // The word enters the pattern unquoted, so it must hold no spaces or sh pattern
        // characters. The record is already written when the wait begins.
        body += QStringLiteral("case \"$*\" in *%1*)\n"
                               "  while [ ! -e %2 ]; do sleep 0.1; done;;\n"
                               "esac\n")
                    .arg(stallWord, ShellQuoted(releasePath));
    }
    // exec keeps the process id, so signals sent to the script reach ffmpeg itself.
    body += QStringLiteral("exec %1 \"$@\"\n").arg(ShellQuoted(RealFfmpeg()));
    return WriteScript(toolPath, body);
}

bool IsScrubCall(const QStringList &call)
{
    // Both ways of making a strip name their graph's output so.
    return call.contains(QStringLiteral("[strip]"));
}

QList<QStringList> RecordedCalls(const QString &logPath, bool withScrubFrames)
{
    QList<QStringList> calls;
    // Names begin with the start time in nanoseconds, so name order is start order.
    const QStringList records = QDir(logPath).entryList(QDir::Files, QDir::Name);
    for (const QString &record : records) {
        QStringList arguments;
        // "a", NUL, "b", NUL splits into three pieces, the last one empty. An empty record still
        // gives one piece, so there is always one to remove.
        QList<QByteArray> parts = ReadFile(logPath + u'/' + record).split('\0');
        parts.removeLast(); // every argument ends in NUL
        for (const QByteArray &part : parts)
            arguments << FilePathFromBytes(part); // a name's bytes as the program keeps them
        if (withScrubFrames || !IsScrubCall(arguments))
            calls << arguments;
    }
    return calls;
}

} // namespace ThumbsFixtures
