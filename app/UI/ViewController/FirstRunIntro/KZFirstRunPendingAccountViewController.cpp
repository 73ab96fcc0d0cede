/*
 * Shows the waiting account's details and turns one status request into either the next screen or
 * the waiting message. App notifications lead to applicationDidBecomeActive, which starts
 * checkStatus when a cloud user exists and otherwise goes back to the start. A check has two
 * halves, a timer and the service's reply; each sets its own flag and calls updateUI, which acts
 * once both flags are set. statusCheckInitiated_ blocks a second check until the app goes to the
 * background. The callbacks hold the screen weakly, so a late timer or reply does nothing once it
 * is gone.
 */
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunPendingAccountViewController.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include "app/Device/KZUser.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunIdentifiers.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunSupport.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "platform/foundation/ns_timer.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_application.h"

namespace {
constexpr double kPendingVeilMinimumSeconds = 1.8;
}  // namespace

// Covers a screen destroyed without viewDidDisappear having run; the center knows the observer by
// its raw address, which must not outlive the object.
KZFirstRunPendingAccountViewController::~KZFirstRunPendingAccountViewController() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

void KZFirstRunPendingAccountViewController::loadView() {
    auto view = KZFirstRunScreenView();
    const CGRect bounds = view->bounds();
    const CGRect column = KZFirstRunColumn(bounds);
    auto screen = std::static_pointer_cast<UIViewController>(shared_from_this());
    // The button closures capture this weak reference, because a strong one would let the screen's
    // own buttons keep it alive.
    std::weak_ptr<KZFirstRunPendingAccountViewController> weak = std::static_pointer_cast<KZFirstRunPendingAccountViewController>(screen);
    backBtn_ = KZFirstRunButton(view, CGRectMake(8, 24, 80, 36), "FR_BACK_BUTTON_TITLE", screen, [weak] {
        if (auto pending = weak.lock()) pending->backBtnPressed();
    }, false);
    const double x = column.origin.x;
    const double width = column.size.width;
    // The three labels start empty; fillLabels writes their texts each time the screen is about to
    // appear.
    greetingLbl_ = KZFirstRunLabel(view, CGRectMake(x, 90, width, 44), "", KZFirstRunIsTablet() ? 32 : 26, true);
    userInfoLbl_ = KZFirstRunLabel(view, CGRectMake(x, 144, width, 26), "", 17);
    accountStatusLbl_ = KZFirstRunLabel(view, CGRectMake(x, 176, width, 26), "", 17, true);
    messageView_ = std::make_shared<UIView>(CGRectMake(x, 230, width, 110));
    // The label's frame is relative to messageView_, hence the origin 0, 0. Hiding the container
    // hides the text with it.
    KZFirstRunLabel(messageView_, CGRectMake(0, 0, width, 110), NSLocalizedString("FR_CLOUD_PENDING_ACCOUNT_MESSAGE"), 16);
    view->addSubview(messageView_);
    // Starts from an empty layout, so that loading the view again doesn't leave the earlier views
    // registered beside the new ones.
    layout_ = {};
    for (const UIViewPtr& text : std::initializer_list<UIViewPtr>{greetingLbl_, userInfoLbl_, accountStatusLbl_, messageView_})
        layout_.addText(text);
    signInDifferentAccountBtn_ = KZFirstRunButton(view, CGRectMake(x, 360, width, 46), "FR_CLOUD_PENDING_ACCOUNT_SIGN_IN_ANOTHER_BUTTON_TITLE",
                                                  screen, [weak] {
                                                      if (auto pending = weak.lock()) pending->signInDifferentAccountBtnPressed();
                                                  });
    layout_.addButton(signInDifferentAccountBtn_);
    setView(view);
}

void KZFirstRunPendingAccountViewController::viewWillLayoutSubviews() {
    KZViewController::viewWillLayoutSubviews();
    layout_.layOut(view()->bounds());
}

// Without a cloud user the labels keep what they had. A tablet puts the name and the e-mail in one
// line and wraps the status in a localized sentence; a phone has room for the bare name and
// status.
void KZFirstRunPendingAccountViewController::fillLabels() {
    auto user = KZFirstRunCloudUser();
    if (!user) return;
    const std::string status = KZUserStatusDescription(user->status());
    if (KZFirstRunIsTablet()) {
        userInfoLbl_->setText(user->displayName() + " (" + user->email() + ")");
        accountStatusLbl_->setText(KZLocalizedFormat("FR_CLOUD_ACCOUNT_APPROVED_STATUS_LABEL_TEXT", {Value(status)}));
    } else {
        userInfoLbl_->setText(user->displayName());
        accountStatusLbl_->setText(status);
    }
    greetingLbl_->setText(KZLocalizedFormat("FR_CLOUD_PENDING_ACCOUNT_GREETING_LABEL_TEXT", {Value(user->firstName())}));
}

void KZFirstRunPendingAccountViewController::viewWillAppear(bool animated) {
    KZViewController::viewWillAppear(animated);
    fillLabels();
    auto& center = NSNotificationCenter::defaultCenter();
    // viewWillAppear can run more than once, and a second registration would call every handler
    // twice, so the old ones go first.
    center.removeObserver(this);
    std::weak_ptr<KZFirstRunPendingAccountViewController> weak =
        std::static_pointer_cast<KZFirstRunPendingAccountViewController>(shared_from_this());
    // Makes a notification block from a member function. The observer pointer passed to the center
    // serves for removal, while the call itself goes through the weak reference.
    auto deliver = [weak](void (KZFirstRunPendingAccountViewController::*handler)(const NSNotification&)) {
        return [weak, handler](const NSNotification& notification) {
            if (auto pending = weak.lock()) ((*pending).*handler)(notification);
        };
    };
    center.addObserver(this, UIApplicationDidFinishLaunchingNotification, Value(),
                       deliver(&KZFirstRunPendingAccountViewController::applicationDidFinishLaunching));
    center.addObserver(this, UIApplicationWillEnterForegroundNotification, Value(),
                       deliver(&KZFirstRunPendingAccountViewController::applicationWillEnterForeground));
    center.addObserver(this, UIApplicationDidEnterBackgroundNotification, Value(),
                       deliver(&KZFirstRunPendingAccountViewController::applicationDidEnterBackground));
}

// Ends the registration made in viewWillAppear, so a screen that is out of sight starts no check
// when the app returns to the foreground.
void KZFirstRunPendingAccountViewController::viewDidDisappear(bool animated) {
    KZViewController::viewDidDisappear(animated);
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

// layout_ was given the same views as the members, so it is emptied too; otherwise it could keep
// the unloaded views alive.
void KZFirstRunPendingAccountViewController::viewDidUnload() {
    userInfoLbl_ = nullptr;
    accountStatusLbl_ = nullptr;
    messageView_ = nullptr;
    signInDifferentAccountBtn_ = nullptr;
    greetingLbl_ = nullptr;
    layout_ = {};
    KZViewController::viewDidUnload();
}

void KZFirstRunPendingAccountViewController::backBtnPressed() { dismiss(); }

// Asks before leaving. The screen is the alert's delegate, so the answer arrives in
// alertViewClickedButtonAtIndex.
void KZFirstRunPendingAccountViewController::signInDifferentAccountBtnPressed() {
    auto alert = std::make_shared<UIAlertView>(
        "", NSLocalizedString("FR_CLOUD_PENDING_ACCOUNT_SIGN_IN_ANOTHER_MESSAGE"),
        std::weak_ptr<UIAlertViewDelegate>(std::static_pointer_cast<KZFirstRunPendingAccountViewController>(shared_from_this())),
        NSLocalizedString("SH_CANCEL"), std::vector<std::string>{NSLocalizedString("FR_CLOUD_PENDING_ACCOUNT_SIGN_IN_ANOTHER_CONFIRM")});
    alert->show();
}

// The first button after Cancel is the confirmation; with Cancel the screen stays as it is.
void KZFirstRunPendingAccountViewController::alertViewClickedButtonAtIndex(UIAlertView& alert, long buttonIndex) {
    if (buttonIndex == alert.firstOtherButtonIndex()) dismiss();
}

void KZFirstRunPendingAccountViewController::applicationDidFinishLaunching(const NSNotification&) { applicationDidBecomeActive(); }

void KZFirstRunPendingAccountViewController::applicationWillEnterForeground(const NSNotification&) { applicationDidBecomeActive(); }

// Clears the guard so that the next return to the foreground checks again, and hides the old
// result so that it isn't seen before the new one is known.
void KZFirstRunPendingAccountViewController::applicationDidEnterBackground(const NSNotification&) {
    statusCheckInitiated_ = false;
    showMessage(false);
}

// The user may have gone while the app was away; there is then no status to ask for, and the flow
// returns to the start.
void KZFirstRunPendingAccountViewController::applicationDidBecomeActive() {
    if (KZFirstRunCloudUser()) checkStatus();
    else dismiss();
}

// Message and button appear and vanish together. Both are null before loadView and after
// viewDidUnload, hence the tests.
void KZFirstRunPendingAccountViewController::showMessage(bool shown) {
    if (messageView_) messageView_->setHidden(!shown);
    if (signInDifferentAccountBtn_) signInDifferentAccountBtn_->setHidden(!shown);
}

void KZFirstRunPendingAccountViewController::checkStatus() {
    if (statusCheckInitiated_) return;
    statusCheckInitiated_ = true;
    showMessage(false);
    // Cleared before the timer is scheduled, because the timer block takes a set flag to mean that
    // the check is already over.
    operationFinished_ = false;
    showModalLoadingView();
    std::weak_ptr<KZFirstRunPendingAccountViewController> weak =
        std::static_pointer_cast<KZFirstRunPendingAccountViewController>(shared_from_this());
    // A timer of the main run loop, whose clock tests step.
    NSTimer::scheduledTimerWithTimeInterval(kPendingVeilMinimumSeconds, false, [weak](NSTimer&) {
        auto pending = weak.lock();
        // After a network error at 0.4 seconds the check is finished, and the timer at 1.8 seconds
        // stops here. Setting delayPassed_ then would let the next check end without its minimum
        // wait.
        if (!pending || pending->operationFinished_) return;
        pending->delayPassed_ = true;
        pending->updateUI();
    });
    auto cloud = KZFirstRunCloudDevice();
    if (!cloud) return;
    cloud->checkCurrentUserStatus([weak](const std::shared_ptr<KZUser>&, const NSErrorPtr& error) {
        auto pending = weak.lock();
        if (!pending) return;
        pending->statusChecked_ = true;
        // With a reply after 0.4 seconds this call returns early and the timer finishes the check
        // at 1.8; with a reply after 3 seconds the timer has already fired and this call finishes
        // it.
        pending->updateUI();
        if (error && error->domain() == NSURLErrorDomain) {
            // updateUI may just have finished the check. Forcing it again would evaluate the
            // status twice and could present the next screen a second time.
            if (!pending->operationFinished_) pending->updateUIForced();
            auto alert = std::make_shared<UIAlertView>(NSLocalizedString("SH_NO_CONNECTION"),
                                                       NSLocalizedString("FR_CLOUD_PENDING_ACCOUNT_CONNECTION_ERROR_MESSAGE"),
                                                       std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SH_OK"),
                                                       std::vector<std::string>{});
            alert->show();
        }
    });
}

// Sets both halves by hand, so that updateUI goes through without waiting for the timer.
void KZFirstRunPendingAccountViewController::updateUIForced() {
    delayPassed_ = true;
    statusChecked_ = true;
    updateUI();
}

void KZFirstRunPendingAccountViewController::updateUI() {
    if (!delayPassed_ || !statusChecked_) return;
    dismissModalLoadingView();
    // Both halves are reset for the next check, and operationFinished_ tells a timer still running
    // that its work is done.
    delayPassed_ = false;
    statusChecked_ = false;
    operationFinished_ = true;
    auto user = KZFirstRunCloudUser();
    // Reads the status from the current user rather than from the reply. With neither active nor
    // approved, the waiting message and the button come back.
    const int status = user ? static_cast<int>(user->status()) : 0;
    auto screen = std::static_pointer_cast<UIViewController>(shared_from_this());
    if (status == KZUserStatusActive) KZFirstRunPresent(screen, KZAccountCreatedViewControllerRootIdentifier);
    else if (status == KZUserStatusApproved) KZFirstRunPresent(screen, KZAccountApprovedViewControllerIdentifier);
    else showMessage(true);
}

// Creates the veil on first use, over the whole view, and returns the same one until
// dismissModalLoadingView drops it.
KZModalLoadingViewPtr KZFirstRunPendingAccountViewController::modalLoadingView() {
    if (!modalLoadingView_) {
        modalLoadingView_ = KZModalLoadingView::initWithFrame(view()->bounds(), view());
        if (modalLoadingView_) modalLoadingView_->setSpinnerStyle(1);
    }
    return modalLoadingView_;
}

void KZFirstRunPendingAccountViewController::showModalLoadingView() {
    if (auto veil = modalLoadingView()) {
        veil->show();
        veil->showSpinner(true);
    }
}

void KZFirstRunPendingAccountViewController::dismissModalLoadingView() {
    // The member is emptied before the veil is dismissed, so a repeated call does nothing and the
    // next check builds a new veil.
    if (auto veil = std::exchange(modalLoadingView_, nullptr)) veil->dismiss();
}

// Common exit for the back button, the confirmed alert and a missing user: the cloud device is
// disconnected first, then the sequence returns to its welcome screen.
void KZFirstRunPendingAccountViewController::dismiss() {
    if (auto cloud = KZFirstRunCloudDevice()) cloud->disconnect();
    KZFirstRunReturnToStart(std::static_pointer_cast<UIViewController>(shared_from_this()));
}
