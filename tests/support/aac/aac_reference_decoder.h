#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// FFmpeg's AAC decoders as the reference: one packet in, one frame out, as interleaved samples in 16-bit
// units (the float output times 32768, not clipped) in FFmpeg's channel order. Priming is not cut.
class AACReferenceDecoder {
public:
    // decoderName: "aac" or "aac_fixed"; extradata: the AudioSpecificConfig of raw blocks, empty for ADTS.
    explicit AACReferenceDecoder(const char* decoderName, const std::vector<uint8_t>& extradata = {});
    ~AACReferenceDecoder();
    AACReferenceDecoder(const AACReferenceDecoder&) = delete;
    AACReferenceDecoder& operator=(const AACReferenceDecoder&) = delete;

    bool valid() const { return m_context != nullptr; }
    // The frame of one packet (float decoders only), empty when FFmpeg gives none.
    std::vector<float> decode(const std::vector<uint8_t>& packet);
    // The same without converting the frame, for timing.
    bool decodeOnly(const std::vector<uint8_t>& packet);
    int channels() const;

private:
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
};

// The AAC track of a container file as FFmpeg's demuxer gives it.
struct AACContainerPackets {
    int sampleRate = 0;
    int channels = 0;
    std::vector<uint8_t> extradata;
    std::vector<std::vector<uint8_t>> packets;
};
AACContainerPackets readAACContainerPackets(const std::string& path);
