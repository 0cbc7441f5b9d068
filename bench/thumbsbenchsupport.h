#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

class TAppForm;

// What the thumbnail benchmark's figures share: running programs, timing, windows over fresh
// program folders, and printing side-by-side ratios.
namespace ThumbsBench {

// Runs a program with its output dropped and waits for it. Returns its peak resident memory in
// kilobytes.
long spawnAndWait(const QString &program, const QStringList &arguments);
// A video made by ffmpeg from a lavfi source; libx264 unless `extra` names another codec.
bool makeVideo(const QString &path, const QString &source, const QStringList &extra = {});

double median(std::vector<double> values);
double seconds(const std::function<void()> &work);

// Runs the event loop until done() says so.
void runLoopUntil(const std::function<bool()> &done);
// Runs the event loop until the window's thumbnail work has ended.
void waitForThumbnails(TAppForm &form);
// Runs the event loop until the window's run has shown its elapsed time and at least
// `pictures` of its videos are pictured (captures of other files may go on).
void waitForRunAndPictures(TAppForm &form, int pictures);
// A window over a fresh program (and data) folder, shown over an empty folder first.
std::unique_ptr<TAppForm> newWindow(const QString &programFolder, const QString &emptyFolder);
// Times the listing of `folder` until its thumbnail work has ended.
double timedListing(TAppForm &form, const QString &folder);
// The program's run over the clips in a fresh program folder.
double programRun(const QString &programFolder, const QString &empty, const QString &clips,
                  bool parallel);

// Peak resident memory of this process (or of the process pid): the peak is reset, then read,
// in kilobytes.
void resetPeakMemory();
long peakMemoryKb(qint64 pid = 0);
// Resident memory now of this process (or of the process pid), in kilobytes.
long residentMemoryKb(qint64 pid = 0);

// Prints the medians, their ratio, and the median of the ratios of runs made side by side (the
// figure least moved by other load on the machine), which the target is checked against; a
// target of 0 prints no check.
void report(const char *what, const std::vector<double> &ours, const char *whatOther,
            const std::vector<double> &other, double target);

} // namespace ThumbsBench
