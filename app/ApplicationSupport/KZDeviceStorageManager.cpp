/*
 * Works out how much of the documents file system the app may still fill, and frees room on
 * request. The free space comes from a replaceable environment; the reserve and the unwritten rest
 * of active transfers are taken off. That one figure answers space queries, decides whether caches
 * are purged and sets the transfer limits. Purges report through callbacks to a shared counter,
 * and the last to finish calls the caller's completion.
 */
#include "app/ApplicationSupport/KZDeviceStorageManager.h"

#include <sys/statvfs.h>

#include <mutex>

#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/Device/KZUploadTransfer.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"
#include "platform/dispatch/queue.h"

namespace {

std::optional<std::uint64_t> documentsFileSystemFreeSpace() {
    struct statvfs status {};
    if (statvfs(sandboxDocumentsDirectoryURL().path().c_str(), &status) != 0) return std::nullopt;
    // Widened before multiplying, so the product is formed in 64 bits: 2,000,000 blocks of 4,096
    // bytes are 8,192,000,000 bytes, more than 32 bits hold.
    return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

// Fills every empty member, so the rest of the code can call them unchecked; calling an empty
// std::function throws.
KZDeviceStorageManager::Environment completed(KZDeviceStorageManager::Environment environment) {
    if (!environment.fileSystemFreeSpace) environment.fileSystemFreeSpace = documentsFileSystemFreeSpace;
    if (!environment.estimatedFinalSizeForMediaItem) {
        environment.estimatedFinalSizeForMediaItem = [](const std::shared_ptr<KZMediaItem>& item, int) {
            return item ? item->assetFileSize() : 0;
        };
    }
    if (!environment.hubServerIsRunning) environment.hubServerIsRunning = [] { return false; };
    if (!environment.cleanupAllCachedTranscodes) environment.cleanupAllCachedTranscodes = [] {};
    return environment;
}

// Guards the installed environment; the reference from installedEnvironment() may be used only
// while this is held.
std::mutex environmentMutex;
KZDeviceStorageManager::Environment& installedEnvironment() {
    static KZDeviceStorageManager::Environment environment = completed({});
    return environment;
}

// Returns a copy, so its functions run with the mutex released: one of them may call
// setEnvironment without deadlock, and a replacement does not disturb a caller that is using its
// copy.
KZDeviceStorageManager::Environment environment() {
    std::lock_guard lock(environmentMutex);
    return installedEnvironment();
}

// The queue of the caller, for callbacks that go back to it; a thread outside any queue gets a global one.
DispatchQueuePtr callerQueue() {
    auto queue = DispatchQueue::current();
    return queue ? queue : DispatchQueue::global();
}

}  // namespace

void KZDeviceStorageManager::setEnvironment(Environment environment) {
    std::lock_guard lock(environmentMutex);
    // Replaces the whole environment: members left empty go back to the defaults, not to the
    // functions installed before.
    installedEnvironment() = completed(std::move(environment));
}

std::uint64_t KZDeviceStorageManager::remainingFileSystemSpaceInBytes() {
    // A file system that cannot be read counts as full, so space is refused rather than promised.
    return environment().fileSystemFreeSpace().value_or(0);
}

std::uint64_t KZDeviceStorageManager::storageUsageForTransfer(const KZDeviceMediaTransfer& transfer) {
    // Asked from conversion and hub workers too: the item's values, not the stored item.
    const auto& item = transfer.sourceMediaItemValues();
    if (!item) return 0;
    // Device types are tested as bits. This test comes first, so a transfer that writes to this
    // phone counts the plain file size, whatever its class.
    if (transfer.destinationDeviceType() & KZDeviceType_Local) return item->assetFileSize();
    const auto* upload = dynamic_cast<const KZUploadTransfer*>(&transfer);
    if (upload && (transfer.sourceDeviceType() & KZDeviceType_Local) && KZMediaItemUIUtils::isCameraRollItem(item)) {
        return environment().estimatedFinalSizeForMediaItem(item, upload->uploadVideoQuality());
    }
    return 0;
}

std::uint64_t KZDeviceStorageManager::storageUsageForAllActiveTransfers() {
    std::uint64_t total = 0;
    for (const auto& transfer : KZDeviceMediaTransferManager::sharedManager()->allTransfers()) {
        // Read once, so that both comparisons see the same state even if the transfer moves on
        // meanwhile.
        const int state = transfer->state();
        if ((state != KZDeviceMediaTransferStateRunning && state != KZDeviceMediaTransferStatePaused) ||
            transfer->localStorageUsageFinal()) {
            continue;
        }
        const std::uint64_t usage = storageUsageForTransfer(*transfer);
        const std::uint64_t used = transfer->localStorageUsed();
        // Keeps the unsigned subtraction from wrapping: a transfer that has used 120 bytes of an
        // expected 100 adds 0, one that has used 30 adds 70.
        if (usage > used) total += usage - used;
    }
    return total;
}

std::uint64_t KZDeviceStorageManager::spaceAvailableForStorage() {
    const std::uint64_t free = remainingFileSystemSpaceInBytes();
    // Each subtraction is preceded by a comparison, as the values are unsigned. In MiB: 500 free
    // less the reserve of 100 leaves 400; with 150 pending the answer is 250, with 400 or more it
    // is 0.
    if (free <= kReserveBytes) return 0;
    const std::uint64_t room = free - kReserveBytes;
    const std::uint64_t pending = storageUsageForAllActiveTransfers();
    return room > pending ? room - pending : 0;
}

bool KZDeviceStorageManager::hasSpaceRequired(std::uint64_t bytes) {
    // The comparison is strict: a request for exactly the available space is refused, and so is
    // one for 0 bytes when nothing is available.
    return bytes < spaceAvailableForStorage();
}

void KZDeviceStorageManager::tryToFreeSpace(std::uint64_t bytes, unsigned cachesToPurge, std::function<void(bool)> completion) {
    tryToFreeSpaceWithAvailability(bytes, cachesToPurge, [completion = std::move(completion)](bool enough, std::uint64_t) {
        if (completion) completion(enough);
    });
}

void KZDeviceStorageManager::tryToFreeSpaceWithAvailability(std::uint64_t bytes, unsigned cachesToPurge,
                                                            std::function<void(bool, std::uint64_t)> completion) {
    const std::uint64_t available = spaceAvailableForStorage();
    // The reading is kept in a variable, so the number reported is the one that decided the
    // answer.
    if (bytes < available) {
        updateTransferCountLimit();
        // Queued rather than called directly, so the caller's code is not entered from within this
        // call.
        callerQueue()->async([completion, available] {
            if (completion) completion(true, available);
        });
        return;
    }
    // The purge error does not decide the answer; the space is measured again, since a purge that
    // failed in part may still have freed enough.
    purgeCaches(cachesToPurge, [bytes, completion](const NSErrorPtr&) {
        updateTransferCountLimit();
        const std::uint64_t availableAfterPurge = spaceAvailableForStorage();
        if (completion) completion(bytes < availableAfterPurge, availableAfterPurge);
    });
}

void KZDeviceStorageManager::purgeCaches(unsigned caches, PurgeCompletion completion) {
    // Shared by the callbacks of one request. It is held by shared pointer because they can
    // outlive this call, and locked because they may arrive on different threads.
    struct Pending {
        std::mutex mutex;
        int count = 0;
        NSErrorPtr error;
    };
    using Purge = void (*)(PurgeCompletion);
    const std::pair<unsigned, Purge> purges[] = {{KZStorageCacheImages, &purgeImageCacheWithCompletionHandler},
                                                 {KZStorageCacheMediaServer, &purgeMediaServerCacheWithCompletionHandler},
                                                 {KZStorageCacheTransfers, &purgeTransferCacheWithCompletionHandler}};
    auto pending = std::make_shared<Pending>();
    // All purges are counted before the first one starts; otherwise one that finished at once
    // would bring the count to 0 and complete the request early. KZStorageCacheAll gives 3.
    for (const auto& [bit, purge] : purges) {
        if (caches & bit) ++pending->count;
    }
    if (pending->count == 0) {
        // With no known bit set, as in the masks 0 and 8, the completion runs inside this call.
        if (completion) completion(nullptr);
        return;
    }
    auto finished = [pending, completion](const NSErrorPtr& error) {
        NSErrorPtr kept;
        {
            std::lock_guard lock(pending->mutex);
            // A later error replaces an earlier one, while a later success leaves it in place.
            if (error) pending->error = error;
            if (--pending->count > 0) return;
            kept = pending->error;
        }
        // Called after the lock is released, so the caller's code does not run with the mutex
        // held.
        if (completion) completion(kept);
    };
    for (const auto& [bit, purge] : purges) {
        if (caches & bit) purge(finished);
    }
}

void KZDeviceStorageManager::purgeImageCacheWithCompletionHandler(PurgeCompletion completion) {
    KZArtworkManager::sharedManager()->clearPersistentCacheWithCompletionHandler(
        [completion](const NSErrorPtr& error) {
            if (completion) completion(error);
        });
}

void KZDeviceStorageManager::purgeMediaServerCacheWithCompletionHandler(PurgeCompletion completion) {
    // One copy serves both the check and the cleanup, so they belong together even if the
    // environment is replaced in between.
    const Environment current = environment();
    NSErrorPtr error;
    if (current.hubServerIsRunning()) {
        error = NSError::errorWithDomain(KZDeviceStorageManagerErrorDomain, 0,
                                         {{NSLocalizedDescriptionKey, Value("Hub server cache can be cleaned only when server is not running!")}});
    } else {
        current.cleanupAllCachedTranscodes();
    }
    // The completion receives the refusal as an error in the same way as a success, so a request
    // for several caches still reaches its count.
    callerQueue()->async([completion, error] {
        if (completion) completion(error);
    });
}

void KZDeviceStorageManager::purgeTransferCacheWithCompletionHandler(PurgeCompletion completion) {
    callerQueue()->async([completion] {
        if (completion) completion(nullptr);
    });
}

void KZDeviceStorageManager::updateTransferCountLimit() {
    auto transfers = KZDeviceMediaTransferManager::sharedManager();
    // The reserve and pending transfers are already taken off: with nothing pending, the defaults
    // need 400 MiB free on the file system. Exactly 300 MiB of room still gets them.
    if (spaceAvailableForStorage() >= kLowSpaceLimitBytes) {
        transfers->setMaximumNumberOfActiveDownloadTransfersPerDeviceToDefault();
        transfers->setMaximumNumberOfActiveUploadTransfersPerDeviceToDefault();
    } else {
        transfers->setMaximumNumberOfActiveDownloadTransfersPerDevice(1);
        transfers->setMaximumNumberOfActiveUploadTransfersPerDevice(1);
    }
}
