// Loads that several askers share: one camera-roll extraction per URL and size, and one preparation run
// per document-folder file played through shadow files.

#include <algorithm>

#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/ArtworkSupport/KZSandboxArtworkReader.h"
#include "app/AssetLibrary/KZAssetsLibraryImporter.h"
#include "app/Categories/NSError+KZ.h"
#include "app/MediaPlayer/KZPlaybackPreparator.h"

namespace {

// An empty key becomes a null Value, so the importer is handed no key instead of an empty string.
Value cancelKeyValue(const std::string& cancelKey) { return cancelKey.empty() ? Value() : Value(cancelKey); }

}  // namespace

// Requests wait in one list per URL and size. Only the asker that finds the list empty starts an
// extraction; later ones join the list and are served by the same answer.
void KZArtworkManager::startLoadingAssetsLibraryImageForArtwork(const KZArtworkPtr& artwork, const CGSize& size,
                                                                const Value& cancelID) {
    const std::string requestKey = artworkRequestKeyFromURL(artwork->URL(), size);
    const std::string cancelKey = artworkCancelKeyFromArtworkRequestKey(requestKey, cancelID);
    auto request = KZArtworkRequest::initWithArtwork(artwork, cancelKey);
    auto& waiting = pendingCameraRollRequests_[requestKey];
    // Must be read before the push, after which the list is never empty.
    const bool extracting = !waiting.empty();
    waiting.push_back(request);
    if (extracting) return;
    auto self = shared();
    cameraRollImporter()->retrieveThumbnailForAsset(
        artwork->URL(), size, cancelKeyValue(cancelKey), ioQueue_,
        [self, requestKey, size](const UIImagePtr& image, const NSErrorPtr& error) {
            // Looked up again by key, because a cancel may have erased the list while the
            // extraction ran; a late answer then has nobody to serve.
            auto found = self->pendingCameraRollRequests_.find(requestKey);
            if (found == self->pendingCameraRollRequests_.end()) return;
            if (image) {
                for (const auto& request : found->second) self->updateArtwork(request->artwork(), image, size);
            } else if (error && error->domain() == KZErrorDomain && error->code() == -5) {
                return;  // cancelled: whoever still waits is left waiting
            }
            // Reached with an image and with an ordinary failure alike, so the next asker finds no
            // list and starts a new extraction.
            self->pendingCameraRollRequests_.erase(found);
        });
}

void KZArtworkManager::cancelAssetsLibraryLoadingForArtwork(const KZArtworkPtr& artwork, const CGSize& size,
                                                            const Value& cancelID) {
    const std::string requestKey = artworkRequestKeyFromURL(artwork->URL(), size);
    const std::string cancelKey = artworkCancelKeyFromArtworkRequestKey(requestKey, cancelID);
    auto found = pendingCameraRollRequests_.find(requestKey);
    if (found == pendingCameraRollRequests_.end()) return;
    auto& requests = found->second;
    // Counted before anything is removed, to tell whether others still wait. With 1 match among 2
    // requests only that one goes and the extraction runs on; with 0 matches nothing is removed.
    const auto matching = std::count_if(requests.begin(), requests.end(),
                                        [&](const KZArtworkRequestPtr& request) { return request->cancelKey() == cancelKey; });
    if (static_cast<std::size_t>(matching) < requests.size()) {
        requests.erase(std::remove_if(requests.begin(), requests.end(),
                                      [&](const KZArtworkRequestPtr& request) { return request->cancelKey() == cancelKey; }),
                       requests.end());
        return;
    }
    pendingCameraRollRequests_.erase(found);
    cameraRollImporter()->cancelRetrievalOfThumbnailForCancelKey(cancelKeyValue(cancelKey));
}

void KZArtworkManager::startLoadingImageAtSBSURL(const NSURL& url, const KZArtworkPtr& artwork, const CGSize& size) {
    // The size travels on the artwork itself: loadImageForSBSURL reads it back from there once the
    // preparation is over.
    artwork->setTargetSize(size);
    sbsURLToArtworkMap_[url.absoluteString()].push_back(artwork);
    auto preparator = KZPlaybackPreparator::playbackPreparatorWithSourceURL(url);
    // The observer holds the manager weakly, so a long preparation does not keep it alive, but
    // holds the preparator strongly. It is registered before start, so that a finish posted early
    // is not missed.
    std::weak_ptr<KZArtworkManager> weak = shared();
    NSNotificationCenter::defaultCenter().addObserver(
        this, KZPlaybackPreparatorDidFinishNotification, Value(preparator), [weak, preparator](const NSNotification&) {
            if (auto self = weak.lock()) self->preparationDidFinishNotification(preparator);
        });
    preparator->start();
}

void KZArtworkManager::preparationDidFinishNotification(const std::shared_ptr<KZPlaybackPreparator>& preparator) {
    NSNotificationCenter::defaultCenter().removeObserver(this, KZPlaybackPreparatorDidFinishNotification, Value(preparator));
    auto self = shared();
    const NSURL url = preparator->sourceURL();
    // Only the URL is passed on; the reading of the picture happens on the I/O queue.
    ioQueue_->async([self, url] { self->loadImageForSBSURL(url); });
}

void KZArtworkManager::loadImageForSBSURL(const NSURL& url) {
    auto found = sbsURLToArtworkMap_.find(url.absoluteString());
    if (found == sbsURLToArtworkMap_.end()) return;
    // The list is taken out before the entry is erased, which would destroy it. A second finish
    // for the same URL then finds no entry and returns.
    const std::vector<KZArtworkPtr> waiting = std::move(found->second);
    sbsURLToArtworkMap_.erase(found);
    KZSBSArtworkReader reader(url);
    // The preparation has just ended, so the reader is told not to go through it again.
    reader.setSkipPreparation(true);
    UIImagePtr image;
    // Sizes are tried in the order of asking until one gives a picture, and that picture goes to
    // all. Askers at 80 by 80 and then 40 by 40 both get the one read for 80. If no size works,
    // updateArtwork is still called, with a null image.
    for (const auto& artwork : waiting) {
        if ((image = reader.posterImageForSize(artwork->targetSize()))) break;
    }
    for (const auto& artwork : waiting) updateArtwork(artwork, image, artwork->targetSize());
}
