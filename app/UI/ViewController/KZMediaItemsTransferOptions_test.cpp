/*
 * Drives the list as a user would, tapping rows and buttons, and checks what reaches the transfer
 * queue, the notification batches and the completion report. The fixture sets up devices, three
 * items and an anchor view, and its helpers find the shown list on either kind of device. Each
 * test runs once per idiom, so expectations must hold for both the popover and the modal screen.
 * After a tap the event loop is pumped before results are read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaItemsTransferOptionsController.h"
#include "app/UI/ViewController/KZMediaItemsTransferOptionsViewController.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/ui_snapshot.h"

// The "send to" list of home-network devices: the choice, the send and cancel buttons, the transfers
// queued device by device with one notification batch each, and the completion, which runs once.
namespace {

using namespace action_test;

// The parameter is the idiom, which must be set on the environment before a list is shown, since
// showFromRect picks its presentation from it.
class TransferOptionsTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    TransferOptionsTest() {
        world.environment.setIdiom(GetParam());
        // Placed low on the screen, because the popover points down at it and needs room above.
        anchor = std::make_shared<UIView>(CGRectMake(200, 700, 80, 40));
        world.root->view()->addSubview(anchor);
        // The desktop takes every item, the drive all but "Cove".
        world.desktop->script.answers["canTransferMediaItem"] = [](const KZMediaItemPtr&) { return true; };
        // The one refusal in the fixture: it lets a test tell filtering for each device apart from
        // sending everything everywhere.
        world.drive->script.answers["canTransferMediaItem"] = [](const KZMediaItemPtr& item) {
            return item->title().value_or("") != "Cove";
        };
        for (const char* title : {"Bay", "Cove", "Dune"}) items.push_back(world.item(world.phone, title));
    }
    bool pad() const { return GetParam() == UIUserInterfaceIdiom::Pad; }
    std::string idiom() const { return pad() ? "tablet" : "phone"; }

    // The shown navigation screen of the list: in the popover on the tablet, presented on the phone.
    std::shared_ptr<UINavigationController> shownNavigation() const {
        // The popover is the root of a window of its own, so it is searched for among the visible
        // windows; hidden ones are skipped so that a closed popover is not taken for an open one.
        if (pad()) {
            for (const auto& window : UIApplication::sharedApplication()->windows()) {
                if (window->isHidden()) continue;
                if (auto popover = std::dynamic_pointer_cast<KZPopoverController>(window->rootViewController())) {
                    window->layoutIfNeeded();
                    return std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController());
                }
            }
            return nullptr;
        }
        // The cast gives null when nothing is presented, which the tests use as proof that the
        // list is gone.
        return std::dynamic_pointer_cast<UINavigationController>(world.root->presentedViewController());
    }
    std::shared_ptr<KZMediaItemsTransferOptionsViewController> shownList() const {
        auto navigation = shownNavigation();
        return navigation ? std::dynamic_pointer_cast<KZMediaItemsTransferOptionsViewController>(navigation->topViewController())
                          : nullptr;
    }
    // Replaces the previous controller and goes straight to showFromRect, so the check for free
    // room in the transfer action is not part of these runs.
    void show(const std::vector<KZMediaItemPtr>& sent) {
        options = std::make_shared<KZMediaItemsTransferOptionsController>(sent, world.root);
        options->showFromRect(anchor->bounds(), anchor, true, ValueDictionary{}, report.completion());
        ActionTestWorld::pump();
    }
    // (title, destination) of each queued transfer, in order.
    std::vector<std::string> queued() const {
        // Gives entries such as "Bay->Drive", so that one comparison checks items, destinations
        // and order together.
        std::vector<std::string> made;
        for (const auto& request : world.transfers.requests)
            made.push_back(request.item->title().value_or("") + "->" + request.destination->name());
        return made;
    }
    std::vector<std::string> checkMarks(const std::shared_ptr<KZMediaItemsTransferOptionsViewController>& list) const {
        std::vector<std::string> marked;
        // Reads the marks from the cells themselves and not from selectedDevices, so a row that
        // was not redrawn shows up as a failure. A row without a cell is left out.
        for (long row = 0; row < list->tableView()->numberOfRowsInSection(0); ++row) {
            auto cell = list->tableView()->cellForRowAtIndexPath(NSIndexPath{0, row});
            if (cell && cell->accessoryType() == UITableViewCellAccessoryCheckmark) marked.push_back(cell->textLabel()->text());
        }
        return marked;
    }

    // Made before the world and gone after it: the world closes what a test left open, which may still report.
    FlowReport report;
    ActionTestWorld world{"TransferOptionsTest"};
    UIViewPtr anchor;
    std::vector<KZMediaItemPtr> items;
    std::shared_ptr<KZMediaItemsTransferOptionsController> options;
};

// Follows a full session with two devices: nothing chosen, a choice taken back, two choices in a
// set order, send, and a late second tap.
TEST_P(TransferOptionsTest, TwoDevicesChosenInOrderGetTheirTransfersAndOneBatchEach) {
    show(items);
    auto list = shownList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), "3 " + text("SV_NAVIGATIONBAR_TITLE_VIDEOS"));
    ASSERT_EQ(list->connectedDevices().size(), 2u) << "the desktop library and the drive; not the server";
    EXPECT_TRUE(list->selectedDevices().empty()) << "nothing chosen for the user among two";
    auto send = list->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(send);
    EXPECT_EQ(send->title(), text("SEND_TO_BUTTON_TITLE"));
    EXPECT_EQ(send->style(), UIBarButtonItemStyleDone);
    EXPECT_FALSE(send->isEnabled());
    ASSERT_TRUE(list->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(list->navigationItem()->leftBarButtonItem()->systemItem(), UIBarButtonSystemItemCancel);
    // Tapping while disabled must not reach the block; otherwise the session would end here and
    // the later steps would find no list.
    send->tap();
    EXPECT_TRUE(report.calls.empty()) << "send does nothing while disabled";

    // The drive first, then the desktop; choosing and unchoosing the desktop keeps the order.
    long driveRow = list->connectedDevices()[0] == world.drive ? 0 : 1;
    // Two taps on the desktop choose it and take it back, so send is disabled again and the drive
    // becomes the first choice.
    list->didSelectRowAtIndexPath(*list->tableView(), NSIndexPath{0, 1 - driveRow});
    list->didSelectRowAtIndexPath(*list->tableView(), NSIndexPath{0, 1 - driveRow});
    EXPECT_FALSE(send->isEnabled());
    list->didSelectRowAtIndexPath(*list->tableView(), NSIndexPath{0, driveRow});
    list->didSelectRowAtIndexPath(*list->tableView(), NSIndexPath{0, 1 - driveRow});
    EXPECT_TRUE(send->isEnabled());
    EXPECT_EQ(checkMarks(list).size(), 2u);
    auto navigation = shownNavigation();
    // Checks the button drawn in the bar as well as the bar button item, as the enabled state has
    // to carry over from one to the other.
    EXPECT_EQ(navigation->navigationBar()->rightButton()->titleForState(UIControlStateNormal), text("SEND_TO_BUTTON_TITLE"));
    EXPECT_TRUE(navigation->navigationBar()->rightButton()->isEnabled());
    UISnapshotScreen(pad() ? 1 : 2, idiom());

    send->tap();
    ActionTestWorld::pump();
    EXPECT_TRUE(report.once(false));
    // Three items for two devices would be six transfers, but the drive refuses "Cove", which
    // leaves five. The drive's come first because it was chosen first.
    EXPECT_EQ(queued(), (std::vector<std::string>{"Bay->Drive", "Dune->Drive", "Bay->Study PC", "Cove->Study PC", "Dune->Study PC"}));
    const auto& batches = world.transfers.notifications->batches;
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].destinationDeviceID, world.drive->identifier());
    // The batch holds what was really sent to the drive, "Bay" and "Dune", and not the full list.
    EXPECT_EQ(batches[0].items.size(), 2u);
    EXPECT_EQ(batches[1].destinationDeviceID, world.desktop->identifier());
    EXPECT_EQ(batches[1].items, items);
    EXPECT_FALSE(shownNavigation()) << "the list is gone";
    // The test still holds the button, the list and the controller, so this tap does reach finish,
    // which returns at once because self_ is already empty.
    send->tap();
    ActionTestWorld::pump();
    EXPECT_TRUE(report.once(false)) << "a second tap reports nothing more";
}

// Covers the automatic choice of a single device and both ways of leaving without sending.
TEST_P(TransferOptionsTest, OneDeviceIsChosenForTheUserAndCancelSendsNothing) {
    // With this state the drive drops out of the connected devices, which leaves the desktop alone
    // in the list.
    world.drive->setState(0);
    // The cancel button reports a cancel; a tap outside the tablet's popover only closes it and reports
    // nothing, so a details sheet below stays open.
    struct Case {
        const char* name;
        bool tapOutside;
    };
    for (const auto& c : std::vector<Case>{{"cancel button", false}, {"tap outside the popover", true}}) {
        // Only the tablet has a popover to tap outside of, so the phone runs one case and the
        // tablet two.
        if (c.tapOutside && !pad()) continue;
        SCOPED_TRACE(c.name);
        // The report is shared by the cases, so the first case's cancel must be cleared or the
        // second could not show that nothing was reported.
        report.calls.clear();
        show({items[0]});
        auto list = shownList();
        ASSERT_TRUE(list);
        // With a single item the title is the item's own, without a count.
        EXPECT_EQ(list->title(), "Bay");
        ASSERT_EQ(list->connectedDevices(), (std::vector<KZDevicePtr>{world.desktop}));
        // Chosen by viewDidLoad without a tap, so send is enabled from the start.
        EXPECT_EQ(list->selectedDevices(), (std::vector<KZDevicePtr>{world.desktop}));
        EXPECT_TRUE(list->sendToBarButton()->isEnabled());
        EXPECT_EQ(checkMarks(list), (std::vector<std::string>{"Study PC"}));
        if (!c.tapOutside) UISnapshotScreen(pad() ? 1 : 2, idiom() + ".one");
        if (c.tapOutside) {
            const CGRect panel = options->popoverController()->rootView()->popoverBackgroundView()->frame();
            // Aims 60 points above the middle of the panel's top edge: a panel starting at y 400
            // is missed with a tap at y 340.
            UIApplication::sharedApplication()->tapAtPoint({CGRectGetMidX(panel), CGRectGetMinY(panel) - 60});
        } else {
            list->navigationItem()->leftBarButtonItem()->tap();
        }
        ActionTestWorld::pump();
        if (c.tapOutside) {
            // The outside tap goes through popoverControllerDidDismissPopover, which drops the
            // completion without calling it.
            EXPECT_TRUE(report.calls.empty());
        } else {
            EXPECT_TRUE(report.once(true));
        }
        // Neither case may queue anything, so these lists need no clearing between the cases.
        EXPECT_TRUE(world.transfers.requests.empty());
        EXPECT_TRUE(world.transfers.notifications->batches.empty());
        EXPECT_FALSE(shownNavigation());
    }
}

// Starts one level higher, at the transfer action, to check that it leads to the same list and
// passes the completion on.
TEST_P(TransferOptionsTest, TheTransferActionAsksForRoomThenShowsTheListAndSends) {
    world.drive->setState(0);
    FlowStorageRoom room{world};
    KZMediaActionUtils::performTransferAction(items, anchor->bounds(), anchor, world.root, ValueDictionary{}, report.completion());
    // Waits for the list to appear instead of pumping once, because the action reads the free room
    // before showing it.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return shownList() != nullptr; }));
    auto list = shownList();
    EXPECT_TRUE(report.calls.empty());
    // No row is tapped first: the desktop is the only device and is already chosen.
    list->navigationItem()->rightBarButtonItem()->tap();
    ActionTestWorld::pump();
    EXPECT_TRUE(report.once(false));
    // The desktop takes every item, so all three are queued in the order they were given.
    EXPECT_EQ(queued(), (std::vector<std::string>{"Bay->Study PC", "Cove->Study PC", "Dune->Study PC"}));
    EXPECT_GT(room.readings, 0) << "the free room was read first";
}

// The generator ends each test name in "Phone" or "Tablet", so a failure shows which idiom it
// belongs to.
INSTANTIATE_TEST_SUITE_P(Idioms, TransferOptionsTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return info.param == UIUserInterfaceIdiom::Pad ? "Tablet" : "Phone"; });

}  // namespace
