// The thumbnail engine's answer to what a video is (see thumbnailengine.h for its threads).
#include "thumbs/thumbnailengine.h"

#include "thumbs/enginework.h"
#include "thumbs/poolwork.h"

void ThumbnailEngine::AskVideoInfo(const QString &videoPath)
{
    const auto asked = m_askedInfo.constFind(videoPath);
    if (asked != m_askedInfo.constEnd()) {
        // Known from an earlier ask (a new listing's items start without it): told again, later,
        // as every answer is.
        if (asked->IsKnown())
            QMetaObject::invokeMethod(
                this, [this, videoPath, info = *asked] { Q_EMIT VideoInfoReady(videoPath, info); },
                Qt::QueuedConnection);
        return;
    }
    // A video without a picture, or one being captured, learns it from its capture.
    const int number = m_store.Lookup(videoPath);
    if (number <= 0 || m_inFlight.contains(videoPath))
        return;
    m_askedInfo.insert(videoPath, VideoInfo());
    const QString png = m_store.PictureFile(number);
    RunThenApply(
        m_lookPool, this, [videoPath, png] { return ReadOrProbeVideoInfo(videoPath, png); },
        [this, videoPath](const VideoInfo &info) {
            // A capture finished meanwhile has told what the video is now.
            if (m_askedInfo.contains(videoPath) && info.IsKnown()) {
                m_askedInfo.insert(videoPath, info);
                Q_EMIT VideoInfoReady(videoPath, info);
            }
        },
        [](const QString &) {
            // No memory or no thread for the answer: the tooltip goes without, as for a video
            // the tool cannot read.
        });
}
