#pragma once

#include <QObject>
#include <QStringList>

class FolderItemsModel;
class FolderViewState;
class QListView;
class QTimer;
class ThumbnailEngine;

// The wall's link to the thumbnail engine. In: the listing's videos that the view shows without
// a picture sharp enough for the cell, the ones on screen first (and again first as a scroll
// brings others into view). Out: the engine's pictures, what a video is and that it cannot be
// read, put into the list's model. The engine has decided once whether a result is still
// wanted; the wall only finds the row of the path it is given. Main thread.
class ThumbnailWall : public QObject
{
    Q_OBJECT
public:
    // What a listing of the wall asks the engine for.
    struct Request
    {
        QString captureSize; // pixels, as text
        int cellPixels = 0;  // the cell's side in device pixels
        bool multiThreading = false;
    };

    ThumbnailWall(ThumbnailEngine *engine, FolderItemsModel *items, QListView *view,
                  const FolderViewState *shown, QObject *parent = nullptr);

    // The shown videos without a sharp enough picture, and `changed`, go to the engine.
    // reordering: the same listing in a new order or under a new filter.
    void List(const Request &request, const QStringList &changed, bool reordering);
    // The videos are captured again at the time (seconds, as text).
    void Remake(const Request &request, const QStringList &videos, const QString &time);
    // The cache keeps the pictures of every video of the listing.
    void KeepFolderInCache();
    // The cell the listed pictures were asked for at; 0 before the first listing.
    int ListedCellPixels() const { return m_listedCellPixels; }

Q_SIGNALS:
    // Pictures let go were gone from the cache when read back: the listing should be handed in
    // again to make them anew.
    void LookAgain();

private:
    void connectEngine();
    void showVideoInfo(const QString &videoPath);
    void prioritizeVisible();
    QStringList listedVideos() const;
    QStringList folderVideos() const;

    ThumbnailEngine *m_engine;
    FolderItemsModel *m_items;
    QListView *m_view;
    const FolderViewState *m_shown;
    int m_listedCellPixels = 0;
    bool m_lookAgain = false; // a LookAgain is on its way
    QTimer *m_visibleTimer;   // a scroll's many steps become one
};
