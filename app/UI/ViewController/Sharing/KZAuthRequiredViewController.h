#pragma once

#include <memory>
#include <optional>

#include "app/UI/View/KZUIButton.h"
#include "app/UI/View/KZUIImageView.h"
#include "app/UI/View/KZUILabel.h"
#include "app/Categories/UIViewController+KZUIContext.h"
#include "app/UI/ViewController/KZViewController.h"

// The prompt's contexts and the outcome codes it reports, one numbering.
enum KZAuthRequiredViewControllerContext : int {
    KZAuthRequiredViewControllerContextFacebook = 0,
    KZAuthRequiredViewControllerContextFacebookAuthorized = 1,
    KZAuthRequiredViewControllerContextFacebookSignInFailed = 2,
    KZAuthRequiredViewControllerContextFacebookPermissionRefused = 3,
    KZAuthRequiredViewControllerContextTwitterNoNetwork = 4,
    KZAuthRequiredViewControllerContextTwitterNoAccounts = 5,
    KZAuthRequiredViewControllerContextTwitterNoAccess = 6,
    KZAuthRequiredViewControllerContextCloud = 7,
};

class KZAuthRequiredViewController;

class KZAuthRequiredViewControllerDelegate {
public:
    virtual ~KZAuthRequiredViewControllerDelegate() = default;
    virtual void authDidEndForContext(int code, const UIViewPtr& calee) = 0;
    virtual void authWillBeginForContext(int, const UIViewPtr&) {}
    virtual void authRequiredViewControllerWillPresentCloudAuthController(KZAuthRequiredViewController&) {}
    virtual void twitterSignInThroughSettingsNotify(KZAuthRequiredViewController&) {}
};

// The popover that says why a channel cannot be used yet and offers one button: the Facebook
// authorisation, the cloud sign-in, or merely closing for the Twitter cases. It tells its delegate when
// an authorisation begins and ends.
class KZAuthRequiredViewController : public KZViewController, public KZUIContextInfoProviding {
public:
    KZAuthRequiredViewController();
    explicit KZAuthRequiredViewController(int context);

    static constexpr CGSize popoverSize{300, 146};

    void showPopoverFromRect(const CGRect& rect, const UIViewControllerPtr& viewController, const UIViewPtr& view, int context);
    void showPopoverFromRect(const CGRect& rect, const UIViewControllerPtr& viewController, const UIViewPtr& view, int context,
                             UIPopoverArrowDirection permittedArrowDirections);

    void viewWillAppear(bool animated) override;
    void actionBtnPressed();
    void displayCloudAuthPopup();
    void displayFacebookAuthPopup();
    void authorizeToFacebookAndNotifyDelegate();
    void displayTwitterAuthPopup();
    std::optional<ValueDictionary> UIContextInfo() const override;

    std::shared_ptr<KZAuthRequiredViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZAuthRequiredViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    int context() const { return context_; }
    void setContext(int context) { context_ = context; }
    UIViewPtr calee() const { return calee_.lock(); }
    UIViewControllerPtr promptPresentingViewController() const { return presentingViewController_.lock(); }

    std::shared_ptr<KZUIImageView> iconImgView;
    std::shared_ptr<KZUILabel> contentLbl;
    std::shared_ptr<KZUIButton> actionBtn;

private:
    int context_ = KZAuthRequiredViewControllerContextFacebook;
    std::weak_ptr<KZAuthRequiredViewControllerDelegate> delegate_;
    std::weak_ptr<UIView> calee_;
    std::weak_ptr<UIViewController> presentingViewController_;
};

using KZAuthRequiredViewControllerPtr = std::shared_ptr<KZAuthRequiredViewController>;
