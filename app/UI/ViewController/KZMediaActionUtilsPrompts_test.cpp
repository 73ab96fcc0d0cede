/*
 * Runs the network, local storage and cloud storage prompts against a controlled world and checks
 * which handler ran and what the alert said. The fixture feeds the network state, the free space
 * and the transcode estimate from its own members, so a test sets up a case by assigning to them.
 * Each case gets a fresh PromptOutcome that counts handler calls. Work that the prompts dispatch
 * runs when the test pumps, so the points where it pumps are part of what is checked.
 */
#include <gtest/gtest.h>

#include "app/ApplicationSupport/KZDeviceStorageManager.h"
#include "app/ApplicationSupport/KZStorageUIUtils.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/action_test_world.h"
#include "tests/support/stand_in_reachability.h"

namespace {

using action_test::ActionTestWorld;
using Actions = KZMediaActionUtils;

constexpr std::uint64_t kPromptMiB = 1048576;
// Free space that is held back from transfers: in the cases below only what lies above these 100
// MiB counts as available.
constexpr std::uint64_t kPromptReserve = 100 * kPromptMiB;

// What a prompt did with its two handlers.
struct PromptOutcome {
    int actions = 0;
    int cancels = 0;
    KZMediaActionUtils::Handler action() {
        // The handlers capture this, so an outcome has to stay in place until the last dispatched
        // handler has run.
        return [this] { ++actions; };
    }
    KZMediaActionUtils::Handler cancel() {
        return [this] { ++cancels; };
    }
};

// Replaces the sources that the prompts read with values held in the fixture.
class ActionPromptsTest : public ::testing::Test {
protected:
    ActionPromptsTest() {
        // The lambdas read the member at each query, so assigning to network takes effect without
        // installing the monitors again.
        KZReachability::setSharedMonitors(
            standInNetworkReachability(Reachability::Kind::Internet, [this] { return network; }),
            standInNetworkReachability(Reachability::Kind::LocalWiFi, [this] { return network; }));
        KZDeviceStorageManager::Environment environment;
        environment.fileSystemFreeSpace = [this] {
            // Readings are counted so that a test can let the space grow at a chosen point. With
            // growsAfterRead at 3, readings one to three return freeSpace and the fourth returns
            // 1000 MiB more.
            ++freeSpaceReads;
            if (growsAfterRead && freeSpaceReads > growsAfterRead) return std::optional<std::uint64_t>(freeSpace + 1000 * kPromptMiB);
            return std::optional<std::uint64_t>(freeSpace);
        };
        KZDeviceStorageManager::setEnvironment(environment);
        // Camera videos transcode to one MiB per quality level.
        KZTranscodingManager::setSizeEstimate(
            [](const KZMediaItemPtr&, int quality) { return static_cast<std::uint64_t>(quality) * kPromptMiB; });
    }
    // The free space reader captures this fixture, so it is taken out before the fixture is gone.
    ~ActionPromptsTest() override { KZDeviceStorageManager::setEnvironment({}); }

    KZMediaItemPtr sized(const std::string& title, std::uint64_t bytes, int location) {
        return world.item(world.phone, title,
                          {{KZMediaItemPropertyAssetFileSize, Value(static_cast<long long>(bytes))},
                           {KZMediaItemPropertyLocalFileLocation, location}});
    }
    // Gives title and message joined by a bar when exactly one alert is up. Otherwise it gives the
    // count, so a failed comparison shows how many alerts there were.
    static std::string onlyAlert() {
        auto alerts = ActionTestWorld::alerts();
        return alerts.size() == 1 ? alerts[0]->title() + "|" + alerts[0]->message() : "alerts: " + std::to_string(alerts.size());
    }

    ActionTestWorld world{"action-prompts"};
    StandInNetwork network = StandInNetwork::WiFi;
    std::uint64_t freeSpace = 0;
    int freeSpaceReads = 0;
    int growsAfterRead = 0;  // 0: the space stays as set
};

TEST_F(ActionPromptsTest, TheCellularWarningBySettingAndNetwork) {
    const struct {
        bool setting;
        StandInNetwork network;
        bool warns;
    } cases[] = {
        {false, StandInNetwork::Cellular, false}, {false, StandInNetwork::None, false}, {true, StandInNetwork::WiFi, false},
        {true, StandInNetwork::Cellular, true},   {true, StandInNetwork::None, true},
    };
    for (const auto& c : cases) {
        NSUserDefaults::standardUserDefaults()->setBool(c.setting, "promptNonWifiTransfers");
        network = c.network;
        PromptOutcome outcome;
        Actions::promptForReachabilityIfNeeded("Cellular", "Use cellular data?", NSLocalizedString("SH_CANCEL"),
                                               NSLocalizedString("SH_OK"), outcome.action(), outcome.cancel());
        // Checked before pumping: even when no warning is due, the action is dispatched and not
        // called directly.
        EXPECT_EQ(outcome.actions, 0) << "never inside the call";
        ActionTestWorld::pump();
        EXPECT_EQ(ActionTestWorld::alerts().size(), c.warns ? 1u : 0u) << c.setting << " " << static_cast<int>(c.network);
        EXPECT_EQ(outcome.actions, c.warns ? 0 : 1);
        if (!c.warns) continue;
        EXPECT_EQ(onlyAlert(), "Cellular|Use cellular data?");
        ASSERT_TRUE(ActionTestWorld::pressAlertButton("SH_OK"));
        // The button handler only queues the action, so the count rises after the next pump and
        // not on the press.
        EXPECT_EQ(outcome.actions, 0) << "the handler is dispatched";
        ActionTestWorld::pump();
        EXPECT_EQ(outcome.actions, 1);
        EXPECT_EQ(outcome.cancels, 0);
    }
    // Declined, with and without a cancel handler.
    PromptOutcome declined;
    // The loop's last case leaves the setting on and the network at None, so both of these calls
    // warn.
    Actions::promptForReachabilityIfNeeded("T", "M", NSLocalizedString("SH_CANCEL"), NSLocalizedString("SH_OK"),
                                           declined.action(), declined.cancel());
    Actions::promptForReachabilityIfNeeded("T", "M", NSLocalizedString("SH_CANCEL"), NSLocalizedString("SH_OK"),
                                           declined.action(), nullptr);
    ActionTestWorld::pump();
    // Two alerts are waiting, so cancel is pressed twice. Only the first prompt carries a cancel
    // handler, which is why the count ends at 1 and not 2.
    ASSERT_TRUE(ActionTestWorld::pressAlertButton("SH_CANCEL"));
    ASSERT_TRUE(ActionTestWorld::pressAlertButton("SH_CANCEL"));
    ActionTestWorld::pump();
    EXPECT_EQ(declined.cancels, 1);
    EXPECT_EQ(declined.actions, 0);
}

// A request is allowed only when more is available than it needs. A 50 MiB clip with 50 MiB above
// the reserve is therefore refused with a shortfall of 0, and with 51 MiB it passes.
TEST_F(ActionPromptsTest, LocalRoomForDownloadsAndCameraTranscodes) {
    const std::string model = KZDeviceUIUtils::deviceModelName(false);
    auto clip = sized("clip", 50 * kPromptMiB, 1);
    // The file size is far larger than the 4 MiB transcode estimate, so a check that used the file
    // size would miss the expected shortfall of 0.
    auto camera = sized("camera", 999 * kPromptMiB, 8);
    const struct {
        const char* what;
        bool camera;
        KZMediaActionUtils::Items items;
        std::uint64_t free;
        std::uint64_t shortfall;  // ~0: allowed
    } cases[] = {
        {"download with room", false, {clip}, kPromptReserve + 51 * kPromptMiB, ~0ull},
        {"a zero-byte download", false, {sized("empty", 0, 1)}, kPromptReserve + 1, ~0ull},
        {"download of exactly what is left", false, {clip}, kPromptReserve + 50 * kPromptMiB, 0},
        {"download short of 20 MiB", false, {clip}, kPromptReserve + 30 * kPromptMiB, 20 * kPromptMiB},
        {"download with less than the reserve", false, {clip}, 10 * kPromptMiB, 50 * kPromptMiB},
        {"camera items count their transcode", true, {camera, clip}, kPromptReserve + 4 * kPromptMiB, 0},
        {"no camera items need nothing", true, {clip}, kPromptReserve + 1, ~0ull},
        {"nothing is available at the reserve", true, {}, kPromptReserve, 0},
    };
    // The overloads under test take no quality and read this setting. At 4, the fixture's estimate
    // makes a camera video 4 MiB.
    NSUserDefaults::standardUserDefaults()->setInteger(4, "uploadQualityCameraVideos");
    for (const auto& c : cases) {
        freeSpace = c.free;
        PromptOutcome outcome;
        if (c.camera) {
            Actions::promptForLowLocalStorageIfNeededForCameraMediaItems(c.items, outcome.action(), outcome.cancel());
        } else {
            Actions::promptForLowLocalStorageIfNeededForDownloadingMediaEntities(c.items, outcome.action(), outcome.cancel());
        }
        // The storage check answers later, so the test waits until either handler has run. The
        // extra pump after it gives a second, unwanted handler call the chance to show up in the
        // counts.
        ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return outcome.actions + outcome.cancels > 0; })) << c.what;
        ActionTestWorld::pump();
        const bool allowed = c.shortfall == ~0ull;
        EXPECT_EQ(outcome.actions, allowed ? 1 : 0) << c.what;
        EXPECT_EQ(outcome.cancels, allowed ? 0 : 1) << c.what;
        if (allowed) {
            EXPECT_TRUE(ActionTestWorld::alerts().empty()) << c.what;
            continue;
        }
        // Expected texts go through the same formatter as the prompt, so the comparison does not
        // depend on how sizes are written.
        const std::string shortfall = KZStorageUIUtils::storageFormattedFromBytes(c.shortfall);
        const std::string expected =
            c.camera ? NSLocalizedString("MI_UPLOAD_NO_STORAGE_TITLE") + "|" +
                           KZLocalizedFormat("MI_UPLOAD_NO_STORAGE_MESSAGE", {Value(model), Value(model), Value(shortfall)})
                     : NSLocalizedString("MI_DOWNLOAD_NO_STORAGE_TITLE") + "|" +
                           KZLocalizedFormat("MI_DOWNLOAD_NO_STORAGE_MESSAGE", {Value(shortfall), Value(model), Value(model)});
        EXPECT_EQ(onlyAlert(), expected) << c.what;
        EXPECT_TRUE(ActionTestWorld::pressAlertButton("MI_UPLOAD_NO_STORAGE_DISMISS")) << c.what;
    }

    // Space that grows after the reading that refused the download: the notice names the shortfall of
    // that reading, not a figure wrapped around from a later one.
    freeSpace = kPromptReserve + 30 * kPromptMiB;
    // How many readings the storage check itself takes to refuse.
    bool calibrated = false;
    // Counts the readings of one refusal with the same numbers the prompt will see, 50 MiB needed
    // and 30 MiB available. The space is steady meanwhile, as growsAfterRead is still 0.
    freeSpaceReads = 0;
    KZDeviceStorageManager::tryToFreeSpaceWithAvailability(50 * kPromptMiB, KZStorageCacheAll,
                                                          [&](bool enough, std::uint64_t) { calibrated = !enough; });
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return calibrated; }));
    // The count is saved before the counter is reset. The prompt's own check then sees the old
    // space, and any reading after it sees 1000 MiB more.
    growsAfterRead = freeSpaceReads;
    freeSpaceReads = 0;
    PromptOutcome grown;
    Actions::promptForLowLocalStorageIfNeededForDownloadingMediaEntities({clip}, grown.action(), grown.cancel());
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return grown.cancels > 0; }));
    // The notice must name 50 minus 30, so 20 MiB. A fresh reading would find more available than
    // needed and give another figure.
    EXPECT_EQ(onlyAlert(), NSLocalizedString("MI_DOWNLOAD_NO_STORAGE_TITLE") + "|" +
                               KZLocalizedFormat("MI_DOWNLOAD_NO_STORAGE_MESSAGE",
                                                 {Value(KZStorageUIUtils::storageFormattedFromBytes(20 * kPromptMiB)),
                                                  Value(model), Value(model)}));
    EXPECT_TRUE(ActionTestWorld::pressAlertButton("MI_UPLOAD_NO_STORAGE_DISMISS"));
    growsAfterRead = 0;
}

// The clip needs 3 MiB in each case. With 5 MiB free it passes, with 2 MiB free it is 1 MiB short,
// with use above the maximum it is short by all 3 MiB, and a maximum of 0 switches the check off.
TEST_F(ActionPromptsTest, CloudRoomForUploads) {
    auto clip = sized("clip", 3 * kPromptMiB, 1);
    const struct {
        const char* what;
        std::uint64_t maximum, used;
        std::string messageKey;
        std::uint64_t shortfall;  // 0: allowed
    } cases[] = {
        {"room left", 10 * kPromptMiB, 5 * kPromptMiB, "MI_UPLOAD_FULL_MESSAGE", 0},
        {"one MiB short", 10 * kPromptMiB, 8 * kPromptMiB, "MI_SHARE_FULL_MESSAGE", kPromptMiB},
        {"used above the maximum", 10 * kPromptMiB, 12 * kPromptMiB, "MI_COLLECTION_FULL_MESSAGE", 3 * kPromptMiB},
        {"maximum not reported", 0, 12 * kPromptMiB, "MI_UPLOAD_FULL_MESSAGE", 0},
    };
    for (const auto& c : cases) {
        world.cloud->maximumStorage = c.maximum;
        world.cloud->usedStorageBytes = c.used;
        PromptOutcome outcome;
        Actions::promptForCloudStorageIfNeededForMediaItems({clip}, 4, c.messageKey, outcome.action(), outcome.cancel());
        // There is no pump before these checks, because the cloud prompt calls its handler before
        // it returns.
        EXPECT_EQ(outcome.actions, c.shortfall ? 0 : 1) << "answers inside the call: " << c.what;
        EXPECT_EQ(outcome.cancels, c.shortfall ? 1 : 0) << c.what;
        if (!c.shortfall) continue;
        EXPECT_EQ(onlyAlert(), NSLocalizedString("MI_UPLOAD_FULL_TITLE") + "|" +
                                   KZLocalizedFormat(c.messageKey, {Value(KZStorageUIUtils::storageFormattedFromBytes(c.shortfall))}))
            << c.what;
        EXPECT_TRUE(ActionTestWorld::pressAlertButton("MI_UPLOAD_FULL_DISMISS"));
    }
    // The use of 12 MiB from the last case still stands, so a maximum of 1 MiB leaves no room and
    // the clip is refused. This call also takes the overload that fills in both the quality and
    // the message.
    world.cloud->maximumStorage = kPromptMiB;
    PromptOutcome withoutCancel;
    Actions::promptForCloudStorageIfNeededForMediaItems({clip}, withoutCancel.action(), nullptr);
    EXPECT_EQ(withoutCancel.actions, 0);
    EXPECT_EQ(ActionTestWorld::alerts().size(), 1u) << "the alert shows without a cancel handler";
}

}  // namespace
