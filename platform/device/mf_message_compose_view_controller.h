#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/ui_navigation_controller.h"

class MFMessageComposeViewController;

enum MessageComposeResult : int {
    MessageComposeResultCancelled = 0,
    MessageComposeResultSent = 1,
    MessageComposeResultFailed = 2,
};

class MFMessageComposeViewControllerDelegate {
public:
    virtual ~MFMessageComposeViewControllerDelegate() = default;
    virtual void messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController&, MessageComposeResult) = 0;
};

inline constexpr const char* MFMessageComposeCanSendTextKey = "MFMessageComposeCanSendText";

// The screen that writes a text message. Whether the machine can send text messages is the boolean
// user default "MFMessageComposeCanSendText" (default NO); the screen holds what the app puts in it and
// tells its delegate how the user left it. The delegate is held weakly.
class MFMessageComposeViewController : public UINavigationController {
public:
    static bool canSendText();

    const std::vector<std::string>& recipients() const { return recipients_; }
    void setRecipients(std::vector<std::string> recipients) { recipients_ = std::move(recipients); }
    const std::string& body() const { return body_; }
    void setBody(std::string body) { body_ = std::move(body); }
    std::shared_ptr<MFMessageComposeViewControllerDelegate> messageComposeDelegate() const { return delegate_.lock(); }
    void setMessageComposeDelegate(std::weak_ptr<MFMessageComposeViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // How the user left the screen (tests): the delegate hears the result.
    void finishWithResult(MessageComposeResult result);

private:
    std::vector<std::string> recipients_;
    std::string body_;
    std::weak_ptr<MFMessageComposeViewControllerDelegate> delegate_;
};

using MFMessageComposeViewControllerPtr = std::shared_ptr<MFMessageComposeViewController>;
