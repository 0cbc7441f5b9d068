#include "thumbs/scrubframes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrent/QtConcurrent>

#include "core/appglobals.h"
#include "thumbs/captureframe.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/picturefreshness.h"
#include "thumbs/runcommand.h"

namespace {

// Decoded strips held: a hundred strips of the default cell.
constexpr qsizetype kHeldBudgetKb = 64 * 1024;

qsizetype costKb(const QImage &image)
{
    return qsizetype(image.sizeInBytes() / 1024 + 1);
}

QString stampKey(const QString &path, const VideoFileStamp &stamp)
{
    return path + u'|' + QString::number(stamp.size) + u'|' + QString::number(stamp.modifiedNs);
}

QString timeText(double seconds)
{
    return QString::number(std::max(0.0, seconds), 'f', 3);
}

// "12.png" and "12-new.png" give 12; any other name 0.
int numberOfScrubFile(const QString &name)
{
    QString stem = name;
    if (!stem.endsWith(QStringLiteral(".png")))
        return 0;
    stem.chop(4);
    if (stem.endsWith(QStringLiteral("-new")))
        stem.chop(4);
    return IsPlainDecimal(stem) ? stem.toInt() : 0;
}

} // namespace

std::vector<double> ScrubTimes(double seconds, int steps)
{
    std::vector<double> times;
    if (seconds <= 0 || steps <= 0)
        return times;
    for (int i = 0; i < steps; ++i)
        times.push_back(seconds * (i + 0.5) / steps);
    return times;
}

QString ScrubFolder(const QString &thumbnailFolder)
{
    return thumbnailFolder + QStringLiteral("scrub/");
}

QString ScrubFilePath(const QString &thumbnailFolder, int number)
{
    return ScrubFolder(thumbnailFolder) + QString::number(number) + QStringLiteral(".png");
}

ScrubWay ScrubWayFor(double seconds, const QString &codec, double frameRate)
{
    // Codecs with frames between their key frames whose decoders leave the others undecoded when
    // asked (-skip_frame), whatever the container. In an intra-only codec (Motion JPEG, ProRes,
    // DV) every frame is a key frame; the VP9 and AV1 decoders decode every frame, which only
    // MP4's demuxer spares them: reading all of those costs more than ten seeks.
    static const QStringList interCodecs{QStringLiteral("h264"),       QStringLiteral("hevc"),
                                         QStringLiteral("vp8"),        QStringLiteral("mpeg4"),
                                         QStringLiteral("mpeg2video"), QStringLiteral("mpeg1video"),
                                         QStringLiteral("vc1"),        QStringLiteral("wmv3"),
                                         QStringLiteral("theora"),     QStringLiteral("h263")};
    // The frame rate paces the clones of the last key frame in the read's graph.
    if (seconds > 0 && seconds <= kScrubReadSeconds && frameRate > 0 && interCodecs.contains(codec))
        return ScrubWay::ReadKeyFrames;
    return ScrubWay::SeekEach;
}

namespace {

QStringList outputArguments(const QString &graph, const QString &pngPath)
{
    return {QStringLiteral("-filter_complex"),
            graph,
            QStringLiteral("-map"),
            QStringLiteral("[strip]"),
            QStringLiteral("-frames:v"),
            QStringLiteral("1"),
            QStringLiteral("-c:v"),
            QStringLiteral("png"),
            QStringLiteral("-update"),
            QStringLiteral("1"),
            pngPath};
}

QStringList readArguments(const QString &videoPath, const QString &pngPath, double seconds,
                          int pixels)
{
    // Key frames only: -discard drops the others unread where the container marks them (MP4,
    // MOV), -skip_frame leaves them undecoded where it does not.
    const QStringList input = QStringList{QStringLiteral("-threads"),    QStringLiteral("1"),
                                          QStringLiteral("-discard"),    QStringLiteral("nokey"),
                                          QStringLiteral("-skip_frame"), QStringLiteral("nokey")} +
                              CaptureInputRestrictions() +
                              QStringList{QStringLiteral("-i"), videoPath};
    // fps turns the key frames into one frame per step: step i shows the last key frame before
    // the middle of its part, repeating the one before where a part has none. fps gives a
    // frame only once a later one has come, so the last key frame is first cloned for one
    // step's time; the steps after it repeat it (the second tpad). Only the ten frames kept
    // are scaled.
    const QString steps = QString::number(kScrubSteps);
    const QString graph =
        QStringLiteral("[0:V:0]tpad=stop_mode=clone:stop_duration=%1,"
                       "fps=fps=%2/%3:start_time=0:round=near,"
                       "tpad=stop_mode=clone:stop=%4,%5,tile=%4x1[strip]")
            .arg(timeText(seconds / kScrubSteps), QString::number(kScrubSteps * 1000),
                 QString::number(std::max<qint64>(1, qRound64(seconds * 1000))), steps,
                 ThumbnailFilter(QString::number(pixels)));
    return CaptureToolOptions() + input + outputArguments(graph, pngPath);
}

QStringList seekArguments(const QString &videoPath, const QString &pngPath,
                          const std::vector<double> &times, int pixels)
{
    QStringList arguments = CaptureToolOptions();
    QString graph;
    QString stack;
    const QString size = QString::number(pixels);
    for (size_t i = 0; i < times.size(); ++i) {
        // The key frame at or before the time. The frames after it are dropped unread where the
        // container marks key frames, else decoded only until the key frame comes out. No
        // -skip_frame: with the others skipped, the decoder's reorder delay holds the key frame
        // back until the next key frames have been read and decoded.
        arguments +=
            QStringList{QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-discard"),
                        QStringLiteral("nokey"), QStringLiteral("-noaccurate_seek")} +
            CaptureInputRestrictions() +
            QStringList{QStringLiteral("-ss"), timeText(times[i]), QStringLiteral("-i"), videoPath};
        // Each input's one frame, its time set to 0 so the stack takes the frames together.
        graph += QStringLiteral("[%1:V:0]trim=end_frame=1,setpts=0,%2[f%1];")
                     .arg(i)
                     .arg(ThumbnailFilter(size));
        stack += QStringLiteral("[f%1]").arg(i);
    }
    graph += stack + QStringLiteral("hstack=inputs=%1[strip]").arg(times.size());
    return arguments + outputArguments(graph, pngPath);
}

} // namespace

QStringList ScrubFramesArguments(const QString &videoPath, const QString &pngPath, double seconds,
                                 int pixels, ScrubWay way)
{
    return way == ScrubWay::ReadKeyFrames
               ? readArguments(videoPath, pngPath, seconds, pixels)
               : seekArguments(videoPath, pngPath, ScrubTimes(seconds), pixels);
}

bool MakeScrubFrames(const QString &videoPath, const QString &pngPath, double seconds, int pixels,
                     const VideoFileStamp &stamp, ScrubWay way)
{
    const QString video = AbsoluteCapturePath(videoPath);
    if (ScrubTimes(seconds).size() < 2 || !IsThumbnailSize(QString::number(pixels)) ||
        !IsCapturableFile(video))
        return false;
    QDir().mkpath(QFileInfo(pngPath).absolutePath());
    QString part = pngPath;
    part.chop(4);
    part += QStringLiteral("-new.png");
    QFile::remove(part);
    const CommandEnd end = RunCommand(QStringLiteral("ffmpeg"),
                                      ScrubFramesArguments(video, part, seconds, pixels, way),
                                      ProgramFolder(), CaptureDeadline());
    if (end != CommandEnd::Ended || !QFileInfo::exists(part) || !StampPicture(part, stamp)) {
        QFile::remove(part);
        return false;
    }
    QFile::remove(pngPath);
    return QFile::rename(part, pngPath);
}

QImage ReadScrubFrames(const QString &pngPath, const VideoFileStamp &stamp, int pixels)
{
    switch (CheckStampedPicture(pngPath, stamp)) {
    case CachedPicture::Missing:
        return {};
    case CachedPicture::Stale:
        QFile::remove(pngPath);
        return {};
    case CachedPicture::Current:
        break;
    }
    QImageReader reader(pngPath);
    const QSize size = reader.size();
    // A strip with fewer pixels than the cell shows now is made again, sharper.
    if (!size.isValid() || size.height() < pixels || size.width() < 2 * size.height())
        return {};
    return reader.read();
}

void RemoveUnusedScrubFiles(const QString &thumbnailFolder, const QSet<int> &numbers, qint64 asOf)
{
    const QDir folder(ScrubFolder(thumbnailFolder));
    const QStringList names = folder.entryList({QStringLiteral("*.png")}, QDir::Files);
    for (const QString &name : names) {
        const int number = numberOfScrubFile(name);
        if (number > 0 && !numbers.contains(number) &&
            QFileInfo(folder.filePath(name)).lastModified().toMSecsSinceEpoch() < asOf)
            QFile::remove(folder.filePath(name));
    }
}

ScrubFrames::ScrubFrames(const QString &thumbnailFolder, QObject *parent)
    : QObject(parent), m_folder(thumbnailFolder)
{
    m_held.setMaxCost(kHeldBudgetKb);
    m_pool.setMaxThreadCount(1); // one video after another: the frames never crowd the pictures
}

ScrubFrames::~ScrubFrames()
{
    m_pool.clear();
    m_pool.waitForDone();
    if (m_running)
        MarkThumbnailWorkEnded(); // its result is dropped with this object
}

void ScrubFrames::SetWanted(const std::vector<ScrubRequest> &wanted)
{
    m_queue.clear();
    for (const ScrubRequest &request : wanted) {
        const QImage *held = m_held.object(request.path);
        if (request.number <= 0 || request.seconds <= 0 || request.path == m_runningPath ||
            (held && held->height() >= request.pixels))
            continue;
        m_queue.push_back(request);
    }
    if (!m_running) {
        if (m_queue.empty())
            Q_EMIT Settled();
        else
            startNext();
    }
}

QImage ScrubFrames::Strip(const QString &videoPath) const
{
    const QImage *held = m_held.object(videoPath);
    return held ? *held : QImage();
}

void ScrubFrames::startNext()
{
    if (m_queue.empty()) {
        Q_EMIT Settled();
        return;
    }
    const ScrubRequest request = m_queue.front();
    m_queue.erase(m_queue.begin());
    m_running = true;
    m_runningPath = request.path;
    MarkThumbnailWorkStarted();
    const QString png = ScrubFilePath(m_folder, request.number);
    const QSet<QString> noFrames = m_noFrames;
    QtConcurrent::run(&m_pool, [request, png, noFrames] {
        Result result;
        const VideoFileStamp stamp = StampOfFile(request.path);
        result.strip = ReadScrubFrames(png, stamp, request.pixels);
        if (result.strip.isNull() && !noFrames.contains(stampKey(request.path, stamp))) {
            result.ranTool = true;
            const ScrubWay way = ScrubWayFor(request.seconds, request.codec, request.frameRate);
            if (MakeScrubFrames(request.path, png, request.seconds, request.pixels, stamp, way))
                result.strip = ReadScrubFrames(png, stamp, request.pixels);
        }
        return std::make_pair(result, stampKey(request.path, stamp));
    }).then(this, [this, request](const std::pair<Result, QString> &done) {
        MarkThumbnailWorkEnded();
        m_running = false;
        m_runningPath.clear();
        if (done.first.ranTool && done.first.strip.isNull())
            m_noFrames.insert(done.second);
        apply(request, done.first);
        startNext();
    });
}

void ScrubFrames::apply(const ScrubRequest &request, const Result &result)
{
    if (result.ranTool)
        ++m_toolRuns;
    if (result.strip.isNull())
        return;
    if (!result.ranTool)
        ++m_cacheReads;
    // A few strips of the largest cells are always held, however large they are.
    const qsizetype cost = costKb(result.strip);
    if (cost * 3 > m_held.maxCost())
        m_held.setMaxCost(cost * 3);
    m_held.insert(request.path, new QImage(result.strip), cost);
    Q_EMIT FramesReady(request.path);
}
