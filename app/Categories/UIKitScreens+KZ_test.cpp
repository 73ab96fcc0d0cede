/*
 * Checks the helpers for the status bar, view controllers, collection views, labels and filled
 * images. The collection view and label tests rest on geometry worked out by hand from the sizes
 * they set, so changing a frame, inset, spacing or font size changes the expected results. The
 * label test also sets the system version through the fixture, because the helper's result depends
 * on it.
 */
#include <gtest/gtest.h>

#include "app/Categories/UIApplication+KZ.h"
#include "app/Categories/UICollectionView+KZ.h"
#include "app/Categories/UIImage+KZ.h"
#include "app/Categories/UILabel+KZ.h"
#include "app/Categories/UIViewController+KZ.h"
#include "platform/uikit/ui_screen.h"
#include "tests/support/ui_test_environment.h"

namespace {

class ScreenHelpersTest : public ::testing::Test {
protected:
    UITestEnvironment environment{"categories-screens"};
};

TEST_F(ScreenHelpersTest, StatusBarHeightIsTwentyInBothOrientations) {
    auto app = UIApplication::sharedApplication();
    auto root = std::make_shared<UIViewController>();
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    EXPECT_EQ(statusBarHeight(app), 20);
    app->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft);
    // Makes sure that the rotation happened; otherwise the next check would only repeat the
    // portrait one.
    ASSERT_EQ(app->statusBarOrientation(), UIInterfaceOrientationLandscapeLeft);
    EXPECT_EQ(statusBarHeight(app), 20);
    EXPECT_EQ(statusBarHeight(nullptr), 0);
}

TEST_F(ScreenHelpersTest, TopParentAndTopPresentedScreens) {
    auto root = std::make_shared<UIViewController>();
    auto child = std::make_shared<UIViewController>();
    auto grandchild = std::make_shared<UIViewController>();
    root->addChildViewController(child);
    child->addChildViewController(grandchild);
    // The climb has to pass the child and reach the outermost parent; a controller without a
    // parent is its own answer.
    EXPECT_EQ(topParentViewController(grandchild), root);
    EXPECT_EQ(topParentViewController(root), root);
    EXPECT_EQ(topPresentedViewController(root), root);
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto first = std::make_shared<UIViewController>();
    auto second = std::make_shared<UIViewController>();
    // Presented as a chain, root to first to second, so the helper must follow it to the end and
    // not stop at the first.
    root->presentViewController(first, false);
    first->presentViewController(second, false);
    EXPECT_EQ(topPresentedViewController(root), second);
    EXPECT_EQ(topPresentedViewController(nullptr), nullptr);
}

// Six items in each of two sections; at two items a line, each section takes three lines.
struct TwoSections : UICollectionViewDataSource {
    long numberOfSectionsInCollectionView(UICollectionView&) override { return 2; }
    long numberOfItemsInSection(UICollectionView&, long) override { return 6; }
    UICollectionViewCellPtr cellForItemAtIndexPath(UICollectionView&, const NSIndexPath&) override {
        return std::make_shared<UICollectionViewCell>();
    }
};

TEST_F(ScreenHelpersTest, LowestVisibleIndexPathKeepsToTheVisibleAreaAndTheFirstSection) {
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    // Of the 320 points, 300 remain between the section insets. Two items with their spacing take
    // 205, while three would need 310, hence the lines of two.
    layout->setItemSize({100, 50});
    layout->setMinimumInteritemSpacing(5);
    layout->setMinimumLineSpacing(5);
    layout->setSectionInset(UIEdgeInsetsMake(10, 10, 10, 10));
    auto source = std::make_shared<TwoSections>();
    auto view = std::make_shared<UICollectionView>(CGRectMake(0, 0, 320, 200), layout);
    view->setDataSource(source);
    // Lines of two: section 0 at y 10, 65, 120; section 1 from y 190. In view: y 106 to 306.
    view->setContentOffset({0, 106});
    view->layoutIfNeeded();
    EXPECT_EQ(view->indexPathsForVisibleItems().front(), (NSIndexPath{0, 2}));
    // Content y 106 to 306 less the insets of 10 starts at 116, and the line at 65 ends at 115,
    // just outside. The line at 120 starts with item 4. Without the layout the area starts at 106
    // and item 2 counts.
    EXPECT_EQ(lowestIndexPathForVisibleItems(*view), (NSIndexPath{0, 4}));  // the section inset hides line 2
    EXPECT_EQ(SharedCollectionViewUtils::lowestIndexPathForVisibleItems(*view, nullptr), (NSIndexPath{0, 2}));
    view->setContentInset(UIEdgeInsetsMake(30, 0, 0, 0));
    // The area now starts at 136: past the second line, but within the third, which spans 120 to
    // 170.
    EXPECT_EQ(SharedCollectionViewUtils::lowestIndexPathForVisibleItems(*view, nullptr), (NSIndexPath{0, 4}));
    // Only section 1 in the area: its first item, whatever the item numbers of section 0's cells.
    view->setContentInset(UIEdgeInsetsMake(100, 0, 0, 0));
    // With the start at 206, section 0 is out, and section 1's first line, 190 to 240, still
    // reaches in.
    EXPECT_EQ(SharedCollectionViewUtils::lowestIndexPathForVisibleItems(*view, nullptr), (NSIndexPath{1, 0}));
    // Far below the last line, which ends at 350, so no cell meets the area.
    view->setContentOffset({0, 2000});
    view->layoutIfNeeded();
    EXPECT_EQ(SharedCollectionViewUtils::lowestIndexPathForVisibleItems(*view, nullptr), std::nullopt);
}

TEST_F(ScreenHelpersTest, ClearSelectionDeselectsEverything) {
    auto source = std::make_shared<TwoSections>();
    auto view = std::make_shared<UICollectionView>(CGRectMake(0, 0, 320, 400), std::make_shared<UICollectionViewFlowLayout>());
    view->setDataSource(source);
    // Has to come before the selections, as a view with single selection would keep only one of
    // them.
    view->setAllowsMultipleSelection(true);
    view->layoutIfNeeded();
    view->selectItemAtIndexPath({0, 1}, false);
    view->selectItemAtIndexPath({1, 3}, false);
    ASSERT_EQ(view->indexPathsForSelectedItems().size(), 2u);
    clearSelection(*view);
    EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
    // The cell's own state is checked besides the view's list, since the two could disagree.
    EXPECT_FALSE(view->cellForItemAtIndexPath({0, 1})->isSelected());
    // The helper switches selection off for a moment and must leave it on.
    EXPECT_TRUE(view->allowsSelection());
}

TEST_F(ScreenHelpersTest, MultiLineLabelsShrinkTheirFontOnlyBeforeSeven) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 30));
    // Needed before each case, because the helper changes the label's font and the next case must
    // start from 20 points again.
    auto reset = [&] {
        label->setFont(UIFont::fontWithName("DINPro", 20));  // 10 points a character, 25 a line
        label->setText("aaaa bbbb cc");                       // two lines at 20 points
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumFontSize(10);
    };
    // At 20 points the text needs two lines, 50 high in a label of 30. At 17 it is 102 wide and
    // still wraps at a width of 100; at 16 it fits on one line.
    const struct {
        const char* version;
        double minimum;
        double size;
    } rows[] = {
        {"6.1", 10, 16},  // 16: "aaaa bbbb cc" is 96 points, one line of 20 points
        {"6.1", 18, 18},  // stops at the minimum: the last size tried
        {"6.1", 25, 20},  // already below the minimum: unchanged
        {"7.0", 10, 20},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.version) + " min " + std::to_string(row.minimum));
        environment.setSystemVersion(row.version);
        reset();
        // Set after the reset, which puts the minimum back to 10.
        label->setMinimumFontSize(row.minimum);
        adjustFontSizeToFitWidth(*label);
        EXPECT_EQ(label->font()->pointSize(), row.size);
    }
    // The last row left the version at 7.0, where the font stays unchanged anyway and the checks
    // below would prove nothing.
    environment.setSystemVersion("6.1");
    reset();
    // Four characters take 40 of the 100 points, so there is nothing to shrink.
    label->setText("fits");
    adjustFontSizeToFitWidth(*label);
    EXPECT_EQ(label->font()->pointSize(), 20);
    // The longer text shrank to 16 in the first row; with the label's own setting off it must stay
    // at 20.
    label->setAdjustsFontSizeToFitWidth(false);
    label->setText("aaaa bbbb cc");
    adjustFontSizeToFitWidth(*label);
    EXPECT_EQ(label->font()->pointSize(), 20);
}

TEST_F(ScreenHelpersTest, ColouredAndTransparentImages) {
    // The height of 1.5 is rounded up to 2 whole pixels.
    auto image = coloredImage(UIColor::redColor(), {2, 1.5});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 2u);
    EXPECT_EQ(image->pixelHeight(), 2u);
    EXPECT_EQ(image->scale(), 1.0);
    EXPECT_EQ(std::vector<std::uint8_t>(image->rgbaPixels().begin(), image->rgbaPixels().begin() + 4),
              (std::vector<std::uint8_t>{255, 0, 0, 255}));
    auto clear = transparentImageWithSize({1, 1});
    ASSERT_TRUE(clear);
    // Byte 3 is the first pixel's alpha.
    EXPECT_EQ(clear->rgbaPixels()[3], 0);
    EXPECT_EQ(coloredImage(UIColor::redColor(), {0, 5}), nullptr);
}

}  // namespace
