#pragma once

// The process-wide service that turns artwork URLs of every kind into images of a requested size: files
// on the phone ("file"), music-library items ("ipod-lib"), camera-roll assets ("assets-library"),
// document-folder files ("sbx"), document-folder files played through prepared shadow files ("sbs"),
// videos on a storage drive ("rvd"), references that a device resolves into a download URL ("cloud",
// "pchub", "rvd", "gendev") and web images ("http", "https", "ftp"). Loaded images are kept in a memory
// cache keyed by URL and size; files are read through reader classes registered per scheme; remote images
// are downloaded into a file cache with retries, indexed by a persistent map; camera-roll requests of one
// URL and size share one extraction. Waiting artworks are told on the main queue when their image is there.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/ArtworkSupport/KZArtwork.h"
#include "app/ArtworkSupport/KZArtworkReaderClass.h"
#include "app/ArtworkSupport/KZArtworkRequest.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_cache.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/network/reachability.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_image.h"

class KZApplicationSettings;
class KZAssetsLibraryImporter;
class KZDevice;
class KZDownloadManager;
class KZFileDownload;
class KZMediaItem;
class KZMediaLibrary;
class KZPlaybackPreparator;

// The user-defaults key of the persistent image map.
inline const char* const KZArtworkPersistentImageMapKey = "com.mirovo.pimc";
// The name of the memory cache.
inline const char* const KZArtworkImageCacheName = "com.mirovo.imagecache";
// The file-cache repair version this build brings the artwork of downloaded items to.
inline constexpr unsigned KZArtworkCacheFixupCurrentVersion = 2;

class KZArtworkManager : public NSObject {
public:
    // What the manager works with; empty members take the app's own, looked up on first use.
    struct Environment {
        std::shared_ptr<KZDownloadManager> downloadManager;
        std::shared_ptr<KZAssetsLibraryImporter> cameraRollImporter;
        // The library the launch repair reads and saves.
        std::shared_ptr<KZMediaLibrary> mediaLibrary;
        std::shared_ptr<KZApplicationSettings> settings;
        // Where the persistent image map is stored.
        std::shared_ptr<NSUserDefaults> userDefaults;
        // The internet monitor whose changes pause and resume the downloads.
        ReachabilityPtr internetReachability;
        // The main screen's scale and idiom; 0 and none take the device's.
        double screenScale = 0;
        std::optional<UIUserInterfaceIdiom> idiom;
    };

    // Callbacks of the file-cache services.
    using FileCompletion = std::function<void(const NSURL& fileURL, const NSErrorPtr& error)>;
    using ErrorCompletion = std::function<void(const NSErrorPtr& error)>;
    using SaveCompletion = std::function<void(bool found, const NSURL& fileURL, const NSErrorPtr& error)>;

    // ---- Class operations ----

    // Created once on first use (thread-safe), at launch; never released.
    static std::shared_ptr<KZArtworkManager> sharedManager();
    // Replaces the shared manager (tests); null makes the next sharedManager() create the app's own.
    static void setSharedManager(std::shared_ptr<KZArtworkManager> manager);
    // A manager with its environment: it sets up the file cache and decides the launch repair.
    static std::shared_ptr<KZArtworkManager> managerWithEnvironment(Environment environment);

    // 32 MiB; on the pad idiom 128 MiB when the main screen's scale is above 1.
    static std::size_t RAMCacheLimitInBytes();
    static std::size_t RAMCacheLimitInBytes(UIUserInterfaceIdiom idiom, double screenScale);

    // "<artwork URL>-<the size's text>"; "" for a null URL.
    static std::string artworkRequestKeyFromURL(const NSURL& url, const CGSize& size);
    // "<request key>-<the cancel id's description>"; "" for an empty key or no cancel id.
    static std::string artworkCancelKeyFromArtworkRequestKey(const std::string& requestKey, const Value& cancelID);
    // "<absolute URL>_<width>x<height>", both truncated to integers: the memory-cache key of a loaded image.
    static std::string sizedImageCacheKey(const NSURL& url, const CGSize& size);

    // Schemes compared lower-cased: "cloud", "pchub", "rvd" or "gendev" (a device turns the URL into a
    // download URL); "http" or "https"; neither of the two.
    static bool isResolvableArtworkURL(const NSURL& url);
    static bool isHTTPArtworkURL(const NSURL& url);
    static bool isLocalArtworkURL(const NSURL& url);
    // "<scheme>://<device identifier>": for desktop-server users, phones and storage drives the given
    // scheme ("pchub" when empty), for the cloud always "cloud"; "" for other device types.
    static std::string resolvableArtworkURLPrefixForDevice(const KZDevice& device, const std::string& preferredURLScheme);
    // The download URL the device named by a resolvable URL's host gives for it; null for a URL that is not
    // resolvable or has no host, an unknown device, a device type without prefix or a prefix mismatch.
    static NSURL constructDownloadURLForResolvableArtworkURL(const NSURL& url, const CGSize& size);
    // The index of the size whose area is closest to the target's (on equal distance the larger area); an
    // entry that is not a size counts as area 0; -1 for an empty list.
    static int indexOfBestMatchInAvailableArtworkSizes(const std::vector<std::optional<CGSize>>& sizes,
                                                       const CGSize& targetSize);

    // ---- File cache (class operations) ----

    // The reader-image file in the cache folder: "rdr_<MD5 of the URL>.<ext>" at the zero size, else
    // "rdr_<MD5>_<w>x<h>.<ext>"; ext is "jpg" for a "jpg" or "jpeg" source, else "png".
    static NSURL persistentCacheImageURLForSourceURL(const NSURL& url, const CGSize& size);
    // Deletes the reader images of every size of the source.
    static void clearPersistentCacheReaderImagesForSourceURL(const NSURL& url);
    // Every path under the cache folder.
    static std::vector<std::string> allPersistentCacheImagePaths();

    ~KZArtworkManager() override;

    // ---- Requests ----

    // A cached image for the artwork at the size, or null after starting its load.
    UIImagePtr imageWithSize(const CGSize& size, const KZArtworkPtr& artwork, const Value& cancelID);
    // Cancels what the cancel key of (artwork URL, size, cancel id) can still cancel: camera-roll askers,
    // and downloads that have not begun.
    void cancelRequestForArtwork(const KZArtworkPtr& artwork, const CGSize& size, const Value& cancelID);
    // The main bundle's PNG of that name, cached under "LOCALIMAGE_<name>"; null when there is none.
    UIImagePtr RAMCachedLocalImageWithName(const std::string& name);

    // ---- Readers ----

    void addArtworkReaderClass(const KZArtworkReaderClass& readerClass, const std::string& scheme);
    void removeArtworkReaderClass(const KZArtworkReaderClass& readerClass, const std::string& scheme);
    // A copy of the scheme's list; none when the scheme has none.
    std::optional<std::vector<const KZArtworkReaderClass*>> artworkReaderClassesForURLScheme(const std::string& scheme) const;
    // The first picture a new reader of each class of the URL's scheme gives; the reader that gave it.
    UIImagePtr imageWithSizeFromFileURL(const CGSize& size, const NSURL& url, std::shared_ptr<class KZArtworkReader>* reader);
    // Encoded picture data from the first reader that gives one (the hub server's and uploads' artwork).
    std::optional<NSData> encodedImageWithSize(const CGSize& size, const NSURL& url, const std::string& fileExtension,
                                               bool allowResizedImageCaching);

    // ---- Remote artwork ----

    // For a resolvable URL on a screen of scale above 1, the size divided by the scale, rounded up.
    CGSize targetImageSizeForRemoteArtworkURL(const NSURL& url, const CGSize& size) const;
    // An HTTP(S) artwork URL unchanged, a resolvable one through its device, any other through the local
    // device's URL for the item (for cast receivers).
    NSURL constructDownloadUrlForArtwork(const KZArtwork& artwork, const KZMediaItem& item, const CGSize& size) const;
    void pauseAllDownloads();
    void resumeAllDownloads();

    // ---- File-cache services ----

    // The last path component of the artwork URL's mapped file; "" when it has none.
    std::string imageFilenameForURLIfAvailable(const NSURL& url);
    // The image of the artwork URL's mapped file; null when it has none.
    UIImagePtr originalImageForURLIfAvailable(const NSURL& url);
    // Sets (or, with an empty value, removes) one map entry and stores the map.
    void updateImageURLToFilePathMappingWithKey(const std::string& key, const std::string& value);
    // Empties the map and stores it at once.
    void clearPersistentCacheMap();
    // A local image file for the artwork URL, answered on the caller's queue (HTTP answers on the main queue).
    void addImageToPersistentCacheForURL(const NSURL& url, const CGSize& size, FileCompletion completion);
    // Empties the map, then deletes every file of the cache folder; the kept folder stays. Reports the
    // error of the last deletion that failed, on the caller's queue.
    void clearPersistentCacheWithCompletionHandler(ErrorCompletion completion);
    // Moves the mapped file of a downloaded item's artwork into the kept folder (calls back on ioQueue).
    void saveImageOfDownloadedItemWithArtworkURL(const NSURL& url, bool removeFromImageCacheMap, SaveCompletion completion);
    // The launch repair of the artwork URLs of downloaded videos; the completion (may be empty) runs on the
    // main queue once it has finished.
    void fixBrokenArtworkURLsForDownloadedMediaItems(std::function<void()> completion = {});

    // ---- Observed state, for tests and neighbours ----

    const DispatchQueuePtr& ioQueue() const { return ioQueue_; }
    NSCache<std::string, UIImage>& imageRAMCache() { return imageRAMCache_; }
    const NSURL& imageDownloadDirectoryURL() const { return imageDownloadDirectoryURL_; }
    const NSURL& downloadedItemsImageDownloadDirectoryURL() const { return downloadedItemsImageDownloadDirectoryURL_; }
    // Snapshots taken on ioQueue.
    ValueDictionary persistentImageMap();
    std::size_t waitingArtworkCountForDownloadURL(const NSURL& url);
    std::size_t pendingImageDownloadCount();
    std::size_t pendingCameraRollRequestCount(const std::string& requestKey);
    std::size_t waitingSBSArtworkCount(const NSURL& url);

    // Made through managerWithEnvironment.
    explicit KZArtworkManager(Environment environment);

private:
    using FileCallbacks = std::vector<FileCompletion>;

    std::shared_ptr<KZArtworkManager> shared() { return std::static_pointer_cast<KZArtworkManager>(shared_from_this()); }

    void setUpFileCache();
    void decideLaunchRepair();
    void registerDefaultArtworkReaderClasses();
    void observeNotifications();

    std::shared_ptr<KZDownloadManager> downloadManager() const;
    std::shared_ptr<KZAssetsLibraryImporter> cameraRollImporter() const;
    std::shared_ptr<KZApplicationSettings> settings() const;
    double screenScale() const;

    // Loading, on ioQueue.
    static bool isReadFromFile(const NSURL& url);
    void loadImageWithSize(const CGSize& size, const KZArtworkPtr& artwork, const Value& cancelID);
    bool downloadedImageForURL(const KZArtworkPtr& artwork, const CGSize& size);
    void updateArtwork(const KZArtworkPtr& artwork, const UIImagePtr& image, const CGSize& size);

    // Downloads, on ioQueue.
    bool hasPendingDownloadForURL(const NSURL& url) const;
    void startDownloadForImageURL(const NSURL& url, const KZArtworkPtr& artwork, const CGSize& size, const Value& cancelID);
    std::shared_ptr<KZFileDownload> queueDownloadForImageURL(const NSURL& url, int queuePriority);
    void downloadStateChangedNotificationReceived(const NSNotification& notification);
    void processDownloadStateChanged(const std::shared_ptr<KZFileDownload>& download);
    unsigned incrementFailureCountForDownloadURL(const NSURL& url);
    void cancelQueuedDownloadForArtwork(const KZArtworkPtr& artwork, const CGSize& size, const Value& cancelID);
    void reachabilityChangeNotificationReceived(const NSNotification& notification);

    // Camera roll and preparation, on ioQueue.
    void startLoadingAssetsLibraryImageForArtwork(const KZArtworkPtr& artwork, const CGSize& size, const Value& cancelID);
    void cancelAssetsLibraryLoadingForArtwork(const KZArtworkPtr& artwork, const CGSize& size, const Value& cancelID);
    void startLoadingImageAtSBSURL(const NSURL& url, const KZArtworkPtr& artwork, const CGSize& size);
    void preparationDidFinishNotification(const std::shared_ptr<KZPlaybackPreparator>& preparator);
    void loadImageForSBSURL(const NSURL& url);

    // The persistent map, on ioQueue.
    std::string mappedFileURLStringForKey(const std::string& key);
    void storePersistentImageMap();

    // The file-cache family, on ioQueue.
    void cacheFromReaderForURL(const NSURL& url, const CGSize& size, const DispatchQueuePtr& completionQueue,
                               const FileCompletion& completion);
    void cacheAssetLibraryImageWithURL(const NSURL& url, const CGSize& size, const DispatchQueuePtr& completionQueue,
                                       const FileCompletion& completion);
    void cacheUIImage(const UIImagePtr& image, const NSErrorPtr& imageError, const NSURL& url, const CGSize& size,
                      const DispatchQueuePtr& completionQueue, const FileCompletion& completion);
    void cacheHTTPImageWithURL(const NSURL& url, const FileCompletion& completion);

    // The repair's turns, on the main queue.
    void fixBrokenArtworkURLsForDownloadedMediaItems(std::vector<std::shared_ptr<KZMediaItem>> items,
                                                     const ValueDictionary& imageURLToImageFilePathMap,
                                                     std::function<void()> completion);
    void finishArtworkCacheFixup(const std::function<void()>& completion);

    const Environment environment_;
    NSCache<std::string, UIImage> imageRAMCache_;
    DispatchQueuePtr ioQueue_;
    mutable std::mutex ioLock_;  // the reader registry only
    // Reads of files queued for an asker (by cancel key), and those the asker has since cancelled (its tile
    // scrolled away): skipped when their turn comes, so that the tiles shown now do not wait behind them.
    std::mutex cancelledReadsLock_;
    std::map<std::string, int> queuedReads_;
    std::set<std::string> cancelledReads_;
    std::map<std::string, std::vector<const KZArtworkReaderClass*>> artworkReaderClasses_;
    NSURL imageDownloadDirectoryURL_;
    NSURL downloadedItemsImageDownloadDirectoryURL_;

    // ioQueue only.
    ValueDictionary imageURLToImageFilePathMap_;
    std::map<std::string, std::vector<KZArtworkPtr>> imageURLToArtworkMap_;
    std::map<std::string, std::vector<KZArtworkPtr>> sbsURLToArtworkMap_;
    std::map<std::string, FileCallbacks> imageURLToCacheCallbackMap_;
    std::map<std::string, unsigned> downloadURLToFailureCountMap_;
    std::map<std::string, NSURL> downloadURLToCacheURLMap_;
    std::map<std::string, std::vector<std::shared_ptr<KZFileDownload>>> cancelKeyToDownloadsMap_;
    std::set<std::shared_ptr<KZFileDownload>> pendingImageDownloads_;
    std::map<std::string, std::vector<KZArtworkRequestPtr>> pendingCameraRollRequests_;
};

using KZArtworkManagerPtr = std::shared_ptr<KZArtworkManager>;
