/*
 * Declares the sign-in form as a set of overrides on the shared first-run account form. The base
 * supplies the fields and the Facebook button, while this class adds its own buttons, the checks
 * before connecting and the reactions to errors.
 */
#pragma once

#include <string>

#include "app/UI/ViewController/FirstRunIntro/KZFirstRunAccountViewController.h"

// The first-run sign-in form: e-mail and password, or Facebook. The terms sheet comes only when the
// service asks for the agreement; the result leads to the pending, approved or account-created screen.
class KZFirstRunSignInViewController : public KZFirstRunAccountViewController {
public:
    const UITextFieldPtr& emailText() const { return emailTxt_; }
    const UITextFieldPtr& passwordText() const { return passwordTxt_; }
    const UIButtonPtr& signInBtn() const { return signInBtn_; }
    const UIButtonPtr& forgotPasswordBtn() const { return forgotPasswordBtn_; }
    bool fillEmailFieldWithFacebookEmail() const { return fillEmailFieldWithFacebookEmail_; }
    // Set it before the form appears: the next viewDidAppear fills the e-mail field, moves to the
    // password and clears the flag.
    void setFillEmailFieldWithFacebookEmail(bool fill) { fillEmailFieldWithFacebookEmail_ = fill; }

    void signInBtnPressed();
    void signInToFacebookBtnPressed();
    void forgotPasswordPressed();
    bool validateFieldsForAction(const std::string& action) override;
    void connectWithDeviceAction(const std::string& action) override;
    void agreeToTos() override;
    void handleValidationError(const NSErrorPtr& error) override;
    void handleUserExistsError(const NSErrorPtr& error) override;
    bool textFieldShouldReturn(UITextField& field) override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

protected:
    std::string formTitleKey() const override { return "FR_SIGN_IN_TITLE"; }
    double buildMainContent(const UIViewPtr& content, double width) override;
    std::string facebookButtonKey() const override { return "FR_SIGN_IN_FACEBOOK_BUTTON_TITLE"; }
    void facebookButtonPressed() override { signInToFacebookBtnPressed(); }

private:
    // Runs after a successful connection; the action tells a Facebook login from a password login.
    void connected(const std::string& action);

    UIButtonPtr signInBtn_;
    UIButtonPtr forgotPasswordBtn_;
    // Button of the latest attempt, null before the first one. It shares ownership with signInBtn_
    // or the inherited Facebook button and is compared by pointer.
    UIButtonPtr selectedSignInBtn_;
    bool fillEmailFieldWithFacebookEmail_ = false;
};
