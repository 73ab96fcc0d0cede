#include "platform/device/mf_message_compose_view_controller.h"

#include <gtest/gtest.h>

namespace {

struct ResultRecorder : MFMessageComposeViewControllerDelegate {
    void messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController&, MessageComposeResult r) override {
        results.push_back(r);
    }
    std::vector<MessageComposeResult> results;
};

TEST(MFMessageComposeViewController, TellsItsDelegateHowTheUserLeft) {
    EXPECT_FALSE(MFMessageComposeViewController::canSendText());
    auto composer = std::make_shared<MFMessageComposeViewController>();
    composer->setBody("Look");
    composer->setRecipients({"123"});
    composer->finishWithResult(MessageComposeResultSent);  // no delegate yet: nobody hears
    auto recorder = std::make_shared<ResultRecorder>();
    composer->setMessageComposeDelegate(recorder);
    composer->finishWithResult(MessageComposeResultCancelled);
    EXPECT_EQ(recorder->results, std::vector<MessageComposeResult>{MessageComposeResultCancelled});
    EXPECT_EQ(composer->body(), "Look");
}

}  // namespace
