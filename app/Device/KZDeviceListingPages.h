#pragma once

// Helpers of listings gathered page by page, shared by the cloud device and the media servers.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "platform/foundation/value.h"

class KZHubContentResult;
class KZMediaLibrary;

// The change bit that marks a last-played position change.
inline constexpr std::uint64_t kLastPlayedPositionChangeBit = 1ull << 34;

template <class T>
std::vector<std::shared_ptr<T>> listingObjectsOf(const ValueArray& values) {
    std::vector<std::shared_ptr<T>> objects;
    for (const auto& value : values) {
        if (auto object = value.asObjectOf<T>()) objects.push_back(std::move(object));
    }
    return objects;
}

inline std::int64_t listingIntegerOr(const Value& value, std::int64_t fallback) {
    return value.isNumber() && !value.isBool() ? value.integerValue() : fallback;
}

// Groups of several pages, each once: the first page that names a group keeps it.
inline void listingAppendGroups(ValueArray& gathered, const ValueArray& page) {
    for (const auto& value : page) {
        auto group = value.asObjectOf<KZMediaItemGroup>();
        if (!group) continue;
        const bool known = std::any_of(gathered.begin(), gathered.end(), [&group](const Value& other) {
            auto kept = other.asObjectOf<KZMediaItemGroup>();
            return kept && kept->persistentId() == group->persistentId();
        });
        if (!known) gathered.push_back(value);
    }
}

// A full listing's page added to what its chain gathered: the items, and the groups each once.
void listingGatherPage(ValueArray& items, ValueArray& groups, const KZHubContentResult& page);
// What a full listing gathered becomes the library's content of the device.
void listingReconcileGathered(KZMediaLibrary& library, const std::string& deviceIdentifier, const ValueArray& items,
                              const ValueArray& groups);
// A page of changes applied to the library: its deleted and active items and groups; false when it has none.
bool listingReconcileChanges(KZMediaLibrary& library, const KZHubContentResult& page);
