/*
 * Opens a libavcodec decoder for a compressed format and turns its packets into interleaved float.
 * open settles the codec configuration before avcodec_open2, building one for AAC when no cookie
 * is given. decode then sends one packet, drains the frames it yields and passes each to
 * appendFrame, which converts it through a resampler kept between calls. The context, frame,
 * packet and resampler are reused without a lock, so calls on one decoder must not overlap.
 */
#include "platform/audio/compressed_packet_decoder.h"

#include <array>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr int kAACLowComplexity = 2;
constexpr std::uint32_t kSBRFramesPerPacket = 2048;

// Packs values most significant bit first; unused bits in the last byte stay zero.
class BitWriter {
public:
    void put(std::uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= static_cast<unsigned char>(0x80 >> (used_ % 8));
            ++used_;
        }
    }
    std::vector<unsigned char> bytes() const { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
    int used_ = 0;
};

AVCodecID codecFor(AudioFormatID format) {
    switch (format) {
        case kAudioFormatMPEG4AAC: return AV_CODEC_ID_AAC;
        case kAudioFormatMPEGLayer3: return AV_CODEC_ID_MP3;
        case kAudioFormatAC3: return AV_CODEC_ID_AC3;
        default: return AV_CODEC_ID_NONE;
    }
}

}  // namespace

// AAC LC at 44,100 Hz in stereo writes 00010, 0100, 0010 and 000, which makes the two bytes 0x12
// 0x10.
std::vector<unsigned char> aacAudioSpecificConfig(int objectType, int sampleRate, int channels) {
    static const std::array<int, 13> rates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                              22050, 16000, 12000, 11025, 8000,  7350};
    BitWriter out;
    out.put(static_cast<std::uint32_t>(objectType), 5);
    // Index 15 means the rate is not in the table and follows as 24 bits, making the result 5
    // bytes instead of 2.
    std::uint32_t index = 15;
    for (std::size_t i = 0; i < rates.size(); ++i) {
        if (rates[i] == sampleRate) index = static_cast<std::uint32_t>(i);
    }
    out.put(index, 4);
    if (index == 15) out.put(static_cast<std::uint32_t>(sampleRate), 24);
    // Codes 1 to 6 equal the channel count and 8 channels are code 7; other counts write 0.
    const std::uint32_t configuration = channels >= 1 && channels <= 6 ? channels : (channels == 8 ? 7 : 0);
    out.put(configuration, 4);
    out.put(0, 3);  // 1,024-sample frames, no core coder, no extension
    return out.bytes();
}

std::unique_ptr<CompressedPacketDecoder> CompressedPacketDecoder::open(const AudioStreamBasicDescription& format,
                                                                       const std::vector<unsigned char>& magicCookie,
                                                                       OSStatus* error) {
    const AVCodec* codec = avcodec_find_decoder(codecFor(format.mFormatID));
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!context) {
        *error = codec ? kAudio_MemFullError : kAudioQueueErr_CodecNotFound;
        return nullptr;
    }
    const int rate = static_cast<int>(format.mSampleRate + 0.5);
    const int channels = static_cast<int>(format.mChannelsPerFrame);
    context->sample_rate = rate;
    av_channel_layout_default(&context->ch_layout, channels);
    std::vector<unsigned char> configuration = magicCookie;
    if (configuration.empty() && format.mFormatID == kAudioFormatMPEG4AAC) {
        // With SBR the configuration carries the core rate: 48,000 Hz and 2,048 frames per packet
        // give 24,000. The decoder object's output rate stays 48,000.
        const int coreRate = format.mFramesPerPacket == kSBRFramesPerPacket ? rate / 2 : rate;
        configuration = aacAudioSpecificConfig(kAACLowComplexity, coreRate, channels);
    }
    if (!configuration.empty()) {
        // libavcodec may read past the end of extradata, so zeroed padding follows it. The context
        // owns this block and frees it with itself, so it must come from libavutil's allocator.
        context->extradata = static_cast<std::uint8_t*>(av_mallocz(configuration.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context->extradata) {
            avcodec_free_context(&context);
            *error = kAudio_MemFullError;
            return nullptr;
        }
        std::memcpy(context->extradata, configuration.data(), configuration.size());
        context->extradata_size = static_cast<int>(configuration.size());
    }
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        *error = kAudioQueueErr_CodecNotFound;
        return nullptr;
    }
    return std::unique_ptr<CompressedPacketDecoder>(new CompressedPacketDecoder(context, rate, channels));
}

// Takes ownership of the context. A failed frame or packet allocation is not reported here; decode
// finds the null and returns false.
CompressedPacketDecoder::CompressedPacketDecoder(AVCodecContext* context, int outputRate, int outputChannels)
    : context_(context), frame_(av_frame_alloc()), packet_(av_packet_alloc()), outputRate_(outputRate),
      outputChannels_(outputChannels) {}

CompressedPacketDecoder::~CompressedPacketDecoder() {
    swr_free(&resampler_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
}

bool CompressedPacketDecoder::decode(const unsigned char* data, std::size_t size, std::vector<float>& frames) {
    if (!frame_ || !packet_ || size == 0 || size > static_cast<std::size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) {
        return false;
    }
    if (av_new_packet(packet_, static_cast<int>(size)) < 0) return false;
    std::memcpy(packet_->data, data, size);
    const int sent = avcodec_send_packet(context_, packet_);
    // The decoder holds its own reference to a packet it accepted, so this one can be emptied for
    // the next call.
    av_packet_unref(packet_);
    if (sent < 0) return false;
    // A packet may yield several frames. If a later one fails, cutting back to this size also
    // removes those already appended.
    const std::size_t before = frames.size();
    for (;;) {
        const int received = avcodec_receive_frame(context_, frame_);
        // EAGAIN means the decoder wants another packet, the usual end of the loop, so a call can
        // return true with nothing appended.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
        if (received < 0) {
            frames.resize(before);
            return false;
        }
        const bool appended = appendFrame(frames);
        av_frame_unref(frame_);
        if (!appended) {
            frames.resize(before);
            return false;
        }
    }
    return true;
}

bool CompressedPacketDecoder::appendFrame(std::vector<float>& frames) {
    const int inputChannels = frame_->ch_layout.nb_channels;
    // The input side follows the decoded frame, whose rate, sample format and channel count may
    // differ from the stream description's. Rebuilding drops samples the old resampler still held.
    if (!resampler_ || resamplerInputRate_ != frame_->sample_rate || resamplerInputFormat_ != frame_->format ||
        resamplerInputChannels_ != inputChannels) {
        swr_free(&resampler_);
        AVChannelLayout outputLayout;
        av_channel_layout_default(&outputLayout, outputChannels_);
        AVChannelLayout inputLayout;
        if (frame_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&inputLayout, inputChannels);
        } else if (av_channel_layout_copy(&inputLayout, &frame_->ch_layout) < 0) {
            return false;
        }
        const int made = swr_alloc_set_opts2(&resampler_, &outputLayout, AV_SAMPLE_FMT_FLT, outputRate_, &inputLayout,
                                             static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inputLayout);
        av_channel_layout_uninit(&outputLayout);
        if (made < 0 || swr_init(resampler_) < 0) {
            swr_free(&resampler_);
            return false;
        }
        resamplerInputRate_ = frame_->sample_rate;
        resamplerInputFormat_ = frame_->format;
        resamplerInputChannels_ = inputChannels;
    }
    // An upper bound in frames per channel, counting samples held from earlier calls. The vector
    // grows to fit it and is then cut to what swr_convert wrote.
    const int capacity = swr_get_out_samples(resampler_, frame_->nb_samples);
    if (capacity < 0) return false;
    const std::size_t at = frames.size();
    frames.resize(at + static_cast<std::size_t>(capacity) * static_cast<std::size_t>(outputChannels_));
    auto* out = reinterpret_cast<std::uint8_t*>(frames.data() + at);
    const int converted = swr_convert(resampler_, &out, capacity, const_cast<const std::uint8_t**>(frame_->extended_data),
                                      frame_->nb_samples);
    if (converted < 0) {
        frames.resize(at);
        return false;
    }
    frames.resize(at + static_cast<std::size_t>(converted) * static_cast<std::size_t>(outputChannels_));
    return true;
}

void CompressedPacketDecoder::flush() {
    avcodec_flush_buffers(context_);
    // Freeing also nulls the pointer, so samples held from before the flush are dropped and the
    // next frame builds a new resampler.
    swr_free(&resampler_);
}
