#pragma once

#include <cstdint>

#include "platform/foundation/value.h"

// A UI context names the part of the interface where the user started an action: a dictionary of
// three unsigned numbers, the page, a part of it and a channel within that part.
inline const char* const KZUIContextPageKey = "UIContextPage";
inline const char* const KZUIContextSubpageKey = "UIContextSubpage";
inline const char* const KZUIContextChannelKey = "UIContextChannel";

// Pages.
enum KZUIContextPage : std::uint64_t {
    KZUIContextPageNone = 0,
    KZUIContextPageRecent = 1,
    KZUIContextPageVideos = 2,
    KZUIContextPageCollections = 3,
    KZUIContextPageShared = 4,
    KZUIContextPageWebVideos = 5,
    KZUIContextPageMediaPicker = 6,
    KZUIContextPagePlayer = 7,
    KZUIContextPageFirstRun = 8,
    KZUIContextPageSignInRequired = 9,
    KZUIContextPageNewCameraRollVideos = 10,
};

// A context that holds all three keys.
ValueDictionary UIContextInfoWithPage(std::uint64_t page, std::uint64_t subpage = 0, std::uint64_t channel = 0);
// The entries of a context; 0 when missing.
std::uint64_t UIContextPage(const ValueDictionary& context);
std::uint64_t UIContextSubpage(const ValueDictionary& context);
std::uint64_t UIContextChannel(const ValueDictionary& context);
