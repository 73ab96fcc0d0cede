/*
 * Drives the cloud account screen from opening to its result, once as a phone and once as a
 * tablet. A test opens the screen through the fixture, calls its button handlers, plays the
 * cloud's answer where one is needed, and settles after each step so that queued work and
 * animations are done before it checks anything. Results are collected afresh for each opened
 * screen, while the recorded cloud calls and connect options add up over the whole test, which is
 * why later counts include earlier requests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/Device/KZUser.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/ViewController/KZAccountStoreUtils.h"
#include "app/UI/ViewController/KZCloudAccountViewController.h"
#include "app/UI/ViewController/KZModalWebViewController.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/services/install_attribution_tracker.h"
#include "platform/uikit/ui_keyboard.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/stand_in_web_view.h"
#include "tests/support/ui_snapshot.h"

// The cloud account screen against the world's cloud device answering on cue: the three contexts,
// the checks before sending, the terms agreement, what each answer leads to, the results, the
// analytics.
namespace {

using action_test::ActionTestWorld;
using action_test::WorldCloud;
using action_test::text;

// The service's JSON travels as the error's description. The tests vary its field and subcode
// there to steer the screen to different answers.
NSErrorPtr cloudServiceError(long code, const std::string& json) {
    return NSError::errorWithDomain(KZCloudDeviceErrorDomain, code, {{NSLocalizedDescriptionKey, Value(json)}});
}

// The parameter is the device idiom, so each test body must hold for both screen classes or branch
// on tablet().
class CloudAccountTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    // The starting point is a signed-out user, a cloud that is reachable but not connected, a
    // Facebook user with a known address and granted Facebook access. The idiom is set before any
    // screen is made, because the class that the factory returns depends on it.
    CloudAccountTest() {
        world.setIdiom(GetParam());
        KZCloudAccountViewController::setScreenMaker(nullptr);
        world.signInToCloud(false);
        world.cloud->setState(KZDeviceState_Reachable);
        auto friendOnFacebook = std::make_shared<KZUser>("facebook-user");
        friendOnFacebook->setEmail("fb.friend@example.org");
        world.facebook->setCurrentUser(friendOnFacebook);
        // With this setting off, creating an account stops at the terms sheet. Tests that are not
        // about the terms turn it on, and their requests then go out without a sheet.
        NSUserDefaults::standardUserDefaults()->setBool(false, "forceToSAgreement");
        KZAccountStoreUtils::setFacebookAccessAnswer([] { return KZAccountAccessStatusGranted; });
    }
    // The access answer is static and would otherwise outlive the test that set it.
    ~CloudAccountTest() override { KZAccountStoreUtils::setFacebookAccessAnswer(nullptr); }

    bool tablet() const { return GetParam() == UIUserInterfaceIdiom::Pad; }
    // The screen as the media actions present it: in a form-sheet navigation without a bar.
    KZCloudAccountViewControllerPtr open(int context) {
        // Drops the answers of an earlier screen, so an expectation sees only what the current one
        // reported.
        results.clear();
        KZEventTracker::sharedTracker()->beginAccountActionWithTrigger(5, ValueDictionary{});
        auto made = std::dynamic_pointer_cast<KZCloudAccountViewController>(
            KZCloudAccountViewController::cloudAccountViewControllerWithContext(context, [this](int result) {
                results.push_back(result);
                // Sampled inside the callback, since the order of answering and dismissing can no
                // longer be told once both are over.
                presentedWhenAnswered = world.root->presentedViewController() != nullptr;
            }));
        EXPECT_TRUE(made);
        if (!made) return nullptr;
        // The factory must return the iPad class on the tablet and something else on the phone.
        EXPECT_EQ(static_cast<bool>(std::dynamic_pointer_cast<KZCloudAccountViewController_iPad>(made)), tablet());
        auto navigation = UINavigationController::initWithRootViewController(made);
        navigation->setNavigationBarHidden(true, false);
        navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
        world.root->presentViewController(navigation, false);
        settle();
        return made;
    }
    bool shown() const { return world.root->presentedViewController() != nullptr; }
    // Matches by prefix because the action's name follows the call's name, as in "cloud.connect "
    // plus the action. "cloud.disconnect" does not begin that way and is not counted.
    std::size_t connects() const {
        return static_cast<std::size_t>(std::count_if(world.calls.begin(), world.calls.end(),
                                                      [](const std::string& call) { return call.rfind("cloud.connect", 0) == 0; }));
    }
    static void fillSignIn(const KZCloudAccountViewControllerPtr& screen, const std::string& email, const std::string& password) {
        screen->signInEmailTxtField->setText(email);
        screen->signInPasswordTxtField->setText(password);
    }
    // The names have defaults so that a test about something else passes the name checks without
    // spelling them out.
    static void fillCreate(const KZCloudAccountViewControllerPtr& screen, const std::string& email, const std::string& password,
                           const std::string& first = "Pat", const std::string& last = "Cue") {
        screen->createAccountEmailTxtField->setText(email);
        screen->createAccountPasswordTxtField->setText(password);
        screen->createAccountFirstNameField->setText(first);
        screen->createAccountLastNameField->setText(last);
    }
    // The first pump runs work that is already queued, the clock then moves 0.6 seconds, past a
    // 0.25 second keyboard animation, and the second pump runs whatever the finished animations
    // queued in turn.
    void settle() {
        ActionTestWorld::pump();
        UITestEnvironment::advance(0.6);
        ActionTestWorld::pump();
    }
    // The return value tells whether such a button was found and pressed. Callers assert on it,
    // since otherwise a missing alert would only show up later as a puzzling failure.
    bool pressAlert(const std::string& key) {
        const bool pressed = ActionTestWorld::pressAlertButton(key);
        settle();
        return pressed;
    }
    bool pressSheet(const std::string& key) {
        // Sheet buttons are found by their displayed title, so the key is turned into its
        // localized text first.
        const bool pressed = ActionTestWorld::pressSheetButtonTitled(text(key));
        settle();
        return pressed;
    }
    // A loading view counts only while it is in a view hierarchy; one that exists but has no
    // superview is no veil.
    static bool veiled(const KZCloudAccountViewControllerPtr& screen) {
        return screen->currentModalLoadingView() && screen->currentModalLoadingView()->superview();
    }
    // The names of the account events reported so far, with their status.
    std::vector<std::string> accountEvents() const {
        // Each entry is the event's name, a space and its status, for example "Sign_In Success".
        // An event without a status keeps the trailing space, so a sign-out reads "Sign_Out ".
        // Events with other names are skipped.
        std::vector<std::string> names;
        for (const auto& event : events.events()) {
            auto name = event.find("event");
            if (name == event.end()) continue;
            const std::string n = name->second.stringValue();
            if (n != "Sign_In" && n != "Sign_Up" && n != "Sign_Out") continue;
            auto properties = event.find("properties");
            std::string status;
            // Status stays empty when the properties are absent or are not a dictionary.
            if (properties != event.end() && properties->second.isDictionary()) status = properties->second["Status"].stringValue();
            names.push_back(n + " " + status);
        }
        return names;
    }
    UIRenderedPicture snapshot(const std::string& name) {
        // Pending layout has to be applied first, or the picture would show stale frames.
        world.window->layoutIfNeeded();
        // The suffix keeps the two idioms apart: "sign-in" becomes "sign-in.phone" or
        // "sign-in.tablet".
        return UISnapshotScreen(1, name + (tablet() ? ".tablet" : ".phone"));
    }

    ActionTestWorld world{"CloudAccountTest"};
    action_test::TrackedEvents events;
    StandInWebViews pages;
    std::vector<int> results;
    bool presentedWhenAnswered = false;
};

// Opens the sign-out context twice: cancelling must leave the cloud alone, while signing out must
// disconnect before the answer is given.
TEST_P(CloudAccountTest, SignOutContextCancelsOrSignsOutAfterDisconnecting) {
    world.signInToCloud(true);
    world.cloud->setState(KZDeviceState_Connected);
    auto screen = open(KZCloudAccountContextSignOut);
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->signOutView->isHidden());
    EXPECT_TRUE(screen->signInView->isHidden() && screen->createAccountView->isHidden());
    EXPECT_EQ(screen->navigationBarForCurrentContext(), screen->signOutNavigationBar);
    // The address belongs to the account that signInToCloud(true) puts in place.
    EXPECT_EQ(screen->signOutUserLbl->text(), "wanda@example.org");
    snapshot("sign-out");
    screen->signOutNavigationBar->topItem()->leftBarButtonItem()->tap();
    settle();
    EXPECT_EQ(results, (std::vector<int>{KZCloudAccountResultCancelled}));
    EXPECT_TRUE(presentedWhenAnswered) << "the answer comes before the screen goes";
    EXPECT_FALSE(shown());
    EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "cloud.disconnect"), 0);

    // The first screen has gone by now, so the root can present a second one; the user is still
    // signed in because cancelling changed nothing.
    screen = open(KZCloudAccountContextSignOut);
    screen->signOutBtnPressed();
    settle();
    EXPECT_EQ(results, (std::vector<int>{KZCloudAccountResultSignedOut}));
    EXPECT_EQ(world.calls.back(), "cloud.disconnect");
    EXPECT_FALSE(world.cloud->currentUser()) << "disconnected before the answer";
    EXPECT_FALSE(shown());
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return !accountEvents().empty(); }));
    // Exactly one event is expected although the screen was opened twice, so the cancelled visit
    // must not have reported a sign-out.
    EXPECT_EQ(accountEvents(), (std::vector<std::string>{"Sign_Out "})) << "a sign-out carries no status";
}

TEST_P(CloudAccountTest, InvalidFormsFocusTheFieldAndSendNothing) {
    // One row is one attempt to send a form. Context 0 fills the sign-in form and the other value,
    // 2, the create-account form; code only labels the trace output, and focused is an index into
    // the fields vector built in the loop.
    struct Case {
        int context;
        std::string email, password, first, last;
        long code;
        int focused;  // 0 e-mail, 1 password, 2 first name, 3 last name
    };
    // Every row has a single bad field, so the expected focus is unambiguous. For example,
    // "pat@example" has no dot in its domain, which gives code 2 and focus on field 0, while an
    // empty last name gives code 5 and field 3.
    const Case cases[] = {
        {0, "", "secret", "", "", 1, 0},          {0, "pat@example", "secret", "", "", 2, 0}, {0, "pat@example.org", "", "", "", 3, 1},
        {2, "", "secret", "Pat", "Cue", 1, 0},    {2, "pat@example.org", "", "Pat", "Cue", 3, 1},
        {2, "pat@example.org", "secret", "", "Cue", 4, 2}, {2, "pat@example.org", "secret", "Pat", "", 5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.context) + " code " + std::to_string(c.code));
        auto screen = open(c.context);
        ASSERT_TRUE(screen);
        std::vector<UITextFieldPtr> fields;
        // The vectors follow the numbering of Case::focused; the sign-in form has only the first
        // two entries, and its rows never ask for more.
        if (c.context == 0) {
            fillSignIn(screen, c.email, c.password);
            fields = {screen->signInEmailTxtField, screen->signInPasswordTxtField};
            screen->signInBtnPressed();
        } else {
            fillCreate(screen, c.email, c.password, c.first, c.last);
            fields = {screen->createAccountEmailTxtField, screen->createAccountPasswordTxtField, screen->createAccountFirstNameField,
                      screen->createAccountLastNameField};
            screen->createAccountBtnPressed();
        }
        settle();
        // Exactly one alert also shows that the one from the previous row was dismissed.
        ASSERT_EQ(ActionTestWorld::alerts().size(), 1u);
        // The alert is closed before the focus is checked, because the field is expected to be
        // first responder once the alert is out of the way.
        ActionTestWorld::alerts().front()->tapButtonAtIndex(0);
        settle();
        EXPECT_TRUE(fields[static_cast<std::size_t>(c.focused)]->isFirstResponder());
        EXPECT_EQ(connects(), 0u);
        EXPECT_TRUE(UIActionSheet::visibleActionSheets().empty()) << "the terms come after the checks";
        // Closes this screen so that the next row can present its own.
        screen->barBtnCancelPressed();
        settle();
    }
    // Seven rows should yield seven events, three from the sign-in form and four from the
    // create-account form. They are delivered asynchronously, hence the wait.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return accountEvents().size() == 7; }));
    const auto reported = accountEvents();
    EXPECT_EQ(std::count(reported.begin(), reported.end(), "Sign_In Input_Value"), 3);
    EXPECT_EQ(std::count(reported.begin(), reported.end(), "Sign_Up Input_Value"), 4);
}

// Walks through the three buttons of the terms sheet in turn: View, Cancel and Agree. A connect
// may go out only after Agree.
TEST_P(CloudAccountTest, CreatingAnAccountAsksForTheTermsFirst) {
    auto screen = open(KZCloudAccountContextSignIn);
    // Changes the context of the screen that is already open, the way a user gets here from the
    // sign-in form.
    screen->switchToCreateAccountContextBtnPressed();
    EXPECT_EQ(screen->context(), KZCloudAccountContextCreateAccount);
    EXPECT_FALSE(screen->createAccountView->isHidden());
    fillCreate(screen, "pat@example.org", "secret");
    snapshot("create-account");
    screen->createAccountBtnPressed();
    settle();
    EXPECT_EQ(connects(), 0u) << "nothing goes before the agreement";
    ASSERT_TRUE(screen->currentTosActionSheet());
    EXPECT_EQ(tablet(), veiled(screen)) << "the tablet keeps the veil behind the sheet";
    snapshot("create-account-terms");

    // View opens the terms page without toolbar, and the sheet comes back when it closes.
    ASSERT_TRUE(pressSheet("TOS_VIEW_ACTION"));
    auto page = std::dynamic_pointer_cast<KZModalWebViewController>(screen->presentedViewController());
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->displaysToolbar());
    page->doneButtonClicked();
    settle();
    // View closed the first sheet, so a visible one here must have been put up again after the
    // page was closed.
    ASSERT_FALSE(UIActionSheet::visibleActionSheets().empty());

    // Cancel leaves the form as it was.
    ASSERT_TRUE(pressSheet("SH_CANCEL"));
    EXPECT_EQ(connects(), 0u);
    // Cancelling also forgets the pending action, so nothing is left that a later agreement could
    // send by mistake.
    EXPECT_FALSE(screen->connectAction());
    EXPECT_FALSE(veiled(screen));
    EXPECT_EQ(screen->createAccountPasswordTxtField->text(), "secret");

    // A second attempt on the same screen has to ask again, as the cancelled sheet counts as no
    // agreement.
    screen->createAccountBtnPressed();
    settle();
    ASSERT_TRUE(pressSheet("TOS_AGREE_ACTION"));
    // The total is still 0 before Agree, so 1 means a single request for the whole test.
    ASSERT_EQ(connects(), 1u);
    const auto& options = world.cloud->connectOptions.back();
    EXPECT_EQ(options.at(KZDeviceConnectActionRegister), Value(true));
    EXPECT_EQ(options.at(KZDeviceConnectOptionsAgreeToTos), Value(true));
    EXPECT_EQ(options.at(KZDeviceConnectOptionFirstName), Value("Pat"));
    EXPECT_EQ(options.at(KZDeviceConnectOptionLastName), Value("Cue"));
    EXPECT_EQ(options.at(KZDeviceConnectOptionPassword), Value("secret"));
    // The veil stays up because the cloud has not answered yet.
    EXPECT_TRUE(veiled(screen));
}

// The same button behaves differently by context: the sign-in view connects at once, the create
// view shows the terms first.
TEST_P(CloudAccountTest, FacebookAsksForTheTermsOnlyFromTheCreateView) {
    auto screen = open(KZCloudAccountContextSignIn);
    screen->signInToCloudViaFacebookBtnPressed();
    settle();
    ASSERT_EQ(connects(), 1u) << "from the sign-in view it is sent at once";
    EXPECT_EQ(world.calls.back(), std::string("cloud.connect ") + KZDeviceConnectActionLoginViaFacebook);
    ASSERT_TRUE(world.cloud->answerConnect(WorldCloud::accountWithStatus(KZUserStatusActive)));
    settle();
    EXPECT_EQ(results, (std::vector<int>{KZCloudAccountResultSignedIn}));

    // The successful answer left an account signed in; the next part needs a signed-out start.
    world.signInToCloud(false);
    screen = open(KZCloudAccountContextCreateAccount);
    screen->signInToCloudViaFacebookBtnPressed();
    settle();
    // Still the one request from the sign-in view, since the create view is waiting at its sheet.
    EXPECT_EQ(connects(), 1u);
    ASSERT_TRUE(pressSheet("TOS_AGREE_ACTION"));
    EXPECT_EQ(connects(), 2u);
    EXPECT_EQ(world.cloud->connectOptions.back().at(KZDeviceConnectOptionsAgreeToTos), Value(true));
    // Leaves the second request unanswered and closes the screen, which makes room for the last
    // part.
    screen->barBtnCancelPressed();
    settle();

    // Refused access: the access alert and nothing sent.
    KZAccountStoreUtils::setFacebookAccessAnswer([] { return KZAccountAccessStatusRefused; });
    screen = open(KZCloudAccountContextSignIn);
    screen->signInToCloudViaFacebookBtnPressed();
    settle();
    ASSERT_TRUE(action_test::newestAlert());
    EXPECT_EQ(action_test::newestAlert()->title(), text("FB_SIGNIN_FAIL_TITLE"));
    // The total stays at the two earlier requests, so the refusal stopped the sign-in before
    // anything was sent.
    EXPECT_EQ(connects(), 2u);
}

// Plays a sign-in that the cloud turns down for want of the agreement: the first request says
// false, the answer names the field tos_agree, and Agree must repeat the same request with true.
TEST_P(CloudAccountTest, ADemandForTheTermsOpensTheSheetAndAgreeSignsInAgain) {
    auto screen = open(KZCloudAccountContextSignIn);
    fillSignIn(screen, "pat@example.org", "secret");
    screen->signInBtnPressed();
    settle();
    ASSERT_EQ(connects(), 1u);
    EXPECT_EQ(world.cloud->connectOptions.back().at(KZDeviceConnectOptionsAgreeToTos), Value(false));
    ASSERT_TRUE(world.cloud->answerConnect(nullptr, cloudServiceError(400, R"({"subcode":"missing_field","field":"tos_agree"})")));
    settle();
    EXPECT_TRUE(ActionTestWorld::alerts().empty()) << "a terms demand is no error alert";
    ASSERT_TRUE(screen->currentTosActionSheet());
    // The pending action survives this answer, because it tells the screen what to send again
    // after Agree.
    EXPECT_EQ(screen->connectAction(), std::string(KZDeviceConnectActionLogin));
    ASSERT_TRUE(pressSheet("TOS_AGREE_ACTION"));
    ASSERT_EQ(connects(), 2u);
    const auto& again = world.cloud->connectOptions.back();
    EXPECT_EQ(again.at(KZDeviceConnectActionLogin), Value(true));
    EXPECT_EQ(again.at(KZDeviceConnectOptionsAgreeToTos), Value(true));
    // The password goes out again without being typed a second time.
    EXPECT_EQ(again.at(KZDeviceConnectOptionPassword), Value("secret"));
    ASSERT_TRUE(world.cloud->answerConnect(WorldCloud::accountWithStatus(KZUserStatusActive)));
    settle();
    EXPECT_EQ(results, (std::vector<int>{KZCloudAccountResultSignedIn}));
}

// Covers both kinds of success. A created account is also signed in, so it reports two account
// events, whereas a plain sign-in reports one and is not measured as a registration.
TEST_P(CloudAccountTest, SuccessAnswersByActionAndReportsTheAccountEvents) {
    auto screen = open(KZCloudAccountContextCreateAccount);
    // The setting changes after the screen was opened, and the context is then loaded again with
    // the new value in place.
    NSUserDefaults::standardUserDefaults()->setBool(true, "forceToSAgreement");
    screen->loadContext(KZCloudAccountContextCreateAccount);
    fillCreate(screen, "pat@example.org", "secret");
    // The attribution tracker is shared and may hold registrations from elsewhere, so the test
    // compares with a count taken beforehand rather than with a fixed number.
    const auto registrations = [] {
        auto actions = InstallAttributionTracker::sharedTracker()->measuredActions();
        return std::count(actions.begin(), actions.end(), "registration");
    };
    const auto before = registrations();
    screen->createAccountBtnPressed();
    settle();
    EXPECT_TRUE(veiled(screen));
    snapshot("create-account-sending");
    ASSERT_TRUE(world.cloud->answerConnect(WorldCloud::accountWithStatus(KZUserStatusActive)));
    settle();
    EXPECT_EQ(results, (std::vector<int>{KZCloudAccountResultAccountCreated}));
    EXPECT_FALSE(shown());
    EXPECT_EQ(registrations(), before + 1);
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return accountEvents().size() == 2; }));
    // The tracker hands events to the client on its own queue, which keeps no order between them.
    auto reported = accountEvents();
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (std::vector<std::string>{"Sign_In Success", "Sign_Up Success"}));

    world.signInToCloud(false);
    screen = open(KZCloudAccountContextSignIn);
    fillSignIn(screen, "pat@example.org", "secret");
    snapshot("sign-in");
    screen->signInBtnPressed();
    settle();
    ASSERT_TRUE(world.cloud->answerConnect(WorldCloud::accountWithStatus(KZUserStatusActive)));
    settle();
    EXPECT_EQ(results, (std::vector<int>{KZCloudAccountResultSignedIn}));
    EXPECT_EQ(registrations(), before + 1) << "an e-mail sign-in is no registration";
    // Two events from the created account plus one from this sign-in make three.
    ASSERT_TRUE(ActionTestWorld::pumpUntil([&] { return accountEvents().size() == 3; }));
    reported = accountEvents();
    // One of these came with the created account and one from the e-mail sign-in; the third event
    // is the Sign_Up.
    EXPECT_EQ(std::count(reported.begin(), reported.end(), "Sign_In Success"), 2);
}

// Runs three accounts that cannot be used yet through the same alert. What differs is the ending:
// a created account still counts as created and closes the screen, while a sign-in gives no result
// and keeps its form open.
TEST_P(CloudAccountTest, PendingAndUnprovisionedAccountsGetThePendingAlert) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "forceToSAgreement");
    struct Case {
        int context;
        int status;
        bool provisionFails;
        std::vector<int> results;
        bool stays;
    };
    // In the rows, an empty results list goes with stays being true. The third account is
    // approved, so it gets as far as provisioning, and the failure there leads to the same alert
    // as a pending one.
    const Case cases[] = {{KZCloudAccountContextCreateAccount, KZUserStatusPending, false, {KZCloudAccountResultAccountCreated}, false},
                          {KZCloudAccountContextSignIn, KZUserStatusPending, false, {}, true},
                          {KZCloudAccountContextSignIn, KZUserStatusApproved, true, {}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.context) + "/" + std::to_string(c.status));
        // A row may leave a user behind, so each one begins signed out.
        world.signInToCloud(false);
        auto screen = open(c.context);
        if (c.context == KZCloudAccountContextCreateAccount) {
            fillCreate(screen, "pat@example.org", "secret");
            screen->createAccountBtnPressed();
        } else {
            fillSignIn(screen, "pat@example.org", "secret");
            screen->signInBtnPressed();
        }
        settle();
        ASSERT_TRUE(world.cloud->answerConnect(WorldCloud::accountWithStatus(c.status)));
        settle();
        // An approved account needs a second answer: after the connect succeeds, the provisioning
        // request is refused.
        if (c.status == KZUserStatusApproved) {
            ASSERT_TRUE(world.cloud->answerProvision(nullptr, cloudServiceError(500, "{}")));
            settle();
        }
        auto alert = action_test::newestAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), text("CLOUD_CONNECT_FAILED_ACCOUNT_RESERVED_TITLE"));
        EXPECT_EQ(action_test::buttonTitles(alert), (std::vector<std::string>{text("SH_OK")}));
        ASSERT_TRUE(pressAlert("SH_OK"));
        // Closing the alert drops the connection again, so the account that cannot be used does
        // not stay signed in.
        EXPECT_EQ(world.calls.back(), "cloud.disconnect");
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(shown(), c.stays);
        EXPECT_FALSE(veiled(screen));
        // Where the form stays open, focus returns to the e-mail field, and the screen must be
        // cancelled before the next row can present.
        if (c.stays) {
            EXPECT_TRUE(screen->signInEmailTxtField->isFirstResponder());
            screen->barBtnCancelPressed();
            settle();
        }
    }
}

// Both halves answer with code 409, and only the field in the JSON differs. "user_id.ums" leads to
// the password form, "user_id.extauth" to a sign-in through Facebook.
TEST_P(CloudAccountTest, AnExistingAccountLeadsToSignInOrFacebookByContext) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "forceToSAgreement");
    // Sign-in through Facebook finds an account with the Facebook e-mail: its address goes to the form.
    auto screen = open(KZCloudAccountContextSignIn);
    screen->signInToCloudViaFacebookBtnPressed();
    settle();
    ASSERT_TRUE(world.cloud->answerConnect(nullptr, cloudServiceError(409, R"({"field":"user_id.ums"})")));
    settle();
    ASSERT_TRUE(pressAlert("CLOUD_SIGN_IN_FAILED_DISMISS_BUTTON_TITLE"));
    // The address is that of the Facebook user set up by the fixture; nobody typed it.
    EXPECT_EQ(screen->signInEmailTxtField->text(), "fb.friend@example.org");
    // With the e-mail filled in, only the password is missing, so that field takes the focus.
    EXPECT_TRUE(screen->signInPasswordTxtField->isFirstResponder());
    EXPECT_FALSE(veiled(screen));
    EXPECT_TRUE(shown());
    screen->barBtnCancelPressed();
    settle();

    // Creating an account that Facebook already links: the action button signs in through Facebook.
    screen = open(KZCloudAccountContextCreateAccount);
    fillCreate(screen, "pat@example.org", "secret");
    screen->createAccountBtnPressed();
    settle();
    ASSERT_TRUE(world.cloud->answerConnect(nullptr, cloudServiceError(409, R"({"field":"user_id.extauth"})")));
    settle();
    // Taken after the failed attempts, so the difference belongs to the alert's button alone.
    const std::size_t before = connects();
    ASSERT_TRUE(pressAlert("CLOUD_CREATE_ACCOUNT_FAILED_USER_ALREADY_EXISTS_ACTION_BUTTON_TITLE"));
    // The request follows straight from the alert, without a terms sheet, since the agreement
    // setting is on.
    ASSERT_EQ(connects(), before + 1);
    EXPECT_EQ(world.calls.back(), std::string("cloud.connect ") + KZDeviceConnectActionLoginViaFacebook);
}

// Covers an answer that carries no error although the device never becomes connected. The screen
// must treat it as a failed try, not as a success, and must not wait forever.
TEST_P(CloudAccountTest, ASignInThatLeavesTheCloudUnconnectedExplainsAndKeepsTheForm) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "forceToSAgreement");
    auto screen = open(KZCloudAccountContextSignIn);
    fillSignIn(screen, "pat@example.org", "secret");
    screen->signInBtnPressed();
    settle();
    // An active user, yet the device stays reachable only.
    world.cloud->setCurrentUser(WorldCloud::accountWithStatus(KZUserStatusActive));
    // No account and no error are passed; the user was set just before, and the state is still the
    // fixture's Reachable.
    ASSERT_TRUE(world.cloud->answerConnect(nullptr));
    settle();
    auto alert = action_test::newestAlert();
    ASSERT_TRUE(alert) << "the overlay does not just stay up";
    EXPECT_EQ(alert->message(), text("MI_NO_CONNECTION_MESSAGE"));
    snapshot("sign-in-not-connected");
    ASSERT_TRUE(pressAlert("CLOUD_SIGN_IN_FAILED_DISMISS_BUTTON_TITLE"));
    EXPECT_FALSE(veiled(screen));
    EXPECT_TRUE(results.empty()) << "no answer: the user may try again";
    EXPECT_TRUE(shown());
    EXPECT_TRUE(screen->signInEmailTxtField->isFirstResponder());
    // Checks both the stored password and the visible field, as either could be cleared without
    // the other.
    EXPECT_EQ(screen->password(), "secret") << "the form stays as it was for the next try";
    EXPECT_EQ(screen->signInPasswordTxtField->text(), "secret");
}

TEST_P(CloudAccountTest, OnThePhoneOnlyTheSignInFormMovesForTheKeyboard) {
    auto screen = open(KZCloudAccountContextSignIn);
    // The cast doubles as the idiom check: it yields null on the tablet, which then runs only its
    // own two expectations.
    auto phone = std::dynamic_pointer_cast<KZCloudAccountViewController_iPhone>(screen);
    if (!phone) {
        EXPECT_TRUE(screen->signInEmailTxtField->isFirstResponder()) << "the tablet focuses the e-mail field";
        EXPECT_FALSE(screen->disablesAutomaticKeyboardDismissal());
        return;
    }
    const CGRect before = phone->signInContainerView->frame();
    const CGRect bounds = phone->view()->bounds();
    // A docked keyboard 216 points high. In a view 480 points high, for instance, its top edge
    // would be at 264.
    const CGRect keyboard = CGRectMake(0, bounds.size.height - 216, bounds.size.width, 216);
    // Carries both values that the phone's handlers look up, then settles so that the frames read
    // afterwards are final.
    auto post = [&](const char* name) {
        NSNotificationCenter::defaultCenter().postNotificationName(
            name, Value(), {{UIKeyboardFrameEndUserInfoKey, Value(NSStringFromCGRect(keyboard))}, {UIKeyboardAnimationDurationUserInfoKey, Value(0.25)}});
        settle();
    };
    post(UIKeyboardWillShowNotification);
    const CGRect moved = phone->signInContainerView->frame();
    // Uses the frame from before the move. With a container whose bottom is at 400 and a keyboard
    // top at 264, the overlap is 136 and the origin must rise by that much.
    const double overlap = CGRectGetMaxY(before) - keyboard.origin.y;
    EXPECT_DOUBLE_EQ(moved.origin.y, before.origin.y - overlap);
    EXPECT_EQ(phone->signInUsingFacebookBtn->alpha(), 0);
    EXPECT_TRUE(phone->orLbl->isHidden());
    ASSERT_TRUE(phone->signInNavigationItem()->rightBarButtonItem());
    post(UIKeyboardWillHideNotification);
    // Compares whole frames, so a change in size would fail as well as a wrong position.
    EXPECT_EQ(phone->signInContainerView->frame(), before);
    EXPECT_EQ(phone->signInUsingFacebookBtn->alpha(), 1);
    EXPECT_FALSE(phone->signInNavigationItem()->rightBarButtonItem());

    phone->switchToCreateAccountContextBtnPressed();
    EXPECT_TRUE(phone->createAccountEmailTxtField->isFirstResponder());
    post(UIKeyboardWillShowNotification);
    // The context is no longer sign-in, so the handler returns before it touches the container.
    EXPECT_EQ(phone->signInContainerView->frame(), before) << "the create-account form does not move";
}

// Runs every TEST_P above for both idioms. The generator's names become part of the test names, so
// they must be unique and free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Idioms, CloudAccountTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const testing::TestParamInfo<UIUserInterfaceIdiom>& info) {
                             return std::string(info.param == UIUserInterfaceIdiom::Pad ? "tablet" : "phone");
                         });

}  // namespace
