/*
 * Drives the rating flow through a real alert in a test window and checks when it appears and what
 * each answer does to the stored state. The fixture lowers the limits to two events and no days,
 * so the event count alone decides until a test changes the setting. Taps on the alert go through
 * the client's own delegate.
 */
#include "platform/services/rating_prompt_client.h"

#include <gtest/gtest.h>

#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_window.h"
#include "tests/support/ui_test_environment.h"

namespace {

class RatingPromptTest : public testing::Test {
protected:
    void SetUp() override {
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setInteger(2, RatingPromptSignificantEventsUntilPromptKey);
        defaults->setInteger(0, RatingPromptDaysUntilPromptKey);
        // Puts the screen in a window, without which the client refuses to show the alert.
        window_->setRootViewController(screen_);
        window_->makeKeyAndVisible();
    }

    // Declared first, so the environment exists before the window and is taken down last.
    UITestEnvironment environment_{"rating-prompt"};
    std::shared_ptr<RatingPromptClient> client_ = std::make_shared<RatingPromptClient>();
    UIWindowPtr window_ = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    UIViewControllerPtr screen_ = std::make_shared<UIViewController>();
};

TEST_F(RatingPromptTest, TheAlertAppearsOnceItsConditionsAreMetAndARatingEndsTheFlow) {
    const std::string app = "123456";
    client_->logSignificantEvent(app);
    EXPECT_FALSE(client_->showRatingFlowFromViewControllerIfConditionsAreMet(app, screen_));
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    client_->logSignificantEvent(app);
    // Two events are logged by now, so this refusal and the next come from the screen alone.
    EXPECT_FALSE(client_->showRatingFlowFromViewControllerIfConditionsAreMet(app, nullptr));
    EXPECT_FALSE(client_->showRatingFlowFromViewControllerIfConditionsAreMet(app, std::make_shared<UIViewController>()))
        << "a screen that is not shown";
    ASSERT_TRUE(client_->showRatingFlowFromViewControllerIfConditionsAreMet(app, screen_));
    auto alert = client_->ratingAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), NSLocalizedString("RP_RATE_TITLE"));
    EXPECT_EQ(alert->numberOfButtons(), 3);
    EXPECT_FALSE(client_->showRatingFlowFromViewControllerIfConditionsAreMet(app, screen_)) << "one alert at a time";
    // Button 1 is rate now, which stores the current version as finished.
    alert->tapButtonAtIndex(1);
    EXPECT_FALSE(client_->ratingAlert());
    // The count is now 3 with a limit of 2, so only the finished version can hold the alert back.
    client_->logSignificantEvent(app);
    EXPECT_FALSE(client_->ratingConditionsAreMet(app)) << "rated for this version";
    // Another app identifier keeps its own state, held in the user defaults.
    EXPECT_FALSE(client_->ratingConditionsAreMet("other"));
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->dictionaryForKey("ratingPrompt." + app).isDictionary());
}

TEST_F(RatingPromptTest, LaterStartsTheCountAgainAndDaysAreCounted) {
    const std::string app = "123456";
    for (int i = 0; i < 2; ++i) client_->logSignificantEvent(app);
    ASSERT_TRUE(client_->showRatingFlowFromViewControllerIfConditionsAreMet(app, screen_));
    // Button 2 is remind later: the count returns to 0 and the first use becomes today.
    client_->ratingAlert()->tapButtonAtIndex(2);
    EXPECT_FALSE(client_->ratingConditionsAreMet(app));
    for (int i = 0; i < 2; ++i) client_->logSignificantEvent(app);
    EXPECT_TRUE(client_->ratingConditionsAreMet(app));
    // The two events still suffice, but less than one day has passed since the restart.
    NSUserDefaults::standardUserDefaults()->setInteger(1, RatingPromptDaysUntilPromptKey);
    EXPECT_FALSE(client_->ratingConditionsAreMet(app)) << "first used today";
}

TEST_F(RatingPromptTest, TheFeedbackSideHoldsTheInitialEmailAndName) {
    client_->setInitialUserEmail("ann@example.com");
    client_->setInitialUserName("Ann");
    EXPECT_EQ(client_->initialUserEmail(), "ann@example.com");
    EXPECT_EQ(client_->initialUserName(), "Ann");
    client_->setAPIKey("k");
    EXPECT_TRUE(client_->hasAPIKey());
}

}  // namespace
