// The rules that adjust reported item and group properties before they are written into the store:
// which dates order the recent lists, dates that only move forward, and reported values that must not
// overwrite stored ones.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "app/AssetLibrary/KZMediaAdjustedProperties.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaItemGroupCD.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaLibraryPropertyEnumerations.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "app/Device/KZDeviceManager.h"

namespace {

// The registered device's type bits; 0 for an empty id or a device the registry does not know.
unsigned deviceTypeForIdentifier(const Value& identifier) {
    const std::string id = identifier.isString() ? *identifier.asString() : std::string();
    if (id.empty()) return 0;
    const KZDevicePtr device = KZDeviceManager::deviceManager()->deviceForIdentifier(id);
    return device ? device->type() : 0;
}

// A missing key and a value of another type both give nullopt, so the rules treat a null date as
// if none had been reported.
std::optional<NSDate> dateIn(const KZMediaAdjustedProperties& properties, const char* key) {
    const Value* found = properties.find(key);
    if (!found || !found->isDate()) return std::nullopt;
    return *found->asDate();
}

// A missing key gives 0, which has no share-state or media-type bit set and sends an item without
// a location to the default case of adjustLocalItem.
std::int64_t integerIn(const KZMediaAdjustedProperties& properties, const char* key) {
    const Value* found = properties.find(key);
    return found ? found->integerValue() : 0;
}

// Music-library items get fixed dates just after the reference date, by kind, so that newest-first
// lists show them after every item with a real date.
NSDate musicLibraryDateForMediaType(std::int64_t mediaType) {
    // The order is the priority, because the first bit found wins: a media type with both the TV
    // show and the music bit gets 1 second, not 5. Reordering the rows changes the date of items
    // that carry several bits.
    static const std::initializer_list<std::pair<std::int64_t, double>> kinds = {
        {KZMediaTypeTVShow, 1},       {KZMediaTypeMovie, 2},         {KZMediaTypeAudioBook, 3},
        {KZMediaTypePodcast, 4},      {KZMediaTypeMusic, 5},         {KZMediaTypeAudioITunesU, 7},
        {KZMediaTypeVideoITunesU, 8}, {KZMediaTypeVideoPodcast, 9}, {KZMediaTypeMusicVideo, 10},
    };
    for (const auto& [bit, seconds] : kinds) {
        if (mediaType & bit) return NSDate::dateWithTimeIntervalSinceReferenceDate(seconds);
    }
    return NSDate::dateWithTimeIntervalSinceReferenceDate(0);
}

void setBothDates(KZMediaAdjustedProperties& properties, const NSDate& date) {
    properties.set(KZMediaItemPropertyLibraryInsertionDate, Value(date));
    properties.set(KZMediaItemPropertyLastModificationDate, Value(date));
}

// Needs a release date when forUpdate is false, since the camera-roll case dereferences it;
// applyReconciliationRules provides one by falling back to the current time.
void adjustLocalItem(KZMediaAdjustedProperties& result, bool forUpdate, const NSDate& now, const std::optional<NSDate>& release,
                     const Value& operationTags) {
    const std::int64_t location = integerIn(result, KZMediaItemPropertyLocalFileLocation);
    if (forUpdate) {
        // The camera roll's titles are generated; a title the user gave the item is kept.
        if (location == KZMediaLocalFileLocationCameraRoll) result.erase(KZMediaItemPropertyTitle);
        return;
    }
    switch (location) {
        case KZMediaLocalFileLocationAppSandboxImports:
            setBothDates(result, now);
            break;
        case KZMediaLocalFileLocationITunes:
            setBothDates(result, musicLibraryDateForMediaType(integerIn(result, KZMediaItemPropertyMediaType)));
            break;
        case KZMediaLocalFileLocationCameraRoll:
            setBothDates(result, *release);
            // Replaces even a reported count, so a reported 0 becomes 1. Under the initial-import
            // tag the reported count stays.
            if (!KZMediaLibraryPropertyEnumerations::initialImportOperationTagValueFromOperationTags(operationTags)) {
                result.set(KZMediaItemPropertyPlayCount, Value(1));
            }
            break;
        default:
            // Reported dates win here, and each missing one is filled on its own: a report with
            // only an insertion date of March 1 keeps it and gets the current time as modification
            // date.
            result.setIfMissing(KZMediaItemPropertyLibraryInsertionDate, Value(now));
            result.setIfMissing(KZMediaItemPropertyLastModificationDate, Value(now));
            break;
    }
}

// On a set, release always holds a value, so the item ends up with an insertion date. On an update
// that reports neither date, none is made up.
void adjustPeerItem(KZMediaAdjustedProperties& result, const std::optional<NSDate>& release) {
    if (!dateIn(result, KZMediaItemPropertyLibraryInsertionDate) && release) {
        result.set(KZMediaItemPropertyLibraryInsertionDate, Value(*release));
    }
    result.erase(KZMediaItemPropertyLastModificationDate);
}

// The comparison is strict and needs a date on both sides: equal dates, nothing stored or a
// reported non-date give false, and the reported value then stays.
bool storedDateIsLater(const std::string& dateKey, const Value& reported, const NSManagedObjectPtr& mediaItem) {
    if (!reported.isDate()) return false;
    const Value stored = KZMediaItemCD::valueForPropertyInManagedObject(dateKey, mediaItem);
    return stored.isDate() && *stored.asDate() > *reported.asDate();
}

// Removes the reported date when the item's stored date is later.
void dropDateOlderThanStored(const char* dateKey, KZMediaAdjustedProperties& properties,
                             const NSManagedObjectPtr& mediaItem) {
    const Value* reported = properties.find(dateKey);
    if (reported && storedDateIsLater(dateKey, *reported, mediaItem)) {
        properties.erase(dateKey);
    }
}

// Works on the report in place: each reported value is read before the rules change its key.
void adjustCloudOrWebItem(KZMediaAdjustedProperties& result, bool cloud, const NSManagedObjectPtr& managedObject) {
    // The reported modification date is never used; the key comes back only at the end, with a
    // date derived from insertion and last play.
    result.erase(KZMediaItemPropertyLastModificationDate);
    std::optional<NSDate> inserted = dateIn(result, KZMediaItemPropertyLibraryInsertionDate);
    // Read before the sharing rules may erase the key, so the last play of an item shared to the
    // user still counts towards the modification date although the play date itself is dropped.
    const std::optional<NSDate> played = dateIn(result, KZMediaItemPropertyLastPlayedDate);

    if (cloud) {
        // In the tests' values, 4 (shared with me) drops the playback keys, while 5 (also marked
        // not shared) keeps them.
        const std::int64_t shareState = integerIn(result, KZMediaItemPropertyShareState);
        // Playback state of an item shared to the user is the user's own, not the sharer's.
        if ((shareState & KZMediaShareStateSharedWithMe) && !(shareState & KZMediaShareStateNotShared)) {
            for (const char* key : {KZMediaItemPropertyLastPlayedPosition, KZMediaItemPropertyLastPlayedDate,
                                    KZMediaItemPropertyPlayCount}) {
                result.erase(key);
            }
        }
        if (shareState & KZMediaShareStateSharedWithMe) {
            dropDateOlderThanStored(KZMediaItemPropertyLastSharedFromDate, result, managedObject);
        }
        if (shareState & KZMediaShareStateSharedByMe) {
            dropDateOlderThanStored(KZMediaItemPropertyLastSharedToDate, result, managedObject);
        }
    }

    // Looks at the report itself, not at the fallback release date from applyReconciliationRules,
    // so a cloud or web item without dates gets no insertion date even on a set.
    if (!inserted) {
        if (auto release = dateIn(result, KZMediaItemPropertyReleaseDate)) {
            inserted = release;
            result.set(KZMediaItemPropertyLibraryInsertionDate, Value(*release));
        }
    }

    // The later of the two dates is used: inserted March 1 and played May 10 gives May 10, while
    // inserted June 1 with the same play gives June 1.
    std::optional<NSDate> modified = inserted;
    if (played && (!modified || *played > *modified)) modified = played;
    if (!modified) return;
    const Value stored =
        KZMediaItemCD::valueForPropertyInManagedObject(KZMediaItemPropertyLastModificationDate, managedObject);
    // With the key left out, the report cannot move a later stored date back; an equal date is
    // written again.
    if (stored.isDate() && *stored.asDate() > *modified) return;
    result.set(KZMediaItemPropertyLastModificationDate, Value(*modified));
}

}  // namespace

// The first matching type bit decides, so a device type with several bits gets one set of rules. A
// type named in no branch, or 0 for an unknown device, leaves the result as reported.
void KZMediaLibraryCDUtils::applyReconciliationRules(KZMediaAdjustedProperties& result, bool forUpdate,
                                                     const NSManagedObjectPtr& managedObject, const Value& operationTags) {
    const Value* device = result.find(KZMediaItemPropertyDeviceID);
    const unsigned deviceType = deviceTypeForIdentifier(device ? *device : Value());
    // Taken once, so that both dates of one call, and a release date filled in from it, are
    // identical.
    const NSDate now = NSDate::date();
    std::optional<NSDate> release = dateIn(result, KZMediaItemPropertyReleaseDate);
    // The fallback stays in this variable and is not written as a release date. Updates get none,
    // so they cannot redate an existing item to the current time.
    if (!release && !forUpdate) release = now;

    if (deviceType & KZDeviceType_Local) {
        adjustLocalItem(result, forUpdate, now, release, operationTags);
    } else if (deviceType & KZDeviceType_Facebook) {
        if (!forUpdate) setBothDates(result, *release);
    } else if (deviceType & (KZDeviceType_PC | KZDeviceType_Mobile | KZDeviceType_Ruzizo)) {
        adjustPeerItem(result, release);
    } else if (deviceType & (KZDeviceType_Cloud | KZDeviceType_Web)) {
        adjustCloudOrWebItem(result, (deviceType & KZDeviceType_Cloud) != 0, managedObject);
    }
}

ValueDictionary KZMediaLibraryCDUtils::modifiedReconciliationPropertiesFromProperties(
    const ValueDictionary& properties, bool forUpdate, const NSManagedObjectPtr& managedObject, const Value& operationTags) {
    KZMediaAdjustedProperties result(properties);
    applyReconciliationRules(result, forUpdate, managedObject, operationTags);
    return result.dictionary();
}

ValueDictionary KZMediaLibraryCDUtils::ensureDateMovingForwardForProperty(const std::string& dateKey,
                                                                          const ValueDictionary& properties,
                                                                          ValueDictionary dictionary,
                                                                          const NSManagedObjectPtr& mediaItem) {
    // The date is looked up in properties but removed from dictionary, so a caller can pass a
    // dictionary that was already changed and still have the original report decide.
    auto reported = properties.find(dateKey);
    if (reported != properties.end() && storedDateIsLater(dateKey, reported->second, mediaItem)) dictionary.erase(dateKey);
    return dictionary;
}

ValueDictionary KZMediaLibraryCDUtils::modifiedReconciliationPropertiesForGroup(const KZMediaItemGroupPtr& group,
                                                                               const NSManagedObjectPtr& groupManagedObject) {
    if (!group) return {};
    ValueDictionary result = group->properties();
    const unsigned deviceType = deviceTypeForIdentifier(group->valueForProperty(KZMediaItemGroupPropertyDeviceID));
    // Phones are absent here although adjustPeerItem covers them for items, so a phone group's
    // reported date passes even when a later one is stored.
    if (!(deviceType & (KZDeviceType_PC | KZDeviceType_Ruzizo))) return result;
    auto reported = result.find(KZMediaItemGroupPropertyLibraryInsertionDate);
    if (reported == result.end() || !reported->second.isDate()) return result;
    const Value stored = KZMediaItemGroupCD::valueForPropertyInManagedObject(KZMediaItemGroupPropertyLibraryInsertionDate,
                                                                            groupManagedObject);
    if (stored.isDate() && *stored.asDate() > *reported->second.asDate()) result.erase(reported);
    return result;
}
