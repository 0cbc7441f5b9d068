#include "thumbs/enginework.h"

#include <climits>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "core/apperror.h"
#include "core/appglobals.h"
#include "core/settingsini.h"
#include "core/textfile.h"
#include "thumbs/cachefile.h"
#include "thumbs/captureframe.h"
#include "core/datafolderlock.h"
#include "thumbs/thumbnailengine.h"
#include "thumbs/videoheader.h"

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kVideoNo = QStringLiteral("VideoNo");

QString settingsFile(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("settings.ini");
}

int readVideoNo(const QString &file)
{
    try {
        const IniStore stored(file);
        return std::max(0, stored.ReadInteger(kSettings, kVideoNo, 0));
    } catch (const AppError &) {
        return 0; // an unreadable file is replaced when the number is written
    }
}

// Writes VideoNo and leaves every other key of the file as it is now. A file that cannot be read
// is replaced, as at start.
QString writeVideoNo(const QString &file, int number)
{
    try {
        try {
            IniStore store(file);
            store.WriteInteger(kSettings, kVideoNo, number);
            store.UpdateFile();
        } catch (const AppError &) {
            if (!QFileInfo(file).isFile())
                throw;
            WriteFileSafely(file, QByteArray("\xEF\xBB\xBF[Settings]\r\nVideoNo=") +
                                      QByteArray::number(number) + "\r\n\r\n");
        }
        return QString();
    } catch (const std::exception &e) {
        return ExceptionText(e);
    }
}

void lookAt(LookTask &look)
{
    look.stamp = StampOfFile(look.path);
    look.capturable = IsCapturableFile(look.path);
    if (look.pngPath.isEmpty())
        return;
    QFile file;
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    if (!OpenCacheFile(look.pngPath, file) || !reader.canRead()) {
        // Gone (another copy, a user tidying temp/), not a file of ours or no picture: a miss
        // all the same, and its line and file go.
        look.cached = CachedPicture::Stale;
        return;
    }
    look.cached = CheckStampedPicture(look.pngPath, look.stamp, &look.info);
    if (look.cached != CachedPicture::Current)
        return;
    QSize stored;
    if (!DecodeThumbnail(reader, look.picture, look.cell, &stored))
        look.cached = CachedPicture::Stale; // no picture: a miss all the same
    else
        look.storedPixels = std::max(stored.width(), stored.height());
}

} // namespace

void LookAt(std::vector<LookTask> &looks)
{
    for (LookTask &look : looks) {
        lookAt(look);
        // A video to be captured: its batch is sized by its picture.
        if (look.capturable && look.cached != CachedPicture::Current)
            look.pictureSize = ReadPictureSizeFromHeader(look.path);
    }
}

VideoInfo ReadOrProbeVideoInfo(const QString &videoPath, const QString &pngPath)
{
    const VideoFileStamp stamp = StampOfFile(videoPath);
    VideoInfo info;
    if (CheckStampedPicture(pngPath, stamp, &info) != CachedPicture::Current)
        return {};
    if (info.IsKnown())
        return info;
    info = ProbeVideoInfo(videoPath, CaptureDeadline());
    // A picture the engine dropped meanwhile may come back as a file no line names: the next
    // start's tidy takes it.
    AddInfoToPicture(pngPath, stamp, info);
    return info;
}

bool DecodeThumbnail(const QString &pngPath, QImage &picture, int cell, QSize *stored)
{
    QFile file;
    if (!OpenCacheFile(pngPath, file))
        return false;
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    return DecodeThumbnail(reader, picture, cell, stored);
}

bool DecodeThumbnail(QImageReader &reader, QImage &picture, int cell, QSize *stored)
{
    const QSize full = reader.size();
    if (stored)
        *stored = full;
    // The header is believed before anything is decoded: a small file may claim a huge picture,
    // and decoding one costs seconds of CPU and a lot of memory. No picture we make is larger.
    if (!full.isValid() || full.width() > kLargestPictureSide ||
        full.height() > kLargestPictureSide)
        return false;
    if (full.width() > cell || full.height() > cell)
        reader.setScaledSize(full.scaled(cell, cell, Qt::KeepAspectRatio));
    picture = reader.read();
    return !picture.isNull();
}

int StoredVideoNo()
{
    return SettingsIni ? std::max(0, SettingsIni->ReadInteger(kSettings, kVideoNo, 0)) : 0;
}

NumberBlock ReserveNumbers(const QString &dataFolder, int floor, int count)
{
    DataFolderLock lock(dataFolder);
    const QString file = settingsFile(dataFolder);
    const qint64 last = std::max<qint64>(readVideoNo(file), floor);
    NumberBlock block;
    if (last + count > INT_MAX) {
        block.wrapped = true;
        return block;
    }
    block.first = int(last) + 1;
    block.last = int(last) + count;
    block.error = writeVideoNo(file, block.last);
    return block;
}

QString StoreVideoNoUnlessTaken(const QString &dataFolder, int number, int reservedUpTo)
{
    DataFolderLock lock(dataFolder);
    const QString file = settingsFile(dataFolder);
    const int stored = readVideoNo(file);
    if (stored > reservedUpTo)
        return QString(); // another copy counts on from there
    try {
        if (IniStore(file).ReadString(kSettings, kVideoNo, QString()) == QString::number(number))
            return QString(); // already there
    } catch (const AppError &) {
        // unreadable: written anew below
    }
    return writeVideoNo(file, number);
}

int RemoveOrphanPictures(const QString &thumbnailFolder, const QSet<int> &named,
                         const QSet<int> &inFlight)
{
    const QDateTime before =
        QDateTime::currentDateTimeUtc().addMSecs(-qint64(CaptureDeadline()) - 1000);
    int removed = 0;
    const QFileInfoList pictures =
        QDir(thumbnailFolder).entryInfoList({QStringLiteral("*.png")}, QDir::Files);
    for (const QFileInfo &picture : pictures) {
        const QString number = picture.completeBaseName();
        if (!IsPlainDecimal(number))
            continue; // not one of ours
        const int n = WholeNumberOr(number, 0);
        if (n <= 0 || named.contains(n) || inFlight.contains(n))
            continue;
        if (picture.lastModified().toUTC() > before)
            continue;
        removed += QFile::remove(picture.absoluteFilePath()) ? 1 : 0;
    }
    return removed;
}
