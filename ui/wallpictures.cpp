/*
 * Keeps ready-made wall pictures in a cache keyed by video path and limited by memory cost. hold()
 * trims and shrinks an image to the cell and stores it; picture() returns a stored one or, on a
 * miss, an empty pixmap while reload() reads the PNG back on a pool of two threads. The result
 * returns to this object's thread, enters the cache and is announced by Reloaded.
 */
#include "ui/wallpictures.h"

#include <algorithm>

#include <QtConcurrent/QtConcurrent>

#include "thumbs/enginework.h"
#include "thumbs/exitpolicy.h"

namespace {

qsizetype costKb(const QPixmap &picture)
{
    // Four bytes a pixel, in KB: 256 x 144 costs 144 + 1. The extra 1 keeps tiny pictures from
    // counting as free.
    return qsizetype(qint64(picture.width()) * picture.height() * 4 / 1024 + 1);
}

bool rowHasContent(const QImage &image, int y, int left, int right)
{
    const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = left; x <= right; ++x)
        if (qAlpha(line[x]) != 0)
            return true;
    return false;
}

bool columnHasContent(const QImage &image, int x, int top, int bottom)
{
    for (int y = top; y <= bottom; ++y)
        if (qAlpha(reinterpret_cast<const QRgb *>(image.constScanLine(y))[x]) != 0)
            return true;
    return false;
}

} // namespace

WallPictures::WallPictures(QObject *parent) : QObject(parent)
{
    m_held.setMaxCost(qsizetype(m_budgetKb));
    // Reading a few PNG files back is quick; two threads keep a scroll's pictures coming.
    m_pool.setMaxThreadCount(2);
}

WallPictures::~WallPictures()
{
    // Queued reloads are dropped and running ones waited for. Each path left in m_reloading has a
    // start mark whose continuation will no longer run, so the loop ends them.
    m_pool.clear();
    m_pool.waitForDone();
    // The results still on their way are dropped with this object: their work has ended.
    for (qsizetype i = 0; i < m_reloading.size(); ++i)
        MarkThumbnailWorkEnded();
}

void WallPictures::setBudget(qint64 bytes)
{
    // The budget never falls below 1024 KB.
    m_budgetKb = std::max<qint64>(1024, bytes / 1024);
    m_held.setMaxCost(qsizetype(m_budgetKb));
}

QRect WallPictures::ShapeOf(const QImage &image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return image.rect();
    const QImage argb = image.format() == QImage::Format_ARGB32 ||
                                image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32);
    int top = 0, bottom = argb.height() - 1, left = 0, right = argb.width() - 1;
    while (top <= bottom && !rowHasContent(argb, top, left, right))
        ++top;
    if (top > bottom)
        return image.rect(); // wholly transparent: kept as it is
    // Needs no bounds check: the row at top has content, so this loop and the column loops must
    // stop.
    while (!rowHasContent(argb, bottom, left, right))
        --bottom;
    while (!columnHasContent(argb, left, top, bottom))
        ++left;
    while (!columnHasContent(argb, right, top, bottom))
        --right;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QImage WallPictures::CellPicture(const QImage &image, int cell)
{
    const QRect shape = ShapeOf(image);
    QImage cut = shape == image.rect() ? image : image.copy(shape);
    // Pictures are only shrunk: for a cell of 160, 320 x 180 becomes 160 x 90 and 100 x 56 stays.
    if (cut.width() > cell || cut.height() > cell)
        cut = cut.scaled(cell, cell, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return cut;
}

int WallPictures::hold(const QString &videoPath, const QImage &image)
{
    auto *picture = new QPixmap(QPixmap::fromImage(CellPicture(image, m_cellPixels)));
    // Measured before insert(), since the cache owns the picture from then on and deletes it at
    // once if it exceeds the whole budget.
    const int side = std::max(picture->width(), picture->height());
    m_held.insert(videoPath, picture, costKb(*picture));
    return side;
}

QPixmap WallPictures::picture(const QString &videoPath)
{
    if (const QPixmap *found = m_held.object(videoPath))
        return *found;
    reload(videoPath);
    return {};
}

QPixmap WallPictures::held(const QString &videoPath) const
{
    const QPixmap *found = m_held.object(videoPath);
    return found ? *found : QPixmap();
}

void WallPictures::forget(const QString &videoPath)
{
    m_held.remove(videoPath);
}

void WallPictures::clear()
{
    m_held.clear();
}

void WallPictures::reload(const QString &videoPath)
{
    if (m_reloading.contains(videoPath))
        return;
    const QString png = m_pictureFile ? m_pictureFile(videoPath) : QString();
    m_reloading.insert(videoPath);
    MarkThumbnailWorkStarted();
    // The worker gets copies and never touches this object. It returns a QImage; the QPixmap is
    // made in the continuation, on the object's thread.
    QtConcurrent::run(&m_pool, [png, cell = m_cellPixels] {
        QImage image;
        if (png.isEmpty() || !DecodeThumbnail(png, image, cell))
            return QImage();
        return CellPicture(image, cell);
    }).then(this, [this, videoPath](const QImage &image) {
        MarkThumbnailWorkEnded();
        // Removed before Reloaded is emitted, so a receiver may ask for the same path again.
        // Failure is announced too, with false and side 0.
        m_reloading.remove(videoPath);
        int side = 0;
        if (!image.isNull()) {
            auto *picture = new QPixmap(QPixmap::fromImage(image));
            side = std::max(picture->width(), picture->height());
            m_held.insert(videoPath, picture, costKb(*picture));
        }
        Q_EMIT Reloaded(videoPath, !image.isNull(), side);
    });
}
