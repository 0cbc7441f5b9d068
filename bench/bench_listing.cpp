// Listing benchmark: the time to list and lay out folders of 10k and 100k empty files in the
// main window, against a bare QListWidget filled from the same folder in icon mode, measured
// side by side in one process (median of 5 runs each, taken in turn).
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
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QTemporaryDir>

#include "ui/appform.h"
#include "core/appglobals.h"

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
    form.Button1Click();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    form.Edit1->setText(folder);
    form.Button1Click();
    form.ListView1->doItemsLayout();
    return double(timer.nsecsElapsed()) / 1e6;
}

double timeBareListWidget(const QString &folder)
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
        list.addItem(item);
    }
    list.doItemsLayout();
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
    return 0;
}
