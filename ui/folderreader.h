#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>
#include <QThreadPool>

#include "core/folderorder.h"
#include "ui/folderitemsmodel.h"

// A folder's listing, read off the main thread so that a large folder on a slow disk never
// stops the window.
//
// Threads: the entries are read, made into the list's items and put in order on this object's
// small pool, as a plain function of the folder and the order (ReadListing). The result is
// taken in on the main thread. Every Read is a new request that supersedes the one under way:
// a result that comes back for an older request is dropped there, in one place, and never
// reaches its caller. Drop forgets the request under way without starting another.
class FolderReader : public QObject
{
    Q_OBJECT
public:
    struct Listing
    {
        QString folder;  // ends in "/"
        FolderSort sort; // the order the items stand in
        std::vector<FolderItemsModel::Item> items;
        qint64 readAtMs = 0; // when the read began
        QString error;       // what the read threw, when it failed; no items then
    };
    using Apply = std::function<void(Listing &listing)>;

    // The listing of the folder in the order, as a listing's items; the entries' size and time
    // are read when the order needs them.
    static Listing ReadListing(const QString &folder, FolderSort sort);

    explicit FolderReader(QObject *parent = nullptr);
    ~FolderReader() override; // waits for the reads under way

    // Reads the folder on the pool; `apply` gets its listing on the main thread unless another
    // request came meanwhile.
    void Read(const QString &folder, FolderSort sort, Apply apply);
    void Drop();
    // True while the latest request's listing has not been taken in.
    bool Reading() const { return m_reading; }
    // Reads started and not yet come back, superseded ones included.
    int ReadsUnderWay() const { return m_underWay; }

private:
    void readEnded(quint64 request, Listing *listing);

    Apply m_apply; // the latest request's
    QThreadPool m_pool;
    quint64 m_request = 0;
    bool m_reading = false;
    int m_underWay = 0;
};
