#pragma once

#include <vector>

#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>

#include "thumbs/capturefailures.h"
#include "thumbs/picturefreshness.h"

class QImageReader;

// The plain functions that the thumbnail engine runs on its pools: each works on its own copied
// inputs and touches no shared state.

// A video of a listing as the look pool sees it.
struct LookTask
{
    // In.
    QString path;
    quint64 run = 0;
    quint64 order = 0; // the engine's queue order
    bool remake = false;
    int number = 0;  // the cached picture's number, 0 for none
    QString pngPath; // the cached picture's file
    int cell = 0;    // the list's cell in device pixels: pictures are decoded no larger
    // Out.
    VideoFileStamp stamp;
    bool capturable = false; // IsCapturableFile
    CachedPicture cached = CachedPicture::Missing;
    QImage picture;       // the cached picture, decoded, when Current
    int storedPixels = 0; // the cached PNG's larger side
    VideoInfo info;       // what the cached picture keeps of the video
    QSize pictureSize;    // as the video's header states it, when it is to be captured
};

// Stats each video and checks and decodes its cached picture.
void LookAt(std::vector<LookTask> &looks);

// What the video's current picture keeps of it; for a picture that keeps nothing, one short run
// of the tool (ProbeVideoInfo), whose answer the picture then keeps. Unknown when the picture is
// not the video's current one: its new capture tells.
VideoInfo ReadOrProbeVideoInfo(const QString &videoPath, const QString &pngPath);

// Reads a PNG into a picture no larger than `cell` pixels square: a thumbnail of any size costs
// the list no more memory than the cell. stored: the PNG's own size.
bool DecodeThumbnail(const QString &pngPath, QImage &picture, int cell, QSize *stored = nullptr);
bool DecodeThumbnail(QImageReader &reader, QImage &picture, int cell, QSize *stored = nullptr);

// VideoNo as the settings store holds it; one that is no whole number or negative gives 0.
int StoredVideoNo();

// Numbers reserved for one copy of the program in settings.ini: first to last. Wrapped: the
// numbers ran out at the top of the range, and numbers that no line uses are taken instead.
struct NumberBlock
{
    int first = 0;
    int last = -1;
    bool wrapped = false;
    QString error; // the settings file could not be written: the numbers hold all the same
};

// Under the data folder's lock: `count` numbers above both `floor` and the VideoNo that
// settings.ini holds now; VideoNo in settings.ini becomes the last of them, its other keys stay.
NumberBlock ReserveNumbers(const QString &dataFolder, int floor, int count);

// Under the lock: VideoNo in settings.ini becomes `number`, unless another copy has taken
// numbers above `reservedUpTo` meanwhile. Returns the error text of a failed write.
QString StoreVideoNoUnlessTaken(const QString &dataFolder, int number, int reservedUpTo);

// Removes the pictures in thumbnailFolder that no line of the index names, that are not in
// `inFlight` and that are older than the capture deadline (a capture of another copy may still
// be writing a younger one): what interrupted runs and killed programs left behind. Call it under
// the data folder's lock. Returns how many went.
int RemoveOrphanPictures(const QString &thumbnailFolder, const QSet<int> &named,
                         const QSet<int> &inFlight);
