/*
 * Turns media files from the app's document folder into library items, and takes items out again
 * together with their shadow files. An import loads an asset, builds a property dictionary from
 * the file's own facts and the asset's metadata, has a playback preparator write shadow files
 * where the container needs them, and hands the item to the library. A deletion clears the asset
 * URL and removes shadow files before the library hears of it. Running preparators are listed
 * under a lock so that they can be cancelled from elsewhere. The folder date last dealt with is
 * kept in user defaults.
 */
#include <algorithm>
#include <cctype>

#include "app/ApplicationSupport/KZBlockingExecution.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/AssetLibrary/KZSandboxImporter.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZDevice.h"
#include "app/Device/KZMediaAPIHelper.h"
#include "app/MediaPlayer/KZAssetMetadataKeys.h"
#include "app/MediaPlayer/KZPlaybackPreparatorTask.h"
#include "app/MediaSupport/KZAVMediaUtils.h"
#include "app/MediaSupport/KZStreamInfo.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

// Without an asset the question is still put, with container type 0 and no streams, so a file that
// could not be read gets its answer from the same rule as the others.
bool usesShadowFiles(const KZAssetPtr& asset) {
    if (!asset) return KZAVMediaUtils::isCompositionPlaybackSupportedForContainerType(0, nullptr, nullptr);
    return KZAVMediaUtils::isCompositionPlaybackSupportedForContainerType(
        asset->containerFileType(), KZVideoStreamInfo::videoStreamInfoWithAsset(*asset),
        KZAudioStreamInfo::audioStreamInfoWithAsset(*asset));
}

std::string lowercasedScheme(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Pairs each asset metadata key, on the left, with the library property it fills, on the right. A
// key without a row here never reaches the library through updateMediaItemProperties, so new
// metadata needs a row as well as a key.
const KZSandboxImporter::MetadataMap& KZSandboxImporter::metadataMap() {
    static const MetadataMap map = {
        {KZAssetMetadataKeyMediaType, KZMediaItemPropertyMediaType},
        {KZAssetMetadataKeyTitle, KZMediaItemPropertyTitle},
        {KZAssetMetadataKeyArtist, KZMediaItemPropertyArtist},
        {KZAssetMetadataKeyComposer, KZMediaItemPropertyComposer},
        {KZAssetMetadataKeyAlbumTitle, KZMediaItemPropertyAlbumTitle},
        {KZAssetMetadataKeyAlbumArtist, KZMediaItemPropertyAlbumArtist},
        {KZAssetMetadataKeyAlbumTrackNumber, KZMediaItemPropertyAlbumTrackNumber},
        {KZAssetMetadataKeyDiscNumber, KZMediaItemPropertyDiscNumber},
        {KZAssetMetadataKeyIsCompilation, KZMediaItemPropertyIsCompilation},
        {KZAssetMetadataKeyReleaseDate, KZMediaItemPropertyReleaseDate},
        {KZAssetMetadataKeyGenre, KZMediaItemPropertyGenre},
        {KZAssetMetadataKeyDuration, KZMediaItemPropertyPlaybackDuration},
        {KZAssetMetadataKeyVideoWidth, KZMediaItemPropertyVideoWidth},
        {KZAssetMetadataKeyVideoHeight, KZMediaItemPropertyVideoHeight},
        {KZAssetMetadataKeyContainerFileType, KZMediaItemPropertyContainerFileType},
        {KZAssetMetadataKeyContainerBitRate, KZMediaItemPropertyContainerBitRate},
        {KZAssetMetadataKeyVideoCodec, KZMediaItemPropertyVideoCodecs},
        {KZAssetMetadataKeyVideoProfile, KZMediaItemPropertyVideoProfile},
        {KZAssetMetadataKeyVideoProfileLevel, KZMediaItemPropertyVideoProfileLevel},
        {KZAssetMetadataKeyVideoBFrameLevel, KZMediaItemPropertyVideoBFrameLevel},
        {KZAssetMetadataKeyVideoBitRate, KZMediaItemPropertyVideoBitRate},
        {KZAssetMetadataKeyVideoFrameRate, KZMediaItemPropertyVideoFrameRate},
        {KZAssetMetadataKeyAudioCodec, KZMediaItemPropertyAudioCodecs},
        {KZAssetMetadataKeyAudioProfile, KZMediaItemPropertyAudioProfile},
        {KZAssetMetadataKeyAudioProfileLevel, KZMediaItemPropertyAudioProfileLevel},
        {KZAssetMetadataKeyAudioBitRate, KZMediaItemPropertyAudioBitRate},
        {KZAssetMetadataKeyAudioChannelCount, KZMediaItemPropertyAudioChannelCount},
        {KZAssetMetadataKeyAudioSampleRate, KZMediaItemPropertyAudioSampleRate},
        {KZAssetMetadataKeyAudioSampleFormat, KZMediaItemPropertyAudioSampleFormat},
    };
    return map;
}

// Works out an item's artwork URL from its stored properties alone, without opening the file. It
// must agree with the URL that createMediaItemPropertiesForMediaFile stored at import.
NSURL KZSandboxImporter::artworkURLForMediaItem(const KZMediaItem& item) {
    NSURL url = item.assetURL();
    const bool shadow = KZAVMediaUtils::isCompositionPlaybackSupportedForContainerType(
        item.valueForProperty(KZMediaItemPropertyContainerFileType).integerValue(),
        KZVideoStreamInfo::videoStreamInfoWithMediaItem(item), KZAudioStreamInfo::audioStreamInfoWithMediaItem(item));
    // An item with shadow files carries an sbs URL, while the artwork function expects the URL of
    // the media file itself, so the URL is first turned back into the local one.
    if (shadow) url = sbsLocalURL(url);
    return KZArtworkURLForMediaFileURL(url, shadow);
}

std::shared_ptr<KZMediaLibrary> KZSandboxImporter::library() const {
    // A library given to the importer takes precedence; the shared one serves only when none was
    // set.
    return library_ ? library_ : KZMediaLibrary::sharedMediaLibrary();
}

// Fetches the imported items in ascending order of persistent ID and blocks the caller until the
// query has answered. On failure items keeps its old content. The return value is what counts: an
// answer with neither results nor an error gives false with a null error.
bool KZSandboxImporter::fetchFromLibraryAllMediaItems(std::vector<KZMediaItemPtr>& items, NSErrorPtr* error) {
    auto mediaLibrary = library();
    if (!mediaLibrary) {
        if (error) *error = NSError::errorWithDomain(KZMediaLibraryErrorDomain, -1);
        return false;
    }
    auto query = KZMediaQuery::allAppSandboxImportMediaItemsQuerySortedBy(KZMediaItemPropertyPersistentID);
    query->setItemSortingOrder(KZMediaSortOrderAscending);
    bool succeeded = false;
    NSErrorPtr fetchError;
    std::vector<KZMediaItemPtr> fetched;
    KZExecuteBlockAndWaitForSemaphore([&](const KZDispatchSemaphorePtr& semaphore) {
        // The locals are captured by reference, which holds only because this method waits for the
        // signal. The semaphore is captured by value so that the callback owns its own reference.
        mediaLibrary->executeQuery(query, [&, semaphore](const std::optional<std::vector<KZMediaEntityPtr>>& results,
                                                         const NSErrorPtr& queryError) {
            if (results && !queryError) {
                std::vector<KZMediaItemPtr> live;
                for (const auto& entity : *results) {
                    if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity)) live.push_back(item);
                }
                // Copied here, on the main queue, where the live objects belong.
                fetched = KZMediaItem::mediaItemsWithMediaItems(live);
                succeeded = true;
            }
            fetchError = queryError;
            // The signal has to come last: once it is given, the waiting method may return and the
            // captured locals are gone.
            semaphore->signal();
        });
    });
    if (!succeeded) {
        // Both error and its target are optional for the caller, so the pointer is tested before
        // it is written.
        if (error) *error = fetchError;
        return false;
    }
    items = std::move(fetched);
    return true;
}

KZAssetPtr KZSandboxImporter::assetForFile(const KZSandboxMediaFile& file) {
    // An asset counts as loaded only if loading its values reported no error; one that was created
    // but failed to load is treated like no asset at all.
    const auto loaded = [](const KZAssetPtr& asset) -> KZAssetPtr {
        if (!asset) return nullptr;
        NSErrorPtr error;
        asset->loadValuesSynchronouslyForKeys(std::nullopt, &error);
        return error ? nullptr : asset;
    };
    if (auto asset = loaded(KZAsset::assetWithURL(file.fileURL(), true))) return asset;
    // The engine its extension names cannot read it: it may be another kind of file under a wrong name.
    return loaded(KZAsset::assetByProbingURL(file.fileURL()));
}

// Brings the mapped properties in line with the asset. A value the asset lacks is erased rather
// than left, so nothing stale survives, and a null asset erases the mapped property of every key
// in the loop. Properties outside the map are not touched.
void KZSandboxImporter::updateMediaItemProperties(ValueDictionary& properties, const KZAssetPtr& asset) const {
    // Copied into a std::map so that each asset key can be looked up directly.
    std::map<std::string, std::string> propertyForKey(metadataMap().begin(), metadataMap().end());
    for (const auto& key : KZAsset::allAssetValueKeys()) {
        auto mapped = propertyForKey.find(key);
        if (mapped == propertyForKey.end()) continue;
        Value value = asset ? asset->valueForMetadataKey(key) : Value();
        if (value && !value.isNull())
            properties[mapped->second] = std::move(value);
        else
            properties.erase(mapped->second);
    }
}

ValueDictionary KZSandboxImporter::createMediaItemPropertiesForMediaFile(const KZSandboxMediaFile& file,
                                                                         const KZAssetPtr& asset,
                                                                         bool useShadowFiles) const {
    ValueDictionary properties;
    const NSURL& url = file.fileURL();
    const std::string fileName = url.lastPathComponent();
    properties[KZMediaItemPropertyDeviceID] = Value(KZLocalDeviceIdentifier);
    properties[KZMediaItemPropertyLocalFileLocation] = Value(static_cast<long long>(KZMediaLocalFileLocationAppSandboxImports));
    properties[KZMediaItemPropertyLocalFileOrigin] = Value(static_cast<long long>(KZMediaLocalFileOriginPC));
    if (!fileName.empty()) properties[KZMediaItemPropertyAssetFileName] = Value(fileName);
    properties[KZMediaItemPropertyAssetFileSize] = Value(static_cast<unsigned long long>(file.fileSize()));
    properties[KZMediaItemPropertyPersistentID] = Value(file.persistentID());
    if (auto sourceID = KZMediaAPIHelper::sourceIDForFileSize(file.fileSize(), fileName))
        properties[KZMediaItemPropertyGlobalPersistentID] = Value(*sourceID);
    properties[KZMediaItemPropertyAssetURL] = Value(useShadowFiles ? sbsURL(url) : url);
    if (NSURL artwork = KZArtworkURLForMediaFileURL(url, useShadowFiles))
        properties[KZMediaItemPropertyArtworkURL] = Value(artwork);
    updateMediaItemProperties(properties, asset);
    // This has to follow the metadata update, which erases the title when the asset has none; a
    // title set earlier would be lost. My Clip.mkv without a title tag becomes "My Clip".
    if (!properties.count(KZMediaItemPropertyTitle)) {
        const std::string title = url.URLByDeletingPathExtension().lastPathComponent();
        if (!title.empty()) properties[KZMediaItemPropertyTitle] = Value(title);
    }
    return properties;
}

// Imports one file. False means it was left out as audio without video; true means the item was
// handed on, not that it was stored, since the store's verdict arrives later through storeAnswer.
// A file that no engine can read is still imported, with properties drawn from its name and size.
bool KZSandboxImporter::importMediaFile(const KZSandboxMediaFilePtr& file) {
    const KZAssetPtr asset = assetForFile(*file);
    if (asset && (asset->mediaType() & KZMediaTypeAnyAudio) && !(asset->mediaType() & KZMediaTypeAnyVideo)) {
        // The ID is remembered so that the importer can tell this file from one it has yet to deal
        // with.
        leftOutFiles_.insert(file->persistentID());
        return false;
    }
    const bool shadow = usesShadowFiles(asset);
    ValueDictionary properties = createMediaItemPropertiesForMediaFile(*file, asset, shadow);
    if (shadow) {
        const NSURL* assetURL = properties[KZMediaItemPropertyAssetURL].asURL();
        if (assetURL) {
            // Shadow files from an earlier attempt are cleared before the preparation, and
            // whatever a failed one wrote is cleared after it. The item is imported in both cases
            // and keeps its sbs URL.
            deleteShadowFilesForAssetURL(*assetURL);
            if (!runPlaybackPreparatorWithAssetURL(*assetURL)) deleteShadowFilesForAssetURL(*assetURL);
        }
    }
    auto item = KZMediaItem::mediaItemWithProperties(properties);
    if (auto mediaLibrary = library())
        mediaLibrary->reconcileChangeWithDeletedItems({}, {item}, {}, {}, storeAnswer(file->fileURL().lastPathComponent()));
    updateBackupFlagForFileURL(file->fileURL(), true);
    return true;
}

bool KZSandboxImporter::deleteMediaItems(const std::vector<KZMediaItemPtr>& items, const KZSandboxScannerPtr& scanner) {
    for (const auto& item : items) {
        // Cancellation is checked before each item. A cancelled run returns false without telling
        // the library of any deletion.
        if (scanner->isCanceled()) return false;
        prepareForDeletionOfMediaItem(item);
    }
    // The empty name makes libraryDidStoreChange choose the wording for removals.
    if (auto mediaLibrary = library()) mediaLibrary->reconcileChangeWithDeletedItems(items, {}, {}, {}, storeAnswer(""));
    return true;
}

void KZSandboxImporter::prepareForDeletionOfMediaItem(const KZMediaItemPtr& item) {
    // The URL is copied before the next line clears it on the item, because it is still needed to
    // find the shadow files.
    const NSURL url = item->assetURL();
    item->setValue(Value(), KZMediaItemPropertyAssetURL);
    // Only an sbs URL has shadow files to remove. Schemes are compared in lower case, since URL
    // schemes ignore case. The person's own media file stays where it is.
    if (lowercasedScheme(url.scheme()) == "sbs") deleteShadowFilesForAssetURL(url);
}

// Blocks until the task ends. The preparator is listed for just that time, and the lock is not
// held while it runs, so cancelAllPlaybackPreparators can reach it from another thread.
bool KZSandboxImporter::runPlaybackPreparatorWithAssetURL(const NSURL& assetURL) {
    KZPlaybackPreparatorTask task(assetURL);
    addPlaybackPreparator(task.preparator());
    const bool prepared = task.runWithProgressCheckTimeout(10.0);
    removePlaybackPreparator(task.preparator());
    return prepared;
}

void KZSandboxImporter::addPlaybackPreparator(const KZPlaybackPreparatorPtr& preparator) {
    std::lock_guard lock(preparatorsLock_);
    if (preparator) playbackPreparators_.push_back(preparator);
}

void KZSandboxImporter::removePlaybackPreparator(const KZPlaybackPreparatorPtr& preparator) {
    std::lock_guard lock(preparatorsLock_);
    auto found = std::find(playbackPreparators_.begin(), playbackPreparators_.end(), preparator);
    // The entry may be gone already, because cancelAllPlaybackPreparators empties the list while a
    // task is still returning.
    if (found != playbackPreparators_.end()) playbackPreparators_.erase(found);
}

void KZSandboxImporter::cancelAllPlaybackPreparators() {
    std::lock_guard lock(preparatorsLock_);
    // The lock is held throughout, so a task that ends on another thread waits in
    // removePlaybackPreparator until the whole list has been cancelled.
    for (const auto& preparator : playbackPreparators_) preparator->cancel();
    playbackPreparators_.clear();
}

std::size_t KZSandboxImporter::playbackPreparatorCount() const {
    std::lock_guard lock(preparatorsLock_);
    return playbackPreparators_.size();
}

void KZSandboxImporter::deleteShadowFilesForAssetURL(const NSURL& assetURL) {
    // A source can have an mp4 and an mp3 shadow file. Either may be missing, so each is checked
    // on its own.
    for (const NSURL& shadow : {sbsMp4URL(assetURL), sbsMp3URL(assetURL)}) {
        if (shadow && NSFileManager::defaultManager().fileExistsAtPath(shadow.path()))
            NSFileManager::defaultManager().removeItemAtPath(shadow.path());
    }
}

void KZSandboxImporter::recordSandboxModDate(const std::optional<NSDate>& date) {
    // Without a date the one recorded before stays in place.
    if (!date) return;
    NSUserDefaults::standardUserDefaults()->setObject(Value(*date), KZSandboxImporterRecordedModDateKey);
}

std::optional<NSDate> KZSandboxImporter::recordedSandboxModDate() const {
    const Value stored = NSUserDefaults::standardUserDefaults()->objectForKey(KZSandboxImporterRecordedModDateKey);
    // A stored value that is not a date counts as nothing recorded, which leads to a new look at
    // the folder.
    if (const NSDate* date = stored.asDate()) return *date;
    return std::nullopt;
}

// Tells whether the folder has changed since the recorded date. With nothing recorded the answer
// is true, even without a date to compare. Recorded 100 against 160 gives true; 100 against 100,
// or 160 against 100, gives false.
bool KZSandboxImporter::isRecordedSandboxModDateEarlierThanDate(const std::optional<NSDate>& date) const {
    const std::optional<NSDate> recorded = recordedSandboxModDate();
    if (!recorded) return true;
    if (!date) return false;
    if (*recorded == *date) return false;
    return *date > *recorded;
}
