/*
 * Drives the share and unshare actions without the dialog and looks at what reaches the user, the
 * caller and the analytics. Share tests stop at an alert that precedes the channel picker and read
 * the completion's report after its button is pressed. Unshare tests confirm the alert, then look
 * for a banner or a failure alert and for one tracked event per item. The fixture's connection
 * flag and the cloud's scripted failures steer which way a flow goes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZReachability.h"
#include "app/Categories/NSDictionary+KZUIContext.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "app/UI/ViewController/KZViewController.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/share_test_world.h"
#include "tests/support/stand_in_reachability.h"

// The share action's checks before the channel picker, and the unshare flow's confirmation and report.
namespace {

using namespace action_test;

class SharingFlowsTest : public ::testing::Test {
protected:
    SharingFlowsTest() {
        // The monitors read the flag each time they are asked, so a test can go offline after the
        // fixture has been built.
        KZReachability::setSharedMonitors(standInInternetReachability([this] { return online; }),
                                          standInInternetReachability([this] { return online; }));
        share.world.window->setRootViewController(screen);
        share.world.window->layoutIfNeeded();
    }
    KZMediaItemPtr video(const std::string& title, double seconds) {
        return share.world.item(share.world.phone, title,
                                {{KZMediaItemPropertyPlaybackDuration, seconds}, {KZMediaItemPropertyAssetURL, "file:///videos/" + title + ".mp4"}});
    }
    KZMediaItemPtr sharedByMe(const std::string& title) {
        return share.world.item(share.world.cloud, title, {{KZMediaItemPropertyShareState, 2}});
    }
    // The trailing underscore keeps the method apart from the member share, as a class cannot use
    // one name for both.
    void share_(const std::vector<KZMediaEntityPtr>& entities) {
        KZMediaActionUtils::performShareAction(KZMediaEntityActionSet::actionSetWithEntities(entities), nullptr, screen, {},
                                               report.completion());
        ActionTestWorld::pump();
    }
    // Presses the confirmation as part of the call, so the outcome is under way when it returns.
    // An empty list goes the same way and needs the same press.
    void unshare(const std::vector<KZMediaEntityPtr>& entities) {
        // From the Shared-to-me page: the events name it as their origin.
        const ValueDictionary tracking{{KZDeviceTrackingUIContextInfoKey, Value(UIContextInfoWithPage(4, 6))}};
        KZMediaActionUtils::performUnshareAction(KZMediaEntityActionSet::actionSetWithEntities(entities), tracking);
        ActionTestWorld::pump();
        ASSERT_TRUE(ActionTestWorld::pressAlertButton("CLOUD_UNSHARE_CONFIRM"));
        ActionTestWorld::pump();
    }

    // The unshare events' statuses, in the order reported, once there are as many as expected (the
    // tracker hands them to the analytics client on its own queue).
    std::vector<std::string> unshareStatuses(std::size_t expected) const {
        // Events add up over the whole test, so the expected number is a running total: 1 after
        // one item, then 1 + 2 = 3 after two more. If the wait runs out, the shorter list fails
        // the caller's comparison.
        ActionTestWorld::pumpUntil([&] { return tracked.eventsNamed("Unshare").size() >= expected; });
        std::vector<std::string> statuses;
        for (const auto& event : tracked.eventsNamed("Unshare")) {
            EXPECT_EQ(event.at("Origination").stringValue(), "Shared_To_Me");
            statuses.push_back(event.at("Status").stringValue());
        }
        return statuses;
    }

    FlowReport report;
    TrackedEvents tracked;
    bool online = true;
    ShareTestWorld share{"sharing-flows"};
    FlowStorageRoom room{share.world};
    std::shared_ptr<KZViewController> screen = std::make_shared<KZViewController>();
};

// One item of 3600 seconds among two of 60 stops the whole share, not just itself. The completion
// comes as cancelled, with an error that names all three items, including the two within the
// limit.
TEST_F(SharingFlowsTest, AnItemOverTheDurationLimitStopsTheShareBeforeAnyStorageCheck) {
    share_({video("Short", 60), video("Long", 3600), video("Other", 60)});
    auto alert = newestAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), text("CS_MAX_DURATION_TITLE"));
    EXPECT_EQ(alert->message(), KZLocalizedFormat("CS_MAX_DURATION_GENERIC", {Value(10.0)}));
    // The count of storage readings proves the order of the checks: duration is settled before
    // storage is looked at.
    EXPECT_EQ(room.readings, 0) << "no storage check";
    EXPECT_TRUE(UIActionSheet::visibleActionSheets().empty()) << "no channel picker";
    ASSERT_TRUE(ActionTestWorld::pressAlertButton("CS_MAX_DURATION_DISMISS"));
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !report.calls.empty(); }));
    ASSERT_EQ(report.calls.size(), 1u);
    EXPECT_TRUE(report.calls[0].cancelled);
    ASSERT_TRUE(report.calls[0].error);
    EXPECT_EQ(report.calls[0].error->localizedDescription(), "Can't share (Short, Long, Other)");
    EXPECT_TRUE(share.world.cloud->shares.empty());
}

TEST_F(SharingFlowsTest, WithoutAConnectionOnlyTheAlertAnswersAndItsButtonCancels) {
    // Set before the action starts, since the connection is checked ahead of the channel picker.
    online = false;
    share_({video("Short", 60)});
    auto alert = newestAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), text("MI_NO_CONNECTION_TITLE"));
    // Pumping has already run inside the helper, so a report sent too early would be visible here.
    // The caller hears back once the user has answered.
    EXPECT_TRUE(report.calls.empty()) << "nothing is reported while the alert is up";
    ASSERT_TRUE(ActionTestWorld::pressAlertButton("SH_OK"));
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !report.calls.empty(); }));
    EXPECT_TRUE(report.once(true));
}

TEST_F(SharingFlowsTest, UnsharingReportsOneBannerOrOneAlert) {
    unshare({sharedByMe("Reef")});
    EXPECT_TRUE(ActionTestWorld::pumpUntilBanner(KZLocalizedFormat("CLOUD_UNSHARE_FINISHED_SINGLE", {"Reef"})));
    ActionTestWorld::clearBanners();
    EXPECT_EQ(unshareStatuses(1), std::vector<std::string>{"Success"});

    // Makes the unshare call fail until the script is changed, so both items of the next batch
    // fail. They share one alert but are tracked one by one.
    share.world.cloud->script.failures["unshareMediaItem"] = NSError::errorWithDomain("test.unshare", 1);
    unshare({sharedByMe("Bay"), sharedByMe("Cove")});
    ASSERT_TRUE(ActionTestWorld::pumpUntil([] { return newestAlert() && newestAlert()->title() == text("CLOUD_UNSHARE_TITLE"); }));
    EXPECT_EQ(ActionTestWorld::alerts().size(), 1u) << "one alert for every failure";
    EXPECT_TRUE(ActionTestWorld::banners().empty());
    EXPECT_EQ(unshareStatuses(3), (std::vector<std::string>{"Success", "Network_Error", "Network_Error"}))
        << "one network-error event for each failed item";
    // The failure alert is closed here so that the check for no alerts at the end speaks for the
    // empty batch alone.
    newestAlert()->dismissWithClickedButtonIndex(newestAlert()->cancelButtonIndex(), false);
    ActionTestWorld::pump();

    // Nothing to unshare (an empty list of names): still asked, and the banner counts none.
    unshare({});
    // The failure is still scripted, yet the finished banner comes, because there is no item for
    // it to strike. Zero takes the plural text, with 0 as its number.
    EXPECT_TRUE(ActionTestWorld::pumpUntilBanner(KZLocalizedFormat("CLOUD_UNSHARE_FINISHED_MULTI", {Value(std::size_t{0})})));
    EXPECT_TRUE(ActionTestWorld::alerts().empty());
    EXPECT_EQ(tracked.eventsNamed("Unshare").size(), 3u) << "no event for nothing";
}

}  // namespace
