#pragma once

// The generated media store the store and library benchmarks run on: 50,000 items on five devices with
// accented titles and 300 groups with entries. The cloud device holds the 3,000 items that the
// reconciliation cases merge, with persistent ids in steps of ten so that new ids fit between them.

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "app/Device/KZDeviceManager.h"
#include "platform/coredata/ns_managed_object_context.h"
#include "tests/support/registered_test_devices.h"

namespace store_data_set {

constexpr int kGroups = 300;
constexpr int kEntriesPerGroup = 50;
inline const char* const kCloud = "bench-cloud";

struct DeviceShare {
    const char* identifier;
    unsigned type;
    int items;
};
// 50,000 items; the cloud device holds the 3,000 that reconciliation merges.
inline const DeviceShare kDeviceShares[] = {
    {KZLocalDeviceIdentifier, KZDeviceType_Local, 20000}, {"bench-user", KZDeviceType_PC, 12000},
    {kCloud, KZDeviceType_Cloud, 3000},                   {"bench-phone", KZDeviceType_Mobile, 8000},
    {"bench-drive", KZDeviceType_Ruzizo, 7000},
};
constexpr int kDeviceCount = sizeof(kDeviceShares) / sizeof(kDeviceShares[0]);

inline const char* const kWords[] = {"Été",   "Ärger", "noël",     "Über",    "café",     "Zoë",
                                     "año",   "Ωmega", "piñata",   "crème",   "Ångström", "façade",
                                     "déjà",  "Straße", "naïve",   "Ébène",   "smörgås",  "Øresund"};
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

inline std::string phrase(int seed, int words) {
    std::string text;
    for (int w = 0; w < words; ++w) {
        if (w) text += ' ';
        text += kWords[(seed / (w + 1) + w * 7) % kWordCount];
    }
    return text + " " + std::to_string(seed % 977);
}

inline NSDate day(double n) { return NSDate::dateWithTimeIntervalSinceReferenceDate(380000000.0 + n * 86400.0); }

// What a device reports for one of its items.
inline ValueDictionary reportedItem(const std::string& device, const std::string& persistentId, int seed) {
    const bool video = seed % 3 == 0;
    return {
        {KZMediaItemPropertyPersistentID, Value(persistentId)},
        {KZMediaItemPropertyDeviceID, Value(device)},
        {KZMediaItemPropertyTitle, Value(phrase(seed * 7919, 2 + seed % 3))},
        {KZMediaItemPropertyArtist, Value(phrase(seed % 400, 2))},
        {KZMediaItemPropertyAlbumTitle, Value(phrase(seed % 1500, 3))},
        {KZMediaItemPropertyGenre, Value(kWords[seed % kWordCount])},
        {KZMediaItemPropertyMediaType, Value(video ? 0x100 : 0x1)},
        {KZMediaItemPropertyPlaybackDuration, Value(120.25 + seed % 5000)},
        {KZMediaItemPropertyAssetFileSize, Value(static_cast<long long>(seed) * 104729 + 3000000000LL)},
        {KZMediaItemPropertyReleaseDate, Value(day(seed % 700))},
        {KZMediaItemPropertyLibraryInsertionDate, Value(day(700 + seed % 300))},
        {KZMediaItemPropertyLastPlayedDate, Value(day(1000 + seed % 200))},
        {KZMediaItemPropertyPlayCount, Value(seed % 40)},
        {KZMediaItemPropertyLastPlayedPosition, Value(seed % 100000)},
        {KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString("http://127.0.0.1/media/" + persistentId + ".mp4"))},
        {KZMediaItemPropertyArtworkURL, Value(NSURL::URLWithString("http://127.0.0.1/artwork/" + persistentId))},
        {KZMediaItemPropertyShareState, Value(KZMediaShareStateNotShared)},
        {KZMediaItemPropertyVideoWidth, Value(video ? 1280 : 0)},
        {KZMediaItemPropertyVideoHeight, Value(video ? 720 : 0)},
        {KZMediaItemPropertyContainerFileType, Value(video ? 3 : 7)},
    };
}

// The letter and the number in at least `digits` digits. (Built by inserting: g++ 12 warns wrongly
// about a literal joined to a temporary string.)
inline std::string letterAndNumber(char letter, int n, std::size_t digits = 1) {
    std::string id = std::to_string(n);
    if (id.size() < digits) id.insert(0, digits - id.size(), '0');
    id.insert(0, 1, letter);
    return id;
}

inline std::string cloudId(int n) { return letterAndNumber('c', n, 7); }

inline const std::string& persistentIdOf(const ValueDictionary& item) {
    return *item.at(KZMediaItemPropertyPersistentID).asString();
}

inline void registerDevices() {
    for (const auto& share : kDeviceShares) {
        registerTestDevice(KZDeviceManager::deviceManager(), std::make_shared<KZDevice>(share.identifier, share.type));
    }
}

struct Options {
    // How many of the 300 groups are the cloud device's; the others are dealt out to the other devices
    // in turn. With cloudGroupsPartitionItems each cloud item lies in exactly one cloud group (in runs of
    // consecutive items); otherwise every group holds kEntriesPerGroup items of its device.
    int cloudGroups = kGroups / kDeviceCount;
    bool cloudGroupsPartitionItems = false;
    // Pairs of items, one local and one of the desktop-server user, that share a global persistent id.
    int sharedCopyPairs = 0;
};

struct Group {
    ValueDictionary properties;
    std::vector<std::string> memberPersistentIds;
};

struct DataSet {
    // What the store holds for the cloud device, as reported (with the ids of its groups), sorted by
    // persistent id.
    std::vector<ValueDictionary> cloudItems;
    std::vector<Group> cloudGroups;
    int nextCloudId = 0;
};

// Writes the data set through the context (on its queue) and saves; the context is reset afterwards.
inline DataSet writeDataSet(const NSManagedObjectContextPtr& context, const Options& options = {}) {
    DataSet set;
    context->performBlockAndWait([&] {
        int seed = 0;
        std::map<std::string, std::vector<NSManagedObjectPtr>> itemsByDevice;
        for (const auto& share : kDeviceShares) {
            for (int i = 0; i < share.items; ++i, ++seed) {
                const std::string device = share.identifier;
                const bool cloud = device == kCloud;
                const std::string id = cloud ? cloudId(set.nextCloudId += 10) : letterAndNumber('p', seed);
                ValueDictionary properties = reportedItem(device, id, seed);
                if (i < options.sharedCopyPairs && (device == KZLocalDeviceIdentifier || device == "bench-user")) {
                    properties[KZMediaItemPropertyGlobalPersistentID] = Value(letterAndNumber('p', i).insert(0, 1, 'g'));
                }
                auto object = context->insertNewObjectForEntityForName("MediaItem");
                KZMediaItemCD::setPropertiesInManagedObject(
                    KZMediaLibraryCDUtils::modifiedReconciliationPropertiesFromProperties(properties, false, object,
                                                                                          Value()),
                    object);
                itemsByDevice[device].push_back(object);
                if (cloud) set.cloudItems.push_back(std::move(properties));
            }
        }
        std::vector<const char*> others;
        for (const auto& share : kDeviceShares) {
            if (std::string(share.identifier) != kCloud) others.push_back(share.identifier);
        }
        for (int g = 0; g < kGroups; ++g) {
            const bool cloud = g < options.cloudGroups;
            const char* device = cloud ? kCloud : others[(g - options.cloudGroups) % others.size()];
            Group group;
            group.properties = {{KZMediaItemGroupPropertyName, Value(phrase(g * 31, 2))},
                                {KZMediaItemGroupPropertyDeviceID, Value(device)},
                                {KZMediaItemGroupPropertyPersistentID, Value(letterAndNumber('g', g))}};
            auto object = context->insertNewObjectForEntityForName("MediaGroup");
            object->setValue(group.properties[KZMediaItemGroupPropertyName], "name");
            object->setValue(Value(device), "deviceId");
            object->setValue(group.properties[KZMediaItemGroupPropertyPersistentID], "persistentId");
            const auto& members = itemsByDevice[device];
            std::vector<std::size_t> picked;
            if (cloud && options.cloudGroupsPartitionItems) {
                const std::size_t run = members.size() / options.cloudGroups;
                for (std::size_t e = 0; e < run; ++e) picked.push_back(g * run + e);
            } else {
                for (int e = 0; e < kEntriesPerGroup; ++e) picked.push_back((g * 97 + e * 13) % members.size());
            }
            for (std::size_t index : picked) {
                auto entry = context->insertNewObjectForEntityForName("MediaGroupEntry");
                entry->setValue(Value(object), "group");
                entry->setValue(Value(members[index]), "item");
                group.memberPersistentIds.push_back(members[index]->valueForKey("persistentId").stringValue());
                // A device names the groups of each item in its report.
                if (cloud) {
                    Value& ids = set.cloudItems[index][KZMediaItemPropertyGroupIDs];
                    ValueArray named = ids.isArray() ? *ids.asArray() : ValueArray{};
                    named.push_back(group.properties[KZMediaItemGroupPropertyPersistentID]);
                    ids = Value(std::move(named));
                }
            }
            if (cloud) set.cloudGroups.push_back(std::move(group));
        }
        context->save();
        context->reset();
    });
    return set;
}

}  // namespace store_data_set
