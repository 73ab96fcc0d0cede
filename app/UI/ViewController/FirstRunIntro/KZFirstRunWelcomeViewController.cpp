#include "app/UI/ViewController/FirstRunIntro/KZFirstRunWelcomeViewController.h"

#include <utility>
#include <vector>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/Categories/UIActionSheet+KZ.h"
#include "app/Categories/UIAlertView+KZ.h"
#include "app/Device/KZCloudEnvironmentURLs.h"
#include "app/UI/Application/KZAppDelegate.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunIdentifiers.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunSignInViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunSupport.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_action_sheet.h"
#include "platform/uikit/ui_alert_view.h"

namespace {

std::string environmentName(int environment) {
    return KZDeviceUIUtils::cloudEnvironmentNameForCloudEnvironment(environment).value_or("");
}

// The hosts the sheet offers, in its order.
std::vector<std::string> selectableEnvironmentHosts() {
    return {KZCloudEnvironmentURLProduction(), KZCloudEnvironmentURLInt2(), KZCloudEnvironmentURLInt(),
            KZCloudEnvironmentURLLoad(),       KZCloudEnvironmentURLTest(), KZCloudEnvironmentURLDev()};
}

}  // namespace

void KZFirstRunWelcomeViewController::loadView() {
    auto view = KZFirstRunScreenView();
    const CGRect bounds = view->bounds();
    const CGRect column = KZFirstRunColumn(bounds);
    const double middle = bounds.size.height / 2;
    titleLbl_ = KZFirstRunLabel(view, CGRectMake(column.origin.x, middle - 170, column.size.width, 60),
                                NSLocalizedString("FR_WELCOME_TITLE"), KZFirstRunIsTablet() ? 48 : 38, true);
    messageLbl_ = KZFirstRunLabel(view, CGRectMake(column.origin.x, middle - 100, column.size.width, 70),
                                  NSLocalizedString("FR_WELCOME_MESSAGE"), KZFirstRunIsTablet() ? 20 : 16);
    auto self = std::static_pointer_cast<UIViewController>(shared_from_this());
    std::weak_ptr<KZFirstRunWelcomeViewController> weak = std::static_pointer_cast<KZFirstRunWelcomeViewController>(self);
    createAccountBtn_ = KZFirstRunButton(view, CGRectMake(column.origin.x, middle + 20, column.size.width, 46),
                                         "FR_WELCOME_CREATE_ACCOUNT_BUTTON_TITLE", self, [weak] {
                                             if (auto welcome = weak.lock()) welcome->openForm(KZCreateAccountViewControllerIdentifier);
                                         });
    signInBtn_ = KZFirstRunButton(view, CGRectMake(column.origin.x, middle + 80, column.size.width, 46),
                                  "FR_WELCOME_SIGN_IN_BUTTON_TITLE", self, [weak] {
                                      if (auto welcome = weak.lock()) welcome->openForm(KZSignInViewControllerIdentifier);
                                  }, false);
    hiddenGestureBottomLeftView_ = std::make_shared<UIView>(CGRectMake(0, bounds.size.height - 60, 60, 60));
    hiddenGestureBottomLeftView_->setBackgroundColor(UIColor::clearColor());
    hiddenGestureBottomLeftView_->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleRightMargin);
    view->addSubview(hiddenGestureBottomLeftView_);
    longPress_ = std::make_shared<UILongPressGestureRecognizer>();
    longPress_->setMinimumPressDuration(1.0);
    longPress_->addTarget(weak, [weak](UIGestureRecognizer& recognizer) {
        if (auto welcome = weak.lock()) welcome->hiddenLongPressGestureRecognizerAction(recognizer);
    });
    view->addGestureRecognizer(longPress_);
    setView(view);
}

void KZFirstRunWelcomeViewController::viewWillLayoutSubviews() {
    KZViewController::viewWillLayoutSubviews();
    const CGRect bounds = view()->bounds();
    if (!titleLbl_ || bounds.size == laidOutSize_) return;
    laidOutSize_ = bounds.size;
    const double middle = bounds.size.height / 2;
    if (KZFirstRunIsTurned(bounds)) {
        // The text at the left, the two buttons beside it, both halves centred on the screen's middle.
        const double width = (bounds.size.width - 60) / 2, right = 40 + width;
        titleLbl_->setFrame(CGRectMake(20, middle - 90, width, 60));
        messageLbl_->setFrame(CGRectMake(20, middle - 20, width, 90));
        createAccountBtn_->setFrame(CGRectMake(right, middle - 56, width, 46));
        signInBtn_->setFrame(CGRectMake(right, middle + 4, width, 46));
        return;
    }
    const CGRect column = KZFirstRunColumn(bounds);
    titleLbl_->setFrame(CGRectMake(column.origin.x, middle - 170, column.size.width, 60));
    messageLbl_->setFrame(CGRectMake(column.origin.x, middle - 100, column.size.width, 70));
    createAccountBtn_->setFrame(CGRectMake(column.origin.x, middle + 20, column.size.width, 46));
    signInBtn_->setFrame(CGRectMake(column.origin.x, middle + 80, column.size.width, 46));
}

void KZFirstRunWelcomeViewController::openForm(const std::string& identifier) {
    KZFirstRunPresent(std::static_pointer_cast<UIViewController>(shared_from_this()), identifier);
}

void KZFirstRunWelcomeViewController::viewDidAppear(bool animated) {
    KZViewController::viewDidAppear(animated);
    if (!showLoginWhenPresented_) return;
    showLoginWhenPresented_ = false;
    auto form = std::dynamic_pointer_cast<KZFirstRunSignInViewController>(
        KZFirstRunInstantiate(std::static_pointer_cast<UIViewController>(shared_from_this()), KZSignInViewControllerIdentifier));
    if (!form) return;
    form->setFillEmailFieldWithFacebookEmail(true);
    presentViewController(form, true);
}

void KZFirstRunWelcomeViewController::viewDidUnload() {
    hiddenGestureBottomLeftView_ = nullptr;
    titleLbl_ = nullptr;
    messageLbl_ = nullptr;
    laidOutSize_ = CGSizeZero;
    KZViewController::viewDidUnload();
}

void KZFirstRunWelcomeViewController::hiddenLongPressGestureRecognizerAction(UIGestureRecognizer& recognizer) {
    if (!hiddenGestureBottomLeftView_ || recognizer.state() != UIGestureRecognizerStateChanged) return;
    const CGPoint location = recognizer.locationInView(view().get());
    if (!CGRectContainsPoint(hiddenGestureBottomLeftView_->frame(), location)) return;
    // Turning the recogniser off and on cancels the press, so one press opens one sheet.
    recognizer.setEnabled(false);
    recognizer.setEnabled(true);
    showEnvironmentSelectionSheet();
}

void KZFirstRunWelcomeViewController::showEnvironmentSelectionSheet() {
    auto cloud = KZFirstRunCloudDevice();
    const std::string current = environmentName(cloud ? cloud->cloudEnvironment() : KZCloudEnvironmentNone);
    std::vector<std::string> names;
    for (int environment : {KZCloudEnvironmentProduction, KZCloudEnvironmentInt2, KZCloudEnvironmentInt, KZCloudEnvironmentLoad,
                            KZCloudEnvironmentTest, KZCloudEnvironmentDev})
        names.push_back(environmentName(environment));
    auto sheet = std::make_shared<UIActionSheet>(KZLocalizedFormat("SELECT_ENVIRONMENT_ACTIONSHEET_TITLE", {Value(current)}),
                                                 std::weak_ptr<UIActionSheetDelegate>(), NSLocalizedString("SH_CANCEL"), "", names);
    std::weak_ptr<KZFirstRunWelcomeViewController> weak =
        std::static_pointer_cast<KZFirstRunWelcomeViewController>(shared_from_this());
    const auto hosts = selectableEnvironmentHosts();
    for (long index = 0; index < static_cast<long>(hosts.size()); ++index) {
        setButtonHandler(*sheet, index, [weak, host = hosts[index]](long) {
            if (auto welcome = weak.lock()) welcome->updateCloudEnvironmentWithURL(host);
        });
    }
    sheet->showInView(view());
}

void KZFirstRunWelcomeViewController::updateCloudEnvironmentWithURL(const std::string& host) {
    const std::string name = environmentName(KZCloudDevice::cloudEnvironmentForURL(host));
    auto alert = std::make_shared<UIAlertView>(NSLocalizedString("SELECT_ENVIRONMENT_ALERTVIEW_TITLE"),
                                               KZLocalizedFormat("SELECT_ENVIRONMENT_ALERTVIEW_MESSAGE", {Value(name)}),
                                               std::weak_ptr<UIAlertViewDelegate>(),
                                               NSLocalizedString("SELECT_ENVIRONMENT_ALERTVIEW_DISMISS_BUTTON_TITLE"),
                                               std::vector<std::string>{NSLocalizedString("SELECT_ENVIRONMENT_ALERTVIEW_ACTION_BUTTON_TITLE")});
    std::weak_ptr<KZFirstRunWelcomeViewController> weak =
        std::static_pointer_cast<KZFirstRunWelcomeViewController>(shared_from_this());
    setButtonHandler(*alert, alert->cancelButtonIndex(), [weak](long) {
        DispatchQueue::main()->async([weak] {
            if (auto welcome = weak.lock()) welcome->showEnvironmentSelectionSheet();
        });
    });
    setButtonHandler(*alert, alert->firstOtherButtonIndex(), [host](long) {
        KZApplicationSettings::sharedInstance()->writeString(host, KZCloudEnvironmentKey, true);
        if (auto delegate = std::dynamic_pointer_cast<KZAppDelegate>(UIApplication::sharedApplication()->delegate()))
            delegate->cloudEnvironmentDidChangeDuringFirstRunSequence();
    });
    alert->show();
}
