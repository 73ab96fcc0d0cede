/*
 * Runs the upload, re-upload, download and cancel flows of KZMediaActionUtils against a scripted
 * world with a phone, a cloud and a desktop. A test sets up items and device states, starts a
 * flow, presses the buttons of the prompts as they appear, and then reads what the world recorded:
 * transfer requests, notification batches, sign-in screens and the calls made to the completion.
 * The flows go on asynchronously, so a test pumps the run loop until the next alert, screen or
 * report arrives before it acts or checks. Loops reuse one world, so each round clears the records
 * it counts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZVideoQualityUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "app/UI/ViewController/KZViewController.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/ui_snapshot.h"

// The upload, re-upload, download and cancel-download flows: their prompt chains, the cloud's state,
// the sign-in, the notification batches and the completion, which runs once.
namespace {

using namespace action_test;
using Set = KZMediaEntityActionSet;

// The test parameter is the interface idiom, so each test body runs once as a phone and once as a
// tablet. Only the quality picker test branches on it; the other tests expect the same result on
// both.
class TransferFlowsTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    TransferFlowsTest() {
        // The members are constructed before this body runs, so the world already exists here, and
        // the idiom is in place before a test body builds any screen.
        world.setIdiom(GetParam());
        // On a cellular network, with the warning asked for.
        KZReachability::setSharedMonitors(standInNetworkReachability(Reachability::Kind::Internet, [] { return StandInNetwork::Cellular; }),
                                          standInNetworkReachability(Reachability::Kind::LocalWiFi, [] { return StandInNetwork::Cellular; }));
        // This setting is what makes a flow stop for answerWarning. A test that expects no warning
        // has to turn it off itself, as the connected upload test does.
        NSUserDefaults::standardUserDefaults()->setBool(true, "promptNonWifiTransfers");
    }
    // The user defaults belong to the whole process, so the key is removed to keep this fixture's
    // choice from reaching later tests. It also covers a test that changed the value to false.
    ~TransferFlowsTest() override {
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("promptNonWifiTransfers");
    }
    KZMediaItemPtr phoneFile(const std::string& title) {
        return world.item(world.phone, title, {{KZMediaItemPropertyLocalFileLocation, 1},
                                               {KZMediaItemPropertyAssetFileSize, Value(static_cast<std::int64_t>(5 * kFlowRoomMiB))}});
    }
    // Answers the cellular warning shown by the flow.
    bool answerWarning(bool accept) {
        // Waits for whichever alert is visible first, so an alert left open by an earlier round
        // would be taken for the new warning. The loops dismiss leftover alerts for this reason.
        // False means that no alert came.
        if (!ActionTestWorld::pumpUntil([] { return !UIAlertView::visibleAlerts().empty(); })) return false;
        // Upload and download warnings have different accept buttons, so the upload title is tried
        // first and the download title only if that press fails. One helper thus serves every
        // flow.
        return ActionTestWorld::pressAlertButton(accept ? "NW_UPLOAD" : "NW_CANCEL") ||
               ActionTestWorld::pressAlertButton(accept ? "NW_DOWNLOAD" : "NW_CANCEL");
    }

    // Made before the world and gone after it: the world closes what a test left open, which may still report.
    FlowReport report;
    ActionTestWorld world{"TransferFlowsTest"};
    // Built from the world, so it must be declared after it; members are destroyed in reverse
    // order, which makes the room go first.
    FlowStorageRoom room{world};
};

TEST_P(TransferFlowsTest, UploadAcrossCloudStatesPromptsAndSignIn) {
    struct Case {
        const char* name;
        int cloudState;
        bool accept;
        // In the rows below, 1 stands for signed in, 3 for an account made and 4 for a cancelled
        // sign-in.
        int signInResult;  // -1: no sign-in screen expected
        bool uploads;
        // The flag the completion must receive. It is not the opposite of uploads: the unreachable
        // row uploads nothing and still reports false, because the user did not cancel and an
        // alert explains the failure.
        bool cancelled;
        bool noConnectionAlert;
    };
    const std::vector<Case> cases = {
        {"connected", 3, true, -1, true, false, false},
        {"connected, warning declined", 3, false, -1, false, true, false},
        {"disconnected, signed in", 0, true, 1, true, false, false},
        {"disconnected, account made", 0, true, 3, true, false, false},
        {"reachable, sign-in cancelled", 2, true, 4, false, true, false},
        {"reachable, warning declined", 2, false, -1, false, true, false},
        {"unreachable", 1, true, -1, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one world and one report. Without these resets the counts would add up,
        // and the second uploading row would find two requests where one is expected.
        world.transfers.requests.clear();
        world.transfers.notifications->batches.clear();
        world.signInScreens.clear();
        report.calls.clear();
        world.cloud->setState(c.cloudState);
        auto file = phoneFile(std::string("Clip ") + c.name);
        KZMediaActionUtils::performUploadAction(Set::actionSetWithEntities({file}), world.root, report.completion());
        ASSERT_TRUE(answerWarning(c.accept));
        if (c.signInResult >= 0) {
            // The assertion also guards the call to back() below, which needs at least one screen
            // in the list.
            ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !world.signInScreens.empty(); }));
            // The cloud's state changes before the screen finishes, so the flow resumes with the
            // state that the sign-in leaves behind. For the row with state 0 and result 1 the
            // cloud goes to 3 and one upload follows; for state 2 and result 4 it stays at 2 and
            // nothing is uploaded.
            world.cloud->setState(c.signInResult == 4 ? c.cloudState : 3);
            world.signInScreens.back()->finish(c.signInResult);
        }
        ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !report.calls.empty(); }));
        // Pumps once more after the first report, so that a second call of the completion has a
        // chance to arrive before the check that there was just one.
        ActionTestWorld::pump();
        EXPECT_TRUE(report.once(c.cancelled));
        EXPECT_EQ(world.transfers.requests.size(), c.uploads ? 1u : 0u);
        if (c.uploads) {
            EXPECT_EQ(world.transfers.requests[0].destination, world.cloud);
            ASSERT_EQ(world.transfers.notifications->batches.size(), 1u);
            EXPECT_EQ(world.transfers.notifications->batches[0].destinationDeviceID, world.cloud->identifier());
            EXPECT_EQ(world.transfers.notifications->batches[0].items, (std::vector<KZMediaItemPtr>{file}));
        }
        auto alert = newestAlert();
        // With no alert the left side is false, so this one comparison checks both that the alert
        // appears in the unreachable row and that it is absent in the others.
        EXPECT_EQ(alert && alert->title() == text("MI_NO_CONNECTION_TITLE"), c.noConnectionAlert);
        if (alert) alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        // Ends the started transfers so that the next row does not begin with one in flight. The
        // unchecked cast relies on the manager holding only StandInTransfer objects.
        for (const auto& transfer : world.transfers.manager->allTransfers())
            world.transfers.manager->finish(std::static_pointer_cast<StandInTransfer>(transfer));
    }
}

TEST_P(TransferFlowsTest, AConnectedUploadCompletesRightAfterItStarts) {
    world.cloud->setState(KZDeviceState_Connected);
    // Overrides the fixture's setting. With the cloud connected as well, nothing is left to prompt
    // for, so the test never calls answerWarning.
    NSUserDefaults::standardUserDefaults()->setBool(false, "promptNonWifiTransfers");
    auto file = phoneFile("Quick");
    KZMediaActionUtils::performUploadAction(Set::actionSetWithEntities({file}), world.root, report.completion());
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !report.calls.empty(); }));
    EXPECT_TRUE(report.once(false));
    ASSERT_EQ(world.transfers.manager->queued.size(), 1u);
    // The comparison relies on the states before completion having lower values than Done. It
    // shows that the completion marks the start of the upload and not its end.
    EXPECT_LT(world.transfers.manager->queued[0]->state(), KZDeviceMediaTransferStateDone) << "nothing has finished";
}

TEST_P(TransferFlowsTest, ReUploadAtAQualityDeclinedOrConnected) {
    struct Case {
        const char* name;
        bool accept;
        int cloudState;
        bool reuploads;
        bool cancelled;
    };
    for (const auto& c : std::vector<Case>{{"declined", false, 3, false, true}, {"connected", true, 3, true, false},
                                           {"not connected: no sign-in, an alert", true, 0, false, false}}) {
        SCOPED_TRACE(c.name);
        report.calls.clear();
        world.transfers.requests.clear();
        world.cloud->setState(c.cloudState);
        auto cloudVideo = world.item(world.cloud, std::string("Low ") + c.name);
        // Makes the cloud accept every item for re-upload, so the rows differ only in the answer
        // to the warning and in the cloud's state.
        world.cloud->script.answers["canReUploadMediaItem"] = [](const KZMediaItemPtr&) { return true; };
        auto set = Set::actionSetWithEntities({cloudVideo});
        // The flow is called without the picker, so the quality must come from the set. The same 6
        // is expected back in the request's forced transcode property.
        set->setReuploadVideoQualityTarget(6);
        KZMediaActionUtils::performReuploadAction(set, world.root, false, report.completion());
        ASSERT_TRUE(answerWarning(c.accept));
        ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !report.calls.empty(); }));
        EXPECT_TRUE(report.once(c.cancelled));
        // The list is not cleared between rows, so this covers the rows before as well. Unlike the
        // upload flow, a re-upload to a disconnected cloud ends with an alert and offers no
        // sign-in.
        EXPECT_TRUE(world.signInScreens.empty());
        if (c.reuploads) {
            ASSERT_EQ(world.transfers.requests.size(), 1u) << "the cloud item can be uploaded at 6";
            EXPECT_EQ(world.transfers.requests[0].purpose, KZDeviceMediaTransferPurposeReupload);
            EXPECT_EQ(world.transfers.requests[0].additionalProperties.at(KZUploadTransferAdditionalPropertyForcedTranscodeQualityKey).integerValue(), 6);
        } else {
            EXPECT_TRUE(world.transfers.requests.empty());
        }
        if (auto alert = newestAlert()) alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    }
}

// The selection bar's upload of a selection holding a phone video and a cloud video at a lower quality: the
// upload flow, then the re-upload flow at the set's target, each with its warning; a declined first warning
// ends both.
TEST_P(TransferFlowsTest, UploadAndReUploadRunOneAfterTheOther) {
    world.cloud->setState(KZDeviceState_Connected);
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "declined");
        report.calls.clear();
        world.transfers.requests.clear();
        auto lowInTheCloud = world.item(world.cloud, accept ? "Low" : "Low, declined");
        // The cloud keeps its script, and the item holds its cloud: the script looks at the item without holding it.
        world.cloud->script.answers["canReUploadMediaItem"] = [low = std::weak_ptr<KZMediaItem>(lowInTheCloud)](const KZMediaItemPtr& item) {
            // Only this round's cloud item may be re-uploaded, which leaves the phone video to the
            // upload part. Once the item is gone, lock() gives null and no real item matches.
            return item == low.lock();
        };
        auto set = Set::actionSetWithEntities({phoneFile(accept ? "New" : "New, declined"), lowInTheCloud});
        set->setReuploadVideoQualityTarget(6);
        KZMediaActionUtils::performUploadAndReUploadAction(set, world.root, false, report.completion());
        ASSERT_TRUE(answerWarning(accept));
        if (accept) {
            // Waiting for the first request fixes the order: the upload is queued before the
            // second warning is answered. An accepted round goes from one request to two, the
            // second being the re-upload; a declined round has one warning and no request.
            ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return world.transfers.requests.size() == 1; }));
            EXPECT_TRUE(report.calls.empty()) << "the re-upload is still to come";
            ASSERT_TRUE(answerWarning(true));
        }
        ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !report.calls.empty(); }));
        ActionTestWorld::pump();
        EXPECT_TRUE(report.once(!accept));
        ASSERT_EQ(world.transfers.requests.size(), accept ? 2u : 0u);
        if (accept) EXPECT_EQ(world.transfers.requests[1].purpose, KZDeviceMediaTransferPurposeReupload);
        for (const auto& transfer : world.transfers.manager->allTransfers())
            world.transfers.manager->finish(std::static_pointer_cast<StandInTransfer>(transfer));
    }
}

TEST_P(TransferFlowsTest, AReUploadRunsAtTheQualityPickedInThePicker) {
    // A camera video whose cloud copy went up small: the picker offers the larger levels.
    auto screen = std::make_shared<KZViewController>();
    // The picker is presented over this screen, so the screen is placed in the window and laid out
    // before the flow starts.
    world.window->setRootViewController(screen);
    world.window->layoutIfNeeded();
    auto onCamera = world.item(world.phone, "Surf", {{KZMediaItemPropertyLocalFileLocation, 8},
                                                     {KZMediaItemPropertyGlobalPersistentID, "g.surf"},
                                                     {KZMediaItemPropertyAssetFileSize, Value(static_cast<std::int64_t>(5 * kFlowRoomMiB))}});
    // Shares its persistent ID with the camera copy, and virtualItem joins the two into one
    // entity. The small 426 by 240 size leaves room for larger levels.
    auto inCloud = world.item(world.cloud, "Surf", {{KZMediaItemPropertyGlobalPersistentID, "g.surf"},
                                                    {KZMediaItemPropertyVideoWidth, 426.0},
                                                    {KZMediaItemPropertyVideoHeight, 240.0}});
    auto surf = ActionTestWorld::virtualItem({onCamera, inCloud});
    auto other = world.item(world.cloud, "Other");
    const auto levels = KZVideoQualityUtils::availableVideoQualitiesForReuploadOfCloudMediaItem(
        surf, KZVideoQualityUtils::videoQualityTargetForSingleReUpload());
    // Two levels are needed because the second one is picked. Choosing it and not the first shows
    // that the selected row is used and not simply the top of the list.
    ASSERT_GE(levels.size(), 2u);
    const int picked = levels[1];
    const std::string pickedName = KZVideoQualityUtils::videoQualityDescription(picked).value_or("");

    KZMediaActionUtils::performReuploadAction(Set::actionSetWithEntities({surf, other}), screen, true, report.completion());
    ActionTestWorld::pump();
    if (GetParam() == UIUserInterfaceIdiom::Pad) {
        auto list = visibleOptionsList();
        ASSERT_TRUE(list) << "a popover list on the tablet";
        ASSERT_EQ(list->options().size(), levels.size());
        // The rows follow the order of levels, so row 1 must show the name of levels[1].
        auto cell = list->tableView()->cellForRowAtIndexPath(NSIndexPath{0, 1});
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textLabel()->text(), pickedName);
        UISnapshotScreen(1, "tablet.reupload-picker");
        list->didSelectRowAtIndexPath(*list->tableView(), NSIndexPath{0, 1});
    } else {
        auto sheet = newestSheet();
        ASSERT_TRUE(sheet) << "an action sheet on the phone";
        EXPECT_EQ(sheet->title(), text("MI_REUPLOAD_TO_HUB"));
        EXPECT_EQ(sheet->numberOfButtons(), static_cast<long>(levels.size()) + 1) << "one row per level, then cancel";
        UISnapshotScreen(2, "phone.reupload-picker");
        ASSERT_TRUE(ActionTestWorld::pressSheetButtonTitled(pickedName));
    }
    // Choosing a quality only lets the flow go on; the cellular warning still follows, and the
    // completion waits for it.
    EXPECT_TRUE(report.calls.empty()) << "nothing reported before the prompts";
    ASSERT_TRUE(answerWarning(true));
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !report.calls.empty(); }));
    ActionTestWorld::pump();
    EXPECT_TRUE(report.once(false));
    ASSERT_EQ(world.transfers.requests.size(), 1u) << "only the first entity is offered to the picker";
    EXPECT_EQ(world.transfers.requests[0].purpose, KZDeviceMediaTransferPurposeReupload);
    EXPECT_EQ(world.transfers.requests[0].additionalProperties.at(KZUploadTransferAdditionalPropertyForcedTranscodeQualityKey).integerValue(),
              picked);
    ASSERT_EQ(world.transfers.notifications->batches.size(), 1u);
}

TEST_P(TransferFlowsTest, TwoCollectionsGiveTwoNamedBatchesThenOneDownloadPerItem) {
    auto trips = world.collection(world.cloud, "Trips", {world.item(world.cloud, "Lake"), world.item(world.cloud, "Hill")});
    auto pets = world.collection(world.cloud, "Pets", {world.item(world.cloud, "Cat")});
    KZMediaActionUtils::performDownloadAction(Set::actionSetWithEntities({trips, pets}), report.completion());
    ASSERT_TRUE(answerWarning(true));
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !report.calls.empty(); }));
    EXPECT_TRUE(report.once(false));
    const auto& batches = world.transfers.notifications->batches;
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].group, trips);
    EXPECT_EQ(batches[1].group, pets);
    for (const auto& batch : batches) EXPECT_EQ(batch.destinationDeviceID, KZLocalDeviceIdentifier);
    std::vector<std::string> downloaded;
    for (const auto& request : world.transfers.requests) {
        EXPECT_EQ(request.destination, world.phone);
        downloaded.push_back(request.item->title().value_or(""));
    }
    EXPECT_EQ(downloaded, (std::vector<std::string>{"Lake", "Hill", "Cat"}));

    // A declined warning downloads nothing and reports cancelled.
    FlowReport declined;
    // A second report is used because the first still holds the call from the accepted download.
    KZMediaActionUtils::performDownloadAction(Set::actionSetWithEntities({pets}), declined.completion());
    ASSERT_TRUE(answerWarning(false));
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !declined.calls.empty(); }));
    EXPECT_TRUE(declined.once(true));
    // The requests were not cleared, so the three from the first download, two from Trips and one
    // from Pets, must still be all there are.
    EXPECT_EQ(world.transfers.requests.size(), 3u);
}

TEST_P(TransferFlowsTest, CancellingACollectionDownloadLeavesOtherTransfersAlone) {
    auto lake = world.item(world.cloud, "Lake");
    auto hill = world.item(world.cloud, "Hill");
    auto trips = world.collection(world.cloud, "Trips", {lake, hill});
    // The first two transfers match the collection's download in source, destination and purpose,
    // and both must be cancelled although they are added with different last values. Each of the
    // other three differs in its route, so matching on the item alone would wrongly stop it.
    auto lakeDown = world.transfers.add(lake, world.cloud, world.phone, KZDeviceMediaTransferPurposeDownload, 4);
    auto hillDown = world.transfers.add(hill, world.cloud, world.phone, KZDeviceMediaTransferPurposeDownload, 2);
    auto hillToDesktop = world.transfers.add(hill, world.cloud, world.desktop, KZDeviceMediaTransferPurposeCopy, 4);
    auto lakeFromDesktop = world.transfers.add(lake, world.desktop, world.phone, KZDeviceMediaTransferPurposeDownload, 4);
    auto lakeUp = world.transfers.add(lake, world.phone, world.cloud, KZDeviceMediaTransferPurposeUpload, 4);
    KZMediaActionUtils::performCancelCollectionDownload(trips);
    EXPECT_EQ(lakeDown->state(), KZDeviceMediaTransferStateCancelled);
    EXPECT_EQ(hillDown->state(), KZDeviceMediaTransferStateCancelled);
    EXPECT_EQ(hillToDesktop->state(), KZDeviceMediaTransferStateRunning) << "not to the phone";
    EXPECT_EQ(lakeFromDesktop->state(), KZDeviceMediaTransferStateRunning) << "another source";
    EXPECT_EQ(lakeUp->state(), KZDeviceMediaTransferStateRunning) << "an upload";
    // Cancelling asks for no confirmation and shows no alert, so the states can be checked
    // straight after the call without pumping.
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

// The generator gives each run a readable suffix, Phone or Tablet. GoogleTest requires these
// suffixes to be unique and made of letters, digits or underscores, so a further idiom would need
// its own name here.
INSTANTIATE_TEST_SUITE_P(Idioms, TransferFlowsTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return info.param == UIUserInterfaceIdiom::Pad ? "Tablet" : "Phone"; });

}  // namespace
