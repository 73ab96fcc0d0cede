#pragma once

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/ns_error.h"

class KZMediaItem;

// Whether an item can be cast, and the words and numbers the receiver's content description uses.
class KZChromeCastUtils {
public:
    using CastableHandler = std::function<void(const NSErrorPtr& error)>;
    using Check = std::function<void(const std::shared_ptr<KZMediaItem>& item, CastableHandler handler)>;

    // The handler runs at once: nil when the item can be cast, else an error of the domain "KZChromeCast"
    // (-2 a container or codecs the receiver cannot play, -3 a music-library item, -4 a turned camera-roll
    // video).
    static void isCastableMediaItem(const std::shared_ptr<KZMediaItem>& item, CastableHandler handler);
    static void isCastableMediaItem(const std::shared_ptr<KZMediaItem>& item, bool allowTranscoding, CastableHandler handler);
    // Puts another check in place (tests of the callers); an empty one brings back the rules.
    static void setCastabilityCheck(Check check);

    // "pc", "cloud", "mobile", "ruzizo", "facebook", "tessolanweb"; none for other types.
    static std::optional<std::string> chromeCastDeviceTypeFromDeviceType(unsigned type);
    // The type of one of those words, 0 for any other.
    static unsigned deviceTypeFromChromeCastDeviceType(const std::string& word);
    // Orientation 1-4 as 0-3; none (sent as null) for any other value.
    static std::optional<int> chromeCastOrientationFromKZOrientation(int orientation);
};
