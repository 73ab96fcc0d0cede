#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/value.h"

class KZMediaItem;

inline constexpr const char* KZItemDataPersistentStoreDeviceIDPersistentIDArrayKey = "k_deviceIDPersistentIDArrayKey";
inline constexpr const char* KZItemDataPersistentStoreDeviceIDKey = "k_deviceIDKey";
inline constexpr const char* KZItemDataPersistentStorePersistentIDKey = "k_persistentIDKey";

// Lists of small records per media item, kept in the user defaults under one key, so that work waiting
// for a later event (a share or collection addition waiting for an upload) survives a restart. Records
// are filed under the item's global persistent id or, without one, under "<device id>-<persistent id>";
// such pairs are remembered, and a later fetch for an item with a global id takes over the records of
// the pair whose library item now carries that id. Every add and fetch rewrites the stored dictionary,
// under the store's lock. The records may hold messages and public links: they are never logged.
class KZItemDataPersistentStore {
public:
    explicit KZItemDataPersistentStore(std::string storageKey);
    static std::shared_ptr<KZItemDataPersistentStore> initWithStorageKey(std::string storageKey) {
        return std::make_shared<KZItemDataPersistentStore>(std::move(storageKey));
    }

    const std::string& storageKey() const { return storageKey_; }
    // Appends the record to the item's list.
    void addData(const Value& data, const std::shared_ptr<KZMediaItem>& item);
    // Every record of the item, in the order added, and they leave the store: those under its global id,
    // then those of the first remembered pair whose library item carries that id. An item without a
    // global id gets the records filed under its own device and persistent id only. Main thread (the
    // pair search queries the library).
    ValueArray fetchAndRemoveDataForMediaItem(const std::shared_ptr<KZMediaItem>& item);

    static std::string keyWithDeviceID(const std::string& deviceID, const std::string& persistentID);

private:
    void storeDeviceID(const std::string& deviceID, const std::string& persistentID);
    ValueArray allDevicePersistentIDPairs() const;
    void removeItemFromDevicePersistentIDPairArray(const Value& pair);
    void insertObject(const Value& object, const std::string& key);
    ValueArray arrayWithKey(const std::string& key) const;
    void clearArrayWithKey(const std::string& key);
    void persistStorage() const;
    // Takes the records of a remembered pair whose library item carries the global id.
    void resolveDataForGlobalID(const std::string& globalID, ValueArray& result);

    std::string storageKey_;
    ValueDictionary storage_;
    std::mutex storageLock_;
};
