/*
 * Runs the sharing screens against a scripted world and checks what the user and the completion
 * handler get. A test starts a share through the static functions of KZShareViewController, or
 * builds the picker or dialog directly, then plays the outside parties by hand: cloud link
 * answers, composer results, contact picks, the sign-in. Much of the flow goes on only while the
 * test pumps, so tests wait for a condition before they touch the next screen. The fixture owns
 * the world, and recordInto turns the completion into a counted result. User defaults, the address
 * book and the Facebook manager are process-wide, so tests script them before sharing starts.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSDictionary+KZUIContext.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "app/UI/ViewController/Sharing/KZShareOption.h"
#include "app/UI/ViewController/Sharing/KZShareOptionPicker.h"
#include "app/UI/ViewController/Sharing/KZShareViewController.h"
#include "app/UI/ViewController/Sharing/KZShareViewControllerVariants.h"
#include "app/UI/ViewController/Sharing/KZUploadingVideoViewController.h"
#include "platform/device/ab_people_picker_navigation_controller.h"
#include "platform/device/mf_message_compose_view_controller.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "platform/uikit/ui_pasteboard.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/scripted_facebook_manager.h"
#include "tests/support/share_test_world.h"
#include "tests/support/ui_snapshot.h"

using namespace action_test;

namespace {

// Holds the world and the small helpers the tests share. GoogleTest builds a new fixture for each
// test, so items, recorded calls and link requests start afresh, while process-wide settings have
// to be put back by hand.
class SharingTest : public ::testing::Test {
protected:
    // Tests begin signed in to the cloud; the one about signing in reverses this as its first
    // step.
    SharingTest() { share.world.signInToCloud(true); }
    // The messaging flag sits in the standard defaults, which outlive the fixture. Without the
    // removal, a test that turned messaging off would decide how the next one behaves.
    ~SharingTest() override { NSUserDefaults::standardUserDefaults()->removeObjectForKey(MFMessageComposeCanSendTextKey); }

    KZMediaItemPtr local(const std::string& title) {
        return share.world.item(share.world.phone, title,
                                {{KZMediaItemPropertyPlaybackDuration, 60.0},
                                 {KZMediaItemPropertyAssetURL, "file:///videos/" + title + ".mp4"}});
    }
    // Makes an item the cloud already holds, marked by its global ID, so onCloud("Reef") carries
    // gpid.Reef. Sharing it needs a link but no upload.
    KZMediaItemPtr onCloud(const std::string& title) {
        return share.world.item(share.world.cloud, title, {{KZMediaItemPropertyGlobalPersistentID, "gpid." + title}});
    }
    // Compares whole log entries, so the text must match one exactly, arguments included; a prefix
    // such as the call's name alone finds nothing.
    bool called(const std::string& call) const {
        return std::find(share.world.calls.begin(), share.world.calls.end(), call) != share.world.calls.end();
    }
    // What the completion handler heard. The count matters as much as the values: 0 means the
    // share ended silently or is still going, and 2 would mean it was reported twice.
    struct Outcome {
        int calls = 0;
        NSErrorPtr error;
        bool cancelled = false;
    };
    // The handler shares ownership of the outcome, so it can still write safely if a share reports
    // after the test body has returned. Later calls overwrite the error and the flag but add to
    // the count.
    KZShareViewController::ShareCompletionHandler recordInto(std::shared_ptr<Outcome> outcome) {
        return [outcome](const NSErrorPtr& error, bool cancelled) {
            ++outcome->calls;
            outcome->error = error;
            outcome->cancelled = cancelled;
        };
    }
    // Sees just the screen presented directly on the root; one presented on top of the dialog,
    // such as the people picker, must be asked of the dialog itself.
    UIViewControllerPtr presented() const { return share.world.root->presentedViewController(); }

    // Being a member, the world is built before the constructor body signs it in, and it is still
    // alive while the destructor body runs.
    ShareTestWorld share{"sharing-screens"};
};

// Compares names as well as their order for one item, since the picker shows its options in that
// sequence. For two items it checks the mask and the list against each other: 7 is binary 111,
// three bits for three options.
TEST_F(SharingTest, ThePickerOffersEveryChannelForOneItemAndThreeForSeveral) {
    auto one = std::make_shared<KZShareOptionPicker>(std::vector<KZMediaItemPtr>{onCloud("Reef")}, nullptr, share.world.root,
                                                     ValueDictionary{}, nullptr);
    std::vector<std::string> names;
    for (const auto& option : one->options()) names.push_back(option->name());
    EXPECT_EQ(names, (std::vector<std::string>{NSLocalizedString("SH_EMAIL"), NSLocalizedString("SH_MESSAGE"),
                                               NSLocalizedString("SH_FACEBOOK"), NSLocalizedString("SH_TWITTER"),
                                               NSLocalizedString("SH_COPY_LINK")}));
    auto two = std::make_shared<KZShareOptionPicker>(std::vector<KZMediaItemPtr>{onCloud("Reef"), onCloud("Bay")}, nullptr,
                                                     share.world.root, ValueDictionary{}, nullptr);
    EXPECT_EQ(two->availableShareOptions(), 7u);
    EXPECT_EQ(two->options().size(), 3u);
}

// Follows the link from the cloud's answer to the pasteboard, the banner and a completion without
// an error.
TEST_F(SharingTest, CopyLinkPutsTheLinkOnThePasteboardWithABanner) {
    auto outcome = std::make_shared<Outcome>();
    KZShareViewController::shareMediaItems({onCloud("Reef")}, KZShareOptionCopyLink, share.world.root, {}, recordInto(outcome));
    // The request is made some time after the share starts, so indexing linkRequests before this
    // wait could read an empty list. The cloud replies only when the test answers.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !share.world.cloud->linkRequests.empty(); }));
    share.world.cloud->answerLinkRequest(share.world.cloud->linkRequests[0], "https://cloud.example/s/reef");
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return outcome->calls == 1; }));
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), std::optional<std::string>("https://cloud.example/s/reef"));
    // The banner has its own wait because it may appear after the completion has run.
    EXPECT_TRUE(ActionTestWorld::pumpUntilBanner(NSLocalizedString("SV_LINK_COPIED_TO_CLIPBOARD")));
    EXPECT_FALSE(outcome->error);
    EXPECT_FALSE(outcome->cancelled);
}

// Being signed out takes two changes here, the account and the cloud device's state. Giving up at
// the sign-in must leave no trace: no link request and no completion, not even one marked as
// cancelled.
TEST_F(SharingTest, CopyLinkSignedOutAsksForTheSignInAndACancelEndsTheShareSilently) {
    share.world.signInToCloud(false);
    share.world.cloud->setState(KZDeviceState_Disconnected);
    auto outcome = std::make_shared<Outcome>();
    KZShareViewController::shareMediaItems({local("Garden")}, KZShareOptionCopyLink, share.world.root, {}, recordInto(outcome));
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !share.world.signInScreens.empty(); }));
    share.world.signInScreens.back()->finish(4);
    // Gives a wrongly queued completion or link request the chance to run; checking for their
    // absence without this pump would prove little.
    ActionTestWorld::pump();
    EXPECT_EQ(outcome->calls, 0);
    EXPECT_TRUE(share.world.cloud->linkRequests.empty());
}

// Covers a device that can't send texts. The share is refused before a link is asked for, so
// nothing is left in the cloud to withdraw.
TEST_F(SharingTest, MessagesWithoutTextMessagingAlertsAndFailsWithCodeOne) {
    NSUserDefaults::standardUserDefaults()->setBool(false, MFMessageComposeCanSendTextKey);
    auto outcome = std::make_shared<Outcome>();
    KZShareViewController::shareMediaItems({onCloud("Reef")}, KZShareOptionMessages, share.world.root, {}, recordInto(outcome));
    // There is no pump before this check: the refusal has to reach the handler before
    // shareMediaItems returns.
    ASSERT_EQ(outcome->calls, 1);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->domain(), KZShareViewControllerShareErrorDomain);
    EXPECT_EQ(outcome->error->code(), 1);
    ASSERT_FALSE(UIAlertView::visibleAlerts().empty());
    EXPECT_EQ(UIAlertView::visibleAlerts().back()->title(), NSLocalizedString("SV_MESSAGES_UNAVAILABLE_TITLE"));
    EXPECT_TRUE(share.world.cloud->linkRequests.empty());
}

// Asking for the link creates a share in the cloud, so backing out of the composer has to take
// that share back. The handler hears both an error with code 2 and the cancelled flag.
TEST_F(SharingTest, AComposerCancelledForACloudItemWithdrawsTheNewTextMessageShare) {
    NSUserDefaults::standardUserDefaults()->setBool(true, MFMessageComposeCanSendTextKey);
    auto outcome = std::make_shared<Outcome>();
    KZShareViewController::shareMediaItems({onCloud("Reef")}, KZShareOptionMessages, share.world.root, {}, recordInto(outcome));
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !share.world.cloud->linkRequests.empty(); }));
    // Checked while the link is still unanswered, the moment at which an upload sheet would be on
    // screen for a local item.
    EXPECT_FALSE(presented()) << "no uploading sheet for an item in the cloud";
    share.world.cloud->answerLinkRequest(share.world.cloud->linkRequests[0], "https://cloud.example/s/reef-sms");
    // Waits for the composer by type, because a plain check for a presented screen would also
    // accept a different one.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return std::dynamic_pointer_cast<MFMessageComposeViewController>(presented()) != nullptr; }));
    auto composer = std::dynamic_pointer_cast<MFMessageComposeViewController>(presented());
    EXPECT_EQ(composer->body(), KZLocalizedFormat("SV_MESSAGES_MESSAGE_BODY", {Value(std::string("https://cloud.example/s/reef-sms"))}));
    composer->finishWithResult(MessageComposeResultCancelled);
    ActionTestWorld::pump();
    // The log entry names the item and the share type, so withdrawing another kind of share of
    // Reef would not satisfy it.
    EXPECT_TRUE(called("cloud.unshareMediaItem Reef type=6"));
    ASSERT_EQ(outcome->calls, 1);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code(), 2);
    EXPECT_TRUE(outcome->cancelled);
}

// Runs the three composer results through the same share and compares the tracked event, the
// banner and the completion. A failed send is told to the handler just like a cancel, with code 2
// and the flag set; only the event's status tells them apart.
TEST_F(SharingTest, EveryComposerResultIsReportedAsATextMessageShareEvent) {
    NSUserDefaults::standardUserDefaults()->setBool(true, MFMessageComposeCanSendTextKey);
    // Declared outside the loop, so events pile up across the three passes and the counts below
    // depend on the pass.
    TrackedEvents tracked;
    const ValueDictionary tracking{{KZDeviceTrackingUIContextInfoKey, Value(UIContextInfoWithPage(1))}, {KZDeviceTrackingTriggerKey, 13}};
    const struct {
        MessageComposeResult result;
        const char* status;
        bool banner;
        long errorCode;  // 0: no error
    } cases[] = {{MessageComposeResultSent, "Success", true, 0},
                 {MessageComposeResultCancelled, "User_Abort", false, 2},
                 {MessageComposeResultFailed, "Network_Error", false, 2}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.status);
        auto outcome = std::make_shared<Outcome>();
        // A request left from the pass before would end the wait below at once, and the test would
        // then answer the old request in place of the new one.
        share.world.cloud->linkRequests.clear();
        KZShareViewController::shareMediaItems({onCloud("Reef")}, KZShareOptionMessages, share.world.root, tracking, recordInto(outcome));
        ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !share.world.cloud->linkRequests.empty(); }));
        share.world.cloud->answerLinkRequest(share.world.cloud->linkRequests[0], "https://cloud.example/s/reef-sms");
        ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return std::dynamic_pointer_cast<MFMessageComposeViewController>(presented()) != nullptr; }));
        std::dynamic_pointer_cast<MFMessageComposeViewController>(presented())->finishWithResult(c.result);
        // The share manager reports the link as a share of its own; the composer's result is the SMS one.
        auto smsEvents = [&] {
            std::vector<ValueDictionary> found;
            for (const auto& event : tracked.eventsNamed("Share"))
                if (event.at("Mode").stringValue() == "SMS") found.push_back(event);
            return found;
        };
        // One more SMS event is due per pass, so the third pass, with i at 2, waits for 3. Waiting
        // for a non-empty list would accept the event of an earlier pass.
        ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return smsEvents().size() == i + 1; }));
        const auto event = smsEvents().back();
        EXPECT_EQ(event.at("Status").stringValue(), c.status);
        EXPECT_EQ(event.at("Origination").stringValue(), "Recent");
        EXPECT_EQ(event.at("Trigger").stringValue(), "Share");
        EXPECT_EQ(event.at("Total_Recipients").stringValue(), "0");
        EXPECT_EQ(event.at("Captioned").stringValue(), "True");
        ASSERT_EQ(outcome->calls, 1);
        // A missing error counts as 0, which lets the table describe success and failure in one
        // column.
        EXPECT_EQ(outcome->error ? outcome->error->code() : 0, c.errorCode);
        EXPECT_EQ(outcome->cancelled, c.errorCode != 0);
        // Only a sent message shows a banner. It is cleared afterwards, or the cancelled pass
        // would still find the one from the sent pass and fail.
        EXPECT_EQ(!ActionTestWorld::banners().empty(), c.banner);
        ActionTestWorld::clearBanners();
        // The old composer must be gone before the next pass, whose wait for a composer would
        // otherwise be met by this one.
        ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return presented() == nullptr; })) << "the composer closes";
    }
}

// The link is never answered here, so the sheet stays up until the test presses Cancel.
TEST_F(SharingTest, MessagesForALocalItemShowTheUploadingSheetUntilTheLinkArrives) {
    NSUserDefaults::standardUserDefaults()->setBool(true, MFMessageComposeCanSendTextKey);
    auto outcome = std::make_shared<Outcome>();
    KZShareViewController::shareMediaItems({local("Garden")}, KZShareOptionMessages, share.world.root, {}, recordInto(outcome));
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return presented() != nullptr; }));
    // The sheet comes wrapped in a navigation controller, which gives its Cancel button a bar to
    // sit in; the sheet is the first screen on that stack.
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(presented());
    ASSERT_TRUE(navigation);
    ASSERT_FALSE(navigation->viewControllers().empty());
    auto sheet = std::dynamic_pointer_cast<KZUploadingVideoViewController>(navigation->viewControllers().front());
    ASSERT_TRUE(sheet);
    UISnapshotScreen(1, "uploading");
    // Cancel on the sheet ends the share as cancelled and closes the sheet.
    sheet->cancelBarButtonItemPressed();
    // Completion and closing are waited for separately, as the handler may run while the sheet is
    // still on its way out.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return outcome->calls == 1; }));
    EXPECT_TRUE(outcome->cancelled);
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return presented() == nullptr; }));
}

// Opens the e-mail dialog for one item and leaves it by Cancel, which still has to run the
// completion once.
TEST_F(SharingTest, TheDialogOpensForEmailWithShareDisabledUntilThereIsARecipient) {
    auto outcome = std::make_shared<Outcome>();
    KZShareViewController::shareMediaItems({onCloud("Reef")}, KZShareOptionEmail, share.world.root, {}, recordInto(outcome));
    // The dialog is read without pumping, so it has to be presented by the time shareMediaItems
    // returns, unlike the composer, which waits for a link.
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(presented());
    ASSERT_TRUE(navigation);
    auto dialog = std::dynamic_pointer_cast<KZShareViewController>(navigation->viewControllers().front());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(std::dynamic_pointer_cast<KZShareViewController_iPhone>(dialog));
    // The bar button is read after a layout pass and a pump, once the dialog's view is in place.
    share.world.window->layoutIfNeeded();
    ActionTestWorld::pump();
    ASSERT_TRUE(dialog->shareBarButton());
    EXPECT_FALSE(dialog->shareBarButton()->isEnabled());
    UISnapshotScreen(1, "email");
    dialog->addContact(shareRecipient("ann@example.org"));
    EXPECT_EQ(dialog->recipients().size(), 1u);
    dialog->cancelBarBtnPressed();
    ActionTestWorld::pump();
    EXPECT_EQ(outcome->calls, 1);
}

// Access to contacts affects the suggestions alone: the people picker still opens and lists Grace.
// The test passes no completion handler, so the dialog must also work without one.
TEST_F(SharingTest, RefusedContactsLeaveNoSuggestionsAndAPersonWithoutAnAddressIsNotAdded) {
    // Set before the dialog opens, with a person who could be suggested. An empty list of
    // suggestions then comes from the refusal and not from an empty address book.
    ABAddressBook::setPeople(std::vector<ABPerson>{{"Grace", "Hopper", {"grace@example.org"}}});
    ABAddressBook::setAccessGranted(false);
    KZShareViewController::shareMediaItems({onCloud("Reef")}, KZShareOptionEmail, share.world.root, {}, nullptr);
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(presented());
    ASSERT_TRUE(navigation);
    auto dialog = std::dynamic_pointer_cast<KZShareViewController>(navigation->viewControllers().front());
    ASSERT_TRUE(dialog);
    ActionTestWorld::pump();
    EXPECT_TRUE(dialog->tokenFieldView->sourceArray().empty());

    dialog->addContactBtnPressed();
    auto picker = std::dynamic_pointer_cast<ABPeoplePickerNavigationController>(dialog->presentedViewController());
    ASSERT_TRUE(picker);
    // The picker is limited to e-mail addresses, as this dialog has no use for other contact
    // details.
    EXPECT_EQ(picker->displayedProperties(), std::vector<ABPropertyID>{kABPersonEmailProperty});
    // Cy has an empty address list, so the pick ends in an alert, adds no recipient and closes the
    // picker all the same.
    picker->pickPerson(std::make_shared<const ABPerson>(ABPerson{"Cy", "", {}}));
    ActionTestWorld::pump();
    ASSERT_FALSE(UIAlertView::visibleAlerts().empty());
    EXPECT_EQ(UIAlertView::visibleAlerts().back()->title(), NSLocalizedString("CP_NO_EMAIL_FOR_CHOOSEN_CONTACT_TITLE"));
    EXPECT_TRUE(dialog->recipients().empty());
    EXPECT_FALSE(dialog->presentedViewController()) << "the picker closed";

    // The same address picked twice gives one recipient; Cancel closes the picker.
    for (int i = 0; i < 2; ++i) {
        dialog->addContactBtnPressed();
        auto again = std::dynamic_pointer_cast<ABPeoplePickerNavigationController>(dialog->presentedViewController());
        ASSERT_TRUE(again);
        // Both passes pick the same entry, Grace, from a newly opened picker, so the second one
        // brings an address the dialog already has.
        again->pickPerson(again->listedPeople().at(0));
        ActionTestWorld::pump();
    }
    ASSERT_EQ(dialog->recipients().size(), 1u);
    EXPECT_EQ(dialog->recipients()[0]->firstName(), std::optional<std::string>("Grace"));
    dialog->addContactBtnPressed();
    auto cancelled = std::dynamic_pointer_cast<ABPeoplePickerNavigationController>(dialog->presentedViewController());
    ASSERT_TRUE(cancelled);
    cancelled->cancel();
    ActionTestWorld::pump();
    EXPECT_FALSE(dialog->presentedViewController());
    // Access and people are static state of the address book, so they are put back for the tests
    // that follow.
    ABAddressBook::setAccessGranted(true);
    ABAddressBook::setPeople(std::nullopt);
}

// Opened for Facebook with the session already allowed to post (as after a relaunch), the chip shows
// selected and Share can be pressed.
TEST_F(SharingTest, TheFacebookShareWithPostingAllowedCanShareAtOnce) {
    // The scripted manager must be in place before the dialog opens, since the test expects the
    // chip to be selected without any press.
    auto facebook = std::make_shared<ScriptedFacebookManager>();
    facebook->loggedIn = true;
    facebook->writePermissions = true;
    KZFacebookManager::setSharedManager(facebook);
    auto outcome = std::make_shared<Outcome>();
    KZShareViewController::shareMediaItems({onCloud("Reef")}, KZShareOptionFacebook, share.world.root, {}, recordInto(outcome));
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(presented());
    ASSERT_TRUE(navigation);
    auto dialog = std::dynamic_pointer_cast<KZShareViewController>(navigation->viewControllers().front());
    ASSERT_TRUE(dialog);
    share.world.window->layoutIfNeeded();
    ASSERT_TRUE(dialog->facebookBtn);
    EXPECT_TRUE(dialog->facebookBtn->isSelected());
    EXPECT_TRUE(dialog->shareBarButton()->isEnabled());
    // Takes the scripted manager out of the process-wide slot, so that later tests don't meet a
    // logged-in session.
    KZFacebookManager::setSharedManager(nullptr);
}

// Walks the recipient field through its states. State 2 means e-mail is on but has no recipient,
// and 1 means it has at least one; Share is enabled only in the second case here. Five items are
// used so that the title's count and the number of shares can be told from the single recipient.
TEST_F(SharingTest, TypedRecipientsSetTheMailStateAndInvalidOnesAreQuotedAndDropped) {
    auto outcome = std::make_shared<Outcome>();
    KZShareViewController::shareMediaItems({onCloud("Reef"), onCloud("Bay"), onCloud("Cove"), onCloud("Dune"), onCloud("Eddy")},
                                           KZShareOptionEmail, share.world.root, {}, recordInto(outcome));
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(presented());
    ASSERT_TRUE(navigation);
    auto dialog = std::dynamic_pointer_cast<KZShareViewController>(navigation->viewControllers().front());
    ASSERT_TRUE(dialog);
    share.world.window->layoutIfNeeded();
    EXPECT_EQ(dialog->title(), "5 " + NSLocalizedString("SV_NAVIGATIONBAR_TITLE_VIDEOS"));
    EXPECT_EQ(dialog->mailBtnState(), 2);
    auto field = dialog->tokenFieldView->tokenField();
    field->becomeFirstResponder();
    // Characters go in one at a time, as from a keyboard, and the comma is what ends an entry.
    for (char c : std::string("friend,")) field->insertText(std::string(1, c));
    EXPECT_TRUE(dialog->recipients().empty()) << "a word without an address is no recipient";
    EXPECT_FALSE(dialog->shareBarButton()->isEnabled());
    // Clears the rejected word, which would otherwise stay in the field and upset the later token
    // count.
    field->removeAllTokens();
    for (char c : std::string("ann@example.org,")) field->insertText(std::string(1, c));
    ASSERT_EQ(dialog->recipients().size(), 1u);
    EXPECT_EQ(dialog->mailBtnState(), 1);
    EXPECT_TRUE(dialog->shareBarButton()->isEnabled());
    // Removing the typed address by keyboard takes two backspaces here. The recipient list has to
    // follow the field, and the state falls back from 1 to 2.
    field->deleteBackward();
    field->deleteBackward();
    EXPECT_TRUE(dialog->recipients().empty());
    EXPECT_EQ(dialog->mailBtnState(), 2) << "the last removal leaves e-mail on, waiting";
    EXPECT_FALSE(dialog->shareBarButton()->isEnabled());

    // A recipient with a malformed address (a recent contact can hold one) is named in the alert and
    // dropped with its token; the valid one stays and nothing is shared yet.
    for (char c : std::string("bob@example.org,")) field->insertText(std::string(1, c));
    auto malformed = shareRecipient("old@@example");
    // Recipient and token are added by separate calls. Both are needed here, because the test goes
    // on to check that the dialog drops the pair together.
    dialog->addContact(malformed);
    dialog->addTokenToTokenFieldFromContact(malformed, false);
    dialog->shareBarBtnPressed();
    ActionTestWorld::pump();
    ASSERT_FALSE(UIAlertView::visibleAlerts().empty());
    // The address is searched for with its quotation marks, so the alert has to quote it and not
    // merely mention it.
    EXPECT_NE(UIAlertView::visibleAlerts().back()->message().find("\"old@@example\""), std::string::npos);
    ASSERT_EQ(dialog->recipients().size(), 1u);
    EXPECT_EQ(dialog->recipients()[0]->email(), std::optional<std::string>("bob@example.org"));
    EXPECT_EQ(field->tokenTitles().size(), 1u);
    EXPECT_TRUE(share.world.cloud->shares.empty());
    EXPECT_EQ(outcome->calls, 0);

    // With the bad address gone, the same button now goes through: one valid recipient and five
    // items give five shares, yet a single completion.
    dialog->shareBarBtnPressed();
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return share.world.cloud->shares.size() == 5; }));
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return outcome->calls == 1; }));
    // Lets layout and queued work run once more after the first completion, so that a second one
    // would show up in the count.
    share.world.window->layoutIfNeeded();
    ActionTestWorld::pump();
    EXPECT_EQ(outcome->calls, 1) << "the completion runs once";
    EXPECT_FALSE(outcome->cancelled);
}

// Turns e-mail off and on again and measures the message view. The button goes from state 2 to 0
// and back to 2, since there is still no recipient.
TEST_F(SharingTest, ThePhonesMessageViewGrowsIntoTheRecipientAreaWithEmailOff) {
    KZShareViewController::shareMediaItems({onCloud("Reef")}, KZShareOptionEmail, share.world.root, {}, nullptr);
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(presented());
    ASSERT_TRUE(navigation);
    auto dialog = std::dynamic_pointer_cast<KZShareViewController_iPhone>(navigation->viewControllers().front());
    ASSERT_TRUE(dialog);
    share.world.window->layoutIfNeeded();
    ActionTestWorld::pump();
    // Taken before the first press, as the reference for both the grown and the restored height.
    const CGRect initial = dialog->messageTxtViewInitialFrame();
    dialog->mailBtnPressed();
    // Moves the test clock past the layout animation, so the frames below are the final ones.
    UITestEnvironment::advance(0.3);
    ActionTestWorld::pump();
    EXPECT_EQ(dialog->mailBtnState(), 0);
    EXPECT_TRUE(dialog->recentContactsView->isHidden());
    // The message view takes over the height of the contacts list and the token field plus 10
    // points. With heights of 100, 60 and 40, say, it would end at 210. Its top edge stays put, so
    // it grows at the bottom.
    const double grown = initial.size.height + dialog->recentContactsView->frame().size.height +
                         dialog->tokenFieldView->tokenField()->frame().size.height + 10;
    EXPECT_DOUBLE_EQ(dialog->messageTxtView->frame().size.height, grown);
    EXPECT_EQ(dialog->messageTxtView->frame().origin.y, initial.origin.y);
    dialog->mailBtnPressed();
    UITestEnvironment::advance(0.3);
    ActionTestWorld::pump();
    EXPECT_EQ(dialog->mailBtnState(), 2);
    EXPECT_DOUBLE_EQ(dialog->messageTxtView->frame().size.height, initial.size.height);
}

// The device idiom is set before the factory runs, since it decides which subclass is made. The
// invite dialog is made without items, so an empty list has to be accepted there.
TEST_F(SharingTest, TheTabletDialogIsTheTabletVariant) {
    share.world.setIdiom(UIUserInterfaceIdiom::Pad);
    auto dialog = KZShareViewController::shareViewControllerWithMediaItems({onCloud("Reef")}, KZShareOptionEmail, nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<KZShareViewController_iPad>(dialog));
    auto invite = KZShareViewController::shareViewControllerWithMediaItems({}, KZShareOptionInvite, nullptr);
    EXPECT_EQ(invite->shareOption(), static_cast<unsigned>(KZShareOptionInvite));
}

}  // namespace
