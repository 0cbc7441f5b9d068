// The thumbnail engine's answer to what a video is (see thumbnailengine.h for its threads).
#include "thumbs/thumbnailengine.h"

#include <QCoreApplication>
#include <QPointer>

#include "thumbs/enginework.h"
#include "thumbs/exitpolicy.h"
#include "thumbs/taskpool.h"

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
    const int number = m_index.Lookup(videoPath);
    if (number <= 0 || m_inFlight.contains(videoPath))
        return;
    m_askedInfo.insert(videoPath, VideoInfo());
    const QString png = ThumbnailIndexList::PngPathOf(QString::number(number), ThumbnailFolder());
    MarkThumbnailWorkStarted();
    QPointer<ThumbnailEngine> self(this);
    const bool started = m_lookPool->Start([self, videoPath, png] {
        VideoInfo info;
        try {
            info = ReadOrProbeVideoInfo(videoPath, png);
        } catch (const std::exception &) {
            // No memory for the answer: the tooltip goes without, as for a video the tool
            // cannot read.
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, videoPath, info] {
                // A capture finished meanwhile has told what the video is now.
                if (self && self->m_askedInfo.contains(videoPath) && info.IsKnown()) {
                    self->m_askedInfo.insert(videoPath, info);
                    Q_EMIT self->VideoInfoReady(videoPath, info);
                }
                MarkThumbnailWorkEnded();
            },
            Qt::QueuedConnection);
    });
    if (!started)
        MarkThumbnailWorkEnded(); // no answer this time: the tooltip goes without
}
