// Hover-scrub over a folder of 40 1080p videos (real ffmpeg):
// - the frames of one video (one run of the tool, kScrubSteps fast seeks) against the picture's
//   own capture of the same video, side by side per video (goal: at most 2x), and the peak memory
//   of each run of the tool;
// - the first screen's pictures in a window with hover-scrub on against off (goal: at most
//   1.05x): the frames wait for the pictures on screen;
// - the hover response with the frames cached: from a mouse move over a picture to the cell
//   drawn with its new frame, median and slowest (goals: 16 ms, 50 ms).
//
// Build and run (Release):
//   cmake --build build --target scrub_bench && QT_QPA_PLATFORM=offscreen build/bench/scrub_bench
#include <algorithm>
#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>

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

constexpr int kVideos = 40;
constexpr double kSeconds = 30;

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
    for (int round = 0; round < 5; ++round)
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
    const QString first = clips + QStringLiteral("/v00.mp4");
    makeVideo(first, QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=%1").arg(kSeconds),
              {"-preset", "veryfast", "-g", "50"});
    for (int i = 1; i < kVideos; ++i)
        QFile::copy(first, clips + QStringLiteral("/v%1.mp4").arg(i, 2, 10, QChar('0')));

    // 1. Per video: the frames' run against the picture's, side by side.
    SetProgramFolder(root.path());
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    std::vector<double> frames, pictures;
    long framesPeak = 0, picturePeak = 0;
    for (int i = 0; i < kVideos; ++i) {
        const QString video = clips + QStringLiteral("/v%1.mp4").arg(i, 2, 10, QChar('0'));
        const QString png = root.path() + QStringLiteral("/p%1.png").arg(i);
        const QString strip = root.path() + QStringLiteral("/s%1.png").arg(i);
        pictures.push_back(seconds([&] {
            picturePeak = std::max(
                picturePeak, spawnAndWait(ffmpeg, CaptureFrameArguments(video, png, "0", "128")));
        }));
        frames.push_back(seconds([&] {
            framesPeak = std::max(
                framesPeak, spawnAndWait(ffmpeg, ScrubFramesArguments(video, strip,
                                                                      ScrubTimes(kSeconds), 128)));
        }));
    }
    report("frames of a video (one run)", frames, "its picture's capture", pictures, 2.0);
    std::printf("peak memory of one run of the tool: frames %ld KB, picture %ld KB\n", framesPeak,
                picturePeak);

    // 2. The first screen's pictures, hover-scrub on against off, alternating fresh windows.
    std::vector<double> on, off;
    std::vector<double> stripsAfter;
    for (int round = 0; round < 3; ++round) {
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
