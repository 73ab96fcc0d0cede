#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "app/MediaPlayer/KZFMDecoder.h"
#include "platform/audio/audio_queue.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

// The error of a compressed stream the audio queue cannot take (AAC in LATM framing among them).
inline constexpr int KZFMAudioDecoderErrorNotSupported = -45;
// The audio queue or one of its buffers could not be made.
inline constexpr int KZFMAudioDecoderErrorOutOfMemory = -12;

// Plays the audio stream through an output audio queue and serves as the master clock. MP3 and AAC
// packets are handed to the queue compressed, with packet descriptions; every other codec is decoded to
// linear PCM here, interleaved and converted where the queue cannot take it as it is. The queue is made,
// fed and called back on the decoder's thread, whose run loop turns while playing.
class KZFMAudioDecoder : public KZFMDecoder {
public:
    KZFMAudioDecoder() = default;
    ~KZFMAudioDecoder() override;

    int open() override;
    void close() override;
    int mediaTypes() const override { return 2; }
    void setPaused(bool paused) override;
    // The first packet's time since the start or the last flush, plus what the queue has played since.
    KZFMClockTime currentTime() override;

    bool isAccelerated() const { return isAccelerated_; }
    bool isFloatSupported() const { return isFloatSupported_; }

    // The queue's callbacks.
    void enqueueAudioBuffer(AudioQueueBufferRef buffer);
    void audioQueuePropertyDidChange(AudioQueuePropertyID property);

protected:
    int prepareStream(AVStream* stream, AVCodecContext* codecContext) override;
    int playStream(AVStream* stream, AVCodecContext* codecContext) override;

private:
    int prepareSoftwareDecoder(AVCodecContext* codecContext);
    int prepareHardwareDecoder(AVCodecContext* codecContext);
    int makeQueue(const AudioStreamBasicDescription& format);
    int decodeAudioFrame();
    const std::uint8_t* convertSamples(const AVFrame* frame, AVSampleFormat sampleFormat, int byteSize);
    int enqueueAudioBufferWithPCMBytes(AudioQueueBufferRef buffer);
    int enqueueAudioBufferWithCompressedBytes(AudioQueueBufferRef buffer);
    // Takes the next packet into audioPacket_: 1 for a packet, 0 for a flush (handled here), -1 at the end.
    int takeNextPacket();
    void restartAfterFlush();
    // Starts the queue, paused again when the decoder is paused; with queueMutex_ held.
    void startQueueLocked();
    void disposeQueue();

    std::mutex queueMutex_;  // guards audioQueue_ against the clock and pause calls of other threads
    AudioQueueRef audioQueue_ = nullptr;
    std::array<AudioQueueBufferRef, 3> audioQueueBuffer_{};
    bool isAccelerated_ = false;
    bool isFloatSupported_ = false;
    std::atomic<bool> isAtEOF_{false};
    AudioStreamPacketDescription audioStreamPacketDesc_{};
    AVFrame* audioFrame_ = nullptr;
    const std::uint8_t* audioFrameData_ = nullptr;
    int audioFrameSize_ = 0;
    AVPacket* audioPacket_ = nullptr;
    bool isPacketPending_ = false;  // audioPacket_ holds a packet not yet handed on
    bool isConversionRequired_ = false;
    std::uint8_t* conversionBuffer_ = nullptr;
    int conversionBufferSize_ = 0;
    std::int64_t audioPacketCounter_ = 0;
    std::int64_t flushesTaken_ = 0;  // flushes restartAfterFlush carried out, on the decoder's thread
    std::atomic<double> audioClockOffset_{0};
    double sampleTimeToSeconds_ = 0;
    int channels_ = 0;
    int framesPerPacket_ = 0;  // compressed mode
    std::uint32_t descriptionsPerBuffer_ = 0;
};
