/*
 * Checks where the sheet container ends up on a tablet screen of 768 points width, with and
 * without a keyboard, and that a screen presented in the default style leaves the window alone.
 * Keyboard changes are simulated by posting the notifications directly, so the tests drive the
 * same handlers as a real keyboard would.
 */
#include "app/UI/ViewController/KZModalPresentationFormSheetViewController.h"

#include <gtest/gtest.h>

#include "platform/uikit/ui_keyboard.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "platform/uikit/ui_screen.h"
#include "tests/support/ui_test_environment.h"

namespace {

// The frame travels as a string because the handler reads it back with CGRectFromString.
void postKeyboard(const char* name, const CGRect& frame) {
    NSNotificationCenter::defaultCenter().postNotificationName(name, Value(),
                                                               {{UIKeyboardFrameEndUserInfoKey, Value(NSStringFromCGRect(frame))}});
}

class FormSheetTest : public ::testing::Test {
protected:
    FormSheetTest() {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    // Members are built in declaration order, so the environment is in place before the window
    // asks for the main screen's bounds.
    UITestEnvironment environment{"form-sheet", UIUserInterfaceIdiom::Pad};
    std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
    UIWindowPtr window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
};

TEST_F(FormSheetTest, TheSheetStaysCentredInTheRoomTheKeyboardLeaves) {
    auto sheet = std::make_shared<KZModalPresentationFormSheetViewController>();
    auto navigation = UINavigationController::initWithRootViewController(sheet);
    navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
    root->presentViewController(navigation, false);
    // The navigation controller is what was presented, so its style and its superview are the ones
    // that count.
    EXPECT_EQ(sheet->formSheetViewController(), navigation);
    auto container = sheet->formSheetView();
    ASSERT_TRUE(container);
    // The bounds the view had when it loaded.
    EXPECT_EQ(sheet->formSheetBounds().size, UIScreen::mainScreen()->applicationFrame().size);

    sheet->setFormSheetBounds(CGRectMake(0, 0, 540, 600));
    // The application frame is y 20 to 1024: centred, the sheet's top is at 20 + (1004 - 600) / 2.
    EXPECT_EQ(container->frame(), CGRectMake(114, 222, 540, 600));
    // A keyboard that leaves 400 points: the sheet's top at the top of the free part.
    postKeyboard(UIKeyboardWillShowNotification, CGRectMake(0, 420, 768, 604));
    // The free height is 1004 - 604 = 400, less than the sheet's 600, so the sheet is pinned
    // instead of centred.
    EXPECT_EQ(sheet->keyboardFrame(), CGRectMake(0, 420, 768, 604));
    EXPECT_EQ(container->frame(), CGRectMake(114, 20, 540, 600));
    // A smaller sheet is centred in the free part.
    sheet->setFormSheetBounds(CGRectMake(0, 0, 540, 300), true);
    // The top is at 20 + (400 - 300) / 2 = 70. The frame already reads as the final one although
    // the change is animated.
    EXPECT_EQ(container->frame(), CGRectMake(114, 70, 540, 300));
    EXPECT_EQ(container->layer()->animationForKey("bounds")->duration(), 0.25);
    postKeyboard(UIKeyboardWillHideNotification, CGRectZero);
    EXPECT_EQ(sheet->keyboardFrame(), CGRectZero);
    // With the whole frame free again the top is at 20 + (1004 - 300) / 2 = 372, and the size of
    // 300 is kept.
    EXPECT_EQ(container->frame(), CGRectMake(114, 372, 540, 300));
    // Watching stops.
    sheet->observeNotifications(false);
    postKeyboard(UIKeyboardWillShowNotification, CGRectMake(0, 420, 768, 604));
    // The frame stays as the hide notification left it, since the handler no longer runs.
    EXPECT_EQ(sheet->keyboardFrame(), CGRectZero);
}

TEST_F(FormSheetTest, NothingMovesOutsideTheFormSheetStyle) {
    auto sheet = std::make_shared<KZModalPresentationFormSheetViewController>();
    root->presentViewController(sheet, false);
    // Here the superview is the window itself, which resizing and centring must leave untouched.
    EXPECT_EQ(sheet->formSheetView(), window);
    sheet->setFormSheetBounds(CGRectMake(0, 0, 100, 100));
    postKeyboard(UIKeyboardWillShowNotification, CGRectMake(0, 420, 768, 604));
    EXPECT_EQ(window->frame(), UIScreen::mainScreen()->bounds());
    EXPECT_EQ(sheet->view()->frame(), window->bounds());
}

}  // namespace
