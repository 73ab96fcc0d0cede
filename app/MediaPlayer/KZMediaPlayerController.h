#pragma once

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"

inline constexpr const char* KZMediaPlayerControllerErrorDomain = "KZMediaPlayerControllerErrorDomain";
inline constexpr long KZMediaPlayerControllerErrorUnknownContent = -10000;

// The player controller; here only the error it reports for content no engine can play.
class KZMediaPlayerController {
public:
    // Code -10000 of the player controller's domain, with the URL under the URL-error key.
    static NSErrorPtr unknownContentErrorForURL(const NSURL& url);
};
