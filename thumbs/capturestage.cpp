#include "thumbs/capturestage.h"

#include <algorithm>
#include <deque>
#include <unistd.h>

#include <QFileInfo>

#include "core/filepath.h"
#include "thumbs/cachefile.h"
#include "thumbs/captureframe.h"
#include "thumbs/runcommand.h"

namespace {

bool folderWritable(const QString &pngPath)
{
    const QString folder = QFileInfo(AbsoluteCapturePath(pngPath)).absolutePath();
    return QFileInfo(folder).isDir() && ::access(FilePathToBytes(folder).constData(), W_OK) == 0;
}

bool readable(const QString &videoPath)
{
    return ::access(FilePathToBytes(AbsoluteCapturePath(videoPath)).constData(), R_OK) == 0;
}

// The picture the filter hands on always has the asked size: an encoder that will not open
// refused the size, not the video.
bool mentionsRefusedSize(const QByteArray &errors)
{
    return errors.contains("Error while opening encoder");
}

bool mentionsWriteFailure(const QByteArray &errors)
{
    return errors.contains("No space left on device") || errors.contains("Permission denied") ||
           errors.contains("Read-only file system") || errors.contains("Disk quota exceeded") ||
           errors.contains("Not a directory");
}

// Why a video the tool ran to its end on got no picture.
CaptureOutcome causeOfFailure(const BatchCaptureItem &item, const BatchRun &run)
{
    if (run.exitStatus == 126 || run.exitStatus == 127)
        return CaptureOutcome::ToolMissing; // a wrapper whose tool is gone
    if (!IsCapturableFile(AbsoluteCapturePath(item.videoPath)))
        return CaptureOutcome::NotCapturable;
    if (!folderWritable(item.pngPath) || mentionsWriteFailure(run.errorOutput))
        return CaptureOutcome::WriteFailed;
    if (mentionsRefusedSize(run.errorOutput))
        return CaptureOutcome::SizeRefused;
    if (!readable(item.videoPath))
        return CaptureOutcome::NotCapturable;
    return CaptureOutcome::VideoFailed;
}

} // namespace

void CaptureVideos(const std::vector<BatchCaptureItem> &items, const QString &time,
                   const QString &size, const CaptureLimits &limits,
                   const std::function<void(int, CaptureOutcome)> &onResult)
{
    CaptureVideos(items, time, size, limits, {}, onResult);
}

void CaptureVideos(const std::vector<BatchCaptureItem> &items, const QString &time,
                   const QString &size, const CaptureLimits &limits,
                   const std::function<void(int, const VideoInfo &)> &onInfo,
                   const std::function<void(int, CaptureOutcome)> &onResult)
{
    std::vector<int> all;
    for (int i = 0; i < int(items.size()); ++i) {
        if (!IsThumbnailSize(size))
            onResult(i, CaptureOutcome::SizeRefused);
        else if (!IsCapturableFile(AbsoluteCapturePath(items[size_t(i)].videoPath)))
            onResult(i, CaptureOutcome::NotCapturable);
        else
            all.push_back(i);
    }
    if (all.empty())
        return;
    const bool toolThere = !FindTool(QStringLiteral("ffmpeg")).isEmpty();
    if (!toolThere || !folderWritable(items[size_t(all.front())].pngPath)) {
        for (int i : all)
            onResult(i, toolThere ? CaptureOutcome::WriteFailed : CaptureOutcome::ToolMissing);
        return;
    }

    // Groups of items still to run, in list order; a group that fails is split up and its parts
    // go to the front.
    std::deque<std::vector<int>> groups{all};
    // Beside each group: a video suspected of holding up the run the group came from, or -1.
    // It is reported once the group shows whether it was the group or the suspect.
    std::deque<int> suspects{-1};
    // Beside each group: how its pictures are found at the default time. Every video is first
    // looked at by its first key frame; those whose first key frame is blank search on.
    std::deque<FrameSearch> searches{FrameSearch::FirstKeyFrame};
    // Videos of a run that went quiet before its first picture: one of them holds the tool up,
    // so the runs that look for it give up on a tool that stands still sooner.
    std::vector<bool> heldUp(items.size(), false);
    FrameSearch search = FrameSearch::FirstKeyFrame; // the group's now running
    const auto pushGroup = [&](std::vector<int> group, FrameSearch how) {
        groups.push_front(std::move(group));
        suspects.push_front(-1);
        searches.push_front(how);
    };
    const auto stopped = [&] { return limits.stop && limits.stop->load(); };
    while (!groups.empty()) {
        if (stopped()) {
            for (const std::vector<int> &left : groups)
                for (int i : left)
                    onResult(i, CaptureOutcome::Dropped);
            for (int suspect : suspects)
                if (suspect >= 0)
                    onResult(suspect, CaptureOutcome::Dropped);
            return;
        }
        const std::vector<int> group = std::move(groups.front());
        groups.pop_front();
        const int suspect = suspects.front();
        suspects.pop_front();
        search = searches.front();
        searches.pop_front();
        std::vector<BatchCaptureItem> batch;
        for (int i : group)
            batch.push_back(items[size_t(i)]);
        bool progress = false;
        // A lone video from the start has nothing to split off: the deadline alone bounds it.
        const int quietMs = all.size() > 1 ? limits.quietMs : 0;
        const bool searching =
            std::any_of(group.begin(), group.end(), [&](int i) { return heldUp[size_t(i)]; });
        const int idleMs = quietMs <= 0 ? 0
                           : searching  ? std::min(limits.idleMs / 3, quietMs)
                                        : std::min(limits.idleMs, quietMs);
        const BatchRun run = RunCaptureBatch(
            batch, time, size, limits.deadlineMs, quietMs, idleMs,
            [&](int k, const VideoInfo &info) {
                progress = true;
                if (onInfo)
                    onInfo(group[size_t(k)], info);
                onResult(group[size_t(k)], CaptureOutcome::Picture);
            },
            limits.stop, search);
        std::vector<int> left;
        for (int k : run.incomplete)
            left.push_back(group[size_t(k)]);
        if (run.stopped) {
            // The groups still to run are reported at the top of the loop.
            for (int i : left)
                onResult(i, CaptureOutcome::Dropped);
            if (suspect >= 0)
                onResult(suspect, CaptureOutcome::Dropped);
            continue;
        }
        // The lone partner made its picture: the suspect held the run up and gets its long try.
        // The partner stalled too: the suspect may be innocent and runs alone as well.
        if (suspect >= 0 && !run.started)
            onResult(suspect, CaptureOutcome::ToolMissing);
        else if (suspect >= 0 && left.empty())
            onResult(suspect, CaptureOutcome::Stalled);
        else if (suspect >= 0)
            pushGroup({suspect}, search);
        if (left.empty())
            continue;
        if (!run.started) {
            for (int i : left)
                onResult(i, CaptureOutcome::ToolMissing);
            continue;
        }
        if (!run.endedByItself) {
            // Ended by the quiet limit or the deadline.
            if (group.size() == 1) {
                onResult(group.front(),
                         quietMs > 0 ? CaptureOutcome::Stalled : CaptureOutcome::Killed);
            } else if (progress) {
                // It stopped on the first video it had not finished: the others run without it.
                onResult(left.front(), CaptureOutcome::Stalled);
                if (left.size() > 1)
                    pushGroup(std::vector<int>(left.begin() + 1, left.end()), search);
            } else if (left.size() == 2 && suspect < 0) {
                heldUp[size_t(left[0])] = heldUp[size_t(left[1])] = true;
                // One of two holds it up: the second runs alone; if it makes its picture, the
                // first is the one.
                groups.push_front({left[1]});
                suspects.push_front(left[0]);
                searches.push_front(search);
                continue;
            } else {
                // Stuck before any picture (opening or probing an input): halve until the video
                // that holds it up is found.
                for (int i : left)
                    heldUp[size_t(i)] = true;
                const auto half = left.begin() + std::ptrdiff_t(left.size() / 2);
                pushGroup(std::vector<int>(half, left.end()), search);
                pushGroup(std::vector<int>(left.begin(), half), search);
            }
            continue;
        }
        // Ended by itself with videos left: those it names as unreadable fail, the rest run
        // again without them.
        std::vector<int> named;
        for (int k : InputsNamedInErrors(batch, run.errorOutput))
            named.push_back(group[size_t(k)]);
        // At the default time a video without a picture may yet get one the next way.
        const bool searchOn = search != FrameSearch::EveryFrame && IsDefaultCaptureTime(time);
        if (group.size() == 1 && (!searchOn || !named.empty())) {
            onResult(group.front(), causeOfFailure(items[size_t(group.front())], run));
            continue;
        }
        std::vector<int> again;
        for (int i : left) {
            if (std::find(named.begin(), named.end(), i) != named.end())
                onResult(i, causeOfFailure(items[size_t(i)], run));
            else
                again.push_back(i);
        }
        if (again.empty())
            continue;
        if (searchOn && named.empty()) {
            // Their first key frames were blank (or they failed): they look on through their key
            // frames, together, and after that through every frame.
            pushGroup(std::move(again), search == FrameSearch::FirstKeyFrame
                                            ? FrameSearch::KeyFrames
                                            : FrameSearch::EveryFrame);
        } else if (!named.empty() || progress) {
            pushGroup(std::move(again), search);
        } else {
            // Nothing named and nothing made: each runs alone, so that one bad file cannot
            // fail the others.
            for (auto it = again.rbegin(); it != again.rend(); ++it)
                pushGroup({*it}, search);
        }
    }
}
