#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/audio_queue.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

// Decodes the packets of a compressed queue (AAC, MP3, AC-3) with libavcodec and resamples them with
// libswresample to interleaved float at the queue format's rate and channel count.
class CompressedPacketDecoder {
public:
    // The magic cookie, when given, is the codec's configuration (for AAC its AudioSpecificConfig);
    // without one an AAC stream is taken as AAC LC at the format's rate and channels (half the rate
    // with SBR when a packet holds 2,048 frames). nullptr with *error when no decoder opens.
    static std::unique_ptr<CompressedPacketDecoder> open(const AudioStreamBasicDescription& format,
                                                         const std::vector<unsigned char>& magicCookie,
                                                         OSStatus* error);
    ~CompressedPacketDecoder();
    CompressedPacketDecoder(const CompressedPacketDecoder&) = delete;
    CompressedPacketDecoder& operator=(const CompressedPacketDecoder&) = delete;

    // Appends the frames of one packet; false when the packet does not decode (nothing appended).
    bool decode(const unsigned char* data, std::size_t size, std::vector<float>& frames);
    // Forgets the decoder's state, for a stream that goes on elsewhere.
    void flush();

private:
    CompressedPacketDecoder(AVCodecContext* context, int outputRate, int outputChannels);
    bool appendFrame(std::vector<float>& frames);

    AVCodecContext* context_;
    AVFrame* frame_;
    AVPacket* packet_;
    SwrContext* resampler_ = nullptr;
    int resamplerInputRate_ = 0;
    int resamplerInputFormat_ = -1;
    int resamplerInputChannels_ = 0;
    const int outputRate_;
    const int outputChannels_;
};

// The AudioSpecificConfig of an AAC stream of the given object type, rate and channels.
std::vector<unsigned char> aacAudioSpecificConfig(int objectType, int sampleRate, int channels);
