// Hover-scrub over a folder of 40 1080p H.264 videos shaped like real ones (benchcorpus.h: key
// frames 10 s apart, AAC audio; half of them 30 s long, half 60 s, a quarter opening on black):
// - the frames of one video (one run of the tool, the way ScrubWayFor picks) against the
//   picture's own capture of the same video, side by side per video (goal: at most 2x), and the
//   peak memory of each run of the tool; the same for a 10-minute video, which seeks;
// - the first screen's pictures in a window with hover-scrub on against off (goal: at most
//   1.05x): the frames wait for the pictures on screen;
// - the hover response with the frames cached: from a mouse move over a picture to the cell
//   drawn with its new frame, median and slowest (goals: 16 ms, 50 ms).
//
// Build and run (Release):
//   cmake --build build --target scrub_bench && QT_QPA_PLATFORM=offscreen build/bench/scrub_bench
// THUMBS_BENCH_CORPUS names a folder that keeps the videos between runs.
#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "benchcorpus.h"
#include "benchlisting.h"
#include "core/appglobals.h"
#include "thumbs/captureframe.h"
#include "thumbs/scrubframes.h"
#include "thumbsbenchsupport.h"
#include "ui/appform.h"
#include "ui/captiondelegate.h"
#include "ui/folderitemsmodel.h"
#include "ui/hoverscrub.h"

using namespace ThumbsBench;

namespace {

constexpr int kRounds = 5;

struct Clip
{
    QString path;
    double seconds;
};

// The folder's videos: two sets of the corpus's 1080p H.264 shape, 30 s and 60 s long, linked
// (or copied, across file systems) into one folder. Empty when they could not be made.
std::vector<Clip> makeClips(const QString &store, const QString &clips)
{
    std::vector<Clip> all;
    for (int seconds : {30, 60}) {
        CorpusSet set = CorpusSets().front();
        set.count = 20;
        set.seconds = seconds;
        QStringList videos;
        const QString folder = store + QStringLiteral("/scrub-1080p-%1s").arg(seconds);
        if (!MakeCorpusSet(folder, set, videos))
            return {};
        for (const QString &video : videos) {
            const QString link =
                clips + QStringLiteral("/%1s-%2").arg(seconds).arg(QFileInfo(video).fileName());
            if (!QFileInfo::exists(link) &&
                ::link(QFile::encodeName(video).constData(), QFile::encodeName(link).constData()) !=
                    0 &&
                !QFile::copy(video, link))
                return {};
            all.push_back({link, double(seconds)});
        }
    }
    return all;
}

// Ten minutes of the 60 s video, stream-copied: the length alone makes the frames seek.
Clip makeLongClip(const QString &store, const QString &video)
{
    const QString path = store + QStringLiteral("/scrub-long-600s.mp4");
    if (!QFileInfo::exists(path))
        spawnAndWait(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                     {"-nostdin", "-loglevel", "error", "-y", "-stream_loop", "9", "-i", video,
                      "-map", "0", "-c", "copy", path});
    return {path, 600};
}

// Each video's frames' run against its picture's, side by side, and both runs' peak memory.
void framesAgainstPicture(const char *what, const std::vector<Clip> &clips, int repeats,
                          const QString &scratch)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    std::vector<double> frames, pictures;
    long framesPeak = 0, picturePeak = 0;
    int run = 0;
    for (int repeat = 0; repeat < repeats; ++repeat)
        for (const Clip &clip : clips) {
            const QString png = scratch + QStringLiteral("/p%1.png").arg(run);
            const QString strip = scratch + QStringLiteral("/s%1.png").arg(run++);
            const ScrubWay way = ScrubWayFor(clip.seconds, QStringLiteral("h264"), 25);
            pictures.push_back(seconds([&] {
                picturePeak = std::max(
                    picturePeak,
                    spawnAndWait(ffmpeg, CaptureFrameArguments(clip.path, png, "0", "128")));
            }));
            frames.push_back(seconds([&] {
                framesPeak = std::max(
                    framesPeak, spawnAndWait(ffmpeg, ScrubFramesArguments(clip.path, strip,
                                                                          clip.seconds, 128, way)));
            }));
            if (!QFileInfo::exists(strip))
                std::printf("%s: no strip made\n", qPrintable(clip.path));
        }
    report(what, frames, "its picture's capture", pictures, 2.0);
    std::printf("peak memory of one run of the tool: frames %ld KB, picture %ld KB\n", framesPeak,
                picturePeak);
}

// Rows of videos on screen whose picture is still to come.
int pendingOnScreen(TAppForm &form)
{
    int pending = 0;
    const QRect area = form.ListView1->viewport()->rect();
    for (int row = 0; row < form.Items->count(); ++row)
        if (form.ListView1->visualRect(form.Items->index(row)).intersects(area) &&
            form.Items->item(row).isVideo() && form.Items->item(row).state == PictureState::Pending)
            ++pending;
    return pending;
}

QList<int> videoRowsOnScreen(TAppForm &form)
{
    QList<int> rows;
    const QRect area = form.ListView1->viewport()->rect();
    for (int row = 0; row < form.Items->count(); ++row)
        if (area.contains(form.ListView1->visualRect(form.Items->index(row))) &&
            form.Items->item(row).isVideo())
            rows << row;
    return rows;
}

bool stripsOnScreen(TAppForm &form)
{
    for (int row : videoRowsOnScreen(form))
        if (form.Scrub->Frames().Strip(form.Items->item(row).path).isNull())
            return false;
    return true;
}

// A fresh window lists the folder: seconds until every picture on screen is in.
double firstScreen(const QString &program, const QString &empty, const QString &clips, bool scrub,
                   double *stripsDone)
{
    auto form = newWindow(program, empty);
    form->HoverScrub1->setChecked(scrub);
    QElapsedTimer clock;
    clock.start();
    form->Edit1->setText(clips);
    ListShown(*form);
    runLoopUntil([&] { return form->Items->count() > 0 && pendingOnScreen(*form) == 0; });
    const double pictures = clock.nsecsElapsed() / 1e9;
    if (scrub && stripsDone) {
        runLoopUntil([&] { return stripsOnScreen(*form); });
        *stripsDone = clock.nsecsElapsed() / 1e9;
    }
    waitForThumbnails(*form);
    return pictures;
}

void hoverResponse(const QString &program, const QString &empty, const QString &clips)
{
    auto form = newWindow(program, empty);
    form->HoverScrub1->setChecked(true);
    timedListing(*form, clips);
    runLoopUntil([&] { return stripsOnScreen(*form); });
    QWidget *viewport = form->ListView1->viewport();
    int paints = 0;
    struct PaintCounter : QObject
    {
        int *count;
        explicit PaintCounter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    viewport->installEventFilter(&counter);
    std::vector<double> ms;
    const int side = form->ListView1->iconSize().height();
    for (int round = 0; round < kRounds; ++round)
        for (int row : videoRowsOnScreen(*form)) {
            const QRect square = CaptionDelegate::PictureSquare(
                form->ListView1->visualRect(form->Items->index(row)), side);
            for (int step = 0; step < kScrubSteps; ++step) {
                const QPoint at(square.left() + (step * 2 + 1) * side / (2 * kScrubSteps),
                                square.center().y());
                const int before = paints;
                QElapsedTimer clock;
                clock.start();
                QMouseEvent move(QEvent::MouseMove, QPointF(at), viewport->mapToGlobal(QPointF(at)),
                                 Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &move);
                while (paints == before)
                    QApplication::processEvents();
                ms.push_back(clock.nsecsElapsed() / 1e6);
            }
        }
    viewport->removeEventFilter(&counter);
    std::sort(ms.begin(), ms.end());
    std::printf("hover response, %zu moves, frames cached: median %.2f ms (goal <= 16), slowest "
                "%.2f ms (goal <= 50)\n",
                ms.size(), median(ms), ms.back());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir root;
    const QString clips = root.path() + QStringLiteral("/clips");
    const QString empty = root.path() + QStringLiteral("/empty");
    QDir().mkpath(clips);
    QDir().mkpath(empty);
    const QString kept = qEnvironmentVariable("THUMBS_BENCH_CORPUS");
    const QString store = kept.isEmpty() ? root.path() + QStringLiteral("/corpus") : kept;
    std::printf("Generating the videos...\n");
    std::fflush(stdout);
    const std::vector<Clip> all = makeClips(store, clips);
    if (all.empty()) {
        std::printf("the videos could not be made (encoder missing?)\n");
        return 1;
    }

    // 1. Per video: the frames' run against the picture's, side by side.
    SetProgramFolder(root.path());
    framesAgainstPicture("frames of a video (one run)", all, 1, root.path());
    framesAgainstPicture("frames of a 10-minute video", {makeLongClip(store, all.back().path)},
                         kRounds, root.path());

    // 2. The first screen's pictures, hover-scrub on against off, alternating fresh windows.
    std::vector<double> on, off;
    std::vector<double> stripsAfter;
    for (int round = 0; round < kRounds; ++round) {
        double strips = 0;
        on.push_back(firstScreen(root.path() + QStringLiteral("/on%1").arg(round), empty, clips,
                                 true, &strips));
        stripsAfter.push_back(strips - on.back());
        off.push_back(firstScreen(root.path() + QStringLiteral("/off%1").arg(round), empty, clips,
                                  false, nullptr));
    }
    report("first screen's pictures, hover-scrub on", on, "off", off, 1.05);
    std::printf("the first screen's frames were in %.2f s after its pictures (median)\n",
                median(stripsAfter));

    // 3. The hover response, frames cached by the first window of part 2.
    hoverResponse(root.path() + QStringLiteral("/on0"), empty, clips);
    return 0;
}
