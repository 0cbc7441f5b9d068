#include "ui/folderreader.h"

#include <QDateTime>

#include "core/filepath.h"
#include "core/folderlisting.h"
#include "thumbs/taskpool.h"

FolderReader::Listing FolderReader::ReadListing(const QString &folder, FolderSort sort)
{
    Listing listing;
    listing.folder = folder;
    listing.sort = sort;
    listing.readAtMs = QDateTime::currentMSecsSinceEpoch();
    try {
        const bool withFacts = SortNeedsEntryFacts(sort.key);
        const std::vector<FolderEntry> entries = ListFolderEntries(folder, withFacts);
        listing.items.reserve(entries.size());
        for (const FolderEntry &entry : entries) {
            // The caption is for reading; the path keeps the name's real bytes.
            listing.items.push_back(
                FolderItemsModel::ItemOf(ReadableFilePath(entry.name), folder + entry.name,
                                         entry.isFolder, entry.size, entry.modifiedMs, withFacts));
        }
        if (sort != FolderSort{}) // the listing comes in name order
            FolderItemsModel::SortItems(listing.items, sort, true);
    } catch (const std::exception &e) {
        // The folder went between the first look and the read, or no memory for its items.
        listing.items.clear();
        listing.error = WorkFailureText(e);
    }
    return listing;
}

FolderReader::FolderReader(QObject *parent) : QObject(parent)
{
    // A second thread, so that a read stuck on a slow disk does not hold up the next request.
    m_pool.setMaxThreadCount(2);
}

FolderReader::~FolderReader()
{
    m_pool.waitForDone();
}

void FolderReader::Read(const QString &folder, FolderSort sort, Apply apply)
{
    const quint64 request = ++m_request;
    m_apply = std::move(apply);
    m_reading = true;
    ++m_underWay;
    // The result is always queued to this object, never applied inside Read: a read that ends
    // before Read returns still reaches the caller on a later turn of the event loop. (The
    // destructor waits for the pool, so `this` outlives the work.)
    m_pool.start([this, request, folder, sort] {
        std::shared_ptr<Listing> listing;
        try {
            listing = std::make_shared<Listing>(ReadListing(folder, sort));
        } catch (const std::exception &) {
            listing.reset(); // no memory for the listing: nothing is shown of it
        }
        QMetaObject::invokeMethod(
            this, [this, request, listing] { readEnded(request, listing.get()); },
            Qt::QueuedConnection);
    });
}

void FolderReader::readEnded(quint64 request, Listing *listing)
{
    --m_underWay;
    if (request != m_request)
        return; // a newer request, or none wanted any more
    m_reading = false;
    Listing failed;
    if (!listing) {
        failed.error = QStringLiteral("Out of memory");
        listing = &failed;
    }
    const Apply apply = m_apply;
    apply(*listing);
}

void FolderReader::Drop()
{
    ++m_request;
    m_reading = false;
}
