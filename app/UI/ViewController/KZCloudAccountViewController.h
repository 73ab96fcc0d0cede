#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/Device/KZCloudDevice.h"
#include "app/UI/View/KZModalLoadingView.h"
#include "app/UI/View/KZUIButton.h"
#include "app/UI/View/KZUILabel.h"
#include "app/UI/ViewController/KZActionSheet.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "platform/uikit/ui_text_field.h"

// The contexts the screen opens in, and how it ended.
enum KZCloudAccountContext : int {
    KZCloudAccountContextSignIn = 0,
    KZCloudAccountContextSignOut = 1,
    KZCloudAccountContextCreateAccount = 2,
};

enum KZCloudAccountResult : int {
    KZCloudAccountResultSignedIn = 1,
    KZCloudAccountResultSignedOut = 2,
    KZCloudAccountResultAccountCreated = 3,
    KZCloudAccountResultCancelled = 4,
};

// The cloud account screen: sign in (e-mail and password, or Facebook), create an account, or sign
// out. Every network step goes to the cloud device; the screen owns the form, the terms agreement,
// the order of the steps, its own alerts, the completion result (called before the screen goes) and
// the account analytics. The tablet and phone variants differ in the keyboard focus and the phone's
// moving sign-in form.
class KZCloudAccountViewController : public KZViewController, public KZActionSheetDelegate, public UITextFieldDelegate {
public:
    using Completion = std::function<void(int result)>;
    using Maker = std::function<UIViewControllerPtr(int context, Completion completion)>;

    // The tablet variant on the pad idiom, else the phone variant; an installed maker makes the
    // screen instead (tests of other flows use one).
    static UIViewControllerPtr cloudAccountViewControllerWithContext(int context, Completion completion);
    // An empty maker removes it.
    static void setScreenMaker(Maker maker);

    KZCloudAccountViewController(int context, Completion completion);
    ~KZCloudAccountViewController() override;

    int context() const { return context_; }
    const std::string& email() const { return email_; }
    const std::string& password() const { return password_; }
    const std::string& firstName() const { return firstName_; }
    const std::string& lastName() const { return lastName_; }
    bool hasAgreedToTos() const { return hasAgreedToTos_; }
    const std::optional<std::string>& connectAction() const { return connectAction_; }
    const std::shared_ptr<KZCloudDevice>& cloudDevice() const { return cloudDevice_; }
    // The overlay while one is made, and the terms sheet while one is made.
    const KZModalLoadingViewPtr& currentModalLoadingView() const { return modalLoadingView_; }
    const KZActionSheetPtr& currentTosActionSheet() const { return tosActionSheet_; }

    // Layout outlets: the content view and bar of each context, the form fields, the buttons.
    UIViewPtr signInView, createAccountView, signOutView;
    std::shared_ptr<UINavigationBar> createAccountNavigationBar, signInNavigationBar, signOutNavigationBar;
    UITextFieldPtr signInEmailTxtField, signInPasswordTxtField;
    UITextFieldPtr createAccountEmailTxtField, createAccountPasswordTxtField, createAccountFirstNameField, createAccountLastNameField;
    std::shared_ptr<KZUILabel> signOutUserLbl;
    UIViewPtr signInContainerView;
    std::shared_ptr<KZUILabel> orLbl;
    std::shared_ptr<KZUIButton> signInUsingFacebookBtn;

    void viewDidLoad() override;
    virtual void loadContext(int context);
    std::shared_ptr<UINavigationBar> navigationBarForCurrentContext() const;
    void switchToCreateAccountContextBtnPressed();
    void switchToSignInContextBtnPressed();

    void signIn();
    void signInViaFacebook();
    void createAccount();
    void connectWithDeviceAction(const std::string& action);
    void signInToCloudViaFacebookBtnPressed();
    void forgotPasswordAction();
    void barBtnCancelPressed();
    void signOutBtnPressed();

    KZModalLoadingViewPtr modalLoadingView();
    void showModalLoadingView();
    void dismissModalLoadingView();
    void showTosActionSheet();
    void actionSheetDidSelectItem(KZActionSheet& sheet, const Value& item) override;
    void eventTrackingReportStatus(int status, bool dismissed);

    // The form: the variants' focus rules over the fields the layout made.
    virtual void showKeyboard();
    void removeKeyboard();
    virtual void handleValidationError(const NSErrorPtr& error, const std::string& action, int context);
    virtual void handleUserExistsError(const NSErrorPtr& error, int context);
    void signInBtnPressed() { signInOrCreateAccountForContext(context_); }
    void createAccountBtnPressed() { signInOrCreateAccountForContext(context_); }
    void signInOrCreateAccountForContext(int context);
    bool textFieldShouldReturn(UITextField& field) override;
    void handleReturnForTextField(UITextField& field, int context);

protected:
    std::shared_ptr<KZCloudAccountViewController> self();
    // Calls the completion once (its result), then takes the screen's presentation down.
    void finish(int result, bool animated);
    UIViewPtr contentViewForContext(int context) const;

private:
    void connectAnswered(const std::string& action, const ValueDictionary& options, const NSErrorPtr& error);
    void connectFailed(const std::string& action, const ValueDictionary& options, const NSErrorPtr& error);
    void connectSucceeded(const std::string& action, const ValueDictionary& options);
    void finishWithSuccess(const std::string& action);
    void showPendingAccountAlert(const std::string& action);
    void reportAccountAction(int accountAction, int status, bool dismissed);

    int context_;
    std::string email_, password_, firstName_, lastName_;
    std::shared_ptr<KZCloudDevice> cloudDevice_;
    Completion completionHandler_;
    bool hasAgreedToTos_ = false;
    std::optional<std::string> connectAction_;
    KZModalLoadingViewPtr modalLoadingView_;
    KZActionSheetPtr tosActionSheet_;
    bool finished_ = false;
};

using KZCloudAccountViewControllerPtr = std::shared_ptr<KZCloudAccountViewController>;

// The tablet's form sheet: the e-mail field of the sign-in or create-account form takes the focus as
// the context loads, and the keyboard may go while the screen is a form sheet.
class KZCloudAccountViewController_iPad : public KZCloudAccountViewController {
public:
    using KZCloudAccountViewController::KZCloudAccountViewController;
    void loadContext(int context) override;
    bool disablesAutomaticKeyboardDismissal() const override { return false; }
};

// The phone's full screen: only the create-account form takes the focus as it loads; the sign-in form
// moves up out of the keyboard's way, the Facebook way fading out and a Done button coming in.
class KZCloudAccountViewController_iPhone : public KZCloudAccountViewController {
public:
    using KZCloudAccountViewController::KZCloudAccountViewController;

    const CGRect& signInContentInitFrame() const { return signInContentInitFrame_; }
    std::shared_ptr<UINavigationItem> signInNavigationItem() const;

    void loadContext(int context) override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void keyboardWillShow(const NSNotification& notification);
    void keyboardWillHide(const NSNotification& notification);
    void doneButtonPressed();

private:
    CGRect signInContentInitFrame_;
};
