// The artwork manager's downloads: one per URL while one is pending, retried twice at lower priorities,
// paused while the internet is unreachable.

#include <algorithm>

#include "app/ApplicationSupport/KZBlockingExecution.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/DownloadManager/KZDownloadManager.h"
#include "app/DownloadManager/KZFileDownload.h"

namespace {

// Created, running, paused, started and resumed: every state before a download has ended.
constexpr unsigned kPendingDownloadStates = (1u << KZDownloadStateCreated) | (1u << KZDownloadStateRunning) |
                                            (1u << KZDownloadStatePaused) | (1u << KZDownloadStateStarted) |
                                            (1u << KZDownloadStateResumed);
// Counts bytes, not characters, and limits the URL's part of the name alone;
// queueDownloadForImageURL adds its prefix and UUID on top.
constexpr std::size_t kMaximumFileNameComponent = 100;

// A URL's last path component made safe inside a file name: no separators, no "..", bounded in length
// (cut at a character boundary).
std::string fileNameComponent(const NSURL& url) {
    std::string name;
    // Bytes are read as unsigned char so that UTF-8 bytes from 0x80 up pass the comparison with
    // 0x20; as signed chars they would be negative and get dropped.
    for (unsigned char c : url.lastPathComponent())
        if (c >= 0x20 && c != '/' && c != '\\' && c != 0x7F) name.push_back(static_cast<char>(c));
    // Each search starts again at the front, so a pair formed by an earlier removal is caught too:
    // "a....b" becomes "a..b" and then "ab", while "a...b" ends as "a.b".
    for (std::size_t at; (at = name.find("..")) != std::string::npos;) name.erase(at, 2);
    if (name.size() > kMaximumFileNameComponent) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to a lead
        // byte. With a three-byte character at 99 to 101, byte 100 is a continuation, end becomes
        // 99 and the whole character goes.
        std::size_t end = kMaximumFileNameComponent;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
        name.resize(end);
    }
    return name;
}

// Used when a cancelled download carries no error itself, so that the callbacks waiting for it
// still receive one.
NSErrorPtr cancelledError() {
    return NSError::errorWithDomain(NSURLErrorDomain, -999, {{NSLocalizedDescriptionKey, Value("cancelled")}});
}

}  // namespace

// Asks the download manager rather than pendingImageDownloads_, so a pending download of the URL
// that this class did not queue counts as well.
bool KZArtworkManager::hasPendingDownloadForURL(const NSURL& url) const {
    return downloadManager()->hasDownloadInState(kPendingDownloadStates, url);
}

// Two artworks that ask for the same URL share one download: the first call queues it and files it
// under its cancel key, the second just joins the waiting list.
void KZArtworkManager::startDownloadForImageURL(const NSURL& url, const KZArtworkPtr& artwork, const CGSize& size,
                                                const Value& cancelID) {
    if (!hasPendingDownloadForURL(url)) {
        auto download = queueDownloadForImageURL(url, 0);
        const std::string cancelKey =
            artworkCancelKeyFromArtworkRequestKey(artworkRequestKeyFromURL(artwork->URL(), size), cancelID);
        if (!cancelKey.empty()) cancelKeyToDownloadsMap_[cancelKey].push_back(download);
    }
    // Done whether or not a download was queued just now. The key has to be the download URL's
    // absolute string, because processDownloadStateChanged looks the artworks up by it.
    imageURLToArtworkMap_[url.absoluteString()].push_back(artwork);
    artwork->setTargetSize(size);
}

// The UUID gives each attempt its own destination file, so a retry of a URL does not write to the
// path of the failed download.
std::shared_ptr<KZFileDownload> KZArtworkManager::queueDownloadForImageURL(const NSURL& url, int queuePriority) {
    const std::string name = "dnl_" + KZUniqueIdentifier::generateUUID() + "_" + fileNameComponent(url);
    auto download = KZFileDownload::initWithName(name, url, imageDownloadDirectoryURL_.URLByAppendingPathComponent(name));
    download->setRequestTimeout(5);
    download->setQueuePriority(queuePriority);
    download->setNotificationDispatchQueue(ioQueue_);
    download->setProgressNotificationIncrement(KZDownloadAllOnes32);
    download->setContentTypeHint(KZDownloadContentTypeHintGeneral);
    // Registered before it is queued, so that the download already counts as the manager's own
    // when its first state change is processed.
    pendingImageDownloads_.insert(download);
    downloadManager()->queueDownload(download);
    return download;
}

// The block holds a shared pointer to the manager, which keeps it alive until the state change has
// been processed. Notifications from other kinds of objects are ignored.
void KZArtworkManager::downloadStateChangedNotificationReceived(const NSNotification& notification) {
    auto download = notification.object.asObjectOf<KZFileDownload>();
    if (!download) return;
    auto self = shared();
    KZExecuteBlockOnDispatchQueue(ioQueue_, [self, download] { self->processDownloadStateChanged(download); });
}

// Runs on ioQueue_. A finished download serves whoever waits for its URL, even if this class did
// not queue it; retries, giving up and cleaning up apply to its own downloads alone.
void KZArtworkManager::processDownloadStateChanged(const std::shared_ptr<KZFileDownload>& download) {
    const int state = download->state();
    const NSURL url = download->downloadURL();
    const std::string key = url.absoluteString();
    const bool own = pendingImageDownloads_.count(download) != 0;
    auto artworks = imageURLToArtworkMap_.find(key);
    auto callbacks = imageURLToCacheCallbackMap_.find(key);
    if (artworks == imageURLToArtworkMap_.end() && callbacks == imageURLToCacheCallbackMap_.end() && !own) return;
    // Resets the iterator to end after erasing, so a second call yields an empty list instead of
    // touching an erased entry.
    auto takeCallbacks = [&] {
        FileCallbacks taken;
        if (callbacks != imageURLToCacheCallbackMap_.end()) {
            taken = std::move(callbacks->second);
            imageURLToCacheCallbackMap_.erase(callbacks);
            callbacks = imageURLToCacheCallbackMap_.end();
        }
        return taken;
    };
    auto callBack = [](FileCallbacks taken, const NSURL& file, const NSErrorPtr& error) {
        if (taken.empty()) return;
        DispatchQueue::main()->async([taken = std::move(taken), file, error] {
            for (const auto& callback : taken)
                if (callback) callback(file, error);
        });
    };
    // Drops everything that waits for the URL once no download of it is left.
    auto dropWaiting = [&](const NSErrorPtr& error) {
        if (artworks != imageURLToArtworkMap_.end()) imageURLToArtworkMap_.erase(artworks);
        artworks = imageURLToArtworkMap_.end();
        downloadURLToCacheURLMap_.erase(key);
        callBack(takeCallbacks(), NSURL(), error);
    };

    if (state == KZDownloadStateFinished) {
        std::string cacheKey = key;
        // The file may belong to an artwork URL other than the one it was fetched from; it is then
        // mapped under that URL, and the link between the two is dropped.
        if (auto original = downloadURLToCacheURLMap_.find(key); original != downloadURLToCacheURLMap_.end()) {
            cacheKey = original->second.absoluteString();
            downloadURLToCacheURLMap_.erase(original);
        }
        const NSURL file = download->destinationURL();
        updateImageURLToFilePathMappingWithKey(cacheKey, file.absoluteString());
        if (artworks != imageURLToArtworkMap_.end()) {
            // The list leaves the map before any artwork is updated, so a request for the same URL
            // made from then on starts a list of its own.
            const std::vector<KZArtworkPtr> waiting = std::move(artworks->second);
            imageURLToArtworkMap_.erase(artworks);
            UIImagePtr image;
            for (const auto& artwork : waiting) {
                if ((image = imageWithSizeFromFileURL(artwork->targetSize(), file, nullptr))) break;
            }
            for (const auto& artwork : waiting) updateArtwork(artwork, image, artwork->targetSize());
        }
        callBack(takeCallbacks(), file, nullptr);
        downloadURLToFailureCountMap_.erase(key);
    } else if (state == KZDownloadStateFailed && own) {
        // The first attempt runs at priority 0, failure 1 queues another at -4 and failure 2 one
        // at -8. Failure 3 clears the count, so a later request starts afresh, and hands the error
        // to the callbacks.
        const unsigned failures = incrementFailureCountForDownloadURL(url);
        if (failures == 1) {
            queueDownloadForImageURL(url, -4);
        } else if (failures == 2) {
            queueDownloadForImageURL(url, -8);
        } else {
            downloadURLToFailureCountMap_.erase(key);
            dropWaiting(download->error());
        }
    } else if (state == KZDownloadStateCancelled && own && !hasPendingDownloadForURL(url)) {
        // Reached when no other download of the URL is pending; otherwise the artworks and
        // callbacks stay and wait for that one.
        dropWaiting(download->error() ? download->error() : cancelledError());
    }

    const bool ended = state == KZDownloadStateCancelled || state == KZDownloadStateFinished || state == KZDownloadStateFailed;
    // Comes last because the branches above still use the download. A retry queued there is a
    // different object, so removing this one leaves it alone.
    if (ended && own) {
        downloadManager()->removeDownload(download);
        pendingImageDownloads_.erase(download);
        // Keys whose lists become empty are erased as well, so the map does not grow with finished
        // requests. erase returns the next entry, which keeps the loop valid.
        for (auto entry = cancelKeyToDownloadsMap_.begin(); entry != cancelKeyToDownloadsMap_.end();) {
            auto& downloads = entry->second;
            downloads.erase(std::remove(downloads.begin(), downloads.end(), download), downloads.end());
            entry = downloads.empty() ? cancelKeyToDownloadsMap_.erase(entry) : std::next(entry);
        }
    }
}

// A URL without an entry starts at 0 through operator[], so its first failure returns 1.
unsigned KZArtworkManager::incrementFailureCountForDownloadURL(const NSURL& url) {
    return ++downloadURLToFailureCountMap_[url.absoluteString()];
}

// The key must come from the same artwork URL, size and cancel ID as in startDownloadForImageURL;
// with another size nothing is found and nothing happens. Downloads that have left the created
// state run on.
void KZArtworkManager::cancelQueuedDownloadForArtwork(const KZArtworkPtr& artwork, const CGSize& size, const Value& cancelID) {
    const std::string cancelKey = artworkCancelKeyFromArtworkRequestKey(artworkRequestKeyFromURL(artwork->URL(), size), cancelID);
    auto found = cancelKeyToDownloadsMap_.find(cancelKey);
    if (found == cancelKeyToDownloadsMap_.end()) return;
    // Moved out and erased before cancelling, because the state change that follows a cancel edits
    // this same map in processDownloadStateChanged.
    const auto downloads = std::move(found->second);
    cancelKeyToDownloadsMap_.erase(found);
    for (const auto& download : downloads)
        if (download->state() == KZDownloadStateCreated) download->cancel(false);
}

// Touches the downloads queued by this class and leaves others in the download manager as they
// are.
void KZArtworkManager::pauseAllDownloads() {
    KZExecuteBlockOnDispatchQueue(ioQueue_, [this] {
        for (const auto& download : pendingImageDownloads_) download->pause();
    });
}

void KZArtworkManager::resumeAllDownloads() {
    KZExecuteBlockOnDispatchQueue(ioQueue_, [this] {
        for (const auto& download : pendingImageDownloads_) download->resume();
    });
}

void KZArtworkManager::reachabilityChangeNotificationReceived(const NSNotification& notification) {
    auto monitor = notification.object.asObjectOf<Reachability>();
    ReachabilityPtr internet = environment_.internetReachability ? environment_.internetReachability
                                                                 : KZReachability::internetReachability();
    // Compared by identity: a notification from another reachability monitor, such as one for a
    // single host, must not pause the downloads.
    if (!monitor || monitor != internet) return;
    auto self = shared();
    // Read before the hop to ioQueue_, so the block acts on the status at the time of the
    // notification.
    const bool reachable = monitor->currentReachabilityStatus() != NotReachable;
    ioQueue_->async([self, reachable] {
        if (reachable) {
            self->resumeAllDownloads();
        } else {
            self->pauseAllDownloads();
        }
    });
}
