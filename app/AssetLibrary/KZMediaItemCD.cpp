/*
 * Presents a Core Data object as a media item by translating media property keys to attribute
 * names. The static functions do the work on a bare managed object, and an instance forwards to
 * them with the object it holds. A read looks for a backing attribute first and then for a value
 * computed from artwork URLs, groups or share events; writes reach only attributes. Instances made
 * by the init functions are entered in the notification pool of their object's context, if there
 * is one, and leave it on destruction. Without a managed object, reads give an empty value and
 * writes do nothing.
 */
#include "app/AssetLibrary/KZMediaItemCD.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaLibraryCDGuardedCalls.h"
#include "app/AssetLibrary/KZMediaLibraryNotificationPool.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareEventsCD.h"
#include "app/AssetLibrary/KZMediaStoreValueRules.h"
#include "platform/coredata/ns_managed_object_context.h"

namespace {

using AttributeMap = KZMediaStoreValueRules::AttributeMap;
using KZMediaStoreValueRules::lookUp;
using KZMediaStoreValueRules::relatedObjects;

// The one list that decides which properties are stored: an entry here makes a property readable,
// writable and updatable through the functions below. The attribute is not always named after the
// key; the description is held in "itemDescription" and the asset URL in "playbackUrl". Each
// attribute appears once, which lets the map be inverted without losing entries. A new property
// whose text is a URL must also be added to isURLProperty, or it will be read back as plain text.
const AttributeMap& attributeMap() {
    static const AttributeMap map = {
        {KZMediaItemPropertyAlbumArtist, "albumArtist"},
        {KZMediaItemPropertyAlbumArtistPersistentID, "albumArtistPersistentId"},
        {KZMediaItemPropertyAlbumPersistentID, "albumPersistentId"},
        {KZMediaItemPropertyAlbumTitle, "albumTitle"},
        {KZMediaItemPropertyAlbumTrackCount, "albumTrackCount"},
        {KZMediaItemPropertyAlbumTrackNumber, "albumTrackNumber"},
        {KZMediaItemPropertyArtist, "artist"},
        {KZMediaItemPropertyArtistArtworkURL, "artistArtworkUrl"},
        {KZMediaItemPropertyArtistPersistentID, "artistPersistentId"},
        {KZMediaItemPropertyArtworkURL, "artworkUrl"},
        {KZMediaItemPropertyAssetFileName, "assetFileName"},
        {KZMediaItemPropertyAssetFileSize, "assetFileSize"},
        {KZMediaItemPropertyAudioBitRate, "audioBitRate"},
        {KZMediaItemPropertyAudioChannelCount, "audioChannelCount"},
        {KZMediaItemPropertyAudioCodecs, "audioCodecs"},
        {KZMediaItemPropertyAudioProfile, "audioProfile"},
        {KZMediaItemPropertyAudioProfileLevel, "audioProfileLevel"},
        {KZMediaItemPropertyAudioSampleFormat, "audioSampleFormat"},
        {KZMediaItemPropertyAudioSampleRate, "audioSampleRate"},
        {KZMediaItemPropertyComposer, "composer"},
        {KZMediaItemPropertyComposerPersistentID, "composerPersistentId"},
        {KZMediaItemPropertyContainerBitRate, "containerBitRate"},
        {KZMediaItemPropertyContainerFileType, "containerFileType"},
        {KZMediaItemPropertyDeviceID, "deviceId"},
        {KZMediaItemPropertyDiscCount, "discCount"},
        {KZMediaItemPropertyDiscNumber, "discNumber"},
        {KZMediaItemPropertyFlags, "flags"},
        {KZMediaItemPropertyGenre, "genre"},
        {KZMediaItemPropertyGenrePersistentID, "genrePersistentId"},
        {KZMediaItemPropertyGlobalPersistentID, "globalPersistentId"},
        {KZMediaItemPropertyIsCompilation, "isCompilation"},
        {KZMediaItemPropertyDescription, "itemDescription"},
        {KZMediaItemPropertyLastModificationDate, "lastModificationDate"},
        {KZMediaItemPropertyLastPlayedDate, "lastPlayedDate"},
        {KZMediaItemPropertyLastPlayedPosition, "lastPlayedPosition"},
        {KZMediaItemPropertyLibraryInsertionDate, "libraryInsertionDate"},
        {KZMediaItemPropertyLocalFileLocation, "localFileLocation"},
        {KZMediaItemPropertyLocalFileOrigin, "localFileOrigin"},
        {KZMediaItemPropertyMediaType, "mediaType"},
        {KZMediaItemPropertyPersistentID, "persistentId"},
        {KZMediaItemPropertyPlaybackDuration, "playbackDuration"},
        {KZMediaItemPropertyAssetURL, "playbackUrl"},
        {KZMediaItemPropertyPlayCount, "playCount"},
        {KZMediaItemPropertyPodcastPersistentID, "podcastPersistentId"},
        {KZMediaItemPropertyPodcastTitle, "podcastTitle"},
        {KZMediaItemPropertyReleaseDate, "releaseDate"},
        {KZMediaItemPropertySharedMaster, "sharedMaster"},
        {KZMediaItemPropertyShareState, "shareState"},
        {KZMediaItemPropertyShareURL, "shareUrl"},
        {KZMediaItemPropertyTitle, "title"},
        {KZMediaItemPropertyVideoBFrameLevel, "videoBFrameLevel"},
        {KZMediaItemPropertyVideoBitRate, "videoBitRate"},
        {KZMediaItemPropertyVideoCodecs, "videoCodecs"},
        {KZMediaItemPropertyVideoFrameRate, "videoFrameRate"},
        {KZMediaItemPropertyVideoHeight, "videoHeight"},
        {KZMediaItemPropertyVideoProfile, "videoProfile"},
        {KZMediaItemPropertyVideoProfileLevel, "videoProfileLevel"},
        {KZMediaItemPropertyVideoWidth, "videoWidth"},
        {KZMediaItemPropertyLastSharedFromDate, "lastSharedFromDate"},
        {KZMediaItemPropertyLastSharedToDate, "lastSharedToDate"},
        {KZMediaItemPropertyMediaSource, "mediaSource"},
    };
    return map;
}

const AttributeMap& inverseMap() {
    static const AttributeMap map = KZMediaStoreValueRules::invertedMap(attributeMap());
    return map;
}

// Properties worked out from other data when read. Setting one is silently ignored, since there is
// no attribute to take the value.
const std::unordered_set<std::string>& nonBackedProperties() {
    static const std::unordered_set<std::string> keys = {KZMediaItemPropertyArtwork, KZMediaItemPropertyArtistArtwork,
                                                         KZMediaItemPropertyGroupIDs, KZMediaItemPropertyGroupNames};
    return keys;
}

// Leads from an item's list property to the property of a single group that the list is made of.
const AttributeMap& groupMembershipMap() {
    static const AttributeMap map = {{KZMediaItemPropertyGroupNames, KZMediaItemGroupPropertyName},
                                     {KZMediaItemPropertyGroupIDs, KZMediaItemGroupPropertyPersistentID}};
    return map;
}

// Both directions of sharing lead to the same participant property, so this map cannot be turned
// round to find the item property.
const AttributeMap& participantMap() {
    static const AttributeMap map = {{KZMediaItemPropertySharedToIDs, KZMediaShareParticipantPropertyID},
                                     {KZMediaItemPropertySharedFromIDs, KZMediaShareParticipantPropertyID}};
    return map;
}

// The normalized twin of the attributes that have one.
const AttributeMap& normalizedTwins() {
    // Keyed by attribute name, not by property key, so look up the attribute first. These three
    // are the attributes for which a write is also given the name of a second, normalized
    // attribute.
    static const AttributeMap map = {{"title", "normalizedTitle"},
                                     {"albumTitle", "normalizedAlbumTitle"},
                                     {"podcastTitle", "normalizedPodcastTitle"}};
    return map;
}


bool isURLProperty(const std::string& key) {
    return key == KZMediaItemPropertyArtworkURL || key == KZMediaItemPropertyArtistArtworkURL ||
           key == KZMediaItemPropertyAssetURL || key == KZMediaItemPropertyShareURL;
}

// An attribute-backed property: its attribute, its place in the list of backed attributes, and
// whether its stored text reads as a URL.
struct BackedProperty {
    // Points into the static attributeMap(), which is not changed after it is built, so the
    // pointer stays good for the life of the program.
    const std::string* attribute;
    // Runs from 0 without gaps and serves as the position in the vector of backedAttributeIndexes.
    // It follows the order in which the map is walked, so it has no meaning outside the running
    // process.
    std::size_t ordinal;
    bool url;
};

const std::unordered_map<std::string, BackedProperty>& backedProperties() {
    static const auto properties = [] {
        std::unordered_map<std::string, BackedProperty> made;
        // The size is read before the entry goes in, so the first property gets ordinal 0, the
        // second 1, and so on.
        for (const auto& [key, attribute] : attributeMap()) made.emplace(key, BackedProperty{&attribute, made.size(), isURLProperty(key)});
        return made;
    }();
    return properties;
}

// The attribute index in an entity of each backed property by ordinal (none where the entity lacks the
// attribute). Resolved once per thread for the entity last asked for; the entity is held, so its address
// cannot come back as another entity's.
const std::vector<std::optional<std::size_t>>& backedAttributeIndexes(const NSEntityDescriptionPtr& entity) {
    // Being per thread, the cache needs no lock. It remembers a single entity, so a thread that
    // alternates between two entities rebuilds the list at each switch, and the returned reference
    // holds another entity's indexes after such a call.
    thread_local NSEntityDescriptionPtr resolvedEntity;
    thread_local std::vector<std::optional<std::size_t>> indexes;
    if (resolvedEntity != entity) {
        // Clears the previous entity's indexes and gives every ordinal a slot, so callers can
        // index by ordinal directly.
        indexes.assign(backedProperties().size(), std::nullopt);
        for (const auto& [key, property] : backedProperties()) indexes[property.ordinal] = entity->attributeIndex(*property.attribute);
        resolvedEntity = entity;
    }
    return indexes;
}

// The object's value of a backed attribute, as KZMediaStoreValueRules::attributeValue reads it.
Value backedAttributeValue(const NSManagedObjectPtr& object, const BackedProperty& property) {
    const auto& index = backedAttributeIndexes(object->entity())[property.ordinal];
    // Reading by position avoids a lookup by name for each value. An entity without the attribute
    // is asked by name instead.
    return index ? object->valueForAttributeAtIndex(*index) : object->valueForKey(*property.attribute);
}

// Accepts a null object and one without an entity and answers false for both, so callers need no
// check of their own.
bool isMediaItem(const NSManagedObjectPtr& object) {
    return object && object->entity() && object->entity()->name() == "MediaItem";
}

// Each group reached through the item's entries, once per entry.
std::vector<NSManagedObjectPtr> groupsOfItem(const NSManagedObjectPtr& object) {
    std::vector<NSManagedObjectPtr> groups;
    if (!isMediaItem(object)) return groups;
    for (const auto& entry : relatedObjects(object, "groupEntries")) {
        // An entry whose group is unset is skipped. Two entries that lead to the same group yield
        // it twice; removing repeats is left to the caller.
        if (auto group = KZMediaStoreValueRules::attributeValue(entry, "group").asObjectOf<NSManagedObject>()) {
            groups.push_back(group);
        }
    }
    return groups;
}

const std::string* normalizedTwinOf(const std::string& attribute) {
    auto twin = normalizedTwins().find(attribute);
    return twin == normalizedTwins().end() ? nullptr : &twin->second;
}

}  // namespace

// Only stores the object. Entering the item in a pool is left to the init functions, because the
// pool takes a shared pointer and none exists while the constructor runs.
KZMediaItemCD::KZMediaItemCD(Token, NSManagedObjectPtr managedObject) : managedObject_(std::move(managedObject)) {}

// An item that was disconnected, or that never got a pool, returns at once and leaves the pool
// alone.
KZMediaItemCD::~KZMediaItemCD() {
    if (!managedObject_ || !pool_) return;
    // The object is moved into a local first: the item is already detached when the pool is
    // called, while the local keeps the object alive to supply its ID. The pool gets the raw
    // pointer because no shared pointer to this item can be had any more.
    NSManagedObjectPtr object = std::move(managedObject_);
    pool_->removeEntity(this, object->objectID());
}

KZMediaItemCDPtr KZMediaItemCD::initWithManagedObject(const NSManagedObjectPtr& managedObject) {
    return initWithManagedObject(managedObject, ValueDictionary());
}

KZMediaItemCDPtr KZMediaItemCD::initWithManagedObject(const NSManagedObjectPtr& managedObject,
                                                      const ValueDictionary& properties) {
    auto item = std::make_shared<KZMediaItemCD>(Token{}, managedObject);
    // The initial values are written before the item joins the pool. With a null object this call
    // does nothing, and the result is an item without backing or pool.
    setPropertiesInManagedObject(properties, managedObject);
    if (!managedObject) return item;
    // Only a pool that already exists is used. Without one pool_ stays empty, and the destructor
    // then has nothing to undo.
    item->pool_ = KZMediaLibraryNotificationPool::existingPoolForContext(managedObject->managedObjectContext());
    if (item->pool_) item->pool_->addEntity(item, managedObject->objectID());
    return item;
}

std::vector<KZMediaItemPtr> KZMediaItemCD::initWithManagedObjects(const std::vector<NSManagedObjectPtr>& managedObjects) {
    return initWithManagedObjects(managedObjects, {});
}

std::vector<KZMediaItemCDPtr> KZMediaItemCD::prepareItems(const NSCachedRows& cached) {
    std::vector<KZMediaItemCDPtr> items;
    items.reserve(cached.prepared.size());
    for (const auto& object : cached.prepared) {
        // A null object keeps its place as a null item, so that index i here still matches row i
        // when the items are handed to initWithManagedObjects. The items made here have no pool
        // yet, which is what that function checks before it reuses one.
        items.push_back(object ? std::make_shared<KZMediaItemCD>(Token{}, object) : nullptr);
    }
    return items;
}

// Builds the items in the order of the objects, using prepared ones where possible, and enters
// them in the pool in one call at the end.
std::vector<KZMediaItemPtr> KZMediaItemCD::initWithManagedObjects(const std::vector<NSManagedObjectPtr>& managedObjects,
                                                                  const std::vector<KZMediaItemCDPtr>& prepared) {
    std::vector<KZMediaItemCDPtr> made;
    std::vector<KZMediaEntityPtr> entities;
    made.reserve(managedObjects.size());
    entities.reserve(managedObjects.size());
    for (std::size_t i = 0; i < managedObjects.size(); ++i) {
        // The prepared list may be shorter than the objects: with five objects and three prepared
        // items, the last two are made afresh.
        KZMediaItemCDPtr ahead = i < prepared.size() ? prepared[i] : nullptr;
        // An item that already has a pool is in use elsewhere under its own object, so it is not
        // taken over; a new one is made instead.
        if (ahead && !ahead->pool_) {
            // The object passed in wins over the one the item was prepared with, since the pool is
            // given managedObjects[i] for this item.
            if (ahead->managedObject_ != managedObjects[i]) ahead->managedObject_ = managedObjects[i];
            made.push_back(std::move(ahead));
        } else {
            made.push_back(std::make_shared<KZMediaItemCD>(Token{}, managedObjects[i]));
        }
        entities.push_back(made.back());
    }
    auto pools = KZMediaLibraryNotificationPool::addEntitiesToNotificationPool(entities, managedObjects);
    // Pools come back in the order of the entities, so the index ties each to its item. Storing it
    // is what lets the destructor take the item out again.
    for (std::size_t i = 0; i < pools.size(); ++i) made[i]->pool_ = std::move(pools[i]);
    return {made.begin(), made.end()};
}

Value KZMediaItemCD::valueForProperty(const std::string& key) const {
    Value value = valueForPropertyInManagedObject(key, managedObject_);
    // Only URLs are filtered; every other value is handed on as read, without a copy.
    if (value.isURL()) return filteredValueForProperty(key, value);
    return value;
}

// Skips the write when the stored value already equals the new one, which spares the object a
// needless change. A current value that is empty or null does not count as equal, so writing null
// over null still reaches the store rules. The comparison uses the value before URL filtering.
void KZMediaItemCD::setValue(const Value& value, const std::string& key) {
    Value current = valueForPropertyInManagedObject(key, managedObject_);
    bool equal = !current.isNone() && !current.isNull() && current == value;
    if (!equal) setValueForPropertyInManagedObject(value, key, managedObject_);
}

// From here on reads give an empty value, writes are ignored, isValid() is false and the
// destructor no longer calls the pool.
void KZMediaItemCD::disconnectManagedObject() { managedObject_.reset(); }

// Finds the queue on which the item's stored data belongs. An item of another kind, or one without
// an object or context, gives null.
DispatchQueuePtr KZMediaItemCD::contextQueueOfItem(const KZMediaItem& item) {
    if (const auto* stored = dynamic_cast<const KZMediaItemCD*>(&item)) {
        auto context = stored->managedObject_ ? stored->managedObject_->managedObjectContext() : nullptr;
        return context ? context->queue() : nullptr;
    }
    if (const auto* merged = dynamic_cast<const KZMediaItemVirtual*>(&item)) {
        // A merged item may hold copies from several places. The first copy that leads to a queue
        // decides, and null copies and those without a context are passed over.
        for (const auto& copy : merged->items()) {
            if (auto queue = copy ? contextQueueOfItem(*copy) : nullptr) return queue;
        }
    }
    return nullptr;
}

// A disconnected item is invalid without the store being asked, because the first operand already
// settles it.
bool KZMediaItemCD::isValid() const {
    // The store is asked: an object not yet loaded whose row is gone is no longer valid.
    return managedObject_ && KZMediaLibraryCDUtils_IsValidManagedObject(managedObject_);
}

// Gives no value for the computed properties, such as artwork and group names, as well as for
// unknown keys.
std::optional<std::string> KZMediaItemCD::managedObjectAttributeForMediaItemProperty(const std::string& key) {
    return lookUp(attributeMap(), key);
}

std::optional<std::string> KZMediaItemCD::mediaItemPropertyForManagedObjectAttribute(const std::string& attribute) {
    return lookUp(inverseMap(), attribute);
}

bool KZMediaItemCD::isAttributeBackedMediaItemProperty(const std::string& key) {
    return lookUp(attributeMap(), key).has_value();
}

bool KZMediaItemCD::isURLValuedProperty(const std::string& key) { return isURLProperty(key); }

bool KZMediaItemCD::isNonBackedMediaItemProperty(const std::string& key) { return nonBackedProperties().count(key) > 0; }

bool KZMediaItemCD::isMediaItemGroupMembershipProperty(const std::string& key) {
    return lookUp(groupMembershipMap(), key).has_value();
}

std::optional<std::string> KZMediaItemCD::mediaGroupPropertyForMediaItemGroupMembershipProperty(const std::string& key) {
    return lookUp(groupMembershipMap(), key);
}

bool KZMediaItemCD::isMediaItemShareParticipantProperty(const std::string& key) {
    return lookUp(participantMap(), key).has_value();
}

std::optional<std::string> KZMediaItemCD::mediaShareParticipantPropertyForMediaItemShareParticpantProperty(
    const std::string& key) {
    return lookUp(participantMap(), key);
}

// Attribute-backed keys are tried first with a single hash lookup, so ordinary reads do not pass
// through the string comparisons below. URLs are returned unfiltered here; valueForProperty
// applies the filter.
Value KZMediaItemCD::valueForPropertyInManagedObject(const std::string& key, const NSManagedObjectPtr& object) {
    if (!object) return Value();
    if (const auto backed = backedProperties().find(key); backed != backedProperties().end()) {
        Value value = backedAttributeValue(object, backed->second);
        // The store keeps URLs as text, so they are turned into NSURL on the way out. A null or
        // empty value is not a string and is returned as it is.
        if (backed->second.url && value.isString()) return Value(NSURL::URLWithString(*value.asString()));
        return value;
    }
    if (key == KZMediaItemPropertyArtwork) {
        return Value(artworkForURLPropertyInManagedObject(KZMediaItemPropertyArtworkURL, object));
    } else if (key == KZMediaItemPropertyArtistArtwork) {
        return Value(artworkForURLPropertyInManagedObject(KZMediaItemPropertyArtistArtworkURL, object));
    } else if (key == KZMediaItemPropertyGroupNames) {
        Value::Array names;
        // An item without groups gives an empty array, not an empty value.
        for (const auto& name : resolveGroupNamesForManagedObject(object)) names.emplace_back(name);
        return Value(std::move(names));
    } else if (key == KZMediaItemPropertyGroupIDs) {
        Value::Array ids;
        for (const auto& id : resolveGroupIDsForManagedObject(object)) ids.emplace_back(id);
        return Value(std::move(ids));
    } else if (key == KZMediaItemPropertyShareFromEvents || key == KZMediaItemPropertyShareToEvents) {
        return resolveShareEventsForManagedObject(object, key);
    }
    // A key with neither an attribute nor a branch above reads as an empty value rather than as an
    // error.
    return Value();
}

// Writes without comparing. A missing object, a computed property and an unknown key are all
// ignored without a sign to the caller; use updateValueForPropertyInManagedObject to learn whether
// something was written.
void KZMediaItemCD::setValueForPropertyInManagedObject(const Value& value, const std::string& key,
                                                       const NSManagedObjectPtr& object) {
    if (!object || isNonBackedMediaItemProperty(key)) return;
    auto attribute = managedObjectAttributeForMediaItemProperty(key);
    if (!attribute) return;
    // The twin is null for most attributes. For the title property the attribute is "title" and
    // the twin "normalizedTitle", so both names go to the store rules together.
    KZMediaStoreValueRules::writeStoredValue(object, *attribute, value, normalizedTwinOf(*attribute));
}

void KZMediaItemCD::setPropertiesInManagedObject(const ValueDictionary& properties, const NSManagedObjectPtr& object) {
    if (!object) return;
    for (const auto& [key, value] : properties) setValueForPropertyInManagedObject(value, key, object);
}

void KZMediaItemCD::setPropertiesInManagedObject(const KZMediaAdjustedProperties& properties,
                                                 const NSManagedObjectPtr& object) {
    if (!object) return;
    properties.forEach([&](const std::string& key, const Value& value) { setValueForPropertyInManagedObject(value, key, object); });
}

// Writes only when the stored value differs from the reported one, and returns true only if it
// wrote. Null objects and properties without an attribute give false.
bool KZMediaItemCD::updateValueForPropertyInManagedObject(const Value& value, const std::string& key,
                                                          const NSManagedObjectPtr& object) {
    if (!object) return false;
    // The non-backed properties have no attribute.
    const auto backed = backedProperties().find(key);
    if (backed == backedProperties().end()) return false;
    const std::string& attribute = *backed->second.attribute;
    // As KZMediaStoreValueRules::updateStoredValue, with the stored value read by position.
    const Value storedURL = value.isURL() ? KZMediaStoreValueRules::storedFormOfValue(value) : Value();
    // URLs are stored as text, so a URL is compared in its stored form; compared directly with
    // that text, an unchanged URL could look like a change. Other values are bound by reference
    // and not copied, and storedURL is a named local so that the reference stays valid.
    const Value& reported = value.isURL() ? storedURL : value;
    if (KZMediaStoreValueRules::storedValueCountsAsEqual(backedAttributeValue(object, backed->second), reported)) return false;
    // The original value is passed, not the stored form used for comparing, so this write takes
    // the same path as setValueForPropertyInManagedObject.
    KZMediaStoreValueRules::writeStoredValue(object, attribute, value, normalizedTwinOf(attribute));
    return true;
}

bool KZMediaItemCD::updatePropertiesInManagedObject(const ValueDictionary& properties,
                                                    const NSManagedObjectPtr& object) {
    if (!object) return false;
    bool written = false;
    // With |= the update runs for every property. A short-circuiting || would stop at the first
    // one written: if the second of three had changed, the third would never be looked at.
    for (const auto& [key, value] : properties) written |= updateValueForPropertyInManagedObject(value, key, object);
    return written;
}

bool KZMediaItemCD::updatePropertiesInManagedObject(const KZMediaAdjustedProperties& properties,
                                                    const NSManagedObjectPtr& object) {
    if (!object) return false;
    bool written = false;
    properties.forEach([&](const std::string& key, const Value& value) {
        // Collects the result in the same non-short-circuiting way, so the remaining properties
        // are still updated after the first write.
        written |= updateValueForPropertyInManagedObject(value, key, object);
    });
    return written;
}

// Returns null only when the URL key has no attribute. Otherwise there is an artwork even without
// a usable URL; it then refers to an empty NSURL and has the placeholder image.
KZArtworkPtr KZMediaItemCD::artworkForURLPropertyInManagedObject(const std::string& urlKey,
                                                                 const NSManagedObjectPtr& object) {
    auto attribute = managedObjectAttributeForMediaItemProperty(urlKey);
    if (!attribute) return nullptr;
    NSURL url;
    Value stored = KZMediaStoreValueRules::attributeValue(object, *attribute);
    if (stored.isString() && !stored.asString()->empty()) {
        // The filter is applied here because the text is read straight from the attribute and does
        // not pass through valueForProperty. If the filter's result is not a URL, url stays empty.
        Value filtered = filteredValueForProperty(urlKey, Value(NSURL::URLWithString(*stored.asString())));
        if (const NSURL* filteredURL = filtered.asURL()) url = *filteredURL;
    }
    return KZArtwork::initByReferencingURL(url, KZMediaLibrary::placeholderImageNamed("tile-empty-video"));
}

std::vector<std::string> KZMediaItemCD::resolveGroupNamesForManagedObject(const NSManagedObjectPtr& object) {
    std::vector<std::string> names;
    for (const auto& group : groupsOfItem(object)) {
        Value name = KZMediaStoreValueRules::attributeValue(group, "name");
        // Names are listed once, in the order they are first met. Two different groups with the
        // same name therefore give one entry, so this list need not line up with the list of IDs.
        if (name.isString() && std::find(names.begin(), names.end(), *name.asString()) == names.end()) {
            names.push_back(*name.asString());
        }
    }
    return names;
}

std::vector<std::string> KZMediaItemCD::resolveGroupIDsForManagedObject(const NSManagedObjectPtr& object) {
    std::vector<std::string> ids;
    for (const auto& group : groupsOfItem(object)) {
        Value id = KZMediaStoreValueRules::attributeValue(group, "persistentId");
        // Repeats are kept: two entries for one group give its ID twice. Groups whose ID is not a
        // string are left out.
        if (id.isString()) ids.push_back(*id.asString());
    }
    return ids;
}

Value KZMediaItemCD::resolveShareEventsForManagedObject(const NSManagedObjectPtr& object, const std::string& shareProp) {
    // Any key other than the share-from one is treated as share-to; the caller passes only these
    // two.
    bool from = shareProp == KZMediaItemPropertyShareFromEvents;
    auto events = relatedObjects(object, from ? "shareFromEvents" : "shareToEvents");
    // No events gives an empty value, unlike the group lists, which give an empty array.
    if (events.empty()) return Value();
    Value::Array result;
    for (const auto& event : events) {
        // The two directions have wrapper classes of their own, so the flag that chose the
        // relationship must also choose the wrapper.
        if (from) {
            result.emplace_back(KZMediaShareFromEventCD::initWithMediaShareFromEvent(event));
        } else {
            result.emplace_back(KZMediaShareToEventCD::initWithMediaShareToEvent(event));
        }
    }
    return Value(std::move(result));
}
