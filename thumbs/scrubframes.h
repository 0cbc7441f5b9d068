#pragma once

#include <vector>

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include "thumbs/capturefailures.h" // VideoFileStamp

// Scrub frames: a video's frames at even points of its length, for the wall to show while the
// mouse moves across the video's picture.
//
// A video's frames are kept as one PNG strip in temp/scrub/<picture number>.png: kScrubSteps
// square tiles side by side, each as the picture is made (the frame fitted into the square with
// transparent margins), the strip's height the cell's device pixels. The strip carries the
// video's stamp the way the picture does (picturefreshness.h), so a changed video's strip is a
// miss and is removed; a strip whose picture number no index line uses any more goes too
// (RemoveUnusedScrubFiles).
//
// Threads
// -------
// ScrubFrames lives on the main thread and owns the wanted list, the strips held decoded and the
// memory of videos the tool gave no frames of. One thread of its own pool reads cached strips
// back and runs the tool, one video at a time: a plain function of the request (the video, its
// number, what its picture's run told of it, the size). Results come back as a continuation on this object (the context drops
// them once it is gone). A new wanted list replaces the videos not yet started; the run under
// way ends by itself or at the capture deadline, and the tool is killed as the program ends,
// like the captures (runcommand.h, exitpolicy.h).

// How many frames a strip holds.
constexpr int kScrubSteps = 10;

// The times of the frames: the middles of `steps` equal parts of the video's length, in seconds.
std::vector<double> ScrubTimes(double seconds, int steps = kScrubSteps);

// temp/scrub/ in the thumbnail folder (which ends in "/"), and a number's strip in it.
QString ScrubFolder(const QString &thumbnailFolder);
QString ScrubFilePath(const QString &thumbnailFolder, int number);

// How one run of the tool finds a strip's frames. Both give, for each time, the key frame at or
// before it; a video with fewer key frames than steps repeats some.
// - ReadKeyFrames: the video read once from start to end, its key frames alone (the others are
//   dropped unread where the container tells them, undecoded elsewhere). One decoder, so the
//   cost is that of the key frames: the cheapest way for a short video.
// - SeekEach: one fast seek of an input of its own per time, so the cost does not grow with
//   the video's length, but every input costs its own opening and decoder.
enum class ScrubWay { ReadKeyFrames, SeekEach };

// The way for a video of `seconds` length, the decoder `codec` at `frameRate` frames a second
// (as VideoInfo tells them): ReadKeyFrames up to kScrubReadSeconds of a codec whose key frames
// are usually a second or more apart and whose decoder can skip the other frames, SeekEach
// otherwise (a long video, a codec whose every frame is a key frame or whose decoder decodes
// every frame, an unknown frame rate).
constexpr double kScrubReadSeconds = 60;
ScrubWay ScrubWayFor(double seconds, const QString &codec, double frameRate);

// The tool's arguments for one strip of a video of `seconds` length: the frames at ScrubTimes,
// each fitted into `pixels` squared as the picture is, side by side in one PNG at pngPath.
QStringList ScrubFramesArguments(const QString &videoPath, const QString &pngPath, double seconds,
                                 int pixels, ScrubWay way);

// Makes the strip of a video of `seconds` length: one run of the tool, then the stamp written
// in. The strip is written beside its place and renamed there, so a strip cut short by a kill
// is never read. False when no strip came out.
bool MakeScrubFrames(const QString &videoPath, const QString &pngPath, double seconds, int pixels,
                     const VideoFileStamp &stamp, ScrubWay way);

// The cached strip when it is current for the stamp and at least `pixels` high; a stale strip
// is removed. Null when there is none to use.
QImage ReadScrubFrames(const QString &pngPath, const VideoFileStamp &stamp, int pixels);

// Removes the strips (and strips left half made) of numbers not in `numbers`, the index's
// numbers at `asOf` (ms since the epoch): a strip written since may be of a newer picture.
void RemoveUnusedScrubFiles(const QString &thumbnailFolder, const QSet<int> &numbers, qint64 asOf);

// One video whose frames are wanted.
struct ScrubRequest
{
    QString path;
    int number = 0;      // its picture's number
    double seconds = -1; // its length
    int pixels = 128;    // the tile's side in device pixels
    QString codec;       // its first video stream's decoder and frame rate, as VideoInfo has them
    double frameRate = 0;
};

class ScrubFrames : public QObject
{
    Q_OBJECT
public:
    explicit ScrubFrames(const QString &thumbnailFolder, QObject *parent = nullptr);
    ~ScrubFrames() override;

    // The videos whose frames are wanted now, in order; replaces the earlier ones not started.
    void SetWanted(const std::vector<ScrubRequest> &wanted);
    // The held strip of a video, null for none; its tiles are its height square.
    QImage Strip(const QString &videoPath) const;
    // Frames made by running the tool, read from the cache, since this object was made.
    int ToolRuns() const { return m_toolRuns; }
    int CacheReads() const { return m_cacheReads; }
    bool Idle() const { return !m_running && m_queue.empty(); }
    void Forget(const QString &videoPath) { m_held.remove(videoPath); }

Q_SIGNALS:
    // The video's strip is held now (Strip gives it).
    void FramesReady(const QString &videoPath);
    // Every wanted video has had its turn.
    void Settled();

private:
    struct Result
    {
        QImage strip;
        bool ranTool = false;
    };
    void startNext();
    void apply(const ScrubRequest &request, const Result &result);

    QString m_folder;
    std::vector<ScrubRequest> m_queue;
    bool m_running = false;
    QString m_runningPath;
    QCache<QString, QImage> m_held; // cost in KB
    QSet<QString> m_noFrames;       // path + stamp: the tool made no strip of it
    int m_toolRuns = 0;
    int m_cacheReads = 0;
    QThreadPool m_pool;
};
