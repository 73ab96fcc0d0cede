/*
 * Drives the action menu through its real sheet and checks three things: which entries it offers,
 * what the chosen flow does, and which calls reach the delegate in which order. Each test puts
 * items, devices and transfers into an ActionTestWorld, builds a menu for them, shows it and
 * presses a button by its title. MenuRecorder turns the delegate calls into strings, so a whole
 * exchange can be compared as one list. Many flows answer later, so the tests pump the run loop,
 * or pump until the expected number of calls has arrived, before they compare.
 */
#include "app/UI/ViewController/KZMediaButtonPopupMenu.h"

#include <gtest/gtest.h>

#include "app/UI/ViewController/KZBrowsingActionFlows.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaEntityUIUtils.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"
#include "app/UI/ViewController/KZModalWebViewController.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/registered_test_devices.h"
#include "tests/support/stand_in_web_view.h"
#include "tests/support/ui_snapshot.h"

namespace {

using action_test::ActionTestWorld;
using action_test::WorldHomeDevice;

// What the menu told its delegate, in order: "will X", "did X", "did nil", "cancel X".
class MenuRecorder : public KZMediaButtonPopupMenuDelegate {
public:
    // A did call without an action is written as "did nil", which keeps an ending without a choice
    // visible in the list.
    void mediaButtonPopupMenuDidPerformAction(KZMediaButtonPopupMenu&, const std::optional<std::string>& action) override {
        calls.push_back("did " + action.value_or("nil"));
    }
    void mediaButtonPopupMenuWillPerformAction(KZMediaButtonPopupMenu& menu, const std::string& action) override {
        calls.push_back("will " + action);
        // Read inside the will call because the menu clears its current action by the end;
        // afterwards there would be nothing to compare.
        currentDuringWill = menu.currentAction();
    }
    void mediaButtonPopupMenuDidCancelAction(KZMediaButtonPopupMenu&, const std::string& action) override {
        calls.push_back("cancel " + action);
    }
    std::vector<std::string> calls;
    std::optional<std::string> currentDuringWill;
};

// A delegate with only the required call.
class PlainRecorder : public KZMediaButtonPopupMenuDelegate {
public:
    // The will and cancel calls are left to the base class, so a menu with this delegate shows
    // what their defaults do.
    void mediaButtonPopupMenuDidPerformAction(KZMediaButtonPopupMenu&, const std::optional<std::string>& action) override {
        calls.push_back("did " + action.value_or("nil"));
    }
    std::vector<std::string> calls;
};

// GoogleTest builds a new fixture for each test, so world, storage and recorder start fresh every
// time.
class ActionMenuTest : public ::testing::Test {
protected:
    ActionMenuTest() { world.root->view()->setBackgroundColor(UIColor::whiteColor()); }
    // Tests install hooks in the shared KZBrowsingActionFlows, some of which capture locals of the
    // test body by reference. They must be dropped here, or a later test could call into variables
    // that no longer exist.
    ~ActionMenuTest() override { KZBrowsingActionFlows::reset(); }

    // Every menu built here reports to the one recorder of the test, so calls from several menus
    // add up in a single list. The mask goes through the same conversion that
    // MasksNameTheirActions checks.
    KZMediaButtonPopupMenuPtr menuFor(const KZMediaItemPtr& item, unsigned mask, std::vector<KZDevicePtr> devices = {}) {
        auto menu = KZMediaButtonPopupMenu::initWithMediaItem(item, world.root->view(), world.root, devices,
                                                              KZMediaButtonPopupMenu::allowedActionSetFromBitMask(mask));
        menu->setDelegate(recorder);
        menu->setRectInView(CGRectMake(20, 80, 44, 44));
        menu->setEventTrackerTrigger(7);
        return menu;
    }
    // "action=title" of each entry.
    static std::vector<std::string> entries(const KZMediaButtonPopupMenu& menu) {
        std::vector<std::string> result;
        // presentableActions is asked again on each call, so the same menu can be compared before
        // and after a change of state.
        for (const auto& entry : menu.presentableActions())
            result.push_back(entry["action"].stringValue() + "=" + entry["title"].stringValue());
        return result;
    }
    // Expected titles come from the same localized strings as the menu's, so the tests hold in any
    // language.
    static std::string t(const std::string& key) { return NSLocalizedString(key); }
    // Presses the sheet button of the entry whose action is the one given.
    static bool choose(const KZMediaButtonPopupMenu& menu, const std::string& action) {
        // The sheet must already be shown. The first entry with the action wins, so where several
        // share one action, as with two PCs or two transfers, the tests press the title directly.
        // An action that is not offered gives false.
        for (const auto& entry : menu.presentableActions())
            if (entry["action"].stringValue() == action) return ActionTestWorld::pressSheetButtonTitled(entry["title"].stringValue());
        return false;
    }

    ActionTestWorld world{"action-menu"};
    // Takes the world as its argument, so it has to be declared after it: members are built in
    // declaration order and destroyed in reverse.
    action_test::FlowStorageRoom room{world};
    std::shared_ptr<MenuRecorder> recorder = std::make_shared<MenuRecorder>();
};

// Bits and names are not one to one: 0x40000 alone gives both bookmark actions, while 0x2, 0x400
// and 0x200000 together give none.
TEST_F(ActionMenuTest, MasksNameTheirActions) {
    using Set = KZMediaButtonPopupMenu::Actions;
    const std::pair<unsigned, Set> cases[] = {
        {0, {}},
        {0x40000, {"bookmarkAdd", "bookmarkRemove"}},
        {0x2 | 0x400 | 0x200000, {}},
        {0x100 | 0x8 | 0x400000, {"zozOzivaz", "delete", "removeFromRecent"}},
        {0x100000 | 0x800, {"play", "resume"}},
    };
    for (const auto& [mask, names] : cases) EXPECT_EQ(KZMediaButtonPopupMenu::allowedActionSetFromBitMask(mask), names) << mask;
    // With all 32 bits set only 18 names come out, so bits without an action of their own are
    // ignored rather than rejected. A new action changes these counts.
    EXPECT_EQ(KZMediaButtonPopupMenu::allowedActionSetFromBitMask(0xFFFFFFFF).size(), 18u);
    EXPECT_EQ(KZMediaButtonPopupMenu::defaultItemActions().size(), 17u);
    EXPECT_EQ(KZMediaButtonPopupMenu::defaultCollectionActions().size(), 6u);
}

// There is no pump between show() and the check: with nothing to offer, the ending is reported
// inside show() itself.
TEST_F(ActionMenuTest, NothingAllowedShowsNoSheetAndEndsAtOnce) {
    auto menu = menuFor(world.item(world.cloud, "Clip"), 0);
    menu->show();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"did nil"}));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(UIActionSheet::visibleActionSheets().empty());
}

// The mask allows adding and removing alike; the item's bookmark state decides which of the two is
// offered.
TEST_F(ActionMenuTest, BookmarkEntryFollowsASuccessfulChange) {
    auto talk = world.item(world.webVideo, "Talk");
    auto menu = menuFor(talk, 0x40000);
    EXPECT_EQ(entries(*menu), (std::vector<std::string>{"bookmarkAdd=" + t("MI_POPUP_BOOKMARK_ADD")}));
    menu->show();
    ASSERT_TRUE(choose(*menu, "bookmarkAdd"));
    // The did call comes from the bookmark callback, so the test waits until both calls are in.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return recorder->calls.size() == 2; }));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"will bookmarkAdd", "did bookmarkAdd"}));
    EXPECT_EQ(recorder->currentDuringWill, "bookmarkAdd");
    EXPECT_FALSE(menu->currentAction());
    // This is the same menu as before: the successful change updated its own bookmark state, and
    // the entry turned from adding to removing.
    EXPECT_EQ(entries(*menu), (std::vector<std::string>{"bookmarkRemove=" + t("MI_POPUP_BOOKMARK_REMOVE")}));

    // A failed change keeps the entry.
    world.webVideo->script.failures["setBookmarked"] = NSError::errorWithDomain("test", 1);
    menu->show();
    ASSERT_TRUE(choose(*menu, "bookmarkRemove"));
    // Four calls: will and did from the first round, will and did from this one. The failure still
    // ends with a did, so only the unchanged bookmark state below shows it.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return recorder->calls.size() == 4; }));
    EXPECT_EQ(recorder->calls.back(), "did bookmarkRemove");
    EXPECT_TRUE(menu->isBookmarked());
}

// Without a saved position there is just a plain "play". At 42.0, with both bits allowed, the
// entry becomes "play from start" and "resume" joins it.
TEST_F(ActionMenuTest, PlayEntriesFollowTheResumeRule) {
    auto fresh = world.item(world.phone, "Fresh");
    EXPECT_EQ(entries(*menuFor(fresh, 0x100000 | 0x800)), (std::vector<std::string>{"play=" + t("MI_POPUP_PLAY")}));
    auto halfway = world.item(world.phone, "Halfway", {{KZMediaItemPropertyLastPlayedPosition, 42.0}});
    EXPECT_EQ(entries(*menuFor(halfway, 0x100000 | 0x800)),
              (std::vector<std::string>{"play=" + t("MI_POPUP_PLAY_FROM_START"), "resume=" + t("MI_POPUP_RESUME_PLAYING")}));
    // Without the resume bit 0x800 the play entry keeps its plain title even at position 42.0, as
    // there is no second entry to tell it apart from.
    EXPECT_EQ(entries(*menuFor(halfway, 0x100000)), (std::vector<std::string>{"play=" + t("MI_POPUP_PLAY")}));

    std::vector<std::pair<std::string, bool>> plays;
    // Replaces the player, so the test sees the item and the resume flag without opening a screen.
    KZBrowsingActionFlows::shared().showPlayerViewControllerForMediaItem = [&](const KZMediaItemPtr& item, bool resume,
                                                                               const UIViewControllerPtr&) {
        plays.emplace_back(item->title().value_or(""), resume);
    };
    auto menu = menuFor(halfway, 0x100000 | 0x800);
    menu->show();
    ASSERT_TRUE(choose(*menu, "resume"));
    ActionTestWorld::pump();
    EXPECT_EQ(plays, (std::vector<std::pair<std::string, bool>>{{"Halfway", true}}));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"will resume", "did resume"}));
}

TEST_F(ActionMenuTest, RecentEntryOffersTheBookmarkRemovalOfWhatCannotBeDeleted) {
    // Bookmark bit plus recent bit. Each case below still yields one entry, so the recent entry
    // takes the place of the bookmark entries instead of joining them.
    const unsigned recent = 0x40000 | 0x400000;
    auto talk = world.item(world.webVideo, "Talk", {{KZMediaItemPropertyFlags, 1}});
    // Guards the setup: the title checked next only makes sense if the flags value of 1 really
    // gave a bookmarked item.
    ASSERT_TRUE(talk->isBookmarked());
    EXPECT_EQ(entries(*menuFor(talk, recent, {world.webVideo})),
              (std::vector<std::string>{"removeFromRecent=" + t("MI_POPUP_BOOKMARK_REMOVE")}));
    auto clip = world.item(world.cloud, "Clip");
    // The device list passed to the menu matters: with the cloud in it the title is "delete", with
    // an empty list a similar cloud item gets "remove".
    EXPECT_EQ(entries(*menuFor(clip, recent, {world.cloud})), (std::vector<std::string>{"removeFromRecent=" + t("MI_POPUP_DELETE")}));
    auto seen = world.item(world.cloud, "Seen");
    EXPECT_EQ(entries(*menuFor(seen, recent, {})), (std::vector<std::string>{"removeFromRecent=" + t("MI_POPUP_REMOVE")}));
}

TEST_F(ActionMenuTest, DeleteVariantsTitleAndRunTheirFlow) {
    auto received = world.item(world.cloud, "Received", {{KZMediaItemPropertyShareState, 4}});
    world.addSender(received, "sam@example.org");
    auto menu = menuFor(received, 0x8, {world.cloud});
    // The delete action sets the title as well as the flow: 1024 gives "remove" here, and 8 gives
    // "delete" on the same menu further down.
    menu->setDeleteAction(1024);
    EXPECT_EQ(entries(*menu), (std::vector<std::string>{"delete=" + t("MI_POPUP_REMOVE")}));
    menu->show();
    ASSERT_TRUE(choose(*menu, "delete"));
    ActionTestWorld::pump();
    // The did call is already recorded while the confirmation is still open and the device has not
    // been asked to delete anything.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"will delete", "did delete"}));
    ASSERT_FALSE(ActionTestWorld::alerts().empty()) << "the delete flow confirms";
    auto alert = ActionTestWorld::alerts().back();
    // Picks a button that isn't cancel: with cancel at index 0 it taps 1, otherwise 0.
    alert->tapButtonAtIndex(alert->cancelButtonIndex() == 0 ? 1 : 0);
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !world.calls.empty(); }));
    // A search anchored at position 0 that must return 0 is a prefix check; whatever follows
    // "item=" is left out of the comparison.
    EXPECT_EQ(world.calls.front().rfind("cloud.deleteEntities Received from root item=", 0), 0u) << world.calls.front();

    menu->setDeleteAction(8);
    EXPECT_EQ(entries(*menu), (std::vector<std::string>{"delete=" + t("MI_POPUP_DELETE")}));

    // Removal from a collection the rule refuses: no entry.
    auto clip = world.item(world.phone, "Clip");
    // Trips is created without items, and the menu gets it as the collection to remove from. The
    // delete bit is allowed, yet no entry appears.
    auto trips = world.collection(world.cloud, "Trips", {});
    auto inCollection = menuFor(clip, 0x8, {world.phone});
    inCollection->setDeleteAction(2);
    inCollection->setCollectionGroup(trips);
    EXPECT_TRUE(entries(*inCollection).empty());
}

TEST_F(ActionMenuTest, CopiesToDesktopServersFollowTheManagerAndNeedTheCloud) {
    auto second = std::make_shared<WorldHomeDevice>(world.calls, "world.desktop2", KZDeviceType_PC, "Attic PC");
    second->setState(KZDeviceState_Connected);
    // The menu finds its PCs through the device manager and not through the device list given to
    // it, which is empty here. An extra PC therefore has to be registered.
    registerTestDevice(KZDeviceManager::deviceManager(), second);
    auto clip = world.item(world.phone, "Clip");
    auto menu = KZMediaButtonPopupMenu::initWithMediaItem(clip, world.root->view(), world.root, {},
                                                          KZMediaButtonPopupMenu::Actions{"pcUpload", "mobileUpload"});
    std::vector<std::string> expected;
    // The expected entries are built in the order the manager returns its devices, so the test
    // checks that the menu follows this order without fixing one itself.
    for (const auto& device : KZDeviceManager::deviceManager()->connectedDevicesWithType(KZDeviceType_PC))
        expected.push_back("pcUpload=" + KZLocalizedFormat("MI_UPLOAD_TO_PC", {Value(device->name())}));
    // Two PCs are expected, the added one among them. Without this check an empty list on both
    // sides would pass the comparison below.
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(entries(*menu), expected);

    menu->setDelegate(recorder);
    menu->show();
    ASSERT_TRUE(ActionTestWorld::pressSheetButtonTitled(KZLocalizedFormat("MI_UPLOAD_TO_PC", {Value("Attic PC")})));
    ActionTestWorld::pump();
    ASSERT_EQ(world.transfers.requests.size(), 1u);
    // Both entries carry the action "pcUpload", so the destination shows that the pressed entry's
    // own device reached the transfer.
    EXPECT_EQ(world.transfers.requests[0].destination, second);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"will pcUpload", "did pcUpload"}));

    world.cloud->setState(KZDeviceState_Unreachable);
    // No PC has changed state, yet an unreachable cloud takes away all the copy entries.
    EXPECT_TRUE(entries(*menu).empty());
    world.cloud->setState(KZDeviceState_Connected);
    // The manager is reached through a static call and not owned by the fixture, so the added PC
    // is taken out by hand to keep it from showing up in other tests.
    unregisterTestDevice(KZDeviceManager::deviceManager(), second->identifier());
}

TEST_F(ActionMenuTest, TransfersGiveResumeAndCancelEntries) {
    auto clip = world.item(world.phone, "Clip", {{KZMediaItemPropertyAssetFileSize, 5 * 1048576}});
    auto upload = world.transfers.add(clip, world.phone, world.cloud, 1, KZDeviceMediaTransferStatePaused);
    // Paused with inactive reason 1, this upload gets a resume entry as well as a cancel entry.
    // The transfer to the drive is only waiting and gets a cancel entry alone.
    upload->setInactiveReason(1);
    auto toDrive = world.transfers.add(clip, world.phone, world.drive, 16);
    auto menu = menuFor(clip, 0x1000 | 0x4000);
    // All cancel entries come before the resume entry, so the two entries of the cloud upload are
    // not neighbours.
    EXPECT_EQ(entries(*menu), (std::vector<std::string>{"cancelTransfer=" + t("MI_UPLOAD_TO_HUB_CANCEL"),
                                                        "cancelTransfer=" + KZLocalizedFormat("MI_UPLOAD_TO_PC_CANCEL", {Value("Drive")}),
                                                        "resumeTransfer=" + t("MI_UPLOAD_TO_HUB_RESUME")}));
    EXPECT_NE(menu->menuTitle().find("Clip\n"), std::string::npos) << "a summary line under the title: " << menu->menuTitle();

    menu->show();
    // Both cancel entries share one action, so the title is needed to choose the cloud upload.
    ASSERT_TRUE(ActionTestWorld::pressSheetButtonTitled(t("MI_UPLOAD_TO_HUB_CANCEL")));
    ActionTestWorld::pump();
    EXPECT_EQ(upload->state(), KZDeviceMediaTransferStateCancelled);
    // The other transfer of the same item must stay untouched, which shows that the entry carries
    // its own transfer.
    EXPECT_EQ(toDrive->state(), KZDeviceMediaTransferStateWaiting);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"will cancelTransfer", "did cancelTransfer"}));
}

TEST_F(ActionMenuTest, ScreensOfTheirOwnCloseTheSheetWithoutAnimation) {
    auto clip = world.item(world.cloud, "Clip");
    // The full mask yields every entry this item can get, so the rule is checked in both
    // directions: the three named actions must switch the animation off and the others must not.
    for (const auto& entry : menuFor(clip, 0xFFFFFFFF)->presentableActions()) {
        const std::string action = entry["action"].stringValue();
        const bool unanimated = action == "share" || action == "addToCollection" || action == "rename";
        // Only a number that reads as false counts as unanimated; an entry without the key passes
        // as animated.
        EXPECT_EQ(entry["animated"].isNumber() && !entry["animated"].boolValue(), unanimated) << action;
    }
}

TEST_F(ActionMenuTest, CollectionActionsNameThemselvesInWillAndDid) {
    auto clip = world.item(world.cloud, "Clip");
    auto trips = world.collection(world.cloud, "Trips", {clip});
    // Gives the collection a running download through its only item, so that there is something to
    // cancel.
    auto download = world.transfers.add(clip, world.cloud, world.phone, 32);
    auto menu = KZMediaButtonPopupMenu::initWithMediaItemGroup(trips, world.root->view(), world.root,
                                                               KZMediaButtonPopupMenu::Actions{"cancelCollectionDownload", "openCollection"});
    menu->setDelegate(recorder);
    // The menu orders the entries itself: opening comes first although it was named last in the
    // set above.
    EXPECT_EQ(entries(*menu), (std::vector<std::string>{"openCollection=" + t("MI_OPEN_COLLECTION"),
                                                        "cancelCollectionDownload=" + t("MI_POPUP_CANCEL_DOWNLOAD")}));
    EXPECT_EQ(menu->menuTitle(), "Trips\n" + KZMediaItemGroupUIUtils::itemCountStringForGroup(trips));
    menu->show();
    ASSERT_TRUE(choose(*menu, "cancelCollectionDownload"));
    ActionTestWorld::pump();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"will cancelCollectionDownload", "did cancelCollectionDownload"}));
    // The menu was given only the group, so the cancel must have found this transfer through the
    // item in it.
    EXPECT_EQ(download->state(), KZDeviceMediaTransferStateCancelled);

    menu->show();
    ASSERT_TRUE(choose(*menu, "openCollection"));
    ActionTestWorld::pump();
    EXPECT_EQ(recorder->calls.back(), "did openCollection") << "no will before opening";
    // Will and did of the cancelled download plus one did for the opening make three; a will call
    // before opening would make four.
    EXPECT_EQ(recorder->calls.size(), 3u);
}

TEST_F(ActionMenuTest, TitleSumsUpTheItem) {
    auto empty = world.item(world.phone, "Nothing Yet");
    // With nothing to sum up, the title stands alone, without a line break after it.
    EXPECT_EQ(menuFor(empty, 0x8)->menuTitle(), "Nothing Yet");
    // 3 * 1048576 is 3,145,728 bytes, which gives the title a second line with the formatted size.
    auto sized = world.item(world.phone, "Sized", {{KZMediaItemPropertyAssetFileSize, 3 * 1048576}});
    EXPECT_EQ(menuFor(sized, 0x8)->menuTitle(), "Sized\n" + KZMediaItemUIUtils::formattedSizeForMediaItem(sized));
}

TEST_F(ActionMenuTest, CancelAndRepeatedShowAndPlainDelegates) {
    auto clip = world.item(world.cloud, "Clip");
    auto menu = menuFor(clip, 0x8, {world.cloud});
    menu->show();
    ASSERT_TRUE(menu->isVisible());
    // Showing a menu that is already visible leaves its sheet alone, but the repeated request
    // still gets an ending of its own: the "did nil" checked below.
    menu->show();
    EXPECT_TRUE(menu->isVisible()) << "the shown sheet stays";
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"did nil"}));
    ASSERT_TRUE(ActionTestWorld::pressSheetButtonTitled(t("SH_CANCEL")));
    ActionTestWorld::pump();
    // The sheet's cancel button is reported as a did without a name. The named cancel call is kept
    // for an action that was chosen and then given up.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"did nil", "did nil"}));
    EXPECT_FALSE(menu->actionSheet());

    // A share that does not finish ends with a cancel, or with a did for a delegate without the cancel call.
    KZBrowsingActionFlows::shared().performShareAction = [](const KZMediaEntityActionSetPtr&, const UIViewPtr&, const UIViewControllerPtr&,
                                                            const ValueDictionary&, std::function<void(bool)> completion) { completion(false); };
    auto shared = world.item(world.cloud, "Shared");
    auto share = menuFor(shared, 0x10);
    share->show();
    ASSERT_TRUE(choose(*share, "share"));
    ActionTestWorld::pump();
    // The recorder is shared by both menus, so the two earlier "did nil" entries come first.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"did nil", "did nil", "will share", "cancel share"}));
    auto plain = std::make_shared<PlainRecorder>();
    share->setDelegate(plain);
    share->show();
    ASSERT_TRUE(choose(*share, "share"));
    ActionTestWorld::pump();
    // The same unfinished share, told to a delegate without will and cancel: the will call leaves
    // no trace, and the default cancel call arrives as a did with the action's name.
    EXPECT_EQ(plain->calls, (std::vector<std::string>{"did share"}));
}

TEST_F(ActionMenuTest, ReportProblemEndsWhenItsPageCloses) {
    StandInWebViews pages;
    auto clip = world.item(world.cloud, "Clip");
    auto menu = menuFor(clip, 0x10000);
    EXPECT_EQ(entries(*menu), (std::vector<std::string>{"reportPlaybackProblem=" + t("MI_POPUP_REPORT_PLAYBACK_PROBLEM")}));
    menu->show();
    ASSERT_TRUE(choose(*menu, "reportPlaybackProblem"));
    ActionTestWorld::pump();
    // While the page is open only the will call has been made. Ending the action early would
    // already show a second entry here.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"will reportPlaybackProblem"}));
    auto page = std::dynamic_pointer_cast<KZModalWebViewController>(world.root->presentedViewController());
    // The page may be presented directly or inside a navigation controller, so both are tried
    // before the test gives up.
    if (!page) {
        if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(world.root->presentedViewController()))
            page = std::dynamic_pointer_cast<KZModalWebViewController>(navigation->topViewController());
    }
    ASSERT_TRUE(page);
    page->doneButtonClicked();
    // Pressing the done button closes the page, and its closing callback brings the second call.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return recorder->calls.size() == 2; }));
    EXPECT_EQ(recorder->calls.back(), "did reportPlaybackProblem");
}

TEST_F(ActionMenuTest, SheetOnThePhoneAndPopoverOnTheTablet) {
    // A saved position and a file size make the sheet fuller: the position allows a resume entry,
    // and the size adds a second line to the title.
    auto halfway = world.item(world.cloud, "Harbour at Dusk",
                              {{KZMediaItemPropertyLastPlayedPosition, 42.0}, {KZMediaItemPropertyAssetFileSize, 24 * 1048576}});
    for (auto idiom : {UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad}) {
        world.setIdiom(idiom);
        // All bits but 0x20, 0x10000, 0x20000 and 0x400000, so the playback report and the recent
        // entry are left out. Leaving out the recent entry matters, as it would take the place of
        // the bookmark entries.
        auto menu = menuFor(halfway, 0xFFBCFFDF, {world.cloud});
        menu->show();
        ASSERT_TRUE(menu->isVisible());
        auto sheet = menu->actionSheet()->systemSheet();
        EXPECT_EQ(sheet->title(), menu->menuTitle());
        EXPECT_EQ(sheet->isPopover(), idiom == UIUserInterfaceIdiom::Pad);
        const auto shown = menu->presentableActions();
        // One more than the entries because of the cancel button. This has to hold before the loop
        // below reads the buttons by index.
        ASSERT_EQ(sheet->numberOfButtons(), static_cast<long>(shown.size()) + 1);
        for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(sheet->buttonTitleAtIndex(static_cast<long>(i)), shown[i]["title"].stringValue());
        EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), t("SH_CANCEL"));
        // Layout is forced first so that the snapshot shows the sheet in its final place.
        world.window->layoutIfNeeded();
        UISnapshotScreen(1, idiom == UIUserInterfaceIdiom::Pad ? "tablet-popover" : "phone-sheet");
        // Closed and pumped before the next round, so the phone's sheet is not still on screen
        // when the idiom changes to the tablet.
        menu->dismiss();
        ActionTestWorld::pump();
    }
}

}  // namespace
