/*
 * Runs the two account forms in a simulated first run, once as phone and once as tablet. Most
 * tests open a form from the welcome screen, fill it and press its button. The simulated cloud
 * records the connect options and waits until the test hands it an answer through answerConnect().
 * After that, settle() lets the screens catch up, and the test checks the top screen, the alerts,
 * the sheets and the veil. The tests share process-wide settings, so the fixture resets the terms
 * setting before each one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/UI/ViewController/FirstRunIntro/KZFirstRunAccountCreatedViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunCreateAccountViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunIdentifiers.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunPendingAccountViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunSignInViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunWelcomeViewController.h"
#include "app/UI/ViewController/FirstRunIntro/first_run_test_world.h"
#include "app/UI/ViewController/KZModalWebViewController.h"
#include "platform/foundation/ns_url_connection.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/services/install_attribution_tracker.h"

// The sign-in and create-account forms: their local checks, the terms sheet, the veil, the keyboard,
// the connect options and what each answer of the cloud leads to.
namespace {

using namespace first_run_test;
using action_test::WorldCloud;

// Packs the service's JSON answer into the error's description, with the status as its code. The
// tests below use it for a general failure, an account conflict and a demand for the terms.
NSErrorPtr serviceError(long code, const std::string& json) {
    return NSError::errorWithDomain(KZCloudDeviceErrorDomain, code, {{NSLocalizedDescriptionKey, Value(json)}});
}

// The parameter is the device idiom the simulated world runs under. The constructor leaves the
// welcome screen on top, which is where openCreateAccount() and openSignIn() find their buttons.
class AccountFormTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    AccountFormTest() {
        // The defaults outlive a single test and some tests turn this setting on, so without the
        // reset the terms sheet would fail to appear in whichever test ran next.
        NSUserDefaults::standardUserDefaults()->setBool(false, "forceToSAgreement");
        // The cast gives null if the first run starts on some other screen; a constructor cannot
        // use ASSERT, so that shows up later in the test.
        welcome = std::dynamic_pointer_cast<KZFirstRunWelcomeViewController>(first.start());
    }
    std::shared_ptr<KZFirstRunCreateAccountViewController> openCreateAccount() {
        // This must be EXPECT, since ASSERT returns without a value and does not compile in a
        // function that returns one. Callers therefore assert the pointer they get.
        EXPECT_TRUE(first.press("FR_WELCOME_CREATE_ACCOUNT_BUTTON_TITLE"));
        return first.topAs<KZFirstRunCreateAccountViewController>();
    }
    std::shared_ptr<KZFirstRunSignInViewController> openSignIn() {
        EXPECT_TRUE(first.press("FR_WELCOME_SIGN_IN_BUTTON_TITLE"));
        return first.topAs<KZFirstRunSignInViewController>();
    }
    static void fill(const std::shared_ptr<KZFirstRunCreateAccountViewController>& form, const std::string& email,
                     const std::string& password, const std::string& firstName = "Pat", const std::string& lastName = "Cue") {
        form->emailTxt()->setText(email);
        form->passwordTxt()->setText(password);
        form->firstNameTxt()->setText(firstName);
        form->lastNameTxt()->setText(lastName);
    }
    std::size_t connects() const {
        // rfind() with position 0 is a prefix test: it counts entries that begin with
        // "cloud.connect" whatever follows, while "cloud.disconnect" would not match.
        return static_cast<std::size_t>(std::count_if(first.world.calls.begin(), first.world.calls.end(),
                                                      [](const std::string& call) { return call.rfind("cloud.connect", 0) == 0; }));
    }
    // A veil that exists but is in no view does not count as shown.
    static bool veiled(const KZModalLoadingViewPtr& veil) { return veil && veil->superview(); }
    bool registrationMeasured() const {
        return registrations() > registrationsBefore;
    }

    // Declared first, so the world is built before the other members and destroyed after them.
    FirstRunWorld first{"AccountFormTest", GetParam()};
    action_test::TrackedEvents events;
    std::shared_ptr<KZFirstRunWelcomeViewController> welcome;
    // The tracker is shared by the whole process, so a test compares with this starting count and
    // not with zero. It is taken before the constructor body starts the first run.
    long registrationsBefore = registrations();

    static long registrations() {
        auto actions = InstallAttributionTracker::sharedTracker()->measuredActions();
        return std::count(actions.begin(), actions.end(), "registration");
    }
};

// One row of the check table. The focused index points into the list of fields the test builds, so
// 2 and 3 are valid for create-account rows only; a sign-in form has two fields. It is not read
// when the message is empty.
struct FieldCase {
    bool createAccount;
    std::string email, password, firstName, lastName;
    std::string message;  // the alert's message key; empty: the checks pass
    int focused;          // 0 e-mail, 1 password, 2 first name, 3 last name
};

TEST_P(AccountFormTest, LocalChecksReportTheFirstFailingFieldInOrder) {
    const std::vector<FieldCase> cases = {
        {true, "", "", "", "", "CLOUD_CREATE_ACCOUNT_EMAIL_EMPTY_MESSAGE", 0},
        {true, "a@b.co", "", "", "", "CLOUD_CREATE_ACCOUNT_PASSWORD_EMPTY_MESSAGE", 1},
        {true, "a@b.c", "secret", "Pat", "Cue", "CLOUD_CREATE_ACCOUNT_EMAIL_INCORRECT_FORMAT_MESSAGE", 0},
        {true, "a@b.co", "secret", "", "Cue", "CLOUD_CREATE_ACCOUNT_FIRST_NAME_EMPTY_MESSAGE", 2},
        {true, "a@b.co", "secret", "Pat", "", "CLOUD_CREATE_ACCOUNT_LAST_NAME_EMPTY_MESSAGE", 3},
        {true, "a@b.co", "secret", "Pat", "Cue", "", 0},
        {false, "", "", "", "", "CLOUD_SIGN_IN_EMAIL_EMPTY_MESSAGE", 0},
        {false, "pat@example", "secret", "", "", "CLOUD_SIGN_IN_EMAIL_INCORRECT_FORMAT_MESSAGE", 0},
        {false, "a@b.co", "", "", "", "CLOUD_SIGN_IN_PASSWORD_EMPTY_MESSAGE", 1},
        {false, "a@b.co", "secret", "", "", "", 0},
    };
    ASSERT_TRUE(welcome);
    // Each row opens a new form and goes back at the end, so the next one finds the welcome screen
    // on top and no text left over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email + "/" + c.password + "/" + c.firstName + "/" + c.lastName);
        std::shared_ptr<KZFirstRunAccountViewController> form;
        std::vector<UITextFieldPtr> fields;
        if (c.createAccount) {
            auto create = openCreateAccount();
            ASSERT_TRUE(create);
            fill(create, c.email, c.password, c.firstName, c.lastName);
            fields = {create->emailTxt(), create->passwordTxt(), create->firstNameTxt(), create->lastNameTxt()};
            form = create;
        } else {
            auto signIn = openSignIn();
            ASSERT_TRUE(signIn);
            signIn->emailTxt()->setText(c.email);
            signIn->passwordTxt()->setText(c.password);
            fields = {signIn->emailTxt(), signIn->passwordTxt()};
            form = signIn;
        }
        const bool passes = form->validateFieldsForAction(c.createAccount ? KZDeviceConnectActionRegister : KZDeviceConnectActionLogin);
        // Gives the alert and the focus change time to take effect before they are looked up.
        first.settle();
        EXPECT_EQ(passes, c.message.empty());
        if (!c.message.empty()) {
            auto alert = action_test::newestAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->message(), NSLocalizedString(c.message));
            EXPECT_EQ(alert->numberOfButtons(), 1);
            EXPECT_TRUE(fields[c.focused]->isFirstResponder());
            // The alert must be closed before the next row, or it would still be open when the
            // back button is pressed.
            alert->tapButtonAtIndex(0);
        }
        EXPECT_TRUE(form->validateFieldsForAction(KZDeviceConnectActionLoginViaFacebook)) << "Facebook has no local checks";
        form->removeKeyboard();
        ASSERT_TRUE(first.press("FR_BACK_BUTTON_TITLE"));
    }
    // Checked once after all ten rows: validating alone must not reach the cloud, even when the
    // fields pass.
    EXPECT_EQ(connects(), 0u);
}

TEST_P(AccountFormTest, TheTermsSheetComesBeforeAnAccountAndCancellingItRemovesTheVeil) {
    auto form = openCreateAccount();
    ASSERT_TRUE(form);
    fill(form, "pat@example.org", "secret");
    ASSERT_TRUE(first.press("FR_CREATE_ACCOUNT_BUTTON_TITLE"));
    auto sheet = action_test::newestSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), NSLocalizedString("TOS_MENU_TITLE_CREATE_ACCOUNT"));
    // The whole list is compared, so a missing, additional or reordered button fails the test.
    EXPECT_EQ(action_test::buttonTitles(sheet), (std::vector<std::string>{NSLocalizedString("TOS_AGREE_ACTION"),
                                                                         NSLocalizedString("TOS_VIEW_ACTION"),
                                                                         NSLocalizedString("SH_CANCEL")}));
    EXPECT_EQ(veiled(form->currentModalLoadingView()), first.tablet()) << "the veil stays behind the sheet on the tablet only";
    EXPECT_EQ(connects(), 0u);
    first.snapshot("create-account-terms");

    ASSERT_TRUE(first.pressSheet("SH_CANCEL"));
    EXPECT_FALSE(form->currentModalLoadingView());
    // The form giving up its pointer does not prove that the veil left the screen, so the view's
    // children are searched as well.
    for (const auto& subview : form->view()->subviews()) EXPECT_FALSE(std::dynamic_pointer_cast<KZModalLoadingView>(subview));
    EXPECT_FALSE(form->currentTosActionSheet()) << "the sheet is made anew next time";
}

TEST_P(AccountFormTest, ViewingTheTermsOpensTheirPageWithoutToolbarAndDoneBringsANewSheet) {
    auto form = openCreateAccount();
    ASSERT_TRUE(form);
    fill(form, "pat@example.org", "secret");
    ASSERT_TRUE(first.press("FR_CREATE_ACCOUNT_BUTTON_TITLE"));
    // Holding this pointer keeps the old sheet alive, so a new sheet cannot get the same address
    // and the comparison at the end is meaningful.
    auto firstSheet = form->currentTosActionSheet();
    ASSERT_TRUE(first.pressSheet("TOS_VIEW_ACTION"));
    auto page = first.topAs<KZModalWebViewController>();
    if (!page) page = std::dynamic_pointer_cast<KZModalWebViewController>(first.top());
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->displaysToolbar());
    ASSERT_TRUE(first.pages.last());
    // The world runs on the test environment, whose host the page address is formed on.
    EXPECT_EQ(first.pages.last()->requested,
              (std::vector<std::string>{"https://cloud.test.mirovo.tessolan.com/terms?dest=app"}));
    // The page's left button is its "done"; it is triggered directly on the control, and settle()
    // then lets the page close.
    page->navigationBar()->leftButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    first.settle();
    EXPECT_EQ(first.top(), form);
    ASSERT_TRUE(action_test::newestSheet()) << "closing the page brings the sheet back";
    EXPECT_NE(form->currentTosActionSheet(), firstSheet);
}

TEST_P(AccountFormTest, TheSignInSheetCarriesTheSignInTitle) {
    auto form = openSignIn();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->context(), 0);
    EXPECT_EQ(form->tosActionSheet()->title(), NSLocalizedString("TOS_MENU_TITLE_SIGN_IN"));
    // The title depends on the context at the time the sheet is made. Changing the context is not
    // enough, so the call that follows ends the current sheet, and the next tosActionSheet()
    // builds one with the create-account title.
    form->setContext(2);
    form->actionSheetDidSelectItem(*form->tosActionSheet(), Value());
    EXPECT_EQ(form->tosActionSheet()->title(), NSLocalizedString("TOS_MENU_TITLE_CREATE_ACCOUNT"));
}

TEST_P(AccountFormTest, TheFieldsRestFivePointsAboveTheKeyboardAndGoBackWhenItHides) {
    auto form = openSignIn();
    ASSERT_TRUE(form);
    const CGRect before = form->mainContentView()->frame();
    const CGRect screen = form->view()->bounds();
    const CGRect keyboard = CGRectMake(0, screen.size.height - 260, screen.size.width, 260);
    // Posts a keyboard notification with the end frame as a string and a duration of 0.25 seconds,
    // then moves the clock on by 0.3 so that the animation is over before any frame is read.
    auto post = [](const char* name, const CGRect& frame) {
        NSNotificationCenter::defaultCenter().postNotificationName(
            name, Value(), {{UIKeyboardFrameEndUserInfoKey, Value(NSStringFromCGRect(frame))}, {UIKeyboardAnimationDurationUserInfoKey, Value(0.25)}});
        UITestEnvironment::advance(0.3);
    };
    post(UIKeyboardWillShowNotification, keyboard);
    const CGRect shown = form->mainContentView()->frame();
    const double offset = CGRectGetMaxY(before) - (keyboard.origin.y - 5);
    if (first.tablet()) {
        EXPECT_DOUBLE_EQ(shown.origin.y, before.origin.y + offset) << "the tablet in portrait moves the other way";
    } else {
        EXPECT_DOUBLE_EQ(CGRectGetMaxY(shown), keyboard.origin.y - 5);
    }
    EXPECT_EQ(shown.origin.x, before.origin.x);
    EXPECT_EQ(form->facebookSignInView()->alpha(), 0);
    post(UIKeyboardWillHideNotification, keyboard);
    // Both notifications are sent, as when a keyboard really hides, and the frame must then equal
    // the first one exactly, with no offset left behind.
    post(UIKeyboardDidHideNotification, keyboard);
    EXPECT_EQ(form->mainContentView()->frame(), before);
    EXPECT_EQ(form->facebookSignInView()->alpha(), 1);
}

TEST_P(AccountFormTest, AfterAConnectionErrorTheAgreementFallsBackToTheSetting) {
    // The setting is changed before the form is opened, so each pass gets a form that starts under
    // its own value.
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "forced" : "not forced");
        NSUserDefaults::standardUserDefaults()->setBool(forced, "forceToSAgreement");
        auto form = openCreateAccount();
        ASSERT_TRUE(form);
        fill(form, "pat@example.org", "secret");
        ASSERT_TRUE(first.press("FR_CREATE_ACCOUNT_BUTTON_TITLE"));
        if (!forced) {
            ASSERT_TRUE(first.pressSheet("TOS_AGREE_ACTION"));
        } else {
            EXPECT_TRUE(UIActionSheet::visibleActionSheets().empty()) << "a forced agreement shows no sheet";
        }
        ASSERT_FALSE(first.world.cloud->connectOptions.empty());
        // Both ways must send the agreement: in one pass it comes from the sheet, in the other
        // from the setting alone.
        EXPECT_EQ(first.world.cloud->connectOptions.back()[KZDeviceConnectOptionsAgreeToTos], Value(true));
        EXPECT_TRUE(veiled(form->currentModalLoadingView()));
        ASSERT_TRUE(first.world.cloud->answerConnect(nullptr, serviceError(500, "{}")));
        first.settle();
        // An agreement given on the sheet holds for that attempt only. After the failure it is
        // false again and the next attempt has to ask, whereas with the setting on it stays true.
        EXPECT_EQ(form->hasAgreedToTos(), forced);
        EXPECT_TRUE(veiled(form->currentModalLoadingView())) << "the veil stays while the alert is open";
        ASSERT_TRUE(first.pressAlert("CLOUD_CREATE_ACCOUNT_FAILED_DISMISS_BUTTON_TITLE"));
        EXPECT_FALSE(form->currentModalLoadingView());
        EXPECT_EQ(form->passwordTxt()->text(), "secret") << "the fields stay for the next attempt";
        // Goes back to the welcome screen, where the next pass looks for its button.
        ASSERT_TRUE(first.press("FR_BACK_BUTTON_TITLE"));
    }
}

TEST_P(AccountFormTest, AnExistingAccountOffersTheSignInFormWithTheFacebookAddress) {
    const auto conflict = serviceError(409, R"({"field":"user_id.extauth"})");
    // Declining has to come first: it ends back on the welcome screen, while accepting ends on the
    // sign-in form, from which the next pass could not open a create-account form.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "declined");
        // With the agreement forced no sheet comes between the button and the connect, so the
        // conflict can be answered straight away.
        NSUserDefaults::standardUserDefaults()->setBool(true, "forceToSAgreement");
        auto form = openCreateAccount();
        ASSERT_TRUE(form);
        fill(form, "pat@example.org", "secret");
        ASSERT_TRUE(first.press("FR_CREATE_ACCOUNT_BUTTON_TITLE"));
        ASSERT_TRUE(first.world.cloud->answerConnect(nullptr, conflict));
        first.settle();
        ASSERT_TRUE(first.pressAlert(accept ? "CLOUD_CREATE_ACCOUNT_FAILED_USER_ALREADY_EXISTS_ACTION_BUTTON_TITLE" : "SH_CANCEL"));
        first.settle();
        if (!accept) {
            EXPECT_EQ(first.top(), form) << "declining keeps the form";
            EXPECT_FALSE(form->currentModalLoadingView());
            ASSERT_TRUE(first.press("FR_BACK_BUTTON_TITLE"));
            continue;
        }
        auto signIn = first.topAs<KZFirstRunSignInViewController>();
        ASSERT_TRUE(signIn);
        // The sign-in form must be presented by the welcome screen and not on top of the
        // create-account form, which shows that the old form was replaced.
        EXPECT_EQ(signIn->presentingViewController(), welcome);
        EXPECT_EQ(signIn->emailText()->text(), "fb.friend@example.org");
    }
}

TEST_P(AccountFormTest, AFirstFacebookSignInAsksForTheTermsAndTriesAgainWithTheAgreement) {
    // Sets the system's answer to the access request in advance, so the press on the button can go
    // on to the connect without a prompt.
    KZAccountStoreUtils::setFacebookAccessAnswer([] { return KZAccountAccessStatusGranted; });
    auto form = openSignIn();
    ASSERT_TRUE(form);
    ASSERT_TRUE(first.press("FR_SIGN_IN_FACEBOOK_BUTTON_TITLE"));
    ASSERT_EQ(first.world.cloud->connectOptions.size(), 1u);
    EXPECT_EQ(first.world.cloud->connectOptions[0][KZDeviceConnectActionLoginViaFacebook], Value(true));
    // The first attempt goes out without the agreement. The terms come up only because the cloud
    // then answers that the field is missing.
    EXPECT_EQ(first.world.cloud->connectOptions[0][KZDeviceConnectOptionsAgreeToTos], Value(false));
    ASSERT_TRUE(first.world.cloud->answerConnect(nullptr, serviceError(400, R"({"subcode":"missing_field","field":"tos_agree"})")));
    first.settle();
    EXPECT_TRUE(ActionTestWorld::alerts().empty()) << "the demand for the agreement is no alert";
    ASSERT_TRUE(action_test::newestSheet());
    first.snapshot("sign-in-terms");
    ASSERT_TRUE(first.pressSheet("TOS_AGREE_ACTION"));
    // Agreeing starts the second connect by itself: the Facebook button is not pressed again, yet
    // there are now two sets of options.
    ASSERT_EQ(first.world.cloud->connectOptions.size(), 2u);
    EXPECT_EQ(first.world.cloud->connectOptions[1][KZDeviceConnectActionLoginViaFacebook], Value(true));
    EXPECT_EQ(first.world.cloud->connectOptions[1][KZDeviceConnectOptionsAgreeToTos], Value(true));
    EXPECT_TRUE(veiled(form->currentModalLoadingView()));
    first.snapshot("sign-in-veil");
    ASSERT_TRUE(first.world.cloud->answerConnect(WorldCloud::accountWithStatus(KZUserStatusActive)));
    first.settle();
    EXPECT_TRUE(registrationMeasured()) << "a Facebook sign-in counts as a registration";
    EXPECT_TRUE(first.topAs<KZFirstRunAccountCreatedViewController>());
}

TEST_P(AccountFormTest, RefusedFacebookAccessShowsItsAlertAndConnectsNothing) {
    KZAccountStoreUtils::setFacebookAccessAnswer([] { return KZAccountAccessStatusRefused; });
    ASSERT_TRUE(openSignIn());
    ASSERT_TRUE(first.press("FR_SIGN_IN_FACEBOOK_BUTTON_TITLE"));
    auto alert = action_test::newestAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), NSLocalizedString("FB_SIGNIN_FAIL_TITLE"));
    // The refusal must stop the sign-in before the cloud is asked, so not even a failed connect
    // may be recorded.
    EXPECT_EQ(connects(), 0u);
}

TEST_P(AccountFormTest, APendingSignInGoesToThePendingScreenWithoutASuccessReport) {
    auto form = openSignIn();
    ASSERT_TRUE(form);
    form->emailTxt()->setText("pat@example.org");
    form->passwordTxt()->setText("secret");
    ASSERT_TRUE(first.press("FR_SIGN_IN_BUTTON_TITLE"));
    ASSERT_EQ(first.world.cloud->connectOptions.size(), 1u);
    const auto& options = first.world.cloud->connectOptions[0];
    EXPECT_EQ(options.at(KZDeviceConnectOptionUsername), Value("pat@example.org"));
    EXPECT_EQ(options.at(KZDeviceConnectOptionPassword), Value("secret"));
    // A sign-in must leave the name out altogether; an empty value under that key would fail here.
    EXPECT_EQ(options.count(KZDeviceConnectOptionFirstName), 0u);
    // The answer carries an account and no error, so the pending status alone has to decide where
    // the form goes.
    ASSERT_TRUE(first.world.cloud->answerConnect(WorldCloud::accountWithStatus(KZUserStatusPending)));
    first.settle();
    EXPECT_TRUE(first.topAs<KZFirstRunPendingAccountViewController>());
    // A pending account is not yet a completed sign-in, so neither the event nor a registration
    // may be recorded.
    EXPECT_TRUE(events.eventsNamed("Sign_In").empty());
    EXPECT_FALSE(registrationMeasured());
}

TEST_P(AccountFormTest, ACreatedAccountIsARegistrationAndLeadsToTheAccountCreatedScreen) {
    // Skips the terms sheet, so the press on the button leads directly to the single connect
    // checked below.
    NSUserDefaults::standardUserDefaults()->setBool(true, "forceToSAgreement");
    auto form = openCreateAccount();
    ASSERT_TRUE(form);
    fill(form, "pat@example.org", "secret", "Pat", "Cue");
    ASSERT_TRUE(first.press("FR_CREATE_ACCOUNT_BUTTON_TITLE"));
    ASSERT_EQ(first.world.cloud->connectOptions.size(), 1u);
    const auto& options = first.world.cloud->connectOptions[0];
    EXPECT_EQ(options.at(KZDeviceConnectActionRegister), Value(true));
    EXPECT_EQ(options.at(KZDeviceConnectOptionFirstName), Value("Pat"));
    EXPECT_EQ(options.at(KZDeviceConnectOptionLastName), Value("Cue"));
    ASSERT_TRUE(first.world.cloud->answerConnect(WorldCloud::accountWithStatus(KZUserStatusActive)));
    first.settle();
    EXPECT_TRUE(registrationMeasured());
    EXPECT_TRUE(first.topAs<KZFirstRunAccountCreatedViewController>());
    // The flag is set by the account-created screen when it appears, so this also shows that the
    // screen really came up and was not just made.
    EXPECT_TRUE(KZApplicationSettings::sharedInstance()->firstRunSequencePassed());
}

// Runs each test above once per idiom, and the idiom's name becomes part of the test's name.
// GoogleTest needs those names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Idioms, AccountFormTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto& info) { return idiomName(info.param); });

}  // namespace
