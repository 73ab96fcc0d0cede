/*
 * Converts samples one at a time: each is read into a normalised double, multiplied by the gain
 * and written in the destination format. Reading divides by a power of two and writing multiplies
 * by the same one, so an integer sample comes back unchanged at gain 1. Multi-byte samples move
 * through memcpy, so neither buffer needs alignment. The byte sizes answered here are also the
 * strides of the conversion loop.
 */
#include "platform/audio/audio_sample_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Every sample passes through a double in the range -1 to 1 (full scale), which holds every format's
// values exactly.
double readSample(const unsigned char* p, AudioSampleFormat format) {
    switch (format) {
        // Unsigned bytes have silence at 128: 0 reads as -1.0, 128 as 0.0 and 255 as 127/128.
        case AudioSampleFormat::U8: return (static_cast<int>(*p) - 128) / 128.0;
        case AudioSampleFormat::S16: {
            std::int16_t v;
            std::memcpy(&v, p, sizeof v);
            return v / 32768.0;
        }
        case AudioSampleFormat::S32: {
            std::int32_t v;
            std::memcpy(&v, p, sizeof v);
            return v / 2147483648.0;
        }
        case AudioSampleFormat::Float32: {
            float v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        case AudioSampleFormat::Fixed8_24: {
            std::int32_t v;
            std::memcpy(&v, p, sizeof v);
            return v / 16777216.0;
        }
    }
    return 0.0;
}

// Clamps while the value is still a double, because casting one outside T's range is undefined.
// Full scale needs it: 1.0 as S16 scales to 32768 and is stored as 32767.
template <typename T>
void writeInteger(unsigned char* p, double scaled, double low, double high) {
    const T v = static_cast<T>(std::clamp(std::nearbyint(scaled), low, high));
    std::memcpy(p, &v, sizeof v);
}

void writeSample(unsigned char* p, AudioSampleFormat format, double x) {
    switch (format) {
        case AudioSampleFormat::U8: *p = static_cast<unsigned char>(std::clamp(std::nearbyint(x * 128.0) + 128.0, 0.0, 255.0)); return;
        case AudioSampleFormat::S16: writeInteger<std::int16_t>(p, x * 32768.0, -32768.0, 32767.0); return;
        case AudioSampleFormat::S32: writeInteger<std::int32_t>(p, x * 2147483648.0, -2147483648.0, 2147483647.0); return;
        // Float output is not clamped, so samples beyond full scale keep their size.
        case AudioSampleFormat::Float32: {
            const float v = static_cast<float>(x);
            std::memcpy(p, &v, sizeof v);
            return;
        }
        // The limits are those of the 32-bit integer, not of full scale, so values from -128 to
        // just under 128 survive.
        case AudioSampleFormat::Fixed8_24: writeInteger<std::int32_t>(p, x * 16777216.0, -2147483648.0, 2147483647.0); return;
    }
}

}  // namespace

std::size_t audioBytesPerSample(AudioSampleFormat format) {
    switch (format) {
        case AudioSampleFormat::U8: return 1;
        case AudioSampleFormat::S16: return 2;
        case AudioSampleFormat::S32:
        case AudioSampleFormat::Float32:
        case AudioSampleFormat::Fixed8_24: return 4;
    }
    return 0;
}

AudioSampleFormat audioStoredSampleFormat(AudioSampleFormat format) {
    return format == AudioSampleFormat::Fixed8_24 ? AudioSampleFormat::Float32 : format;
}

void convertAudioSamples(const void* source, AudioSampleFormat sourceFormat, void* destination,
                         AudioSampleFormat destinationFormat, std::size_t count, float gain) {
    // The buffers must not overlap here, since memcpy does not allow it.
    if (gain == 1.0f && sourceFormat == destinationFormat) {
        std::memcpy(destination, source, count * audioBytesPerSample(sourceFormat));
        return;
    }
    const auto* in = static_cast<const unsigned char*>(source);
    auto* out = static_cast<unsigned char*>(destination);
    const std::size_t inStep = audioBytesPerSample(sourceFormat);
    const std::size_t outStep = audioBytesPerSample(destinationFormat);
    for (std::size_t i = 0; i < count; ++i) {
        writeSample(out + i * outStep, destinationFormat, readSample(in + i * inStep, sourceFormat) * gain);
    }
}
