#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "app/MediaPlayer/KZFMClock.h"
#include "app/MediaPlayer/KZFMDecoder.h"
#include "app/MediaPlayer/KZFMDemuxerDisplayLink.h"
#include "platform/foundation/ns_url.h"
#include "platform/graphics/cg_geometry.h"

extern "C" {
#include <libavformat/avformat.h>
}

class KZFMDemuxer;
class KZFMPlayerLayer;

// The states of the demuxer's thread.
enum KZFMDemuxerState : unsigned {
    KZFMDemuxerStateCreated = 0,
    KZFMDemuxerStateStopped = 1,
    KZFMDemuxerStateFinished = 2,
    KZFMDemuxerStatePrepareRequested = 4,
    KZFMDemuxerStatePrepared = 5,
    KZFMDemuxerStatePlaying = 6,
};

// The engine, as the demuxer reports to it; both reports come on the demuxer's thread.
class KZFMDemuxerDelegate {
public:
    virtual ~KZFMDemuxerDelegate() = default;
    virtual void demuxerDidFinishPrepareToPlay(const std::shared_ptr<KZFMDemuxer>& demuxer) = 0;
    virtual void demuxerDidFinishPlayback(const std::shared_ptr<KZFMDemuxer>& demuxer) = 0;
};

// The user default bounding the read errors in a row that the input does not mark as its end or as an
// I/O error; past it the thread ends with the last such error.
inline constexpr const char* kKZFMDemuxerReadErrorLimitKey = "ffmpegMaxUnmarkedReadErrors";
inline constexpr int kKZFMDemuxerDefaultReadErrorLimit = 50;

// Opens one media URL, makes a decoder for its best video and audio streams, picks the master clock and
// feeds the decoders' packet queues from a thread of its own, throttled by their fill level, until the
// end, a failure or a stop. Seek requests from the main thread are carried out by the read loop.
class KZFMDemuxer : public KZFMDecoderDelegate,
                    public KZFMDecoderPacketSource,
                    public std::enable_shared_from_this<KZFMDemuxer> {
public:
    // Makes the decoder of the stream at `streamIndex`, or none with `errorCode` set.
    using DecoderMaker = std::function<std::shared_ptr<KZFMDecoder>(AVFormatContext* formatContext, int streamIndex,
                                                                    AVMediaType mediaType, int* errorCode)>;
    // Reads the input's next packet, as av_read_frame does.
    using PacketReader = std::function<int(AVFormatContext* formatContext, AVPacket* packet)>;
    // Waits the given time before the read loop retries; by default a wait that a stop ends early.
    using Sleeper = std::function<void(std::chrono::nanoseconds duration)>;

    explicit KZFMDemuxer(const NSURL& contentURL);
    ~KZFMDemuxer() override;
    KZFMDemuxer(const KZFMDemuxer&) = delete;
    KZFMDemuxer& operator=(const KZFMDemuxer&) = delete;

    unsigned state();
    bool isPaused() const { return isPaused_; }
    // Passes a change to the display link and both decoders. Main thread.
    void setPaused(bool paused);
    // Starts the thread, which opens the input and prepares the decoders.
    void prepareToPlay();
    // Playback starts once preparation ends (at once when it has).
    void play();
    void stop();
    // The read loop seeks to the last position asked for; at the end of the input, until the decoders have
    // taken its last packets.
    void seekToTime(double seconds);
    // Waits until the state is stopped or `state`; answers the state found.
    unsigned waitForState(unsigned state);

    void decoderDidFinishPrepareToPlay(const std::shared_ptr<KZFMDecoder>& decoder) override;
    void decoderDidFinishPlayback(const std::shared_ptr<KZFMDecoder>& decoder) override;
    void decoderNeedsPackets() override;

    const NSURL& contentURL() const { return contentURL_; }
    std::shared_ptr<KZFMDemuxerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZFMDemuxerDelegate> delegate) { delegate_ = std::move(delegate); }
    // Known once preparation is reported.
    CGSize naturalSize() const;
    double duration() const { return duration_; }
    int mediaTypes() const { return mediaTypes_; }
    int errorCode() const { return errorCode_; }
    void setErrorCode(int errorCode) { errorCode_ = errorCode; }
    std::shared_ptr<KZFMClock> masterClock() const;
    void setMasterClock(std::shared_ptr<KZFMClock> clock);
    double initialPlaybackTime() const { return initialPlaybackTime_; }
    void setInitialPlaybackTime(double seconds) { initialPlaybackTime_ = seconds; }

    // The decoders made for the streams; none before opening and after the thread ends.
    std::shared_ptr<KZFMDecoder> audioDecoder() const;
    std::shared_ptr<KZFMDecoder> videoDecoder() const;

    // Set before prepareToPlay.
    void setDecoderMaker(DecoderMaker maker) { decoderMaker_ = std::move(maker); }
    void setPacketReader(PacketReader reader) { packetReader_ = std::move(reader); }
    void setSleeper(Sleeper sleeper) { sleeper_ = std::move(sleeper); }
    // The layer the video decoder draws on.
    void setLayer(std::shared_ptr<KZFMPlayerLayer> layer) { layer_ = std::move(layer); }
    // Without a maker no display link is made. The maker may be called on the demuxer's thread.
    void setDisplayLinkMaker(KZFMDemuxerDisplayLinkMaker maker) { displayLinkMaker_ = std::move(maker); }

private:
    friend int KZFMDemuxerInterruptCallback(void* opaque);

    void main();
    int openFile();
    void setupMasterClock();
    int doPrepare();
    int doPlay();
    void sendEOF();
    void routePacket(AVPacket* packet);
    int countDecoders(const std::function<bool(const KZFMDecoder&)>& predicate) const;
    void sleepFor(std::chrono::nanoseconds duration);
    void signalLocked();
    // Makes the display link when there is a video decoder and none exists yet.
    void makeDisplayLinkLocked();

    const NSURL contentURL_;
    std::atomic<bool> isPaused_{false};
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    std::condition_variable throttleCondition_;
    std::atomic<unsigned> state_{KZFMDemuxerStateCreated};
    bool seekRequest_ = false;
    // An end-of-stream mark went to the decoders since the start or the last seek.
    bool endOfStreamSent_ = false;
    std::int64_t seekPosition_ = 0;
    // The interrupt record the input reads through for its whole life.
    AVIOInterruptCB interrupt_{};
    AVFormatContext* formatContext_ = nullptr;
    int audioIndex_ = -1;
    int videoIndex_ = -1;
    std::shared_ptr<KZFMDecoder> audioDecoder_;
    std::shared_ptr<KZFMDecoder> videoDecoder_;
    int ndecoders_ = 0;
    std::shared_ptr<KZFMClock> masterClock_;
    std::shared_ptr<KZFMDemuxerDisplayLink> displayLink_;
    std::weak_ptr<KZFMDemuxerDelegate> delegate_;
    CGSize naturalSize_{};
    std::atomic<double> duration_{0};
    std::atomic<int> mediaTypes_{0};
    std::atomic<int> errorCode_{0};
    std::atomic<double> initialPlaybackTime_{0};
    DecoderMaker decoderMaker_;
    PacketReader packetReader_;
    Sleeper sleeper_;
    KZFMDemuxerDisplayLinkMaker displayLinkMaker_;
    std::shared_ptr<KZFMPlayerLayer> layer_;
};
