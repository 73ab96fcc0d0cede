/*
 * Passes each call on to LibraryItemFiles with the same arguments and keeps no state of its own,
 * so how unknown or repeated items are treated is decided there.
 */
#include "platform/avfoundation/av_library_item_urls.h"

#include "platform/device/library_item_files.h"

bool AVLibraryItemURLs::isLibraryItemURL(const NSURL& url) {
    return LibraryItemFiles::isLibraryItemURL(url);
}

void AVLibraryItemURLs::registerFile(const NSURL& itemURL, const std::string& filePath) {
    LibraryItemFiles::registerFile(itemURL, filePath);
}

void AVLibraryItemURLs::unregisterItem(const NSURL& itemURL) {
    LibraryItemFiles::unregisterItem(itemURL);
}

NSURL AVLibraryItemURLs::fileURLForItemURL(const NSURL& itemURL) {
    return LibraryItemFiles::fileURLForItemURL(itemURL);
}
