#include "thumbs/captureframe.h"

#include <atomic>
#include <climits>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/appglobals.h"
#include "core/filepath.h"
#include "thumbs/runcommand.h"

bool IsPlainDecimal(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

int WholeNumberOr(const QString &text, int defaultValue)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    const QString digits = text.mid(i);
    if (!IsPlainDecimal(digits))
        return defaultValue;
    qint64 value = 0;
    for (QChar c : digits) {
        value = value * 10 + (c.unicode() - u'0');
        if (value > qint64(1) << 32)
            return defaultValue;
    }
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return defaultValue;
    return int(value);
}

QString CaptureTimeText(const QString &seconds)
{
    const int total = WholeNumberOr(seconds, 0);
    const int hours = total / 3600;
    const int rest = total % 3600;
    auto part = [](int value) {
        QString text = QString::number(value);
        return text.size() == 1 ? QLatin1Char('0') + text : text;
    };
    return part(hours) + u':' + part(rest / 60) + u':' + part(rest % 60);
}

QString ThumbnailFilter(const QString &size)
{
    // dar is the display shape (sample aspect ratio applied; ffmpeg has already turned a
    // rotated video upright). The longer side gets the full size, the other keeps the shape.
    return QStringLiteral("scale=w='if(gte(dar,1),%1,max(1,round(%1*dar)))'"
                          ":h='if(gte(dar,1),max(1,round(%1/dar)),%1)',setsar=1,format=rgba,"
                          "pad=%1:%1:(ow-iw)/2:(oh-ih)/2:color=black@0")
        .arg(size);
}

QStringList CaptureToolOptions()
{
    return {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
            QStringLiteral("error"), QStringLiteral("-y")};
}

QStringList CaptureInputArguments(const QString &videoPath, const QString &time)
{
    return {QStringLiteral("-ss"), CaptureTimeText(time), QStringLiteral("-i"), videoPath};
}

QStringList CapturePictureArguments(int inputNo, const QString &pngPath, const QString &size)
{
    return {QStringLiteral("-map"),
            QString::number(inputNo) + QStringLiteral(":V:0"),
            QStringLiteral("-vframes"),
            QStringLiteral("1"),
            QStringLiteral("-vf"),
            ThumbnailFilter(size),
            QStringLiteral("-c:v"),
            QStringLiteral("png"),
            QStringLiteral("-update"),
            QStringLiteral("1"),
            pngPath};
}

QStringList CaptureFrameArguments(const QString &videoPath, const QString &pngPath,
                                  const QString &time, const QString &size)
{
    return CaptureToolOptions() + CaptureInputArguments(videoPath, time) +
           CapturePictureArguments(0, pngPath, size);
}

namespace {

std::atomic<int> captureDeadlineMs{60000};

// An absolute path starts with "/": ffmpeg can then take it neither for an option (a leading
// dash) nor for a protocol ("http:...").
QString absolutePath(const QString &path)
{
    return path.startsWith(u'/') ? path : QDir::current().absoluteFilePath(path);
}

} // namespace

bool IsCapturableFile(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(FilePathToBytes(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_size > 0;
}

QString AbsoluteCapturePath(const QString &path)
{
    return absolutePath(path);
}

void SetCaptureDeadline(int milliseconds)
{
    captureDeadlineMs.store(milliseconds);
}

int CaptureDeadline()
{
    return captureDeadlineMs.load();
}

QString CaptureFrame(const QString &videoPath, const QString &pngPath, const QString &time,
                     const QString &size)
{
    const QString video = absolutePath(videoPath);
    const QString png = absolutePath(pngPath);
    // A size from settings.ini that is not a number would be read by ffmpeg as more filter
    // text; the tool could not make a picture of it anyway.
    if (IsPlainDecimal(size) && IsCapturableFile(video) &&
        RunCommand(QStringLiteral("ffmpeg"), CaptureFrameArguments(video, png, time, size),
                   ProgramFolder(), captureDeadlineMs.load()) == CommandEnd::TimedOut) {
        QFile::remove(png); // whatever a tool cut short left is no picture
        return QString();
    }
    return QFileInfo::exists(png) ? QStringLiteral("OK") : QString();
}
