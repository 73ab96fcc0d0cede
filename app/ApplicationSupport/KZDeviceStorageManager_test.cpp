/*
 * Checks how the storage manager turns free space and pending transfers into room for new files,
 * how it purges caches to gain room, and how byte counts become short texts. The fixture gives the
 * manager an environment of lambdas that read the fixture's own members, so a test changes free_
 * or hubRunning_ and the next query sees the new value. Transfers made in the tests go into a
 * shared transfer manager, which the storage manager reads for pending writes and whose limits it
 * adjusts. Answers that come on a later turn need the main run loop driven before they are
 * checked. The text tests have no fixture and change the process's locale or main bundle instead.
 */
#include "app/ApplicationSupport/KZDeviceStorageManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZStorageUIUtils.h"
#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/Device/KZUploadTransfer.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_locale.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/child_checks.h"
#include "tests/support/temporary_home.h"

namespace {

constexpr std::uint64_t MiB = 1048576;

// The storage manager on a stand-in file system and stand-in transfers.
class StorageTest : public testing::Test {
protected:
    void SetUp() override {
        KZDeviceMediaTransferManager::setSharedManager(transfers_);
        // Starts from a limit other than one, so that limitedToOne() can tell when the storage
        // manager has lowered it.
        transfers_->setMaximumNumberOfActiveDownloadTransfersPerDevice(5);
        transfers_->setMaximumNumberOfActiveUploadTransfersPerDevice(5);
        KZDeviceStorageManager::Environment environment;
        environment.fileSystemFreeSpace = [this] { return free_; };
        // One MiB per quality step whatever the item, so quality 4 is estimated at 4 MiB.
        environment.estimatedFinalSizeForMediaItem = [](const std::shared_ptr<KZMediaItem>&, int quality) {
            return static_cast<std::uint64_t>(quality) * MiB;
        };
        environment.hubServerIsRunning = [this] { return hubRunning_.load(); };
        environment.cleanupAllCachedTranscodes = [this] { ++cleanups_; };
        KZDeviceStorageManager::setEnvironment(environment);
    }
    // The environment's lambdas hold this fixture's address, so they must be dropped before the
    // fixture is destroyed. The shared managers are process-wide and would otherwise carry over
    // into the next test.
    void TearDown() override {
        KZDeviceStorageManager::setEnvironment({});
        KZDeviceMediaTransferManager::setSharedManager(nullptr);
        KZArtworkManager::setSharedManager(nullptr);
    }
    // Each item its own: the transfer manager files transfers by their item's persistent id.
    static KZMediaItemPtr item(std::uint64_t size, ValueDictionary more = {}) {
        static int made = 0;
        // These two keys overwrite whatever the caller passed for them; the other properties in
        // more are kept.
        more[KZMediaItemPropertyAssetFileSize] = Value(static_cast<long long>(size));
        more[KZMediaItemPropertyPersistentID] = Value("storage-item-" + std::to_string(++made));
        return KZMediaItem::mediaItemWithProperties(more);
    }
    KZDeviceMediaTransferPtr transfer(int type, const KZMediaItemPtr& source, const KZDevicePtr& from, const KZDevicePtr& to,
                                      int state) {
        auto made = std::make_shared<KZDeviceMediaTransfer>(type, source, from, to);
        // Set before queueing, so the transfer manager first sees the transfer in the state the
        // test asks for.
        made->setState(state);
        transfers_->enqueueTransfer(made);
        return made;
    }
    bool limitedToOne() const {
        return transfers_->maximumNumberOfActiveDownloadTransfersPerDevice() == 1 &&
               transfers_->maximumNumberOfActiveUploadTransfersPerDevice() == 1;
    }

    // Declared first, so it is in place before the other members are built and is destroyed after
    // them.
    TemporaryHome home_{"storage"};
    std::shared_ptr<KZDeviceMediaTransferManager> transfers_ = std::make_shared<KZDeviceMediaTransferManager>();
    // No value stands for free space that could not be read, which the manager treats as no room.
    std::optional<std::uint64_t> free_ = 150 * MiB;
    // Atomic, like cleanups_, so the environment's lambdas may be called from another thread while
    // the test reads or writes them.
    std::atomic<bool> hubRunning_{false};
    std::atomic<int> cleanups_{0};
    // The local device; transfers count against storage by what they write on this end.
    KZDevicePtr phone_ = std::make_shared<KZDevice>(KZLocalDeviceIdentifier, KZDeviceType_Local);
    KZDevicePtr cloud_ = std::make_shared<KZDevice>("cloud-1", KZDeviceType_Cloud);
};

// The cases fix the reserve at 100 MiB: 150 MiB free leaves 50, one byte above the reserve leaves
// 1, and 50 MiB gives 0 instead of wrapping round below zero.
TEST_F(StorageTest, SpaceAvailableIsFreeSpaceAboveTheReserve) {
    const struct {
        std::optional<std::uint64_t> free;
        std::uint64_t available;
    } cases[] = {{150 * MiB, 50 * MiB}, {100 * MiB, 0}, {100 * MiB + 1, 1}, {50 * MiB, 0}, {std::nullopt, 0}};
    for (const auto& test : cases) {
        free_ = test.free;
        EXPECT_EQ(KZDeviceStorageManager::spaceAvailableForStorage(), test.available);
    }
    free_ = 150 * MiB;
    // The comparison is strict: with exactly 50 MiB available, a request for 50 MiB is refused and
    // one byte less is accepted.
    EXPECT_TRUE(KZDeviceStorageManager::hasSpaceRequired(50 * MiB - 1));
    EXPECT_FALSE(KZDeviceStorageManager::hasSpaceRequired(50 * MiB));

    bool answered = false, room = false;
    // There is room already (50 MiB against 1), yet the callback still waits for a later turn, so
    // callers can rely on it not running inside the call.
    KZDeviceStorageManager::tryToFreeSpace(MiB, KZStorageCacheAll, [&](bool hasRoom) {
        room = hasRoom;
        answered = true;
    });
    EXPECT_FALSE(answered) << "answered on a later turn";
    // The limit is lowered during the call itself, before the answer: at 150 MiB free, space is
    // short enough for one transfer at a time in each direction.
    EXPECT_TRUE(limitedToOne());
    ASSERT_TRUE(runMainRunLoopUntil([&] { return answered; }));
    EXPECT_TRUE(room);
    EXPECT_EQ(cleanups_, 0) << "no purge when there is room";

    // With plenty of space, the next update lifts the limit back to the default, not to the 5 set
    // by the fixture.
    free_ = 500 * MiB;
    KZDeviceStorageManager::updateTransferCountLimit();
    EXPECT_EQ(transfers_->maximumNumberOfActiveDownloadTransfersPerDevice(), KZDeviceMediaTransferManager::kDefaultMaximumNumberOfActiveTransfersPerDevice);
}

// The paused download has 40 - 10 = 30 MiB still to write. The waiting one is not active and
// counts nothing, and the upload reads a file that is already here. That leaves 200 - 100 - 30 =
// 70 MiB available.
TEST_F(StorageTest, TransfersCountWhatTheyStillWriteHere) {
    free_ = 200 * MiB;
    auto download = transfer(KZDeviceMediaTransferTypeDownload, item(40 * MiB), cloud_, phone_, KZDeviceMediaTransferStatePaused);
    download->setLocalStorageUsed(10 * MiB);
    transfer(KZDeviceMediaTransferTypeDownload, item(40 * MiB), cloud_, phone_, KZDeviceMediaTransferStateWaiting);
    transfer(KZDeviceMediaTransferTypeUpload, item(40 * MiB), phone_, cloud_, KZDeviceMediaTransferStateRunning);
    EXPECT_EQ(KZDeviceStorageManager::storageUsageForAllActiveTransfers(), 30 * MiB);
    EXPECT_EQ(KZDeviceStorageManager::spaceAvailableForStorage(), 70 * MiB);
    // Once the usage is final nothing more will be written, so the 30 MiB still open by
    // subtraction no longer count.
    download->setLocalStorageUsageFinal(true);
    EXPECT_EQ(KZDeviceStorageManager::storageUsageForAllActiveTransfers(), 0u);

    // A camera-roll upload transcodes here first: the estimate at its quality counts.
    auto cameraVideo = item(40 * MiB, {{KZMediaItemPropertyLocalFileLocation, Value(8)}});
    // Quality 4 gives an estimate of 4 MiB, which is counted in place of the item's 40 MiB file
    // size.
    auto upload = std::make_shared<KZUploadTransfer>(cameraVideo, phone_, cloud_, 4);
    upload->setState(KZDeviceMediaTransferStateRunning);
    transfers_->enqueueTransfer(upload);
    EXPECT_EQ(KZDeviceStorageManager::storageUsageForTransfer(*upload), 4 * MiB);
    EXPECT_EQ(KZDeviceStorageManager::storageUsageForAllActiveTransfers(), 4 * MiB);
    // 4 - 5 MiB must stop at 0; in unsigned arithmetic it would wrap to a huge usage and leave no
    // room at all.
    upload->setLocalStorageUsed(5 * MiB);
    EXPECT_EQ(KZDeviceStorageManager::storageUsageForAllActiveTransfers(), 0u) << "more written than the estimate";
    EXPECT_EQ(KZDeviceStorageManager::storageUsageForTransfer(KZUploadTransfer(item(MiB), phone_, cloud_, 4)), 0u)
        << "not a camera-roll item";
}

// Conversions and the hub weigh the transfers on their own queues: a transfer of an item stored in the
// library is weighed by the values it took when it was made, so the stored item is not read there. In a
// process of its own, since a read off the library's queue ends the process.
TEST_F(StorageTest, WorkersWeighTransfersOfStoredItemsByTheirValues) {
    // The threadsafe style runs the test binary again for the child, so the child does not inherit
    // a fork of a process whose other threads are gone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ChildChecks checks;
            checks.check(KZMediaLibrary::initSharedMediaLibraryWithError(nullptr) != nullptr, "no library");
            KZMediaItemPtr stored;
            KZMediaLibrary::sharedMediaLibrary()->insertItemWithProperties(
                item(40 * MiB)->properties(), [&stored](const KZMediaItemPtr& made, const NSErrorPtr&) { stored = made; });
            checks.check(runMainRunLoopUntil([&] { return stored != nullptr; }), "the item was not stored");
            if (!stored) checks.exit();
            transfer(KZDeviceMediaTransferTypeDownload, stored, cloud_, phone_, KZDeviceMediaTransferStateRunning);
            std::atomic<bool> weighed{false};
            std::atomic<std::uint64_t> usage{0};
            DispatchQueue::global()->async([&] {
                // Runs on a global queue, off the library's own. No bytes are recorded as used
                // yet, so the whole 40 MiB should come out.
                usage = KZDeviceStorageManager::storageUsageForAllActiveTransfers();
                weighed = true;
            });
            checks.check(runMainRunLoopUntil([&] { return weighed.load(); }), "not weighed");
            checks.check(usage == 40 * MiB, std::to_string(usage) + " bytes");
            checks.exit();
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(StorageTest, PurgesReportTheHubServersErrorAlthoughTheImageCacheWasCleared) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    KZArtworkManager::Environment artwork;
    artwork.settings = std::make_shared<KZApplicationSettings>(defaults, ValueDictionary{});
    artwork.userDefaults = defaults;
    // Purging images needs a shared artwork manager; TearDown removes it again.
    KZArtworkManager::setSharedManager(KZArtworkManager::managerWithEnvironment(artwork));
    const std::string cached = sandboxLibraryCachesImagesDirectoryURL().path() + "/cloud_picture.jpg";
    std::filesystem::create_directories(std::filesystem::path(cached).parent_path());
    // A file in the image cache directory, so that its absence afterwards proves that part of the
    // purge ran.
    std::ofstream(cached) << "x";
    hubRunning_ = true;
    bool done = false;
    NSErrorPtr error;
    // With all caches requested, the refusal of one part must not stop the others: the error is
    // reported and the image file is gone as well.
    KZDeviceStorageManager::purgeCaches(KZStorageCacheAll, [&](const NSErrorPtr& result) {
        error = result;
        done = true;
    });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return done; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), KZDeviceStorageManagerErrorDomain);
    EXPECT_EQ(error->code(), 0);
    EXPECT_EQ(error->localizedDescription(), "Hub server cache can be cleaned only when server is not running!");
    EXPECT_FALSE(std::filesystem::exists(cached));
    // A running hub server keeps the cached transcodes from being cleaned up.
    EXPECT_EQ(cleanups_, 0);

    // Without room the answer follows the space alone, whatever the purges reported.
    free_ = 100 * MiB;
    bool answered = false, room = true;
    // 100 MiB free is exactly the reserve, so nothing is available, and the running server lets
    // the purge gain nothing.
    KZDeviceStorageManager::tryToFreeSpace(MiB, KZStorageCacheMediaServer, [&](bool hasRoom) {
        room = hasRoom;
        answered = true;
    });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return answered; }));
    EXPECT_FALSE(room);
    hubRunning_ = false;
    answered = false;
    // The two cache bits are combined, yet the transcodes are cleaned up a single time, as the
    // count of 1 below shows.
    KZDeviceStorageManager::tryToFreeSpace(MiB, KZStorageCacheMediaServer | KZStorageCacheTransfers, [&](bool hasRoom) {
        room = hasRoom;
        answered = true;
    });
    // Changed after the call has returned, so a positive answer proves that space is measured
    // again after the purge: 120 - 100 = 20 MiB, against the 1 MiB requested.
    free_ = 120 * MiB;  // the transcodes' room, freed before the answer
    ASSERT_TRUE(runMainRunLoopUntil([&] { return answered; }));
    EXPECT_TRUE(room);
    EXPECT_EQ(cleanups_, 1);
}

TEST_F(StorageTest, NoKnownCacheBitAnswersAtOnce) {
    bool done = false;
    // With nothing to purge the completion runs inside the call, with no error, so no run loop is
    // needed here.
    KZDeviceStorageManager::purgeCaches(0x8, [&](const NSErrorPtr& error) {
        EXPECT_FALSE(error);
        done = true;
    });
    EXPECT_TRUE(done);
}

// Units step by 1024, so 1536 bytes are 1.5 KB. Anything below 1 MB is shown in KB (1023 bytes
// round up to 1.0), except zero, which reads as GB. Rounding drops the decimal, so 1.5 MB becomes
// 2 MB, and tight drops the space before the unit. 5.25 MB prints as 5.2, since an exact half goes
// to the even digit.
TEST(StorageUIUtils, ByteCountsAsShortTexts) {
    const struct {
        std::uint64_t bytes;
        bool round, tight;
        const char* text;
    } cases[] = {
        {0, false, false, "0.0 GB"},
        {1536, false, false, "1.5 KB"},
        {1536, false, true, "1.5KB"},
        {1023, false, false, "1.0 KB"},
        {1073741824, true, false, "1 GB"},
        {3 * MiB / 2, true, false, "2 MB"},
        {3 * MiB / 2, true, true, "2MB"},
        {5 * MiB + MiB / 4, false, false, "5.2 MB"},
        {(1ull << 30) * 3, false, false, "3.0 GB"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(KZStorageUIUtils::storageFormattedFromBytes(test.bytes, test.round, test.tight), test.text) << test.bytes;
    }
    EXPECT_EQ(KZStorageUIUtils::storageFormattedFromBytes(1536), "1.5 KB");
    NSLocale::setCurrentLocaleIdentifier("de_DE");
    // The decimal separator follows the current locale, while the unit text stays the same.
    EXPECT_EQ(KZStorageUIUtils::storageFormattedFromBytes(1536), "1,5 KB");
    NSLocale::setCurrentLocaleIdentifier("");
}

// The number conversion of the texts comes from a strings file: only digits set its width and precision,
// and anything else is shown as written instead of reaching the formatter.
TEST(StorageUIUtils, OnlyTheNumberConversionsOfTheTextsAreFormatted) {
    TemporaryHome home("storage-formats");
    // The main bundle path is process-wide, so it is kept here and put back at the end for later
    // tests.
    const std::string previous = NSBundle::mainBundle().bundlePath();
    const struct {
        const char* format;
        const char* text;
    } cases[] = {
        {"%.1f %@", "1.5 KB"},
        {"%5.1f|%@", "  1.5|KB"},
        {"%-6.2f|%@", "1.50  |KB"},
        {"%*.1f %@", "%*.1f KB"},
        {"%.*f %@", "%.*f KB"},
        {"%1$.1f %@", "%1$.1f KB"},
        {"%n %s %x %@", "%n %s %x KB"},
        {"%@ %", "KB %"},
    };
    for (const auto& test : cases) {
        // The case's index in the array names its directory, so no two cases share a strings file.
        const std::filesystem::path bundle = std::filesystem::path(home.path()) / "bundle" / std::to_string(&test - cases);
        std::filesystem::create_directories(bundle / "en.lproj");
        std::ofstream(bundle / "en.lproj" / "Localizable.strings")
            << "\"SH_KB\" = \"KB\";\n\"SH_STORAGE_FORMATTED\" = \"" << test.format << "\";\n";
        // Set after the strings file is written, so the lookup in the next call finds it complete.
        NSBundle::setMainBundlePath(bundle.string());
        EXPECT_EQ(KZStorageUIUtils::storageFormattedFromBytes(1536), test.text) << test.format;
    }
    NSBundle::setMainBundlePath(previous);
}

}  // namespace
