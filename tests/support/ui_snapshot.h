#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/graphics/cg_image_encoding.h"
#include "platform/graphics/ca_animation.h"
#include "platform/graphics/cg_rgba_pixels.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_modal_panel.h"
#include "platform/uikit/ui_screen_renderer.h"
#include "platform/uikit/ui_view.h"

// Screens drawn by tests: each picture is also written as a PNG to the "screens" folder of the test's
// working folder (the test executable's build folder under ctest), named for the suite, the test and
// the given name, so that developers can look at them. Link the test with platform_uikit.

inline std::string UISnapshotWritePNG(const UIRenderedPicture& picture, const std::string& name) {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string fileName = test ? std::string(test->test_suite_name()) + "." + test->name() + "." + name : name;
    for (char& c : fileName)
        if (c == '/' || c == ' ') c = '_';
    const std::filesystem::path folder = std::filesystem::current_path() / "screens";
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / (fileName + ".png");
    auto image = CGImageCreateWithRGBAPixels(picture.rgba, picture.width, picture.height);
    auto png = image ? CGImageCreatePNGData(*image) : std::nullopt;
    EXPECT_TRUE(png.has_value()) << "the picture " << name << " could not be encoded";
    if (!png) return {};
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    return path.string();
}

// The time at which every animation of the layer tree that ends has ended (never before now), so that a
// picture shows the screen as it settles without waiting for it.
inline double UISettledTime(const CALayer& layer, double time) {
    for (const std::string& key : layer.animationKeys()) {
        const CAAnimationPtr animation = layer.animationForKey(key);
        const double repeats = std::max(1.0, animation->repeatCount());
        if (std::isfinite(repeats)) time = std::max(time, animation->beginTime() + animation->duration() * repeats);
    }
    for (const auto& sublayer : layer.sublayers()) time = UISettledTime(*sublayer, time);
    return time;
}

inline double UISettledScreenTime() {
    double time = CACurrentMediaTime();
    for (const auto& window : UIApplication::sharedApplication()->windows()) time = UISettledTime(*window->layer(), time);
    for (const auto& panel : UIModalPanelsOnScreen()) time = UISettledTime(*panel->layer(), time);
    return time;
}

// Draws the view at the scale as it settles, writes it and returns its pixels.
inline UIRenderedPicture UISnapshotView(UIView& view, double scale, const std::string& name) {
    UIRenderedPicture picture = UIRenderView(view, scale, UISettledTime(*view.layer(), CACurrentMediaTime()));
    UISnapshotWritePNG(picture, name);
    return picture;
}

// Draws the whole screen (every shown window) at the scale as it settles, writes it and returns its pixels.
inline UIRenderedPicture UISnapshotScreen(double scale, const std::string& name) {
    UIScreenRenderer renderer(scale);
    renderer.renderFrameAtTime(UISettledScreenTime());
    UIRenderedPicture picture = renderer.picture();
    UISnapshotWritePNG(picture, name);
    return picture;
}
