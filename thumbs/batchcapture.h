#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include <QSize>
#include <QString>
#include <QStringList>

#include "thumbs/captureframe.h" // CaptureDeadline: a batch run has the single capture's deadline
#include "thumbs/videoinfo.h"

// Several videos captured by one run of ffmpeg: most of a single capture is the tool's start-up,
// not decoding, so one run over several inputs that writes one picture per input costs little
// more than one capture. The pictures are the ones CaptureFrame makes, pixel for pixel: the
// command is built from the same pieces.

struct BatchCaptureItem
{
    QString videoPath;
    QString pngPath;
    // The video's decoder as the tool named it, when a run has told it: its search through the
    // key frames takes SearchDecoderThreads.
    QString codec = {};
    // At the default time, how this video's picture is found when not the run's way: a video
    // whose first key frame was blank searches on in the next run, beside others' first looks.
    std::optional<FrameSearch> search = std::nullopt;
};

// The decoder threads of a video's search through its key frames: one, except for a decoder that
// decodes every frame whatever it is asked to skip (VP9), where a second thread shortens the
// search; for the others a second thread only delays the first key frame. `codec` is the
// decoder's short name as the tool printed it.
int SearchDecoderThreads(const QString &codec);

// How large a batch may grow. Every input of a run keeps its decoder, with its frame buffers,
// and its filters until the run ends: about 3 MiB an input and 7 bytes per pixel of the video's
// picture, so 4.5 MiB for 360p, 17 MiB for 1080p and 58 MiB for 4K, above the tool's own
// 48 MiB. A batch holds as many videos as fit into kBatchMemoryKb by the picture sizes their
// headers state (videoheader.h), up to kBatchMaxVideos: sixteen small clips, six 1080p videos
// or two 4K ones, which keeps a run of 1080p videos near 170 MB. The inputs' total size bounds
// a batch as well. A video too large for either bound makes a batch of its own.
constexpr int kBatchMaxVideos = 16;
constexpr qint64 kBatchMemoryKb = 117 * 1024;
constexpr qint64 kBatchMaxBytes = qint64(1) << 30; // 1 GiB

// What a video's decoder takes in a run, by its picture size; a size its header does not tell
// counts as 1080p.
qint64 DecoderMemoryKb(QSize pictureSize);

// What a batch holds so far.
struct BatchLoad
{
    int videos = 0;
    qint64 bytes = 0;
    qint64 memoryKb = 0;
};

// True when a video of videoBytes whose decoder takes videoKb still fits into the batch, whose
// decoders may take budgetKb.
bool BatchHasRoom(const BatchLoad &load, qint64 videoBytes, qint64 videoKb,
                  qint64 budgetKb = kBatchMemoryKb);

// With multi-threading, the runs under way share one budget: each takes the tool's own memory
// and its decoders' from kSharedMemoryKb, and a batch's decoders take at most
// kSharedBatchMemoryKb, so that several runs go at once: four runs of three 1080p videos, three
// runs of one 4K video, or four runs of fourteen 360p clips, whatever the number of processors.
// The tool's processes share their libraries' pages, which each one's own count holds again.
constexpr qint64 kToolOwnMemoryKb = 48 * 1024;
constexpr qint64 kSharedMemoryKb = 400 * 1024;
constexpr qint64 kSharedBatchMemoryKb = 64 * 1024;
// What a run of the batch takes from the shared budget.
qint64 RunMemoryKb(const BatchLoad &load);
// What is left of the shared budget for the decoders of a further run while runs taking runsKb
// are under way: a batch cannot start when its first video needs more (none under way: one
// video always can).
qint64 SharedRoomKb(qint64 runsKb);
// The decoder budget of that further batch: its first video, and more while they fit into the
// room and into kSharedBatchMemoryKb.
qint64 SharedBatchBudgetKb(qint64 runsKb);

// The ffmpeg arguments that write every item's picture in one run: the inputs, each with its
// own seek, then one output per input; at the default time, found the item's way or else the
// `search` way.
QStringList BatchCaptureArguments(const std::vector<BatchCaptureItem> &items, const QString &time,
                                  const QString &size,
                                  FrameSearch search = FrameSearch::KeyFrames);

// How one run of the tool over a batch ended.
struct BatchRun
{
    std::vector<int> incomplete; // items handed to the tool that got no complete picture
    bool started = false;        // the tool could be started
    bool endedByItself = false;  // not ended by the deadline or the quiet limit
    int exitStatus = -1;
    QByteArray errorOutput; // the error lines the tool printed on its standard error
    std::vector<VideoInfo> said; // per item: what the tool printed about it (none if not run)
    bool stopped = false;   // ended because `stop` was set
};

// One run of the tool over the items. Each item's PNG file is removed first; videos that
// IsCapturableFile refuses, and every video when the size is no plain number, are not handed to
// the tool. onPicture(index, info) is called on this thread as soon as an item's picture is
// complete: when ffmpeg has closed its file, or when the run has ended by itself and the file is
// there; info is what the tool printed about that input. errorOutput keeps the error lines only.
// The run is ended after deadlineMs, or after quietMs (when above 0) without a new picture, or
// after idleMs (when above 0) without a new picture while the tool stood still (RunCommandWatched).
// Reading on through an input counts as much as a new picture: a slow input keeps its run.
// A set `stop` ends the run at once; the pictures made so far are kept. At the default time the
// pictures are found the `search` way: in the FirstKeyFrame search an item whose first key frame
// is blank ends without a picture.
BatchRun RunCaptureBatch(const std::vector<BatchCaptureItem> &items, const QString &time,
                         const QString &size, int deadlineMs, int quietMs, int idleMs,
                         const std::function<void(int, const VideoInfo &)> &onPicture,
                         const std::atomic<bool> *stop = nullptr,
                         FrameSearch search = FrameSearch::KeyFrames);

// The items (positions into `items`) that the tool's error output names as inputs it could not
// open or use: "<path>: <reason>" for an input it could not read, "Stream map 'N:V:0' matches no
// streams." for an input without a video stream.
std::vector<int> InputsNamedInErrors(const std::vector<BatchCaptureItem> &items,
                                     const QByteArray &errorOutput);
