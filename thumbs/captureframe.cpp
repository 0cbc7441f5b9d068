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
#include "thumbs/videoinfo.h"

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

namespace {

// At the default time the picture is the first key frame that is not blank, looking no further
// than this many seconds into the video.
constexpr int kRealFrameSearchSeconds = 30;

bool isDefaultTime(const QString &time)
{
    return WholeNumberOr(time, 0) == 0;
}

} // namespace

QString FirstRealFrameFilter()
{
    // Branch a: key frames that are neither mostly black (98% of the pixels below 32) nor of
    // nearly one colour (the luma histogram's entropy under 0.15 of its 8 bits). Branch b: the
    // first frame. concat hands on a's frames first and b's only once a has ended, that is when
    // the input's search time is over without a real frame; the output takes the first frame
    // that arrives. Both measuring filters leave the frame as it is.
    return QStringLiteral(
        "split[a][b];"
        "[a]select='key',blackframe=amount=0:threshold=32,"
        "metadata=select:key=lavfi.blackframe.pblack:value=98:function=less,"
        "entropy,metadata=select:key=lavfi.entropy.normalized_entropy.normal.Y:value=0.15:"
        "function=greater[real];"
        "[b]trim=end_frame=1[first];"
        "[real][first]concat=n=2:v=1:a=0");
}

QStringList CaptureToolOptions()
{
    // The inputs' headers are read from the run's log (ToolLogOptions): what the videos are.
    // One thread per filter graph: a graph scales one picture, and every further thread of
    // every output's graph costs memory for nothing.
    return QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner")} +
           ToolLogOptions() +
           QStringList{QStringLiteral("-y"), QStringLiteral("-filter_threads"),
                       QStringLiteral("1")};
}

QStringList CaptureInputRestrictions()
{
    // A playlist, manifest or concatenation list named like a video (HLS, DASH, ffconcat) makes
    // the tool open the files or addresses it names, and show another video's frames: only the
    // demuxers of real containers and plain streams are allowed, which read nothing but the file
    // they are given, and through the file protocol alone.
    return {QStringLiteral("-protocol_whitelist"), QStringLiteral("file"),
            QStringLiteral("-format_whitelist"),
            QStringLiteral("mov,matroska,avi,mpeg,mpegvideo,mpegts,asf,flv,live_flv,ogg,"
                           "h264,hevc,m4v,h263,vc1,dv,mxf,nut,rm,ivf")};
}

QStringList CaptureInputArguments(const QString &videoPath, const QString &time)
{
    // One decoder thread per input: a batch's inputs are decoded one after another anyway, and
    // every further thread costs its own decoder context (memory, zeroing) for one picture.
    QStringList arguments{QStringLiteral("-threads"), QStringLiteral("1")};
    if (isDefaultTime(time))
        arguments += {QStringLiteral("-t"), QString::number(kRealFrameSearchSeconds)};
    return arguments + CaptureInputRestrictions() +
           QStringList{QStringLiteral("-ss"), CaptureTimeText(time), QStringLiteral("-i"),
                       videoPath};
}

QStringList CapturePictureArguments(int inputNo, const QString &pngPath, const QString &size,
                                    const QString &time)
{
    const QString filter = isDefaultTime(time)
                               ? FirstRealFrameFilter() + u',' + ThumbnailFilter(size)
                               : ThumbnailFilter(size);
    return {QStringLiteral("-map"),
            QString::number(inputNo) + QStringLiteral(":V:0"),
            QStringLiteral("-vframes"),
            QStringLiteral("1"),
            QStringLiteral("-vf"),
            filter,
            QStringLiteral("-c:v"),
            QStringLiteral("png"),
            QStringLiteral("-threads"), // the encoder's, for one small picture
            QStringLiteral("1"),
            QStringLiteral("-update"),
            QStringLiteral("1"),
            pngPath};
}

QStringList CaptureFrameArguments(const QString &videoPath, const QString &pngPath,
                                  const QString &time, const QString &size)
{
    return CaptureToolOptions() + CaptureInputArguments(videoPath, time) +
           CapturePictureArguments(0, pngPath, size, time);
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

bool IsTransportStream(const QString &path)
{
    // Packets of 188 bytes that start with the sync byte 0x47, or of 192 bytes that carry a
    // 4-byte time code before it (the Blu-ray form, which also goes by .ts). Up to five packets
    // are looked at.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(5 * 192);
    const auto packetsAt = [&](int offset, int stride) {
        if (head.size() < offset + 188) // not one whole packet
            return false;
        for (qsizetype at = offset; at < head.size(); at += stride)
            if (head[at] != '\x47')
                return false;
        return true;
    };
    return packetsAt(0, 188) || packetsAt(4, 192);
}

bool IsCapturableFile(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(FilePathToBytes(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size == 0)
        return false;
    // .ts is also TypeScript's source: only a transport stream is a video.
    if (path.endsWith(QStringLiteral(".ts"), Qt::CaseInsensitive))
        return IsTransportStream(path);
    return true;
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
