#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/AssetLibrary/KZMediaEntity.h"

// One media item of any device.
class KZMediaItem : public KZMediaEntity {
public:
    using KZMediaEntity::KZMediaEntity;

    // The title and persistent-id keys of a grouping type (0-7); null outside.
    static std::optional<std::string> titlePropertyForGroupingType(int groupingType);
    static std::optional<std::string> persistentIDPropertyForGroupingType(int groupingType);
};

using KZMediaItemPtr = std::shared_ptr<KZMediaItem>;
