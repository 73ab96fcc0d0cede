/*
 * Keeps one process-wide function that supplies the transfer items, with a mutex guarding both its
 * replacement and its use.
 */
#include "app/AssetLibrary/KZMediaLibraryTransferItems.h"

#include <mutex>

namespace {
std::mutex sourceMutex;
KZMediaLibraryTransferItems::Source& installedSource() {
    static KZMediaLibraryTransferItems::Source source;
    return source;
}
}  // namespace

std::vector<KZMediaItemPtr> KZMediaLibraryTransferItems::transferItemsToDevices(const KZStringList& deviceIds) {
    Source source;
    {
        std::lock_guard lock(sourceMutex);
        // Copied under the lock but called after its release, so a source may itself call
        // setSource without deadlock.
        source = installedSource();
    }
    if (!source || deviceIds.empty()) return {};
    return source(deviceIds);
}

void KZMediaLibraryTransferItems::setSource(Source source) {
    std::lock_guard lock(sourceMutex);
    installedSource() = std::move(source);
}
