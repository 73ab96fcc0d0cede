#pragma once

#include <string>

#include "app/UI/ViewController/FirstRunIntro/KZFirstRunAccountViewController.h"

// The first-run create-account form: e-mail, password, first and last name, or Facebook; the terms
// must be agreed (unless the setting forces the agreement) before the account is asked for. An account
// that exists sends the user to the sign-in form; a new one leads to the pending or account-created
// screen.
class KZFirstRunCreateAccountViewController : public KZFirstRunAccountViewController {
public:
    const UITextFieldPtr& firstNameTxt() const { return firstNameTxt_; }
    const UITextFieldPtr& lastNameTxt() const { return lastNameTxt_; }
    const UIButtonPtr& privacyPolicyBtn() const { return privacyPolicyBtn_; }
    const UIButtonPtr& createAccountBtn() const { return createAccountBtn_; }

    void createAccountBtnPressed();
    void signUpUsingFacebookBtnPressed();
    void privacyPolicyBtnPressed();
    void skipBtnPressed();
    bool validateFieldsForAction(const std::string& action) override;
    void connectWithDeviceAction(const std::string& action) override;
    void agreeToTos() override;
    void handleValidationError(const NSErrorPtr& error) override;
    void handleUserExistsError(const NSErrorPtr& error) override;
    bool textFieldShouldReturn(UITextField& field) override;

    void viewDidLoad() override;
    void viewDidUnload() override;

protected:
    std::string formTitleKey() const override { return "FR_CREATE_ACCOUNT_TITLE"; }
    double buildMainContent(const UIViewPtr& content, double width) override;
    std::string facebookButtonKey() const override { return "FR_CREATE_ACCOUNT_FACEBOOK_BUTTON_TITLE"; }
    void facebookButtonPressed() override { signUpUsingFacebookBtnPressed(); }

private:
    void created();

    UITextFieldPtr firstNameTxt_;
    UITextFieldPtr lastNameTxt_;
    UIButtonPtr privacyPolicyBtn_;
    UIButtonPtr createAccountBtn_;
    UIButtonPtr selectedCreateAccountBtn_;
};
