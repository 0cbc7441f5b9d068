#include "thumbs/batchcapture.h"

#include <algorithm>

#include <sys/inotify.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include "core/appglobals.h"
#include "core/filepath.h"
#include "thumbs/captureframe.h"
#include "thumbs/runcommand.h"
#include "thumbs/videoinfo.h"

namespace {

// Watches the folders of a batch's pictures for files that ffmpeg has finished writing.
class PictureWatch
{
public:
    explicit PictureWatch(const std::vector<BatchCaptureItem> &items)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0)
            return; // the pictures are then taken when the run has ended
        for (int i = 0; i < int(items.size()); ++i) {
            const QFileInfo png(items[size_t(i)].pngPath);
            const int wd = ::inotify_add_watch(
                m_fd, FilePathToBytes(png.absolutePath()).constData(), IN_CLOSE_WRITE);
            if (wd >= 0)
                m_items.insert(key(wd, FilePathToBytes(png.fileName())), i);
        }
    }
    ~PictureWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PictureWatch(const PictureWatch &) = delete;
    PictureWatch &operator=(const PictureWatch &) = delete;

    int fd() const { return m_fd; }

    // Calls closed(i) for every item whose file was closed after writing since the last call.
    template <typename F> void readEvents(F &&closed)
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length <= 0)
                return;
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->len == 0)
                    continue;
                const auto found = m_items.constFind(key(event->wd, QByteArray(event->name)));
                if (found != m_items.constEnd())
                    closed(found.value());
            }
        }
    }

private:
    static QByteArray key(int wd, const QByteArray &name)
    {
        return QByteArray::number(wd) + '/' + name;
    }

    int m_fd = -1;
    QHash<QByteArray, int> m_items;
};

} // namespace

qint64 DecoderMemoryKb(QSize pictureSize)
{
    const QSize size = pictureSize.isValid() ? pictureSize : QSize(1920, 1080);
    return 3 * 1024 + qint64(size.width()) * size.height() * 7 / 1024;
}

bool BatchHasRoom(const BatchLoad &load, qint64 videoBytes, qint64 videoKb, qint64 budgetKb)
{
    if (load.videos == 0)
        return true;
    return load.videos < kBatchMaxVideos && load.bytes + videoBytes <= kBatchMaxBytes &&
           load.memoryKb + videoKb <= budgetKb;
}

qint64 RunMemoryKb(const BatchLoad &load)
{
    return kToolOwnMemoryKb + load.memoryKb;
}

qint64 SharedRoomKb(qint64 runsKb)
{
    return kSharedMemoryKb - runsKb - kToolOwnMemoryKb;
}

qint64 SharedBatchBudgetKb(qint64 runsKb)
{
    return std::min(kSharedBatchMemoryKb, SharedRoomKb(runsKb));
}

int SearchDecoderThreads(const QString &codec)
{
    return codec == QLatin1String("vp9") ? 2 : 1;
}

QStringList BatchCaptureArguments(const std::vector<BatchCaptureItem> &items, const QString &time,
                                  const QString &size, FrameSearch search)
{
    QStringList arguments = CaptureToolOptions();
    for (const BatchCaptureItem &item : items) {
        const FrameSearch how = item.search.value_or(search);
        arguments += CaptureInputArguments(
            item.videoPath, time, how,
            how == FrameSearch::KeyFrames ? SearchDecoderThreads(item.codec) : 1);
    }
    for (int i = 0; i < int(items.size()); ++i)
        arguments += CapturePictureArguments(i, items[size_t(i)].pngPath, size, time,
                                             items[size_t(i)].search.value_or(search));
    return arguments;
}

namespace {

// The items handed to the tool: regular files with content, at a size that is a plain number.
// Every item's old picture file goes first; the others are complete, with nothing to capture.
struct RunnableItems
{
    std::vector<BatchCaptureItem> items; // with absolute paths
    std::vector<int> itemOf;             // runnable position -> item
    QStringList inputs;                  // the videos, as the tool is given them
};

RunnableItems runnableItems(const std::vector<BatchCaptureItem> &items, const QString &size,
                            std::vector<bool> &complete)
{
    RunnableItems runnable;
    for (int i = 0; i < int(items.size()); ++i) {
        BatchCaptureItem item = items[size_t(i)];
        item.videoPath = AbsoluteCapturePath(item.videoPath);
        item.pngPath = AbsoluteCapturePath(item.pngPath);
        QFile::remove(item.pngPath); // a leftover of an unfinished run; failure is harmless
        if (!IsPlainDecimal(size) || !IsCapturableFile(item.videoPath)) {
            complete[size_t(i)] = true; // there is nothing to capture
            continue;
        }
        runnable.items.push_back(item);
        runnable.itemOf.push_back(i);
        runnable.inputs << item.videoPath;
    }
    return runnable;
}

// How the tool's run ended, with the error lines alone, as the tool's error level prints them:
// what the tool said about its inputs cannot be taken for an error.
BatchRun endOf(const CommandResult &result, const RunnableItems &runnable, size_t items)
{
    BatchRun run;
    run.started = result.started;
    run.endedByItself = result.endedByItself;
    run.stopped = result.stopped;
    run.exitStatus = result.exitStatus;
    ToolLog log = ReadToolLog(result.errorOutput, runnable.inputs);
    run.errorOutput = log.errors;
    run.said.resize(items);
    for (size_t r = 0; r < runnable.itemOf.size() && r < log.inputs.size(); ++r)
        run.said[size_t(runnable.itemOf[r])] = log.inputs[r];
    return run;
}

} // namespace

BatchRun RunCaptureBatch(const std::vector<BatchCaptureItem> &items, const QString &time,
                         const QString &size, int deadlineMs, int quietMs, int idleMs,
                         const std::function<void(int, const VideoInfo &)> &onPicture,
                         const std::atomic<bool> *stop, FrameSearch search)
{
    BatchRun run;
    std::vector<bool> complete(items.size(), false);
    const RunnableItems runnable = runnableItems(items, size, complete);
    const std::vector<BatchCaptureItem> &batch = runnable.items;
    const std::vector<int> &itemOf = runnable.itemOf;
    CommandResult result;
    // What the tool said about each input: its headers are printed when it opens the inputs,
    // before any picture, so the output so far tells when a picture is done.
    std::vector<VideoInfo> said;
    const auto infoOf = [&](int r) {
        if (size_t(r) >= said.size() || !said[size_t(r)].IsKnown())
            said = ReadToolLog(result.errorFd >= 0 ? result.ErrorOutputSoFar() : result.errorOutput,
                               runnable.inputs)
                       .inputs;
        return said[size_t(r)];
    };
    const auto pictureClosed = [&](int r) {
        const int i = itemOf[size_t(r)];
        if (complete[size_t(i)] || !QFileInfo::exists(batch[size_t(r)].pngPath))
            return false;
        complete[size_t(i)] = true;
        onPicture(i, infoOf(r));
        return true;
    };
    if (!batch.empty()) {
        // The files as the tool holds them open: their real paths, links resolved.
        QStringList readPaths;
        for (const QString &input : runnable.inputs)
            readPaths << QFileInfo(input).canonicalFilePath();
        PictureWatch watch(batch);
        RunCommandWatched(
            QStringLiteral("ffmpeg"), BatchCaptureArguments(batch, time, size, search),
            ProgramFolder(), deadlineMs, quietMs, idleMs, watch.fd(),
            [&] {
                bool progress = false;
                watch.readEvents([&](int r) { progress = pictureClosed(r) || progress; });
                return progress;
            },
            &result, stop, readPaths);
        run = endOf(result, runnable, items.size());
        for (int r = 0; r < int(batch.size()); ++r) {
            // A run that ended by itself has closed every file it wrote; one that was ended
            // may have left a file half-written.
            if (run.endedByItself)
                pictureClosed(r);
            else if (!complete[size_t(itemOf[size_t(r)])])
                QFile::remove(batch[size_t(r)].pngPath);
        }
    }
    for (int r = 0; r < int(batch.size()); ++r)
        if (!complete[size_t(itemOf[size_t(r)])])
            run.incomplete.push_back(itemOf[size_t(r)]);
    return run;
}

std::vector<int> InputsNamedInErrors(const std::vector<BatchCaptureItem> &items,
                                     const QByteArray &errorOutput)
{
    std::vector<int> named;
    const QList<QByteArray> lines = errorOutput.split('\n');
    static const QByteArray mapStart("Stream map '");
    for (int i = 0; i < int(items.size()); ++i) {
        const QByteArray path = FilePathToBytes(AbsoluteCapturePath(items[size_t(i)].videoPath));
        const QByteArray mapLine = mapStart + QByteArray::number(i) + ":V:0' matches no streams";
        for (const QByteArray &line : lines) {
            if ((line.startsWith(path + ": ")) || line.startsWith(mapLine)) {
                named.push_back(i);
                break;
            }
        }
    }
    return named;
}
