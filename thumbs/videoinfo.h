#pragma once

#include <vector>

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>

// What a video is: its length and its first video stream (the one the picture is taken from).
// ffmpeg prints it for every input it opens, so the capture run learns it for nothing; it is kept
// in the picture's PNG beside the stamp (picturefreshness.h).
struct VideoInfo
{
    double seconds = -1; // the length; -1 when the tool gave none
    int width = 0;       // the stream's coded picture size; 0 when unknown
    int height = 0;
    double frameRate = 0; // frames per second; 0 when unknown
    QString codec;        // the decoder's short name, "h264"

    bool IsKnown() const { return seconds >= 0 || width > 0 || !codec.isEmpty(); }
    bool operator==(const VideoInfo &) const = default;

    // One line of "key=value" pairs separated by ";", as the PNG keeps it; text from a file that
    // is not ours gives what it can and ignores the rest.
    QByteArray ToText() const;
    static VideoInfo FromText(const QByteArray &text);
};
Q_DECLARE_METATYPE(VideoInfo)

// The capture's log level: the tool's own lines are tagged with their level, so that what it
// says about its inputs (info) cannot be taken for an error, and no progress lines.
QStringList ToolLogOptions();

// What one run of the tool said on its standard error at ToolLogOptions' level.
struct ToolLog
{
    // The lines of error level and worse, without their level tag: what "-loglevel error" prints.
    QByteArray errors;
    // Per input of the command line, in its order: what its header told. An input is known by
    // its number and its exact path on the "Input #N, ..., from '<path>':" line.
    std::vector<VideoInfo> inputs;
};
ToolLog ReadToolLog(const QByteArray &output, const QStringList &inputPaths);

// One short run of the tool that only opens the video and prints its header ("ffmpeg -i"), for a
// picture made before pictures kept what the video is. Unknown info when the file is no
// capturable file, the tool is missing or says nothing of use. Runs on the calling thread.
VideoInfo ProbeVideoInfo(const QString &videoPath, int deadlineMs);
