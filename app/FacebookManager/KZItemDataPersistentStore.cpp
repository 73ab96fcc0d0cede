#include "app/FacebookManager/KZItemDataPersistentStore.h"

#include "app/AssetLibrary/KZMediaItem.h"
#include "platform/foundation/ns_user_defaults.h"

KZItemDataPersistentStore::KZItemDataPersistentStore(std::string storageKey) : storageKey_(std::move(storageKey)) {}

std::string KZItemDataPersistentStore::globalKey(const KZMediaItem& item) {
    auto global = item.globalPersistentId();
    return global && !global->empty() ? "gpid[" + *global + "]" : std::string();
}

std::string KZItemDataPersistentStore::deviceKey(const KZMediaItem& item) {
    return "devid[" + item.deviceId().value_or("") + "],pid[" + item.persistentId().stringValue() + "]";
}

ValueDictionary KZItemDataPersistentStore::read() const {
    Value stored = NSUserDefaults::standardUserDefaults()->dictionaryForKey(storageKey_);
    const auto* records = stored.asDictionary();
    return records ? *records : ValueDictionary{};
}

void KZItemDataPersistentStore::write(const ValueDictionary& records) const {
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (records.empty()) {
        defaults->removeObjectForKey(storageKey_);
    } else {
        defaults->setObject(Value(records), storageKey_);
    }
    defaults->synchronize();
}

void KZItemDataPersistentStore::addData(const Value& data, const std::shared_ptr<KZMediaItem>& item) {
    if (!item || !data) return;
    std::lock_guard lock(mutex_);
    ValueDictionary records = read();
    std::string key = globalKey(*item);
    if (key.empty()) key = deviceKey(*item);
    Value& list = records[key];
    if (!list.isArray()) list = Value(ValueArray{});
    list.asArray()->push_back(data);
    write(records);
}

ValueArray KZItemDataPersistentStore::fetchAndRemoveDataForMediaItem(const std::shared_ptr<KZMediaItem>& item) {
    ValueArray found;
    if (!item) return found;
    std::lock_guard lock(mutex_);
    ValueDictionary records = read();
    bool changed = false;
    for (const std::string& key : {deviceKey(*item), globalKey(*item)}) {
        auto entry = records.find(key);
        if (key.empty() || entry == records.end()) continue;
        if (const auto* list = entry->second.asArray()) found.insert(found.end(), list->begin(), list->end());
        records.erase(entry);
        changed = true;
    }
    if (changed) write(records);
    return found;
}
