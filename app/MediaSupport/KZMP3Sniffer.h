#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavcodec/codec_id.h>
#include <libavutil/samplefmt.h>
}

// The fields of an MPEG audio frame header (MPEG-1, MPEG-2 and MPEG-2.5, layers 1 to 3).
struct KZMPEGAudioHeader {
    int layer = 0;                  // 1, 2 or 3
    bool lowSamplingFrequency = false;  // MPEG-2 or MPEG-2.5
    bool hasCRC = false;
    int bitRate = 0;                // bits per second
    int sampleRate = 0;
    int channels = 0;
    int frameBytes = 0;             // the whole frame, header included
    int samplesPerFrame = 0;        // 384, 1152, or 576 for layer 3 at the low sampling frequencies
};

// Reads a 4-byte header: false for a bad sync, layer, bit-rate or sample-rate index, and for free format
// (no frame size).
bool KZParseMPEGAudioHeader(std::uint32_t word, KZMPEGAudioHeader* header);

// The parameter sniffer "mp3_sniffer": learns an MP3 stream's parameters from its packets the way a decoder
// would, without decoding any sample. Its results go into the stream's codec parameters.
class KZMP3Sniffer {
public:
    static constexpr const char* kName = "mp3_sniffer";

    // What one packet gave.
    struct Result {
        int consumed = 0;     // bytes consumed, or AVERROR_INVALIDDATA
        int sampleCount = 0;  // samples of the frame it holds; 0 when it gives no frame
    };

    // Signed 16-bit when the caller asks for it and the codec is not MP3-on-MP4, else signed 16-bit planar.
    explicit KZMP3Sniffer(AVCodecID codecID = AV_CODEC_ID_MP3, AVSampleFormat requested = AV_SAMPLE_FMT_NONE);

    // Reads the first frame of the packet. Leading zero bytes are skipped (and count as consumed); an
    // ID3v1 tag is consumed whole without a frame.
    Result decode(const std::uint8_t* data, int size);

    // Writes what the frames so far told into `parameters`: channels and their default layout, the bit
    // rate when it has none, sample rate, frame size and sample format. Nothing before the first frame.
    void exportToCodecParameters(AVCodecParameters* parameters) const;

    const KZMPEGAudioHeader& header() const { return header_; }
    bool hasFrame() const { return hasFrame_; }
    AVSampleFormat sampleFormat() const { return sampleFormat_; }

private:
    AVSampleFormat sampleFormat_;
    KZMPEGAudioHeader header_;
    bool hasFrame_ = false;
};
