/*
 * Reads the videos of the device's music library, turns them into media items and hands the list
 * to the media library for reconciliation. A property table decides the kind of each value and the
 * key it is stored under. A sync begins in startSync, reads on the importer's own queue and ends
 * in finishSync on the main queue. The mutex guards the running flag and the cloud setting, while
 * the note that a change arrived during a sync is touched only on the main queue. The stored sync
 * date is the start of the sync, and later change notifications are measured against it.
 */
#include "app/AssetLibrary/KZiTunesImporter.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>

#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "platform/device/mp_media_query.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

// One row of the table that typeForProperty and kzMediaItemPropertyForMPMediaItemProperty both
// look up, so a property's kind and its target key cannot drift apart.
struct PropertyRule {
    KZiTunesImporter::PropertyType type;
    const char* itemProperty;  // null: not copied to items
};

// Rows with a null key give a property a kind without letting it reach an item. A property that is
// to be imported needs a row with a key here and also an entry in importedMediaItemProperties;
// either one alone has no effect on a sync.
const std::map<std::string, PropertyRule>& propertyRules() {
    using T = KZiTunesImporter;
    static const std::map<std::string, PropertyRule> rules = {
        {MPMediaItemPropertyPersistentID, {T::PropertyTypeIdentifier, KZMediaItemPropertyPersistentID}},
        {MPMediaItemPropertyAlbumPersistentID, {T::PropertyTypeIdentifier, KZMediaItemPropertyAlbumPersistentID}},
        {MPMediaItemPropertyArtistPersistentID, {T::PropertyTypeIdentifier, KZMediaItemPropertyArtistPersistentID}},
        {MPMediaItemPropertyAlbumArtistPersistentID,
         {T::PropertyTypeIdentifier, KZMediaItemPropertyAlbumArtistPersistentID}},
        {MPMediaItemPropertyGenrePersistentID, {T::PropertyTypeIdentifier, KZMediaItemPropertyGenrePersistentID}},
        {MPMediaItemPropertyComposerPersistentID, {T::PropertyTypeIdentifier, KZMediaItemPropertyComposerPersistentID}},
        {MPMediaItemPropertyPodcastPersistentID, {T::PropertyTypeIdentifier, KZMediaItemPropertyPodcastPersistentID}},
        {MPMediaItemPropertyMediaType, {T::PropertyTypeNumber, KZMediaItemPropertyMediaType}},
        {MPMediaItemPropertyTitle, {T::PropertyTypeString, KZMediaItemPropertyTitle}},
        {MPMediaItemPropertyAlbumTitle, {T::PropertyTypeString, KZMediaItemPropertyAlbumTitle}},
        {MPMediaItemPropertyArtist, {T::PropertyTypeString, KZMediaItemPropertyArtist}},
        {MPMediaItemPropertyAlbumArtist, {T::PropertyTypeString, KZMediaItemPropertyAlbumArtist}},
        {MPMediaItemPropertyGenre, {T::PropertyTypeString, KZMediaItemPropertyGenre}},
        {MPMediaItemPropertyComposer, {T::PropertyTypeString, KZMediaItemPropertyComposer}},
        {MPMediaItemPropertyPlaybackDuration, {T::PropertyTypeNumber, KZMediaItemPropertyPlaybackDuration}},
        {MPMediaItemPropertyAlbumTrackNumber, {T::PropertyTypeNumber, KZMediaItemPropertyAlbumTrackNumber}},
        {MPMediaItemPropertyAlbumTrackCount, {T::PropertyTypeNumber, KZMediaItemPropertyAlbumTrackCount}},
        {MPMediaItemPropertyDiscNumber, {T::PropertyTypeNumber, KZMediaItemPropertyDiscNumber}},
        {MPMediaItemPropertyDiscCount, {T::PropertyTypeNumber, KZMediaItemPropertyDiscCount}},
        {MPMediaItemPropertyIsCompilation, {T::PropertyTypeNumber, KZMediaItemPropertyIsCompilation}},
        {MPMediaItemPropertyReleaseDate, {T::PropertyTypeDate, KZMediaItemPropertyReleaseDate}},
        {MPMediaItemPropertyAssetURL, {T::PropertyTypeURL, KZMediaItemPropertyAssetURL}},
        {MPMediaItemPropertyPodcastTitle, {T::PropertyTypeString, KZMediaItemPropertyPodcastTitle}},
        {MPMediaItemPropertyArtwork, {T::PropertyTypeArtwork, KZMediaItemPropertyArtwork}},
        {MPMediaItemPropertyLyrics, {T::PropertyTypeString, nullptr}},
        {MPMediaItemPropertyComments, {T::PropertyTypeString, nullptr}},
        {MPMediaItemPropertyUserGrouping, {T::PropertyTypeString, nullptr}},
        {MPMediaItemPropertyBeatsPerMinute, {T::PropertyTypeNumber, nullptr}},
        {MPMediaItemPropertyPlayCount, {T::PropertyTypeNumber, nullptr}},
        {MPMediaItemPropertySkipCount, {T::PropertyTypeNumber, nullptr}},
        {MPMediaItemPropertyRating, {T::PropertyTypeNumber, nullptr}},
        {MPMediaItemPropertyIsCloudItem, {T::PropertyTypeNumber, nullptr}},
        {MPMediaItemPropertyBookmarkTime, {T::PropertyTypeNumber, nullptr}},
        {MPMediaItemPropertyLastPlayedDate, {T::PropertyTypeDate, nullptr}},
        {MPMediaPlaylistPropertyPersistentID, {T::PropertyTypeIdentifier, KZMediaItemGroupPropertyPersistentID}},
        {MPMediaPlaylistPropertyName, {T::PropertyTypeString, KZMediaItemGroupPropertyName}},
        {MPMediaPlaylistPropertyPlaylistAttributes, {T::PropertyTypeNumber, nullptr}},
        {MPMediaPlaylistPropertySeedItems, {T::PropertyTypeItemList, nullptr}},
    };
    return rules;
}

// A function-local static is built on first use, so the mutex is ready even if the shared importer
// is requested during static initialization.
std::mutex& sharedImporterMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

// The static is initialized on the first call only; later calls return another reference to the
// same importer.
std::shared_ptr<KZiTunesImporter> KZiTunesImporter::sharedImporter() {
    std::lock_guard lock(sharedImporterMutex());
    // Never released, so exit does not tear the importer and its watch down after the queues.
    static auto* shared = new std::shared_ptr<KZiTunesImporter>(importerWithLibrary(KZMediaLibrary::sharedMediaLibrary()));
    return *shared;
}

std::shared_ptr<KZiTunesImporter> KZiTunesImporter::importerWithLibrary(std::shared_ptr<KZMediaLibrary> library) {
    // make_shared needs a public constructor, and the private Token type steers callers to this
    // factory. Shared ownership is required, because syncing calls shared_from_this.
    auto importer = std::make_shared<KZiTunesImporter>(Token{}, std::move(library));
    // The observer holds only a weak pointer, so its registration does not keep the importer
    // alive. A notification arriving after the importer is gone finds nothing to lock and does
    // nothing.
    std::weak_ptr<KZiTunesImporter> weak = importer;
    NSNotificationCenter::defaultCenter().addObserver(importer.get(), MPMediaLibraryDidChangeNotification, Value(),
                                                      [weak](const NSNotification& notification) {
                                                          if (auto self = weak.lock()) self->MPMediaLibraryChanged(notification);
                                                      });
    // Comes after the observer is registered, so notifications that this call enables already have
    // a receiver.
    importer->musicLibrary_->beginGeneratingLibraryChangeNotifications();
    return importer;
}

KZiTunesImporter::KZiTunesImporter(Token, std::shared_ptr<KZMediaLibrary> library)
    : library_(std::move(library)),
      queue_(DispatchQueue::create(KZDispatchQueueNameWithSuffix("KZiTunesImporter"))),
      musicLibrary_(MPMediaLibrary::defaultMediaLibrary()) {}

// Undoes both steps of importerWithLibrary. The observer was registered under the raw object
// pointer, so this is the key that removes it. A running sync holds a shared pointer, so
// destruction cannot happen in the middle of one.
KZiTunesImporter::~KZiTunesImporter() {
    musicLibrary_->endGeneratingLibraryChangeNotifications();
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

// ---- Reading the music library ----

const std::vector<std::string>& KZiTunesImporter::importedMediaItemProperties() {
    // Each property here has a row with a non-null key in the table. Artwork has such a row too
    // but is left out, so a sync does not ask for it.
    static const std::vector<std::string> properties = {
        MPMediaItemPropertyPersistentID,        MPMediaItemPropertyAlbumPersistentID,
        MPMediaItemPropertyArtistPersistentID,  MPMediaItemPropertyAlbumArtistPersistentID,
        MPMediaItemPropertyGenrePersistentID,   MPMediaItemPropertyComposerPersistentID,
        MPMediaItemPropertyPodcastPersistentID, MPMediaItemPropertyMediaType,
        MPMediaItemPropertyTitle,               MPMediaItemPropertyAlbumTitle,
        MPMediaItemPropertyArtist,              MPMediaItemPropertyAlbumArtist,
        MPMediaItemPropertyGenre,               MPMediaItemPropertyComposer,
        MPMediaItemPropertyPlaybackDuration,    MPMediaItemPropertyAlbumTrackNumber,
        MPMediaItemPropertyAlbumTrackCount,     MPMediaItemPropertyDiscNumber,
        MPMediaItemPropertyDiscCount,           MPMediaItemPropertyIsCompilation,
        MPMediaItemPropertyReleaseDate,         MPMediaItemPropertyAssetURL,
        MPMediaItemPropertyPodcastTitle,
    };
    return properties;
}

// A property without a row yields PropertyTypeNone rather than an error.
KZiTunesImporter::PropertyType KZiTunesImporter::typeForProperty(const std::string& property) {
    auto found = propertyRules().find(property);
    return found == propertyRules().end() ? PropertyTypeNone : found->second.type;
}

// Gives no value both for a property without a row and for one whose row has a null key;
// kzMediaItems skips both alike.
std::optional<std::string> KZiTunesImporter::kzMediaItemPropertyForMPMediaItemProperty(const std::string& property) {
    auto found = propertyRules().find(property);
    if (found == propertyRules().end() || !found->second.itemProperty) return std::nullopt;
    return std::string(found->second.itemProperty);
}

// Applied before the value is stored, so the media type test at the end of kzMediaItems sees the
// reduced type. A media type that is not a number passes unchanged.
Value KZiTunesImporter::fixedMediaItemPropertyValue(const Value& value, const std::string& property) {
    if (property == MPMediaItemPropertyMediaType && value.isNumber() &&
        (value.integerValue() & KZMediaTypeVideoITunesU)) {
        return Value(static_cast<long long>(KZMediaTypeVideoITunesU));
    }
    return value;
}

std::uint64_t KZiTunesImporter::persistentIdFromMediaEntity(const MPMediaEntity* entity, const std::string& property) {
    return entity ? MPMediaEntity::persistentIDValue(entity->valueForProperty(property)) : 0;
}

// A null item gives 0, so in the sort of kzMediaItems it would come before every item with a
// nonzero ID.
std::uint64_t KZiTunesImporter::persistentIdForMediaItem(const MPMediaItem* item) {
    return persistentIdFromMediaEntity(item, MPMediaItemPropertyPersistentID);
}

std::string KZiTunesImporter::stringForPersistentId(std::uint64_t persistentId) {
    // Sixteen digits and the terminating zero. The padding keeps the length fixed: 255 becomes
    // "00000000000000ff".
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, persistentId);
    return text;
}

std::string KZiTunesImporter::stringForPersistentIdNum(const Value& number) {
    return stringForPersistentId(MPMediaEntity::persistentIDValue(number));
}

std::optional<std::vector<KZMediaItemPtr>> KZiTunesImporter::kzMediaItems(bool importICloudItems, bool /*firstImport*/) {
    MPMediaQuery query;
    // The cloud filter is added only where the property can be filtered on. Where it cannot, the
    // asset URL check further down still drops items without a local file.
    if (!importICloudItems && MPMediaItem::canFilterByProperty(MPMediaItemPropertyIsCloudItem)) {
        query.addFilterPredicate(MPMediaPropertyPredicate::predicateWithValue(Value(false), MPMediaItemPropertyIsCloudItem));
    }
    query.addFilterPredicate(MPMediaPropertyPredicate::predicateWithValue(Value(static_cast<long long>(KZMediaTypeAnyVideo)),
                                                                          MPMediaItemPropertyMediaType));
    auto found = query.items();
    // No result means the library could not be read, which finishSync treats differently from an
    // empty list: an empty list is reconciled, a missing one is not.
    if (!found) return std::nullopt;
    std::vector<MPMediaItemPtr> musicItems = *found;
    // Compares the IDs as unsigned numbers. The fixed-width hexadecimal text made from them sorts
    // the same way, which matches the persistent ID order of the query finishSync passes to the
    // reconciliation.
    std::sort(musicItems.begin(), musicItems.end(), [](const MPMediaItemPtr& a, const MPMediaItemPtr& b) {
        return persistentIdForMediaItem(a.get()) < persistentIdForMediaItem(b.get());
    });

    std::vector<KZMediaItemPtr> items;
    for (const auto& musicItem : musicItems) {
        ValueDictionary properties;
        musicItem->enumerateValuesForProperties(
            importedMediaItemProperties(), [&](const std::string& property, const Value& rawValue, bool&) {
                const Value value = fixedMediaItemPropertyValue(rawValue, property);
                auto key = kzMediaItemPropertyForMPMediaItemProperty(property);
                if (!key) return;
                const PropertyType type = typeForProperty(property);
                // These kinds are never copied as plain values, so adding artwork to the imported
                // list would not be enough to put it on an item.
                if (type == PropertyTypeArtwork || type == PropertyTypeItemList) return;
                // Identifiers are stored as 16-digit text instead of numbers, so the full unsigned
                // 64-bit range keeps its order when compared as strings.
                if (type == PropertyTypeIdentifier) {
                    const std::string text = stringForPersistentIdNum(value);
                    if (property == MPMediaItemPropertyPersistentID) {
                        properties[KZMediaItemPropertyArtworkURL] = Value(NSURL::URLWithString("ipod-lib://" + text));
                        properties[KZMediaItemPropertyGlobalPersistentID] = Value("ipod-library://" + text);
                    }
                    properties[*key] = Value(text);
                    return;
                }
                properties[*key] = value;
            });
        properties[KZMediaItemPropertyDeviceID] = Value("KZLocalDeviceIdentifier");
        properties[KZMediaItemPropertyLocalFileLocation] = Value(static_cast<long long>(KZMediaLocalFileLocationITunes));
        KZMediaItemPtr item = KZMediaItem::mediaItemWithProperties(properties);

        const Value assetURL = properties[KZMediaItemPropertyAssetURL];
        // An absent URL and an empty one are treated alike.
        const bool noLocalFile = assetURL.isNone() || assetURL.stringValue().empty();
        const std::int64_t mediaType = properties[KZMediaItemPropertyMediaType].integerValue();
        // Movies and TV shows are left out whatever the cloud setting, although the query asks for
        // any video. An item without a local file stays only when cloud items are wanted.
        if ((!importICloudItems && noLocalFile) || (mediaType & (KZMediaTypeMovie | KZMediaTypeTVShow))) continue;
        items.push_back(item);
    }
    return items;
}

// ---- Syncing ----

std::optional<NSDate> KZiTunesImporter::lastSyncDate() const {
    const Value stored = NSUserDefaults::standardUserDefaults()->objectForKey(KZiTunesImporterLastSyncDateKey);
    if (const NSDate* date = stored.asDate()) return *date;
    return std::nullopt;
}

void KZiTunesImporter::storeSyncDate(const NSDate& date) {
    NSUserDefaults::standardUserDefaults()->setObject(Value(date), KZiTunesImporterLastSyncDateKey);
}

// Also hides earlier changes: music library changes up to this moment no longer make
// isITunesSyncNeeded return true.
void KZiTunesImporter::updateLastSyncDate() {
    storeSyncDate(NSDate::date());
}

bool KZiTunesImporter::isITunesSyncNeeded() const {
    const auto last = lastSyncDate();
    // The comparison is strict. With a sync date of 100, a change at 105 asks for a sync and one
    // at exactly 100 does not.
    return !last || musicLibrary_->lastModifiedDate() > *last;
}

bool KZiTunesImporter::startSync(bool force) {
    bool importCloud = false;
    {
        // A first look, so that a running sync ends the call before the dates are read. The lock
        // is released again before isITunesSyncNeeded asks the music library.
        std::lock_guard lock(mutex_);
        if (syncInProgress_) return false;
    }
    if (!force && !isITunesSyncNeeded()) return false;
    {
        std::lock_guard lock(mutex_);
        // Checked again because another thread may have started a sync while the lock was free.
        // Testing and setting the flag under one lock lets only one caller through.
        if (syncInProgress_) return false;
        // Set directly, since setSyncInProgress locks the same mutex, which is not recursive, and
        // would deadlock here.
        syncInProgress_ = true;
        // Copied under the lock, so changing the setting during a sync affects the next one and
        // not the one running.
        importCloud = importICloudItems_;
    }
    // Must be read before the date is stored below; afterwards a date would exist and this would
    // always be false.
    const bool firstImport = !lastSyncDate();
    const NSDate startTime = NSDate::date();
    storeSyncDate(startTime);
    // Both queued blocks hold this pointer, so the importer lives until finishSync has run.
    auto self = std::static_pointer_cast<KZiTunesImporter>(shared_from_this());
    queue_->async([self, importCloud, firstImport, startTime] {
        auto items = kzMediaItems(importCloud, firstImport);
        // The result goes back to the main queue, because finishSync reads and clears
        // changedDuringSync_ without a lock.
        DispatchQueue::main()->async([self, items = std::move(items), startTime] { self->finishSync(items, startTime); });
    });
    return true;
}

void KZiTunesImporter::finishSync(const std::optional<std::vector<KZMediaItemPtr>>& items, const NSDate& startTime) {
    // A music library that was read is handed over also when it holds no video, so the last removed
    // video leaves the library too; one that could not be read leaves the imported items as they are.
    if (items && library_) {
        library_->reconcileItems(*items, KZMediaQuery::allITunesImportedMediaItemsQuerySortedBy(KZMediaItemPropertyPersistentID));
    }
    // The start time, so that a change made while the music library was read still counts as newer.
    storeSyncDate(startTime);
    // Must come before the follow-up below, since startSync returns false while the flag is set.
    setSyncInProgress(false);
    if (changedDuringSync_) {
        // Cleared before the restart, so a change reported during the follow-up sync can set it
        // again. Several changes during one sync share this flag and bring a single follow-up.
        changedDuringSync_ = false;
        // Unforced, so it reads the music library again only if its modification date is later
        // than the start time just stored.
        startSync(false);
    }
}

void KZiTunesImporter::MPMediaLibraryChanged(const NSNotification& notification) {
    // The notification may arrive on any thread. Moving to the main queue puts this method and
    // finishSync in sequence, so a change cannot slip in between clearing the running flag and
    // testing changedDuringSync_.
    if (!DispatchQueue::isMainThread()) {
        auto self = std::static_pointer_cast<KZiTunesImporter>(shared_from_this());
        DispatchQueue::main()->async([self, notification] { self->MPMediaLibraryChanged(notification); });
        return;
    }
    if (syncInProgress()) {
        // A startSync call made now would be refused, so the change is remembered for finishSync
        // to act on.
        changedDuringSync_ = true;
        return;
    }
    startSync(false);
}

bool KZiTunesImporter::syncInProgress() const {
    std::lock_guard lock(mutex_);
    return syncInProgress_;
}

// Only changes the flag: setting it to true starts no sync but makes startSync refuse until it is
// false again.
void KZiTunesImporter::setSyncInProgress(bool value) {
    std::lock_guard lock(mutex_);
    syncInProgress_ = value;
}

bool KZiTunesImporter::importICloudItems() const {
    std::lock_guard lock(mutex_);
    return importICloudItems_;
}

// Takes effect with the next sync that starts and does not start one itself. Items already
// imported stay as they are until then.
void KZiTunesImporter::setImportICloudItems(bool value) {
    std::lock_guard lock(mutex_);
    importICloudItems_ = value;
}
