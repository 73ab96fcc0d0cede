/*
 * Runs the sign-in form from the button press to the screen that fits the account. Both ways of
 * signing in meet in connectWithDeviceAction, which validates the fields, sends the options and
 * hands the outcome to its failure block or to connected. When the service refuses for want of the
 * terms agreement, the sheet is shown and agreeToTos repeats the attempt. That repeat relies on
 * selectedSignInBtn_, set by the button handlers before they connect, and on hasAgreedToTos_,
 * which is copied into the options of each attempt.
 */
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunSignInViewController.h"

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/Device/KZCloudErrorHelper.h"
#include "app/Device/KZDeviceManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunFormChecks.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunIdentifiers.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunSupport.h"
#include "app/ApplicationSupport/KZClientWebPageUtils.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/services/install_attribution_tracker.h"

namespace {
constexpr int kSignInStatusSuccess = 1;
// Reported when the field checks fail, before anything is sent.
constexpr int kSignInStatusInputValue = 3;

// Gives an empty string when there is no Facebook device or no user on it, so callers can put the
// result straight into a field.
std::string facebookEmail() {
    auto facebook = KZDeviceManager::deviceManager()->facebookDevice();
    auto user = facebook ? facebook->currentUser() : nullptr;
    return user ? user->email() : std::string();
}
}  // namespace

double KZFirstRunSignInViewController::buildMainContent(const UIViewPtr& content, double width) {
    auto screen = std::static_pointer_cast<UIViewController>(shared_from_this());
    std::weak_ptr<KZFirstRunSignInViewController> weak = std::static_pointer_cast<KZFirstRunSignInViewController>(screen);
    signInBtn_ = KZFirstRunButton(content, CGRectMake(0, 106, width, 46), "FR_SIGN_IN_BUTTON_TITLE", screen, [weak] {
        if (auto form = weak.lock()) form->signInBtnPressed();
    });
    forgotPasswordBtn_ = KZFirstRunButton(content, CGRectMake(0, 160, width, 36), "FR_SIGN_IN_FORGOT_PASSWORD_BUTTON_TITLE", screen,
                                          [weak] {
                                              if (auto form = weak.lock()) form->forgotPasswordPressed();
                                          }, false);
    // The last button ends at 160 + 36 = 196, so the returned 200 lies 4 points below it.
    return 200;
}

void KZFirstRunSignInViewController::viewDidLoad() {
    KZFirstRunAccountViewController::viewDidLoad();
    // When the setting is true, the first attempt already carries the agreement and the terms
    // sheet is never shown by this form.
    hasAgreedToTos_ = KZApplicationSettings::sharedInstance()->forceToSAgreement();
    setContext(0);
}

void KZFirstRunSignInViewController::viewDidAppear(bool animated) {
    KZFirstRunAccountViewController::viewDidAppear(animated);
    if (!fillEmailFieldWithFacebookEmail_) return;
    // The request holds for one appearance. Left set, it would overwrite what the user has typed
    // when the form appears again.
    fillEmailFieldWithFacebookEmail_ = false;
    emailText()->setText(facebookEmail());
    passwordText()->becomeFirstResponder();
}

void KZFirstRunSignInViewController::signInBtnPressed() {
    // Remembered before connecting, since agreeToTos compares it to know which way of signing in
    // to repeat.
    selectedSignInBtn_ = signInBtn_;
    connectWithDeviceAction(KZDeviceConnectActionLogin);
}

void KZFirstRunSignInViewController::signInToFacebookBtnPressed() {
    std::weak_ptr<KZFirstRunSignInViewController> weak = std::static_pointer_cast<KZFirstRunSignInViewController>(self());
    // The choice is recorded and the connection started inside the block, so neither happens
    // unless Facebook access is allowed.
    whenFacebookAccessAllowed([weak] {
        auto form = weak.lock();
        if (!form) return;
        form->selectedSignInBtn_ = form->signInUsingFacebookBtn_;
        form->connectWithDeviceAction(KZDeviceConnectActionLoginViaFacebook);
    });
}

void KZFirstRunSignInViewController::forgotPasswordPressed() {
    presentInfoWebPage(kKZForgotPasswordInfoDictionaryKey);
}

bool KZFirstRunSignInViewController::validateFieldsForAction(const std::string& action) {
    // The Facebook way doesn't use the typed fields, so it passes without checks.
    if (action != KZDeviceConnectActionLogin) return true;
    // The e-mail is listed twice, first for being empty and then for its format, each with its own
    // message; the password is checked for being empty.
    const bool valid = KZFirstRunRunFieldChecks({
        {emailTxt_, false, "CLOUD_SIGN_IN_MISSING_ENTRIES_TITLE", "CLOUD_SIGN_IN_EMAIL_EMPTY_MESSAGE",
         "CLOUD_SIGN_IN_MISSING_ENTRIES_DISMISS_BUTTON_TITLE"},
        {emailTxt_, true, "CLOUD_SIGN_IN_EMAIL_INCORRECT_FORMAT_TITLE", "CLOUD_SIGN_IN_EMAIL_INCORRECT_FORMAT_MESSAGE",
         "CLOUD_SIGN_IN_EMAIL_INCORRECT_FORMAT_DISMISS_BUTTON_TITLE"},
        {passwordTxt_, false, "CLOUD_SIGN_IN_MISSING_ENTRIES_TITLE", "CLOUD_SIGN_IN_PASSWORD_EMPTY_MESSAGE",
         "CLOUD_SIGN_IN_MISSING_ENTRIES_DISMISS_BUTTON_TITLE"},
    });
    if (!valid) reportAccountAction(KZEventAccountActionSignIn, kSignInStatusInputValue, false);
    return valid;
}

void KZFirstRunSignInViewController::connectWithDeviceAction(const std::string& action) {
    if (!validateFieldsForAction(action)) return;
    ValueDictionary options = fieldOptions(action);
    options[KZDeviceConnectOptionsAgreeToTos] = Value(hasAgreedToTos_);
    std::weak_ptr<KZFirstRunSignInViewController> weak = std::static_pointer_cast<KZFirstRunSignInViewController>(self());
    connectWithOptions(
        options,
        [weak, options](const NSErrorPtr& error) {
            auto form = weak.lock();
            if (!form) return;
            form->reportAccountAction(KZEventAccountActionSignIn, KZEventTracker::accountActionStatusFromConnectionError(error), false);
            // Returns before the general error handling, so the sheet takes the place of an error
            // message. Once the user has agreed, the same error takes the general way below, which
            // keeps the sheet from coming up in a loop.
            if (!form->hasAgreedToTos_ && KZCloudErrorHelper::isMissingFieldTosAgreeError(error)) {
                form->showTosActionSheet();
                return;
            }
            form->handOverConnectionError(error, options, [weak, error](bool) {
                auto form = weak.lock();
                if (!form) return;
                // The domain is tested before the code, so a validation error moves the focus to a
                // field even if its code happened to be 409.
                if (error->domain() == KZCloudAccountValidationErrorDomain) form->handleValidationError(error);
                else if (error->code() == 409) form->handleUserExistsError(error);
            });
        },
        [weak, action] {
            if (auto form = weak.lock()) form->connected(action);
        });
}

// Account status is looked at before the connection state: a pending or approved user goes to the
// matching screen even if the device is connected. The success event is reported for the
// account-created branch alone.
void KZFirstRunSignInViewController::connected(const std::string& action) {
    if (action == KZDeviceConnectActionLoginViaFacebook) InstallAttributionTracker::sharedTracker()->measureAction("registration");
    dismissModalLoadingView();
    auto screen = std::static_pointer_cast<UIViewController>(shared_from_this());
    auto cloud = KZFirstRunCloudDevice();
    auto user = KZFirstRunCloudUser();
    const int status = user ? static_cast<int>(user->status()) : 0;
    if (status == KZUserStatusPending) {
        KZFirstRunPresent(screen, KZPendingAccountViewControllerIdentifier);
    } else if (status == KZUserStatusApproved) {
        KZFirstRunPresent(screen, KZAccountApprovedViewControllerIdentifier);
    } else if (cloud && cloud->state() == KZDeviceState_Connected) {
        reportAccountAction(KZEventAccountActionSignIn, kSignInStatusSuccess, true);
        KZFirstRunPresent(screen, KZAccountCreatedViewControllerRootIdentifier);
    }
}

// The flag has to be set before the press is repeated, because connectWithDeviceAction reads it
// into the new options. Without a remembered button there is nothing to repeat, and the veil is
// taken down.
void KZFirstRunSignInViewController::agreeToTos() {
    hasAgreedToTos_ = true;
    if (auto veil = modalLoadingView()) veil->showSpinner(true);
    if (selectedSignInBtn_ && selectedSignInBtn_ == signInBtn_) {
        signInBtnPressed();
    } else if (selectedSignInBtn_ && selectedSignInBtn_ == signInUsingFacebookBtn_) {
        signInToFacebookBtnPressed();
    } else {
        dismissModalLoadingView();
    }
}

// Code 3 puts the cursor in the password field, 1 and 2 in the e-mail field. Other codes, and a
// null error read as 0, leave the focus alone.
void KZFirstRunSignInViewController::handleValidationError(const NSErrorPtr& error) {
    const long code = error ? error->code() : 0;
    if (code == 3) passwordTxt_->becomeFirstResponder();
    else if (code == 1 || code == 2) emailTxt_->becomeFirstResponder();
}

void KZFirstRunSignInViewController::handleUserExistsError(const NSErrorPtr& error) {
    // A nonzero conflict code ends the handling here; with zero the form is prepared for signing
    // in with the Facebook user's e-mail and a password.
    if (KZCloudErrorHelper::cloudAccountConflictErrorFromError(error) != 0) return;
    std::weak_ptr<KZFirstRunSignInViewController> weak = std::static_pointer_cast<KZFirstRunSignInViewController>(self());
    // Queued on the main queue, so the fields change after the current error handler has returned;
    // the form may be gone by then, hence the weak reference.
    DispatchQueue::main()->async([weak] {
        auto form = weak.lock();
        if (!form) return;
        form->emailTxt_->setText(facebookEmail());
        form->passwordTxt_->becomeFirstResponder();
    });
}

// Return in the e-mail field moves on to the password, and Return there closes the keyboard and
// submits the form like the button. Fields are told apart by address.
bool KZFirstRunSignInViewController::textFieldShouldReturn(UITextField& field) {
    if (&field == emailTxt_.get()) {
        passwordTxt_->becomeFirstResponder();
        return false;
    }
    if (&field == passwordTxt_.get()) {
        passwordTxt_->resignFirstResponder();
        connectWithDeviceAction(KZDeviceConnectActionLogin);
        return true;
    }
    return false;
}
