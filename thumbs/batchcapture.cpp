#include "thumbs/batchcapture.h"

#include <atomic>
#include <sys/inotify.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include "core/appglobals.h"
#include "thumbs/captureframe.h"
#include "thumbs/runcommand.h"

namespace {

std::atomic<int> captureDeadlineMs{60000};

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
            const int wd =
                ::inotify_add_watch(m_fd, QFile::encodeName(png.absolutePath()), IN_CLOSE_WRITE);
            if (wd >= 0)
                m_items.insert(key(wd, QFile::encodeName(png.fileName())), i);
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

// One run of the tool for one picture, within the deadline. A file left by a run that was ended
// may be cut short, so it goes.
bool captureAlone(const BatchCaptureItem &item, const QString &time, const QString &size)
{
    const bool ended = RunCommandWatched(
        QStringLiteral("ffmpeg"), CaptureFrameArguments(item.videoPath, item.pngPath, time, size),
        ProgramFolder(), CaptureDeadline(), -1, {});
    if (!ended)
        QFile::remove(item.pngPath);
    return QFileInfo::exists(item.pngPath);
}

} // namespace

bool BatchHasRoom(int count, qint64 totalBytes, qint64 videoBytes)
{
    if (count == 0)
        return true;
    return count < kBatchMaxVideos && totalBytes + videoBytes <= kBatchMaxBytes;
}

QStringList BatchCaptureArguments(const std::vector<BatchCaptureItem> &items, const QString &time,
                                  const QString &size)
{
    QStringList arguments = CaptureToolOptions();
    for (const BatchCaptureItem &item : items)
        arguments += CaptureInputArguments(item.videoPath, time);
    for (int i = 0; i < int(items.size()); ++i)
        arguments += CapturePictureArguments(i, items[size_t(i)].pngPath, size);
    return arguments;
}

int CaptureDeadline()
{
    return captureDeadlineMs.load();
}

void SetCaptureDeadline(int milliseconds)
{
    captureDeadlineMs.store(milliseconds);
}

void CaptureBatch(const std::vector<BatchCaptureItem> &items, const QString &time,
                  const QString &size, const std::function<void(int, bool)> &onPicture)
{
    std::vector<bool> reported(items.size(), false);
    auto report = [&](int i, bool captured) {
        if (!reported[size_t(i)]) {
            reported[size_t(i)] = true;
            onPicture(i, captured);
        }
    };

    // What the tool gets: absolute paths, and only files that can give a picture.
    std::vector<BatchCaptureItem> runnable;
    std::vector<int> itemOf; // runnable position -> item
    for (int i = 0; i < int(items.size()); ++i) {
        const BatchCaptureItem item{AbsoluteCapturePath(items[size_t(i)].videoPath),
                                    AbsoluteCapturePath(items[size_t(i)].pngPath)};
        QFile::remove(item.pngPath); // a leftover of an unfinished run; failure is harmless
        if (!IsPlainDecimal(size) || !IsCapturableFile(item.videoPath)) {
            report(i, false);
            continue;
        }
        runnable.push_back(item);
        itemOf.push_back(i);
    }

    if (runnable.size() > 1) {
        PictureWatch watch(runnable);
        const auto pictureClosed = [&](int r) {
            if (QFileInfo::exists(runnable[size_t(r)].pngPath))
                report(itemOf[size_t(r)], true);
        };
        const bool ended = RunCommandWatched(
            QStringLiteral("ffmpeg"), BatchCaptureArguments(runnable, time, size), ProgramFolder(),
            CaptureDeadline(), watch.fd(), [&] { watch.readEvents(pictureClosed); });
        for (int r = 0; r < int(runnable.size()); ++r) {
            if (reported[size_t(itemOf[size_t(r)])])
                continue;
            // A run that ended by itself has closed every file it wrote; one that was ended
            // may have left a file half-written.
            if (ended)
                pictureClosed(r);
            else
                QFile::remove(runnable[size_t(r)].pngPath);
        }
    }

    for (int r = 0; r < int(runnable.size()); ++r)
        if (!reported[size_t(itemOf[size_t(r)])])
            report(itemOf[size_t(r)], captureAlone(runnable[size_t(r)], time, size));
}
