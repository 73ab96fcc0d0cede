/*
 * Runs the sharing feature as a user would, once per idiom: start the share action, choose a
 * channel, work in the dialog, then play the cloud's answer and look for the banner. The fixture
 * puts a fresh screen in the window and fills the address book; its helpers hide the difference
 * between the tablet's popover list and the phone's action sheet. Work is asynchronous, so the
 * tests pump until a condition holds before they read the result. The cloud records share and link
 * requests and answers when a test tells it to, which lets a test restart or look at the screen
 * while a request is open.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/UI/ViewController/KZBrowsingActionFlows.h"
#include "app/UI/ViewController/KZBrowsingServices.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "app/UI/ViewController/KZMediaOptionsViewController.h"
#include "app/UI/ViewController/KZViewController.h"
#include "app/UI/ViewController/Sharing/KZShareOption.h"
#include "app/UI/ViewController/Sharing/KZShareViewController.h"
#include "app/UI/ViewController/Sharing/KZSharingScreens.h"
#include "app/UI/ViewController/Sharing/KZUploadingVideoViewController.h"
#include "platform/device/ab_people_picker_navigation_controller.h"
#include "platform/device/mf_message_compose_view_controller.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_pasteboard.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/share_test_world.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/ui_snapshot.h"

// A user's Share action from a browsing screen, through the channel picker and the dialog, to the
// cloud's share and the banner, on both idioms.
namespace {

using namespace action_test;

// The parameter is the idiom, so each test body runs for the phone and for the tablet and branches
// on pad where the two differ.
class SharingEndToEndTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    SharingEndToEndTest() {
        // Comes first, because the screen created below and everything it presents should see the
        // idiom under test.
        share.world.setIdiom(GetParam());
        KZReachability::setSharedMonitors(standInInternetReachability(), standInInternetReachability());
        screen = std::make_shared<KZViewController>();
        share.world.window->setRootViewController(screen);
        share.world.window->layoutIfNeeded();
        KZInstallSharingScreens();
        // The three people cover the cases that matter: Bob has two addresses, Cy has none and
        // Grace has one. Lists of people who can receive e-mail therefore hold two entries.
        ABAddressBook::setPeople(std::vector<ABPerson>{
            {"Bob", "Stone", {"bob@example.org", "bob.home@example.org"}}, {"Cy", "", {}}, {"Grace", "Hopper", {"grace@example.org"}}});
    }
    // The flows, the services and the address book are reached through static calls and would
    // outlive the fixture, so they are put back for the next test. This body runs before the
    // members are destroyed, while the world is still there.
    ~SharingEndToEndTest() override {
        KZBrowsingActionFlows::reset();
        KZBrowsingServices::reset();
        ABAddressBook::setPeople(std::nullopt);
    }
    bool pad() const { return GetParam() == UIUserInterfaceIdiom::Pad; }
    std::string idiom() const { return pad() ? "tablet" : "phone"; }

    // Sixty seconds keeps the item under the share action's duration limit, so the flow gets as
    // far as the channel picker.
    KZMediaItemPtr localVideo(const std::string& title) {
        return share.world.item(share.world.phone, title,
                                {{KZMediaItemPropertyPlaybackDuration, 60.0},
                                 {KZMediaItemPropertyAssetURL, "file:///videos/" + title + ".mp4"}});
    }
    // Chooses the channel of the shown picker, after drawing it.
    void chooseChannel(const std::string& key) {
        // The result of the wait is not used: if no picker appears, the assertion in the branch
        // below reports it. A failed assertion leaves this helper but not the calling test, so
        // callers check what they expect to see next.
        ActionTestWorld::pumpUntil([&] { return pad() ? visibleOptionsList() != nullptr : newestSheet() != nullptr; });
        if (pad()) {
            auto list = visibleOptionsList();
            ASSERT_TRUE(list) << "the channels in a popover list";
            EXPECT_EQ(list->title(), text("SH_SHARE"));
            ActionTestWorld::pump();
            share.world.window->layoutIfNeeded();
            UISnapshotScreen(1, idiom() + "-picker");
            const auto options = list->options();
            // Finds the channel by its localised name and uses its position as the row, so the
            // test does not depend on the order of the channels.
            auto found = std::find_if(options.begin(), options.end(), [&](const auto& option) { return option->name() == text(key); });
            ASSERT_NE(found, options.end());
            list->didSelectRowAtIndexPath(*list->tableView(), NSIndexPath{0, static_cast<long>(found - options.begin())});
        } else {
            auto sheet = newestSheet();
            ASSERT_TRUE(sheet) << "the channels in an action sheet";
            EXPECT_EQ(sheet->title(), text("SH_SHARE"));
            UISnapshotScreen(1, idiom() + "-picker");
            ASSERT_TRUE(ActionTestWorld::pressSheetButtonTitled(text(key)));
        }
        ActionTestWorld::pump();
    }
    // Null when nothing is presented or when something other than the dialog is. The tests use it
    // both to fetch the dialog and to prove that it has closed.
    std::shared_ptr<KZShareViewController> dialog() const {
        auto navigation = std::dynamic_pointer_cast<UINavigationController>(screen->presentedViewController());
        if (!navigation || navigation->viewControllers().empty()) return nullptr;
        return std::dynamic_pointer_cast<KZShareViewController>(navigation->viewControllers().front());
    }
    // Counts exact matches, which lets a test tell one banner from a repeated one.
    static int bannersWith(const std::string& message) {
        const auto shown = ActionTestWorld::banners();
        return static_cast<int>(std::count(shown.begin(), shown.end(), message));
    }

    // The storage room is built on this world, so the world must stay declared before it: members
    // are constructed in the order of declaration and destroyed in reverse.
    ShareTestWorld share{"sharing-end-to-end"};
    FlowStorageRoom room{share.world};
    std::shared_ptr<KZViewController> screen;
};

// The longest path: two recipients entered in different ways, the share sent, the app restarted
// with the request open, and the answer delivered afterwards. The button's state goes from 2, on
// without a recipient, to 1 once there is one.
TEST_P(SharingEndToEndTest, ALocalVideoByEmailToATypedAndAPickedRecipientReachesTheCloudAcrossARestart) {
    auto video = localVideo("Garden");
    int finished = 0;
    KZBrowsingActionFlows::shared().performShareAction(KZMediaEntityActionSet::actionSetWithEntities({video}), nullptr, screen, {},
                                                       [&](bool) { ++finished; });
    chooseChannel("SH_EMAIL");
    auto shown = dialog();
    ASSERT_TRUE(shown) << "the e-mail channel opens the dialog";
    share.world.window->layoutIfNeeded();
    ActionTestWorld::pump();
    EXPECT_EQ(shown->mailBtnState(), 2) << "e-mail on, waiting for a recipient";
    ASSERT_TRUE(shown->shareBarButton());
    EXPECT_FALSE(shown->shareBarButton()->isEnabled());

    // The address book's people become suggestions once access is granted.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return shown->tokenFieldView->sourceArray().size() == 2; }));
    EXPECT_EQ(shown->tokenFieldView->sourceArray()[0].email, std::optional<std::string>("bob@example.org"));

    // One recipient typed and closed with a comma, one picked in the people picker.
    auto field = shown->tokenFieldView->tokenField();
    field->becomeFirstResponder();
    // Typed one character at a time, as a keyboard does; the closing comma turns the text into a
    // token.
    for (char c : std::string("ann@example.org,")) field->insertText(std::string(1, c));
    shown->addContactBtnPressed();
    ActionTestWorld::pump();
    // The tablet shows the picker in a popover and the phone presents it. The popover's visibility
    // is tested before its controller is used, so a missing popover ends in a null picker and the
    // assertion below.
    auto picker = std::dynamic_pointer_cast<ABPeoplePickerNavigationController>(
        pad() ? (shown->isPopoverVisible() ? shown->popoverController()->contentViewController() : nullptr) : shown->presentedViewController());
    ASSERT_TRUE(picker) << (pad() ? "the people picker in a popover" : "the people picker over the dialog");
    ASSERT_EQ(picker->listedPeople().size(), 2u) << "only people with an e-mail address";
    share.world.window->layoutIfNeeded();
    UISnapshotScreen(1, idiom() + "-people-picker");
    picker->pickPerson(picker->listedPeople()[0]);
    ActionTestWorld::pump();
    EXPECT_FALSE(pad() ? shown->isPopoverVisible() : shown->presentedViewController() != nullptr) << "the picker closed";
    share.world.window->layoutIfNeeded();
    // A typed recipient is titled by the address, a picked one by the name, both in the order of
    // entry. The addresses sent to the cloud keep that order.
    EXPECT_EQ(field->tokenTitles(), (std::vector<std::string>{"ann@example.org", "Bob Stone"}));
    EXPECT_EQ(shown->mailBtnState(), 1);
    EXPECT_TRUE(shown->shareBarButton()->isEnabled());
    UISnapshotScreen(1, idiom() + "-dialog");

    shown->shareBarBtnPressed();
    // Pressing the button only starts the share, so the test waits until the cloud has recorded a
    // request before looking into it.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !share.world.cloud->shares.empty(); }));
    ASSERT_EQ(share.world.cloud->shares.size(), 1u);
    EXPECT_EQ(share.world.cloud->shares[0].item, video);
    EXPECT_EQ(share.world.cloud->shares[0].emails, (std::vector<std::string>{"ann@example.org", "bob@example.org"}));
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return finished == 1; })) << "the dialog closed and the flow reported";
    // The share is still unanswered here: the dialog closes and the flow reports without waiting
    // for the cloud.
    EXPECT_FALSE(dialog());

    // The app restarts in mid-batch; the cloud's answer still ends the batch with one banner.
    share.settle();
    share.restart();
    // The open batch must survive the restart. Without it the answer below would have nothing to
    // complete and no banner would come.
    ASSERT_EQ(share.batchCount(), 1u);
    share.world.cloud->answerShare(share.world.cloud->shares[0]);
    const std::string banner = KZLocalizedFormat("SHAREMANAGER_SUCCESSFUL_SHARE_SINGLE", {"Garden"});
    ASSERT_TRUE(ActionTestWorld::pumpUntilBanner(banner));
    // Pumps once more after the banner is found, so that a second one would have had its chance to
    // appear before the count.
    ActionTestWorld::pump();
    EXPECT_EQ(bannersWith(banner), 1);
    EXPECT_EQ(share.batchCount(), 0u);
}

TEST_P(SharingEndToEndTest, TypedLettersSuggestTheAddressBooksPeopleAndATapMakesThemARecipient) {
    // Opens the dialog directly, since the channel picker plays no part here.
    KZShareViewController::shareMediaItems({localVideo("Garden")}, KZShareOptionEmail, screen, {}, nullptr);
    auto shown = dialog();
    ASSERT_TRUE(shown);
    share.world.window->layoutIfNeeded();
    // Waits for the address book's two people before typing; letters entered earlier would have no
    // source to match.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return shown->tokenFieldView->sourceArray().size() == 2; }));
    auto fieldView = shown->tokenFieldView;
    auto field = fieldView->tokenField();
    field->becomeFirstResponder();
    // The letters match Grace Hopper and not Bob Stone, which leaves one of the two people as a
    // result.
    for (char c : std::string("gr")) field->insertText(std::string(1, c));
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return fieldView->searchResultsVisible(); }));
    ASSERT_EQ(fieldView->resultsArray().size(), 1u);
    EXPECT_EQ(fieldView->resultsArray()[0].email, std::optional<std::string>("grace@example.org"));
    EXPECT_EQ(static_cast<bool>(fieldView->searchResultsPopover()), pad()) << "a popover on the tablet, a list in the view on the phone";
    share.world.window->layoutIfNeeded();
    UISnapshotScreen(1, idiom() + "-suggestions");
    fieldView->didSelectRowAtIndexPath(*fieldView->resultsTable(), NSIndexPath{0, 0});
    ActionTestWorld::pump();
    EXPECT_EQ(field->tokenTitles(), std::vector<std::string>{"Grace Hopper"});
    ASSERT_EQ(shown->recipients().size(), 1u);
    EXPECT_FALSE(fieldView->searchResultsVisible());
}

// Two link shares of the same video in a row: the first ends on the pasteboard, the second passes
// through the uploading sheet to the message composer. Different link addresses keep the two
// answers apart.
TEST_P(SharingEndToEndTest, CopyLinkFillsThePasteboardAndMessagesShowTheUploadingSheetThenTheComposer) {
    auto video = localVideo("Garden");
    KZBrowsingActionFlows::shared().performShareAction(KZMediaEntityActionSet::actionSetWithEntities({video}), nullptr, screen, {},
                                                       nullptr);
    chooseChannel("SH_COPY_LINK");
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !share.world.cloud->linkRequests.empty(); }));
    share.world.cloud->answerLinkRequest(share.world.cloud->linkRequests.back(), "https://cloud.example/s/garden");
    ASSERT_TRUE(ActionTestWorld::pumpUntil(
        [] { return UIPasteboard::generalPasteboard()->string() == std::optional<std::string>("https://cloud.example/s/garden"); }));
    EXPECT_TRUE(ActionTestWorld::pumpUntilBanner(NSLocalizedString("SV_LINK_COPIED_TO_CLIPBOARD")));
    // Removes the first share's banner before the second share starts.
    ActionTestWorld::clearBanners();

    // Makes the device count as able to send text messages. The setting lies in the shared user
    // defaults, so the test takes it out again at its end.
    NSUserDefaults::standardUserDefaults()->setBool(true, MFMessageComposeCanSendTextKey);
    // The first share's request stays in the record, so a non-empty list would prove nothing for
    // the second. The later wait asks for more requests than this number instead.
    const std::size_t asked = share.world.cloud->linkRequests.size();
    KZBrowsingActionFlows::shared().performShareAction(KZMediaEntityActionSet::actionSetWithEntities({video}), nullptr, screen, {},
                                                       nullptr);
    chooseChannel("SH_MESSAGE");
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return screen->presentedViewController() != nullptr; }));
    auto sheet = std::dynamic_pointer_cast<UINavigationController>(screen->presentedViewController());
    ASSERT_TRUE(sheet);
    // Checked before the link is answered, because the answer is what replaces this sheet with the
    // composer.
    EXPECT_TRUE(std::dynamic_pointer_cast<KZUploadingVideoViewController>(sheet->topViewController())) << "the uploading sheet first";
    share.world.window->layoutIfNeeded();
    UISnapshotScreen(1, idiom() + "-uploading");
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return share.world.cloud->linkRequests.size() > asked; }));
    share.world.cloud->answerLinkRequest(share.world.cloud->linkRequests.back(), "https://cloud.example/s/garden-sms");
    // The composer takes the sheet's place as the screen's presented controller, so the wait looks
    // for the type and not just for something being presented.
    ASSERT_TRUE(ActionTestWorld::pumpUntil(
        [&] { return std::dynamic_pointer_cast<MFMessageComposeViewController>(screen->presentedViewController()) != nullptr; }));
    auto composer = std::dynamic_pointer_cast<MFMessageComposeViewController>(screen->presentedViewController());
    EXPECT_EQ(composer->body(), KZLocalizedFormat("SV_MESSAGES_MESSAGE_BODY", {Value(std::string("https://cloud.example/s/garden-sms"))}));
    composer->finishWithResult(MessageComposeResultSent);
    ActionTestWorld::pump();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(MFMessageComposeCanSendTextKey);
}

INSTANTIATE_TEST_SUITE_P(Idioms, SharingEndToEndTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const testing::TestParamInfo<UIUserInterfaceIdiom>& info) {
                             // Names the instances in the test output, which would otherwise carry
                             // the indices 0 and 1.
                             return info.param == UIUserInterfaceIdiom::Pad ? std::string("Tablet") : std::string("Phone");
                         });

}  // namespace
