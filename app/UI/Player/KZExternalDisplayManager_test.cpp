#include "app/UI/Player/KZExternalDisplayManager.h"

#include <gtest/gtest.h>

#include "tests/support/ui_test_environment.h"

namespace {

class ExternalDisplayManagerTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const auto& screen : UIScreen::screens())
            if (screen != UIScreen::mainScreen()) UIScreen::disconnectScreen(screen);
    }
    UITestEnvironment environment{"player-external-displays"};
};

TEST_F(ExternalDisplayManagerTest, CoversOtherScreensOnceAndFollowsConnections) {
    auto tv = UIScreen::connectScreen(CGSizeMake(1920, 1080));
    KZExternalDisplayManager manager;
    EXPECT_TRUE(manager.blankingWindows().empty()) << "released at creation";
    manager.coverExternalDisplays();
    manager.coverExternalDisplays();
    ASSERT_EQ(manager.blankingWindows().size(), 1u) << "covering twice makes one window a screen";
    auto black = manager.blankingWindowForScreen(tv);
    ASSERT_TRUE(black);
    EXPECT_EQ(black->frame(), CGRectMake(0, 0, 1920, 1080));
    EXPECT_FALSE(black->isHidden());
    EXPECT_FALSE(black->isUserInteractionEnabled());
    EXPECT_FALSE(manager.blankingWindowForScreen(UIScreen::mainScreen())) << "the main screen is never covered";
    EXPECT_FALSE(black->isKeyWindow());

    auto projector = UIScreen::connectScreen(CGSizeMake(1280, 720));
    EXPECT_TRUE(manager.blankingWindowForScreen(projector)) << "connected while covering: covered at once";
    UIScreen::disconnectScreen(projector);
    EXPECT_FALSE(manager.blankingWindowForScreen(projector));
    EXPECT_EQ(manager.blankingWindows().size(), 1u);

    manager.uncoverExternalDisplays();
    EXPECT_TRUE(manager.blankingWindows().empty());
    EXPECT_TRUE(black->isHidden());
    auto later = UIScreen::connectScreen(CGSizeMake(800, 600));
    EXPECT_FALSE(manager.blankingWindowForScreen(later)) << "after uncovering a new screen stays free";
}

TEST_F(ExternalDisplayManagerTest, BlackWindowsStayOffTheMainScreenAndGoWithTheManager) {
    auto tv = UIScreen::connectScreen(CGSizeMake(1920, 1080));
    UIWindowPtr black;
    {
        KZExternalDisplayManager manager;
        manager.coverExternalDisplays();
        black = manager.blankingWindowForScreen(tv);
        auto app = UIApplication::sharedApplication();
        EXPECT_EQ(app->beginTouchAtPoint(CGPointMake(10, 10)), nullptr) << "another screen's window takes no touch here";
        app->cancelTouch();
    }
    ASSERT_TRUE(black);
    EXPECT_TRUE(black->isHidden()) << "destruction uncovers";
}

}  // namespace
