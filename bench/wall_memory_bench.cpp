// The wall's memory: resident memory of the window before and after a folder of 400, then 4000
// small clips is listed and captured (real ffmpeg), each in a process of its own, with the
// growth and its ratio to the clip count. The wall holds only the pictures near the screen
// decoded, so the growth should stay within 60 MB at both sizes.
//
// Build and run (Release):
//   cmake --build build --target wall_memory_bench && build/bench/wall_memory_bench
#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include "core/appglobals.h"
#include "thumbs/exitpolicy.h"
#include "thumbsbenchsupport.h"
#include "ui/appform.h"
#include "ui/folderitemsmodel.h"

using namespace ThumbsBench;

namespace {

// One measure, in this process: prints "before after pictured".
int measure(const QString &root, int clips)
{
    const QString folder = root + QStringLiteral("/clips%1").arg(clips);
    QDir().mkpath(folder);
    for (int i = 0; i < clips; ++i)
        QFile::copy(root + QStringLiteral("/clip.mp4"),
                    folder + QStringLiteral("/v%1.mp4").arg(i, 5, 10, QChar('0')));
    QDir().mkpath(root + QStringLiteral("/empty"));
    auto form = newWindow(root + QStringLiteral("/program%1").arg(clips), root + "/empty");
    form->EnableMultiThreading1->setChecked(true);
    runLoopUntil([] { return true; });
    const long before = residentMemoryKb();
    timedListing(*form, folder);
    const long after = residentMemoryKb();
    std::printf("%ld %ld %d\n", before, after, form->Items->picturedCount());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppRunning = true;
    if (argc == 4 && qstrcmp(argv[1], "--measure") == 0)
        return measure(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());

    QTemporaryDir root;
    // The measures' settings stay in the temporary folder too.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.path() + QStringLiteral("/data")));
    if (!makeVideo(root.path() + QStringLiteral("/clip.mp4"),
                   QStringLiteral("testsrc2=size=320x180:rate=25:duration=1"))) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    std::vector<double> perClip;
    for (int clips : {400, 4000}) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--measure"), root.path(), QString::number(clips)});
        child.waitForFinished(-1);
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        if (parts.size() != 3) {
            std::fprintf(stderr, "the measure of %d clips failed\n", clips);
            return 1;
        }
        const double grownMb = (parts[1].toLong() - parts[0].toLong()) / 1024.0;
        std::printf("%5d clips (%s pictured): resident %6.1f MB -> %6.1f MB, grown %6.1f MB "
                    "(%.1f KB a clip) (target 60 MB or less) %s\n",
                    clips, parts[2].constData(), parts[0].toLong() / 1024.0,
                    parts[1].toLong() / 1024.0, grownMb, grownMb * 1024 / clips,
                    grownMb <= 60 ? "ok" : "MISSED");
        perClip.push_back(grownMb);
        std::fflush(stdout);
    }
    std::printf("growth at 4000 against 400: %.2fx\n", perClip[1] / std::max(0.1, perClip[0]));
    return 0;
}
