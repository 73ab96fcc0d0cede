/*
 * Checks the callback helpers of alerts, action sheets and the message composer. The tests
 * register lambdas that write to a list, drive the control by taps or a finish call, and compare
 * the list. Action sheet callbacks arrive on a later turn of the main run loop, so those checks
 * drain it first.
 */
#include <gtest/gtest.h>

#include "app/Categories/MFMessageComposeViewController+KZ.h"
#include "app/Categories/UIActionSheet+KZ.h"
#include "app/Categories/UIAlertView+KZ.h"
#include "tests/support/ui_test_environment.h"

namespace {

// GoogleTest builds a new fixture for each test, so no test inherits another's environment.
class DialogHelpersTest : public ::testing::Test {
protected:
    UITestEnvironment environment{"categories-dialogs"};
};

TEST_F(DialogHelpersTest, AlertButtonsCallTheirLatestHandler) {
    std::vector<std::string> calls;
    // Weak, so that watching the alert does not keep it alive.
    std::weak_ptr<UIAlertView> watched;
    {
        auto alert = std::make_shared<UIAlertView>("T", "M", std::weak_ptr<UIAlertViewDelegate>(), "Cancel",
                                                   std::vector<std::string>{"OK", "Later"});
        watched = alert;
        setButtonHandler(*alert, 1, [&](long i) { calls.push_back("first " + std::to_string(i)); });
        setButtonHandler(*alert, 1, [&](long i) { calls.push_back("second " + std::to_string(i)); });
        ASSERT_TRUE(alert->delegate());  // the companion, kept by the alert
        alert->show();
        alert->tapButtonAtIndex(2);  // no handler: closes, calls nothing
        EXPECT_FALSE(alert->isVisible());
        alert->show();
        alert->tapButtonAtIndex(1);
    }
    // A single entry proves two things: the tap on button 2 called nothing, and the second
    // registration replaced the first.
    EXPECT_EQ(calls, std::vector<std::string>{"second 1"});
    // Leaving the block dropped the test's only strong reference, so a companion that owned its
    // alert would show up here as a cycle.
    EXPECT_TRUE(watched.expired());  // the alert and its companion go together
}

TEST_F(DialogHelpersTest, ActionSheetButtonsWithoutAnimatedDismissalCloseAtOnceAndCallBackOnceAfter) {
    auto sheet = std::make_shared<UIActionSheet>("T", std::weak_ptr<UIActionSheetDelegate>(), "Cancel", "",
                                                 std::vector<std::string>{"Now", "Animated"});
    std::vector<std::string> calls;
    // Captures the sheet's pointer by reference; a copy would make a cycle from the sheet through
    // its delegate and record back to the sheet.
    setButtonHandler(*sheet, 0, false, [&](long i) {
        calls.push_back(std::string(sheet->isVisible() ? "shown " : "gone ") + std::to_string(i));
    });
    setButtonHandler(*sheet, 1, [&](long i) { calls.push_back("animated " + std::to_string(i)); });
    // Asking twice must return the same object, or handlers registered earlier would be lost.
    EXPECT_EQ(actionSheetBlocksDelegate(*sheet), actionSheetBlocksDelegate(*sheet));

    sheet->showInView(std::make_shared<UIView>());
    sheet->tapButtonAtIndex(0);
    EXPECT_FALSE(sheet->isVisible());  // closed at once
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(calls, std::vector<std::string>{"gone 0"});
    // The flag must be down again, because while it is up the delegate starts no unanimated
    // dismissal, and the cancel tap further on relies on one.
    EXPECT_FALSE(actionSheetBlocksDelegate(*sheet)->isDismissing());

    sheet->showInView(std::make_shared<UIView>());
    sheet->tapButtonAtIndex(1);
    EXPECT_TRUE(sheet->isVisible());  // goes with its animation, on a later turn
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(calls.back(), "animated 1");

    sheet->showInView(std::make_shared<UIView>());
    sheet->tapButtonAtIndex(2);  // the cancel button has no record: closes at once, calls nothing
    EXPECT_FALSE(sheet->isVisible());
    UITestEnvironment::drainMainRunLoop();
    // Still the two entries of the earlier taps.
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(DialogHelpersTest, TheComposerHandsItsResultToTheLatestCallback) {
    auto composer = std::make_shared<MFMessageComposeViewController>();
    std::vector<std::string> results;
    didFinishedWithResult(*composer, [&](MessageComposeResult r) { results.push_back("old " + std::to_string(r)); });
    didFinishedWithResult(*composer, [&](MessageComposeResult r) { results.push_back("new " + std::to_string(r)); });
    composer->finishWithResult(MessageComposeResultFailed);
    // The enum value prints as 2, and the old callback adds no entry of its own.
    EXPECT_EQ(results, std::vector<std::string>{"new 2"});
}

}  // namespace
