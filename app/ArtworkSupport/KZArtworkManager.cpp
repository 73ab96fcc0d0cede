/*
 * Answers image requests from a memory cache and otherwise loads on ioQueue, choosing the route by
 * URL scheme. A request returns at once with a cached image or null; the load then goes through
 * reader classes, an already downloaded file or a new download, and a finished image reaches the
 * cache and its artwork on the main queue. The URL, download and camera-roll maps belong to
 * ioQueue and have no lock, while the reader registry and the cancelled reads have a mutex each,
 * because callers reach them directly. Instances come from managerWithEnvironment, as the
 * constructor alone registers no readers or observers.
 */
#include "app/ArtworkSupport/KZArtworkManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZBlockingExecution.h"
#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/ArtworkSupport/KZArtworkReader.h"
#include "app/ArtworkSupport/KZAssetsLibraryArtworkReader.h"
#include "app/ArtworkSupport/KZFileArtworkReader.h"
#include "app/ArtworkSupport/KZSandboxArtworkReader.h"
#include "app/ArtworkSupport/KZiPodLibraryArtworkReader.h"
#include "app/AssetLibrary/KZAssetsLibraryImporter.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZLocalDevice.h"
#include "app/DownloadManager/KZDownloadManager.h"
#include "app/DownloadManager/KZFileDownload.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_screen.h"

namespace {

std::mutex sharedMutex;

std::shared_ptr<KZArtworkManager>& sharedSlot() {
    // Never released: the manager lives as long as the process.
    static auto* slot = new std::shared_ptr<KZArtworkManager>;
    return *slot;
}

// URL schemes are case-insensitive, so they are lowered before being compared or looked up. The
// unsigned char parameter matters: tolower is undefined for negative char values.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Counts four bytes per pixel: a 1024 x 1024 image costs 4 MiB, so eight of them fill a 32 MiB
// cache. The width is widened first so that the product is computed in size_t.
std::size_t costOf(const UIImage& image) { return std::size_t{image.pixelWidth()} * image.pixelHeight() * 4; }

}  // namespace

// ---- Creation ----

std::shared_ptr<KZArtworkManager> KZArtworkManager::sharedManager() {
    // Creation runs with this lock held and std::mutex is not recursive, so nothing the set-up
    // calls on this thread may ask for sharedManager().
    std::lock_guard lock(sharedMutex);
    if (!sharedSlot()) sharedSlot() = managerWithEnvironment({});
    return sharedSlot();
}

void KZArtworkManager::setSharedManager(std::shared_ptr<KZArtworkManager> manager) {
    // The replaced manager may be destroyed here, under the lock, so its destructor must not call
    // sharedManager() either.
    std::lock_guard lock(sharedMutex);
    sharedSlot() = std::move(manager);
}

// The set-up steps stand outside the constructor because observeNotifications needs
// shared_from_this, which works only once a shared_ptr owns the object. Observers come last, so no
// notification reaches a manager before its file cache is set up.
std::shared_ptr<KZArtworkManager> KZArtworkManager::managerWithEnvironment(Environment environment) {
    auto manager = std::make_shared<KZArtworkManager>(std::move(environment));
    manager->registerDefaultArtworkReaderClasses();
    manager->setUpFileCache();
    manager->decideLaunchRepair();
    manager->observeNotifications();
    return manager;
}

KZArtworkManager::KZArtworkManager(Environment environment)
    : environment_(std::move(environment)),
      ioQueue_(DispatchQueue::create(KZDispatchQueueNameWithSuffix("image.io.queue"))),
      imageDownloadDirectoryURL_(sandboxLibraryCachesImagesDirectoryURL()),
      downloadedItemsImageDownloadDirectoryURL_(sandboxLibraryApplicationSupportImagesDirectoryURL()) {
    imageRAMCache_.setName(KZArtworkImageCacheName);
    // Reads environment_ and not the parameter, which has been moved from by now.
    imageRAMCache_.setTotalCostLimit(RAMCacheLimitInBytes(environment_.idiom.value_or(UIDevice::currentDevice()->userInterfaceIdiom()),
                                                          screenScale()));
    ioQueue_->setTarget(DispatchQueue::global(DispatchQueue::Priority::Low));
}

// The observers are registered under this address, so they have to go before the object does.
KZArtworkManager::~KZArtworkManager() { NSNotificationCenter::defaultCenter().removeObserver(this); }

// Schemes are registered in lower case because lookups pass the lowered URL scheme and the map
// compares exactly. "rvd" has a reader here, so image requests read it as a file although
// isResolvableArtworkURL accepts it too.
void KZArtworkManager::registerDefaultArtworkReaderClasses() {
    addArtworkReaderClass(KZFileArtworkReader::readerClass(), "file");
    addArtworkReaderClass(KZiPodLibraryArtworkReader::readerClass(), "ipod-lib");
    addArtworkReaderClass(KZAssetsLibraryArtworkReader::readerClass(), "assets-library");
    addArtworkReaderClass(KZSandboxArtworkReader::readerClass(), "sbx");
    addArtworkReaderClass(KZSBSArtworkReader::readerClass(), "sbs");
    addArtworkReaderClass(KZRemoteVideoArtworkReader::readerClass(), "rvd");
}

void KZArtworkManager::observeNotifications() {
    // A strong capture held by the center would keep the manager alive, and the destructor that
    // unregisters would never run. With a weak one, a notification that arrives during destruction
    // finds null and does nothing.
    std::weak_ptr<KZArtworkManager> weak = shared();
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(this, KZDownloadStateDidChangeNotification, Value(), [weak](const NSNotification& notification) {
        if (auto self = weak.lock()) self->downloadStateChangedNotificationReceived(notification);
    });
    center.addObserver(this, kNetworkReachabilityChangedNotification, Value(), [weak](const NSNotification& notification) {
        if (auto self = weak.lock()) self->reachabilityChangeNotificationReceived(notification);
    });
}

// The fallback is looked up at each call and not stored, so environment_ can stay const and an
// empty member keeps meaning the app's own object.
std::shared_ptr<KZDownloadManager> KZArtworkManager::downloadManager() const {
    return environment_.downloadManager ? environment_.downloadManager : KZDownloadManager::sharedManager();
}

std::shared_ptr<KZAssetsLibraryImporter> KZArtworkManager::cameraRollImporter() const {
    return environment_.cameraRollImporter ? environment_.cameraRollImporter : KZAssetsLibraryImporter::sharedImporter();
}

std::shared_ptr<KZApplicationSettings> KZArtworkManager::settings() const {
    return environment_.settings ? environment_.settings : KZApplicationSettings::sharedInstance();
}

double KZArtworkManager::screenScale() const {
    // Zero or a negative scale in the environment means that none was given.
    return environment_.screenScale > 0 ? environment_.screenScale : UIScreen::mainScreen()->scale();
}

// ---- Class operations ----

std::size_t KZArtworkManager::RAMCacheLimitInBytes() {
    return RAMCacheLimitInBytes(UIDevice::currentDevice()->userInterfaceIdiom(), UIScreen::mainScreen()->scale());
}

std::size_t KZArtworkManager::RAMCacheLimitInBytes(UIUserInterfaceIdiom idiom, double screenScale) {
    constexpr std::size_t kMiB = 1024 * 1024;
    // Both conditions are needed: a pad at scale 2.0 gets 128 MiB, while a pad at 1.0 or a phone
    // at 3.0 gets 32 MiB.
    return idiom == UIUserInterfaceIdiom::Pad && screenScale > 1.0 ? 128 * kMiB : 32 * kMiB;
}

std::string KZArtworkManager::artworkRequestKeyFromURL(const NSURL& url, const CGSize& size) {
    return url ? url.absoluteString() + "-" + NSStringFromCGSize(size) : std::string();
}

std::string KZArtworkManager::artworkCancelKeyFromArtworkRequestKey(const std::string& requestKey, const Value& cancelID) {
    // An empty key tells imageWithSize and loadImageWithSize to leave out the cancel bookkeeping,
    // so a request without a cancel id cannot be cancelled.
    return requestKey.empty() || cancelID.isNone() ? std::string() : requestKey + "-" + cancelID.description();
}

// Truncation lets sizes that differ by a fraction share one cache entry: 59.2 x 60.9 and 59 x 60
// both end in "_59x60".
std::string KZArtworkManager::sizedImageCacheKey(const NSURL& url, const CGSize& size) {
    return url.absoluteString() + "_" + std::to_string(static_cast<int>(size.width)) + "x" +
           std::to_string(static_cast<int>(size.height));
}

bool KZArtworkManager::isResolvableArtworkURL(const NSURL& url) {
    const std::string scheme = lowercased(url.scheme());
    return scheme == "cloud" || scheme == "pchub" || scheme == "rvd" || scheme == "gendev";
}

bool KZArtworkManager::isHTTPArtworkURL(const NSURL& url) {
    const std::string scheme = lowercased(url.scheme());
    return scheme == "http" || scheme == "https";
}

// Decided by exclusion, so a scheme that neither list names counts as local, even one without a
// registered reader.
bool KZArtworkManager::isLocalArtworkURL(const NSURL& url) { return !isResolvableArtworkURL(url) && !isHTTPArtworkURL(url); }

std::string KZArtworkManager::resolvableArtworkURLPrefixForDevice(const KZDevice& device, const std::string& preferredURLScheme) {
    switch (device.type()) {
    case KZDeviceType_PC:
    case KZDeviceType_Mobile:
    case KZDeviceType_Ruzizo:
        return (preferredURLScheme.empty() ? std::string("pchub") : preferredURLScheme) + "://" + device.identifier();
    case KZDeviceType_Cloud: return "cloud://" + device.identifier();
    // constructDownloadURLForResolvableArtworkURL takes the empty prefix to mean that the device
    // cannot resolve artwork, and returns a null URL.
    default: return {};
    }
}

NSURL KZArtworkManager::constructDownloadURLForResolvableArtworkURL(const NSURL& url, const CGSize& size) {
    if (!isResolvableArtworkURL(url) || url.host().empty()) return NSURL();
    KZDevicePtr device = KZDeviceManager::deviceManager()->deviceForIdentifier(url.host());
    if (!device) return NSURL();
    const std::string prefix = resolvableArtworkURLPrefixForDevice(*device, lowercased(url.scheme()));
    const std::string& text = url.absoluteString();
    if (prefix.empty() || text.rfind(prefix, 0) != 0) return NSURL();
    return device->downloadURLForArtworkURL(url, text.substr(prefix.size()), size);
}

int KZArtworkManager::indexOfBestMatchInAvailableArtworkSizes(const std::vector<std::optional<CGSize>>& sizes,
                                                             const CGSize& targetSize) {
    const double target = targetSize.width * targetSize.height;
    int best = -1;
    double bestDistance = 0;
    double bestArea = 0;
    for (std::size_t index = 0; index < sizes.size(); ++index) {
        const double area = sizes[index] ? sizes[index]->width * sizes[index]->height : 0;
        const double distance = std::fabs(area - target);
        // For a target of 100 x 100 (10000), 90 x 100 and 110 x 100 are both 1000 away, so the
        // second wins by its larger area. When the areas are equal too, the earlier index stays.
        // Only areas count, so 50 x 200 is an exact match for that target.
        if (best < 0 || distance < bestDistance || (distance == bestDistance && area > bestArea)) {
            best = static_cast<int>(index);
            bestDistance = distance;
            bestArea = area;
        }
    }
    return best;
}

// ---- Requests ----

UIImagePtr KZArtworkManager::imageWithSize(const CGSize& size, const KZArtworkPtr& artwork, const Value& cancelID) {
    if (!artwork || !artwork->URL()) return nullptr;
    if (auto cached = imageRAMCache_.objectForKey(artwork->imageCacheKey())) return cached;
    // Finds an image that another artwork object with the same URL has already loaded at this
    // size.
    if (auto cached = imageRAMCache_.objectForKey(sizedImageCacheKey(artwork->URL(), size))) return cached;
    if (const std::string key = artworkCancelKeyFromArtworkRequestKey(artworkRequestKeyFromURL(artwork->URL(), size), cancelID);
        !key.empty() && isReadFromFile(artwork->URL())) {
        // Asked again: a read its asker cancelled before is wanted once more.
        std::lock_guard lock(cancelledReadsLock_);
        // Counted before the block is queued, so that loadImageWithSize finds the count and a
        // cancel arriving in between sees a queued read.
        ++queuedReads_[key];
        cancelledReads_.erase(key);
    }
    // The block holds the manager strongly, so a queued load still completes if the caller lets go
    // of it.
    auto self = shared();
    ioQueue_->async([self, size, artwork, cancelID] { self->loadImageWithSize(size, artwork, cancelID); });
    return nullptr;
}

bool KZArtworkManager::isReadFromFile(const NSURL& url) {
    const std::string scheme = lowercased(url.scheme());
    return scheme == "file" || scheme == "ipod-lib" || scheme == "rvd" || scheme == "sbx";
}

// Runs on ioQueue for a request that missed the cache. The order of the branches matters: file
// reads come first, so "rvd" does not get to the resolvable branch, and an already downloaded file
// is tried before any download URL is built.
void KZArtworkManager::loadImageWithSize(const CGSize& size, const KZArtworkPtr& artwork, const Value& cancelID) {
    const NSURL& url = artwork->URL();
    const std::string scheme = lowercased(url.scheme());
    if (isReadFromFile(url)) {
        const std::string cancelKey = artworkCancelKeyFromArtworkRequestKey(artworkRequestKeyFromURL(url, size), cancelID);
        if (!cancelKey.empty()) {
            std::lock_guard lock(cancelledReadsLock_);
            const auto queued = queuedReads_.find(cancelKey);
            // The same key can be queued several times, and the mark must last until the final
            // one. With two reads queued and then cancelled, the first turn takes the count from 2
            // to 1, skips and keeps the mark; the second reaches 0, skips and clears both entries.
            // A missing count is treated as the last read.
            const bool last = queued == queuedReads_.end() || --queued->second <= 0;
            if (queued != queuedReads_.end() && last) queuedReads_.erase(queued);
            if (cancelledReads_.count(cancelKey)) {
                if (last) cancelledReads_.erase(cancelKey);
                return;
            }
        }
        updateArtwork(artwork, imageWithSizeFromFileURL(size, url, nullptr), size);
        return;
    }
    if (scheme == "assets-library") return startLoadingAssetsLibraryImageForArtwork(artwork, size, cancelID);
    if (scheme == "sbs") return startLoadingImageAtSBSURL(url, artwork, size);
    if (downloadedImageForURL(artwork, size)) return;
    NSURL downloadURL = url;
    if (isResolvableArtworkURL(url)) {
        downloadURL = constructDownloadURLForResolvableArtworkURL(url, targetImageSizeForRemoteArtworkURL(url, size));
        // Without a download URL the request ends here, and the artwork is not told.
        if (!downloadURL) return;
        // The download runs under a different URL than the artwork's, so the link back is recorded
        // before the download starts.
        downloadURLToCacheURLMap_[downloadURL.absoluteString()] = url;
    }
    // Only web schemes go to the download manager; any other gives no load.
    const std::string downloadScheme = lowercased(downloadURL.scheme());
    if (downloadScheme != "http" && downloadScheme != "https" && downloadScheme != "ftp") return;
    startDownloadForImageURL(downloadURL, artwork, size, cancelID);
}

bool KZArtworkManager::downloadedImageForURL(const KZArtworkPtr& artwork, const CGSize& size) {
    const std::string file = mappedFileURLStringForKey(artwork->URL().absoluteString());
    // While a download for this URL is pending, its mapped file is passed over and the request
    // continues on the download path.
    if (file.empty() || hasPendingDownloadForURL(artwork->URL())) return false;
    UIImagePtr image = imageWithSizeFromFileURL(size, NSURL::URLWithString(file), nullptr);
    // A mapped file that no reader can open also gives false, so the caller goes on to download
    // the image again.
    if (!image) return false;
    updateArtwork(artwork, image, size);
    return true;
}

// Hands a loaded image to its artwork. A null image, from a failed read, ends here without any
// notice. The cache key is set before the artwork announces the image, so whoever asks again in
// response finds it in the memory cache.
void KZArtworkManager::updateArtwork(const KZArtworkPtr& artwork, const UIImagePtr& image, const CGSize& size) {
    if (!image || !artwork) return;
    auto self = shared();
    DispatchQueue::main()->async([self, artwork, image, size] {
        const std::string key = sizedImageCacheKey(artwork->URL(), size);
        artwork->setImageCacheKey(key);
        // An entry that another load stored first stays in the cache; this artwork is still given
        // the image loaded for it.
        if (!self->imageRAMCache_.objectForKey(key)) self->imageRAMCache_.setObjectForKey(image, key, costOf(*image));
        artwork->noteReferencedImageAvailable(image);
    });
}

void KZArtworkManager::cancelRequestForArtwork(const KZArtworkPtr& artwork, const CGSize& size, const Value& cancelID) {
    if (!artwork || !artwork->URL() || cancelID.isNone()) return;
    if (isReadFromFile(artwork->URL())) {
        // Marked at once: the read it cancels is queued before anything this could queue.
        const std::string key = artworkCancelKeyFromArtworkRequestKey(artworkRequestKeyFromURL(artwork->URL(), size), cancelID);
        std::lock_guard lock(cancelledReadsLock_);
        // Marked only while a read is queued under the key; otherwise the mark would stay in the
        // set with no read to clear it.
        if (queuedReads_.count(key)) cancelledReads_.insert(key);
        return;
    }
    auto self = shared();
    // Camera-roll requests and downloads are tracked in maps that belong to ioQueue, so their
    // cancelling has to run there.
    ioQueue_->async([self, artwork, size, cancelID] {
        const std::string scheme = lowercased(artwork->URL().scheme());
        // An "sbs" load is started without a cancel id, so there is nothing to cancel it by.
        if (scheme == "file" || scheme == "sbs" || scheme == "ipod-lib" || scheme == "rvd" || scheme == "sbx") return;
        if (scheme == "assets-library") return self->cancelAssetsLibraryLoadingForArtwork(artwork, size, cancelID);
        self->cancelQueuedDownloadForArtwork(artwork, size, cancelID);
    });
}

UIImagePtr KZArtworkManager::RAMCachedLocalImageWithName(const std::string& name) {
    // The prefix keeps bundle image names apart from the URL-based keys in the same cache.
    const std::string key = "LOCALIMAGE_" + name;
    if (auto cached = imageRAMCache_.objectForKey(key)) return cached;
    const std::string path = NSBundle::mainBundle().pathForResource(name, "png");
    UIImagePtr image = path.empty() ? nullptr : UIImage::imageWithContentsOfFile(path);
    // A missing image is not remembered, so each call for such a name searches the bundle again.
    if (image) imageRAMCache_.setObjectForKey(image, key, costOf(*image));
    return image;
}

// ---- Readers ----

void KZArtworkManager::addArtworkReaderClass(const KZArtworkReaderClass& readerClass, const std::string& scheme) {
    std::lock_guard lock(ioLock_);
    auto& classes = artworkReaderClasses_[scheme];
    // Classes are told apart by address, and a repeated registration is ignored. Only the pointer
    // is kept, so the class object must outlive its registration. The order of registration is the
    // order in which readers are tried.
    if (std::find(classes.begin(), classes.end(), &readerClass) == classes.end()) classes.push_back(&readerClass);
}

void KZArtworkManager::removeArtworkReaderClass(const KZArtworkReaderClass& readerClass, const std::string& scheme) {
    std::lock_guard lock(ioLock_);
    auto found = artworkReaderClasses_.find(scheme);
    if (found == artworkReaderClasses_.end()) return;
    auto& classes = found->second;
    classes.erase(std::remove(classes.begin(), classes.end(), &readerClass), classes.end());
    // Dropping the emptied list makes artworkReaderClassesForURLScheme answer none instead of an
    // empty vector.
    if (classes.empty()) artworkReaderClasses_.erase(found);
}

std::optional<std::vector<const KZArtworkReaderClass*>> KZArtworkManager::artworkReaderClassesForURLScheme(
    const std::string& scheme) const {
    std::lock_guard lock(ioLock_);
    auto found = artworkReaderClasses_.find(scheme);
    if (found == artworkReaderClasses_.end()) return std::nullopt;
    // Returns a copy, so callers run the readers without holding ioLock_, and the registry may
    // change meanwhile.
    return found->second;
}

UIImagePtr KZArtworkManager::imageWithSizeFromFileURL(const CGSize& size, const NSURL& url, KZArtworkReaderPtr* reader) {
    if (reader) reader->reset();
    // value_or yields the list by value, which keeps it alive for the whole loop; dereferencing
    // the temporary optional here could leave the loop on a destroyed vector.
    for (const KZArtworkReaderClass* readerClass :
         artworkReaderClassesForURLScheme(lowercased(url.scheme())).value_or(std::vector<const KZArtworkReaderClass*>{})) {
        KZArtworkReaderPtr candidate = readerClass->make(url);
        if (!candidate) continue;
        // A reader that can be made but has no picture does not end the search; the next class
        // gets its turn.
        if (UIImagePtr image = candidate->posterImageForSize(size)) {
            if (reader) *reader = candidate;
            return image;
        }
    }
    return nullptr;
}

std::optional<NSData> KZArtworkManager::encodedImageWithSize(const CGSize& size, const NSURL& url,
                                                             const std::string& fileExtension, bool allowResizedImageCaching) {
    for (const KZArtworkReaderClass* readerClass :
         artworkReaderClassesForURLScheme(lowercased(url.scheme())).value_or(std::vector<const KZArtworkReaderClass*>{})) {
        KZArtworkReaderPtr reader = readerClass->make(url);
        if (!reader) continue;
        // Has to be set before the encoding call below, which is the one it applies to.
        reader->setAllowResizedImageCaching(allowResizedImageCaching);
        if (auto data = reader->encodedPosterImageForSize(size, fileExtension)) return data;
    }
    return std::nullopt;
}

// ---- Remote artwork ----

CGSize KZArtworkManager::targetImageSizeForRemoteArtworkURL(const NSURL& url, const CGSize& size) const {
    const double scale = screenScale();
    if (!isResolvableArtworkURL(url) || !(scale > 1.0)) return size;
    // Rounds up so that the scaled size does not fall short: 101 x 75 at scale 2 gives 51 x 38.
    // Going through float first drops tiny double residues, so 50.0000000001 becomes 50 and not
    // 51.
    return CGSize{std::ceil(static_cast<float>(size.width / scale)), std::ceil(static_cast<float>(size.height / scale))};
}

NSURL KZArtworkManager::constructDownloadUrlForArtwork(const KZArtwork& artwork, const KZMediaItem& item,
                                                       const CGSize& size) const {
    const NSURL& url = artwork.URL();
    if (isHTTPArtworkURL(url)) return url;
    // Here "rvd" does go through its device, unlike in loadImageWithSize, because the result must
    // be a URL and not an image.
    if (isResolvableArtworkURL(url)) return constructDownloadURLForResolvableArtworkURL(url, size);
    auto local = std::dynamic_pointer_cast<KZLocalDevice>(KZDeviceManager::deviceManager()->localDevice());
    // The cast gives null when there is no local device or it is of another class, and the result
    // is then a null URL.
    return local ? local->downloadURLForMediaItem(item, size) : NSURL();
}

// ---- Observed state ----

ValueDictionary KZArtworkManager::persistentImageMap() {
    ValueDictionary map;
    // The block writes to a local by reference, so this relies on the call returning only after
    // the block has run. The same holds for the counts below.
    KZExecuteBlockOnDispatchQueue(ioQueue_, [&] { map = imageURLToImageFilePathMap_; });
    return map;
}

std::size_t KZArtworkManager::waitingArtworkCountForDownloadURL(const NSURL& url) {
    std::size_t count = 0;
    KZExecuteBlockOnDispatchQueue(ioQueue_, [&] {
        // Uses find because operator[] would add an empty entry for each URL asked about, and a
        // mere query would change the map.
        auto found = imageURLToArtworkMap_.find(url.absoluteString());
        count = found == imageURLToArtworkMap_.end() ? 0 : found->second.size();
    });
    return count;
}

std::size_t KZArtworkManager::pendingImageDownloadCount() {
    std::size_t count = 0;
    KZExecuteBlockOnDispatchQueue(ioQueue_, [&] { count = pendingImageDownloads_.size(); });
    return count;
}

std::size_t KZArtworkManager::pendingCameraRollRequestCount(const std::string& requestKey) {
    std::size_t count = 0;
    KZExecuteBlockOnDispatchQueue(ioQueue_, [&] {
        // The request key must match the stored one exactly; an unknown key counts as zero
        // requests.
        auto found = pendingCameraRollRequests_.find(requestKey);
        count = found == pendingCameraRollRequests_.end() ? 0 : found->second.size();
    });
    return count;
}

std::size_t KZArtworkManager::waitingSBSArtworkCount(const NSURL& url) {
    std::size_t count = 0;
    KZExecuteBlockOnDispatchQueue(ioQueue_, [&] {
        // Counts artworks and not distinct URLs, so two artworks waiting for one URL give 2.
        auto found = sbsURLToArtworkMap_.find(url.absoluteString());
        count = found == sbsURLToArtworkMap_.end() ? 0 : found->second.size();
    });
    return count;
}
