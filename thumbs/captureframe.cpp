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

bool IsThumbnailSize(const QString &size)
{
    if (!IsPlainDecimal(size))
        return false;
    const int pixels = WholeNumberOr(size, 0);
    return pixels >= kSmallestThumbnailSize && pixels <= kLargestThumbnailSize;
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
    return IsDefaultCaptureTime(time);
}

} // namespace

bool IsDefaultCaptureTime(const QString &time)
{
    return WholeNumberOr(time, 0) == 0;
}

QString RealFrameCheck()
{
    // Mostly black: 98% of the pixels below 32. One colour with practically no detail: the
    // frame barely differs from a smooth copy of itself (shrunk to a 32nd, then scaled back;
    // mean squared luma difference of 3 or less), which holds for a flat colour, a fade and a
    // smooth gradient but not for a line of text on a page, a grid or a cartoon, whose few sharp
    // edges differ strongly. scale2ref and psnr hand the frame itself on as it is, so the
    // measures leave the picture unchanged. They run on the frames that reach them only: at
    // most a key frame each.
    return QStringLiteral(
        "blackframe=amount=0:threshold=32,"
        "metadata=select:key=lavfi.blackframe.pblack:value=98:function=less,"
        "split[frame][copy];"
        "[copy]scale=w='max(1,iw/32)':h='max(1,ih/32)':flags=area[small];"
        "[small][frame]scale2ref=flags=bilinear[smooth][same];"
        "[same][smooth]psnr,"
        "metadata=select:key=lavfi.psnr.mse.y:value=3:function=greater");
}

QString FirstRealFrameFilter()
{
    // Branch a: the key frames that pass RealFrameCheck. Branch b: the first frame. concat hands
    // on a's frames first and b's only once a has ended, that is when the input's search time is
    // over without a real frame; the output takes the first frame that arrives.
    return QStringLiteral("split[a][b];[a]select='key',") + RealFrameCheck() +
           QStringLiteral("[real];[b]trim=end_frame=1[first];[real][first]concat=n=2:v=1:a=0");
}

QString FirstKeyFrameIfRealFilter()
{
    // The first frame, when it is a key frame that passes the check; else no frame at all. The
    // trim comes first: it ends the input at the second frame, where after a select it would
    // wait for the next key frame, with every frame up to it decoded for nothing. A stream that
    // opens on another frame than a key frame gets no picture here and is searched through its
    // key frames, which finds the same picture.
    return QStringLiteral("trim=end_frame=1,select='key',") + RealFrameCheck();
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

QStringList CaptureInputArguments(const QString &videoPath, const QString &time,
                                  FrameSearch search, int decoderThreads)
{
    // One decoder thread per input: a batch's inputs are decoded one after another anyway, and
    // every further thread costs its own decoder context (memory, zeroing) for one picture.
    QStringList arguments{QStringLiteral("-threads"), QString::number(decoderThreads)};
    // The search through the key frames decodes those alone, and where the container marks
    // them (MP4, QuickTime, AVI) the frames between them are not even read: the decoder's
    // reorder delay makes it read on past the key frame it gives, up to two key frames more.
    // The first key frame alone is decoded without either, as that delay would make it read on
    // to the next key frame before it gives one.
    if (isDefaultTime(time) && search == FrameSearch::KeyFrames)
        arguments += {QStringLiteral("-skip_frame"), QStringLiteral("nokey"),
                      QStringLiteral("-discard"), QStringLiteral("nokey")};
    if (isDefaultTime(time))
        arguments += {QStringLiteral("-t"), QString::number(kRealFrameSearchSeconds)};
    arguments += CaptureInputRestrictions();
    // The start needs no seek, and a seek to it loses every frame of a file that keeps no time
    // stamps for its reordered frames (H.264 with B-frames in AVI).
    const QString start = CaptureTimeText(time);
    if (start != QLatin1String("00:00:00"))
        arguments += {QStringLiteral("-ss"), start};
    return arguments + QStringList{QStringLiteral("-i"), videoPath};
}

QStringList CapturePictureArguments(int inputNo, const QString &pngPath, const QString &size,
                                    const QString &time, FrameSearch search)
{
    QString filter = ThumbnailFilter(size);
    if (isDefaultTime(time))
        filter = (search == FrameSearch::FirstKeyFrame ? FirstKeyFrameIfRealFilter()
                                                       : FirstRealFrameFilter()) +
                 u',' + filter;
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
    return CaptureToolOptions() + CaptureInputArguments(videoPath, time, FrameSearch::KeyFrames) +
           CapturePictureArguments(0, pngPath, size, time, FrameSearch::KeyFrames);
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
    // A size that is not a number would be read by ffmpeg as more filter text; one out of
    // bounds the tool could not make, or only at a cost of gigabytes.
    if (IsThumbnailSize(size) && IsCapturableFile(video) &&
        RunCommand(QStringLiteral("ffmpeg"), CaptureFrameArguments(video, png, time, size),
                   ProgramFolder(), captureDeadlineMs.load()) == CommandEnd::TimedOut) {
        QFile::remove(png); // whatever a tool cut short left is no picture
        return QString();
    }
    return QFileInfo::exists(png) ? QStringLiteral("OK") : QString();
}
