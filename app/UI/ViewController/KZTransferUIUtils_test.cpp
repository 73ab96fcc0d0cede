/*
 * Drives the status, text and colour functions of KZTransferUIUtils with transfers whose state,
 * progress, rates and reason are set by hand. The fixture puts transfers of one item into the
 * world's manager, and the tests read them back by that item through the shared manager. Expected
 * texts are built from the same localized keys and formats, so they pin the choice and order of
 * the pieces and not a translation. Most tests walk a table of cases inside one fixture, so
 * whatever a case leaves in the manager or in a transfer is still there for the next one.
 */
#include "app/UI/ViewController/KZTransferUIUtils.h"

#include <gtest/gtest.h>

#include "app/Categories/KZLocale.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "tests/support/action_test_world.h"

namespace {

using action_test::ActionTestWorld;

std::string statusText(const char* key) { return NSLocalizedString(key); }

// Takes components from 0 to 255 and compares at full opacity. The divisors are doubles because an
// integer division would turn every component below 255 into 0.
bool sameStatusColor(const UIColorPtr& color, int red, int green, int blue) {
    return UIColorsEqual(color, UIColor::colorWithRGBA(red / 255.0, green / 255.0, blue / 255.0, 1));
}

// The tables fill this by position, so the field order matters: {5, 0.3, -1, -1, 2} is state 5 at
// 30 % with no rates and inactive reason 2.
struct TransferSpec {
    int state;
    double progress = 0;
    double rate5 = -1;  // negative: not available
    double rate15 = -1;
    int inactiveReason = 0;
};

class TransferUIUtilsTest : public testing::Test {
protected:
    ActionTestWorld world{"TransferUIUtilsTest"};
    // Built from the world, so it has to stay declared after it: members are initialized in
    // declaration order.
    KZMediaItemPtr item = world.item(world.phone, "Beach");

    // Every transfer gets the same item and the same route from phone to cloud, so one lookup by
    // the item returns them together. The estimate of remaining seconds, the last rate argument,
    // stays 0 here.
    void addTransfers(const std::vector<TransferSpec>& specs, int purpose = KZDeviceMediaTransferPurposeUpload) {
        for (const auto& spec : specs) {
            auto transfer = world.transfers.add(item, world.phone, world.cloud, purpose, spec.state);
            transfer->setInactiveReason(spec.inactiveReason);
            transfer->changeProgress(spec.progress);
            transfer->changeRates(spec.rate5, spec.rate15, 0);
        }
    }
};

TEST_F(TransferUIUtilsTest, StatusAndColourFollowTheStatesRatesAndReasons) {
    struct Case {
        const char* name;
        std::vector<TransferSpec> transfers;
        bool paused;
        int status;
        int red, green, blue;
    };
    // The rows place the bounds. A 15 s rate of 0.5 gives status 2 although the 5 s rate is 100,
    // while 10240 B/s gives 1 and 30720 gives 0. Among waiting transfers, one at 15 % gives 5, but
    // 10 % and 5 % give 6, so exactly 10 % still counts as queued. For stopped transfers, reason 2
    // leads to status 2, reason 1 to status 3, and no reason to status 4.
    const std::vector<Case> cases = {
        {"15 s rate below 1 B/s, however low the 5 s one", {{4, 0.3, 100, 0.5}}, false, 2, 223, 121, 39},
        {"10 KiB/s over 5 s is slow", {{4, 0.3, 10240}}, false, 1, 255, 166, 32},
        {"30 KiB/s runs normally", {{4, 0.3, 30720}}, false, 0, 0, 161, 255},
        {"running without rates yet", {{4, 0.3}}, false, 0, 0, 161, 255},
        {"rates of waiting transfers do not count", {{4, 0.3, 30720}, {2, 0, 5, 0.2}}, false, 0, 0, 161, 255},
        {"waiting, one at 15 %", {{2, 0.15}, {2, 0.05}}, false, 5, 223, 121, 39},
        {"waiting, both at 10 % or less", {{2, 0.10}, {2, 0.05}}, false, 6, 0, 161, 255},
        {"a paused manager, whatever runs", {{4, 0.3, 30720}}, true, 4, 0, 161, 255},
        {"devices not connected", {{5, 0.3, -1, -1, 2}}, false, 2, 223, 121, 39},
        {"waiting for Wi-Fi", {{5, 0.3, -1, -1, 0}, {5, 0.3, -1, -1, 1}}, false, 3, 223, 121, 39},
        {"stopped for another reason", {{5, 0.3}, {2, 0.3}}, false, 4, 0, 161, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written for every case, so the one with a paused manager does not carry over into those
        // after it.
        world.transfers.manager->paused = c.paused;
        addTransfers(c.transfers);
        const auto transfers = KZDeviceMediaTransferManager::sharedManager()->transfersForSourceMediaItem(item);
        // Starting from -1 makes an output that was never written fail the checks on purpose and
        // destinations below.
        int purpose = -1, reason = -1, destinations = -1;
        EXPECT_EQ(KZTransferUIUtils::statusForTransfers(transfers, &purpose, &reason, &destinations), c.status);
        EXPECT_EQ(purpose, KZDeviceMediaTransferPurposeUpload);
        EXPECT_EQ(destinations, static_cast<int>(KZDeviceType_Cloud));
        UIColorPtr color;
        // Outputs the caller does not want are passed as null; here only the colour is asked for.
        KZTransferUIUtils::progressBarColor(&color, nullptr, nullptr, nullptr, nullptr, item);
        EXPECT_TRUE(sameStatusColor(color, c.red, c.green, c.blue));
        // Empties the manager for this item, or the next case would be judged together with these
        // transfers. The cast is unchecked and relies on the world having created each of them.
        for (const auto& transfer : transfers) world.transfers.manager->finish(std::static_pointer_cast<StandInTransfer>(transfer));
    }
}

// The reasons come in the order 0, 1, 2: the 0 is skipped and the 1 wins over the later 2, which
// also decides status 3. The progress is the plain mean, (0.2 + 0.4 + 0.9) / 3 = 0.5, each
// transfer counting the same.
TEST_F(TransferUIUtilsTest, TheFirstNonZeroReasonAndTheMeanProgressAreReported) {
    addTransfers({{5, 0.2, -1, -1, 0}, {5, 0.4, -1, -1, 1}, {5, 0.9, -1, -1, 2}});
    const auto transfers = KZDeviceMediaTransferManager::sharedManager()->transfersForSourceMediaItem(item);
    int reason = 0;
    EXPECT_EQ(KZTransferUIUtils::statusForTransfers(transfers, nullptr, &reason, nullptr), 3);
    EXPECT_EQ(reason, 1);
    EXPECT_DOUBLE_EQ(KZTransferUIUtils::overallProgressForTransfers(transfers), 0.5);
}

TEST_F(TransferUIUtilsTest, StatusLinesPutTheirPiecesInOrder) {
    // The 0.4 passed below as text, with the symbol of the locale in force when the test runs.
    const std::string P = "40" + KZLocale::sharedLocale()->percentSymbol();
    auto line = [](const char* key, std::vector<Value> pieces) { return KZStringWithFormat(statusText(key), pieces); };
    struct Case {
        const char* name;
        int status;
        std::string shortLine;
        std::string longLine;
    };
    // Short and long lines may differ in the format as well as in the words: the paused long
    // format takes the verb as an extra first piece. Status 4 changes its last word between the
    // two forms, while status 5 keeps the same one. Status 7 gives an empty line.
    const std::vector<Case> cases = {
        {"running uses the long verb in both", 0, line("MITS_TRANSFER_STATUS_RUNNING_FORMAT", {statusText("SH_SHARING_LONG"), P}),
         line("MITS_TRANSFER_STATUS_RUNNING_FORMAT", {statusText("SH_SHARING_LONG"), P})},
        {"slow", 1, line("MITS_TRANSFER_STATUS_SLOW_FORMAT", {statusText("SH_SHARING_SHORT"), P, statusText("SH_SLOW_SHORT")}),
         line("MITS_TRANSFER_STATUS_SLOW_FORMAT", {statusText("SH_SHARING_LONG"), P, statusText("SH_SLOW_LONG")})},
        {"no connection", 2, line("MITS_TRANSFER_STATUS_PAUSED_FORMAT", {statusText("SH_PAUSED"), P, statusText("SH_NO_CONNECTION")}),
         line("MITS_TRANSFER_STATUS_PAUSED_LONG_FORMAT", {statusText("SH_SHARE"), statusText("SH_PAUSED"), P, statusText("SH_NO_CONNECTION")})},
        {"no Wi-Fi", 3, line("MITS_TRANSFER_STATUS_PAUSED_FORMAT", {statusText("SH_PAUSED"), P, statusText("SH_NO_WIFI")}),
         line("MITS_TRANSFER_STATUS_PAUSED_LONG_FORMAT", {statusText("SH_SHARE"), statusText("SH_PAUSED"), P, statusText("SH_NO_WIFI")})},
        {"paused waits for playback in the long form", 4, line("MITS_TRANSFER_STATUS_PAUSED_FORMAT", {statusText("SH_PAUSED"), P, statusText("SH_WAITING")}),
         line("MITS_TRANSFER_STATUS_PAUSED_LONG_FORMAT", {statusText("SH_SHARE"), statusText("SH_PAUSED"), P, statusText("SH_WAITING_FOR_PLAYBACK")})},
        {"waiting after progress", 5, line("MITS_TRANSFER_STATUS_PAUSED_FORMAT", {statusText("SH_PAUSED"), P, statusText("SH_WAITING")}),
         line("MITS_TRANSFER_STATUS_PAUSED_LONG_FORMAT", {statusText("SH_SHARE"), statusText("SH_PAUSED"), P, statusText("SH_WAITING")})},
        {"queued", 6, line("MITS_TRANSFER_STATUS_QUEUED_FORMAT", {statusText("SH_WAITING_TO"), statusText("SH_SHARE")}),
         line("MITS_TRANSFER_STATUS_QUEUED_FORMAT", {statusText("SH_WAITING_TO"), statusText("SH_SHARE")})},
        {"no status", 7, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int purpose = KZDeviceMediaTransferPurposeSharing;
        EXPECT_EQ(KZTransferUIUtils::statusMessageWithProgress(0.4, purpose, 0, c.status, 4, false), c.shortLine);
        EXPECT_EQ(KZTransferUIUtils::statusMessageWithProgress(0.4, purpose, 0, c.status, 4, true), c.longLine);
    }
    // A lookup that finds nothing gives the key back. Without this check the comparisons above
    // could pass on bare keys with no text loaded.
    EXPECT_NE(statusText("MITS_TRANSFER_STATUS_PAUSED_FORMAT"), "MITS_TRANSFER_STATUS_PAUSED_FORMAT");
}

// Purposes and destinations are bit sets, so 1 | 32 is an upload and a download at once and gets
// the neutral verb. Level 0 gives the running form. Levels 1 and 2 give the plain verb, except
// that purpose 8 still says "adding" at level 1 and changes only at level 2. The long form matters
// for purposes 4 and 8 in these rows.
TEST_F(TransferUIUtilsTest, VerbsByPurposeDestinationAndLevel) {
    struct Case {
        int purpose;
        int destinations;
        int level;
        bool longForm;
        const char* key;  // null: none
    };
    const std::vector<Case> cases = {
        {0, 4, 0, true, nullptr},
        {1, 4, 0, false, "SH_UPLOADING"},
        {1, 4, 1, false, "SH_UPLOAD"},
        {1, 2, 0, false, "SH_SENDING"},
        {1, 4 | 2, 0, false, "SH_SENDING"},
        {1, 2, 2, false, "SH_SEND"},
        {2, 4, 0, false, "SH_UPLOADING_HIGHER_QUALITY"},
        {2, 4, 1, false, "SH_UPLOAD"},
        {4, 4, 0, true, "SH_SHARING_LONG"},
        {4, 4, -1, false, "SH_SHARING_SHORT"},
        {4, 4, 1, true, "SH_SHARE"},
        {8, 4, 0, true, "SH_ADDING_TO_COLLECTION"},
        {8, 4, 1, false, "SH_ADDING"},
        {8, 4, 2, true, "SH_ADD_TO_COLLECTION"},
        {8, 4, 2, false, "SH_ADD"},
        {16, 2, 0, false, "SH_COPYING"},
        {16, 2, 1, false, "SH_COPY"},
        {32, 1, 0, false, "SH_DOWNLOADING"},
        {32, 1, 2, false, "SH_DOWNLOAD"},
        {1 | 32, 5, 0, false, "SH_TRANSFERRING"},
        {1 | 32, 5, 1, false, "SH_TRANSFER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "purpose " << c.purpose << " to " << c.destinations << " level " << c.level);
        // A null key expects an empty text, and is tested first so that it never reaches the
        // lookup.
        EXPECT_EQ(KZTransferUIUtils::statusMessageForTransferPurpose(c.purpose, c.longForm, c.level, c.destinations),
                  c.key ? statusText(c.key) : "");
    }
}

// The two transfers run in opposite directions but share the item, so their purposes are combined
// before the verb is chosen. Neither has made progress, hence 0 %. The expected text has a literal
// "%", so it needs a locale that uses that sign.
TEST_F(TransferUIUtilsTest, AnUploadAndADownloadOfOneItemSayTransferring) {
    world.transfers.add(item, world.phone, world.cloud, KZDeviceMediaTransferPurposeUpload, 4)->changeRates(30720, 30720, 10);
    world.transfers.add(item, world.cloud, world.phone, KZDeviceMediaTransferPurposeDownload, 4);
    std::string shortLine;
    KZTransferUIUtils::progressBarColor(nullptr, &shortLine, nullptr, nullptr, nullptr, item);
    EXPECT_EQ(shortLine, KZStringWithFormat(statusText("MITS_TRANSFER_STATUS_RUNNING_FORMAT"), {statusText("SH_TRANSFERRING"), "0%"}));
}

TEST_F(TransferUIUtilsTest, ProgressRoundsUpWithTheLocalesPercentSymbol) {
    NSLocale::setCurrentLocaleIdentifier("fa_IR");
    const std::string symbol = KZLocale::sharedLocale()->percentSymbol();
    // If the symbol were the usual one, the checks below could not tell a localized sign from a
    // fixed one.
    EXPECT_NE(symbol, "%");
    EXPECT_EQ(KZTransferUIUtils::progressText(0.421), "43" + symbol);
    EXPECT_EQ(KZTransferUIUtils::progressText(0), "0" + symbol);
    EXPECT_EQ(KZTransferUIUtils::progressText(0.1), "10" + symbol);
    EXPECT_EQ(KZTransferUIUtils::progressText(1), "100" + symbol);
    // The identifier is static state of NSLocale that outlives this test. A failed EXPECT does not
    // return, so this line still runs after a mismatch.
    NSLocale::setCurrentLocaleIdentifier("");
}

TEST_F(TransferUIUtilsTest, TimeRemainingTexts) {
    struct Case {
        double seconds;
        const char* key;
        std::vector<Value> values;
    };
    // Seconds go up first, then larger units go down: 59.2 becomes 60 s and so 1 minute, while
    // 3599 s is 59 minutes and not 60. 3660 s is 1 hour and 1 minute. 90000 s is 25 hours, of
    // which only the day is shown, and 53 weeks are 371 days, or 1 year.
    const std::vector<Case> cases = {
        {0.2, "MITS_TIME_REMAINING_SECONDS_FORMAT", {Value(1)}},
        {59.2, "MITS_TIME_REMAINING_MINUTES_FORMAT", {Value(1)}},
        {3599, "MITS_TIME_REMAINING_MINUTES_FORMAT", {Value(59)}},
        {3660, "MITS_TIME_REMAINING_HOURS_MINUTES_FORMAT", {Value(1), Value(1)}},
        {90000, "MITS_TIME_REMAINING_DAYS_FORMAT", {Value(1)}},
        {2 * 604800.0, "MITS_TIME_REMAINING_WEEKS_FORMAT", {Value(2)}},
        {53 * 604800.0, "MITS_TIME_REMAINING_YEARS_FORMAT", {Value(1)}},
    };
    auto transfer = world.transfers.add(item, world.phone, world.cloud, KZDeviceMediaTransferPurposeUpload, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        transfer->changeRates(30720, 30720, c.seconds);
        const auto transfers = KZDeviceMediaTransferManager::sharedManager()->transfersForSourceMediaItem(item);
        EXPECT_EQ(KZTransferUIUtils::timeRemainingTextForTransfers(transfers, 0), KZLocalizedFormat(c.key, c.values));
        EXPECT_EQ(KZTransferUIUtils::timeRemainingTextForTransfers(transfers, 1), KZLocalizedFormat(c.key, c.values));
    }
    const auto transfers = KZDeviceMediaTransferManager::sharedManager()->transfersForSourceMediaItem(item);
    // The transfer still has both rates and the 53-week estimate of the last case, so the empty
    // text comes from the status alone.
    for (int status : {2, 3, 4, 5, 6}) EXPECT_EQ(KZTransferUIUtils::timeRemainingTextForTransfers(transfers, status), "") << status;
    // No 5-second rate, or an endless estimate: no text.
    transfer->changeRates(-1, 30720, 100);
    EXPECT_EQ(KZTransferUIUtils::timeRemainingTextForTransfers(transfers, 0), "");
    transfer->changeRates(30720, 30720, std::numeric_limits<double>::infinity());
    EXPECT_EQ(KZTransferUIUtils::timeRemainingTextForTransfers(transfers, 0), "");
}

// The starting values are ones the function would not produce for a transfer, such as a progress
// of 7, so any write would show. Callers therefore have to set their outputs beforehand.
TEST_F(TransferUIUtilsTest, AnItemWithoutTransfersLeavesTheOutputsAlone) {
    UIColorPtr color = UIColor::redColor();
    std::string shortLine = "keep", longLine = "keep", time = "keep";
    double progress = 7;
    KZTransferUIUtils::progressBarColor(&color, &shortLine, &longLine, &time, &progress, item);
    EXPECT_TRUE(UIColorsEqual(color, UIColor::redColor()));
    EXPECT_EQ(shortLine + longLine + time, "keepkeepkeep");
    EXPECT_EQ(progress, 7);
}

}  // namespace
