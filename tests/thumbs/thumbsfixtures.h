#pragma once

#include <QString>
#include <QStringList>

class FolderItemsModel;

// Small real videos and stand-in tools for the thumbnail tests.
namespace ThumbsFixtures {

// How the wall shows the item of this caption: by its kind, and a video by its picture's state.
enum class Shown { Missing, Folder, OtherFile, Pending, Pictured, Unreadable };
Shown ShownAs(const FolderItemsModel &items, const QString &caption);

// The real ffmpeg along PATH.
QString RealFfmpeg();

// Makes a test-pattern video (testsrc2) with real ffmpeg; returns false when it failed.
bool MakeVideo(const QString &path, double seconds, const QString &size = QStringLiteral("160x90"),
               int rate = 10, const QStringList &extra = {});
// Makes a video from a lavfi graph (one video output) with the given encoder arguments.
bool MakeVideoFrom(const QString &path, const QString &graph, const QStringList &encoding);
bool MakeAudioOnly(const QString &path);

// Writes an executable sh script.
bool WriteScript(const QString &path, const QString &body);

// A stand-in "ffmpeg" that records its arguments (one file per invocation in the folder logPath)
// and then runs the real ffmpeg, unless an argument contains stallWord: then it waits
// until the file releasePath exists first.
bool WriteRecordingTool(const QString &toolPath, const QString &logPath,
                        const QString &stallWord = QString(),
                        const QString &releasePath = QString());

// The invocations recorded by WriteRecordingTool, each as its argument list. The runs that make
// a video's scrub frames are left out unless asked for: the pictures' and the probes' runs are
// what most tests count.
QList<QStringList> RecordedCalls(const QString &logPath, bool withScrubFrames = false);
// True for a run that makes a video's scrub frames (their frames side by side in one picture).
bool IsScrubCall(const QStringList &call);

// True when the process has ended (a zombie not yet reaped counts as ended).
bool ProcessGone(qint64 pid);

// Quotes a text for sh.
QString ShellQuoted(const QString &text);

} // namespace ThumbsFixtures
