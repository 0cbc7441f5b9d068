/*
 * Describes the sets of test videos as data and makes one set at a time with ffmpeg. An entry's
 * size, length, codec options and suffix steer both the encoding and the file names. Videos 0 and
 * 1 are encoded from generated sources and later ones are copied from those two, so they must be
 * made in index order, and the list passed in must start empty.
 */
#include "benchcorpus.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "thumbsbenchsupport.h"

namespace ThumbsBench {

namespace {

constexpr int kKeyFrameDistance = 250; // 10 s at 25 frames a second

// Equal -g and -keyint_min with scene cuts off put key frames at a fixed distance: a 30 s clip has
// 750 frames, with key frames at 0, 250 and 500.
QStringList x264(const char *quality)
{
    return {"-c:v",
            "libx264",
            "-preset",
            "ultrafast",
            "-bf",
            "3",
            "-crf",
            quality,
            "-g",
            QString::number(kKeyFrameDistance),
            "-keyint_min",
            QString::number(kKeyFrameDistance),
            "-sc_threshold",
            "0",
            "-c:a",
            "aac",
            "-b:a",
            "96k"};
}

// The picture's source over the set's length; the video opening on black has its first 3 s
// black, then fades in over a second.
QString pictureSource(const CorpusSet &set, int index)
{
    // The hue turns by 120 degrees per index, so the two encoded sources, 0 and 1, differ in
    // colour as well as in their opening.
    QString source = QStringLiteral("testsrc2=s=%1:d=%2:r=25,hue=h=%3")
                         .arg(QLatin1String(set.size))
                         .arg(set.seconds)
                         .arg(index * 120);
    if (OpensOnBlack(index))
        source += QStringLiteral(",fade=in:st=3:d=1");
    return source;
}

// Success is read from the output file being there, not from how ffmpeg ended. The set's codec
// options follow both inputs because ffmpeg applies them to the output named after them.
bool encode(const QString &path, const CorpusSet &set, int index)
{
    QStringList arguments{
        "-nostdin",
        "-loglevel",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        pictureSource(set, index),
        "-f",
        "lavfi",
        "-i",
        QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(set.seconds),
        "-map",
        "0:v",
        "-map",
        "1:a",
        "-pix_fmt",
        "yuv420p"};
    spawnAndWait(QStandardPaths::findExecutable("ffmpeg"),
                 arguments + set.encoding + QStringList{path});
    return QFile::exists(path);
}

} // namespace

std::vector<CorpusSet> CorpusSets()
{
    const QString keyint = QString::number(kKeyFrameDistance);
    return {
        {"12 x 1080p H.264, 30 s", "h264-1080p", 12, "1920x1080", 30, x264("30"), "mp4",
         "video/mp4", 1.0},
        {"6 x 1080p HEVC, 20 s",
         "hevc-1080p",
         6,
         "1920x1080",
         20,
         {"-c:v", "libx265", "-preset", "ultrafast", "-crf", "30", "-x265-params",
          "log-level=error:keyint=" + keyint + ":min-keyint=" + keyint + ":scenecut=0", "-c:a",
          "aac", "-b:a", "96k"},
         "mkv",
         "video/x-matroska",
         1.0},
        {"4 x 2160p H.264, 20 s", "h264-2160p", 4, "3840x2160", 20, x264("32"), "mp4", "video/mp4",
         1.5},
        // WebM holds no AAC: its usual Opus.
        {"8 x 720p VP9, 30 s",
         "vp9-720p",
         8,
         "1280x720",
         30,
         {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "1000k", "-g",
          keyint, "-keyint_min", keyint, "-c:a", "libopus", "-b:a", "96k"},
         "webm",
         "video/webm",
         0},
        {"40 small clips, 640x360 H.264, 15 s", "small-clips", 40, "640x360", 15, x264("28"), "mp4",
         "video/mp4", 0},
    };
}

bool MakeCorpusSet(const QString &folder, const CorpusSet &set, QStringList &videos)
{
    QDir().mkpath(folder);
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    for (int i = 0; i < set.count; ++i) {
        const QString path =
            folder +
            QStringLiteral("/video%1.%2").arg(i, 2, 10, QChar('0')).arg(QLatin1String(set.suffix));
        // Kept files join the list too, so that positions stay equal to video numbers and the
        // copies below find their sources.
        if (QFile::exists(path)) { // a kept corpus from an earlier run
            videos << path;
            continue;
        }
        // Made aside and moved in whole, so an interrupted run leaves no half video to reuse.
        const QString made =
            QDir::tempPath() +
            QStringLiteral("/thumbs-bench-%1.%2").arg(::getpid()).arg(QLatin1String(set.suffix));
        if (i < 2) {
            if (!encode(made, set, i))
                return false;
        } else {
            // Video 4 is copied from video 0 and video 5 from video 1, which keeps the black
            // openings where OpensOnBlack expects them. The title makes each copy's bytes differ.
            spawnAndWait(ffmpeg, {"-nostdin", "-loglevel", "error", "-y", "-i",
                                  videos[OpensOnBlack(i) ? 0 : 1], "-map", "0", "-c", "copy",
                                  "-metadata", QStringLiteral("title=copy %1").arg(i), made});
        }
        // This also catches a failed copy, whose result is not looked at above: with no file made
        // there is nothing to rename.
        if (!QFile::rename(made, path))
            return false;
        videos << path;
    }
    return true;
}

} // namespace ThumbsBench
