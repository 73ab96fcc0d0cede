#include "app/MediaPlayer/KZFMAudioSampleConversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

template <class T>
std::vector<std::uint8_t> bytesOf(const std::vector<T>& values) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

TEST(KZFMAudioSampleConversionTest, PlanarIsInterleavedAndFloatBecomesFixedPointWithoutFloatSupport) {
    const std::vector<float> left{0.5f, -1.0f, 0.25f}, right{-0.5f, 0.75f, 0.0f};
    const std::vector<float> interleaved{0.5f, -0.5f, -1.0f, 0.75f, 0.25f, 0.0f};
    // 8.24 fixed point: 1.0 is 2^24.
    const auto fixed = bytesOf<std::int32_t>({8388608, -8388608, -16777216, 12582912, 4194304, 0});
    const struct {
        const char* name;
        AVSampleFormat format;
        std::vector<std::vector<std::uint8_t>> planes;
        bool isFloatSupported;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {"16-bit planar", AV_SAMPLE_FMT_S16P,
         {bytesOf<std::int16_t>({1, -2, 3}), bytesOf<std::int16_t>({-4, 5, -6})}, true,
         bytesOf<std::int16_t>({1, -4, -2, 5, 3, -6})},
        {"8-bit planar", AV_SAMPLE_FMT_U8P, {{1, 2, 3}, {4, 5, 6}}, true, {1, 4, 2, 5, 3, 6}},
        {"32-bit planar", AV_SAMPLE_FMT_S32P,
         {bytesOf<std::int32_t>({70000, -1, 0}), bytesOf<std::int32_t>({-70000, 1, 2})}, false,
         bytesOf<std::int32_t>({70000, -70000, -1, 1, 0, 2})},
        {"float planar, as float", AV_SAMPLE_FMT_FLTP, {bytesOf(left), bytesOf(right)}, true, bytesOf(interleaved)},
        {"float planar, as 8.24", AV_SAMPLE_FMT_FLTP, {bytesOf(left), bytesOf(right)}, false, fixed},
        {"float packed, as 8.24", AV_SAMPLE_FMT_FLT, {bytesOf(interleaved)}, false, fixed},
        // Samples a file may hold beyond the 8.24 range saturate; no number becomes 0.
        {"float out of range, as 8.24", AV_SAMPLE_FMT_FLT,
         {bytesOf<float>({200.0f, -1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                          128.0f, -128.0f})},
         false,
         bytesOf<std::int32_t>({INT32_MAX, INT32_MIN, INT32_MAX, 0, INT32_MAX, INT32_MIN})},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<const std::uint8_t*> planes;
        for (const auto& plane : row.planes) planes.push_back(plane.data());
        std::vector<std::uint8_t> out(row.expected.size(), 0xEE);
        KZFMConvertAudioSamples(planes.data(), row.format, 2, 3, row.isFloatSupported, out.data());
        EXPECT_EQ(row.expected, out);
    }
}

}  // namespace
