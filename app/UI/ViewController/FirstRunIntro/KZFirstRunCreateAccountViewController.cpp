/*
 * Collects the sign-up fields, or takes the Facebook route, and turns them into a connect request.
 * Both routes pass one gate: while hasAgreedToTos_ is false they note their button in
 * selectedCreateAccountBtn_ and show the terms sheet, and agreeToTos sets the flag and replays the
 * matching press. connectWithDeviceAction sends the request; success goes to created, which picks
 * the next screen, and failure goes to the handlers that move the focus or return to the welcome
 * screen.
 */
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunCreateAccountViewController.h"

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunFormChecks.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunIdentifiers.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunSupport.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunWelcomeViewController.h"
#include "app/ApplicationSupport/KZClientWebPageUtils.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/services/install_attribution_tracker.h"

namespace {
// Statuses for outcomes this form decides itself; a failed connection gets its status from
// KZEventTracker::accountActionStatusFromConnectionError.
constexpr int kCreateStatusSuccess = 1;
constexpr int kCreateStatusInputValue = 3;
}  // namespace

// Lays out the part of the form that starts at y 100. The name fields share a row with a gap of
// 10: a width of 310 gives two fields of 150, the second at x 160. The last control ends at 208 +
// 40 = 248, just inside the returned 250. The press handlers capture the form weakly so that a
// button does not keep its own screen alive.
double KZFirstRunCreateAccountViewController::buildMainContent(const UIViewPtr& content, double width) {
    auto screen = std::static_pointer_cast<UIViewController>(shared_from_this());
    std::weak_ptr<KZFirstRunCreateAccountViewController> weak = std::static_pointer_cast<KZFirstRunCreateAccountViewController>(screen);
    const double half = (width - 10) / 2;
    firstNameTxt_ = KZFirstRunTextField(content, CGRectMake(0, 100, half, 40), "FR_FIRST_NAME_PLACEHOLDER", false);
    lastNameTxt_ = KZFirstRunTextField(content, CGRectMake(half + 10, 100, half, 40), "FR_LAST_NAME_PLACEHOLDER", false);
    // Without the delegate, Return in the name fields would not reach textFieldShouldReturn.
    for (const auto& field : {firstNameTxt_, lastNameTxt_}) field->setDelegate(std::weak_ptr<UITextFieldDelegate>(self()));
    createAccountBtn_ = KZFirstRunButton(content, CGRectMake(0, 156, width, 46), "FR_CREATE_ACCOUNT_BUTTON_TITLE", screen, [weak] {
        if (auto form = weak.lock()) form->createAccountBtnPressed();
    });
    privacyPolicyBtn_ = KZFirstRunButton(content, CGRectMake(0, 208, width, 40), "FR_CREATE_ACCOUNT_PRIVACY_POLICY_BUTTON_TITLE", screen,
                                         [weak] {
                                             if (auto form = weak.lock()) form->privacyPolicyBtnPressed();
                                         }, false);
    // Made without a parent or a frame because it belongs to the whole screen, not to the form's
    // content; viewDidLoad places and adds it.
    skipBtn_ = KZFirstRunButton(nullptr, CGRectZero, "FR_CREATE_ACCOUNT_SKIP_BUTTON_TITLE", screen, [weak] {
        if (auto form = weak.lock()) form->skipBtnPressed();
    }, false);
    return 250;
}

void KZFirstRunCreateAccountViewController::viewDidLoad() {
    KZFirstRunAccountViewController::viewDidLoad();
    const CGRect bounds = view()->bounds();
    // Leaves 8 points on the right: in a view 320 wide the button runs from 222 to 312. The
    // flexible left margin keeps that distance when the width changes.
    skipBtn_->setFrame(CGRectMake(bounds.size.width - 98, 24, 90, 36));
    skipBtn_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    view()->addSubview(skipBtn_);
    if (!KZFirstRunIsTablet()) skipBtn_->setTitle(NSLocalizedString("CLOUD_CREATE_ACCOUNT_SKIP_BUTTON_TITLE"), UIControlStateNormal);
    beginAccountAction();
    privacyPolicyBtn_->titleLabel()->setNumberOfLines(0);
    privacyPolicyBtn_->titleLabel()->setTextAlignment(NSTextAlignmentCenter);
    // When the setting is on, the form starts as agreed and neither route shows the terms sheet.
    hasAgreedToTos_ = KZApplicationSettings::sharedInstance()->forceToSAgreement();
    setContext(2);
}

void KZFirstRunCreateAccountViewController::viewDidUnload() {
    firstNameTxt_ = nullptr;
    lastNameTxt_ = nullptr;
    privacyPolicyBtn_ = nullptr;
    KZFirstRunAccountViewController::viewDidUnload();
}

// The fields are checked before the terms are raised, so the sheet appears only over a complete
// form. After agreement this method runs again from the top, checks included.
void KZFirstRunCreateAccountViewController::createAccountBtnPressed() {
    if (!validateFieldsForAction(KZDeviceConnectActionRegister)) return;
    if (hasAgreedToTos_) {
        connectWithDeviceAction(KZDeviceConnectActionRegister);
        return;
    }
    selectedCreateAccountBtn_ = createAccountBtn_;
    showTosActionSheet();
}

// Skips the field checks, since the names, e-mail and password are not required on this route. A
// replay from agreeToTos asks for Facebook access again before it connects.
void KZFirstRunCreateAccountViewController::signUpUsingFacebookBtnPressed() {
    std::weak_ptr<KZFirstRunCreateAccountViewController> weak = std::static_pointer_cast<KZFirstRunCreateAccountViewController>(self());
    whenFacebookAccessAllowed([weak] {
        auto form = weak.lock();
        if (!form) return;
        if (form->hasAgreedToTos_) {
            form->connectWithDeviceAction(KZDeviceConnectActionLoginViaFacebook);
            return;
        }
        form->selectedCreateAccountBtn_ = form->signInUsingFacebookBtn_;
        form->showTosActionSheet();
    });
}

void KZFirstRunCreateAccountViewController::privacyPolicyBtnPressed() {
    presentInfoWebPage(kKZPrivacyPolicyInfoDictionaryKey);
}

void KZFirstRunCreateAccountViewController::skipBtnPressed() {
    KZFirstRunPresent(std::static_pointer_cast<UIViewController>(shared_from_this()), KZPreTourViewControllerIdentifier);
}

// Only registration is checked here; for other actions the answer is true. The e-mail is listed
// twice so that each fault has its own alert: an empty field stops at the first entry, while "pat"
// passes it and stops at the format check. The first failure ends the run, so a single alert is
// shown and a single failed sign-up is reported.
bool KZFirstRunCreateAccountViewController::validateFieldsForAction(const std::string& action) {
    if (action != KZDeviceConnectActionRegister) return true;
    const std::string missing = "CLOUD_CREATE_ACCOUNT_MISSING_ENTRIES_TITLE";
    const std::string dismiss = "CLOUD_CREATE_ACCOUNT_MISSING_ENTRIES_DISMISS_BUTTON_TITLE";
    const bool valid = KZFirstRunRunFieldChecks({
        {emailTxt_, false, missing, "CLOUD_CREATE_ACCOUNT_EMAIL_EMPTY_MESSAGE", dismiss},
        {emailTxt_, true, "CLOUD_CREATE_ACCOUNT_EMAIL_INCORRECT_FORMAT_TITLE", "CLOUD_CREATE_ACCOUNT_EMAIL_INCORRECT_FORMAT_MESSAGE",
         "CLOUD_CREATE_ACCOUNT_EMAIL_INCORRECT_FORMAT_DISMISS_BUTTON_TITLE"},
        {passwordTxt_, false, missing, "CLOUD_CREATE_ACCOUNT_PASSWORD_EMPTY_MESSAGE", dismiss},
        {firstNameTxt_, false, missing, "CLOUD_CREATE_ACCOUNT_FIRST_NAME_EMPTY_MESSAGE", dismiss},
        {lastNameTxt_, false, missing, "CLOUD_CREATE_ACCOUNT_LAST_NAME_EMPTY_MESSAGE", dismiss},
    });
    if (!valid) reportAccountAction(KZEventAccountActionSignUp, kCreateStatusInputValue, false);
    return valid;
}

// Adds the names and the state of the agreement to the common field options, whichever action is
// asked for. The failure callback keeps its own copy of the options, so what it hands on is what
// was sent even if the fields have been edited since.
void KZFirstRunCreateAccountViewController::connectWithDeviceAction(const std::string& action) {
    ValueDictionary options = fieldOptions(action);
    options[KZDeviceConnectOptionFirstName] = Value(firstNameTxt_->text());
    options[KZDeviceConnectOptionLastName] = Value(lastNameTxt_->text());
    options[KZDeviceConnectOptionsAgreeToTos] = Value(hasAgreedToTos_);
    std::weak_ptr<KZFirstRunCreateAccountViewController> weak = std::static_pointer_cast<KZFirstRunCreateAccountViewController>(self());
    connectWithOptions(
        options,
        [weak, options](const NSErrorPtr& error) {
            auto form = weak.lock();
            if (!form) return;
            form->reportAccountAction(KZEventAccountActionSignUp, KZEventTracker::accountActionStatusFromConnectionError(error), false);
            form->handOverConnectionError(error, options, [weak, error](bool accepted) {
                // Locked again because this block may run later than the one around it, when the
                // form may already have gone.
                auto form = weak.lock();
                if (!form) return;
                if (error->domain() == KZCloudAccountValidationErrorDomain) {
                    form->handleValidationError(error);
                    form->emailTxt_->becomeFirstResponder();
                } else if (error->code() == 409 && accepted) {
                    form->handleUserExistsError(error);
                }
            });
        },
        [weak] {
            if (auto form = weak.lock()) form->created();
        });
}

// Runs once the connection has succeeded. The sign-up is reported whatever follows. Pending is
// tested first, so a pending user goes to the pending screen even if the device is connected; the
// sign-in is reported as well only on the connected branch.
void KZFirstRunCreateAccountViewController::created() {
    InstallAttributionTracker::sharedTracker()->measureAction("registration");
    dismissModalLoadingView();
    beginAccountAction();
    reportAccountAction(KZEventAccountActionSignUp, kCreateStatusSuccess, true);
    auto screen = std::static_pointer_cast<UIViewController>(shared_from_this());
    auto cloud = KZFirstRunCloudDevice();
    auto user = KZFirstRunCloudUser();
    if (user && user->status() == KZUserStatusPending) {
        KZFirstRunPresent(screen, KZPendingAccountViewControllerIdentifier);
    } else if (cloud && cloud->state() == KZDeviceState_Connected) {
        beginAccountAction();
        reportAccountAction(KZEventAccountActionSignIn, kCreateStatusSuccess, true);
        KZFirstRunPresent(screen, KZAccountCreatedViewControllerRootIdentifier);
    }
}

void KZFirstRunCreateAccountViewController::agreeToTos() {
    // Set before the replay, or the press handler would find the terms still open and show the
    // sheet again.
    hasAgreedToTos_ = true;
    // The null tests matter: without them, no selection would equal a button that was never built
    // and start its route.
    if (selectedCreateAccountBtn_ && selectedCreateAccountBtn_ == createAccountBtn_) createAccountBtnPressed();
    else if (selectedCreateAccountBtn_ && selectedCreateAccountBtn_ == signInUsingFacebookBtn_) signUpUsingFacebookBtnPressed();
}

// Maps the validation code to the field to correct; codes 1 and 2 both mean the e-mail field. A
// null error is read as 0 and leaves the focus alone.
void KZFirstRunCreateAccountViewController::handleValidationError(const NSErrorPtr& error) {
    switch (error ? error->code() : 0) {
        case 1:
        case 2: emailTxt_->becomeFirstResponder(); break;
        case 3: passwordTxt_->becomeFirstResponder(); break;
        case 4: firstNameTxt_->becomeFirstResponder(); break;
        case 5: lastNameTxt_->becomeFirstResponder(); break;
        default: break;
    }
}

// Closes the form on a later turn of the main queue. The presenter is fetched before the
// dismissal, while the link to it still exists, and its login flag is set before viewDidAppear is
// called on it. If the presenter is another kind of screen, the form is only dismissed.
void KZFirstRunCreateAccountViewController::handleUserExistsError(const NSErrorPtr&) {
    std::weak_ptr<KZFirstRunCreateAccountViewController> weak = std::static_pointer_cast<KZFirstRunCreateAccountViewController>(self());
    DispatchQueue::main()->async([weak] {
        auto form = weak.lock();
        if (!form) return;
        auto welcome = std::dynamic_pointer_cast<KZFirstRunWelcomeViewController>(form->presentingViewController());
        if (welcome) welcome->setShowLoginWhenPresented(true);
        // The screens stay in the window under a presented one, so the welcome screen hears that it is
        // shown again from here once the form has gone.
        form->dismissViewControllerAnimated(true, [welcome] {
            if (welcome) welcome->viewDidAppear(true);
        });
    });
}

// Return walks e-mail, password, first name, last name, and on the last one submits as the button
// does. Fields are told apart by address, so one that is not listed here is left alone.
bool KZFirstRunCreateAccountViewController::textFieldShouldReturn(UITextField& field) {
    if (&field == emailTxt_.get()) {
        passwordTxt_->becomeFirstResponder();
    } else if (&field == passwordTxt_.get()) {
        // Masks the password again on leaving the field, in case it was being shown as plain text.
        passwordTxt_->setSecureTextEntry(true);
        firstNameTxt_->becomeFirstResponder();
    } else if (&field == firstNameTxt_.get()) {
        lastNameTxt_->becomeFirstResponder();
    } else if (&field == lastNameTxt_.get()) {
        lastNameTxt_->resignFirstResponder();
        createAccountBtnPressed();
    }
    return false;
}
