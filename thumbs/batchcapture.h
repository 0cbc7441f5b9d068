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

// One run of the tool over the items. Each item's PNG file is removed first; videos that
// IsCapturableFile refuses, and every video when the size is no plain number, are not handed to
// the tool. onPicture(index) is called on this thread as soon as an item's picture is complete:
// when ffmpeg has closed its file, or when the run has ended by itself and the file is there.
// The run is ended after CaptureDeadline(), or after quietMs (when above 0) without a new
// picture. Returns, in item order, the items handed to the tool that got no complete picture.
std::vector<int> RunCaptureBatch(const std::vector<BatchCaptureItem> &items, const QString &time,
                                 const QString &size, int quietMs,
                                 const std::function<void(int)> &onPicture);

// Captures every item and calls onPicture(index, captured) once per item, on this thread, as
// soon as its outcome is known. One batch run first (RunCaptureBatch); the items it left without
// a picture are then captured again one by one, each within the deadline, so a bad file costs
// the others nothing. Success is judged by the file alone.
void CaptureBatch(const std::vector<BatchCaptureItem> &items, const QString &time,
                  const QString &size, const std::function<void(int, bool)> &onPicture);
