/*
 * Turns the first frame header of an MP3 packet into stream parameters by table lookups and
 * arithmetic, without reading the audio data. decode() skips leading zeros, assembles four bytes
 * into a big-endian word, has KZParseMPEGAudioHeader work out the frame, and keeps the result in
 * header_ with hasFrame_ set. exportToCodecParameters() copies that state out, so a successful
 * decode() has to come first. A later good frame replaces the stored header.
 */
#include "app/MediaSupport/KZMP3Sniffer.h"

#include <cstring>

#include "app/MediaSupport/KZBitReader.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

namespace {

// Kilobits per second by bit-rate index 1 to 14; index 0 is free format, 15 is invalid.
constexpr int kBitRates[2][3][15] = {
    {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    },
    {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    },
};
// These are the MPEG-1 rates; the lower versions shift them right, so 44100 becomes 22050 for
// MPEG-2 and 11025 for MPEG-2.5.
constexpr int kMPEGSampleRates[3] = {44100, 48000, 32000};

}  // namespace

bool KZParseMPEGAudioHeader(std::uint32_t word, KZMPEGAudioHeader* header) {
    const std::uint32_t layerBits = (word >> 17) & 3;
    const std::uint32_t bitRateIndex = (word >> 12) & 15;
    const std::uint32_t sampleRateIndex = (word >> 10) & 3;
    if ((word & 0xFFE00000u) != 0xFFE00000u || layerBits == 0 || bitRateIndex == 15 || sampleRateIndex == 3)
        return false;
    if (bitRateIndex == 0) return false;  // free format: the frame size is unknown
    KZMPEGAudioHeader parsed;
    const bool mpeg1 = (word >> 19) & 1 && (word >> 20) & 1;
    const bool mpeg25 = !((word >> 20) & 1);
    // The field counts backwards: 3 means layer 1 and 1 means layer 3. Zero was refused above, so
    // the table row stays within 0 to 2.
    parsed.layer = 4 - static_cast<int>(layerBits);
    parsed.lowSamplingFrequency = !mpeg1;
    parsed.hasCRC = !((word >> 16) & 1);
    const int padding = (word >> 9) & 1;
    parsed.channels = ((word >> 6) & 3) == 3 ? 1 : 2;
    parsed.sampleRate = kMPEGSampleRates[sampleRateIndex] >> (mpeg1 ? 0 : mpeg25 ? 2 : 1);
    parsed.bitRate = kBitRates[mpeg1 ? 0 : 1][parsed.layer - 1][bitRateIndex] * 1000;
    switch (parsed.layer) {
    case 1:
        // Layer 1 is sized in 4-byte slots, so the division must truncate before the
        // multiplication: 32000 b/s at 32000 Hz gives 12 slots, 48 bytes.
        parsed.frameBytes = (12 * parsed.bitRate / parsed.sampleRate + padding) * 4;
        parsed.samplesPerFrame = 384;
        break;
    case 2:
        parsed.frameBytes = 144 * parsed.bitRate / parsed.sampleRate + padding;
        parsed.samplesPerFrame = 1152;
        break;
    default:
        // A low-rate layer 3 frame holds half the samples, hence 72: 64000 b/s at 22050 Hz gives
        // 208.98, truncated to 208 bytes.
        parsed.frameBytes = (mpeg1 ? 144 : 72) * parsed.bitRate / parsed.sampleRate + padding;
        parsed.samplesPerFrame = mpeg1 ? 1152 : 576;
        break;
    }
    *header = parsed;
    return true;
}

KZMP3Sniffer::KZMP3Sniffer(AVCodecID codecID, AVSampleFormat requested)
    : sampleFormat_(requested == AV_SAMPLE_FMT_S16 && codecID != AV_CODEC_ID_MP3ON4 ? AV_SAMPLE_FMT_S16
                                                                                    : AV_SAMPLE_FMT_S16P) {}

KZMP3Sniffer::Result KZMP3Sniffer::decode(const std::uint8_t* data, int size) {
    int skipped = 0;
    while (skipped < size && data[skipped] == 0) ++skipped;
    const std::uint8_t* frame = data + skipped;
    const int left = size - skipped;
    if (left < 4) return {AVERROR_INVALIDDATA, 0};
    // This must precede the header parse, which would refuse the letter T as a bad sync.
    if (std::memcmp(frame, "TAG", 3) == 0) return {size, 0};
    const std::uint32_t word = (std::uint32_t{frame[0]} << 24) | (std::uint32_t{frame[1]} << 16) |
                               (std::uint32_t{frame[2]} << 8) | frame[3];
    KZMPEGAudioHeader parsed;
    if (!KZParseMPEGAudioHeader(word, &parsed)) return {AVERROR_INVALIDDATA, 0};
    if (parsed.frameBytes > left) return {AVERROR_INVALIDDATA, 0};  // incomplete frame
    // The body is not decoded; only the side information's start is located, past the header and CRC.
    KZBitReader reader(frame, static_cast<std::size_t>(parsed.frameBytes));
    reader.skipBits(32 + (parsed.hasCRC ? 16 : 0));
    if (reader.overrun()) return {AVERROR_INVALIDDATA, 0};
    // State changes only after the checks have passed, so a bad packet leaves the last good
    // frame's header in place.
    header_ = parsed;
    hasFrame_ = true;
    return {skipped + parsed.frameBytes, parsed.samplesPerFrame};
}

void KZMP3Sniffer::exportToCodecParameters(AVCodecParameters* parameters) const {
    if (!hasFrame_) return;
    // The old layout may own an allocated channel map, which has to be released before the default
    // layout overwrites it.
    av_channel_layout_uninit(&parameters->ch_layout);
    av_channel_layout_default(&parameters->ch_layout, header_.channels);
    if (parameters->bit_rate == 0) parameters->bit_rate = header_.bitRate;
    parameters->sample_rate = header_.sampleRate;
    parameters->frame_size = header_.samplesPerFrame;
    parameters->format = sampleFormat_;
}
