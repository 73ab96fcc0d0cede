/*
 * Checks reading and writing of image files through real files and through bytes altered in
 * memory. The parameterised test takes each format through the whole path: recognition, size, full
 * decode and thumbnail. The others cover scaled JPEG decoding, input that must give no picture,
 * and encoding followed by decoding. Fixture files go into one folder per process, so tests
 * sharing it use different file names.
 */
#include "platform/graphics/cg_image_source.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/foundation/file_io.h"
#include "platform/graphics/cg_image_encoding.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/process_temporary_paths.h"

namespace {

// The static makes the folder once; later calls return the same path.
std::string folder() {
    static const std::string path = processTemporaryFolder("cg-image-source").string();
    return path;
}

// An unreadable file gives empty data instead of stopping here.
NSData contentsOf(const std::string& path) { return readFileContents(path).value_or(NSData{}); }

// {0, 0} stands for missing properties, so a failed header read shows up as a size mismatch in the
// comparison.
std::pair<std::int64_t, std::int64_t> pixelSize(const CGImageSourceRef& source) {
    const ValueDictionary properties = CGImageSourceCopyPropertiesAtIndex(source, 0);
    auto width = properties.find(kCGImagePropertyPixelWidth);
    auto height = properties.find(kCGImagePropertyPixelHeight);
    if (width == properties.end() || height == properties.end()) return {0, 0};
    return {width->second.integerValue(), height->second.integerValue()};
}

// The source code consults only the maximum size; the second option is passed along as a caller
// would do.
ValueDictionary thumbnailOf(double side) {
    return {{kCGImageSourceThumbnailMaxPixelSize, Value(side)}, {kCGImageSourceCreateThumbnailFromImageIfAbsent, Value(true)}};
}

struct FormatCase {
    const char* fileName;
    CGImageSourceType type;
};

class ImageSourceFormats : public testing::TestWithParam<FormatCase> {};

// Every format is known by its content, whatever the file is called, and decodes at its size.
TEST_P(ImageSourceFormats, DecodesByContentAtItsSizeAndScalesThumbnailsDown) {
    const std::string path = folder() + "/" + GetParam().fileName;
    const std::string ext = std::filesystem::path(path).extension().string();
    // An empty result from either writer counts as a failed fixture and ends the test before the
    // copy.
    ASSERT_FALSE((ext == ".jpg" || ext == ".png") ? writeTestImage(path, 120, 90).empty()
                                                   : writeImageWithFFmpeg(path, 120, 90).empty());
    // The added extension fits none of the formats, so only the content can lead to the right
    // type.
    const std::string misnamed = path + ".bin";
    std::filesystem::copy_file(path, misnamed, std::filesystem::copy_options::overwrite_existing);
    CGImageSourceRef source = CGImageSourceCreateWithURL(NSURL::fileURLWithPath(misnamed));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), GetParam().type);
    EXPECT_EQ(pixelSize(source), std::make_pair(std::int64_t{120}, std::int64_t{90}));
    CGImageRef full = CGImageSourceCreateImageAtIndex(source, 0);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->width(), 120u);
    EXPECT_EQ(full->height(), 90u);
    CGImageRef thumbnail = CGImageSourceCreateThumbnailAtIndex(source, 0, thumbnailOf(40));
    ASSERT_TRUE(thumbnail);
    // 120 x 90 at a longest side of 40 scales by 1/3, giving 40 x 30.
    EXPECT_EQ(thumbnail->width(), 40u);
    EXPECT_EQ(thumbnail->height(), 30u);
    CGImageRef notEnlarged = CGImageSourceCreateThumbnailAtIndex(source, 0, thumbnailOf(500));
    ASSERT_TRUE(notEnlarged);
    EXPECT_EQ(notEnlarged->width(), 120u);
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageSourceFormats,
                         testing::Values(FormatCase{"a.jpg", CGImageSourceType::JPEG},
                                         FormatCase{"a.png", CGImageSourceType::PNG},
                                         FormatCase{"a.gif", CGImageSourceType::GIF},
                                         FormatCase{"a.bmp", CGImageSourceType::BMP},
                                         FormatCase{"a.tiff", CGImageSourceType::TIFF},
                                         FormatCase{"a.webp", CGImageSourceType::WebP}));

TEST(ImageSource, AJPEGThumbnailIsDecodedAtAReducedScaleToTheLongestSide) {
    const std::string path = writeTestImage(folder() + "/big.jpg", 4000, 3000);
    CGImageSourceRef source = CGImageSourceCreateWithURL(NSURL::fileURLWithPath(path));
    CGImageRef thumbnail = CGImageSourceCreateThumbnailAtIndex(source, 0, thumbnailOf(266));
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width(), 266u);
    // The reduced decode must cover 266, for example 500 x 375 at 1/8. Scaling that by 266 / 500
    // puts the height at about 199.5, rounded to 200.
    EXPECT_EQ(thumbnail->height(), 200u);
    // The gradient survives the scaling: red grows from left to right.
    EXPECT_LT(thumbnail->pixelAt(5, 100)[0], 20);
    EXPECT_GT(thumbnail->pixelAt(260, 100)[0], 235);
}

TEST(ImageSource, UnknownMissingTruncatedAndOversizedImagesGiveNoPicture) {
    EXPECT_FALSE(CGImageSourceCreateWithData(NSData{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}));
    EXPECT_FALSE(CGImageSourceCreateWithURL(NSURL::fileURLWithPath(folder() + "/missing.png")));
    // Refused for its scheme, before any file or network access.
    EXPECT_FALSE(CGImageSourceCreateWithURL(NSURL::URLWithString("http://127.0.0.1/a.png")));

    for (const char* name : {"/cut.jpg", "/cut.png"}) {
        NSData whole = contentsOf(writeTestImage(folder() + name, 64, 48));
        // Half the file keeps the signature and so still makes a source; the missing data must
        // then fail the decode, not give a partly filled picture.
        NSData half(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
        CGImageSourceRef source = CGImageSourceCreateWithData(half);
        ASSERT_TRUE(source) << name;
        EXPECT_FALSE(CGImageSourceCreateImageAtIndex(source, 0)) << name;
        EXPECT_FALSE(CGImageSourceCreateThumbnailAtIndex(source, 0, thumbnailOf(16))) << name;
    }

    // Headers claiming 60000 x 60000 pixels over a small picture's data.
    NSData jpeg = contentsOf(writeTestImage(folder() + "/huge.jpg", 64, 48));
    // Finds the baseline frame header, marker FF C0. Its height and width are big-endian 16-bit
    // values at offsets 5 and 7, and 0xEA60 is 60000. The loop bound keeps the four writes inside
    // the data.
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
            jpeg[at + 5] = 0xEA, jpeg[at + 6] = 0x60, jpeg[at + 7] = 0xEA, jpeg[at + 8] = 0x60;
            break;
        }
    }
    NSData png = contentsOf(writeTestImage(folder() + "/huge.png", 64, 48));
    const std::uint8_t side[4] = {0x00, 0x00, 0xEA, 0x60};
    // Width and height are the first two fields of the PNG header chunk, 4 bytes each, big-endian.
    std::copy(side, side + 4, png.begin() + 16);
    std::copy(side, side + 4, png.begin() + 20);
    // The chunk's checksum must match the new size, or the file would be refused for damage and
    // the pixel limit never reached. It covers the 4-byte chunk type and 13 bytes of data, 17 in
    // all, and is stored big-endian right behind them at 29.
    const uLong crc = crc32(0, png.data() + 12, 17);
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    NSData gif = contentsOf(writeImageWithFFmpeg(folder() + "/huge.gif", 64, 48));
    // Width and height are 16-bit fields here, so both become 65535, about 4.29 billion pixels.
    gif[6] = gif[7] = gif[8] = gif[9] = 0xFF;
    for (const NSData& data : {jpeg, png, gif}) {
        CGImageSourceRef source = CGImageSourceCreateWithData(data);
        // Making a source looks at the signature alone, so it succeeds; the refusal belongs to the
        // decode.
        ASSERT_TRUE(source);
        EXPECT_FALSE(CGImageSourceCreateImageAtIndex(source, 0));
        EXPECT_FALSE(CGImageSourceCreateThumbnailAtIndex(source, 0, thumbnailOf(16)));
    }
}

TEST(ImageEncoding, JPEGAndPNGRoundTripAndPNGKeepsTranslucency) {
    CGImageRef translucent = makeTestPicture(50, 40, true);
    auto png = CGImageCreatePNGData(*translucent);
    ASSERT_TRUE(png);
    CGImageRef decoded = CGImageSourceCreateImageAtIndex(CGImageSourceCreateWithData(*png), 0);
    ASSERT_TRUE(decoded);
    // PNG is lossless and the alpha is stored unmultiplied, so the bytes must match exactly,
    // colours under partial alpha included.
    EXPECT_EQ(0, std::memcmp(decoded->data(), translucent->data(), 50 * 40 * 4));

    CGImageRef opaque = makeTestPicture(50, 40);
    auto opaquePNG = CGImageCreatePNGData(*opaque);
    ASSERT_TRUE(opaquePNG);
    EXPECT_LT(opaquePNG->size(), png->size());  // RGB rows without the alpha channel
    auto jpeg = CGImageCreateJPEGData(*opaque, 0.9);
    ASSERT_TRUE(jpeg);
    CGImageRef fromJPEG = CGImageSourceCreateImageAtIndex(CGImageSourceCreateWithData(*jpeg), 0);
    ASSERT_TRUE(fromJPEG);
    // JPEG is lossy, so the colour may differ by up to 8; alpha, which JPEG does not store, must
    // come back as 255.
    EXPECT_NEAR(fromJPEG->pixelAt(25, 20)[0], opaque->pixelAt(25, 20)[0], 8);
    EXPECT_EQ(fromJPEG->pixelAt(25, 20)[3], 255);
}

}  // namespace
