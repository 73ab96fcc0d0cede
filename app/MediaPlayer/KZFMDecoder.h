#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "app/MediaPlayer/KZFMClock.h"
#include "app/MediaPlayer/KZPacketQueue.h"
#include "platform/graphics/cg_geometry.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

class KZFMDecoder;

// The states of a decoder thread's handshake.
enum KZFMDecoderState : unsigned {
    KZFMDecoderStateCreated = 0,
    KZFMDecoderStateStopped = 1,
    KZFMDecoderStateFinished = 2,
    KZFMDecoderStatePrepareRequested = 3,
    KZFMDecoderStatePrepared = 4,
    KZFMDecoderStatePlaying = 5,
};

// The demuxer, as its decoders see it. Both reports come on the decoder's thread, except the finish of
// a decoder stopped before its thread started, which comes on the thread that stopped it.
class KZFMDecoderDelegate {
public:
    virtual ~KZFMDecoderDelegate() = default;
    virtual void decoderDidFinishPrepareToPlay(const std::shared_ptr<KZFMDecoder>& decoder) = 0;
    virtual void decoderDidFinishPlayback(const std::shared_ptr<KZFMDecoder>& decoder) = 0;
};

// The demuxer's read loop, as a decoder whose queue has run dry wakes it.
class KZFMDecoderPacketSource {
public:
    virtual ~KZFMDecoderPacketSource() = default;
    virtual void decoderNeedsPackets() = 0;
};

// The base of the FFmpeg engine's decoders: opens a codec context of its own for one stream of a format
// context, owns the stream's packet queue and the decoder thread, and runs the thread's state machine
// around two hooks the subclasses fill in (prepareStream while preparing, playStream while playing).
// Made only through makeDecoder, so that the subclass's open is the one the set-up calls.
class KZFMDecoder : public KZFMClock, public std::enable_shared_from_this<KZFMDecoder> {
public:
    // The set-up of a decoder of type D (constructed with `arguments`) for the stream at `streamIndex`.
    // `errorCode` becomes 0, or the error with no decoder: AVERROR_BUG for an index that names no stream,
    // else the error of making the codec context or of open.
    template <class D, class... Arguments>
    static std::shared_ptr<D> makeDecoder(AVFormatContext* formatContext, int streamIndex, int* errorCode,
                                          Arguments&&... arguments) {
        auto decoder = std::make_shared<D>(std::forward<Arguments>(arguments)...);
        *errorCode = decoder->initWithContext(formatContext, streamIndex);
        if (*errorCode != 0) return nullptr;
        return decoder;
    }

    KZFMDecoder() = default;
    ~KZFMDecoder() override;
    KZFMDecoder(const KZFMDecoder&) = delete;
    KZFMDecoder& operator=(const KZFMDecoder&) = delete;

    // Finds the decoder of the app's codec set (sniffers excluded) and opens the context with it.
    virtual int open();
    // Frees the codec context; the stream is forgotten and the index becomes -1.
    virtual void close();

    AVCodecContext* codecContext() const { return codecContext_; }
    AVStream* stream() const { return stream_; }
    int streamIndex() const { return streamIndex_; }
    // The library's name of the stream's codec ("mjpeg", "pcm_s16le", "aac").
    const std::string& name() const { return name_; }
    CGSize naturalSize() const;
    // 0 here; the video decoder answers 1, the audio decoder 2.
    virtual int mediaTypes() const { return 0; }
    KZFMClockTime currentTime() override { return {}; }

    // Starts the thread and asks it to prepare.
    void prepareToPlay();
    void play();
    // Closes the queue and asks the thread to end; a decoder whose thread never started reports its finish
    // here. Nothing once stopped or finished.
    void stop();

    // Queues a packet (taken over) or, for none, the end-of-stream mark.
    virtual int sendPacket(AVPacket* packet);
    // Drops what is queued and queues the flush marker, after which the decoder resets its codec and timing.
    virtual void flush();
    // 1 with the next packet, after asking the demuxer for more when the queue is empty; -1 when the
    // queue is closed or at its end.
    int getNextPacket(AVPacket* packet);
    bool isFlushRequest(const AVPacket* packet) const;
    bool hasReachedHighwaterByteCount(std::uint32_t limit) { return packetQueue_.hasReachedHighwaterByteCount(limit); }

    // Waits until the state is stopped or `state`; answers the state found.
    unsigned waitForState(unsigned state);

    unsigned state() const { return state_.load(); }
    void setState(unsigned state) { state_.store(state); }
    bool isPaused() const { return isPaused_.load(); }
    virtual void setPaused(bool paused) { isPaused_.store(paused); }

    std::shared_ptr<KZFMDecoderPacketSource> demuxer() const { return demuxer_.lock(); }
    void setDemuxer(std::weak_ptr<KZFMDecoderPacketSource> demuxer) { demuxer_ = std::move(demuxer); }
    std::shared_ptr<KZFMDecoderDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZFMDecoderDelegate> delegate) { delegate_ = std::move(delegate); }
    int errorCode() const { return errorCode_.load(); }
    void setErrorCode(int errorCode) { errorCode_.store(errorCode); }
    KZPacketQueue& packetQueue() { return packetQueue_; }
    std::shared_ptr<KZFMClock> clock() const;
    void setClock(std::shared_ptr<KZFMClock> clock);

protected:
    // Hooks run on the decoder thread; 0 or the library's error. The base does nothing.
    virtual int prepareStream(AVStream*, AVCodecContext*) { return 0; }
    virtual int playStream(AVStream*, AVCodecContext*) { return 0; }

private:
    int initWithContext(AVFormatContext* formatContext, int streamIndex);
    void main();

    std::atomic<int> errorCode_{0};
    std::atomic<bool> isPaused_{false};
    std::atomic<unsigned> state_{KZFMDecoderStateCreated};
    std::mutex mutex_;
    std::condition_variable condition_;
    KZPacketQueue packetQueue_;
    std::string threadName_;
    mutable std::mutex clockMutex_;
    std::shared_ptr<KZFMClock> clock_;
    int streamIndex_ = -1;
    AVStream* stream_ = nullptr;
    AVCodecContext* codecContext_ = nullptr;
    AVPacket* flushPacket_ = nullptr;
    std::string name_;
    std::weak_ptr<KZFMDecoderDelegate> delegate_;
    std::weak_ptr<KZFMDecoderPacketSource> demuxer_;
};
