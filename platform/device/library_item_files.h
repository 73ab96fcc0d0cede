#pragma once

#include <functional>
#include <string>

#include "platform/foundation/ns_url.h"

// The files behind the music library's and the camera roll's item URLs (schemes "ipod-library" and
// "assets-library"). The device layer registers the files it scans; a library may also install a
// resolver for its scheme, asked for item URLs that nobody registered (after a restart, say).
class LibraryItemFiles {
public:
    // Answers the file path behind an item URL of its scheme, or "" when it knows none.
    using Resolver = std::function<std::string(const NSURL& itemURL)>;

    // True for the two library schemes, in any case.
    static bool isLibraryItemURL(const NSURL& url);
    static void registerFile(const NSURL& itemURL, const std::string& filePath);
    static void unregisterItem(const NSURL& itemURL);
    // The resolver asked for unregistered URLs of the scheme (lower case); an empty one removes it.
    static void setResolver(const std::string& scheme, Resolver resolver);
    // The file URL behind an item URL: the registered file, else the scheme's resolver's answer; null
    // when neither knows it.
    static NSURL fileURLForItemURL(const NSURL& itemURL);
};
