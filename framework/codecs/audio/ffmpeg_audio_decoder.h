// One FFmpeg audio decoder with its output turned into interleaved 16-bit PCM: the inner
// decoder of the licensed-codec kits (Windows Media audio, ATRAC3, ACELP). Samples decoded and not yet taken wait in a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

class CFFmpegAudioDecoder {
public:
    struct Setup {
        int codecId;
        uint32_t channels;
        uint32_t channelMask;  // 0: the usual layout of the channel count
        uint32_t samplesPerSecond;
        uint32_t bitRate;
        uint32_t blockAlign;
        uint32_t bitsPerSample;
        const uint8_t* extraData;
        uint32_t extraDataSize;
    };

    CFFmpegAudioDecoder() = default;
    ~CFFmpegAudioDecoder();
    CFFmpegAudioDecoder(const CFFmpegAudioDecoder&) = delete;
    CFFmpegAudioDecoder& operator=(const CFFmpegAudioDecoder&) = delete;

    bool Open(const Setup& setup);
    // Hands over one packet (copied); false when the decoder refused it.
    bool Send(const uint8_t* pData, uint32_t ulLength);
    // Starts draining the decoder; the next Send begins a new stream.
    void Drain();
    // Decodes what the decoder holds into the buffer: 1 when samples were added, 0 when it
    // wants input, negative on a decoder failure.
    int Receive();
    // Samples per channel waiting.
    uint32_t Available() const;
    // Copies at most ulWanted samples per channel, and what fits in ulRoom bytes; the samples
    // per channel copied.
    uint32_t Take(uint8_t* pOut, uint32_t ulRoom, uint32_t ulWanted);
    void Flush();
    uint32_t Channels() const { return m_ulChannels; }

private:
    AVCodecContext* m_pCodec = nullptr;
    AVPacket* m_pPacket = nullptr;
    AVFrame* m_pFrame = nullptr;
    SwrContext* m_pResampler = nullptr;
    std::vector<int16_t> m_pcm;
    size_t m_readPos = 0;
    uint32_t m_ulChannels = 0;
    bool m_bDraining = false;
};
