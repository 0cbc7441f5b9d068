// Listing benchmark: the time to list and lay out folders of 10k and 100k empty files in the
// main window, against a bare QListWidget filled from the same folder in icon mode, measured
// side by side in one process (median of 5 runs each, taken in turn). Then the 100k folder
// listed in each order of the View menu, sorted again from the menu once listed, and narrowed
// by the filter box one key press at a time, each against the same bare fill and against the
// program's own name-order listing. The longest the window's thread goes without an event while
// the 100k folder is listed tells what of the listing the user feels as a freeze.
//
//   cmake --build build --target bench_listing
//   QT_QPA_PLATFORM=offscreen build/bench/bench_listing [work folder]
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemWatcher>
#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include "benchlisting.h"
#include "ui/appform.h"
#include "core/appglobals.h"
#include "thumbs/exitpolicy.h"

namespace {

QString makeFolder(const QString &root, int files)
{
    const QString folder = root + QStringLiteral("/files%1").arg(files);
    QDir().mkpath(folder);
    for (int i = 0; i < files; ++i) {
        QFile f(folder + QStringLiteral("/file%1.dat").arg(i, 6, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot create files in %s", qPrintable(folder));
    }
    return folder;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeProgramListing(TAppForm &form, const QString &folder, const QString &empty)
{
    // The bare widget starts empty each time; so does the window: the previous list is dropped
    // before the clock starts.
    form.Edit1->setText(empty);
    ListShown(form);
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    form.Edit1->setText(folder);
    ListShown(form);
    form.ListView1->doItemsLayout();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The longest the window's thread went without taking an event while the folder was listed and
// shown: what the user feels as a freeze.
double longestStallOfListing(TAppForm &form, const QString &folder, const QString &empty)
{
    form.Edit1->setText(empty);
    ListShown(form);
    QCoreApplication::processEvents();
    QElapsedTimer since;
    double longest = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, double(since.nsecsElapsed()) / 1e6);
        since.restart();
    });
    tick.start();
    since.start();
    form.Edit1->setText(folder);
    ListShown(form);
    form.ListView1->doItemsLayout();
    longest = std::max(longest, double(since.nsecsElapsed()) / 1e6);
    return longest;
}

// withFacts: the bare fill also reads every entry's size and modification time, as the
// program's orders by date and size must.
double timeBareListWidget(const QString &folder, bool withFacts = false)
{
    QListWidget list;
    list.setViewMode(QListView::IconMode);
    list.setMovement(QListView::Static);
    list.setResizeMode(QListView::Fixed);
    list.setWrapping(true);
    list.setWordWrap(true);
    list.setIconSize(QSize(128, 128));
    list.setGridSize(QSize(150, 190));
    list.setUniformItemSizes(true);
    list.resize(784, 420);
    list.show();
    const QIcon icon(QStringLiteral(":/pictures/empty.png"));
    QElapsedTimer timer;
    timer.start();
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        auto *item = new QListWidgetItem(icon, it.fileName());
        item->setData(Qt::UserRole, it.filePath());
        if (withFacts) {
            const QFileInfo info = it.fileInfo();
            item->setData(Qt::UserRole + 1, info.size());
            item->setData(Qt::UserRole + 2, info.lastModified());
        }
        list.addItem(item);
    }
    list.doItemsLayout();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Lets the thumbnail workers of the listings and view changes so far finish (their files are no
// videos), so that they neither weigh on the next figures nor outlive the window.
void waitForThumbnailWork()
{
    while (ThumbnailWorkBusy())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Sorts the listed folder again from the View menu.
double timeSortAgain(TAppForm &form, SortKey key)
{
    QElapsedTimer timer;
    timer.start();
    form.SortBy1Click(key);
    form.ListView1->doItemsLayout();
    return double(timer.nsecsElapsed()) / 1e6;
}

// One key press in the filter box: the view narrowed and laid out again.
double timeFilterKey(TAppForm &form, const QString &text)
{
    QElapsedTimer timer;
    timer.start();
    form.FilterEdit->setText(text);
    form.ListView1->doItemsLayout();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir scratch(argc > 1
                              ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench-XXXXXX")
                              : QDir::tempPath() + QStringLiteral("/bench-XXXXXX"));
    const QString root = scratch.path();
    QDir().mkpath(root + QStringLiteral("/program"));
    SetProgramFolder(root + QStringLiteral("/program"));
    ServerHost = QStringLiteral("127.0.0.1:9"); // never reach out from a benchmark

    const QString small = makeFolder(root, 10000);
    const QString large = makeFolder(root, 100000);
    const QString empty = makeFolder(root, 0);

    TAppForm form;
    form.show();
    QCoreApplication::processEvents();

    timeProgramListing(form, small, empty); // warm-up of both
    timeBareListWidget(small);
    const int runs = 5;
    std::vector<double> oursSmall, bareSmall, oursLarge, bareLarge;
    for (int i = 0; i < runs; ++i) {
        oursSmall.push_back(timeProgramListing(form, small, empty));
        QCoreApplication::processEvents();
        bareSmall.push_back(timeBareListWidget(small));
        oursLarge.push_back(timeProgramListing(form, large, empty));
        QCoreApplication::processEvents();
        bareLarge.push_back(timeBareListWidget(large));
    }
    const double os = median(oursSmall), bs = median(bareSmall);
    const double ol = median(oursLarge), bl = median(bareLarge);
    std::printf("listing and layout, median of %d runs (ms)\n", runs);
    std::printf("  10k files:  program %8.1f   bare QListWidget %8.1f   ratio %.2fx\n", os, bs,
                os / bs);
    std::printf("  100k files: program %8.1f   bare QListWidget %8.1f   ratio %.2fx\n", ol, bl,
                ol / bl);
    std::printf("  growth, program 100k/10k: %.2f (linear is 10)\n", ol / os);
    // The listing watches its folder (live folder); what that costs on its own, in the same run.
    std::vector<double> watches;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        QFileSystemWatcher watcher;
        watcher.addPath(large);
        watcher.removePath(large);
        watches.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::vector<double> stalls;
    for (int i = 0; i < runs; ++i)
        stalls.push_back(longestStallOfListing(form, large, empty));
    const double st = median(stalls);
    std::printf("  100k files: longest the window went without an event %.1f ms, %.2fx of the "
                "listing\n",
                st, st / ol);
    const double w = median(watches);
    std::printf("  watching the 100k folder: %.2f ms, %.2f%% of the program's listing; listing "
                "without it against bare: %.2fx\n",
                w, 100.0 * w / ol, (ol - w) / bl);

    // Each order of the View menu, listing 100k files (sizes and times read when the order
    // needs them), against the bare fill of the same run.
    struct Order
    {
        const char *name;
        FolderSort sort;
    };
    const Order orders[] = {{"name", {SortKey::Name, false}},
                            {"name, reversed", {SortKey::Name, true}},
                            {"date modified", {SortKey::Modified, false}},
                            {"size", {SortKey::Size, false}},
                            {"type", {SortKey::Type, false}},
                            {"date modified, reversed", {SortKey::Modified, true}}};
    waitForThumbnailWork();
    std::printf("\n100k files in each order, median of %d runs (ms)\n", runs);
    for (const Order &order : orders) {
        form.Edit1->setText(empty);
        ListShown(form);
        form.ReverseOrder1->setChecked(order.sort.reverse);
        form.ReverseOrder1Click(); // sets the reverse mark and the key below
        form.SortBy1Click(order.sort.key);
        std::vector<double> ours, bare, bareSorted, again;
        for (int i = 0; i < runs; ++i) {
            ours.push_back(timeProgramListing(form, large, empty));
            QCoreApplication::processEvents();
            bare.push_back(timeBareListWidget(large));
            if (SortNeedsEntryFacts(order.sort.key))
                bareSorted.push_back(timeBareListWidget(large, true));
            // Sorted again from the menu, as the user picks the order on a listed folder.
            form.Edit1->setText(large);
            ListShown(form);
            form.ReverseOrder1->setChecked(order.sort.reverse);
            form.ReverseOrder1Click();
            form.SortBy1Click(SortKey::Name);
            again.push_back(timeSortAgain(form, order.sort.key));
            QCoreApplication::processEvents();
        }
        const double o = median(ours), b = median(bare), a = median(again);
        std::printf("  %-24s listing %6.1f   bare %6.1f (%.2fx)", order.name, o, b, o / b);
        if (!bareSorted.empty()) {
            const double bf = median(bareSorted);
            std::printf("   bare reading sizes and times %6.1f (%.2fx)", bf, o / bf);
        }
        std::printf("   sorted again from the menu %5.1f (%.2fx bare)\n", a, a / b);
    }

    waitForThumbnailWork();
    // The filter box on 100k files: one key press at a time, typing "file0123" and taking it
    // back again, against the name-order listing of the same folder.
    form.ReverseOrder1->setChecked(false);
    form.ReverseOrder1Click();
    form.SortBy1Click(SortKey::Name);
    const QString typed = QStringLiteral("file0123");
    std::vector<double> keys, listings, bare;
    for (int i = 0; i < runs; ++i) {
        listings.push_back(timeProgramListing(form, large, empty));
        QCoreApplication::processEvents();
        bare.push_back(timeBareListWidget(large));
        form.Edit1->setText(large);
        ListShown(form);
        for (qsizetype n = 1; n <= typed.size(); ++n)
            keys.push_back(timeFilterKey(form, typed.left(n)));
        for (qsizetype n = typed.size() - 1; n >= 0; --n)
            keys.push_back(timeFilterKey(form, typed.left(n)));
        QCoreApplication::processEvents();
    }
    waitForThumbnailWork();
    std::sort(keys.begin(), keys.end());
    const double key = median(keys), worst = keys.back(), listing = median(listings);
    std::printf("\nfilter box on 100k files, %zu key presses (ms)\n", keys.size());
    std::printf("  per key press: median %8.1f   slowest %8.1f\n", key, worst);
    std::printf("  against the name-order listing (%.1f): median %.2fx   slowest %.2fx\n", listing,
                key / listing, worst / listing);
    std::printf("  against the bare QListWidget fill (%.1f): median %.2fx\n", median(bare),
                key / median(bare));

    // The zoom on 2000 items: from a Ctrl+wheel notch on the list to the new cells laid out,
    // one notch in and one out at a time, against listing the same folder.
    const QString zoomed = makeFolder(root, 2000);
    std::vector<double> zooms, zoomListings;
    for (int i = 0; i < runs; ++i) {
        zoomListings.push_back(timeProgramListing(form, zoomed, empty));
        QCoreApplication::processEvents();
        for (int notch : {120, -120, 120, -120}) {
            QWidget *viewport = form.ListView1->viewport();
            const QPoint at = viewport->rect().center();
            QElapsedTimer timer;
            timer.start();
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, notch),
                              Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
            form.ListView1->doItemsLayout();
            viewport->repaint();
            zooms.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    waitForThumbnailWork();
    std::printf("\nzoom on 2000 items, %zu Ctrl+wheel notches (ms)\n", zooms.size());
    std::printf("  per notch to the new cells laid out and drawn: median %6.2f   slowest %6.2f\n",
                median(zooms), *std::max_element(zooms.begin(), zooms.end()));
    std::printf("  against listing the same folder (%.1f): median %.2fx\n", median(zoomListings),
                median(zooms) / median(zoomListings));
    return 0;
}
