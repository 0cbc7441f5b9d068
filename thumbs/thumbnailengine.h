#pragma once

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "thumbs/capturebatch.h"
#include "thumbs/cachestore.h"
#include "thumbs/capturefailures.h"
#include "thumbs/capturestage.h"
#include "thumbs/enginework.h"
#include "thumbs/thumbnailindex.h"

class TaskPool;

// The list's picture cells are this many pixels square unless the window says otherwise
// (SetPictureCell); pictures are decoded no larger than a cell.
constexpr int kThumbnailCellSize = 128;

// Why the tool could make no picture of a video.
enum class VideoFault {
    EmptyFile,     // the file holds no bytes
    NoVideoStream, // the file is readable but holds no video (a TypeScript source named .ts)
    Unreadable,    // the tool ran to its end and could read no frame
};

// The thumbnail engine: gives every video of a listing its picture, from the cache or from a new
// capture. The cache itself (thumbnails.txt, the temp folder's PNG files, VideoNo and the
// failure memory) is its CacheStore, which holds every rule of numbering and merging.
//
// Threads
// -------
// - The main thread owns every piece of state: the runs, the queues and the captures in flight
//   live in this object, the cache in its store, and only their own functions, on the main
//   thread, touch them. Nothing here is locked.
// - Work leaves the main thread as plain functions of copied inputs, on three pools, always
//   through RunThenApply (poolwork.h): the work on a pool thread, its result applied here on
//   the main thread unless the engine is gone by then:
//   * looks (one thread per processor): LookAt, a video's size and time and its cached PNG
//     checked and decoded, or, for a video to be captured, the picture size its header states;
//     AskVideoInfo's answers;
//   * captures: CaptureBatch over one batch at a time per slot; one slot in sequential mode,
//     one per processor with multi-threading. A batch holds as many videos as their decoders
//     fit into the tool's memory budget (BatchHasRoom); with multi-threading, the runs under
//     way share one budget (SharedBatchBudgetKb). Each picture comes back as it is made
//     (ApplyLater), the batch's end after them. The only thing a capture thread shares with
//     the main thread is its batch's stop flag (an atomic the main thread sets);
//   * the disk (one thread, the store's): whatever takes the data folder's lock, that is
//     reserving a block of thumbnail numbers and loading, refreshing and saving the index and
//     the failure memory.
//   No main-thread step waits for a lock, a disk or a tool.
// - Whether a result is still wanted is decided once: every listing and remake is a run whose
//   id (the token) every look and capture carries, and wanted(token) says whether that run is
//   still open before a result takes effect. Only the listing on screen tells its Progress and
//   ShownRunFinished; the window re-checks nothing.
// - A task that fails for want of memory or of a thread (TaskPool says when none can be made)
//   ends its own work with a message (RunFailed) and nothing aborts: its videos end without a
//   picture and are not remembered as broken, what was made stays, and disk work that finds no
//   thread is done on the main thread, so that the index is saved.
// - What a video is (VideoInfo) comes with its picture: the capture run prints it, the picture
//   keeps it, a look reads it back. A picture that keeps none is asked once (AskVideoInfo): a
//   look thread runs the tool on the video and adds the answer to the picture.
// - A listing hands in its videos in list order and captures start in that order, whichever
//   look comes back first. A new listing drops every look and capture of the old one that has
//   not started, and stops the batches under way that hold no video still wanted: their
//   pictures made so far go into the cache, the rest are dropped. The videos shown on screen go
//   first (Prioritize). No video is captured twice at once: a second listing that meets a video
//   in flight waits for that capture.
// - The index reaches the disk as each batch ends, so closing the program keeps what was shown.
//   At the end of the program the running tools are killed and no worker is awaited
//   (exitpolicy).
class ThumbnailEngine : public QObject
{
    Q_OBJECT
public:
    // dataFolder ends in "/"; its temp/ folder holds the pictures.
    explicit ThumbnailEngine(const QString &dataFolder, QObject *parent = nullptr);
    ~ThumbnailEngine() override;

    // Reads VideoNo from the settings store, the index and the failure memory.
    void Load();

    // A new listing: its videos, in list order, get their pictures at `size` pixels. Returns the
    // listing's id; RunFinished tells when every video of it has its end. A re-ordering of the
    // same folder (a sort, a filter) replaces the listing but keeps the clock of its run when
    // that is still under way, so the time told is the folder's.
    quint64 List(const QStringList &videos, const QString &size, bool reordering = false);
    // New pictures of these videos at `time` seconds; the old picture stays until the new one
    // exists. Runs beside the listing, which it does not replace.
    quint64 Remake(const QStringList &videos, const QString &time, const QString &size);
    // These videos (of the listing) are on screen: their looks and captures go first.
    void Prioritize(const QStringList &visible);
    // The list's cell in device pixels: pictures come out no larger, and a cached picture with
    // fewer pixels is shown, then captured again at the listing's size and replaced.
    void SetPictureCell(int pixels) { m_cellPixels = std::max(1, pixels); }
    // The folder's videos, shown or not: the purge never drops their lines.
    void KeepInCache(const QStringList &videos);
    // The index keeps this many lines besides those of the listed folder.
    void SetThumbnailLimit(int lines) { m_store.SetLimit(lines); }
    int ThumbnailLimit() const { return m_store.Limit(); }
    // One capture at a time, or one per processor.
    void SetMultiThreading(bool on);
    // How many batches may capture at once: one, or with multi-threading one per processor the
    // program may run on, as far as their shared memory budget lets them.
    int CaptureSlots() const;
    // Batches capturing now, and whether videos of a listing are still being looked at (no
    // batch starts but when a look ends or a batch ends).
    int BatchesUnderWay() const { return int(m_batchesOut.size()); }
    bool Looking() const { return !m_looks.empty() || !m_looksOut.empty(); }
    // A batch that makes no new picture and reads nothing more of its videos for this long is
    // ended (a slow video that is still being read keeps its batch); 0 (the default) lets every
    // engine measure it from the time its captures take. For the program's tests and benchmarks.
    // A batch whose tool stands still (no CPU, no reads) is ended sooner: after 300 ms, or this
    // limit when it is shorter.
    static void SetQuietLimit(int milliseconds);

    quint64 CurrentListing() const { return m_listing; }
    bool Busy() const;
    int VideoNo() const { return m_store.VideoNo(); }
    QString ThumbnailFolder() const { return m_store.ThumbnailFolder(); }
    ThumbnailIndexList &Index() { return m_store.Index(); }
    CaptureFailureList &Failures() { return m_store.Failures(); }

    // The video's thumbnail number, 0 when it has none (main thread).
    int FindThumbnail(const QString &videoPath) const { return m_store.Lookup(videoPath); }
    // What the video is, for a video whose picture is cached: VideoInfoReady tells, read from
    // the picture or, for a picture that keeps none, from one run of the tool. Each video is
    // asked once while the engine lives; a video without a picture tells with its capture.
    void AskVideoInfo(const QString &videoPath);
    // As the window closes: what is not on disk yet is saved now.
    void SaveBeforeClose();

Q_SIGNALS:
    void PictureReady(const QString &videoPath, const QImage &picture);
    // What the video is, as its picture (cached or new) or an ask found it.
    void VideoInfoReady(const QString &videoPath, const VideoInfo &info);
    // No picture can be made of this video, and why: the file is empty or holds no video, or
    // the tool ran to its end on it and made no picture (it is not tried again until it
    // changes).
    void VideoBroken(const QString &videoPath, VideoFault fault);
    // How many videos of the listing on screen have reached their end, of how many: told as each
    // one does, and never for a listing that was replaced.
    void Progress(quint64 listing, int done, int total);
    // Every video of the run has its end; elapsed is "0.000" seconds in the user's locale, or
    // empty when the final step (saving the index, storing VideoNo) failed and stopped there.
    void RunFinished(quint64 run, const QString &elapsed);
    // The same, for the listing on screen or a remake started while it was: the time the window
    // shows. A run whose listing was replaced meanwhile does not tell it.
    void ShownRunFinished(const QString &elapsed);
    // Something failed that the user should hear of (a save): told once per run.
    void RunFailed(quint64 run, const QString &errorText);

private:
    // One listing or remake: its videos that have not reached their end yet.
    struct Run
    {
        quint64 id = 0;
        quint64 listing = 0; // the listing it was started under (its own id for a listing)
        bool remake = false;
        QString time;
        QString size;
        QElapsedTimer clock;
        QSet<QString> open;
        int total = 0;
        bool quiet = false; // a re-ordering with nothing to do: its time is not the folder's
    };
    struct Look
    {
        QString path;
        quint64 run = 0;
        quint64 order = 0; // its place in the listings, in list order
    };
    struct Capture
    {
        QString path;
        quint64 run = 0;
        VideoFileStamp stamp;
        // Stalled this many times: it then runs alone, first with a longer quiet limit (a busy
        // moment passes), then with the deadline only, after everything else.
        int stalls = 0;
        qint64 memoryKb = 0; // what its decoder takes in a batch (DecoderMemoryKb)
        quint64 order = 0;   // as its Look's
        // Its first key frame was blank: it searches on through its key frames, with its decoder
        // as the tool told it.
        bool searchOn = false;
        QString codec = {};
    };
    struct InFlight
    {
        int number = 0;
        VideoFileStamp stamp;
        bool remake = false;
        QString failureKey; // what the tool is asked: a failure holds for that only
        int stalls = 0;
        std::vector<quint64> runs; // every run that waits for it
    };

    quint64 startRun(const QStringList &videos, const QString &time, const QString &size,
                     bool remake);
    void pump();
    void startLooks();
    // The next looks of the queue, all on screen or all off it.
    std::vector<LookTask> takeLookChunk(bool visibleChunk);
    void startCaptures();
    bool takeBatch(std::vector<Capture> &batch, BatchLoad &load);
    bool capturesMayStart() const;
    // The batch's inputs as its capture thread gets them; its videos get their numbers.
    BatchJob planBatch(const std::vector<Capture> &batch, std::vector<int> &numbers);
    void startBatch(const std::vector<Capture> &batch, const BatchLoad &load);
    void applyLooks(const std::vector<LookTask> &results);
    // Looks that could not be made (no thread, no memory): their videos end without a picture.
    void looksFailed(const std::vector<std::pair<quint64, QString>> &looks, const QString &error);
    void queueCapture(const Capture &capture);
    void applyCapture(const QString &path, int number, CaptureOutcome outcome,
                      const QImage &picture, const VideoInfo &info, qint64 elapsedMs);
    void batchResultIn(quint64 batchId, const std::vector<QString> &paths,
                       const std::vector<int> &numbers, const BatchResult &result);
    void batchEnded(quint64 batchId, int videos, int pictures, qint64 elapsedMs);
    // The run of this token while its results are still wanted, or null: the one place that
    // says so.
    Run *wanted(quint64 token) const;
    void itemEnded(quint64 token, const QString &path);
    void finishRuns();
    void tellEnded(bool stored);
    // The index was loaded or took in another copy's lines: queued captures of videos that now
    // have a picture become looks.
    void indexRefreshed(bool taken);
    void keepChanged();
    QSet<int> numbersInFlight() const;
    void report(quint64 run, const QString &errorText);
    int quietLimit() const;

    std::map<quint64, std::unique_ptr<Run>> m_runs;
    quint64 m_lastRunId = 0;
    quint64 m_lastOrder = 0; // the last Look::order given
    quint64 m_listing = 0;
    std::deque<Look> m_looks;
    std::deque<Capture> m_captures;
    std::deque<Capture> m_slowCaptures; // stalled in a batch: alone, after the others
    // Their first key frame was blank: they go first into the next batch, in list order.
    std::deque<Capture> m_searches;
    QSet<QString> m_listedPaths;        // the listing's videos: the purge keeps their lines
    QSet<QString> m_kept;               // the folder's videos: so does it
    QSet<QString> m_visible;            // the listing's videos on screen
    int m_visibleLooks = 0;             // look chunks of videos on screen under way
    std::multiset<quint64> m_looksOut;  // look chunks under way, by their first Look::order
    QSet<quint64> m_told;               // runs whose error was reported
    int m_cellPixels = kThumbnailCellSize;
    QHash<QString, InFlight> m_inFlight;
    QHash<QString, VideoInfo> m_askedInfo; // AskVideoInfo's answers; unknown while under way
    // The batches under way, by number: their videos, and the flag that ends their run.
    struct BatchOut
    {
        std::vector<QString> paths;
        std::shared_ptr<std::atomic<bool>> stop;
        qint64 memoryKb = 0; // what its run takes from the shared budget (RunMemoryKb)
    };
    std::map<quint64, BatchOut> m_batchesOut;
    quint64 m_lastBatch = 0;
    bool m_multiThreading = false;

    bool m_runEnded = false; // a run ended since the engine last came to rest
    // A run that ended, waiting for the final step to tell its time.
    struct EndedRun
    {
        quint64 id = 0;
        QString elapsed;
        bool shown = false; // the listing on screen (or a remake under it), with a time to tell
    };
    bool m_finalStep = false; // the final step's save and VideoNo's store are under way
    std::vector<EndedRun> m_endedRuns;

    double m_msPerVideo = 400; // measured: a batch's time over its pictures

    TaskPool *m_lookPool;
    TaskPool *m_capturePool;
    TaskPool *m_diskPool;
    CacheStore m_store; // the index, numbers, failure memory and pictures
};
