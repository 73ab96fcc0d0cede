#include "app/UI/ViewController/Sharing/KZAuthRequiredViewController.h"

#include "app/Categories/NSDictionary+KZUIContext.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/UI/ViewController/KZAccountStoreUtils.h"
#include "app/UI/ViewController/KZCloudAccountViewController.h"
#include "app/UI/ViewController/UIViewController+KZPopover.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_navigation_controller.h"

void KZRegisterSharingLayouts();

namespace {

std::shared_ptr<KZFacebookDevice> facebookDevice() {
    return std::dynamic_pointer_cast<KZFacebookDevice>(KZDeviceManager::deviceManager()->facebookDevice());
}

bool connected(const KZDevicePtr& device) { return device && device->state() == KZDeviceState_Connected; }

}  // namespace

KZAuthRequiredViewController::KZAuthRequiredViewController() : KZViewController("KZAuthRequiredViewController") {
    KZRegisterSharingLayouts();
}

KZAuthRequiredViewController::KZAuthRequiredViewController(int context) : KZAuthRequiredViewController() { context_ = context; }

void KZAuthRequiredViewController::showPopoverFromRect(const CGRect& rect, const UIViewControllerPtr& viewController,
                                                       const UIViewPtr& view, int context) {
    context_ = context;
    calee_ = viewController ? viewController->view() : nullptr;
    presentingViewController_ = viewController;
    presentPopoverWithViewController(viewController, std::static_pointer_cast<UIViewController>(shared_from_this()), rect, view, popoverSize, true);
}

void KZAuthRequiredViewController::showPopoverFromRect(const CGRect& rect, const UIViewControllerPtr& viewController,
                                                       const UIViewPtr& view, int context,
                                                       UIPopoverArrowDirection permittedArrowDirections) {
    context_ = context;
    calee_ = viewController ? viewController->view() : nullptr;
    presentingViewController_ = viewController;
    presentPopoverWithViewController(viewController, std::static_pointer_cast<UIViewController>(shared_from_this()), rect, view, popoverSize, permittedArrowDirections, nullptr,
                                     true);
}

void KZAuthRequiredViewController::viewWillAppear(bool animated) {
    KZViewController::viewWillAppear(animated);
    const char* icon = nullptr;
    const char* text = nullptr;
    const char* button = nullptr;
    switch (context_) {
    case KZAuthRequiredViewControllerContextFacebook:
        icon = "sharepicker_facebook";
        if (connected(facebookDevice())) {
            text = "SD_WRITEAUTH_POPUP_FACEBOOK_TEXT", button = "SD_WRITEAUTH_POPUP_FACEBOOK_BUTTON_TITLE";
        } else {
            text = "SD_AUTH_POPUP_FACEBOOK_TEXT", button = "SD_AUTH_POPUP_FACEBOOK_BUTTON_TITLE";
        }
        break;
    case KZAuthRequiredViewControllerContextTwitterNoNetwork:
        icon = "sharepicker_twitter", text = "TWITTER_SHARE_NO_NETWORK", button = "TWITTER_SHARE_DISMISS_BUTTON";
        break;
    case KZAuthRequiredViewControllerContextTwitterNoAccounts:
        icon = "sharepicker_twitter", text = "TWITTER_SHARE_NO_ACCOUNTS", button = "TWITTER_SHARE_DISMISS_BUTTON";
        break;
    case KZAuthRequiredViewControllerContextTwitterNoAccess:
        icon = "sharepicker_twitter", text = "TWITTER_SHARE_NO_ACCESS", button = "TWITTER_SHARE_DISMISS_BUTTON";
        break;
    case KZAuthRequiredViewControllerContextCloud:
        icon = "sharepicker_conacts", text = "SD_AUTH_POPUP_CLOUD_TEXT", button = "SD_AUTH_POPUP_CLOUD_BUTTON_TITLE";
        break;
    default:
        return;
    }
    if (iconImgView) iconImgView->setImage(UIImage::imageNamed(icon));
    if (contentLbl) contentLbl->setText(NSLocalizedString(text));
    if (actionBtn) actionBtn->setTitle(NSLocalizedString(button), UIControlStateNormal);
}

void KZAuthRequiredViewController::actionBtnPressed() {
    switch (context_) {
    case KZAuthRequiredViewControllerContextTwitterNoNetwork:
    case KZAuthRequiredViewControllerContextTwitterNoAccounts:
    case KZAuthRequiredViewControllerContextTwitterNoAccess:
        displayTwitterAuthPopup();
        break;
    case KZAuthRequiredViewControllerContextFacebook:
        displayFacebookAuthPopup();
        break;
    case KZAuthRequiredViewControllerContextCloud:
        if (promptPresentingViewController()) displayCloudAuthPopup();
        break;
    default:
        break;
    }
}

void KZAuthRequiredViewController::displayTwitterAuthPopup() {
    auto keep = shared_from_this();
    if (auto listener = delegate()) listener->twitterSignInThroughSettingsNotify(*this);
    if (auto listener = delegate()) listener->authWillBeginForContext(context_, calee());
    if (auto listener = delegate()) listener->authDidEndForContext(context_, calee());
}

void KZAuthRequiredViewController::displayFacebookAuthPopup() {
    std::weak_ptr<KZAuthRequiredViewController> weak = std::static_pointer_cast<KZAuthRequiredViewController>(shared_from_this());
    KZAccountStoreUtils::accessStatusForFacebookWithCompletionBlock([weak](int status) {
        auto prompt = weak.lock();
        if (!prompt) return;
        if (status == KZAccountAccessStatusRefused) {
            KZAccountStoreUtils::showAccessForbiddenAlertForAccountTypeIdentifier(KZAccountTypeIdentifierFacebook);
            return;
        }
        auto facebook = facebookDevice();
        if (connected(facebook) && facebook->hasWritePermissions()) return;
        prompt->authorizeToFacebookAndNotifyDelegate();
        if (auto listener = prompt->delegate()) listener->authWillBeginForContext(prompt->context(), prompt->calee());
    });
}

void KZAuthRequiredViewController::authorizeToFacebookAndNotifyDelegate() {
    auto facebook = facebookDevice();
    if (!facebook) return;
    std::weak_ptr<KZAuthRequiredViewController> weak = std::static_pointer_cast<KZAuthRequiredViewController>(shared_from_this());
    facebook->connectWithOptions({{KZFacebookDeviceConnectRequestWritePermissions, Value(true)}},
                                 [weak](const KZDevicePtr&, const NSErrorPtr& error) {
                                     auto prompt = weak.lock();
                                     if (!prompt) return;
                                     const int code = !error ? KZAuthRequiredViewControllerContextFacebookAuthorized
                                                      : error->code() == KZFacebookDeviceConnectWriteAuthFailedErrorCode
                                                          ? KZAuthRequiredViewControllerContextFacebookPermissionRefused
                                                          : KZAuthRequiredViewControllerContextFacebookSignInFailed;
                                     if (auto listener = prompt->delegate()) listener->authDidEndForContext(code, prompt->calee());
                                 });
}

void KZAuthRequiredViewController::displayCloudAuthPopup() {
    std::weak_ptr<KZAuthRequiredViewController> weak = std::static_pointer_cast<KZAuthRequiredViewController>(shared_from_this());
    auto signIn = KZCloudAccountViewController::cloudAccountViewControllerWithContext(0, [weak](int) {
        auto prompt = weak.lock();
        if (!prompt) return;
        if (auto listener = prompt->delegate()) listener->authDidEndForContext(prompt->context(), prompt->calee());
    });
    if (auto listener = delegate()) listener->authWillBeginForContext(context_, calee());
    if (auto listener = delegate()) listener->authRequiredViewControllerWillPresentCloudAuthController(*this);
    auto navigation = UINavigationController::initWithRootViewController(signIn);
    navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
    navigation->setNavigationBarHidden(true, false);
    if (auto presenter = promptPresentingViewController()) presenter->presentViewController(navigation, true, nullptr);
}

std::optional<ValueDictionary> KZAuthRequiredViewController::UIContextInfo() const {
    switch (context_) {
    case KZAuthRequiredViewControllerContextFacebook: return UIContextInfoWithPage(KZUIContextPageSignInRequired, 12);
    case KZAuthRequiredViewControllerContextTwitterNoNetwork:
    case KZAuthRequiredViewControllerContextTwitterNoAccounts:
    case KZAuthRequiredViewControllerContextTwitterNoAccess: return UIContextInfoWithPage(KZUIContextPageSignInRequired, 11);
    case KZAuthRequiredViewControllerContextCloud: return UIContextInfoWithPage(KZUIContextPageSignInRequired, 10);
    default: return UIContextInfoWithPage(KZUIContextPageSignInRequired);
    }
}
