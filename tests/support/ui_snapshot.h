#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/graphics/cg_image_encoding.h"
#include "platform/graphics/cg_rgba_pixels.h"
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

// Draws the view at the scale, writes it and returns its pixels.
inline UIRenderedPicture UISnapshotView(UIView& view, double scale, const std::string& name) {
    UIRenderedPicture picture = UIRenderView(view, scale);
    UISnapshotWritePNG(picture, name);
    return picture;
}

// Draws the whole screen (every shown window) at the scale, writes it and returns its pixels.
inline UIRenderedPicture UISnapshotScreen(double scale, const std::string& name) {
    UIScreenRenderer renderer(scale);
    renderer.renderFrame();
    UIRenderedPicture picture = renderer.picture();
    UISnapshotWritePNG(picture, name);
    return picture;
}
