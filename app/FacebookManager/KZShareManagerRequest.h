#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "app/FacebookManager/KZShareManager.h"

// The batch's entries are made in this order of destinations; the channels run in the other.
inline constexpr unsigned kShareDestinationOrder[] = {1, 2, 4, 8, 16};
inline constexpr unsigned kShareChannelOrder[] = {2, 4, 1, 16, 8};

// One share request as the share manager carries it out.
struct KZShareManager::Request {
    Items items;
    Recipients recipients;
    std::optional<std::string> message;
    unsigned destinations = 0;
    unsigned sharePolicy = 0;
    std::optional<std::string> requestIdentifier;
    ValueDictionary trackingInfo;
    unsigned groupCount = 0;
    // The share identifier of each item on each destination of the request.
    std::map<std::pair<const KZMediaItem*, unsigned>, std::string> identifiers;
};
