#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/Categories/UIViewController+KZUIContext.h"
#include "app/UI/View/KZModalLoadingView.h"
#include "app/UI/ViewController/KZActionSheet.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_text_field.h"

// The first-run sign-in and create-account forms' common base: the e-mail and password fields, the
// block of fields that moves out of the keyboard's way (its bottom edge 5 points above the keyboard),
// the blue veil while the cloud answers, the terms-of-service sheet with "agree" and "view", the
// pending account action and the steps of connecting to the cloud device. Never shown by itself.
class KZFirstRunAccountViewController : public KZViewController,
                                        public KZActionSheetDelegate,
                                        public UITextFieldDelegate,
                                        public KZUIContextInfoProviding {
public:
    // The forms' reports carry the first-run account forms' page, 8.
    std::optional<ValueDictionary> UIContextInfo() const override { return UIContextInfoWithPage(8); }
    ~KZFirstRunAccountViewController() override;

    // 0 sign-in, 2 create account; the form sets it as its view loads.
    int context() const { return context_; }
    void setContext(int context) { context_ = context; }

    const UITextFieldPtr& emailTxt() const { return emailTxt_; }
    const UITextFieldPtr& passwordTxt() const { return passwordTxt_; }
    const UIButtonPtr& skipBtn() const { return skipBtn_; }
    const UIButtonPtr& backBtn() const { return backBtn_; }
    const UIButtonPtr& signInUsingFacebookBtn() const { return signInUsingFacebookBtn_; }
    const UIViewPtr& mainContentView() const { return mainContentView_; }
    const UIViewPtr& facebookSignInView() const { return facebookSignInView_; }
    const CGRect& mainContentInitFrame() const { return mainContentInitFrame_; }
    const UILabelPtr& orLbl() const { return orLbl_; }
    bool isEditingText() const { return editing_; }
    bool hasAgreedToTos() const { return hasAgreedToTos_; }
    // The veil while one is up (modalLoadingView makes one).
    const KZModalLoadingViewPtr& currentModalLoadingView() const { return modalLoadingView_; }
    // The terms sheet while one is made (tosActionSheet makes one).
    const KZActionSheetPtr& currentTosActionSheet() const { return tosActionSheet_; }

    KZModalLoadingViewPtr modalLoadingView();
    void showModalLoadingView();
    void dismissModalLoadingView();
    void removeKeyboard();
    virtual void backBtnPressed();

    KZActionSheetPtr tosActionSheet();
    void showTosActionSheet();
    void actionSheetDidSelectItem(KZActionSheet& sheet, const Value& item) override;
    void viewTos();
    virtual void agreeToTos() {}

    // The form's local checks for the action (true: acceptable) and the connect steps.
    virtual bool validateFieldsForAction(const std::string& action) = 0;
    virtual void connectWithDeviceAction(const std::string& action) = 0;
    virtual void handleValidationError(const NSErrorPtr& error) = 0;
    virtual void handleUserExistsError(const NSErrorPtr& error) = 0;

    void textFieldDidBeginEditing(UITextField&) override { editing_ = true; }
    void textFieldDidEndEditing(UITextField&) override { editing_ = false; }

    void keyboardWillShow(const NSNotification& notification);
    void keyboardWillHide(const NSNotification& notification);
    void keyboardDidHide(const NSNotification& notification);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidUnload() override;

protected:
    // The form's own part of the layout: its title, its fields and buttons in the block of fields (whose
    // height it answers), and the title of its Facebook button.
    virtual std::string formTitleKey() const = 0;
    virtual double buildMainContent(const UIViewPtr& content, double width) = 0;
    virtual std::string facebookButtonKey() const = 0;
    virtual void facebookButtonPressed() = 0;

    // The connect steps both forms share: the options are built from the fields, the veil covers the
    // form and the cloud device connects; its answer goes to `failed` or `succeeded`. The password leaves
    // the field once the device has answered, unless the terms sheet is up to try again with it.
    void connectWithOptions(const ValueDictionary& options, std::function<void(const NSErrorPtr& error)> failed,
                            std::function<void()> succeeded);
    // Hands the error to the cloud device's alerts; once the alert is closed the veil goes and
    // `afterAlert` runs with its answer. The agreement falls back to the setting at once.
    void handOverConnectionError(const NSErrorPtr& error, const ValueDictionary& options,
                                 std::function<void(bool accepted)> afterAlert);
    // Ends the pending account action (type Email) with the status, not dismissed.
    void reportAccountAction(int accountAction, int status, bool dismissed);
    // Starts a new pending account action for the form's analytics context.
    void beginAccountAction();
    ValueDictionary fieldOptions(const std::string& action) const;
    // The keyboard goes and the web page the app's information names under the key is presented.
    void presentInfoWebPage(const std::string& infoKey);
    // Asks for access to the Facebook account: a refusal is told in an alert, an allowance runs `then`
    // while the form is still there.
    void whenFacebookAccessAllowed(std::function<void()> then);
    std::shared_ptr<KZFirstRunAccountViewController> self();

    UITextFieldPtr emailTxt_;
    UITextFieldPtr passwordTxt_;
    UIButtonPtr skipBtn_;
    UIButtonPtr backBtn_;
    UIButtonPtr signInUsingFacebookBtn_;
    UIViewPtr mainContentView_;
    UIViewPtr facebookSignInView_;
    UILabelPtr orLbl_;
    UILabelPtr titleLbl_;
    bool hasAgreedToTos_ = false;

private:
    int context_ = 0;
    CGRect mainContentInitFrame_{};
    // The size the parts were last laid out for.
    CGSize laidOutSize_{};
    KZModalLoadingViewPtr modalLoadingView_;
    KZActionSheetPtr tosActionSheet_;
    bool editing_ = false;
};
