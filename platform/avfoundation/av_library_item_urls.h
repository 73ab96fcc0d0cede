#pragma once

#include <string>

#include "platform/foundation/ns_url.h"

// The music library's and the camera roll's item URLs (schemes "ipod-library" and
// "assets-library") stand for files in the library folders. The device layer keeps the index
// (platform/device/library_item_files.h); the playback layer looks item URLs up here.
class AVLibraryItemURLs {
public:
    // True for the two library schemes, in any case.
    static bool isLibraryItemURL(const NSURL& url);
    static void registerFile(const NSURL& itemURL, const std::string& filePath);
    static void unregisterItem(const NSURL& itemURL);
    // The file URL behind an item URL; null when the device layer knows none.
    static NSURL fileURLForItemURL(const NSURL& itemURL);
};
