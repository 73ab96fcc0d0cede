#pragma once

#include <string>

#include "platform/foundation/ns_url.h"

// The music library's and the camera roll's item URLs (schemes "ipod-library" and
// "assets-library") stand for files in the library folders. Until those folders are scanned by the
// device layer, the file behind each item URL is registered here by whoever knows it.
class AVLibraryItemURLs {
public:
    // True for the two library schemes, in any case.
    static bool isLibraryItemURL(const NSURL& url);
    static void registerFile(const NSURL& itemURL, const std::string& filePath);
    static void unregisterItem(const NSURL& itemURL);
    // The file URL behind an item URL; null when none is registered.
    static NSURL fileURLForItemURL(const NSURL& itemURL);
};
