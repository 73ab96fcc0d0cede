// One picture of a Kaldor file with Vistrel video, through the container reader and the real
// Vistrel renderer in the decode pipeline.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/site/color_func_access.h"
#include "framework/startup/framework_components.h"
#include "framework/thumbnail/get_thumbnail.h"
#include "tests/support/kaldor_writer.h"
#include "tests/support/vistrel/vistrel_encoder.h"
#include "tests/support/vistrel_packets.h"

namespace {

using vistrel_writer::VistrelEncodedPicture;
using vistrel_writer::VistrelEncoder;
using vistrel_writer::VistrelEncoderPicture;
using vistrel_writer::VistrelEncoderSettings;
using vistrel_writer::VistrelModelPicture;

constexpr int kMovieWidth = 64;
constexpr int kMovieHeight = 48;
constexpr int kMoviePictures = 10;
constexpr uint32_t kMovieFrameMs = 100;

// The movie's pictures as the caller receives them: the encoder's reconstruction converted by
// the framework's converter to RGB32, in red, green, blue order.
std::vector<std::vector<uint8_t>>& MoviePictures()
{
    static std::vector<std::vector<uint8_t>> pictures;
    return pictures;
}

std::vector<uint8_t> MoviePictureAsDelivered(const VistrelModelPicture& picture)
{
    std::vector<uint8_t> i420 = picture.y.samples;
    i420.insert(i420.end(), picture.u.samples.begin(), picture.u.samples.end());
    i420.insert(i420.end(), picture.v.samples.begin(), picture.v.samples.end());
    std::vector<uint8_t> rgb(kMovieWidth * kMovieHeight * 4);
    ColorFuncAccess access(nullptr);
    access.InitColorConverter();
    access.ColorConvert(CID_RGB32, rgb.data(), kMovieWidth, kMovieHeight, kMovieWidth * 4, 0, 0, kMovieWidth, kMovieHeight, CID_I420,
                        i420.data(), kMovieWidth, kMovieHeight, kMovieWidth, 0, 0, kMovieWidth, kMovieHeight);
    for (size_t i = 0; i < rgb.size(); i += 4)
        std::swap(rgb[i], rgb[i + 2]);
    return rgb;
}

// Ten flat pictures of rising luma, 100 ms apart, an I picture every five, each frame's
// segments in packets of their own, the I pictures in the index.
const std::string& Movie()
{
    static const std::string path = [] {
        VistrelEncoderSettings settings;
        settings.procedural = true;
        settings.width = kMovieWidth;
        settings.height = kMovieHeight;
        VistrelEncoder encoder(settings);
        KaldorFileWriter writer;
        KaldorMdprFields video = KaldorVideoStream(0, kMoviePictures * kMovieFrameMs);
        KaldorVideoHeaderFields vido;
        vido.codec = "TW40";
        vido.width = kMovieWidth;
        vido.height = kMovieHeight;
        vido.framesPerSecond = (1000 / kMovieFrameMs) << 16;
        vido.privateData = std::make_pair(0u, 0x40000000u);
        video.typeSpecific = KaldorVideoHeader(vido);
        writer.streams.push_back({video, true});
        for (int n = 0; n < kMoviePictures; ++n) {
            VistrelModelPicture source(kMovieWidth, kMovieHeight);
            std::fill(source.y.samples.begin(), source.y.samples.end(), uint8_t(40 + 16 * n));
            std::fill(source.u.samples.begin(), source.u.samples.end(), uint8_t(128));
            std::fill(source.v.samples.begin(), source.v.samples.end(), uint8_t(128));
            const bool key = n % 5 == 0;
            VistrelEncoderPicture script;
            script.picType = key ? 0 : 1;
            script.temporalRef = uint32_t(n);
            script.source = &source;
            const VistrelEncodedPicture picture = encoder.encode(script);
            MoviePictures().push_back(MoviePictureAsDelivered(picture.expected));
            std::vector<uint32_t> offsets;
            for (const auto& segment : picture.frame.segments)
                offsets.push_back(segment.offset);
            for (const VistrelBytes& piece : VistrelSplitFrameAt(picture.frame.data, offsets, uint8_t(n), false))
                writer.packets.push_back(KaldorPacketOf(0, uint32_t(n) * kMovieFrameMs, key ? 2 : 0, 0, piece));
        }
        const auto folder = std::filesystem::path(testing::TempDir()) / ("mirovo_kaldor_thumbnail_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        const auto file = folder / "numbered.kd";
        const KaldorByteVector bytes = writer.Write();
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }();
    return path;
}

class KaldorThumbnailTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QZInstallFrameworkComponents(); }
};

TEST_F(KaldorThumbnailTest, APictureIsTheIndexedKeyFrameAtOrBeforeTheTime)
{
    ASSERT_FALSE(Movie().empty());
    struct Case {
        unsigned timeMs;
        int picture;
    };
    for (const Case& c : {Case{0, 0}, Case{300, 0}, Case{700, 5}, Case{950, 5}}) {
        char* pixels = nullptr;
        int width = 0, height = 0, bits = 0;
        unsigned time = 0, duration = 0;
        ASSERT_EQ(getThumbnail(Movie().c_str(), c.timeMs, &pixels, &width, &height, &bits, &time, &duration), QZR_OK)
            << c.timeMs;
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(width, kMovieWidth);
        EXPECT_EQ(height, kMovieHeight);
        EXPECT_EQ(bits, 32);
        EXPECT_EQ(time, uint32_t(c.picture) * kMovieFrameMs) << c.timeMs;
        EXPECT_EQ(duration, kMoviePictures * kMovieFrameMs);
        const std::vector<uint8_t> got(pixels, pixels + size_t(width) * size_t(height) * 4);
        EXPECT_TRUE(got == MoviePictures()[c.picture]) << c.timeMs << ": first pixel " << int(got[0]) << " against "
                                                  << int(MoviePictures()[c.picture][0]);
        std::free(pixels);
    }
}

}  // namespace
