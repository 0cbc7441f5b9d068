#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include <QString>

#include "thumbs/batchcapture.h"

// The one capture stage: turns one or more videos into one result each, a picture or a failure
// with its cause. Listings, remakes and single captures all go through it; a batch of one is
// the single capture. Runs on the calling thread (a capture slot) and touches no shared state.

enum class CaptureOutcome {
    Picture,     // the picture file is complete
    VideoFailed, // the tool ran to its end on a readable file and made no picture of it
    NotCapturable, // no regular file with content (gone, emptied, a folder or a device)
    ToolMissing,   // the tool is not there or could not be started
    Stalled,       // no progress within the quiet limit, even alone: worth a try with time
    Killed,        // still running at the deadline
    WriteFailed,   // no room or no right to write the picture
    SizeRefused,   // the size is no plain number or one the tool refuses
    Dropped,       // not made: the caller stopped the capture (its listing was left)
    // Not made yet: its first key frame was blank, and it searches on through its key frames in
    // a later batch (CaptureLimits::deferSearch), told with what the tool said of it.
    SearchOn,
};

// Only VideoFailed says something about the video itself: the other failures are the tool's,
// the disk's or the settings', and pass.
inline bool IsFailureOfVideo(CaptureOutcome outcome)
{
    return outcome == CaptureOutcome::VideoFailed;
}

struct CaptureLimits
{
    int deadlineMs = 60000; // one run of the tool, whole
    // A run without a new picture for this long, that meanwhile read nothing more of its videos
    // either, is ended, its finished pictures kept and the rest run again without the video it
    // was on; 0 turns the limit off. A slow video that is still being read keeps its run.
    int quietMs = 0;
    // The same for a run that, besides, stood still for this long (no CPU, no reads): it waits
    // on a file that does not come; 0 turns it off. Only with a quiet limit. The runs that look
    // for the video that held a run up before its first picture wait a third as long.
    int idleMs = 0;
    // Set by the caller while the videos run: the tool is ended at once, the pictures made are
    // kept and the videos left are reported Dropped.
    const std::atomic<bool> *stop = nullptr;
    // Videos whose first key frame is blank are told SearchOn instead of running again here:
    // the caller has more videos to run, and their search costs no tool start of its own there.
    bool deferSearch = false;
};

// Captures every item and calls onResult(index, outcome) once per item, on this thread, as soon
// as its outcome is known. At the default time a first run looks at each video's first key
// frame; the videos whose first key frame is blank run again together through their key frames,
// or are told SearchOn when the caller defers their search to its next batch (an item's own
// `search` says where it starts). Videos the tool names as unreadable are left out and the rest
// run again; a run that goes quiet is ended and split. A video that stalls even alone is reported
// Stalled, not run again here: the caller decides when it gets its long try.
void CaptureVideos(const std::vector<BatchCaptureItem> &items, const QString &time,
                   const QString &size, const CaptureLimits &limits,
                   const std::function<void(int, CaptureOutcome)> &onResult);
// The same; onInfo(index, info) is called just before onResult(index, Picture) with what the tool
// printed about that video.
void CaptureVideos(const std::vector<BatchCaptureItem> &items, const QString &time,
                   const QString &size, const CaptureLimits &limits,
                   const std::function<void(int, const VideoInfo &)> &onInfo,
                   const std::function<void(int, CaptureOutcome)> &onResult);
