/*
 * Ties a cached PNG to the video it was made from by text chunks placed inside the PNG, and
 * decides whether the picture still matches. StampPicture builds the chunks and insertChunks
 * rewrites the file with them; CheckStampedPicture walks them back through readTexts and lets
 * judge compare them with the video's present stamp. AddInfoToPicture follows the same path to
 * judge before it writes. Where the size or nanosecond chunk is absent, the file's own
 * modification time decides, so that time must survive a later rewrite.
 */
#include "thumbs/picturefreshness.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include "core/filepath.h"
#include "core/textfile.h"
#include "thumbs/cachefile.h"

qint64 ModifiedTime(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(FilePathToBytes(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void DatePictureNoEarlierThan(const QString &pngPath, qint64 videoTime)
{
    // An equal time is enough, since judge calls a picture stale only when the video is strictly
    // later.
    if (videoTime < 0 || ModifiedTime(pngPath) >= videoTime)
        return;
    const timespec when{time_t(videoTime / 1000000000), long(videoTime % 1000000000)};
    // UTIME_OMIT leaves the access time alone; only the modification time is set.
    const timespec times[2] = {{0, UTIME_OMIT}, when};
    ::utimensat(AT_FDCWD, FilePathToBytes(pngPath).constData(), times, 0); // best effort
}

namespace {

const char kSize[] = "Thumb::Size";
// Written for the convention only: judge compares the size and the nanoseconds, not this.
const char kTime[] = "Thumb::MTime";
const char kTimeNs[] = "X-Clipvane::MTimeNs";
const char kInfo[] = "X-Clipvane::Info";

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        // Bit by bit: 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so
        // the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray textChunk(const QByteArray &keyword, const QByteArray &text)
{
    const QByteArray body = QByteArray("tEXt") + keyword + '\0' + text;
    QByteArray chunk(4, '\0');
    // The length leaves out the four type bytes, while the checksum below covers them.
    // "Thumb::Size" with "1234" gives 11 + 1 + 4 = 16, in a chunk of 28 bytes.
    qToBigEndian(quint32(body.size() - 4), chunk.data());
    chunk += body;
    QByteArray crc(4, '\0');
    qToBigEndian(crc32(body), crc.data());
    return chunk + crc;
}

// Inserts the chunks right behind the header, before the image data, where a reader finds
// them with it; the file is written safely.
bool insertChunks(const QString &pngPath, const QByteArray &chunks)
{
    QFile file;
    if (!OpenCacheFile(pngPath, file))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    // The signature, then IHDR (length 13).
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    // Signature, then IHDR's length, type, data and checksum: 33 bytes, so the chunks go in at
    // offset 33.
    constexpr int kAfterHeader = 8 + 4 + 4 + 13 + 4;
    if (bytes.size() < kAfterHeader || !bytes.startsWith(signature) ||
        bytes.mid(12, 4) != "IHDR")
        return false;
    bytes.insert(kAfterHeader, chunks);
    try {
        WriteFileSafely(pngPath, bytes);
    } catch (const std::exception &) {
        return false; // the picture stays as it was
    }
    return true;
}

// The text chunks in front of the image data. (Qt's image reader cannot give keys with "::"
// back whole.)
struct PictureTexts
{
    // An empty field means that the chunk was not found.
    QByteArray size;
    QByteArray timeNs;
    QByteArray info;
};

bool readTexts(const QString &pngPath, PictureTexts &texts)
{
    // The text chunks stand right behind the header: the first bytes of the file tell.
    QFile file;
    if (!OpenCacheFile(pngPath, file))
        return false;
    const QByteArray head = file.read(1024);
    // Starts behind the signature; 12 is a chunk's length, type and checksum, so IHDR moves it
    // from 8 to 33.
    for (qsizetype at = 8; at + 12 <= head.size();) {
        const quint32 length = qFromBigEndian<quint32>(head.constData() + at);
        const QByteArray type = head.mid(at + 4, 4);
        // A chunk reaching past the bytes read ends the walk, so a damaged length is never
        // followed.
        if (type == "IDAT" || at + 12 + qsizetype(length) > head.size())
            break;
        if (type == "tEXt") {
            const QByteArray data = head.mid(at + 8, qsizetype(length));
            const qsizetype zero = data.indexOf('\0');
            const QByteArray keyword = data.left(zero);
            if (keyword == kSize)
                texts.size = data.mid(zero + 1);
            else if (keyword == kTimeNs)
                texts.timeNs = data.mid(zero + 1);
            else if (keyword == kInfo)
                texts.info = data.mid(zero + 1);
        }
        at += 12 + qsizetype(length);
    }
    return true;
}

CachedPicture judge(const QString &pngPath, const PictureTexts &texts, const VideoFileStamp &video)
{
    if (texts.size.isEmpty() || texts.timeNs.isEmpty())
        return video.modifiedNs > ModifiedTime(pngPath) ? CachedPicture::Stale
                                                        : CachedPicture::Current;
    return texts.size.toLongLong() == video.size && texts.timeNs.toLongLong() == video.modifiedNs
               ? CachedPicture::Current
               : CachedPicture::Stale;
}

} // namespace

bool StampPicture(const QString &pngPath, const VideoFileStamp &video, const VideoInfo &info)
{
    if (video.size < 0)
        return false;
    QByteArray chunks = textChunk(kSize, QByteArray::number(video.size)) +
                        textChunk(kTime, QByteArray::number(video.modifiedNs / 1000000000)) +
                        textChunk(kTimeNs, QByteArray::number(video.modifiedNs));
    if (info.IsKnown())
        chunks += textChunk(kInfo, info.ToText());
    return insertChunks(pngPath, chunks);
}

CachedPicture CheckStampedPicture(const QString &pngPath, const VideoFileStamp &video,
                                  VideoInfo *info)
{
    PictureTexts texts;
    if (!readTexts(pngPath, texts))
        return CachedPicture::Missing;
    // Filled for a stale picture too, but left untouched when the picture is missing.
    if (info)
        *info = VideoInfo::FromText(texts.info);
    return judge(pngPath, texts, video);
}

bool AddInfoToPicture(const QString &pngPath, const VideoFileStamp &video, const VideoInfo &info)
{
    PictureTexts texts;
    if (!info.IsKnown() || !readTexts(pngPath, texts) || !texts.info.isEmpty() ||
        judge(pngPath, texts, video) != CachedPicture::Current)
        return false;
    // Taken before the rewrite, which gives the file a new time. Without restoring it, an
    // unstamped picture could pass as newer than a video changed in the meantime.
    const qint64 pictureTime = ModifiedTime(pngPath);
    if (!insertChunks(pngPath, textChunk(kInfo, info.ToText())))
        return false;
    if (pictureTime >= 0) {
        const timespec when{time_t(pictureTime / 1000000000), long(pictureTime % 1000000000)};
        const timespec times[2] = {{0, UTIME_OMIT}, when};
        ::utimensat(AT_FDCWD, FilePathToBytes(pngPath).constData(), times, 0); // best effort
    }
    return true;
}
