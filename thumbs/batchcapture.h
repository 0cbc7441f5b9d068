#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "thumbs/captureframe.h" // CaptureDeadline: a batch run has the single capture's deadline

// Several videos captured by one run of ffmpeg: most of a single capture is the tool's start-up,
// not decoding, so one run over several inputs that writes one picture per input costs little
// more than one capture. The pictures are the ones CaptureFrame makes, pixel for pixel: the
// command is built from the same pieces.

struct BatchCaptureItem
{
    QString videoPath;
    QString pngPath;
};

// How large a batch may grow. Every input of a run keeps its decoder, with its frame buffers,
// until the run ends: about 2 MiB for a 360p video, 17 MiB for 1080p H.264 and 60 MiB for 4K,
// above the tool's own 48 MiB. A file's size says little about its picture size (ten seconds of
// 4K can be smaller than a minute of 1080p), so the batch follows what the tool's runs have
// weighed: as many videos as fit into kBatchMemoryKb at the last run's memory per video
// (BatchVideoLimit). Until a run has been weighed a batch holds kBatchFirstVideos. The inputs'
// total size bounds the batch as well; a video larger than that bound makes a batch of its own.
constexpr int kBatchMaxVideos = 16;
constexpr int kBatchFirstVideos = 2;
constexpr long kBatchMemoryKb = 150 * 1024;
constexpr long kToolBaseKb = 48 * 1024;            // the tool with its libraries, before any input
constexpr qint64 kBatchMaxBytes = qint64(1) << 30; // 1 GiB

// How many videos a batch may hold when the tool took kbPerVideo for each input of its last
// run; a negative kbPerVideo means no run has been weighed yet.
int BatchVideoLimit(long kbPerVideo);
// The memory per video of a run of `videos` inputs whose tool peaked at peakKb: what is above
// the tool's own share, at least 1 MiB.
long ToolKbPerVideo(long peakKb, int videos);

// True when a video of videoBytes still fits into a batch that holds `count` videos of
// totalBytes together, and may hold maxVideos.
bool BatchHasRoom(int count, qint64 totalBytes, qint64 videoBytes, int maxVideos = kBatchMaxVideos);

// The ffmpeg arguments that write every item's picture in one run: the inputs, each with its
// own seek, then one output per input.
QStringList BatchCaptureArguments(const std::vector<BatchCaptureItem> &items, const QString &time,
                                  const QString &size);

// How one run of the tool over a batch ended.
struct BatchRun
{
    std::vector<int> incomplete; // items handed to the tool that got no complete picture
    bool started = false;        // the tool could be started
    bool endedByItself = false;  // not ended by the deadline or the quiet limit
    int exitStatus = -1;
    QByteArray errorOutput; // what the tool said on its standard error
    long toolPeakKb = 0;    // the tool's peak resident memory
};

// One run of the tool over the items. Each item's PNG file is removed first; videos that
// IsCapturableFile refuses, and every video when the size is no plain number, are not handed to
// the tool. onPicture(index) is called on this thread as soon as an item's picture is complete:
// when ffmpeg has closed its file, or when the run has ended by itself and the file is there.
// The run is ended after deadlineMs, or after quietMs (when above 0) without a new picture.
BatchRun RunCaptureBatch(const std::vector<BatchCaptureItem> &items, const QString &time,
                         const QString &size, int deadlineMs, int quietMs,
                         const std::function<void(int)> &onPicture);

// The largest peak memory (KiB) of the tool's batch runs on this thread since the last call; 0
// when none ran. The engine sizes its next batches by it.
long TakeToolPeakKb();

// The items (positions into `items`) that the tool's error output names as inputs it could not
// open or use: "<path>: <reason>" for an input it could not read, "Stream map 'N:V:0' matches no
// streams." for an input without a video stream.
std::vector<int> InputsNamedInErrors(const std::vector<BatchCaptureItem> &items,
                                     const QByteArray &errorOutput);
