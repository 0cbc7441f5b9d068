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

// How large a batch may grow. Memory grows with the decoders open at once, that is with the
// number of inputs and their picture size; bigger files mostly mean bigger pictures, so the
// inputs' total size bounds the batch as well. A video larger than the size bound makes a batch
// of its own.
constexpr int kBatchMaxVideos = 8;
constexpr qint64 kBatchMaxBytes = qint64(1) << 30; // 1 GiB

// True when a video of videoBytes still fits into a batch that holds `count` videos of
// totalBytes together.
bool BatchHasRoom(int count, qint64 totalBytes, qint64 videoBytes);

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
};

// One run of the tool over the items. Each item's PNG file is removed first; videos that
// IsCapturableFile refuses, and every video when the size is no plain number, are not handed to
// the tool. onPicture(index) is called on this thread as soon as an item's picture is complete:
// when ffmpeg has closed its file, or when the run has ended by itself and the file is there.
// The run is ended after deadlineMs, or after quietMs (when above 0) without a new picture.
BatchRun RunCaptureBatch(const std::vector<BatchCaptureItem> &items, const QString &time,
                         const QString &size, int deadlineMs, int quietMs,
                         const std::function<void(int)> &onPicture);

// The items (positions into `items`) that the tool's error output names as inputs it could not
// open or use: "<path>: <reason>" for an input it could not read, "Stream map 'N:V:0' matches no
// streams." for an input without a video stream.
std::vector<int> InputsNamedInErrors(const std::vector<BatchCaptureItem> &items,
                                     const QByteArray &errorOutput);
