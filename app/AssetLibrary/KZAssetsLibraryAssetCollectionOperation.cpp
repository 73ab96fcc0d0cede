/*
 * Walks the album and saved-photos groups of the assets library and turns each video with a
 * distinct URL into a media item. start() runs main() on the calling thread, and main() waits on a
 * semaphore while the library's callbacks fill a shared collection. The end of the enumeration
 * hands the whole list to the batch block and then reports the count; a cancel or a failure
 * reports an error instead and hands over no items. The first ending wins, and its completion
 * block runs before the semaphore lets main() return.
 */
#include "app/AssetLibrary/KZAssetsLibraryAssetCollectionOperation.h"

#include <atomic>
#include <mutex>
#include <set>

#include "app/ApplicationSupport/KZBlockingExecution.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSDate+KZ.h"
#include "app/Categories/NSError+KZ.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "platform/foundation/ns_date.h"

namespace {

std::string localDeviceIdentifier() {
    auto device = KZDeviceManager::deviceManager()->localDevice();
    return device ? device->identifier() : KZLocalDeviceIdentifier;
}

// The file name with its extension replaced by "MP4".
std::string mp4FileName(const std::string& fileName) {
    // Only the last dot counts: "a.b.MOV" gives "a.b.MP4", and a name without a dot, such as
    // "clip", gives "clip.MP4".
    const auto dot = fileName.rfind('.');
    return (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + ".MP4";
}

}  // namespace

KZAssetsLibraryAssetCollectionOperation::KZAssetsLibraryAssetCollectionOperation(ALAssetsLibraryPtr assetsLibrary,
                                                                                 std::uint32_t batchSize,
                                                                                 BatchBlock batchBlock,
                                                                                 CompletionBlock completionBlock)
    : assetsLibrary_(std::move(assetsLibrary)),
      batchSize_(batchSize),
      batchBlock_(std::move(batchBlock)),
      completionBlock_(std::move(completionBlock)),
      clock_([] { return NSDate::date().timeIntervalSince1970(); }) {}

void KZAssetsLibraryAssetCollectionOperation::setExecuting(bool executing) {
    // exchange() returns the old value, so observers hear of real changes only, not of a repeated
    // set.
    if (executing_.exchange(executing) != executing) didChangeValueForKey(NSOperationIsExecutingKey);
}

void KZAssetsLibraryAssetCollectionOperation::setFinished(bool finished) {
    if (finished_.exchange(finished) != finished) didChangeValueForKey(NSOperationIsFinishedKey);
}

void KZAssetsLibraryAssetCollectionOperation::start() {
    if (isExecuting() || isFinished()) return;
    setExecuting(true);
    main();
    // Finished goes up before executing goes down, so an observer told that execution ended
    // already finds isFinished() true.
    setFinished(true);
    setExecuting(false);
}

// Does not check that the asset is a video: the media type is fixed, and main() relies on its
// group filter for that. Without a representation the file name, title, size, URLs and IDs stay
// unset.
KZMediaItemPtr KZAssetsLibraryAssetCollectionOperation::mediaItemForAsset(const ALAsset& asset, bool canExportMP4,
                                                                        double now) {
    const std::string deviceId = localDeviceIdentifier();
    ValueDictionary properties{
        {KZMediaItemPropertyLocalFileLocation, Value(static_cast<long long>(KZMediaLocalFileLocationCameraRoll))},
        {KZMediaItemPropertyMediaType, Value(static_cast<long long>(KZMediaTypeRecordedVideo))},
        {KZMediaItemPropertyDeviceID, Value(deviceId)},
    };
    const Value duration = asset.valueForProperty(ALAssetPropertyDuration);
    if (duration.isNumber()) properties[KZMediaItemPropertyPlaybackDuration] = duration;
    const Value date = asset.valueForProperty(ALAssetPropertyDate);
    if (date.isDate()) {
        properties[KZMediaItemPropertyReleaseDate] = date;
        properties[KZMediaItemPropertyLibraryInsertionDate] = date;
    }
    auto representation = asset.defaultRepresentation();
    if (representation) {
        std::string fileName = representation->filename();
        if (!fileName.empty()) {
            properties[KZMediaItemPropertyAssetFileName] = Value(canExportMP4 ? mp4FileName(fileName) : fileName);
        }
        // An undated video takes its title from the caller's now, but gets no release or insertion
        // date.
        const NSDate titleDate = date.isDate() ? *date.asDate() : NSDate::dateWithTimeIntervalSince1970(now);
        properties[KZMediaItemPropertyTitle] = Value("VID " + dateAsString(titleDate, "yyyy-MM-dd hh:mma", "am", "pm"));
        if (representation->size() > 0) {
            properties[KZMediaItemPropertyAssetFileSize] = Value(static_cast<long long>(representation->size()));
        }
        const NSURL url = representation->url();
        properties[KZMediaItemPropertyAssetURL] = Value(url);
        properties[KZMediaItemPropertyArtworkURL] = Value(url);
        // The id parameter of the asset URL names the video; without one, or with an empty one,
        // the whole URL serves as the ID. The global ID puts the device in front, so equal IDs on
        // two devices stay apart.
        const std::optional<std::string> id = valueForParameter(url, "id");
        const std::string persistentID = id && !id->empty() ? *id : url.absoluteString();
        properties[KZMediaItemPropertyPersistentID] = Value(persistentID);
        properties[KZMediaItemPropertyGlobalPersistentID] = Value("ioscam://" + deviceId + "/" + persistentID);
    }
    properties[KZMediaItemPropertyMediaSource] = Value("ios_camera");
    properties[KZMediaItemPropertyContainerFileType] =
        Value(static_cast<long long>(canExportMP4 ? KZContainerFileTypeMP4 : KZContainerFileTypeMOV));
    properties[KZMediaItemPropertyVideoCodecs] = Value(static_cast<long long>(KZVideoCodecH264));
    properties[KZMediaItemPropertyAudioCodecs] = Value(static_cast<long long>(KZAudioCodecAAC));
    return KZMediaItem::mediaItemWithProperties(properties);
}

void KZAssetsLibraryAssetCollectionOperation::main() {
    // What the callbacks on the main thread share with each other.
    struct Collection {
        std::mutex mutex;
        bool finished = false;
        std::vector<KZMediaItemPtr> items;
        std::set<std::string> urls;
        std::uint32_t count = 0;
    };
    // Asked once, so the items of one run agree on file name and container type; with no test set
    // they stay MOV.
    const bool canExportMP4 = exportTest_ ? exportTest_(KZContainerFileTypeMP4) : false;
    KZExecuteBlockAndWaitForSemaphore([&](const KZDispatchSemaphorePtr& semaphore) {
        auto collection = std::make_shared<Collection>();
        auto self = std::static_pointer_cast<KZAssetsLibraryAssetCollectionOperation>(shared_from_this());
        auto finish = [collection, self, semaphore](std::uint32_t count, const NSErrorPtr& error) {
            {
                std::lock_guard lock(collection->mutex);
                // A cancel can be noticed in several callbacks and the end marker can still
                // follow, so later calls stop here; otherwise the completion block would run
                // twice.
                if (collection->finished) return;
                collection->finished = true;
            }
            // Runs outside the lock and before the signal: main() must not return until the
            // completion block has run.
            if (self->completionBlock_) self->completionBlock_(count, error);
            semaphore->signal();
        };
        auto canceled = [self, finish] {
            if (!self->isCancelled()) return false;
            finish(0, NSError::errorWithDomain(KZErrorDomain, -5,
                                               {{NSLocalizedDescriptionKey, Value("Asset collection canceled")}}));
            return true;
        };
        if (canceled()) return;
        const double now = clock_ ? clock_() : NSDate::date().timeIntervalSince1970();
        assetsLibrary_->enumerateGroupsWithTypes(
            ALAssetsGroupAlbum | ALAssetsGroupSavedPhotos,
            [collection, self, finish, canceled, canExportMP4, now](const ALAssetsGroupPtr& group, bool* stop) {
                if (!group) {
                    // A null group marks the end of the enumeration. The list is copied under the
                    // lock so that the batch block runs without it, and it is not handed over
                    // after a cancel, when it may be partial.
                    std::vector<KZMediaItemPtr> items;
                    std::uint32_t count = 0;
                    bool finished = false;
                    {
                        std::lock_guard lock(collection->mutex);
                        items = collection->items;
                        count = collection->count;
                        finished = collection->finished;
                    }
                    if (!finished && self->batchBlock_) self->batchBlock_(items, nullptr);
                    finish(count, nullptr);
                    return;
                }
                if (canceled()) {
                    *stop = true;
                    return;
                }
                group->setAssetsFilter(ALAssetsFilter::allVideos());
                bool stopped = false;
                // Has to run synchronously: the block refers to locals of this callback, and
                // stopped is read right after it.
                group->enumerateAssetsUsingBlock([&](const ALAssetPtr& asset, std::size_t index, bool* stopAssets) {
                    if (canceled()) {
                        *stopAssets = true;
                        // *stopAssets ends this group only; stopped carries the cancel to the
                        // outer enumeration.
                        stopped = true;
                        return;
                    }
                    if (!asset || index == ALAssetsGroupEnumerationEndIndex) return;
                    auto representation = asset->defaultRepresentation();
                    if (!representation || !representation->url()) return;
                    const std::string url = representation->url().absoluteString();
                    // Taken only after canceled(), since finish() locks the same non-recursive
                    // mutex and would deadlock.
                    std::lock_guard lock(collection->mutex);
                    // A video in both an album and the saved photos turns up once per group; the
                    // second insert of its URL fails and it is skipped.
                    if (!collection->urls.insert(url).second) return;
                    if (auto item = mediaItemForAsset(*asset, canExportMP4, now)) {
                        collection->items.push_back(item);
                        ++collection->count;
                    }
                });
                if (stopped) *stop = true;
            },
            [finish](const NSErrorPtr& error) { finish(0, error); });
    });
}
