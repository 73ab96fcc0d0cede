/*
 * Takes the cloud account form from a button press to a result. A form button copies the fields
 * into members, the chosen action is kept in connectAction_, and connectWithDeviceAction checks
 * the options and the terms before it hands them to the cloud device. The answer goes to
 * connectFailed or connectSucceeded. The terms sheet can interrupt this path before or after the
 * request, and agreeing enters it again with the kept action, so connectAction_ must last as long
 * as the sheet. Success, sign-out and Cancel end in finish, which gives out one result. Callbacks
 * hold the screen weakly and do nothing once it is gone.
 */
#include "app/UI/ViewController/KZCloudAccountViewController.h"

#include <utility>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/Categories/UIAlertView+KZ.h"
#include "app/Device/KZCloudErrorHelper.h"
#include "app/Device/KZDeviceManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/ViewController/KZAccountStoreUtils.h"
#include "app/UI/ViewController/KZActionSheetUIUtils.h"
#include "app/ApplicationSupport/KZClientWebPageUtils.h"
#include "app/UI/ViewController/KZCloudAccountLayout.h"
#include "app/UI/ViewController/KZWebViewUIUtils.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_url_connection.h"
#include "platform/services/install_attribution_tracker.h"
#include "platform/uikit/ui_device.h"

namespace {

constexpr int kCloudAccountTypeEmail = 1;
constexpr int kCloudAccountStatusSuccess = 1;
// Reported when the options fail the check made on the device, before a request goes out.
constexpr int kCloudAccountStatusInputValue = 3;

// The static is made on first use and returned by reference, so setScreenMaker writes the same
// object that the factory reads.
KZCloudAccountViewController::Maker& installedCloudAccountScreenMaker() {
    static KZCloudAccountViewController::Maker maker;
    return maker;
}

// The string or the empty string for a missing one.
std::string cloudAccountText(const UITextFieldPtr& field) { return field ? field->text() : std::string(); }

}  // namespace

UIViewControllerPtr KZCloudAccountViewController::cloudAccountViewControllerWithContext(int context, Completion completion) {
    // An empty maker tests false and falls through to the idiom's choice. The completion is moved
    // only in a branch that returns, so it is still whole for the lines below.
    if (const auto& maker = installedCloudAccountScreenMaker()) return maker(context, std::move(completion));
    if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad)
        return std::make_shared<KZCloudAccountViewController_iPad>(context, std::move(completion));
    return std::make_shared<KZCloudAccountViewController_iPhone>(context, std::move(completion));
}

void KZCloudAccountViewController::setScreenMaker(Maker maker) { installedCloudAccountScreenMaker() = std::move(maker); }

// The cast leaves cloudDevice_ null when the manager's device is of another type, which is why
// connecting, signing out and the user label test it first.
KZCloudAccountViewController::KZCloudAccountViewController(int context, Completion completion)
    : KZViewController(KZCloudAccountViewControllerLayoutName),
      context_(context),
      cloudDevice_(std::dynamic_pointer_cast<KZCloudDevice>(KZDeviceManager::deviceManager()->cloudDevice())),
      completionHandler_(std::move(completion)),
      hasAgreedToTos_(KZApplicationSettings::sharedInstance()->forceToSAgreement()) {
    KZRegisterCloudAccountLayout();
}

// Observers are registered by raw pointer, so the entry has to go before the object does.
KZCloudAccountViewController::~KZCloudAccountViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

// Needs an owning shared_ptr, which the factory's make_shared gives; calling it from the
// constructor or destructor would throw or fail.
std::shared_ptr<KZCloudAccountViewController> KZCloudAccountViewController::self() {
    return std::static_pointer_cast<KZCloudAccountViewController>(shared_from_this());
}

void KZCloudAccountViewController::viewDidLoad() {
    KZViewController::viewDidLoad();
    // loadContext is virtual and works on the outlets, so it runs here and not in the constructor,
    // where the variants' overrides would not be reached.
    loadContext(context_);
}

UIViewPtr KZCloudAccountViewController::contentViewForContext(int context) const {
    switch (context) {
        case KZCloudAccountContextSignIn: return signInView;
        case KZCloudAccountContextSignOut: return signOutView;
        case KZCloudAccountContextCreateAccount: return createAccountView;
        default: return nullptr;
    }
}

void KZCloudAccountViewController::loadContext(int context) {
    auto shown = contentViewForContext(context);
    // An unknown context or an outlet that was not made leaves the screen, and the terms
    // agreement, as they were.
    if (!shown) return;
    // The screen's view holds the three content views; the context's one is the one shown.
    for (const auto& content : {signInView, signOutView, createAccountView})
        if (content) content->setHidden(content != shown);
    if (signOutUserLbl && context == KZCloudAccountContextSignOut) {
        auto user = cloudDevice_ ? cloudDevice_->currentUser() : nullptr;
        signOutUserLbl->setText(user ? user->email() : std::string());
    }
    // Loading a form sets the agreement back to the setting's value, so terms accepted in the
    // sign-in form do not carry over to the create-account form.
    hasAgreedToTos_ = KZApplicationSettings::sharedInstance()->forceToSAgreement();
}

std::shared_ptr<UINavigationBar> KZCloudAccountViewController::navigationBarForCurrentContext() const {
    switch (context_) {
        case KZCloudAccountContextSignIn: return signInNavigationBar;
        case KZCloudAccountContextSignOut: return signOutNavigationBar;
        case KZCloudAccountContextCreateAccount: return createAccountNavigationBar;
        default: return nullptr;
    }
}

void KZCloudAccountViewController::switchToCreateAccountContextBtnPressed() {
    // Set before the load because the bar lookup, showKeyboard and the failure reports read
    // context_, not loadContext's parameter.
    context_ = KZCloudAccountContextCreateAccount;
    loadContext(context_);
}

void KZCloudAccountViewController::switchToSignInContextBtnPressed() {
    context_ = KZCloudAccountContextSignIn;
    loadContext(context_);
}

void KZCloudAccountViewController::signIn() {
    // Kept before connecting, since the attempt may stop at the terms sheet and be repeated from
    // this value.
    connectAction_ = KZDeviceConnectActionLogin;
    connectWithDeviceAction(KZDeviceConnectActionLogin);
}

void KZCloudAccountViewController::signInViaFacebook() {
    connectAction_ = KZDeviceConnectActionLoginViaFacebook;
    connectWithDeviceAction(KZDeviceConnectActionLoginViaFacebook);
}

void KZCloudAccountViewController::createAccount() {
    connectAction_ = KZDeviceConnectActionRegister;
    connectWithDeviceAction(KZDeviceConnectActionRegister);
}

// Sends the members and not the live fields, so a repeat after the terms sheet carries what was
// typed when the button was pressed. Two gates come before the request: the options check, then
// the terms.
void KZCloudAccountViewController::connectWithDeviceAction(const std::string& action) {
    if (!cloudDevice_) return;
    // The action is itself a key set to true, so the options alone tell the device what to do.
    ValueDictionary options{{action, Value(true)},
                            {KZDeviceConnectOptionUsername, Value(email_)},
                            {KZDeviceConnectOptionPassword, Value(password_)},
                            {KZDeviceConnectOptionsAgreeToTos, Value(hasAgreedToTos_)}};
    if (action == KZDeviceConnectActionRegister) {
        options[KZDeviceConnectOptionFirstName] = Value(firstName_);
        options[KZDeviceConnectOptionLastName] = Value(lastName_);
    }
    std::weak_ptr<KZCloudAccountViewController> weak = self();
    if (auto invalid = KZCloudDevice::checkConnectionOptions(options)) {
        // The handler may outlive this call, so it copies the error and the action. No veil is up
        // yet at this point on a first try, and the form stays open.
        cloudDevice_->handleConnectionError(invalid, options, [weak, invalid, action](bool) {
            auto screen = weak.lock();
            if (!screen || invalid->domain() != KZCloudAccountValidationErrorDomain) return;
            // Order matters: showKeyboard focuses the e-mail field, then handleValidationError
            // moves the focus to the field at fault. With code 3 in the sign-in form the focus
            // ends on the password; the other way round it would end on the e-mail.
            screen->showKeyboard();
            screen->handleValidationError(invalid, action, screen->context_);
            screen->reportAccountAction(action == KZDeviceConnectActionRegister ? KZEventAccountActionSignUp : KZEventAccountActionSignIn,
                                        kCloudAccountStatusInputValue, false);
        });
        return;
    }
    const bool createViewShown = createAccountView && !createAccountView->isHidden();
    // Registering needs the agreement up front, and so does a Facebook login started from the
    // create-account form, as it may make an account. Other logins go out without it and are asked
    // only if the cloud answers that it is missing, in connectFailed. Returning here leaves
    // connectAction_ set for the sheet.
    if (!hasAgreedToTos_ &&
        (action == KZDeviceConnectActionRegister || (action == KZDeviceConnectActionLoginViaFacebook && createViewShown))) {
        showTosActionSheet();
        return;
    }
    // Shown before the request, so that an answer given at once finds the veil to dismiss; shown
    // afterwards, it could stay up.
    showModalLoadingView();
    cloudDevice_->connectWithOptions(options, [weak, action, options](const std::shared_ptr<KZDevice>&, const NSErrorPtr& error) {
        if (auto screen = weak.lock()) screen->connectAnswered(action, options, error);
    });
}

void KZCloudAccountViewController::connectAnswered(const std::string& action, const ValueDictionary& options, const NSErrorPtr& error) {
    if (error) connectFailed(action, options, error);
    else connectSucceeded(action, options);
}

void KZCloudAccountViewController::connectFailed(const std::string& action, const ValueDictionary& options, const NSErrorPtr& error) {
    eventTrackingReportStatus(KZEventTracker::accountActionStatusFromConnectionError(error), false);
    const bool signInViewShown = signInView && !signInView->isHidden();
    // The test of hasAgreedToTos_ keeps this from going round: once the user has agreed and the
    // login is repeated, the same error takes the ordinary path below instead of opening the sheet
    // again.
    if ((action == KZDeviceConnectActionLogin || (action == KZDeviceConnectActionLoginViaFacebook && signInViewShown)) &&
        !hasAgreedToTos_ && KZCloudErrorHelper::isMissingFieldTosAgreeError(error)) {
        showTosActionSheet();
        return;
    }
    std::weak_ptr<KZCloudAccountViewController> weak = self();
    cloudDevice_->handleConnectionError(error, options, [weak, error, action](bool accepted) {
        auto screen = weak.lock();
        if (!screen) return;
        if (error->domain() == KZCloudAccountValidationErrorDomain) screen->handleValidationError(error, action, screen->context_);
        else if (error->code() == 409 && accepted) screen->handleUserExistsError(error, screen->context_);
        screen->dismissModalLoadingView();
        screen->showKeyboard();
    });
    // An agreement does not survive a failed attempt; the next try starts from the setting again,
    // with no action waiting to be repeated.
    hasAgreedToTos_ = KZApplicationSettings::sharedInstance()->forceToSAgreement();
    connectAction_.reset();
}

// The user's status picks the way on: a pending account gets the alert, an approved one is
// provisioned first, and with any other status, or no user, the device's own connection state
// decides.
void KZCloudAccountViewController::connectSucceeded(const std::string& action, const ValueDictionary& options) {
    if (action == KZDeviceConnectActionLoginViaFacebook || action == KZDeviceConnectActionRegister)
        InstallAttributionTracker::sharedTracker()->measureAction("registration");
    auto user = cloudDevice_->currentUser();
    const int status = user ? static_cast<int>(user->status()) : 0;
    std::weak_ptr<KZCloudAccountViewController> weak = self();
    if (status == KZUserStatusPending) {
        showPendingAccountAlert(action);
    } else if (status == KZUserStatusApproved) {
        // Carries its own copy of the action, because connectAction_ is reset below and may be
        // empty when provisioning answers.
        cloudDevice_->provisionCurrentUser([weak, action](const std::shared_ptr<KZDevice>& device, const NSErrorPtr& error) {
            auto screen = weak.lock();
            if (!screen) return;
            if (error) screen->showPendingAccountAlert(action);
            else if (device && device->state() == KZDeviceState_Connected) screen->finishWithSuccess(action);
        });
    } else if (cloudDevice_->state() == KZDeviceState_Connected) {
        finishWithSuccess(action);
    } else {
        // Signed in yet not connected: the overlay would stay up for nothing. The cloud's own alert of a
        // connection that failed explains it, and the form stays for another try.
        auto failure = NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorNotConnectedToInternet);
        cloudDevice_->handleConnectionError(failure, options, [weak](bool) {
            auto screen = weak.lock();
            if (!screen) return;
            screen->dismissModalLoadingView();
            screen->showKeyboard();
        });
        hasAgreedToTos_ = KZApplicationSettings::sharedInstance()->forceToSAgreement();
    }
    connectAction_.reset();
}

// Creating an account also signs the user in, so it reports two actions, and only the last one is
// marked dismissed. Reports follow finish, so the completion has run by then; the callers' locked
// pointer keeps the screen alive past the dismissal.
void KZCloudAccountViewController::finishWithSuccess(const std::string& action) {
    dismissModalLoadingView();
    if (action == KZDeviceConnectActionRegister) {
        finish(KZCloudAccountResultAccountCreated, false);
        reportAccountAction(KZEventAccountActionSignUp, kCloudAccountStatusSuccess, false);
        reportAccountAction(KZEventAccountActionSignIn, kCloudAccountStatusSuccess, true);
    } else {
        finish(KZCloudAccountResultSignedIn, false);
        reportAccountAction(KZEventAccountActionSignIn, kCloudAccountStatusSuccess, true);
    }
}

// The veil stays behind the alert until its button is pressed. The empty delegate is enough
// because the button's handler does the work.
void KZCloudAccountViewController::showPendingAccountAlert(const std::string& action) {
    auto alert = std::make_shared<UIAlertView>(NSLocalizedString("CLOUD_CONNECT_FAILED_ACCOUNT_RESERVED_TITLE"),
                                               NSLocalizedString("CLOUD_CONNECT_FAILED_ACCOUNT_RESERVED_MESSAGE"),
                                               std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SH_OK"),
                                               std::vector<std::string>{});
    std::weak_ptr<KZCloudAccountViewController> weak = self();
    setButtonHandler(*alert, alert->cancelButtonIndex(), [weak, action](long) {
        auto screen = weak.lock();
        if (!screen) return;
        // A reserved account must not stay signed in, so the connection is dropped before the form
        // is used again or the screen ends.
        if (screen->cloudDevice_) screen->cloudDevice_->disconnect();
        screen->dismissModalLoadingView();
        // A registration still counts as an account created, with a sign-up reported but no
        // sign-in. After a login the form stays open for another try.
        if (action == KZDeviceConnectActionRegister) {
            screen->finish(KZCloudAccountResultAccountCreated, true);
            screen->reportAccountAction(KZEventAccountActionSignUp, kCloudAccountStatusSuccess, false);
        } else {
            screen->showKeyboard();
        }
    });
    alert->show();
}

void KZCloudAccountViewController::signInToCloudViaFacebookBtnPressed() {
    std::weak_ptr<KZCloudAccountViewController> weak = self();
    KZAccountStoreUtils::accessStatusForFacebookWithCompletionBlock([weak](int status) {
        auto screen = weak.lock();
        if (!screen) return;
        // Only a refusal stops here; with other statuses the login goes on.
        if (status == KZAccountAccessStatusRefused) {
            KZAccountStoreUtils::showAccessForbiddenAlertForAccountTypeIdentifier(KZAccountTypeIdentifierFacebook);
            return;
        }
        screen->signInViaFacebook();
    });
}

void KZCloudAccountViewController::forgotPasswordAction() {
    KZWebViewUIUtils::presentModalWebViewControllerWithAddress(
        KZClientWebPageUtils::stringURLFromInfoDictionaryForKey(kKZForgotPasswordInfoDictionaryKey),
        std::static_pointer_cast<UIViewController>(shared_from_this()));
}

// The one way out. The guard makes a late second call harmless: if Cancel is pressed while
// provisioning runs, its later success gives no second result and no second dismissal.
void KZCloudAccountViewController::finish(int result, bool animated) {
    if (finished_) return;
    finished_ = true;
    removeKeyboard();
    // The completion may release the last outside owner, and the screen is still needed below to
    // take itself down.
    auto keep = self();
    // The member is emptied before the call, so whatever the completion captured is released once
    // it has run.
    if (auto completion = std::exchange(completionHandler_, nullptr)) completion(result);
    // The screen may sit in a navigation stack that was presented, or be presented itself.
    UIViewControllerPtr presented = navigationController();
    if (!presented) presented = keep;
    presented->dismissViewControllerAnimated(animated);
}

void KZCloudAccountViewController::barBtnCancelPressed() { finish(KZCloudAccountResultCancelled, true); }

void KZCloudAccountViewController::signOutBtnPressed() {
    reportAccountAction(KZEventAccountActionSignOut, kCloudAccountStatusSuccess, true);
    if (cloudDevice_) cloudDevice_->disconnect();
    finish(KZCloudAccountResultSignedOut, true);
}

// Made on demand to cover what lies below the current bar, which leaves Cancel in reach. With
// bounds 480 high and a bar ending at 64, the veil starts at 64 and is 416 high. Dismissing drops
// it, so the next one is measured against the bar of the context shown then.
KZModalLoadingViewPtr KZCloudAccountViewController::modalLoadingView() {
    if (!modalLoadingView_) {
        CGRect frame = view()->bounds();
        if (auto bar = navigationBarForCurrentContext()) {
            const double top = CGRectGetMaxY(bar->frame());
            frame.origin.y = top;
            frame.size.height -= top;
        }
        modalLoadingView_ = KZModalLoadingView::initWithFrame(frame, view());
        if (modalLoadingView_) modalLoadingView_->setVeilColor(UIColor::lightGrayColor());
    }
    return modalLoadingView_;
}

void KZCloudAccountViewController::showModalLoadingView() {
    if (auto veil = modalLoadingView()) veil->show();
    removeKeyboard();
}

void KZCloudAccountViewController::dismissModalLoadingView() {
    // The member is cleared before the dismissal, so a repeated call does nothing.
    if (auto veil = std::exchange(modalLoadingView_, nullptr)) veil->dismiss();
}

void KZCloudAccountViewController::showTosActionSheet() {
    // On the tablet the veil stays behind the sheet; on the phone the sheet covers the form alone.
    if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad) showModalLoadingView();
    else dismissModalLoadingView();
    // On the phone the veil was just dropped, so this only stops the spinner on the tablet, where
    // nothing is loading while the user decides.
    if (modalLoadingView_) modalLoadingView_->showSpinner(false);
    removeKeyboard();
    // A sheet still waiting for a choice is shown again rather than made twice;
    // actionSheetDidSelectItem empties the member once a choice comes.
    if (!tosActionSheet_)
        tosActionSheet_ = KZActionSheetUIUtils::prepareTosActionSheetForDelegate(
            std::weak_ptr<KZActionSheetDelegate>(self()),
            context_ == KZCloudAccountContextCreateAccount ? KZCloudAccountContextCreateAccount : KZCloudAccountContextSignIn);
    tosActionSheet_->showInView(view());
}

void KZCloudAccountViewController::actionSheetDidSelectItem(KZActionSheet& sheet, const Value& item) {
    if (&sheet != tosActionSheet_.get()) return;
    // The local pointer keeps the sheet alive while its own callback runs, and the empty member
    // lets showTosActionSheet make a fresh one.
    auto keep = std::exchange(tosActionSheet_, nullptr);
    const std::string choice = item.isDictionary() ? item[KZActionSheetKey_Action].stringValue() : "";
    if (choice == KZActionSheetAction_TosAgree) {
        // Must come before the repeat: the options carry this flag, and the gate in
        // connectWithDeviceAction would otherwise open the sheet again.
        hasAgreedToTos_ = true;
        if (createAccountView && !createAccountView->isHidden()) {
            if (connectAction_) connectWithDeviceAction(*connectAction_);
        } else if (signInView && !signInView->isHidden()) {
            // Turns on the spinner that showTosActionSheet stopped, as the login is about to be
            // sent again.
            if (auto veil = modalLoadingView()) veil->showSpinner(true);
            if (connectAction_ == KZDeviceConnectActionLogin) signIn();
            else if (connectAction_ == KZDeviceConnectActionLoginViaFacebook) signInToCloudViaFacebookBtnPressed();
            else dismissModalLoadingView();
        }
    } else if (choice == KZActionSheetAction_TosView) {
        // connectAction_ is left alone here, so agreeing on the sheet shown after the terms page
        // still repeats the waiting action.
        std::weak_ptr<KZCloudAccountViewController> weak = self();
        KZWebViewUIUtils::presentModalWebViewControllerWithAddress(
            KZClientWebPageUtils::stringURLFromInfoDictionaryForKey(kKZTermsOfServiceInfoDictionaryKey),
            std::static_pointer_cast<UIViewController>(shared_from_this()), false, [weak] {
                if (auto screen = weak.lock()) screen->showTosActionSheet();
            });
    } else {
        // Any other choice counts as declining: the action is forgotten and the form stays as
        // typed.
        connectAction_.reset();
        dismissModalLoadingView();
    }
}

void KZCloudAccountViewController::reportAccountAction(int accountAction, int status, bool dismissed) {
    KZEventTracker::sharedTracker()->endAccountAction(accountAction, kCloudAccountTypeEmail, status, dismissed);
}

// Goes by the form and not by the action: a Facebook login that fails from the create-account form
// is reported as a sign-up. The sign-out context reports nothing.
void KZCloudAccountViewController::eventTrackingReportStatus(int status, bool dismissed) {
    if (context_ == KZCloudAccountContextSignIn) reportAccountAction(KZEventAccountActionSignIn, status, dismissed);
    else if (context_ == KZCloudAccountContextCreateAccount) reportAccountAction(KZEventAccountActionSignUp, status, dismissed);
}

void KZCloudAccountViewController::showKeyboard() {
    const auto& field = context_ == KZCloudAccountContextCreateAccount ? createAccountEmailTxtField : signInEmailTxtField;
    if (field) field->becomeFirstResponder();
}

void KZCloudAccountViewController::removeKeyboard() {
    // Asking for view() could load it, so a screen finished before it was ever shown is left
    // alone.
    if (isViewLoaded()) view()->endEditing(true);
}

// Codes 1 and 2 point to the e-mail, 3 to the password, 4 to the first name and 5 to the last
// name. The sign-in form has no name fields, so there 4 and 5 leave the focus where it is, as does
// a null error, which counts as 0.
void KZCloudAccountViewController::handleValidationError(const NSErrorPtr& error, const std::string&, int context) {
    const long code = error ? error->code() : 0;
    UITextFieldPtr field;
    if (context == KZCloudAccountContextSignIn) {
        if (code == 3) field = signInPasswordTxtField;
        else if (code == 1 || code == 2) field = signInEmailTxtField;
    } else if (context == KZCloudAccountContextCreateAccount) {
        // The null at index 0 lets the code serve as the index: code 4 gives byCode[4], the first
        // name. The range test below must match the array's length.
        const UITextFieldPtr byCode[] = {nullptr, createAccountEmailTxtField, createAccountEmailTxtField, createAccountPasswordTxtField,
                                         createAccountFirstNameField, createAccountLastNameField};
        if (code >= 1 && code <= 5) field = byCode[code];
    }
    if (field) field->becomeFirstResponder();
}

void KZCloudAccountViewController::handleUserExistsError(const NSErrorPtr&, int context) {
    std::weak_ptr<KZCloudAccountViewController> weak = self();
    // Queued so that, on the main queue, it runs after the caller's own dismissal and
    // showKeyboard. Run in place, the password field would lose the focus to the e-mail field, and
    // the veil of the new Facebook login would be taken down at once.
    DispatchQueue::main()->async([weak, context] {
        auto screen = weak.lock();
        if (!screen) return;
        if (context == KZCloudAccountContextSignIn) {
            auto facebook = KZDeviceManager::deviceManager()->facebookDevice();
            auto user = facebook ? facebook->currentUser() : nullptr;
            // Fills in the Facebook user's e-mail so that only the password is left to type; with
            // no such user the field is cleared.
            if (screen->signInEmailTxtField) screen->signInEmailTxtField->setText(user ? user->email() : std::string());
            if (screen->signInPasswordTxtField) screen->signInPasswordTxtField->becomeFirstResponder();
        } else if (context == KZCloudAccountContextCreateAccount) {
            screen->signInViaFacebook();
        }
    });
}

// Copies the fields before it starts, since connecting reads only the members. The sign-out
// context has no form and does nothing.
void KZCloudAccountViewController::signInOrCreateAccountForContext(int context) {
    if (context == KZCloudAccountContextSignIn) {
        email_ = cloudAccountText(signInEmailTxtField);
        password_ = cloudAccountText(signInPasswordTxtField);
        signIn();
    } else if (context == KZCloudAccountContextCreateAccount) {
        email_ = cloudAccountText(createAccountEmailTxtField);
        password_ = cloudAccountText(createAccountPasswordTxtField);
        firstName_ = cloudAccountText(createAccountFirstNameField);
        lastName_ = cloudAccountText(createAccountLastNameField);
        createAccount();
    }
}

bool KZCloudAccountViewController::textFieldShouldReturn(UITextField& field) {
    handleReturnForTextField(field, context_);
    // The return key is fully handled here, so the field is told not to act on it as well.
    return false;
}

void KZCloudAccountViewController::handleReturnForTextField(UITextField& field, int context) {
    const std::vector<UITextFieldPtr> order = context == KZCloudAccountContextCreateAccount
                                                  ? std::vector<UITextFieldPtr>{createAccountEmailTxtField, createAccountPasswordTxtField,
                                                                                createAccountFirstNameField, createAccountLastNameField}
                                                  : std::vector<UITextFieldPtr>{signInEmailTxtField, signInPasswordTxtField};
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Fields are matched by identity, so one that is not in this form's order changes nothing.
        if (order[i].get() != &field) continue;
        // In the create-account form the e-mail, at 0, passes the focus to the password at 1,
        // while the last name, at 3, has no follower among the four and submits. In the sign-in
        // form the password, at 1 of two, submits.
        if (i + 1 < order.size()) {
            if (order[i + 1]) order[i + 1]->becomeFirstResponder();
        } else {
            signInOrCreateAccountForContext(context);
        }
        return;
    }
}

void KZCloudAccountViewController_iPad::loadContext(int context) {
    // The base goes first, so the right form is already shown when its e-mail field takes the
    // focus. Signing out has no field to focus.
    KZCloudAccountViewController::loadContext(context);
    if (context == KZCloudAccountContextSignIn && signInEmailTxtField) signInEmailTxtField->becomeFirstResponder();
    if (context == KZCloudAccountContextCreateAccount && createAccountEmailTxtField) createAccountEmailTxtField->becomeFirstResponder();
}
