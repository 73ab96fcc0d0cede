/*
 * Keeps the records in one in-memory dictionary that is read from the user defaults at
 * construction and written back whole by addData and fetchAndRemoveDataForMediaItem. The same
 * dictionary also holds the list of remembered device and persistent id pairs, under a key of its
 * own. A fetch with a global id goes through that list and asks the media library which pair now
 * belongs to the id. The private helpers work on storage_ without locking, so they may run only
 * while one of the two public methods holds storageLock_.
 */
#include "app/FacebookManager/KZItemDataPersistentStore.h"

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaPropertyPredicate.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

// A missing id and an empty one become the same empty string, so one empty() test covers both.
std::string nonEmpty(const std::optional<std::string>& text) { return text.value_or(""); }

}  // namespace

KZItemDataPersistentStore::KZItemDataPersistentStore(std::string storageKey) : storageKey_(std::move(storageKey)) {
    // The defaults are read only here. Anything but a dictionary leaves storage_ empty, and a
    // store opened earlier under the same key does not see what this one adds.
    Value stored = NSUserDefaults::standardUserDefaults()->dictionaryForKey(storageKey_);
    if (const auto* dictionary = stored.asDictionary()) storage_ = *dictionary;
}

// Device "phone" and persistent id "7" give "phone-7". Saved lists are found by this text, so
// another format would leave records already stored out of reach.
std::string KZItemDataPersistentStore::keyWithDeviceID(const std::string& deviceID, const std::string& persistentID) {
    return deviceID + "-" + persistentID;
}

void KZItemDataPersistentStore::addData(const Value& data, const std::shared_ptr<KZMediaItem>& item) {
    if (!item || !data) return;
    // The ids are read before the lock is taken, so the lock covers the dictionary work alone.
    const std::string globalID = nonEmpty(item->globalPersistentId());
    const std::string deviceID = nonEmpty(item->deviceId());
    const std::string persistentID = item->persistentId().stringValue();
    std::lock_guard lock(storageLock_);
    std::string key = globalID;
    // Only this fallback key needs a remembered pair; a list under a global id is found directly.
    if (key.empty()) {
        key = keyWithDeviceID(deviceID, persistentID);
        storeDeviceID(deviceID, persistentID);
    }
    insertObject(data, key);
    // Saved while the lock is still held, so a slower thread cannot overwrite a newer state with
    // an older one.
    persistStorage();
}

ValueArray KZItemDataPersistentStore::fetchAndRemoveDataForMediaItem(const std::shared_ptr<KZMediaItem>& item) {
    ValueArray result;
    if (!item) return result;
    const std::string globalID = nonEmpty(item->globalPersistentId());
    // Held through the library query in resolveDataForGlobalID too. The mutex is not recursive, so
    // nothing that query runs on this thread may call back into the store.
    std::lock_guard lock(storageLock_);
    if (globalID.empty()) {
        // No pair search without a global id: a query without that value would match other items'
        // pairs. The item's own pair is the only one that can be meant.
        const std::string deviceID = nonEmpty(item->deviceId());
        const std::string persistentID = item->persistentId().stringValue();
        const std::string key = keyWithDeviceID(deviceID, persistentID);
        result = arrayWithKey(key);
        clearArrayWithKey(key);
        // Must hold the same two keys and values as the pair built in storeDeviceID, because the
        // removal compares whole values.
        removeItemFromDevicePersistentIDPairArray(
            Value(ValueDictionary{{KZItemDataPersistentStoreDeviceIDKey, deviceID},
                                  {KZItemDataPersistentStorePersistentIDKey, persistentID}}));
    } else {
        result = arrayWithKey(globalID);
        clearArrayWithKey(globalID);
        resolveDataForGlobalID(globalID, result);
    }
    persistStorage();
    return result;
}

void KZItemDataPersistentStore::resolveDataForGlobalID(const std::string& globalID, ValueArray& result) {
    auto library = KZMediaLibrary::sharedMediaLibrary();
    if (!library) return;
    // The loop runs over a copy of the list, so removing the pair from storage_ below does not
    // disturb it.
    for (const Value& pair : allDevicePersistentIDPairs()) {
        const std::string deviceID = pair[KZItemDataPersistentStoreDeviceIDKey].stringValue();
        const std::string persistentID = pair[KZItemDataPersistentStorePersistentIDKey].stringValue();
        // The first two conditions name the pair's item; the third lets it match only once that
        // item carries the global id.
        KZMediaQuery query({KZMediaPropertyPredicate::predicateWithValue(Value(deviceID), KZMediaItemPropertyDeviceID),
                            KZMediaPropertyPredicate::predicateWithValue(Value(persistentID), KZMediaItemPropertyPersistentID),
                            KZMediaPropertyPredicate::predicateWithValue(Value(globalID), KZMediaItemPropertyGlobalPersistentID)});
        NSErrorPtr error;
        auto found = library->executeQuery(query, &error);
        // A failed query, no match or several matches leave the pair and its records in place for
        // a later fetch.
        if (!found || found->size() != 1) continue;
        const std::string key = keyWithDeviceID(deviceID, persistentID);
        const ValueArray records = arrayWithKey(key);
        result.insert(result.end(), records.begin(), records.end());
        clearArrayWithKey(key);
        removeItemFromDevicePersistentIDPairArray(pair);
        return;
    }
}

void KZItemDataPersistentStore::storeDeviceID(const std::string& deviceID, const std::string& persistentID) {
    Value pair(ValueDictionary{{KZItemDataPersistentStoreDeviceIDKey, deviceID},
                               {KZItemDataPersistentStorePersistentIDKey, persistentID}});
    const ValueArray pairs = allDevicePersistentIDPairs();
    // Several records for one item share a single pair, so adding twice for "phone-7" leaves one
    // entry here.
    for (const Value& known : pairs) {
        if (known == pair) return;
    }
    insertObject(pair, KZItemDataPersistentStoreDeviceIDPersistentIDArrayKey);
}

ValueArray KZItemDataPersistentStore::allDevicePersistentIDPairs() const {
    return arrayWithKey(KZItemDataPersistentStoreDeviceIDPersistentIDArrayKey);
}

void KZItemDataPersistentStore::removeItemFromDevicePersistentIDPairArray(const Value& pair) {
    auto found = storage_.find(KZItemDataPersistentStoreDeviceIDPersistentIDArrayKey);
    if (found == storage_.end() || !found->second.isArray()) return;
    ValueArray& pairs = *found->second.asArray();
    std::erase(pairs, pair);
    // The last pair takes the key with it, so no empty list stays in the defaults.
    if (pairs.empty()) storage_.erase(found);
}

void KZItemDataPersistentStore::insertObject(const Value& object, const std::string& key) {
    Value& list = storage_[key];
    // A missing key arrives here as a fresh Value and becomes an empty list; a stored value of
    // another kind is replaced.
    if (!list.isArray()) list = Value(ValueArray{});
    list.asArray()->push_back(object);
}

// Returns a copy, so callers can clear the key afterwards and keep the records. A missing key or a
// value that is not a list gives an empty array.
ValueArray KZItemDataPersistentStore::arrayWithKey(const std::string& key) const {
    auto found = storage_.find(key);
    if (found == storage_.end() || !found->second.isArray()) return {};
    return *found->second.asArray();
}

void KZItemDataPersistentStore::clearArrayWithKey(const std::string& key) { storage_.erase(key); }

void KZItemDataPersistentStore::persistStorage() const {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Value(storage_), storageKey_);
    defaults->synchronize();
}
