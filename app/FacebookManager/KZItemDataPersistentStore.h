#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/value.h"

class KZMediaItem;

// Lists of small records per media item, kept in the user defaults under one key, so that work waiting
// for a later event (a share or collection addition waiting for an upload) survives a restart. Records
// are filed under the item's global persistent id or, without one, under its device id and persistent
// id. Every operation reads the stored dictionary and writes it back at once, under the store's lock.
class KZItemDataPersistentStore {
public:
    explicit KZItemDataPersistentStore(std::string storageKey);
    static std::shared_ptr<KZItemDataPersistentStore> initWithStorageKey(std::string storageKey) {
        return std::make_shared<KZItemDataPersistentStore>(std::move(storageKey));
    }

    const std::string& storageKey() const { return storageKey_; }
    // Appends the record to the item's list.
    void addData(const Value& data, const std::shared_ptr<KZMediaItem>& item);
    // Every record of the item, filed under either of its keys, in the order added; they are removed.
    ValueArray fetchAndRemoveDataForMediaItem(const std::shared_ptr<KZMediaItem>& item);

private:
    static std::string globalKey(const KZMediaItem& item);
    static std::string deviceKey(const KZMediaItem& item);
    ValueDictionary read() const;
    void write(const ValueDictionary& records) const;

    std::string storageKey_;
    std::mutex mutex_;
};
