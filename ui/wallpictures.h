#pragma once

#include <functional>

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QThreadPool>

// The pictures of the wall's videos, by video path, at the video's own shape (the cached PNG's
// transparent margins cut off) and no larger than a cell. Only the most recently drawn are held
// decoded, up to a budget of bytes; a picture that was let go is read back from its cached PNG
// on a small pool of this object's own when it is drawn again, and comes back through Reloaded
// on the main thread. Lives on the main thread; the pool's work is a plain function of the PNG's
// path and the cell, and a result for an object that is gone is dropped with its context.
class WallPictures : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kDefaultBudget = 16LL * 1024 * 1024;

    explicit WallPictures(QObject *parent = nullptr);
    ~WallPictures() override;

    // The cached PNG of a video, empty for none; set by the window (the engine's index).
    void setPictureFile(std::function<QString(const QString &)> file)
    {
        m_pictureFile = std::move(file);
    }
    void setCellPixels(int pixels) { m_cellPixels = std::max(1, pixels); }
    int cellPixels() const { return m_cellPixels; }
    // At most this many bytes of decoded pictures are held.
    void setBudget(qint64 bytes);
    qint64 budget() const { return m_budgetKb * 1024; }
    qint64 heldBytes() const { return qint64(m_held.totalCost()) * 1024; }

    // Holds the video's picture, cut to its shape and scaled into a cell; returns its larger side.
    int hold(const QString &videoPath, const QImage &image);
    // The held picture, or null; a picture not held is asked for from the cache (Reloaded tells).
    QPixmap picture(const QString &videoPath);
    // The held picture, or null, asking for nothing.
    QPixmap held(const QString &videoPath) const;
    void forget(const QString &videoPath);
    void clear();

    // The picture's own rectangle inside an S x S square with transparent margins.
    static QRect ShapeOf(const QImage &image);
    // The picture cut to its shape and no larger than cell pixels square.
    static QImage CellPicture(const QImage &image, int cell);

Q_SIGNALS:
    // A picture read back from the cache is held again; null when the cache had none.
    void Reloaded(const QString &videoPath, bool found, int side);

private:
    void reload(const QString &videoPath);

    QCache<QString, QPixmap> m_held; // cost in KB
    qint64 m_budgetKb = kDefaultBudget / 1024;
    int m_cellPixels = 128;
    QSet<QString> m_reloading;
    std::function<QString(const QString &)> m_pictureFile;
    QThreadPool m_pool;
};
