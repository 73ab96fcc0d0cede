/*
 * Presents the details sheet over a fake app world and checks what it shows and what its buttons
 * do, once per device idiom. The fixture swaps the shared play and share flows for recorders that
 * append strings to lists, and each sheet's completion is recorded as well. A test first builds
 * its items and transfers, then presents the sheet, taps, pumps the run loop until the dismissal
 * is through, and compares the lists. That order matters, because the sheet fixes its actions when
 * it loads.
 */
#include "app/UI/ViewController/KZMediaDetailsViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/Categories/NSString+KZ.h"
#include "app/UI/ViewController/KZBrowsingActionFlows.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaItemCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaItemGroupCollectionViewCell.h"
#include "app/UI/ViewController/KZMediaItemUIUtils.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/ui_snapshot.h"

namespace {

using action_test::ActionTestWorld;

// Counts the layout hook's calls.
class CountingSheet : public KZMediaDetailsViewController_iPhone {
public:
    using KZMediaDetailsViewController_iPhone::KZMediaDetailsViewController_iPhone;
    // Records the delta and then forwards it, so the sheet still resizes as it does without the
    // counter.
    void updatedActionButtonsContainerViewByHeightDelta(double delta) override {
        deltas.push_back(delta);
        KZMediaDetailsViewController_iPhone::updatedActionButtonsContainerViewByHeightDelta(delta);
    }
    std::vector<double> deltas;
};

// The parameter is the idiom, so each test body runs once as a phone and once as a tablet.
class MediaDetailsTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    MediaDetailsTest() {
        // Has to come before a sheet is made, since the factory picks the sheet's class by the
        // idiom.
        world.setIdiom(GetParam());
        NSUserDefaults::standardUserDefaults()->setBool(false, "promptNonWifiTransfers");
        auto& flows = KZBrowsingActionFlows::shared();
        // Plays nothing and notes the call as text. Item "Halfway" with resume false and the root
        // as presenter gives "Halfway start over root"; another presenter leaves off the last
        // part.
        flows.showPlayerViewControllerForMediaItem = [this](const KZMediaItemPtr& item, bool resume, const UIViewControllerPtr& presenter) {
            plays.push_back(item->title().value_or("") + (resume ? " resume" : " start") + (presenter == world.root ? " over root" : ""));
        };
        flows.performShareAction = [this](const KZMediaEntityActionSetPtr&, const UIViewPtr&, const UIViewControllerPtr& presenter,
                                          const ValueDictionary& tracking, std::function<void(bool)> completion) {
            // The first word is read from the root at the moment of the call, so "dismissed" shows
            // that the sheet had already gone when the flow ran, which a check after the test's
            // pumping could not tell.
            shares.push_back(std::string(world.root->presentedViewController() ? "shown" : "dismissed") +
                             (presenter == world.root ? " over root" : "") + " trigger " +
                             std::to_string(Value(tracking)[KZDeviceTrackingTriggerKey].integerValue()));
            // Reports success at once, so a test can see the sheet's own completion without a real
            // share.
            if (completion) completion(true);
        };
    }
    ~MediaDetailsTest() override {
        // The recorders capture this fixture while the flows object is shared, so they must be
        // gone before the fixture's lists are destroyed.
        KZBrowsingActionFlows::reset();
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("promptNonWifiTransfers");
    }

    // Presents the sheet in a navigation controller over the root, as the home screen does.
    template <class Sheet>
    std::shared_ptr<Sheet> presentSheet(std::shared_ptr<Sheet> sheet) {
        // Set before the sheet appears, so no completion is missed. The list keeps growing across
        // sheets in one test until it is cleared.
        sheet->setCompletion([this](const NSObjectPtr& object, bool flag) { completions.push_back({object, flag}); });
        auto navigation = UINavigationController::initWithRootViewController(sheet);
        navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
        world.root->presentViewController(navigation, false);
        ActionTestWorld::pump();
        // Asking for the view loads it if that has not happened yet, and the layout pass after it
        // settles the frames. Outlets, buttons and sizes can be read only after both.
        sheet->view();
        world.window->layoutIfNeeded();
        return sheet;
    }
    // Goes through the factory, so the sheet's class follows the idiom. Tests that need their own
    // subclass call presentSheet directly.
    std::shared_ptr<KZMediaDetailsViewController> present(const KZMediaEntityPtr& entity) {
        return presentSheet(KZMediaDetailsViewController::mediaDetailsViewControllerWithMediaEntity(entity));
    }
    static std::vector<std::string> titles(const KZMediaDetailsViewController& sheet) {
        std::vector<std::string> result;
        for (const auto& button : sheet.actionButtons()) result.push_back(button->titleForState(UIControlStateNormal));
        return result;
    }
    // Finds a button by its localized title, null when there is none. A title with a device name
    // formatted into it does not equal its key's plain string, so such buttons cannot be found
    // this way.
    static UIButtonPtr button(const KZMediaDetailsViewController& sheet, const std::string& key) {
        for (const auto& button : sheet.actionButtons())
            if (button->titleForState(UIControlStateNormal) == NSLocalizedString(key)) return button;
        return nullptr;
    }
    // The sheet counts as gone once the root presents nothing. Blocks queued behind the dismissal
    // may still be waiting, so callers pump again before they look at the results.
    bool pumpUntilDismissed() {
        return ActionTestWorld::pumpUntil([this] { return !world.root->presentedViewController(); });
    }
    // An item on the cloud device with the given size in bytes and length in seconds. The
    // insertion date is fixed, so it does not vary between runs.
    KZMediaItemPtr cloudClip(const std::string& title, std::int64_t bytes, double duration) {
        return world.item(world.cloud, title,
                          {{KZMediaItemPropertyAssetFileSize, Value(bytes)},
                           {KZMediaItemPropertyPlaybackDuration, duration},
                           {KZMediaItemPropertyLibraryInsertionDate, Value(NSDate::dateWithTimeIntervalSince1970(1.7e9))}});
    }
    // Goes into the snapshot names to keep the phone and tablet pictures apart.
    std::string idiomName() const { return GetParam() == UIUserInterfaceIdiom::Pad ? "tablet" : "phone"; }

    // Declared first because the storage room is built from it, and members are destroyed in
    // reverse order, so the world outlives the room.
    ActionTestWorld world{"media-details"};
    action_test::FlowStorageRoom room{world};
    std::vector<std::string> plays, shares;
    std::vector<std::pair<NSObjectPtr, bool>> completions;
};

// A size or duration of zero counts as unknown and shows the "not available" text, while the other
// row keeps its value. "Empty File" has 0 bytes and 95 seconds, so only its size row falls back.
TEST_P(MediaDetailsTest, RowsShowWhatTheEntityHas) {
    const std::string na = NSLocalizedString("SH_NOT_AVAILABLE");
    struct Case {
        const char* title;
        std::int64_t bytes;
        double duration;
        bool sizeShown, durationShown;
    };
    for (const Case& c : {Case{"Full", 3 * 1048576, 95, true, true}, Case{"Empty File", 0, 95, false, true},
                          Case{"No Length", 3 * 1048576, 0.0, true, false}}) {
        auto item = cloudClip(c.title, c.bytes, c.duration);
        auto sheet = present(item);
        EXPECT_EQ(sheet->title(), c.title);
        EXPECT_EQ(sheet->sizeLabel->text(), c.sizeShown ? KZMediaItemUIUtils::formattedSizeForMediaItem(item) : na) << c.title;
        EXPECT_EQ(sheet->durationLabel->text(), c.durationShown ? stringFromTimeInterval(c.duration) : na) << c.title;
        EXPECT_TRUE(sheet->deviceSourceImageView->image()) << c.title;
        auto tile = std::dynamic_pointer_cast<KZMediaItemTileCollectionViewCell>(sheet->tileCell());
        ASSERT_TRUE(tile);
        EXPECT_FALSE(tile->callToActionButton->isHidden());
        EXPECT_TRUE(sheet->templateActionButton->isHidden());
        // Done reports one completion with true and a null object.
        sheet->touchedDoneButton();
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_TRUE(completions[0].second);
        EXPECT_FALSE(completions[0].first);
        // Without this the next round would find two completions where it expects one.
        completions.clear();
        // The root must be free again before the next case can present its sheet.
        world.root->dismissViewControllerAnimated(false);
        ActionTestWorld::pump();
    }
}

TEST_P(MediaDetailsTest, ThePlayButtonHoldsItsTitleOnTheTile) {
    auto sheet = present(cloudClip("Clip", 1048576, 30));
    auto tile = std::dynamic_pointer_cast<KZMediaItemTileCollectionViewCell>(sheet->tileCell());
    ASSERT_TRUE(tile);
    const UIButtonPtr& button = tile->callToActionButton;
    ASSERT_FALSE(button->isHidden());
    EXPECT_EQ(button->titleForState(UIControlStateNormal), NSLocalizedString("RVC_HEROACTION_PLAY"));
    // The title label gets its frame in the layout pass, so this comes before the frames are read.
    button->layoutIfNeeded();
    const CGRect frame = button->frame();
    const CGRect text = button->titleLabel()->frame();
    EXPECT_GE(text.origin.x, frame.size.height / 2 - 0.5) << "the title starts after the left round end";
    EXPECT_LE(CGRectGetMaxX(text), frame.size.width - frame.size.height / 2 + 0.5) << "and ends before the right one";
    EXPECT_TRUE(CGRectContainsRect(tile->bounds(), frame)) << "the button lies on the tile";
    UISnapshotScreen(1, idiomName() + "-play");
}

TEST_P(MediaDetailsTest, ACollectionHasNoSizeDurationIconOrCallToAction) {
    // The member has a size and a length of its own, so the "not available" rows below show that a
    // collection does not take over its members' values.
    auto clip = cloudClip("Harbour", 3 * 1048576, 60);
    auto trips = world.collection(world.cloud, "Summer Trips", {clip});
    auto sheet = present(trips);
    const std::string na = NSLocalizedString("SH_NOT_AVAILABLE");
    EXPECT_EQ(sheet->title(), "Summer Trips");
    EXPECT_EQ(sheet->sizeLabel->text(), na);
    EXPECT_EQ(sheet->durationLabel->text(), na);
    EXPECT_FALSE(sheet->deviceSourceImageView->image());
    EXPECT_TRUE(std::dynamic_pointer_cast<KZMediaItemGroupTileCollectionViewCell>(sheet->tileCell()));
    const auto shown = titles(*sheet);
    EXPECT_NE(std::find(shown.begin(), shown.end(), NSLocalizedString("MI_POPUP_RENAME")), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), NSLocalizedString("MI_POPUP_REMOVE")), shown.end());
    UISnapshotScreen(1, idiomName() + "-collection");
}

TEST_P(MediaDetailsTest, ButtonsStackWithTheSpacingAndGrowTheirContainerOnly) {
    // Nothing allowed: an item of a device that is gone.
    auto orphan = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyTitle, "Orphan"},
                                                        {KZMediaItemPropertyPersistentID, "pid.orphan"},
                                                        {KZMediaItemPropertyDeviceID, "gone"},
                                                        {KZMediaItemPropertyMediaType, 0x100}});
    // The counting sheet is built directly and derives from the phone class, so the phone's
    // resizing hook is under test in both runs, even when the idiom is the pad.
    auto empty = presentSheet(std::make_shared<CountingSheet>(orphan));
    EXPECT_TRUE(empty->actionButtons().empty());
    // With no buttons the hook is not called at all, and the container keeps the height its layout
    // gave it, which differs between the idioms.
    EXPECT_TRUE(empty->deltas.empty());
    EXPECT_EQ(empty->actionButtonsContainerView->frame().size.height, GetParam() == UIUserInterfaceIdiom::Pad ? 44.0 : 0.0)
        << "the laid-out height";
    world.root->dismissViewControllerAnimated(false);
    ActionTestWorld::pump();

    auto clip = cloudClip("Spaced", 1048576, 30);
    auto sheet = std::make_shared<CountingSheet>(clip);
    // No spacing value means no gap. It has to be set before the sheet is presented, because the
    // column is built on load.
    sheet->setActionButtonVerticalSpacing(std::nullopt);
    presentSheet(sheet);
    // With a single button the stacking check below would prove nothing.
    ASSERT_GE(sheet->actionButtons().size(), 2u);
    const double buttonHeight = sheet->templateActionButton->frame().size.height;
    for (std::size_t i = 0; i < sheet->actionButtons().size(); ++i)
        EXPECT_EQ(sheet->actionButtons()[i]->frame().origin.y, static_cast<double>(i) * buttonHeight) << "buttons touch";
    // The hook runs once for the whole column, not once per button.
    ASSERT_EQ(sheet->deltas.size(), 1u);
    // The container ends up exactly as high as its buttons, whatever height it started with: three
    // buttons of 44 would sit at 0, 44 and 88 and make it 132.
    EXPECT_EQ(sheet->actionButtonsContainerView->frame().size.height, static_cast<double>(sheet->actionButtons().size()) * buttonHeight);
    EXPECT_EQ(sheet->scrollView->contentSize().height, CGRectGetMaxY(sheet->mediaDetailsContainerView->frame()));
}

TEST_P(MediaDetailsTest, TransfersGiveCancelButtonsInTheManagersOrder) {
    auto clip = cloudClip("Moving", 1048576, 30);
    // The transfers must exist before the sheet is presented to get their cancel buttons. All
    // three belong to the same clip and differ in their destination.
    auto download = world.transfers.add(clip, world.cloud, world.phone, 32);
    auto upload = world.transfers.add(clip, world.cloud, world.desktop, 16);
    world.transfers.add(clip, world.cloud, world.drive, 16);
    auto sheet = present(clip);
    // Picks the cancel buttons by the English prefix, so this test depends on the English strings.
    // Two are expected, in the order the transfers were added, and none for the transfer to the
    // drive.
    std::vector<std::string> cancels;
    for (const auto& title : titles(*sheet))
        if (title.find("Cancel") == 0) cancels.push_back(title);
    EXPECT_EQ(cancels, (std::vector<std::string>{NSLocalizedString("MI_POPUP_CANCEL_DOWNLOAD"),
                                                 KZLocalizedFormat("MI_UPLOAD_TO_PC_CANCEL", {Value(world.desktop->name())})}));
    // The tap may cancel only its own transfer; the upload of the same clip has to go on. The
    // completion carries false here, unlike the one after Done.
    button(*sheet, "MI_POPUP_CANCEL_DOWNLOAD")->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(download->state(), KZDeviceMediaTransferStateCancelled);
    EXPECT_NE(upload->state(), KZDeviceMediaTransferStateCancelled);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_FALSE(completions[0].second);
}

TEST_P(MediaDetailsTest, ATileTapPlaysFromTheStartAfterTheSheetHasGone) {
    // The saved position of 30 out of 90 seconds would allow resuming, so "start" in the recorded
    // call shows that the tile ignores it.
    auto clip = world.item(world.cloud, "Halfway", {{KZMediaItemPropertyLastPlayedPosition, 30.0}, {KZMediaItemPropertyPlaybackDuration, 90.0}});
    auto sheet = present(clip);
    sheet->touchedMediaItemTileCollectionViewCellButton();
    EXPECT_TRUE(plays.empty()) << "not before the dismissal";
    ASSERT_TRUE(pumpUntilDismissed());
    // Lets the block that follows the dismissal run.
    ActionTestWorld::pump();
    EXPECT_EQ(plays, (std::vector<std::string>{"Halfway start over root"}));
    // Playing dismisses the sheet without calling its completion.
    EXPECT_TRUE(completions.empty());
}

TEST_P(MediaDetailsTest, ATapOnTheTilesProgressBarPlaysFromTheStart) {
    auto clip = cloudClip("Uploading", 1048576, 30);
    world.transfers.add(clip, world.phone, world.cloud, 16);
    auto sheet = present(clip);
    auto tile = std::dynamic_pointer_cast<KZMediaItemTileCollectionViewCell>(sheet->tileCell());
    ASSERT_TRUE(tile && tile->transferProgressView);
    auto progress = tile->transferProgressView;
    // Shown by hand, so the test does not depend on progress being reported.
    progress->setHidden(false);
    world.window->layoutIfNeeded();
    UISnapshotScreen(1, "uploading-" + idiomName());
    const CGRect bar = progress->frame();
    EXPECT_EQ(CGRectGetMaxY(bar), tile->frame().size.height) << "along the tile's bottom edge";
    // Takes a point 4 in from the bar's left edge at half its height and converts it to the tile's
    // coordinates, which hitTest expects. The result must be a button: if the bar itself took the
    // touch, the cast would give null and a user's tap there would do nothing.
    auto hit = tile->hitTest(progress->superview()->convertPointToView(CGPointMake(bar.origin.x + 4, CGRectGetMidY(bar)), tile.get()), nullptr);
    auto tapped = std::dynamic_pointer_cast<UIButton>(hit);
    ASSERT_TRUE(tapped) << "the bar lies below the tile's transparent button";
    tapped->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_TRUE(pumpUntilDismissed());
    ActionTestWorld::pump();
    EXPECT_EQ(plays, (std::vector<std::string>{"Uploading start over root"}));
}

TEST_P(MediaDetailsTest, ShareAndUploadRunOverThePresenterOnceTheSheetHasGone) {
    auto shared = cloudClip("Shared", 1048576, 30);
    auto sheet = present(shared);
    ASSERT_TRUE(button(*sheet, "MI_POPUP_SHARE"));
    button(*sheet, "MI_POPUP_SHARE")->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_TRUE(pumpUntilDismissed());
    ActionTestWorld::pump();
    // "dismissed" and "over root" together show that the share flow started after the sheet had
    // gone and got the screen that had presented it.
    EXPECT_EQ(shares, (std::vector<std::string>{"dismissed over root trigger 15"}));
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_TRUE(completions[0].second);

    // The upload action needs an item whose file lies on the phone, which the cloud clip is not.
    auto file = world.item(world.phone, "Phone Clip", {{KZMediaItemPropertyLocalFileLocation, 1},
                                                       {KZMediaItemPropertyAssetFileSize, Value(static_cast<std::int64_t>(5 * 1048576))},
                                                       {KZMediaItemPropertyPlaybackDuration, 12.0}});
    auto upload = present(file);
    ASSERT_TRUE(button(*upload, "MI_UPLOAD_TO_HUB")) << testing::PrintToString(titles(*upload));
    UISnapshotScreen(1, idiomName() + "-item");
    button(*upload, "MI_UPLOAD_TO_HUB")->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_TRUE(world.transfers.requests.empty()) << "not before the dismissal";
    ASSERT_TRUE(pumpUntilDismissed());
    // A second wait, because the request may arrive some turns of the run loop after the
    // dismissal.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !world.transfers.requests.empty(); }));
    EXPECT_EQ(world.transfers.requests[0].destination, world.cloud);
}

// Every action button shows its picture of the bundle, normal and highlighted, named by the action.
TEST_P(MediaDetailsTest, EachActionButtonShowsThePicturesOfItsAction) {
    // Maps each action's title key to the base name of its pictures; several actions share one
    // base. A sheet button whose title has no row here fails the test, so a new action on these
    // entities needs a row.
    const struct {
        const char* key;
        const char* base;
    } pictures[] = {
        {"MI_POPUP_SHARE", "icon-multi-share"},          {"MI_POPUP_DOWNLOAD", "icon-multi-download"},
        {"MI_UPLOAD_TO_HUB", "icon-multi-upload"},        {"MI_POPUP_BOOKMARK_ADD", "icon-multi-transfer"},
        {"MI_POPUP_BOOKMARK_REMOVE", "icon-multi-transfer"}, {"MI_POPUP_COPY_TO_MY_CLOUD", "icon-multi-transfer"},
        {"SH_ADD_TO_COLLECTION", "icon-multi-addtocollection"}, {"MDVC_COPYTO", "icon-multi-transfer"},
        {"MI_POPUP_CANCEL_DOWNLOAD", "icon-multi-transfer"}, {"MI_POPUP_RENAME", "icon-multi-transfer"},
        {"MI_POPUP_UNSHARE", "icon-multi-share"},         {"MI_BLOCK_USER", "icon-multi-share"},
        {"MI_POPUP_REMOVE", "icon-multi-delete"},         {"SH_DELETE", "icon-multi-delete"},
    };
    auto clip = cloudClip("Harbour", 3 * 1048576, 60);
    // Gives the first clip a cancel button; the second clip has no transfer.
    world.transfers.add(clip, world.cloud, world.phone, 32);
    auto file = world.item(world.phone, "Phone Clip", {{KZMediaItemPropertyLocalFileLocation, 1},
                                                       {KZMediaItemPropertyAssetFileSize, Value(static_cast<std::int64_t>(5 * 1048576))},
                                                       {KZMediaItemPropertyPlaybackDuration, 12.0}});
    // The four entities are chosen so that their buttons together use all six picture bases.
    const KZMediaEntityPtr entities[] = {clip, cloudClip("Lighthouse", 1048576, 30), file,
                                         world.collection(world.cloud, "Summer Trips", {clip})};
    std::set<std::string> shown;
    for (const auto& entity : entities) {
        auto sheet = present(entity);
        SCOPED_TRACE(sheet->title());
        for (const auto& button : sheet->actionButtons()) {
            const std::string title = button->titleForState(UIControlStateNormal);
            const auto* found = std::find_if(std::begin(pictures), std::end(pictures),
                                             [&](const auto& row) { return NSLocalizedString(row.key) == title; });
            ASSERT_NE(found, std::end(pictures)) << title;
            for (const auto& [state, suffix] : {std::pair{UIControlStateNormal, "-normal"}, std::pair{UIControlStateHighlighted, "-highlight"}}) {
                const std::string name = found->base + std::string(suffix);
                auto expected = UIImage::imageNamed(name);
                auto image = button->imageForState(state);
                EXPECT_TRUE(expected) << name << " is in the bundle";
                ASSERT_TRUE(image) << title << " shows " << name;
                // Compares pixels, so it does not matter whether the button holds the same image
                // object or another one with the same content.
                if (expected) EXPECT_EQ(image->rgbaPixels(), expected->rgbaPixels()) << name;
            }
            shown.insert(found->base);
        }
        UISnapshotScreen(1, idiomName() + "-actions-" + sheet->title());
        world.root->dismissViewControllerAnimated(false);
        ActionTestWorld::pump();
    }
    // Checks the union over all entities. The loop alone would also pass for sheets without
    // buttons.
    EXPECT_EQ(shown, (std::set<std::string>{"icon-multi-share", "icon-multi-download", "icon-multi-upload", "icon-multi-transfer",
                                            "icon-multi-addtocollection", "icon-multi-delete"}));
}

// The lambda ends the test names in Phone or Tablet instead of an index.
INSTANTIATE_TEST_SUITE_P(Idioms, MediaDetailsTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return info.param == UIUserInterfaceIdiom::Pad ? "Tablet" : "Phone"; });

}  // namespace
