#include "app/MediaPlayer/KZFMAudioSampleConversion.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace {

// Truncated to 8.24 fixed point; samples outside its range (a file may hold any float) saturate and
// NaN becomes silence.
std::int32_t toFixed824(float sample) {
    const double scaled = static_cast<double>(sample) * 16777216.0;
    if (std::isnan(scaled)) return 0;
    if (scaled >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (scaled <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(scaled);
}

}  // namespace

void KZFMConvertAudioSamples(const std::uint8_t* const* planes, AVSampleFormat format, int channels, int samples,
                             bool isFloatSupported, std::uint8_t* out) {
    const auto bytesPerSample = static_cast<std::size_t>(av_get_bytes_per_sample(format));
    const bool toFixed = av_get_packed_sample_fmt(format) == AV_SAMPLE_FMT_FLT && !isFloatSupported;
    const bool planar = av_sample_fmt_is_planar(format);
    const std::size_t count = static_cast<std::size_t>(samples) * static_cast<std::size_t>(channels);
    for (std::size_t position = 0; position < count; ++position) {
        const std::size_t channel = position % static_cast<std::size_t>(channels);
        const std::size_t index = position / static_cast<std::size_t>(channels);
        const std::uint8_t* source = planar ? planes[channel] + index * bytesPerSample : planes[0] + position * bytesPerSample;
        std::uint8_t* target = out + position * bytesPerSample;
        if (toFixed) {
            float sample;
            std::memcpy(&sample, source, sizeof sample);
            const std::int32_t fixed = toFixed824(sample);
            std::memcpy(target, &fixed, sizeof fixed);
        } else {
            std::memcpy(target, source, bytesPerSample);
        }
    }
}
