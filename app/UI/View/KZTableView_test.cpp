/*
 * Checks the table's no-content message and the highlighted cell's choice of image and text
 * colour. The message test runs in a key window, since its taps have to reach the message by hit
 * testing, and it lays the window out before measuring. The cell test needs no window: it sets
 * states directly and reads the image and colour after each change.
 */
#include "app/UI/View/KZTableView.h"

#include <gtest/gtest.h>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/UI/View/KZHighlightedTextCell.h"
#include "platform/uikit/ui_screen.h"
#include "tests/support/ui_test_environment.h"

namespace {

class TableWidgetsTest : public ::testing::Test {
protected:
    UITestEnvironment environment{"ui-table-widgets"};
};

// Counts taps, so a tap beside the message can be seen to add nothing.
struct TapCounter : KZTableViewDelegate {
    void onNoContentViewTapped() override { ++taps; }
    int taps = 0;
};

TEST_F(TableWidgetsTest, NoContentMessageIsMadeCentredTappableAndRemoved) {
    auto table = std::make_shared<KZTableView>(CGRectMake(0, 0, 320, 400), UITableViewStylePlain);
    table->setNoContentText("");
    EXPECT_FALSE(table->hasNoContentView());

    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->addSubview(table);
    window->makeKeyAndVisible();
    auto delegate = std::make_shared<TapCounter>();
    table->setKzDelegate(delegate);
    table->setNoContentText("Nothing here");
    ASSERT_TRUE(table->hasNoContentView());
    // A copy and not a reference: the table resets its own pointer when the text is cleared, and
    // the old view must stay alive to be compared with its successor.
    const UIViewPtr message = table->noContentView();
    EXPECT_EQ(message->superview(), table);
    window->layoutAndDisplayIfNeeded();
    // One line of the text in the regular app font at 17 points, as measured.
    const UIFontPtr font = table->noContentLabel()->font();
    const CGSize line = CGSizeMake(font->widthOfText("Nothing here"), font->lineHeight());
    EXPECT_EQ(table->noContentLabel()->frame(), (CGRect{CGPointZero, line}));
    EXPECT_EQ(message->frame().size, line);
    // The middle of the 320 x 400 table. The table lies at the window's origin, so the same point
    // serves for the tap.
    EXPECT_EQ(message->center(), CGPointMake(160, 200));

    UIApplication::sharedApplication()->tapAtPoint(CGPointMake(160, 200));
    EXPECT_EQ(delegate->taps, 1);
    // Inside the table but far from the message, which covers just its line of text.
    UIApplication::sharedApplication()->tapAtPoint(CGPointMake(10, 390));
    EXPECT_EQ(delegate->taps, 1);

    // Clearing removes the view; the next text gets a new view with the same label.
    const KZUILabelPtr label = table->noContentLabel();
    table->setNoContentText("");
    EXPECT_FALSE(table->hasNoContentView());
    EXPECT_EQ(message->superview(), nullptr);
    table->setNoContentText("Still nothing");
    EXPECT_NE(table->noContentView(), message);
    EXPECT_EQ(table->noContentLabel(), label);
    EXPECT_EQ(label->superview(), table->noContentView());
}

TEST_F(TableWidgetsTest, HighlightedCellFollowsItsStateWithTheNormalImageStandingIn) {
    // 2 x 2 pixels of four bytes make the 16 bytes; the cell is checked by image identity, not by
    // content.
    auto normal = std::make_shared<UIImage>(2, 2, std::vector<std::uint8_t>(16, 0));
    auto selected = std::make_shared<UIImage>(2, 2, std::vector<std::uint8_t>(16, 255));
    KZHighlightedTextCell cell(UITableViewCellStyleDefault, "cell");
    cell.setImage(normal, UIControlStateNormal);
    cell.setImage(selected, UIControlStateSelected);
    // The highlighted state has no image of its own, yet the cell below shows the normal one: the
    // fallback belongs to the display, not to this lookup.
    EXPECT_EQ(cell.imageForState(UIControlStateHighlighted), nullptr);

    cell.setHighlighted(true, false);
    EXPECT_EQ(cell.imageView()->image(), normal);
    EXPECT_TRUE(UIColorsEqual(cell.textLabel()->textColor(), KZAppearanceManager::KZBlueColor()));

    // Selected before the highlight ends, so the last change leaves selection alone in force: its
    // own image, with the text still blue.
    cell.setSelected(true, false);
    cell.setHighlighted(false, false);
    EXPECT_EQ(cell.imageView()->image(), selected);
    EXPECT_TRUE(UIColorsEqual(cell.textLabel()->textColor(), KZAppearanceManager::KZBlueColor()));

    cell.setSelected(false, false);
    cell.setHighlighted(false, false);
    EXPECT_EQ(cell.imageView()->image(), normal);
    EXPECT_TRUE(UIColorsEqual(cell.textLabel()->textColor(), UIColor::darkGrayColor()));

    // A removed image leaves the state without one.
    cell.setImage(nullptr, UIControlStateNormal);
    // With the normal image gone the highlighted state has nothing to fall back on, and the
    // selected image, though still set, must not stand in.
    cell.setHighlighted(true, false);
    EXPECT_EQ(cell.imageView()->image(), nullptr);
}

}  // namespace
