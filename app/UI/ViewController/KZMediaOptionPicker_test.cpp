/*
 * Runs every case twice, once per idiom, against a window built by the fixture, and checks both
 * what is on screen and what reaches the completion. The fixture's FlowReport gathers the
 * completion's calls, while TwoWayPicker notes which option ran, so a test can tell a cancel from
 * a choice. Presentation and dismissal are given time by pump() before the screen is examined.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZVideoQualityUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/UI/ViewController/KZMediaOptionsViewController.h"
#include "app/UI/ViewController/KZReUploadVideoQualityOptionPicker.h"
#include "app/UI/ViewController/UIViewController+KZPopover.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/ui_snapshot.h"

// Option pickers as an action sheet on the phone and a popover list on the tablet, and the re-upload
// quality picker over the quality utilities.
namespace {

using namespace action_test;

// A picker of two fixed options that records which ran.
class TwoWayPicker : public KZMediaOptionPicker {
public:
    using KZMediaOptionPicker::KZMediaOptionPicker;
    std::string title() const override { return "Send how?"; }
    std::vector<KZMediaOptionPtr> options() override {
        std::vector<KZMediaOptionPtr> made;
        for (const std::string name : {"By mail", "By message"}) {
            // The action holds a plain pointer to the picker, so the picker must still be alive
            // when it runs. It reports success immediately, within the same call.
            made.push_back(std::make_shared<KZMediaOption>(name, [this, name](KZMediaOption::OptionCompletion done) {
                ran.push_back(name);
                done(nullptr, false);
            }));
        }
        // With the flag set, the picker offers nothing, which leaves the sheet with its cancel
        // button and the list with no rows.
        return empty ? std::vector<KZMediaOptionPtr>{} : made;
    }
    std::vector<std::string> ran;
    bool empty = false;
};

class OptionPickerTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    OptionPickerTest() {
        // The idiom is set before any screen exists, so that everything made afterwards sees the
        // device under test.
        world.environment.setIdiom(GetParam());
        screen = std::make_shared<KZViewController>();
        world.window->setRootViewController(screen);
        // Layout gives the screen's view its size, which the popover needs to find the middle of
        // the screen.
        world.window->layoutIfNeeded();
    }
    bool pad() const { return GetParam() == UIUserInterfaceIdiom::Pad; }
    std::string idiom() const { return pad() ? "tablet" : "phone"; }
    std::shared_ptr<TwoWayPicker> picker(const UIViewControllerPtr& from) {
        // No view is passed, so the tablet's popover points at the middle of the screen and the
        // phone's sheet is shown in the screen's own view.
        return std::make_shared<TwoWayPicker>(std::vector<KZMediaItemPtr>{world.item(world.cloud, "Film")}, nullptr, from,
                                              ValueDictionary{}, report.completion());
    }

    // Made before the world and gone after it: the world closes what a test left open, which may still report.
    FlowReport report;
    ActionTestWorld world{"OptionPickerTest"};
    std::shared_ptr<KZViewController> screen;
};

// The second option is chosen, not the first, so a picker that mixed up its indices or fell back
// to the first option would fail here.
TEST_P(OptionPickerTest, ChoosingAnOptionRunsItAndReportsOnce) {
    auto shown = picker(screen);
    shown->show();
    ActionTestWorld::pump();
    if (pad()) {
        auto list = visibleOptionsList();
        ASSERT_TRUE(list) << "a popover list on the tablet";
        EXPECT_TRUE(UIActionSheet::visibleActionSheets().empty());
        EXPECT_EQ(list->title(), "Send how?");
        ASSERT_EQ(list->options().size(), 2u);
        auto cell = list->tableView()->cellForRowAtIndexPath(NSIndexPath{0, 1});
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textLabel()->text(), "By message");
        // Holds only if the table was reloaded and laid out before its height was taken for the
        // popover.
        EXPECT_EQ(list->contentSizeForViewInPopover().height, list->tableView()->contentSize().height);
        UISnapshotScreen(1, idiom());
        // Calls the delegate method directly, as the table would after a touch on the second row.
        list->didSelectRowAtIndexPath(*list->tableView(), NSIndexPath{0, 1});
        ActionTestWorld::pump();
        EXPECT_FALSE(visibleOptionsList()) << "the popover went first";
    } else {
        auto sheet = newestSheet();
        ASSERT_TRUE(sheet) << "an action sheet on the phone";
        EXPECT_EQ(sheet->title(), "Send how?");
        EXPECT_EQ(buttonTitles(sheet), (std::vector<std::string>{"By mail", "By message", text("SH_CANCEL")}));
        // The options take indices 0 and 1, so the cancel button comes third.
        EXPECT_EQ(sheet->cancelButtonIndex(), 2);
        UISnapshotScreen(2, idiom());
        ASSERT_TRUE(ActionTestWorld::pressSheetButtonTitled("By message"));
        ActionTestWorld::pump();
    }
    EXPECT_EQ(shown->ran, (std::vector<std::string>{"By message"}));
    // On the tablet the list also tries to report a cancel when it disappears. By then its
    // completion has been moved out, so the choice remains the single report.
    EXPECT_TRUE(report.once(false)) << "one report, no second one when the list goes";
}

TEST_P(OptionPickerTest, CancellingOrTappingOutsideReportsCancelledOnce) {
    auto shown = picker(screen);
    shown->show();
    ActionTestWorld::pump();
    if (pad()) {
        ASSERT_TRUE(visibleOptionsList());
        const CGRect panel = visiblePopover()->rootView()->popoverBackgroundView()->frame();
        // The point lies 40 points under the panel's bottom edge, level with its centre: a panel
        // ending at 600 is tapped at 640. The dismissal then comes through the popover's delegate,
        // not through a row.
        UIApplication::sharedApplication()->tapAtPoint({CGRectGetMidX(panel), CGRectGetMaxY(panel) + 40});
        ActionTestWorld::pump();
        EXPECT_FALSE(visibleOptionsList());
    } else {
        ASSERT_TRUE(ActionTestWorld::pressSheetButtonTitled(text("SH_CANCEL")));
        ActionTestWorld::pump();
    }
    EXPECT_TRUE(shown->ran.empty());
    // No option ran, yet the completion was called once, with the cancelled flag set.
    EXPECT_TRUE(report.once(true));
}

TEST_P(OptionPickerTest, NoOptionsAScreenInANavigationControllerAndNowhereToShow) {
    // No options: only the cancel button, or an empty list.
    auto bare = picker(screen);
    bare->empty = true;
    bare->show();
    if (pad()) {
        auto list = visibleOptionsList();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
        // Row 0 does not exist here. The lookup gives no option for it, and the picker treats that
        // as a cancel.
        list->didSelectRowAtIndexPath(*list->tableView(), NSIndexPath{0, 0});
    } else {
        EXPECT_EQ(buttonTitles(newestSheet()), (std::vector<std::string>{text("SH_CANCEL")}));
        ActionTestWorld::pressSheetButtonTitled(text("SH_CANCEL"));
    }
    ActionTestWorld::pump();
    EXPECT_TRUE(report.once(true));

    // Inside a navigation controller the visible screen presents.
    auto inner = std::make_shared<KZViewController>();
    // The constructor alone resolves the visible screen, so this picker is never shown.
    auto navigation = UINavigationController::initWithRootViewController(inner);
    auto nested = picker(navigation);
    EXPECT_EQ(nested->viewController(), inner);

    // Neither a view nor a screen: cancelled at once.
    FlowReport nowhere;
    // A plain UIViewController fails the cast to KZViewController, and no view is given either, so
    // both idioms take the early cancel.
    auto lost = std::make_shared<TwoWayPicker>(std::vector<KZMediaItemPtr>{}, nullptr, std::make_shared<UIViewController>(),
                                               ValueDictionary{}, nowhere.completion());
    EXPECT_FALSE(lost->viewController()) << "a plain screen is not kept";
    lost->show();
    EXPECT_TRUE(nowhere.once(true));
    // These checks also confirm that the sheet or list from the first part has gone.
    EXPECT_TRUE(UIActionSheet::visibleActionSheets().empty());
    EXPECT_FALSE(visibleOptionsList());
}

TEST_P(OptionPickerTest, TheQualityPickerListsWhatTheUtilitiesReturn) {
    // Two copies of one video share the id g.surf, one from the phone and one of 426 by 240 from
    // the cloud, and are joined into a single virtual item.
    auto onCamera = world.item(world.phone, "Surf", {{KZMediaItemPropertyLocalFileLocation, 8}, {KZMediaItemPropertyGlobalPersistentID, "g.surf"}});
    auto inCloud = world.item(world.cloud, "Surf", {{KZMediaItemPropertyGlobalPersistentID, "g.surf"},
                                                    {KZMediaItemPropertyVideoWidth, 426.0},
                                                    {KZMediaItemPropertyVideoHeight, 240.0}});
    auto surf = ActionTestWorld::virtualItem({onCamera, inCloud});
    auto quality = std::make_shared<KZReUploadVideoQualityOptionPicker>(std::vector<KZMediaItemPtr>{surf}, nullptr, screen,
                                                                        ValueDictionary{}, report.completion());
    EXPECT_EQ(quality->title(), text("MI_REUPLOAD_TO_HUB"));
    EXPECT_EQ(quality->itemToReupload(), surf);
    // The expected levels come from the same utilities the picker relies on, so this checks that
    // the picker keeps their number, order and names, not which levels are right.
    const auto levels = KZVideoQualityUtils::availableVideoQualitiesForReuploadOfCloudMediaItem(
        surf, KZVideoQualityUtils::videoQualityTargetForSingleReUpload());
    // An empty list would let the loop below pass without comparing anything.
    ASSERT_FALSE(levels.empty());
    const auto options = quality->options();
    // The sizes must match before the loop indexes both lists by the same number.
    ASSERT_EQ(options.size(), levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i)
        EXPECT_EQ(options[i]->name(), KZVideoQualityUtils::videoQualityDescription(levels[i]).value_or("")) << i;
    // Pictures exist for levels 3 to 6; the values tried on either side of that range give none.
    for (int outside : {-1, 0, 1, 2, 7}) EXPECT_FALSE(KZReUploadVideoQualityOptionPicker::imageForVideoQuality(outside)) << outside;
    for (int level : {3, 4, 5, 6}) EXPECT_TRUE(KZReUploadVideoQualityOptionPicker::imageForVideoQuality(level)) << "a picture for level " << level;
    quality->show();
    ActionTestWorld::pump();
    if (pad()) {
        ASSERT_TRUE(visibleOptionsList());
        // The suffix keeps this picture apart from the first test's, which uses the same number
        // and idiom.
        UISnapshotScreen(1, idiom() + ".quality");
    } else {
        ASSERT_TRUE(newestSheet());
        UISnapshotScreen(2, idiom() + ".quality");
    }
}

// The generator names the two runs Tablet and Phone, so a failure shows which idiom it belongs to.
INSTANTIATE_TEST_SUITE_P(Idioms, OptionPickerTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return info.param == UIUserInterfaceIdiom::Pad ? "Tablet" : "Phone"; });

}  // namespace
