#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/ns_error.h"

class KZDeviceMediaTransfer;
class KZMediaItem;

// Cache bits of a purge request.
enum KZStorageCacheMask : unsigned {
    KZStorageCacheImages = 1,
    KZStorageCacheMediaServer = 2,
    KZStorageCacheTransfers = 4,
    KZStorageCacheAll = 0xFFFF,
};

inline const char* const KZDeviceStorageManagerErrorDomain = "KZDeviceStorageManager";

// How much of the phone's storage the app may use: free space minus a reserve of 100 MiB minus what
// running and paused transfers will still write. It purges caches to make room and limits the transfer
// manager to one active transfer per device and direction below 300 MiB. Class operations only;
// callable from any thread.
class KZDeviceStorageManager {
public:
    static constexpr std::uint64_t kReserveBytes = 104857600;
    static constexpr std::uint64_t kLowSpaceLimitBytes = 75ull * 4194304;

    // What the storage manager works with; an empty member takes the app's own.
    struct Environment {
        // Free bytes of the file system of the documents folder, none when they cannot be read (the
        // app's: the blocks available to the user, from statvfs).
        std::function<std::optional<std::uint64_t>()> fileSystemFreeSpace;
        // The size of an item after transcoding at a video quality (the launch installs the transcoding
        // manager's estimate; without it: the item's asset file size).
        std::function<std::uint64_t(const std::shared_ptr<KZMediaItem>& item, int videoQuality)> estimatedFinalSizeForMediaItem;
        // Whether the hub server serves, and the deletion of its cached transcodes (the launch installs
        // the hub server's; without them: not serving, nothing to delete).
        std::function<bool()> hubServerIsRunning;
        std::function<void()> cleanupAllCachedTranscodes;
    };
    static void setEnvironment(Environment environment);

    using PurgeCompletion = std::function<void(const NSErrorPtr& error)>;

    static std::uint64_t remainingFileSystemSpaceInBytes();
    // What the transfer writes to this phone in all: a download's item size, the transcoded size of a
    // camera-roll upload; 0 for anything else.
    static std::uint64_t storageUsageForTransfer(const KZDeviceMediaTransfer& transfer);
    // What the running and paused transfers whose usage is not final still have to write.
    static std::uint64_t storageUsageForAllActiveTransfers();
    static std::uint64_t spaceAvailableForStorage();
    static bool hasSpaceRequired(std::uint64_t bytes);
    // Answers true at once when there is room; otherwise purges the caches first and answers by the room
    // then. Either way the transfer limits follow the space left.
    static void tryToFreeSpace(std::uint64_t bytes, unsigned cachesToPurge, std::function<void(bool)> completion);
    // The same, also reporting the space available at the reading that decided the answer.
    static void tryToFreeSpaceWithAvailability(std::uint64_t bytes, unsigned cachesToPurge,
                                               std::function<void(bool enough, std::uint64_t available)> completion);
    // Purges the caches of the bits (images, hub transcodes, transfers); the completion gets the last
    // error of any purge, or null.
    static void purgeCaches(unsigned caches, PurgeCompletion completion);
    static void purgeImageCacheWithCompletionHandler(PurgeCompletion completion);
    static void purgeMediaServerCacheWithCompletionHandler(PurgeCompletion completion);
    static void purgeTransferCacheWithCompletionHandler(PurgeCompletion completion);
    static void updateTransferCountLimit();
};
