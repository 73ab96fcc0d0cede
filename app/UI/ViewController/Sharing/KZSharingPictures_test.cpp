/*
 * Each test builds real screens over a ShareTestWorld and compares the pictures they hold, pixel
 * by pixel, with the ones the bundle gives for an expected name. The first test walks a table
 * whose rows carry a callable that fetches a picture only when the loop reaches them, so rows can
 * change the dialog or prompt just before reading. The second shows the channel list on the tablet
 * idiom and also measures where each picture lies in its row. Both let pending work run through
 * ActionTestWorld::pump before they look at what was opened.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "app/UI/ViewController/KZMediaOptionsViewController.h"
#include "app/UI/ViewController/KZSharedUIUtils.h"
#include "app/UI/ViewController/KZViewController.h"
#include "app/UI/ViewController/Sharing/KZAuthRequiredViewController.h"
#include "app/UI/ViewController/Sharing/KZShareOption.h"
#include "app/UI/ViewController/Sharing/KZShareOptionPicker.h"
#include "app/UI/ViewController/Sharing/KZShareViewController.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/share_test_world.h"
#include "tests/support/ui_snapshot.h"

// The pictures of the sharing screens: every one they name is in the bundle and is the one drawn, in the
// channel list, the dialog's channel buttons, the authorisation prompt and the participants' placeholders.
namespace {

using namespace action_test;

class SharingPicturesTest : public ::testing::Test {
protected:
    // Opens the dialog the way the app does, through shareMediaItems, and then digs it out of what
    // the root presented: a navigation controller whose first controller is the dialog. Any other
    // outcome gives null, so a caller has to assert the result before using it.
    std::shared_ptr<KZShareViewController> openDialog() {
        KZShareViewController::shareMediaItems({share.world.item(share.world.cloud, "Reef", {})}, KZShareOptionEmail, share.world.root, {},
                                               nullptr);
        auto navigation = std::dynamic_pointer_cast<UINavigationController>(share.world.root->presentedViewController());
        if (!navigation || navigation->viewControllers().empty()) return nullptr;
        // Layout and a pump come before the dialog is handed back, so that tests read it after its
        // queued work has had a turn.
        share.world.window->layoutIfNeeded();
        ActionTestWorld::pump();
        return std::dynamic_pointer_cast<KZShareViewController>(navigation->viewControllers().front());
    }
    // The same pixels as the bundle's picture of the name, which must be there.
    static void expectBundlePicture(const UIImagePtr& shown, const std::string& name) {
        // Pixels are compared, not pointers, so a separately loaded copy of the same picture
        // passes. Both checks are non-fatal and the comparison is guarded, so a missing picture is
        // reported without a null being dereferenced and the remaining rows still run.
        auto expected = UIImage::imageNamed(name);
        EXPECT_TRUE(expected) << name << " is in the bundle";
        EXPECT_TRUE(shown) << "a picture is shown";
        if (expected && shown) EXPECT_EQ(shown->rgbaPixels(), expected->rgbaPixels()) << "the picture of " << name;
    }

    ShareTestWorld share{"sharing-pictures"};
};

TEST_F(SharingPicturesTest, EveryPictureTheScreensNameIsInTheBundleAndIsTheOneShown) {
    auto dialog = openDialog();
    ASSERT_TRUE(dialog);
    auto prompt = std::make_shared<KZAuthRequiredViewController>();
    // As in UIKit, asking a controller for its view loads it. This prompt is never presented, so
    // the request has to be made here, before any row reads iconImgView.
    ASSERT_TRUE(prompt->view());
    // One prompt serves every prompt row. Each call sets its own context and then runs
    // viewWillAppear by hand, as no presentation will do it, so the icon read belongs to that row
    // and not to the one before.
    auto promptIcon = [prompt](int context) {
        return [prompt, context] {
            prompt->setContext(context);
            prompt->viewWillAppear(false);
            return prompt->iconImgView->image();
        };
    };
    // Builds a participant from just an id and an id type. The id is the same for every row, so a
    // difference between the placeholders can come only from the type.
    auto placeholder = [](int idType) {
        return [idType] {
            return KZSharedUIUtils::placeholderImageForShareParticipant(KZMediaShareParticipant::mediaShareParticipantWithProperties(
                {{KZMediaShareParticipantPropertyID, "someone"}, {KZMediaShareParticipantPropertyIDType, idType}}));
        };
    };
    // Keeps the button and state and asks for the image when called, not when the table is built.
    // The e-mail rows depend on this.
    auto channel = [](const UIButtonPtr& button, UIControlState state) { return [button, state] { return button->imageForState(state); }; };
    // Row order matters for e-mail: both rows read the normal state of the same button, and the
    // second one taps it first. Swapped, the tap would come before the "e-mail on" read, which
    // would then find the unselected picture. The Facebook and Twitter rows need no tap, because
    // they ask for the normal and selected images by state.
    const struct {
        const char* where;
        std::function<UIImagePtr()> shown;
        const char* image;
    } cases[] = {
        // E-mail is on when the dialog opens for it; a tap turns it off.
        {"e-mail on", channel(dialog->mailBtn, UIControlStateNormal), "sharedialog_mail_selected"},
        {"e-mail off", [&] { dialog->mailBtnPressed(); return dialog->mailBtn->imageForState(UIControlStateNormal); }, "sharedialog_mail_normal"},
        {"Facebook off", channel(dialog->facebookBtn, UIControlStateNormal), "sharedialog_facebook_normal"},
        {"Facebook on", channel(dialog->facebookBtn, UIControlStateSelected), "sharedialog_facebook_selected"},
        {"Twitter off", channel(dialog->twitterBtn, UIControlStateNormal), "sharedialog_twitter_normal"},
        {"Twitter on", channel(dialog->twitterBtn, UIControlStateSelected), "sharedialog_twitter_selected"},
        {"Facebook prompt", promptIcon(KZAuthRequiredViewControllerContextFacebook), "sharepicker_facebook"},
        {"Twitter offline prompt", promptIcon(KZAuthRequiredViewControllerContextTwitterNoNetwork), "sharepicker_twitter"},
        {"Twitter accounts prompt", promptIcon(KZAuthRequiredViewControllerContextTwitterNoAccounts), "sharepicker_twitter"},
        {"Twitter access prompt", promptIcon(KZAuthRequiredViewControllerContextTwitterNoAccess), "sharepicker_twitter"},
        {"cloud prompt", promptIcon(KZAuthRequiredViewControllerContextCloud), "sharepicker_conacts"},
        {"Facebook participant", placeholder(KZMediaShareIDTypeFacebook), "avatar_facebook"},
        {"Twitter participant", placeholder(KZMediaShareIDTypeTwitter), "avatar_twitter"},
        {"link participant", placeholder(KZMediaShareIDTypeLink), "avatar_sharedlink"},
        {"message participant", placeholder(KZMediaShareIDTypeSMS), "avatar_message"},
        {"unknown participant", placeholder(KZMediaShareIDTypeUnknown), "avatar_unknown"},
    };
    for (const auto& c : cases) {
        // Adds the row's label to any failure inside the helper, whose own message names only the
        // picture; three Twitter prompt rows share one picture and would otherwise look alike.
        SCOPED_TRACE(c.where);
        expectBundlePicture(c.shown(), c.image);
    }
}

// The tablet's channel list shows each channel's picture from the start, within its row.
TEST_F(SharingPicturesTest, TheChannelListShowsEachChannelsPictureWithinItsRow) {
    // The idiom is set before the screen and picker are made, so that whatever they choose by
    // idiom is chosen for the tablet.
    share.world.setIdiom(UIUserInterfaceIdiom::Pad);
    auto screen = std::make_shared<KZViewController>();
    share.world.window->setRootViewController(screen);
    share.world.window->layoutIfNeeded();
    auto picker = std::make_shared<KZShareOptionPicker>(std::vector<KZMediaItemPtr>{share.world.item(share.world.cloud, "Reef", {})}, nullptr,
                                                        screen, ValueDictionary{}, nullptr);
    picker->show();
    ActionTestWorld::pump();
    auto list = visibleOptionsList();
    ASSERT_TRUE(list);
    share.world.window->layoutIfNeeded();
    const struct {
        const char* name;
        const char* image;
    } rows[] = {{"SH_EMAIL", "avatar_email"},
                {"SH_MESSAGE", "avatar_message"},
                {"SH_FACEBOOK", "avatar_facebook"},
                {"SH_TWITTER", "avatar_twitter"},
                {"SH_COPY_LINK", "avatar_sharedlink"}};
    auto& table = *list->tableView();
    // A fatal check, since the loop below indexes both the table and the array: with a row too few
    // it would ask for a cell that does not exist. The cast avoids comparing signed with unsigned.
    ASSERT_EQ(table.numberOfRowsInSection(0), static_cast<long>(std::size(rows)));
    for (long row = 0; row < static_cast<long>(std::size(rows)); ++row) {
        SCOPED_TRACE(rows[row].image);
        auto cell = table.cellForRowAtIndexPath(NSIndexPath{0, row});
        ASSERT_TRUE(cell);
        // The expected name is looked up through text() from its key, so the check does not hold
        // the wording itself.
        EXPECT_EQ(cell->textLabel()->text(), text(rows[row].name));
        expectBundlePicture(cell->imageView()->image(), rows[row].image);
        // The cell is laid out before its frames are read; until then they may not reflect the
        // picture and name it now holds.
        cell->layoutIfNeeded();
        const CGRect picture = cell->imageView()->frame();
        EXPECT_GT(picture.size.height, 0);
        EXPECT_GE(picture.origin.y, 0) << "the picture stays within its row";
        // The picture's bottom edge is compared with the cell's own bounds, not its frame, which
        // would include the row's offset in the table. In a row 44 high, a picture at y 4 and 36
        // high ends at 40 and passes; at y 10 it would end at 46 and fail.
        EXPECT_LE(CGRectGetMaxY(picture), cell->bounds().size.height) << "the picture stays within its row";
        EXPECT_LE(CGRectGetMaxX(picture), cell->textLabel()->frame().origin.x) << "the name beside the picture";
    }
    UISnapshotScreen(1, "tablet-channels");
}

}  // namespace
