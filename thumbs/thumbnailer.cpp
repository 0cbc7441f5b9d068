#include "thumbs/thumbnailer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLocale>

#include "core/apperror.h"
#include "core/folderlisting.h"
#include "thumbs/captureframe.h"
#include "thumbs/picturefreshness.h"
#include "thumbs/thumbnailindex.h"

TThumbnailer::TThumbnailer(ThumbnailHost *host, bool onlySelected)
    : onlySelected(onlySelected), m_host(host), m_hostObject(host->ThumbnailHostObject()),
      m_generation(host->ListingGeneration()), m_time(host->CurrentThumbnailTime())
{
    MarkThumbnailWorkStarted();
    host->Captures().activeRuns += 1;
    // The end handler runs on the main thread, then the worker deletes itself.
    connect(this, &QThread::finished, m_hostObject, [this] {
        if (m_hostObject)
            m_host->MyThreadTerminate(this);
    });
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TThumbnailer::~TThumbnailer() = default;

TThumbnailer *TThumbnailer::Start(ThumbnailHost *host, bool onlySelected)
{
    auto *worker = new TThumbnailer(host, onlySelected);
    worker->start();
    return worker;
}

void TThumbnailer::run()
{
    try {
        Execute();
    } catch (const std::exception &e) {
        m_hasError = true;
        m_errorText = ExceptionText(e);
    }
    MarkThumbnailWorkEnded();
}

void TThumbnailer::Execute()
{
    try {
        MakeThumbnails();
    } catch (...) {
        // A run that fails saves nothing, but it no longer counts as one that will save.
        mainThreadStep([this] { endRunCount(); });
        throw;
    }
}

void TThumbnailer::endRunCount()
{
    if (m_runCounted) {
        m_runCounted = false;
        m_host->Captures().activeRuns -= 1;
    }
}

void TThumbnailer::MakeThumbnails()
{
    QElapsedTimer clock;
    clock.start();

    bool parallel = false;
    int itemCount = 0;
    mainThreadStep([&] {
        parallel = m_host->MultiThreadingEnabled();
        itemCount = m_host->ListedItemCount();
    });

    if (onlySelected && parallel)
        walkInParallel(itemCount);
    else if (onlySelected)
        walkOneByOne();
    else
        walkInBatches(parallel);
    waitForRunCaptures();

    const double seconds = double(quint32(clock.elapsed())) / 1000.0;
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    finalStep(locale.toString(seconds, 'f', 3));
}

void TThumbnailer::noteCapture(const std::shared_ptr<CaptureJob> &job)
{
    std::lock_guard lock(m_capturesMutex);
    m_runCaptures.push_back(job);
}

void TThumbnailer::waitForRunCaptures()
{
    std::vector<std::shared_ptr<CaptureJob>> captures;
    {
        std::lock_guard lock(m_capturesMutex);
        captures.swap(m_runCaptures);
    }
    for (const auto &job : captures)
        WaitForCaptureEnd(job);
}

void TThumbnailer::finalStep(const QString &elapsed)
{
    mainThreadStep([&] {
        endRunCount();
        m_host->PurgeOldThumbnails();
        m_host->SaveThumbnailIndex();
        if (m_host->FailedCaptures().changed())
            m_host->SaveFailedCaptures();
        m_host->ResetThumbnailTime();
        m_host->StoreVideoNo();
        // A run whose list was replaced leaves the newer listing's status bar alone.
        if (m_host->ListingGeneration() == m_generation)
            m_host->ShowElapsedTime(QStringLiteral("Elapsed Time: ") + elapsed +
                                    QStringLiteral(" sec"));
    });
}

TThumbnailer::ItemState TThumbnailer::rowState(int IndexNo) const
{
    if (m_host->ListingGeneration() != m_generation)
        return ItemState::Stop;
    if (IndexNo >= m_host->ListedItemCount())
        return ItemState::PastEnd;
    return ItemState::Done;
}

bool TThumbnailer::isSelected(int IndexNo, ItemState &state)
{
    bool selected = false;
    state = ItemState::Done;
    if (!mainThreadStep([&] {
            state = rowState(IndexNo);
            if (state == ItemState::Done)
                selected = m_host->ListedItemSelected(IndexNo);
        }))
        state = ItemState::Stop;
    return selected;
}

TThumbnailer::ItemState TThumbnailer::doItem(int IndexNo)
{
    if (onlySelected) {
        ItemState state;
        const bool selected = isSelected(IndexNo, state);
        if (state == ItemState::Stop)
            m_stop.store(true);
        if (state != ItemState::Done || !selected)
            return state;
    }
    ItemState state = ItemState::Done;
    QString Filename;
    // A new listing stops the worker here, at its next item: its rows now name other files.
    if (!mainThreadStep([&] {
            state = rowState(IndexNo);
            if (state == ItemState::Done)
                Filename = m_host->ListedItemPath(IndexNo);
        }))
        state = ItemState::Stop;
    if (state == ItemState::Stop)
        m_stop.store(true);
    if (state != ItemState::Done)
        return state;
    MakeThumbnail(Filename, IndexNo);
    return ItemState::Done;
}

TThumbnailer::VideoCheck TThumbnailer::checkVideo(const QString &path)
{
    return VideoCheck{StampOfFile(path), IsCapturableFile(path)};
}

bool TThumbnailer::needsCapture(const QString &Filename, const VideoCheck &check) const
{
    return check.capturable && m_host->FindThumbnail(Filename) <= 0 &&
           !m_host->Captures().inFlight.contains(Filename) &&
           !m_host->FailedCaptures().Remembered(Filename, check.stamp);
}

TThumbnailer::Plan TThumbnailer::resolveItem(const QString &Filename, int IndexNo, bool remake,
                                             const VideoCheck &check)
{
    // Main thread: the lookup, the wait for a capture under way and the number of a new capture
    // are one step, so that no two captures of one video ever run at once.
    Plan plan;
    plan.row = IndexNo;
    plan.path = Filename;
    const ThumbnailTarget target{IndexNo, m_generation, Filename};
    ThumbnailCaptures &captures = m_host->Captures();
    std::vector<ThumbnailTarget> waiters{target};
    int cachedNumber = 0;
    if (remake) {
        m_host->RemoveThumbnail(Filename);
        // A capture of the old kind still under way is replaced by the remake; the items
        // waiting for it get the remade picture.
        if (auto old = captures.inFlight.take(Filename)) {
            old->discarded = true;
            for (const ThumbnailTarget &t : old->waiters)
                waiters.push_back(t);
        }
    } else {
        cachedNumber = m_host->FindThumbnail(Filename);
    }
    if (cachedNumber > 0) {
        plan.kind = Plan::Cached;
        plan.pngPath =
            ThumbnailIndexList::PngPathOf(QString::number(cachedNumber), m_host->ThumbnailFolder());
        return plan;
    }
    if (auto running = captures.inFlight.value(Filename)) {
        running->waiters.push_back(target);
        plan.kind = Plan::Waiting;
        plan.job = std::move(running);
        return plan;
    }
    // An empty file, a folder or a device never reaches the tool, and a file whose capture
    // failed is not tried again until it changes (a remake tries it all the same): neither uses
    // up a number.
    if (!check.capturable ||
        (!remake && m_host->FailedCaptures().Remembered(Filename, check.stamp))) {
        plan.kind = Plan::Skip;
        return plan;
    }
    auto job = std::make_shared<CaptureJob>();
    job->videoPath = Filename;
    job->stamp = check.stamp;
    job->rememberFailure = !remake;
    job->number = m_host->TakeNextVideoNo();
    job->pngPath =
        ThumbnailIndexList::PngPathOf(QString::number(job->number), m_host->ThumbnailFolder());
    job->time = m_time;
    job->size = m_host->CurrentThumbnailSize();
    job->waiters = std::move(waiters);
    captures.inFlight.insert(Filename, job);
    plan.kind = Plan::Capture;
    plan.job = std::move(job);
    return plan;
}

void TThumbnailer::MakeThumbnail(const QString &Filename, int IndexNo)
{
    if (!IsVideoFile(Filename))
        return;
    const VideoCheck check = checkVideo(Filename);
    // The second round follows a cached picture that could not be read or is older than the
    // video: a cache miss.
    for (int round = 0; round < 2; ++round) {
        Plan plan;
        mainThreadStep([&] {
            if (m_host->ListingGeneration() == m_generation)
                plan = resolveItem(Filename, IndexNo, onlySelected && round == 0, check);
        });
        if (carryOut(plan) != Outcome::Miss)
            return;
        mainThreadStep([&] { m_host->RemoveThumbnail(Filename); });
    }
}

TThumbnailer::Outcome TThumbnailer::carryOut(const Plan &plan)
{
    switch (plan.kind) {
    case Plan::Stop:
        m_stop.store(true);
        return Outcome::Done;
    case Plan::Waiting:
        noteCapture(plan.job);
        return Outcome::Done;
    case Plan::Skip:
        return Outcome::Done;
    case Plan::Capture:
        noteCapture(plan.job);
        StartCapture(plan.job, m_host, m_hostObject);
        WaitForCapture(plan.job);
        return Outcome::Done;
    case Plan::Cached:
        break;
    }
    // A cached entry whose file is gone keeps the placeholder; the entry stays.
    switch (CheckCachedPicture(plan.path, plan.pngPath)) {
    case CachedPicture::Missing:
        return Outcome::Done;
    case CachedPicture::Stale:
        return Outcome::Miss;
    case CachedPicture::Current:
        break;
    }
    QImage MyPng;
    if (!DecodeThumbnail(plan.pngPath, MyPng))
        return Outcome::Miss;
    showPicture(plan.path, plan.row, MyPng);
    return Outcome::Done;
}

bool TThumbnailer::showPicture(const QString &Filename, int IndexNo, const QImage &picture)
{
    bool shown = false;
    mainThreadStep([&] {
        if (TargetStillListed(m_host, ThumbnailTarget{IndexNo, m_generation, Filename})) {
            m_host->ShowItemThumbnail(IndexNo, picture);
            shown = true;
        }
    });
    return shown;
}
