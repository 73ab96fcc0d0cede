#include "app/AppearanceManager/KZAppearanceManager.h"

#include <gtest/gtest.h>

#include "platform/uikit/ui_table_view_cell.h"
#include "tests/support/ui_test_environment.h"

namespace {

class AppearanceTest : public ::testing::Test {
protected:
    ~AppearanceTest() override { UITableViewHeaderFooterView::appearance()->reset(); }
    UITestEnvironment environment{"appearance"};
};

bool sameColor(const UIColorPtr& color, double r, double g, double b, double a) {
    return color && *color == UIColor(r, g, b, a);
}

TEST_F(AppearanceTest, ColoursAndFonts) {
    EXPECT_TRUE(sameColor(KZAppearanceManager::KZBlueColor(), 0, 161.0 / 255, 1, 1));
    EXPECT_TRUE(sameColor(KZAppearanceManager::selectedTextColor(), 0, 161.0 / 255, 1, 1));
    EXPECT_TRUE(sameColor(KZAppearanceManager::KZDarkGrayColor(), 55.0 / 255, 55.0 / 255, 55.0 / 255, 0.8));
    EXPECT_TRUE(sameColor(KZAppearanceManager::tableBackgroundColor(), 0.92, 0.92, 0.92, 1));
    EXPECT_TRUE(sameColor(KZAppearanceManager::tableHeaderFooterViewTinColor(), 235.0 / 255, 235.0 / 255, 235.0 / 255, 1));
    EXPECT_EQ(*KZAppearanceManager::tableCellFont(), UIFont("DINPro", 17));
    EXPECT_EQ(*KZAppearanceManager::defaultFontWithSize(12), UIFont("DINPro", 12));
    EXPECT_EQ(*KZAppearanceManager::defaultBoldFontWithSize(12), UIFont("DINPro-Medium", 12));
}

TEST_F(AppearanceTest, StateTables) {
    const struct {
        UIControlState state;
        UIColorPtr text;
        bool background;
    } rows[] = {
        {UIControlStateNormal, UIColor::darkGrayColor(), true},
        {UIControlStateHighlighted, KZAppearanceManager::KZBlueColor(), false},
        {UIControlStateDisabled, UIColor::lightGrayColor(), true},
        {UIControlStateSelected, KZAppearanceManager::KZBlueColor(), false},
        {UIControlStateSelected | UIControlStateHighlighted, nullptr, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        EXPECT_TRUE(UIColorsEqual(KZAppearanceManager::tableCellTextColorForState(row.state), row.text));
        auto background = KZAppearanceManager::roundedButtonBackgroundForState(row.state);
        ASSERT_EQ(background != nullptr, row.background);
        if (background) {
            EXPECT_TRUE(background->isResizable());
            EXPECT_EQ(background->capInsets(), UIEdgeInsetsMake(0, 13, 0, 13));
        }
    }
    auto manager = KZAppearanceManager::sharedManager();
    const auto deleteNormal = UIImage::imageNamed("deleteButton_n");
    const auto deleteHighlighted = UIImage::imageNamed("deleteButton_h");
    ASSERT_TRUE(deleteNormal && deleteHighlighted);
    EXPECT_EQ(manager->deleteButtonImageForState(UIControlStateHighlighted | UIControlStateSelected)->rgbaPixels(),
              deleteHighlighted->rgbaPixels());
    EXPECT_EQ(manager->deleteButtonImageForState(UIControlStateSelected)->rgbaPixels(), deleteNormal->rgbaPixels());
    EXPECT_EQ(manager->toggleNumberOfCellsImageForType(0)->rgbaPixels(), UIImage::imageNamed("expand_n")->rgbaPixels());
    EXPECT_EQ(manager->toggleNumberOfCellsImageForType(-3)->rgbaPixels(), UIImage::imageNamed("retract_n")->rgbaPixels());
}

TEST_F(AppearanceTest, HeaderViewsAreTintedFromSeven) {
    for (const char* version : {"6.1", "7.0"}) {
        SCOPED_TRACE(version);
        UITableViewHeaderFooterView::appearance()->reset();
        environment.setSystemVersion(version);
        auto before = std::make_shared<UITableViewHeaderFooterView>();
        KZAppearanceManager::customizeAppAppearance();
        auto later = std::make_shared<UITableViewHeaderFooterView>();
        const bool tinted = std::string(version) == "7.0";
        EXPECT_EQ(UIColorsEqual(later->tintColor(), KZAppearanceManager::tableHeaderFooterViewTinColor()), tinted);
        EXPECT_TRUE(UIColorsEqual(before->tintColor(), UIColor::systemTintColor()));
    }
}

TEST_F(AppearanceTest, ShadowOnAView) {
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 50, 50));
    view->setClipsToBounds(true);
    KZAppearanceManager::sharedManager()->applyShadowOnView(view, CGSize{0, 3}, CGRectMake(0, 0, 50, 40),
                                                            UIColor::blackColor());
    const auto& layer = view->layer();
    EXPECT_EQ(layer->shadowOpacity(), 0.6);
    EXPECT_EQ(layer->shadowOffset(), (CGSize{0, 3}));
    EXPECT_EQ(layer->shadowRadius(), 2);
    EXPECT_FALSE(layer->masksToBounds());
    EXPECT_EQ(*layer->shadowColor(), (CGColor{0, 0, 0, 1}));
    EXPECT_EQ(CGPathGetBoundingBox(layer->shadowPath()), CGRectMake(0, 0, 50, 40));
}

}  // namespace
