/*
 * Drives the delete flow from its starting call to its result in a scripted world of devices. A
 * test builds items on those devices, starts the flow through the fixture, answers the alert if
 * one opens, and pumps until the completion or a tracked event arrives. What happened is then read
 * from three places: the calls recorded by the devices, the completions held in the report, and
 * the banners and alerts on screen. Waiting comes before checking because results may arrive only
 * while pumping. The whole suite runs once per idiom, so expectations must hold on phone and
 * tablet alike.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/registered_test_devices.h"
#include "tests/support/ui_snapshot.h"

// The delete flow on both idioms: which devices the alert offers and in what order, the three cases,
// the deletion it starts, its banner or failure alert, the tracker's events and the completion.
namespace {

using namespace action_test;
using Set = KZMediaEntityActionSet;

// An item of a device whose own rules let it be deleted (as a desktop server that deletes would).
class DeletableElsewhereItem : public KZMediaItem {
public:
    using KZMediaItem::KZMediaItem;
    // Adds the cloud bit to the base mask with OR, so the item keeps the types it already had
    // while also counting as a cloud item.
    unsigned deviceTypeMask() const override { return KZMediaItem::deviceTypeMask() | KZDeviceType_Cloud; }
};

// A second cloud-type library, so that three devices are offered.
class SecondCloud : public KZDevice {
public:
    // Has its own identifier, so it can be registered beside the world's cloud. The test that uses
    // it must set its state and register it.
    SecondCloud() : KZDevice("world.cloud2", KZDeviceType_Cloud, "SecondCloud", "Backup Cloud") {}
};

// Holds the world, the completion report and the tracked events that a test checks. The parameter
// is the idiom of the run.
class DeleteFlowTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    // Members are built before this body runs, so the world already exists here, and the idiom is
    // in place before a test opens its first alert.
    DeleteFlowTest() { world.environment.setIdiom(GetParam()); }
    // Labels the snapshot, so the phone and tablet pictures are told apart.
    std::string idiom() const { return GetParam() == UIUserInterfaceIdiom::Pad ? "tablet" : "phone"; }

    // Builds one virtual item over two copies. Both carry the same global ID, for example
    // "g.Beach" for the title "Beach", while only the phone copy has a local file location.
    KZMediaItemPtr onPhoneAndCloud(const std::string& title) {
        auto phoneCopy = world.item(world.phone, title, {{KZMediaItemPropertyLocalFileLocation, 1},
                                                         {KZMediaItemPropertyGlobalPersistentID, "g." + title}});
        auto cloudCopy = world.item(world.cloud, title, {{KZMediaItemPropertyGlobalPersistentID, "g." + title}});
        return ActionTestWorld::virtualItem({phoneCopy, cloudCopy});
    }
    // Expected button texts are built from this name, so the tests do not depend on a device's
    // exact wording.
    std::string name(const KZDevicePtr& device) { return KZDeviceUIUtils::deviceNameFromDevice(device, false); }
    // By default the flow deletes from all devices, leaves Recent alone and asks first. The
    // completion feeds report.calls, which the tests wait on.
    void start(const std::shared_ptr<Set>& set, KZMediaActionUtils::Devices devices, int option = KZMediaDeleteOptionDeleteFromAll,
               bool recent = false, bool confirm = true) {
        KZMediaActionUtils::performDeleteAction(set, devices, option, recent, confirm,
                                                {{KZDeviceTrackingTriggerKey, Value(7)}}, report.completion());
    }

    // Made before the world and gone after it: the world closes what a test left open, which may still report.
    FlowReport report;
    ActionTestWorld world{"DeleteFlowTest"};
    // Declared last, so it is created after the world and destroyed before it.
    TrackedEvents tracked;
};

// The devices are passed phone first, yet the alert is expected to list the cloud first, with the
// phone's own wording after it.
TEST_P(DeleteFlowTest, AnItemOnTheCloudAndThePhoneIsDeletedThroughTheDeviceChoice) {
    auto beach = onPhoneAndCloud("Beach");
    start(Set::actionSetWithEntities({beach}), {world.phone, world.cloud});
    auto alert = newestAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), text("MI_DELETE_SINGLE_VIDEO_TITLE"));
    EXPECT_EQ(alert->message(), "") << "two devices offered: no message";
    EXPECT_EQ(buttonTitles(alert), (std::vector<std::string>{
                                       text("SH_CANCEL"),
                                       KZLocalizedFormat("MI_DELETE_FROM", {Value(name(world.cloud))}),
                                       KZLocalizedFormat("MI_DELETE_FROM_THIS", {Value(name(world.phone))}),
                                       text("MI_DELETE_BOTH"),
                                   }));
    // Taken while the alert is still open, so it has to come before the button press.
    UISnapshotScreen(2, idiom());
    ASSERT_TRUE(ActionTestWorld::pressAlertButton("MI_DELETE_BOTH"));
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !report.calls.empty(); }));
    // The argument is the cancelled flag: a deletion that went through must complete exactly once
    // with false.
    EXPECT_TRUE(report.once(false));
    // The two devices may be called in either order. Sorting makes the comparison stable, with
    // "cloud" ahead of "phone".
    std::sort(world.calls.begin(), world.calls.end());
    EXPECT_EQ(world.calls, (std::vector<std::string>{
                               "cloud.deleteEntities Beach from root item=delete_from_all collection=remove_from_collection",
                               "phone.deleteMediaItem Beach",
                           }));
    EXPECT_EQ(ActionTestWorld::banners(), (std::vector<std::string>{KZLocalizedFormat("MIAC_DELETE_SUCCESS_SINGLE", {Value("Beach")})}));
    // The event is waited for separately from the completion. One is expected although two copies
    // were deleted, because the virtual item counts as one entity.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return tracked.eventsNamed("Delete").size() == 1; }));
    EXPECT_EQ(tracked.eventsNamed("Delete")[0].at("Status").stringValue(), KZEventTracker::actionStatusTable().at(1));
}

TEST_P(DeleteFlowTest, OneButtonPerDeviceThenAllWithThreeDevices) {
    // The device must be connected and registered before the flow starts, so that it can be
    // offered with the other two.
    auto second = std::make_shared<SecondCloud>();
    second->setState(KZDeviceState_Connected);
    registerTestDevice(KZDeviceManager::deviceManager(), second);
    auto onPhone = world.item(world.phone, "Kite", {{KZMediaItemPropertyLocalFileLocation, 1}, {KZMediaItemPropertyGlobalPersistentID, "g.kite"}});
    auto inCloud = world.item(world.cloud, "Kite", {{KZMediaItemPropertyGlobalPersistentID, "g.kite"}});
    auto inBackup = world.item(second, "Kite", {{KZMediaItemPropertyGlobalPersistentID, "g.kite"}});
    // The phone is passed first here too, but is expected at index 3: Cancel takes 0 and the two
    // clouds take 1 and 2.
    start(Set::actionSetWithEntities({ActionTestWorld::virtualItem({onPhone, inCloud, inBackup})}), {world.phone, second, world.cloud});
    const auto titles = buttonTitles(newestAlert());
    // Cancel, three devices and the all button make five. This is an ASSERT because the lines
    // below index up to 4.
    ASSERT_EQ(titles.size(), 5u);
    EXPECT_EQ(titles[3], KZLocalizedFormat("MI_DELETE_FROM_THIS", {Value(name(world.phone))})) << "the phone after the clouds";
    EXPECT_EQ(titles[4], text("MI_DELETE_FROM_ALL"));
    ASSERT_TRUE(ActionTestWorld::pressAlertButton("SH_CANCEL"));
    // Gives any deletion that was wrongly started a chance to be recorded before the list is
    // checked for being empty.
    ActionTestWorld::pump();
    EXPECT_TRUE(report.once(true)) << "Cancel reports (nil, YES) once";
    EXPECT_TRUE(world.calls.empty()) << "nothing deleted";
    // The device manager is shared between tests, so a device left registered would still be there
    // for the next idiom's run and for later tests.
    unregisterTestDevice(KZDeviceManager::deviceManager(), second->identifier());
}

TEST_P(DeleteFlowTest, NothingThatCanBeDeletedHereSaysSoAndCompletesCancelled) {
    // Built by hand because the item has to be of the subclass above. The device ID ties it to the
    // desktop.
    ValueDictionary properties{{KZMediaItemPropertyTitle, "Far away"},
                               {KZMediaItemPropertyPersistentID, "pid.far"},
                               {KZMediaItemPropertyDeviceID, world.desktop->identifier()},
                               {KZMediaItemPropertyMediaType, 0x100}};
    auto far = std::make_shared<DeletableElsewhereItem>(properties);
    // The desktop is among the devices passed, and still no delete button is expected for it.
    start(Set::actionSetWithEntities({far}), {world.phone, world.cloud, world.desktop});
    auto alert = newestAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(buttonTitles(alert), (std::vector<std::string>{text("SH_OK")})) << "only a close button";
    EXPECT_EQ(alert->message(), KZLocalizedFormat("MIAC_DELETE_NOT_HERE_MESSAGE", {Value("Far away")}));
    ASSERT_TRUE(ActionTestWorld::pressAlertButton("SH_OK"));
    ActionTestWorld::pump();
    // Closing the notice counts as a cancel, although the button pressed is OK.
    EXPECT_TRUE(report.once(true));
    EXPECT_TRUE(world.calls.empty());
}

TEST_P(DeleteFlowTest, RemovingFromRecentOnlyAsksToRemove) {
    auto played = world.item(world.webVideo, "Clip", {{KZMediaItemPropertyPlayCount, 2}, {KZMediaItemPropertyFlags, 1}});
    // The last argument asks for removal from Recent. With it set, no device choice appears,
    // although three devices and the delete-from-all option are passed.
    start(Set::actionSetWithEntities({played}), {world.phone, world.cloud, world.webVideo}, KZMediaDeleteOptionDeleteFromAll, true);
    auto alert = newestAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), text("SH_REMOVE"));
    EXPECT_EQ(alert->message(), KZLocalizedFormat("MIAC_REMOVE_WARNING", {Value("Clip")}));
    EXPECT_EQ(buttonTitles(alert), (std::vector<std::string>{text("SH_CANCEL"), text("SH_REMOVE")}));
    ASSERT_TRUE(ActionTestWorld::pressAlertButton("SH_REMOVE"));
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !report.calls.empty(); }));
    EXPECT_TRUE(report.once(false));
}

// (Collections never pass the delete rule, so the flow never deletes one: they go through the
// collection flows.)
TEST_P(DeleteFlowTest, SeveralEntitiesAreCounted) {
    auto lake = world.item(world.cloud, "Lake");
    auto hill = world.item(world.cloud, "Hill");
    // The collection sits between the two items, so skipping it must not stop the walk before
    // "Hill". Its own item "Dune" is not counted either, which leaves 2.
    auto trips = world.collection(world.cloud, "Trips", {world.item(world.cloud, "Dune")});
    start(Set::actionSetWithEntities({lake, trips, hill}), {world.phone, world.cloud});
    auto alert = newestAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), KZLocalizedFormat("MI_DELETE_MULTIPLE_VIDEOS_TITLE", {Value(2)}));
    // The phone is offered as well, but neither item has a copy there, so the warning names only
    // the cloud.
    EXPECT_EQ(alert->message(), KZLocalizedFormat("MIAC_DELETE_WARNING", {KZLocalizedFormat("MIAC_MULTISELECT", {Value(2)}),
                                                                          Value(KZDeviceUIUtils::deviceNamesStringFromDevices({world.cloud}, false))}));
    // With one device left there is nothing to choose, so the alert has a plain delete button.
    ASSERT_TRUE(ActionTestWorld::pressAlertButton("SH_DELETE"));
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !report.calls.empty(); }));
    EXPECT_EQ(ActionTestWorld::banners(), (std::vector<std::string>{KZLocalizedFormat("MIAC_DELETE_SUCCESS_MULTI_VIDEO", {Value(2)})}));
    EXPECT_EQ(world.calls.size(), 2u) << "the collection is left alone";
}

TEST_P(DeleteFlowTest, OneDeletedAndOneFailedShowsOnlyTheFailure) {
    auto kept = world.item(world.cloud, "Stays");
    auto gone = world.item(world.cloud, "Goes");
    // The script is keyed by call and title, so only "Stays" fails. It must be set before the flow
    // starts.
    world.cloud->script.failures["deleteEntities Stays"] = NSError::errorWithDomain("test", 5);
    start(Set::actionSetWithEntities({kept, gone}), {world.cloud});
    ASSERT_TRUE(ActionTestWorld::pressAlertButton("SH_DELETE"));
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !report.calls.empty(); }));
    // A failed deletion is still not a cancelled one, so the flag is false.
    EXPECT_TRUE(report.once(false));
    auto alert = newestAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), text("MIAC_DELETE_FAIL_TITLE"));
    EXPECT_EQ(alert->message(), KZLocalizedFormat("MIAC_DELETE_FAIL_MESSAGE", {Value("Stays")}));
    EXPECT_TRUE(ActionTestWorld::banners().empty()) << "no banner beside the failure";
    // Each of the two entities gets its own event, whether it was deleted or failed.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return tracked.eventsNamed("Delete").size() == 2; }));
    std::vector<std::string> statuses;
    for (const auto& event : tracked.eventsNamed("Delete")) statuses.push_back(event.at("Status").stringValue());
    // Neither the order of the events nor the alphabetical order of the table's strings is
    // assumed, so both lists are sorted before they are compared.
    std::sort(statuses.begin(), statuses.end());
    std::vector<std::string> expected{KZEventTracker::actionStatusTable().at(1), KZEventTracker::actionStatusTable().at(2)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(statuses, expected);
}

TEST_P(DeleteFlowTest, WithoutConfirmationItDeletesSilently) {
    auto song = world.item(world.cloud, "Song");
    start(Set::actionSetWithEntities({song}), {world.cloud}, KZMediaDeleteOptionDeleteFromAll, false, false);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << "no question asked";
    // No completion comes on this path, so the tracked event is the sign that the deletion has
    // finished.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return tracked.eventsNamed("Delete").size() == 1; })) << "the deletion was tracked";
    // One more round lets a late completion, banner or alert appear before the checks that there
    // is none.
    ActionTestWorld::pump();
    EXPECT_EQ(world.calls.size(), 1u) << "the song was deleted";
    EXPECT_TRUE(report.calls.empty()) << "the silent path completes nothing";
    EXPECT_TRUE(ActionTestWorld::banners().empty()) << "the silent path shows no result";
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

TEST_P(DeleteFlowTest, RemovingFromSharingUsesItsOwnTexts) {
    auto shared = world.item(world.cloud, "Shared", {{KZMediaItemPropertyShareState, 2}});
    // The option and the item's share state together lead to the sharing texts, here with a remove
    // button instead of a delete button.
    start(Set::actionSetWithEntities({shared}), {world.cloud}, KZMediaDeleteOptionDeleteOnlyCollections);
    auto alert = newestAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), text("MIAC_REMOVE_FROM_SHARING_TITLE"));
    EXPECT_EQ(alert->message(), KZLocalizedFormat("MIAC_REMOVE_SHARE_WARNING", {Value("Shared")}));
    ASSERT_TRUE(ActionTestWorld::pressAlertButton("SH_REMOVE"));
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !report.calls.empty(); }));
    EXPECT_EQ(ActionTestWorld::banners(), (std::vector<std::string>{KZLocalizedFormat("MIAC_REMOVE_SUCCESS_SINGLE", {Value("Shared")})}));
}

// The suffix names each run in the test output. Suffixes must be unique and may not contain spaces
// or dashes.
INSTANTIATE_TEST_SUITE_P(Idioms, DeleteFlowTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return info.param == UIUserInterfaceIdiom::Pad ? "Tablet" : "Phone"; });

}  // namespace
