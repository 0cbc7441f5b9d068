#pragma once

#include <QHash>
#include <QString>

// What a video file is now: its size and modification time. A file that cannot be read has
// size -1.
struct VideoFileStamp
{
    qint64 size = -1;
    qint64 modifiedNs = 0; // nanoseconds since the epoch

    bool operator==(const VideoFileStamp &) const = default;
};
VideoFileStamp StampOfFile(const QString &path);

// The videos whose capture failed, kept across starts so that a broken file costs one run of
// the tool, not one at every listing. A remembered failure holds only while the file keeps the
// size and modification time it had when it failed. The newest kMaxEntries are kept. Lives on
// the main thread, like the thumbnail index.
class CaptureFailureList
{
public:
    static constexpr int kMaxEntries = 10000;

    // Reads the file; one that is missing or unreadable gives an empty list, a line that cannot
    // be read is skipped.
    void Load(const QString &fileName);
    // Replaces the file as a whole (a temporary file renamed over it), newest entries last.
    // Throws AppError when it cannot be written.
    void Save(const QString &fileName);
    QByteArray Serialize() const;

    // Whether a capture of the file as it is now already failed. The key says what was asked of
    // the tool (the picture's size and time): a failure at one size or time says nothing of
    // another.
    bool Remembered(const QString &path, const VideoFileStamp &stamp,
                    const QString &key = QString()) const;
    // Remembers a failure of the file as it is now, as the newest entry.
    void Remember(const QString &path, const VideoFileStamp &stamp,
                  const QString &key = QString());
    void Forget(const QString &path);

    int size() const { return int(m_entries.size()); }
    bool changed() const { return m_version != m_savedVersion; }
    // A copy saved on another thread: what it held counts as saved here.
    quint64 version() const { return m_version; }
    void MarkSaved(quint64 version) { m_savedVersion = version; }

private:
    struct Entry
    {
        VideoFileStamp stamp;
        qint64 order = 0; // larger is newer
        QString key;
    };
    void trim();

    QHash<QString, Entry> m_entries;
    qint64 m_nextOrder = 0;
    quint64 m_version = 0;
    quint64 m_savedVersion = 0;
};
