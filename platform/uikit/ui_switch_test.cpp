/*
 * Checks the switch by tapping at points through the shared application and by reading colours out
 * of a rendered picture, then checks a gradient layer's colours and a layer's keyed objects. The
 * tap test needs its view in a window; the drawing tests lay out or render a canvas that is in
 * none.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/ca_gradient_layer.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_switch.h"
#include "platform/uikit/ui_window.h"
#include "tests/support/ui_snapshot.h"
#include "tests/support/ui_test_environment.h"

// The on/off switch and the gradient layer: what a tap does, what code does, and how both are drawn.
namespace {

class SwitchTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no test sees the environment of another.
    UITestEnvironment environment{"uikit-switch"};
};

TEST_F(SwitchTest, ATapTurnsItOverAndTellsCodeSetsSilently) {
    auto canvas = std::make_shared<UIView>(CGRectMake(0, 0, 200, 100));
    // The frame asks for 10 by 10, yet the size expected below is 51 by 31: the switch keeps its
    // own size.
    auto toggle = std::make_shared<UISwitch>(CGRectMake(20, 20, 10, 10));
    canvas->addSubview(toggle);
    auto window = UITestEnvironment::showInWindow(canvas);
    EXPECT_EQ(toggle->frame().size.width, 51);
    EXPECT_EQ(toggle->frame().size.height, 31);
    std::vector<bool> changes;
    toggle->addAction([&](UIControl& sender, UIEvent*) { changes.push_back(static_cast<UISwitch&>(sender).isOn()); },
                      UIControlEventValueChanged);

    auto app = UIApplication::sharedApplication();
    app->tapAtPoint({40, 35});
    EXPECT_TRUE(toggle->isOn());
    app->tapAtPoint({40, 35});
    EXPECT_FALSE(toggle->isOn());
    toggle->setOn(true, true);
    toggle->setOn(true, false);
    // The two taps give true, then false. The setOn calls, animated or not, must add no third
    // entry.
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));

    // The switch is still on from setOn, so a tap that got through would turn it off and fail the
    // check.
    toggle->setEnabled(false);
    app->tapAtPoint({40, 35});
    EXPECT_TRUE(toggle->isOn()) << "a disabled switch ignores taps";
}

TEST_F(SwitchTest, OnAndOffAreDrawnWithTheKnobAtEitherEnd) {
    auto canvas = std::make_shared<UIView>(CGRectMake(0, 0, 200, 60));
    canvas->setBackgroundColor(UIColor::whiteColor());
    auto off = std::make_shared<UISwitch>(CGRectMake(10, 10, 0, 0));
    auto on = std::make_shared<UISwitch>(CGRectMake(100, 10, 0, 0));
    on->setOn(true);
    canvas->addSubview(off);
    canvas->addSubview(on);
    canvas->layoutIfNeeded();
    on->layoutIfNeeded();
    off->layoutIfNeeded();
    // Knob frames are in the switch's own coordinates, 0 to 51 across, so the same limits serve
    // both switches wherever they lie.
    EXPECT_LT(off->knobView()->frame().origin.x, 10);
    EXPECT_GT(on->knobView()->frame().origin.x, 20);
    const UIRenderedPicture picture = UISnapshotView(*canvas, 2, "switches");
    const auto green = picture.pixelAtPoint(108, 25);   // the on track, left of its knob
    const auto grey = picture.pixelAtPoint(56, 25);     // the off track, right of its knob
    EXPECT_GT(green[1], green[0] + 60);
    // Near equal red and green mean grey, and the limit of 240 tells the track from the white
    // canvas.
    EXPECT_NEAR(grey[0], grey[1], 4);
    EXPECT_LT(grey[0], 240);
}

TEST_F(SwitchTest, AGradientLayerRunsFromItsFirstColourToItsLast) {
    auto canvas = std::make_shared<UIView>(CGRectMake(0, 0, 40, 100));
    canvas->setBackgroundColor(UIColor::whiteColor());
    auto gradient = std::make_shared<CAGradientLayer>();
    gradient->setFrame(CGRectMake(0, 0, 40, 100));
    gradient->setColors({CGColorCreate(1, 0, 0, 1), CGColorCreate(0, 0, 1, 1)});
    canvas->layer()->insertSublayer(gradient, 0);
    const UIRenderedPicture picture = UISnapshotView(*canvas, 1, "gradient");
    const auto top = picture.pixelAtPoint(20, 2);
    const auto middle = picture.pixelAtPoint(20, 50);
    const auto bottom = picture.pixelAtPoint(20, 97);
    EXPECT_GT(top[0], 240);
    EXPECT_LT(top[2], 15);
    EXPECT_GT(bottom[2], 240);
    EXPECT_LT(bottom[0], 15);
    // Halfway down, red and blue are each about half of 255, so 116 to 140 passes.
    EXPECT_NEAR(middle[0], 128, 12);
    EXPECT_NEAR(middle[2], 128, 12);
}

TEST_F(SwitchTest, ALayerKeepsObjectsUnderKeysUntilCleared) {
    CALayer layer;
    auto kept = std::make_shared<CAGradientLayer>();
    layer.setObjectForKey(kept, "gradient.layer");
    EXPECT_EQ(layer.objectForKey("gradient.layer"), kept);
    EXPECT_EQ(layer.objectForKey("other"), nullptr);
    layer.setObjectForKey(nullptr, "gradient.layer");
    EXPECT_EQ(layer.objectForKey("gradient.layer"), nullptr);
}

}  // namespace
