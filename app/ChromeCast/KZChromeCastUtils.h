#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/ns_error.h"

class KZMediaItem;

// Whether an item can be cast. The handler gets nil when it can, else an error of the domain
// "KZChromeCast" (-3 a music-library item, -2 a container or codec the receiver cannot play, -4 a rotated
// camera-roll video). Until the cast rules land, every item but a music-library one is castable; the
// answer comes on the default global queue.
class KZChromeCastUtils {
public:
    using CastableHandler = std::function<void(const NSErrorPtr& error)>;
    using Check = std::function<void(const std::shared_ptr<KZMediaItem>& item, CastableHandler handler)>;

    static void isCastableMediaItem(const std::shared_ptr<KZMediaItem>& item, CastableHandler handler);
    // Puts another check in place (tests); an empty one brings back the default.
    static void setCastabilityCheck(Check check);
};
