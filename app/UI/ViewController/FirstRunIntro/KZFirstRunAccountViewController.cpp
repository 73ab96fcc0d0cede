/*
 * Builds and runs the parts that the account forms share, leaving titles, extra fields and the
 * meaning of each action to virtual methods. loadView creates the views once and
 * viewWillLayoutSubviews places them again when the size changes, while the keyboard handlers
 * shift the block of fields between those passes. A connection attempt goes from fieldOptions
 * through connectWithOptions, which raises the veil, to a callback of the derived form; a failure
 * can go on to handOverConnectionError, which drops the veil. Callbacks that may outlive the form
 * hold it weakly and do nothing once it is gone.
 */
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunAccountViewController.h"

#include <algorithm>
#include <utility>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/Categories/UIViewController+KZUIContext.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunSupport.h"
#include "app/UI/ViewController/KZAccountStoreUtils.h"
#include "app/UI/ViewController/KZActionSheetUIUtils.h"
#include "app/ApplicationSupport/KZClientWebPageUtils.h"
#include "app/UI/ViewController/KZWebViewUIUtils.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_keyboard.h"
#include "platform/uikit/ui_view_animation.h"
#include "platform/uikit/ui_window.h"

namespace {
constexpr unsigned kFirstRunTrigger = 11;
constexpr int kAccountTypeEmail = 1;
constexpr double kKeyboardGap = 5;

// Gives the keyboard's own animation time so that the fields move in step with it, or 0.25 s when
// the notification carries none.
double keyboardDuration(const NSNotification& notification) {
    auto it = notification.userInfo.find(UIKeyboardAnimationDurationUserInfoKey);
    return it != notification.userInfo.end() ? it->second.doubleValue() : 0.25;
}
}  // namespace

// The centre knows the form by its raw pointer, so no registration may outlast the object, even if
// the form is destroyed without having disappeared.
KZFirstRunAccountViewController::~KZFirstRunAccountViewController() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

// Works only while a shared_ptr owns the form: in a constructor or the destructor
// shared_from_this() throws std::bad_weak_ptr.
std::shared_ptr<KZFirstRunAccountViewController> KZFirstRunAccountViewController::self() {
    return std::static_pointer_cast<KZFirstRunAccountViewController>(shared_from_this());
}

// Calls the derived form's virtual methods for the title, the block's content and the Facebook
// button's key, so those must work before view() is set, which happens last.
void KZFirstRunAccountViewController::loadView() {
    auto view = KZFirstRunScreenView();
    const CGRect bounds = view->bounds();
    const CGRect column = KZFirstRunColumn(bounds);
    auto screen = std::static_pointer_cast<UIViewController>(shared_from_this());
    // The form owns its buttons and they keep their handlers; a strong pointer in a handler would
    // be a cycle that keeps the form alive for good.
    std::weak_ptr<KZFirstRunAccountViewController> weak = self();
    backBtn_ = KZFirstRunButton(view, CGRectMake(8, 24, 80, 36), "FR_BACK_BUTTON_TITLE", screen, [weak] {
        if (auto form = weak.lock()) form->backBtnPressed();
    }, false);
    titleLbl_ = KZFirstRunLabel(view, CGRectMake(column.origin.x, 70, column.size.width, 40), NSLocalizedString(formTitleKey()),
                                KZFirstRunIsTablet() ? 30 : 24, true);
    // The height of 10 is provisional. buildMainContent answers the real one, which is set below,
    // and keyboardWillShow depends on it to find the block's bottom edge.
    mainContentView_ = std::make_shared<UIView>(CGRectMake(column.origin.x, 120, column.size.width, 10));
    mainContentView_->setBackgroundColor(UIColor::clearColor());
    // The two fields take 0 to 40 and 50 to 90 inside the block, before the derived form adds its
    // own parts.
    emailTxt_ = KZFirstRunTextField(mainContentView_, CGRectMake(0, 0, column.size.width, 40), "FR_EMAIL_PLACEHOLDER", false);
    passwordTxt_ = KZFirstRunTextField(mainContentView_, CGRectMake(0, 50, column.size.width, 40), "FR_PASSWORD_PLACEHOLDER", true);
    // The delegate calls keep editing_ up to date, which keyboardDidHide reads.
    for (const auto& field : {emailTxt_, passwordTxt_}) field->setDelegate(std::weak_ptr<UITextFieldDelegate>(self()));
    const double height = buildMainContent(mainContentView_, column.size.width);
    CGRect content = mainContentView_->frame();
    content.size.height = height;
    mainContentView_->setFrame(content);
    view->addSubview(mainContentView_);
    // Starts 110 above the bottom and is 90 high, leaving 20 below: in a view 568 high it runs
    // from 458 to 548. The flexible top margin keeps that distance to the bottom when the height
    // changes.
    facebookSignInView_ = std::make_shared<UIView>(CGRectMake(column.origin.x, bounds.size.height - 110, column.size.width, 90));
    facebookSignInView_->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    orLbl_ = KZFirstRunLabel(facebookSignInView_, CGRectMake(0, 0, column.size.width, 24), NSLocalizedString("FR_OR_LABEL_TEXT"), 15);
    auto facebook = KZFirstRunButton(facebookSignInView_, CGRectMake(0, 34, column.size.width, 46), facebookButtonKey(), screen, [weak] {
        if (auto form = weak.lock()) form->facebookButtonPressed();
    });
    facebook->setNormalBackgroundColor(UIColor::colorWithRGBA(0.23, 0.35, 0.6, 1));
    signInUsingFacebookBtn_ = facebook;
    view->addSubview(facebookSignInView_);
    setView(view);
}

// From here on an account action is pending, so a derived form can report its end without starting
// one.
void KZFirstRunAccountViewController::viewDidLoad() {
    KZViewController::viewDidLoad();
    beginAccountAction();
}

void KZFirstRunAccountViewController::viewWillLayoutSubviews() {
    KZViewController::viewWillLayoutSubviews();
    const CGRect bounds = view()->bounds();
    // Layout passes at an unchanged size must leave the frames alone: otherwise any pass while the
    // keyboard is up would drop the raised fields back behind it.
    if (!mainContentView_ || !facebookSignInView_ || bounds.size == laidOutSize_) return;
    laidOutSize_ = bounds.size;
    // The block of fields keeps the width it was built for; the title and the Facebook block move.
    CGRect content = mainContentView_->frame();
    CGRect title, facebook;
    if (KZFirstRunIsTurned(bounds)) {
        // The fields and buttons at the left below the Back button, the title and the Facebook block beside them.
        content.origin = CGPointMake(20, 64);
        // The right-hand column takes what the block leaves. With a block 280 wide in a view 568
        // wide, right is 20 + 280 + 20 = 320 and the title gets 568 - 20 - 320 = 228.
        const double right = CGRectGetMaxX(content) + 20;
        title = CGRectMake(right, 64, bounds.size.width - 20 - right, 40);
        facebook = CGRectMake(right, 124, title.size.width, 90);
    } else {
        // The same figures as in loadView, so turning back restores the first layout. A change to
        // one place needs the same change in the other.
        const CGRect column = KZFirstRunColumn(bounds);
        content.origin = CGPointMake(column.origin.x, 120);
        title = CGRectMake(column.origin.x, 70, column.size.width, 40);
        facebook = CGRectMake(column.origin.x, bounds.size.height - 110, column.size.width, 90);
    }
    mainContentView_->setFrame(content);
    if (titleLbl_) titleLbl_->setFrame(title);
    facebookSignInView_->setFrame(facebook);
    // The label and the button are children of the Facebook block and are given its new width by
    // hand, at the offsets loadView used.
    if (orLbl_) orLbl_->setFrame(CGRectMake(0, 0, facebook.size.width, 24));
    if (signInUsingFacebookBtn_) signInUsingFacebookBtn_->setFrame(CGRectMake(0, 34, facebook.size.width, 46));
}

void KZFirstRunAccountViewController::beginAccountAction() {
    KZEventTracker::sharedTracker()->beginAccountActionWithTrigger(kFirstRunTrigger,
                                                                  firstAvailableUIContextInfo(std::static_pointer_cast<UIViewController>(shared_from_this())));
}

// The account type is fixed here, while the caller decides the action, the status and whether it
// counts as dismissed.
void KZFirstRunAccountViewController::reportAccountAction(int accountAction, int status, bool dismissed) {
    KZEventTracker::sharedTracker()->endAccountAction(accountAction, kAccountTypeEmail, status, dismissed);
}

void KZFirstRunAccountViewController::viewDidAppear(bool animated) {
    KZViewController::viewDidAppear(animated);
    auto& center = NSNotificationCenter::defaultCenter();
    // Clears earlier registrations first, so appearing twice without disappearing does not run
    // each handler twice. It removes everything registered under this pointer, so a derived form
    // has to add its own observers after calling this method.
    center.removeObserver(this);
    std::weak_ptr<KZFirstRunAccountViewController> weak = self();
    // Turns a member function into a callback that locks the form first. The centre thus never
    // keeps the form alive, and a notification that arrives after its end is dropped.
    auto deliver = [weak](void (KZFirstRunAccountViewController::*handler)(const NSNotification&)) {
        return [weak, handler](const NSNotification& notification) {
            if (auto form = weak.lock()) ((*form).*handler)(notification);
        };
    };
    center.addObserver(this, UIKeyboardWillShowNotification, Value(), deliver(&KZFirstRunAccountViewController::keyboardWillShow));
    center.addObserver(this, UIKeyboardWillHideNotification, Value(), deliver(&KZFirstRunAccountViewController::keyboardWillHide));
    center.addObserver(this, UIKeyboardDidHideNotification, Value(), deliver(&KZFirstRunAccountViewController::keyboardDidHide));
}

void KZFirstRunAccountViewController::viewDidDisappear(bool animated) {
    KZViewController::viewDidDisappear(animated);
    // A form that is off screen must not move its fields for another screen's keyboard;
    // viewDidAppear registers again.
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

void KZFirstRunAccountViewController::viewDidUnload() {
    emailTxt_ = nullptr;
    passwordTxt_ = nullptr;
    skipBtn_ = nullptr;
    backBtn_ = nullptr;
    signInUsingFacebookBtn_ = nullptr;
    mainContentView_ = nullptr;
    facebookSignInView_ = nullptr;
    titleLbl_ = nullptr;
    // Without this reset, rebuilt views of the same size would be taken for laid out already and
    // skip their placement.
    laidOutSize_ = CGSizeZero;
    KZViewController::viewDidUnload();
}

// Makes the veil on first use and keeps it until dismissModalLoadingView. Calling this just to see
// whether a veil is up would create one; currentModalLoadingView() only looks. If none could be
// made, the result is null and the next call tries again, so callers check it.
KZModalLoadingViewPtr KZFirstRunAccountViewController::modalLoadingView() {
    if (!modalLoadingView_) {
        modalLoadingView_ = KZModalLoadingView::initWithFrame(view()->bounds(), view());
        if (modalLoadingView_) {
            modalLoadingView_->setVeilColor(KZAppearanceManager::KZBlueColor());
            modalLoadingView_->setSpinnerStyle(1);
        }
    }
    return modalLoadingView_;
}

void KZFirstRunAccountViewController::showModalLoadingView() {
    if (auto veil = modalLoadingView()) veil->show();
    removeKeyboard();
}

void KZFirstRunAccountViewController::dismissModalLoadingView() {
    // The member is emptied before the veil is dismissed, so a second call finds nothing to do and
    // the next show starts with a new veil.
    if (auto veil = std::exchange(modalLoadingView_, nullptr)) veil->dismiss();
}

void KZFirstRunAccountViewController::removeKeyboard() {
    // The check keeps this from touching view() on a form whose view is not loaded.
    if (isViewLoaded()) view()->endEditing(true);
}

void KZFirstRunAccountViewController::backBtnPressed() { dismissViewControllerAnimated(true); }

KZActionSheetPtr KZFirstRunAccountViewController::tosActionSheet() {
    // The sheet is kept until an item is selected, so a later setContext does not change one
    // already made. Context 2 is passed on as 2 and any other value as 0.
    if (!tosActionSheet_)
        tosActionSheet_ = KZActionSheetUIUtils::prepareTosActionSheetForDelegate(
            std::weak_ptr<KZActionSheetDelegate>(self()), context_ == 2 ? 2 : 0);
    return tosActionSheet_;
}

void KZFirstRunAccountViewController::showTosActionSheet() {
    // On the tablet the veil stays behind the sheet; on the phone the sheet covers the form alone.
    if (KZFirstRunIsTablet()) showModalLoadingView();
    else dismissModalLoadingView();
    if (auto veil = modalLoadingView()) veil->showSpinner(false);
    removeKeyboard();
    tosActionSheet()->showInView(view());
}

// Agreeing goes to the derived form and viewing opens the page. Anything else, including an item
// that is not a dictionary and so gives an empty action, counts as declining and takes the veil
// away.
void KZFirstRunAccountViewController::actionSheetDidSelectItem(KZActionSheet& sheet, const Value& item) {
    // Other sheets may have this form as delegate too. With no terms sheet made, the pointer is
    // null and nothing matches.
    if (&sheet != tosActionSheet_.get()) return;
    // `sheet` refers to the object that the member owns, so this copy keeps it alive until the
    // method ends, whatever the handlers or the reset below do to the member.
    auto keep = tosActionSheet_;
    const std::string action = item.isDictionary() ? item[KZActionSheetKey_Action].stringValue() : "";
    if (action == KZActionSheetAction_TosAgree) {
        agreeToTos();
    } else if (action == KZActionSheetAction_TosView) {
        viewTos();
    } else {
        dismissModalLoadingView();
    }
    // Forgetting the sheet makes the next tosActionSheet() build a new one with the context valid
    // then.
    tosActionSheet_ = nullptr;
}

// Reading the terms is no answer to them: the callback shows the sheet again, so the user still
// has to agree or decline. By then actionSheetDidSelectItem has forgotten the old sheet and a new
// one is made.
void KZFirstRunAccountViewController::viewTos() {
    std::weak_ptr<KZFirstRunAccountViewController> weak = self();
    KZWebViewUIUtils::presentModalWebViewControllerWithAddress(
        KZClientWebPageUtils::stringURLFromInfoDictionaryForKey(kKZTermsOfServiceInfoDictionaryKey),
        std::static_pointer_cast<UIViewController>(shared_from_this()), false, [weak] {
            if (auto form = weak.lock()) form->showTosActionSheet();
        });
}

void KZFirstRunAccountViewController::presentInfoWebPage(const std::string& infoKey) {
    removeKeyboard();
    KZWebViewUIUtils::presentModalWebViewControllerWithAddress(KZClientWebPageUtils::stringURLFromInfoDictionaryForKey(infoKey),
                                                               std::static_pointer_cast<UIViewController>(shared_from_this()));
}

// Only Refused stops here; `then` runs for every other status. The form is checked but not held
// while `then` runs, so `then` should itself capture the form weakly.
void KZFirstRunAccountViewController::whenFacebookAccessAllowed(std::function<void()> then) {
    std::weak_ptr<KZFirstRunAccountViewController> weak = self();
    KZAccountStoreUtils::accessStatusForFacebookWithCompletionBlock([weak, then = std::move(then)](int status) {
        if (!weak.lock()) return;
        if (status == KZAccountAccessStatusRefused) {
            KZAccountStoreUtils::showAccessForbiddenAlertForAccountTypeIdentifier(KZAccountTypeIdentifierFacebook);
            return;
        }
        then();
    });
}

// The action's name is itself the key, set to true, next to the user name and password. Fields
// that do not exist, as after an unload, give empty strings.
ValueDictionary KZFirstRunAccountViewController::fieldOptions(const std::string& action) const {
    return {{action, Value(true)},
            {KZDeviceConnectOptionUsername, Value(emailTxt_ ? emailTxt_->text() : std::string())},
            {KZDeviceConnectOptionPassword, Value(passwordTxt_ ? passwordTxt_->text() : std::string())}};
}

// Exactly one of the callbacks is called per answer, and neither if there is no cloud device or
// the form has gone. The veil stays up after the answer, so taking it down is the callbacks' task.
void KZFirstRunAccountViewController::connectWithOptions(const ValueDictionary& options,
                                                         std::function<void(const NSErrorPtr& error)> failed,
                                                         std::function<void()> succeeded) {
    auto cloud = KZFirstRunCloudDevice();
    if (!cloud) return;
    // Raised before the connect call, so that even an answer given during that call finds a veil
    // to dismiss.
    showModalLoadingView();
    std::weak_ptr<KZFirstRunAccountViewController> weak = self();
    cloud->connectWithOptions(options, [weak, failed = std::move(failed), succeeded = std::move(succeeded)](
                                           const std::shared_ptr<KZDevice>&, const NSErrorPtr& error) {
        if (!weak.lock()) return;
        if (error) failed(error);
        else succeeded();
    });
}

void KZFirstRunAccountViewController::handOverConnectionError(const NSErrorPtr& error, const ValueDictionary& options,
                                                              std::function<void(bool accepted)> afterAlert) {
    auto cloud = KZFirstRunCloudDevice();
    std::weak_ptr<KZFirstRunAccountViewController> weak = self();
    auto closed = [weak, afterAlert = std::move(afterAlert)](bool accepted) {
        auto form = weak.lock();
        if (!form) return;
        // The veil goes first, so that a new attempt started by afterAlert can raise its own veil
        // without losing it here.
        form->dismissModalLoadingView();
        afterAlert(accepted);
    };
    // Without a cloud device there is no alert to wait for: the veil goes and afterAlert(false)
    // runs before this method returns.
    if (cloud) cloud->handleConnectionError(error, options, closed);
    else closed(false);
    // Does not wait for the alert to close, so a retry from afterAlert after a later answer
    // already sees the value from the settings.
    hasAgreedToTos_ = KZApplicationSettings::sharedInstance()->forceToSAgreement();
}

void KZFirstRunAccountViewController::keyboardWillShow(const NSNotification& notification) {
    if (!mainContentView_) return;
    // keyboardWillHide brings the block back to this frame.
    mainContentInitFrame_ = mainContentView_->frame();
    auto it = notification.userInfo.find(UIKeyboardFrameEndUserInfoKey);
    CGRect keyboard = it != notification.userInfo.end() ? CGRectFromString(it->second.stringValue()) : CGRectZero;
    auto superview = mainContentView_->superview();
    // The keyboard's frame is in window coordinates and the block's in its superview's, so they
    // can be compared only after conversion.
    if (auto window = view()->window(); window && superview) keyboard = superview->convertRectFromView(keyboard, window.get());
    const double offset = CGRectGetMaxY(mainContentInitFrame_) - (keyboard.origin.y - kKeyboardGap);
    const UIInterfaceOrientation orientation = UIApplication::sharedApplication()->statusBarOrientation();
    const bool tabletPortrait = KZFirstRunIsTablet() && (orientation == UIInterfaceOrientationPortrait ||
                                                        orientation == UIInterfaceOrientationPortraitUpsideDown);
    const double y = tabletPortrait ? mainContentInitFrame_.origin.y + offset : mainContentInitFrame_.origin.y - offset;
    const CGRect moved = CGRectMake(mainContentInitFrame_.origin.x, y, mainContentInitFrame_.size.width, mainContentInitFrame_.size.height);
    // The animation block captures the views themselves, so it needs neither the form nor its
    // members, which viewDidUnload may clear.
    auto content = mainContentView_;
    auto facebook = facebookSignInView_;
    UIView::animateWithDuration(keyboardDuration(notification), [content, facebook, moved] {
        content->setFrame(moved);
        if (facebook) facebook->setAlpha(0);
    });
}

// Relies on the frame saved by keyboardWillShow. The Facebook block stays invisible during this
// movement and returns in keyboardDidHide, once the fields no longer need its space.
void KZFirstRunAccountViewController::keyboardWillHide(const NSNotification& notification) {
    if (!mainContentView_) return;
    auto content = mainContentView_;
    const CGRect back = mainContentInitFrame_;
    UIView::animateWithDuration(keyboardDuration(notification), [content, back] { content->setFrame(back); });
}

void KZFirstRunAccountViewController::keyboardDidHide(const NSNotification&) {
    // While a field is still being edited the keyboard may come straight back, so the block then
    // stays hidden instead of flashing up.
    if (facebookSignInView_ && !editing_) facebookSignInView_->setAlpha(1);
}
