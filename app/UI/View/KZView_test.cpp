/*
 * Checks KZView's rotation and tablet insets under a simulated device and system version, and the
 * view lookup of KZNibUtils with layouts registered by the test itself.
 */
#include "app/UI/View/KZView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/UI/View/KZNibUtils.h"
#include "tests/support/ui_test_environment.h"

namespace {

class KZViewTest : public ::testing::Test {
protected:
    // A member of the fixture, so each test gets a new environment.
    UITestEnvironment environment{"kz-view"};
};

TEST_F(KZViewTest, RotationInDegrees) {
    auto view = std::make_shared<KZView>(CGRectMake(0, 0, 100, 50));
    view->setRotationAngle(90);
    EXPECT_EQ(view->rotationAngle(), 90);
    // For 90 degrees b is the sine, 1, and a the cosine, 0; the tolerance absorbs rounding in the
    // conversion to radians.
    EXPECT_NEAR(view->transform().b, 1, 1e-12);
    EXPECT_NEAR(view->transform().a, 0, 1e-12);
    view->setRotationAngle(std::nullopt);
    EXPECT_TRUE(CGAffineTransformIsIdentity(view->transform()));
}

TEST_F(KZViewTest, TheInsetStringMovesAndGrowsTheFrameOnlyOnTheTabletFromSeven) {
    // The insets read top, left, bottom, right: "{10, 20, 0, 0}" moves (10, 10) to (30, 20), and
    // "{0, 0, 5, -10}" turns 100 by 50 into 90 by 55. The last two cases miss the version or the
    // idiom and keep their frame.
    const struct {
        UIUserInterfaceIdiom idiom;
        const char* version;
        const char* insets;
        CGRect frame;
    } cases[] = {
        {UIUserInterfaceIdiom::Pad, "7.0", "{10, 20, 0, 0}", CGRectMake(30, 20, 100, 50)},
        {UIUserInterfaceIdiom::Pad, "7.1", "{0, 0, 5, -10}", CGRectMake(10, 10, 90, 55)},
        {UIUserInterfaceIdiom::Pad, "6.1", "{10, 20, 0, 0}", CGRectMake(10, 10, 100, 50)},
        {UIUserInterfaceIdiom::Phone, "7.0", "{10, 20, 0, 0}", CGRectMake(10, 10, 100, 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.insets);
        // Both must be set before the inset, as the setter reads them when called.
        environment.setIdiom(c.idiom);
        environment.setSystemVersion(c.version);
        auto view = std::make_shared<KZView>(CGRectMake(10, 10, 100, 50));
        view->setInsetForiPad7xAndLaterString(c.insets);
        EXPECT_EQ(view->insetForiPad7xAndLaterString(), c.insets);
        EXPECT_EQ(view->frame(), c.frame);
    }
}

TEST_F(KZViewTest, NibUtilsAnswerTheLayoutsFirstTopLevelView) {
    UINib::registerNib("TwoViews", [](const NSObjectPtr&, const ValueDictionary&) {
        return std::vector<NSObjectPtr>{std::make_shared<KZView>(CGRectMake(0, 0, 5, 5)), std::make_shared<UIView>()};
    });
    UINib::registerNib("NoView", [](const NSObjectPtr&, const ValueDictionary&) {
        return std::vector<NSObjectPtr>{std::make_shared<NSObject>()};
    });
    auto view = KZNibUtils::topLevelViewFromNib("TwoViews", nullptr);
    // Only the first of the two views is a KZView, so the cast tells which one came back.
    EXPECT_TRUE(std::dynamic_pointer_cast<KZView>(view));
    EXPECT_EQ(KZNibUtils::topLevelViewFromNib("NoView", nullptr), nullptr);
    EXPECT_EQ(KZNibUtils::topLevelViewFromNib("Missing", nullptr), nullptr);
    UINib::unregisterNib("TwoViews");
    UINib::unregisterNib("NoView");
}

}  // namespace
