// One picture of a Kaldor file with Vistrel video, through the container reader and the real
// Vistrel renderer in the decode pipeline.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/site/color_func_access.h"
#include "framework/startup/framework_components.h"
#include "framework/thumbnail/get_thumbnail.h"
#include "tests/support/vistrel/numbered_kaldor_movie.h"

namespace {

// A picture as the caller receives it: converted by the framework's converter to RGB32, in red,
// green, blue order.
std::vector<uint8_t> AsDelivered(const vistrel_writer::VistrelModelPicture& picture)
{
    constexpr int width = kNumberedKaldorWidth;
    constexpr int height = kNumberedKaldorHeight;
    // The three planes are laid end to end, Y, U, then V, as the converter is told to read them.
    // The pitch passed equals the width, so the planes must have no padding at the row ends.
    std::vector<uint8_t> i420 = picture.y.samples;
    i420.insert(i420.end(), picture.u.samples.begin(), picture.u.samples.end());
    i420.insert(i420.end(), picture.v.samples.begin(), picture.v.samples.end());
    std::vector<uint8_t> rgb(width * height * 4);
    ColorFuncAccess access(nullptr);
    access.InitColorConverter();
    access.ColorConvert(CID_RGB32, rgb.data(), width, height, width * 4, 0, 0, width, height, CID_I420, i420.data(),
                        width, height, width, 0, 0, width, height);
    // Turns the converter's blue-first pixels into the red-first order that getThumbnail delivers.
    for (size_t i = 0; i < rgb.size(); i += 4)
        std::swap(rgb[i], rgb[i + 2]);
    return rgb;
}

class KaldorThumbnailTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QZInstallFrameworkComponents(); }
};

TEST_F(KaldorThumbnailTest, APictureIsTheIndexedKeyFrameAtOrBeforeTheTime)
{
    const std::string& path = numberedKaldorMoviePath();
    ASSERT_FALSE(path.empty());
    struct Case {
        unsigned timeMs;
        int picture;
    };
    // Only pictures 0 and 5 are expected: 300 falls back to 0, while 500, 700 and 950 all give 5,
    // so a later time changes the picture only when it reaches the next indexed key frame.
    for (const Case& c : {Case{0, 0}, Case{300, 0}, Case{500, 5}, Case{700, 5}, Case{950, 5}}) {
        char* pixels = nullptr;
        int width = 0, height = 0, bits = 0;
        unsigned time = 0, duration = 0;
        ASSERT_EQ(getThumbnail(path.c_str(), c.timeMs, &pixels, &width, &height, &bits, &time, &duration), QZR_OK)
            << c.timeMs;
        // Stops the test here, as the copy below would read through the pointer.
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(width, kNumberedKaldorWidth);
        EXPECT_EQ(height, kNumberedKaldorHeight);
        EXPECT_EQ(bits, 32);
        // The time reported belongs to the picture, not to the request: 700 gives five frame
        // lengths, the same as 500.
        EXPECT_EQ(time, uint32_t(c.picture) * kNumberedKaldorFrameMs) << c.timeMs;
        EXPECT_EQ(duration, kNumberedKaldorPictures * kNumberedKaldorFrameMs);
        // Copied so that the block can be compared as a vector, size included.
        const std::vector<uint8_t> got(pixels, pixels + size_t(width) * size_t(height) * 4);
        EXPECT_TRUE(got == AsDelivered(numberedKaldorMoviePictures()[c.picture])) << c.timeMs;
        std::free(pixels);
    }
}

}  // namespace
