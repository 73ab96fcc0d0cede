// The artwork file cache: downloaded and reader images in the cache folder, the artwork of downloaded
// items in the kept folder, and the persistent map from artwork URLs to the files that hold them.

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZBlockingExecution.h"
#include "app/ArtworkSupport/KZArtworkFileConfinement.h"
#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/ArtworkSupport/KZArtworkReader.h"
#include "app/AssetLibrary/KZAssetsLibraryImporter.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/DownloadManager/KZDownloadManager.h"
#include "app/DownloadManager/KZFileDownload.h"
#include "platform/foundation/file_io.h"

namespace fs = std::filesystem;

namespace {

// The lambda takes an unsigned char because std::tolower is undefined for negative values other
// than EOF.
std::string lowercasedCacheName(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The answer for a URL whose scheme has no way to a local file, and for a reader that left no
// cached file.
NSErrorPtr unsupportedURLError() { return NSError::errorWithDomain(NSURLErrorDomain, -1002); }

// A local file that lies outside the app's own folders.
NSErrorPtr unreadableFileError() { return NSError::errorWithDomain(NSURLErrorDomain, -1102); }

// Delivers through async, so a completion does not run inside the call that answers it. A null
// completion is allowed and makes this a no-op.
void answer(const DispatchQueuePtr& queue, const KZArtworkManager::FileCompletion& completion, const NSURL& file,
            const NSErrorPtr& error) {
    if (!completion) return;
    queue->async([completion, file, error] { completion(file, error); });
}

// Has to be called before the work moves to ioQueue_, since afterwards the current queue is no
// longer the caller's. A thread without a queue gets its answers on the global one.
DispatchQueuePtr callersQueue() {
    DispatchQueuePtr queue = DispatchQueue::current();
    return queue ? queue : DispatchQueue::global();
}

std::shared_ptr<NSUserDefaults> defaultsOf(const KZArtworkManager::Environment& environment) {
    return environment.userDefaults ? environment.userDefaults : NSUserDefaults::standardUserDefaults();
}

}  // namespace

// ---- File names ----

NSURL KZArtworkManager::persistentCacheImageURLForSourceURL(const NSURL& url, const CGSize& size) {
    // A null source gives a null URL. Otherwise the name is built from the digest, an optional
    // size and the extension: "b.jpeg" at 200.7 by 100 becomes "rdr_<digest>_200x100.jpg", and a
    // zero size adds no size part.
    if (!url) return NSURL();
    const std::string sourceExtension = KZArtworkReader::lowercasedExtension(url);
    // The extension also decides the format, as cacheUIImage passes it on to saveImage. Sources
    // that are not JPEG, including those without an extension, become PNG.
    const std::string extension = sourceExtension == "jpg" || sourceExtension == "jpeg" ? "jpg" : "png";
    std::string name = "rdr_" + md5Hash(url.absoluteString());
    if (size.width != 0 || size.height != 0)
        name += "_" + std::to_string(static_cast<int>(size.width)) + "x" + std::to_string(static_cast<int>(size.height));
    return sandboxLibraryCachesImagesDirectoryURL().URLByAppendingPathComponent(name + "." + extension);
}

void KZArtworkManager::clearPersistentCacheReaderImagesForSourceURL(const NSURL& url) {
    // The prefix stops before the size, so one pass removes the images of all sizes. MD5 digests
    // have a fixed length, so one source's prefix cannot be the beginning of another's.
    const std::string prefix = "rdr_" + md5Hash(url.absoluteString());
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(sandboxLibraryCachesImagesDirectoryURL().path(), error)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) fs::remove(entry.path(), error);
    }
}

// Lists files and folders, each folder ahead of its contents.
// clearPersistentCacheWithCompletionHandler depends on that order when it walks the list
// backwards. A missing folder gives an empty list.
std::vector<std::string> KZArtworkManager::allPersistentCacheImagePaths() {
    std::vector<std::string> paths;
    std::error_code error;
    for (fs::recursive_directory_iterator it(sandboxLibraryCachesImagesDirectoryURL().path(), error), end;
         !error && it != end; it.increment(error))
        paths.push_back(it->path().string());
    return paths;
}

// ---- Creation ----

void KZArtworkManager::setUpFileCache() {
    // The stored map is the index of the cache folder, so the two are brought into step here:
    // without a map the folder goes, and without a folder the map is emptied.
    auto defaults = defaultsOf(environment_);
    const Value stored = defaults->dictionaryForKey(KZArtworkPersistentImageMapKey);
    const std::string cacheFolder = imageDownloadDirectoryURL_.path();
    std::error_code error;
    if (const ValueDictionary* map = stored.asDictionary()) {
        imageURLToImageFilePathMap_ = *map;
    } else {
        // Without its index the folder's files are lost to the cache.
        fs::remove_all(cacheFolder, error);
    }
    fs::create_directories(downloadedItemsImageDownloadDirectoryURL_.path(), error);
    // Also true after the removal above, which is how a launch without a stored map ends with an
    // empty dictionary in the defaults and an empty folder.
    if (!fs::exists(cacheFolder, error)) {
        clearPersistentCacheMap();
        fs::create_directories(cacheFolder, error);
    }
}

// Picks at most one job per launch; a repair takes precedence over a forced cleanup.
void KZArtworkManager::decideLaunchRepair() {
    auto appSettings = settings();
    if (appSettings->artworkCacheFixupVersion() != KZArtworkCacheFixupCurrentVersion && !appSettings->firstRunSequencePassed()) {
        // A fresh install has nothing to repair.
        appSettings->setArtworkCacheFixupVersion(KZArtworkCacheFixupCurrentVersion);
    }
    // Read again because the block above may have raised it. With version 0 and the first run not
    // passed it is now current and no repair starts; with the first run passed it is still 0 and
    // one does.
    const unsigned version = appSettings->artworkCacheFixupVersion();
    if (appSettings->forceArtworkCacheFixup() || version < KZArtworkCacheFixupCurrentVersion) {
        fixBrokenArtworkURLsForDownloadedMediaItems();
    } else if (appSettings->forceArtworkCacheCleanup()) {
        clearPersistentCacheWithCompletionHandler([](const NSErrorPtr&) {});
    }
    // Both flags are reset whichever branch ran, so a forced job applies to a single launch.
    appSettings->setForceArtworkCacheFixup(false);
    appSettings->setForceArtworkCacheCleanup(false);
}

// ---- The persistent map ----

std::string KZArtworkManager::mappedFileURLStringForKey(const std::string& key) {
    // Reads and may change the map, so callers run it on ioQueue_. An empty string means that the
    // key has no usable file.
    auto found = imageURLToImageFilePathMap_.find(key);
    if (found == imageURLToImageFilePathMap_.end()) return {};
    const std::string file = found->second.stringValue();
    // A file deleted since it was mapped (by clearing, or from outside) is no longer mapped.
    if (!fileExists(NSURL::URLWithString(file))) {
        imageURLToImageFilePathMap_.erase(found);
        storePersistentImageMap();
        return {};
    }
    return file;
}

// Writes the whole map, so each change to it has to be followed by a call here to survive a
// relaunch.
void KZArtworkManager::storePersistentImageMap() {
    defaultsOf(environment_)->setObject(Value(imageURLToImageFilePathMap_), KZArtworkPersistentImageMapKey);
}

// An empty value removes the key. The block captures its arguments by reference and therefore has
// to finish before this returns. It is also called from code that already runs on ioQueue_.
void KZArtworkManager::updateImageURLToFilePathMappingWithKey(const std::string& key, const std::string& value) {
    KZExecuteBlockOnDispatchQueue(ioQueue_, [&] {
        if (value.empty()) {
            imageURLToImageFilePathMap_.erase(key);
        } else {
            imageURLToImageFilePathMap_[key] = Value(value);
        }
        storePersistentImageMap();
    });
}

// Synchronizes as well, so the emptied map is handed to storage before the caller goes on to
// delete the files it named.
void KZArtworkManager::clearPersistentCacheMap() {
    KZExecuteBlockOnDispatchQueue(ioQueue_, [&] {
        imageURLToImageFilePathMap_.clear();
        storePersistentImageMap();
        defaultsOf(environment_)->synchronize();
    });
}

// Gives the bare name, such as "dnl_y_gone.png", or an empty string if the URL is unmapped or its
// file is gone.
std::string KZArtworkManager::imageFilenameForURLIfAvailable(const NSURL& url) {
    std::string file;
    KZExecuteBlockOnDispatchQueue(ioQueue_, [&] { file = mappedFileURLStringForKey(url.absoluteString()); });
    return file.empty() ? std::string() : NSURL::URLWithString(file).lastPathComponent();
}

UIImagePtr KZArtworkManager::originalImageForURLIfAvailable(const NSURL& url) {
    std::string file;
    // Just the lookup runs on ioQueue_; reading and decoding happen on the caller's thread, so a
    // large file does not hold up the queue.
    KZExecuteBlockOnDispatchQueue(ioQueue_, [&] { file = mappedFileURLStringForKey(url.absoluteString()); });
    if (file.empty()) return nullptr;
    auto data = readFileContents(NSURL::URLWithString(file).path());
    return data ? UIImage::imageWithData(*data) : nullptr;
}

// ---- A local file for any artwork URL ----

void KZArtworkManager::addImageToPersistentCacheForURL(const NSURL& url, const CGSize& size, FileCompletion completion) {
    const DispatchQueuePtr completionQueue = callersQueue();
    auto self = shared();
    ioQueue_->async([self, url, size, completionQueue, completion] {
        // The map is asked before the scheme, so a URL of a scheme not handled below is still
        // answered once a file is mapped to it.
        const std::string file = self->mappedFileURLStringForKey(url.absoluteString());
        if (!file.empty()) return answer(completionQueue, completion, NSURL::URLWithString(file), nullptr);
        // URL schemes ignore case, so "HTTP" has to match "http".
        const std::string scheme = lowercasedCacheName(url.scheme());
        if (scheme == "file") {
            // Other devices report "file" URLs too: only the app's own files are handed on.
            const bool confined = KZConfinedArtworkSourcePath(url.path()).has_value();
            return answer(completionQueue, completion, confined ? url : NSURL(), confined ? nullptr : unreadableFileError());
        }
        if (scheme == "ipod-lib" || scheme == "sbx" || scheme == "rvd")
            return self->cacheFromReaderForURL(url, size, completionQueue, completion);
        if (scheme == "assets-library") return self->cacheAssetLibraryImageWithURL(url, size, completionQueue, completion);
        // There is no file yet, so the completion is kept until the download ends.
        // processDownloadStateChanged then calls it on the main queue.
        if (scheme == "http" || scheme == "https") return self->cacheHTTPImageWithURL(url, completion);
        answer(completionQueue, completion, NSURL(), unsupportedURLError());
    });
}

void KZArtworkManager::cacheFromReaderForURL(const NSURL& url, const CGSize& size, const DispatchQueuePtr& completionQueue,
                                             const FileCompletion& completion) {
    KZArtworkReaderPtr reader;
    // The image itself is dropped; the call is made for the reader it hands back, which knows
    // whether a cached file exists.
    imageWithSizeFromFileURL(size, url, &reader);
    if (reader && reader->isFileCached()) return answer(completionQueue, completion, reader->cachedImageURL(), nullptr);
    answer(completionQueue, completion, NSURL(), unsupportedURLError());
}

void KZArtworkManager::cacheAssetLibraryImageWithURL(const NSURL& url, const CGSize& size,
                                                     const DispatchQueuePtr& completionQueue, const FileCompletion& completion) {
    auto self = shared();
    // The thumbnail is requested with ioQueue_ as the queue for its callback, and the captured
    // shared pointer keeps the manager alive until then.
    cameraRollImporter()->retrieveThumbnailForAsset(
        url, size, Value(), ioQueue_, [self, url, size, completionQueue, completion](const UIImagePtr& image, const NSErrorPtr& error) {
            self->cacheUIImage(image, error, url, size, completionQueue, completion);
        });
}

void KZArtworkManager::cacheUIImage(const UIImagePtr& image, const NSErrorPtr& imageError, const NSURL& url, const CGSize& size,
                                    const DispatchQueuePtr& completionQueue, const FileCompletion& completion) {
    if (!image || imageError) return answer(completionQueue, completion, NSURL(), imageError);
    // The name follows from URL and size, so asking again for the same pair writes the same file
    // instead of adding another.
    const NSURL file = persistentCacheImageURLForSourceURL(url, size);
    NSErrorPtr error;
    if (!KZArtworkReader::saveImage(image, file.path(), KZArtworkReader::lowercasedExtension(file), &error))
        return answer(completionQueue, completion, NSURL(), error);
    answer(completionQueue, completion, file, nullptr);
}

void KZArtworkManager::cacheHTTPImageWithURL(const NSURL& url, const FileCompletion& completion) {
    // Joins a pending download if there is one, even one started for an artwork. When it finishes,
    // the artworks and these callbacks are served by the same state change.
    if (!hasPendingDownloadForURL(url)) queueDownloadForImageURL(url, 0);
    imageURLToCacheCallbackMap_[url.absoluteString()].push_back(completion);
}

// ---- Clearing and keeping ----

void KZArtworkManager::clearPersistentCacheWithCompletionHandler(ErrorCompletion completion) {
    const DispatchQueuePtr completionQueue = callersQueue();
    auto self = shared();
    ioQueue_->async([self, completionQueue, completion] {
        // The map is emptied first, so lookups stop handing out these files before the slow
        // deletion begins on the low-priority queue.
        self->clearPersistentCacheMap();
        DispatchQueue::global(DispatchQueue::Priority::Low)->async([completionQueue, completion] {
            std::vector<std::string> paths = allPersistentCacheImagePaths();
            NSErrorPtr lastError;
            // Children before the folders that hold them.
            for (auto path = paths.rbegin(); path != paths.rend(); ++path) {
                std::error_code error;
                // remove returns false without an error for a path that is already gone, which is
                // not a failure. Real failures do not stop the loop; a later one replaces an
                // earlier one.
                if (!fs::remove(*path, error) && error)
                    lastError = NSError::errorWithDomain(NSPOSIXErrorDomain, error.value(),
                                                         {{NSLocalizedDescriptionKey, Value(error.message())},
                                                          {NSFilePathErrorKey, Value(*path)}});
            }
            if (completion) completionQueue->async([completion, lastError] { completion(lastError); });
        });
    });
}

// The completion runs on ioQueue_, not on the caller's queue. It gets false if the URL has no
// mapped file, true with the file if it is kept, and true with a null URL and the error if the
// move fails.
void KZArtworkManager::saveImageOfDownloadedItemWithArtworkURL(const NSURL& url, bool removeFromImageCacheMap,
                                                               SaveCompletion completion) {
    auto self = shared();
    ioQueue_->async([self, url, removeFromImageCacheMap, completion] {
        auto reply = [&](bool found, const NSURL& file, const NSErrorPtr& error) {
            if (completion) completion(found, file, error);
        };
        const std::string mapped = self->mappedFileURLStringForKey(url.absoluteString());
        if (mapped.empty()) return reply(false, NSURL(), nullptr);
        const NSURL file = NSURL::URLWithString(mapped);
        const std::string kept = self->downloadedItemsImageDownloadDirectoryURL_.path();
        // A file that is kept already is answered at once, with nothing moved and the map
        // unchanged.
        if (KZPathLiesInFolder(file.path(), kept)) return reply(true, file, nullptr);
        NSErrorPtr error;
        const auto moved = moveFile(file.path(), kept, file.lastPathComponent(), &error);
        if (!moved) return reply(true, NSURL(), error);
        const NSURL movedURL = NSURL::fileURLWithPath(*moved);
        // Changed after the move has succeeded, so a failed move leaves the old mapping in force.
        self->updateImageURLToFilePathMappingWithKey(url.absoluteString(), removeFromImageCacheMap ? "" : movedURL.absoluteString());
        // Names of reader images are digests of their source's URL. The source has just left this
        // URL, so the scaled copies made from it are removed.
        clearPersistentCacheReaderImagesForSourceURL(file);
        reply(true, movedURL, nullptr);
    });
}
