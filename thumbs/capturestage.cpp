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

// Runs a batch's items, splitting the groups that fail: a group that fails is split up and its
// parts go to the front, in list order. Each video has its own way to its picture (FrameSearch):
// a group may hold videos' first looks beside others' searches through their key frames.
class BatchSplitter
{
public:
    BatchSplitter(const std::vector<BatchCaptureItem> &items, const QString &time,
                  const QString &size, const CaptureLimits &limits,
                  const std::function<void(int, const VideoInfo &)> &onInfo,
                  const std::function<void(int, CaptureOutcome)> &onResult, bool several)
        : m_items(items), m_time(time), m_size(size), m_limits(limits), m_onInfo(onInfo),
          m_onResult(onResult), m_heldUp(items.size(), false), m_said(items.size()),
          // A lone video from the start has nothing to split off: the deadline alone bounds it.
          m_quietMs(several ? limits.quietMs : 0)
    {
        // Every video is first looked at by its first key frame, unless it comes to search on.
        for (const BatchCaptureItem &item : items)
            m_search.push_back(item.search.value_or(FrameSearch::FirstKeyFrame));
    }

    void Run(const std::vector<int> &all)
    {
        push(all);
        while (!m_groups.empty()) {
            if (m_limits.stop && m_limits.stop->load()) {
                dropEverything();
                return;
            }
            const Group group = std::move(m_groups.front());
            m_groups.pop_front();
            runGroup(group);
        }
    }

private:
    // Items still to run together, and a video suspected of holding up the run the group came
    // from (-1 for none): it is reported once the group shows whether it was the group or the
    // suspect.
    struct Group
    {
        std::vector<int> items;
        int suspect = -1;
    };

    void push(std::vector<int> items, int suspect = -1)
    {
        m_groups.push_front(Group{std::move(items), suspect});
    }

    void dropEverything()
    {
        for (const Group &left : m_groups)
            for (int i : left.items)
                m_onResult(i, CaptureOutcome::Dropped);
        for (const Group &left : m_groups)
            if (left.suspect >= 0)
                m_onResult(left.suspect, CaptureOutcome::Dropped);
    }

    std::vector<BatchCaptureItem> batchOf(const Group &group) const
    {
        std::vector<BatchCaptureItem> batch;
        for (int i : group.items) {
            batch.push_back(m_items[size_t(i)]);
            batch.back().search = m_search[size_t(i)];
            if (!m_said[size_t(i)].codec.isEmpty())
                batch.back().codec = m_said[size_t(i)].codec;
        }
        return batch;
    }

    void runGroup(const Group &group)
    {
        const std::vector<BatchCaptureItem> batch = batchOf(group);
        bool progress = false;
        // Videos of a run that went quiet before its first picture: one of them holds the tool
        // up, so the runs that look for it give up on a tool that stands still sooner.
        const bool searching = std::any_of(group.items.begin(), group.items.end(),
                                           [&](int i) { return m_heldUp[size_t(i)]; });
        const int idleMs = m_quietMs <= 0 ? 0
                           : searching    ? std::min(m_limits.idleMs / 3, m_quietMs)
                                          : std::min(m_limits.idleMs, m_quietMs);
        const BatchRun run = RunCaptureBatch(
            batch, m_time, m_size, m_limits.deadlineMs, m_quietMs, idleMs,
            [&](int k, const VideoInfo &info) {
                progress = true;
                if (m_onInfo)
                    m_onInfo(group.items[size_t(k)], info);
                m_onResult(group.items[size_t(k)], CaptureOutcome::Picture);
            },
            m_limits.stop);
        for (size_t k = 0; k < run.said.size(); ++k)
            if (run.said[k].IsKnown())
                m_said[size_t(group.items[k])] = run.said[k];
        std::vector<int> left;
        for (int k : run.incomplete)
            left.push_back(group.items[size_t(k)]);
        if (run.stopped) {
            // The groups still to run are reported at the top of the loop.
            for (int i : left)
                m_onResult(i, CaptureOutcome::Dropped);
            if (group.suspect >= 0)
                m_onResult(group.suspect, CaptureOutcome::Dropped);
            return;
        }
        // The lone partner made its picture: the suspect held the run up and gets its long try.
        // The partner stalled too: the suspect may be innocent and runs alone as well.
        if (group.suspect >= 0 && !run.started)
            m_onResult(group.suspect, CaptureOutcome::ToolMissing);
        else if (group.suspect >= 0 && left.empty())
            m_onResult(group.suspect, CaptureOutcome::Stalled);
        else if (group.suspect >= 0)
            push({group.suspect});
        if (left.empty())
            return;
        if (!run.started) {
            for (int i : left)
                m_onResult(i, CaptureOutcome::ToolMissing);
        } else if (!run.endedByItself) {
            cutShort(group, left, progress);
        } else {
            endedWithVideosLeft(group, batch, run, left, progress);
        }
    }

    // Ended by the quiet limit or the deadline.
    void cutShort(const Group &group, const std::vector<int> &left, bool progress)
    {
        if (group.items.size() == 1) {
            m_onResult(group.items.front(),
                       m_quietMs > 0 ? CaptureOutcome::Stalled : CaptureOutcome::Killed);
        } else if (progress) {
            // It stopped on the first video it had not finished: the others run without it.
            m_onResult(left.front(), CaptureOutcome::Stalled);
            if (left.size() > 1)
                push(std::vector<int>(left.begin() + 1, left.end()));
        } else if (left.size() == 2 && group.suspect < 0) {
            m_heldUp[size_t(left[0])] = m_heldUp[size_t(left[1])] = true;
            // One of two holds it up: the second runs alone; if it makes its picture, the
            // first is the one.
            push({left[1]}, left[0]);
        } else {
            // Stuck before any picture (opening or probing an input): halve until the video
            // that holds it up is found.
            for (int i : left)
                m_heldUp[size_t(i)] = true;
            const auto half = left.begin() + std::ptrdiff_t(left.size() / 2);
            push(std::vector<int>(half, left.end()));
            push(std::vector<int>(left.begin(), half));
        }
    }

    // At the default time a video without a picture may yet get one the next way.
    bool mayGoOn(int i) const
    {
        return m_search[size_t(i)] != FrameSearch::EveryFrame && IsDefaultCaptureTime(m_time);
    }

    // Ended by itself with videos left: those it names as unreadable fail, the rest run again
    // without them.
    void endedWithVideosLeft(const Group &group, const std::vector<BatchCaptureItem> &batch,
                             const BatchRun &run, const std::vector<int> &left, bool progress)
    {
        std::vector<int> named;
        for (int k : InputsNamedInErrors(batch, run.errorOutput))
            named.push_back(group.items[size_t(k)]);
        if (group.items.size() == 1 && (!mayGoOn(group.items.front()) || !named.empty())) {
            m_onResult(group.items.front(),
                       causeOfFailure(m_items[size_t(group.items.front())], run));
            return;
        }
        std::vector<int> searchOn; // their pictures were blank: they look on, the next way
        std::vector<int> again;    // they run again the same way
        for (int i : left) {
            if (std::find(named.begin(), named.end(), i) != named.end())
                m_onResult(i, causeOfFailure(m_items[size_t(i)], run));
            else if (named.empty() && mayGoOn(i))
                searchOn.push_back(i);
            else
                again.push_back(i);
        }
        goOn(searchOn);
        if (again.empty())
            return;
        if (!named.empty() || progress) {
            push(std::move(again));
        } else {
            // Nothing named and nothing made: each runs alone, so that one bad file cannot
            // fail the others.
            for (auto it = again.rbegin(); it != again.rend(); ++it)
                push({*it});
        }
    }

    // Videos whose first key frame was blank look on through their key frames, together, and
    // after that through every frame; when the caller has further videos to run, their search
    // goes with those instead (SearchOn).
    void goOn(const std::vector<int> &videos)
    {
        std::vector<int> here;
        for (int i : videos) {
            if (m_search[size_t(i)] == FrameSearch::FirstKeyFrame && m_limits.deferSearch) {
                if (m_onInfo)
                    m_onInfo(i, m_said[size_t(i)]);
                m_onResult(i, CaptureOutcome::SearchOn);
                continue;
            }
            m_search[size_t(i)] = m_search[size_t(i)] == FrameSearch::FirstKeyFrame
                                      ? FrameSearch::KeyFrames
                                      : FrameSearch::EveryFrame;
            here.push_back(i);
        }
        if (!here.empty())
            push(std::move(here));
    }

    const std::vector<BatchCaptureItem> &m_items;
    const QString &m_time;
    const QString &m_size;
    const CaptureLimits &m_limits;
    const std::function<void(int, const VideoInfo &)> &m_onInfo;
    const std::function<void(int, CaptureOutcome)> &m_onResult;
    std::deque<Group> m_groups;
    std::vector<bool> m_heldUp;
    std::vector<VideoInfo> m_said; // per item: what the tool last said of it
    std::vector<FrameSearch> m_search; // per item: how its picture is looked for next
    const int m_quietMs;
};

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

    BatchSplitter(items, time, size, limits, onInfo, onResult, all.size() > 1).Run(all);
}
