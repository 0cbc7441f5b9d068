/*
 * Runs one batch through CaptureVideos: what the tool says of a video is kept by index until its
 * outcome is told, when the picture is checked, stamped and handed to done.
 */
#include "thumbs/capturebatch.h"

#include <exception>

#include <QElapsedTimer>
#include <QFile>

#include "thumbs/enginework.h"
#include "thumbs/taskpool.h"

// job.stamps must run parallel to job.items: it is read by the item's index, unchecked.
BatchResult CaptureBatch(const BatchJob &job, const BatchItemDone &done)
{
    QElapsedTimer clock;
    clock.start();
    BatchResult result;
    result.reported.assign(job.items.size(), false);
    std::vector<VideoInfo> infos(job.items.size()); // what the tool said of each video
    const auto heard = [&](int i, const VideoInfo &info) { infos[size_t(i)] = info; };
    const auto told = [&](int i, CaptureOutcome outcome) {
        const BatchCaptureItem &item = job.items[size_t(i)];
        QImage picture;
        if (outcome == CaptureOutcome::Picture &&
            !DecodeThumbnail(item.pngPath, picture, job.cell)) {
            QFile::remove(item.pngPath); // a file that is no picture
            outcome = CaptureOutcome::VideoFailed;
        }
        if (outcome == CaptureOutcome::Picture) {
            ++result.pictures;
            // The picture records the video it was made from.
            const VideoFileStamp &stamp = job.stamps[size_t(i)];
            if (!StampPicture(item.pngPath, stamp, infos[size_t(i)]))
                DatePictureNoEarlierThan(item.pngPath, stamp.modifiedNs);
        }
        // The time counts from the batch's start, not the item's. The mark below follows the call,
        // so an item whose done throws stays unreported.
        done(i, outcome, picture, infos[size_t(i)], clock.elapsed());
        result.reported[size_t(i)] = true;
    };
    try {
        CaptureVideos(job.items, job.time, job.size, job.limits, heard, told);
    } catch (const std::exception &e) {
        // Outcomes told before the exception stand; items not reached keep false in reported.
        result.error = WorkFailureText(e);
    }
    result.elapsedMs = clock.elapsed();
    return result;
}
