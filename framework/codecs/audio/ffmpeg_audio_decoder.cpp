/*
 * Wraps one FFmpeg decoder as packets in, PCM out. After Open, a caller hands in a packet with
 * Send, runs Receive to append decoded frames to m_pcm as interleaved 16-bit samples, and empties
 * that buffer with Take. m_readPos counts single values already taken from m_pcm, not samples per
 * channel; m_ulChannels, set by Open, converts between the two. Drain asks the decoder for its
 * last frames, while Flush throws away its state and the waiting samples.
 */
#include "framework/codecs/audio/ffmpeg_audio_decoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

// Also cleans up after an Open that stopped half way: these FFmpeg calls accept null objects, and
// avcodec_free_context releases the extradata too.
CFFmpegAudioDecoder::~CFFmpegAudioDecoder()
{
    swr_free(&m_pResampler);
    av_frame_free(&m_pFrame);
    av_packet_free(&m_pPacket);
    avcodec_free_context(&m_pCodec);
}

bool CFFmpegAudioDecoder::Open(const Setup& setup)
{
    const AVCodec* decoder = avcodec_find_decoder(AVCodecID(setup.codecId));
    if (!decoder || !setup.channels)
        return false;
    m_pCodec = avcodec_alloc_context3(decoder);
    m_pPacket = av_packet_alloc();
    m_pFrame = av_frame_alloc();
    if (!m_pCodec || !m_pPacket || !m_pFrame)
        return false;
    // The mask counts only when its number of set bits matches: 0x3 with 2 channels is used, 0x3F
    // with 2 channels falls back to the default layout.
    if (setup.channelMask && uint32_t(__builtin_popcount(setup.channelMask)) == setup.channels)
        av_channel_layout_from_mask(&m_pCodec->ch_layout, setup.channelMask);
    else
        av_channel_layout_default(&m_pCodec->ch_layout, int(setup.channels));
    m_pCodec->sample_rate = int(setup.samplesPerSecond);
    m_pCodec->bit_rate = setup.bitRate;
    m_pCodec->block_align = int(setup.blockAlign);
    m_pCodec->bits_per_coded_sample = int(setup.bitsPerSample);
    if (setup.extraData && setup.extraDataSize) {
        // FFmpeg may read a little past the end of extradata, so zeroed padding follows it. The
        // memory comes from FFmpeg's allocator because the context frees it.
        m_pCodec->extradata =
            static_cast<uint8_t*>(av_mallocz(size_t(setup.extraDataSize) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!m_pCodec->extradata)
            return false;
        std::memcpy(m_pCodec->extradata, setup.extraData, setup.extraDataSize);
        m_pCodec->extradata_size = int(setup.extraDataSize);
    }
    if (avcodec_open2(m_pCodec, decoder, nullptr) < 0)
        return false;
    m_ulChannels = uint32_t(m_pCodec->ch_layout.nb_channels);
    return m_ulChannels > 0;
}

bool CFFmpegAudioDecoder::Send(const uint8_t* pData, uint32_t ulLength)
{
    if (!m_pCodec)
        return false;
    // A decoder that has been told to drain takes no more packets until its buffers are flushed.
    if (m_bDraining) {
        avcodec_flush_buffers(m_pCodec);
        m_bDraining = false;
    }
    if (av_new_packet(m_pPacket, int(ulLength)) < 0)
        return false;
    std::memcpy(m_pPacket->data, pData, ulLength);
    const int res = avcodec_send_packet(m_pCodec, m_pPacket);
    av_packet_unref(m_pPacket);
    return res >= 0;
}

void CFFmpegAudioDecoder::Drain()
{
    if (m_pCodec && !m_bDraining) {
        avcodec_send_packet(m_pCodec, nullptr);
        m_bDraining = true;
    }
}

int CFFmpegAudioDecoder::Receive()
{
    if (!m_pCodec)
        return -1;
    const int res = avcodec_receive_frame(m_pCodec, m_pFrame);
    if (res == AVERROR(EAGAIN) || res == AVERROR_EOF)
        return 0;
    if (res < 0)
        return res;
    const auto channels = uint32_t(m_pFrame->ch_layout.nb_channels);
    // A frame with another channel count would break the interleaving of m_pcm, so it is dropped.
    if (channels != m_ulChannels || m_pFrame->nb_samples <= 0) {
        av_frame_unref(m_pFrame);
        return 0;
    }
    // Built on the first frame, which tells the decoder's real sample format. Rate and layout are
    // the same on both sides, so only the format changes and nb_samples is room enough for the
    // result.
    if (!m_pResampler) {
        if (swr_alloc_set_opts2(&m_pResampler, &m_pFrame->ch_layout, AV_SAMPLE_FMT_S16, m_pFrame->sample_rate,
                                &m_pFrame->ch_layout, AVSampleFormat(m_pFrame->format), m_pFrame->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(m_pResampler) < 0) {
            swr_free(&m_pResampler);
            av_frame_unref(m_pFrame);
            return -1;
        }
    }
    // Taken samples are dropped before the buffer grows.
    if (m_readPos) {
        m_pcm.erase(m_pcm.begin(), m_pcm.begin() + ptrdiff_t(m_readPos));
        m_readPos = 0;
    }
    const size_t start = m_pcm.size();
    m_pcm.resize(start + size_t(m_pFrame->nb_samples) * channels);
    auto* out = reinterpret_cast<uint8_t*>(m_pcm.data() + start);
    const int converted = swr_convert(m_pResampler, &out, m_pFrame->nb_samples,
                                      const_cast<const uint8_t**>(m_pFrame->extended_data), m_pFrame->nb_samples);
    av_frame_unref(m_pFrame);
    // Cuts the buffer back to what was converted; a negative result counts as nothing added.
    m_pcm.resize(start + size_t(std::max(converted, 0)) * channels);
    return converted > 0 ? 1 : 0;
}

uint32_t CFFmpegAudioDecoder::Available() const
{
    return m_ulChannels ? uint32_t((m_pcm.size() - m_readPos) / m_ulChannels) : 0;
}

uint32_t CFFmpegAudioDecoder::Take(uint8_t* pOut, uint32_t ulRoom, uint32_t ulWanted)
{
    if (!m_ulChannels || !pOut)
        return 0;
    // Whole samples over all channels only: 10 bytes of room with 2 channels give 10 / 4 = 2
    // samples per channel.
    const uint32_t fit = ulRoom / (2 * m_ulChannels);
    const uint32_t samples = std::min({ulWanted, fit, Available()});
    std::memcpy(pOut, m_pcm.data() + m_readPos, size_t(samples) * m_ulChannels * 2);
    m_readPos += size_t(samples) * m_ulChannels;
    if (m_readPos == m_pcm.size()) {
        m_pcm.clear();
        m_readPos = 0;
    }
    return samples;
}

void CFFmpegAudioDecoder::Flush()
{
    if (m_pCodec)
        avcodec_flush_buffers(m_pCodec);
    m_bDraining = false;
    m_pcm.clear();
    m_readPos = 0;
}
