#pragma once

#include <functional>
#include <vector>

#include <QImage>
#include <QString>

#include "thumbs/capturestage.h"
#include "thumbs/picturefreshness.h"
#include "thumbs/videoinfo.h"

// One batch of captures as a capture thread runs it: plain inputs copied from the engine.
struct BatchJob
{
    std::vector<BatchCaptureItem> items;
    std::vector<VideoFileStamp> stamps; // the videos as their looks found them, before capture
    QString time;
    QString size;
    CaptureLimits limits;
    int cell = 0; // pictures are decoded no larger than the list's cell
};

// What the batch did, at its end.
struct BatchResult
{
    std::vector<bool> reported; // which items had their outcome told
    int pictures = 0;
    qint64 elapsedMs = 0;
    QString error; // why the batch ended early (no memory), or empty
};

// A video's outcome, told on the capture thread as soon as it is known: its index in the batch,
// the picture decoded (when there is one) and what the tool said of the video.
using BatchItemDone = std::function<void(int index, CaptureOutcome outcome, const QImage &picture,
                                         const VideoInfo &info, qint64 elapsedMs)>;

// Captures the batch: each picture is checked and decoded (a file that is no picture counts as
// the video's failure) and stamped with the video it was made from before it is told.
BatchResult CaptureBatch(const BatchJob &job, const BatchItemDone &done);
