#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

class KZAsset;
class KZMediaItem;

// A value table of the analytics events: numbers passed by callers to the names the service receives.
using KZAnalyticsValueTable = std::map<std::int64_t, std::string>;

// "Origination": the name of the page where the action started; "Unknown" for no context.
std::string KZAnalyticsPropertyValueForUserInterfaceOrigin(const std::optional<ValueDictionary>& uiContextInfo);
// "Source": where the item came from (its share state, then its device's type bits); web videos are
// named by the context's channel.
std::string KZAnalyticsPropertyValueForContentSource(const std::shared_ptr<KZMediaItem>& item,
                                                     const std::optional<ValueDictionary>& uiContextInfo);
// The table's name for the number, "Unknown" when it has no row.
std::string KZAnalyticsPropertyValueForKeyFromDictionary(std::int64_t number, const KZAnalyticsValueTable& table);
// "Format": "<file>-<video>-<audio>" in the media API's names, from the asset first, else the item;
// "unknown" for a part neither names.
std::string KZAnalyticsPropertyValueForContentFormat(const std::shared_ptr<KZMediaItem>& item,
                                                     const std::shared_ptr<KZAsset>& asset);
