/*
 * Wraps FFmpeg so that tests can hold AAC output against it. The constructor opens the named
 * decoder and allocates one frame and one packet, which later calls reuse. decode() runs
 * decodeOnly() and then interleaves the planar floats it left in m_frame.
 * readAACContainerPackets() stands apart from the class and supplies the packets and extradata to
 * feed it.
 */
#include "tests/support/aac/aac_reference_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <cstring>

AACReferenceDecoder::AACReferenceDecoder(const char* decoderName, const std::vector<uint8_t>& extradata)
{
    const AVCodec* codec = avcodec_find_decoder_by_name(decoderName);
    if (!codec)
        return;
    m_context = avcodec_alloc_context3(codec);
    // With this flag FFmpeg reports the samples to skip instead of dropping them, so the priming
    // stays in the output.
    m_context->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    if (!extradata.empty()) {
        // avcodec_free_context() frees this buffer, so it must come from FFmpeg's allocator; the
        // zeroed padding is there for bitstream readers that run past the end.
        m_context->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(m_context->extradata, extradata.data(), extradata.size());
        m_context->extradata_size = static_cast<int>(extradata.size());
    }
    // The free call also nulls m_context, which makes valid() false. The frame and packet then
    // stay null, so decoding needs valid() to be true.
    if (avcodec_open2(m_context, codec, nullptr) < 0) {
        avcodec_free_context(&m_context);
        return;
    }
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
}

AACReferenceDecoder::~AACReferenceDecoder()
{
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_context);
}

bool AACReferenceDecoder::decodeOnly(const std::vector<uint8_t>& packet)
{
    if (av_new_packet(m_packet, static_cast<int>(packet.size())) < 0)
        return false;
    std::memcpy(m_packet->data, packet.data(), packet.size());
    const int sent = avcodec_send_packet(m_context, m_packet);
    // The decoder holds its own reference by now, so the packet is emptied for reuse whether or
    // not the send succeeded.
    av_packet_unref(m_packet);
    return sent >= 0 && avcodec_receive_frame(m_context, m_frame) >= 0;
}

std::vector<float> AACReferenceDecoder::decode(const std::vector<uint8_t>& packet)
{
    if (!decodeOnly(packet))
        return {};
    const int channels = m_frame->ch_layout.nb_channels;
    const int samples = m_frame->nb_samples;
    std::vector<float> interleaved(static_cast<size_t>(channels) * samples);
    // Any other sample format leaves the result at its full size but all zero.
    if (m_frame->format == AV_SAMPLE_FMT_FLTP) {
        for (int c = 0; c < channels; c++) {
            const float* plane = reinterpret_cast<const float*>(m_frame->extended_data[c]);
            for (int i = 0; i < samples; i++)
                interleaved[static_cast<size_t>(i) * channels + c] = plane[i] * 32768.0f;
        }
    }
    av_frame_unref(m_frame);
    return interleaved;
}

int AACReferenceDecoder::channels() const
{
    return m_context ? m_context->ch_layout.nb_channels : 0;
}

AACContainerPackets readAACContainerPackets(const std::string& path)
{
    AACContainerPackets result;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return result;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream >= 0) {
            const AVCodecParameters* parameters = format->streams[stream]->codecpar;
            result.sampleRate = parameters->sample_rate;
            result.channels = parameters->ch_layout.nb_channels;
            result.extradata.assign(parameters->extradata, parameters->extradata + parameters->extradata_size);
            AVPacket* packet = av_packet_alloc();
            while (av_read_frame(format, packet) >= 0) {
                if (packet->stream_index == stream)
                    result.packets.emplace_back(packet->data, packet->data + packet->size);
                // Packets of other streams hold a reference too, so the release stands outside the
                // stream test.
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
        }
    }
    avformat_close_input(&format);
    return result;
}
