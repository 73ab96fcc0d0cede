/*
 * Reads one media input on a thread of its own and deals its packets out to at most one audio and
 * one video decoder. main opens the input, reads until the decoders are prepared, waits for play,
 * reads on to the end, an error or a stop, and then shuts the decoders down and reports. Calls
 * such as play, stop and seekToTime leave a state or a request under mutex_ for that thread to act
 * on. Decoders report back from their own threads, and their states and queue sizes decide when
 * reading pauses and when the end marks go out.
 */
#include "app/MediaPlayer/KZFMDemuxer.h"

#include <limits>

#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/MediaPlayer/KZFMAudioDecoder.h"
#include "app/MediaPlayer/KZFMVideoDecoder.h"
#include "app/MediaSupport/KZFFmpegUtils.h"
#include "platform/avfoundation/av_demuxer_input.h"
#include "platform/foundation/ns_thread.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

// Pause after a failed read, and the polling step while decoders finish preparing after the input
// has ended.
constexpr std::chrono::nanoseconds kRetryInterval = std::chrono::milliseconds(100);
// Longest wait while a queue is full or draining; decoderNeedsPackets and stop cut it short.
constexpr std::chrono::nanoseconds kThrottleInterval = std::chrono::milliseconds(250);
// Queue sizes at which reading pauses: 524288 bytes for audio and 2097152 bytes for video.
constexpr std::uint32_t kAudioHighwaterBytes = 512 * 1024;
constexpr std::uint32_t kVideoHighwaterBytes = 2 * 1024 * 1024;

std::shared_ptr<KZFMDecoder> makeStreamDecoder(AVFormatContext* formatContext, int streamIndex, AVMediaType mediaType,
                                               int* errorCode) {
    if (mediaType == AVMEDIA_TYPE_AUDIO)
        return KZFMDecoder::makeDecoder<KZFMAudioDecoder>(formatContext, streamIndex, errorCode);
    return KZFMDecoder::makeDecoder<KZFMVideoDecoder>(formatContext, streamIndex, errorCode);
}

// A decoder whose thread has ended, or is ending, takes no more packets: they are dropped, and its queue
// holds up neither reading nor the end of the input.
bool takesPackets(const std::shared_ptr<KZFMDecoder>& decoder) {
    if (!decoder) return false;
    const unsigned state = decoder->state();
    return state != KZFMDecoderStateStopped && state != KZFMDecoderStateFinished;
}

bool isFull(const std::shared_ptr<KZFMDecoder>& decoder, std::uint32_t limit) {
    return takesPackets(decoder) && decoder->hasReachedHighwaterByteCount(limit);
}

bool isDrained(const std::shared_ptr<KZFMDecoder>& decoder) {
    // A missing or ended decoder counts as drained, so nobody waits for a queue that is no longer
    // read.
    return !takesPackets(decoder) || decoder->packetQueue().isEmpty();
}

int readErrorLimit() {
    const auto limit = NSUserDefaults::standardUserDefaults()->integerForKey(kKZFMDemuxerReadErrorLimitKey);
    // A key that was not set reads as 0 and so takes the default, as a negative value does.
    return limit > 0 ? static_cast<int>(limit) : kKZFMDemuxerDefaultReadErrorLimit;
}

}  // namespace

// Blocking opens and reads of the library give up once a stop is requested.
int KZFMDemuxerInterruptCallback(void* opaque) {
    // Reads the atomic directly, so no lock is taken inside the library's blocking calls. An
    // answer of 1 makes the library abandon the call.
    return static_cast<KZFMDemuxer*>(opaque)->state_.load() == KZFMDemuxerStateStopped ? 1 : 0;
}

KZFMDemuxer::KZFMDemuxer(const NSURL& contentURL)
    : contentURL_(contentURL), decoderMaker_(makeStreamDecoder), packetReader_(av_read_frame) {}

KZFMDemuxer::~KZFMDemuxer() {
    // The input stays open until here. main holds a strong reference to this object, so the
    // context cannot be closed while its thread still reads.
    AVDemuxerCloseInput(&formatContext_);
}

unsigned KZFMDemuxer::state() {
    std::lock_guard lock(mutex_);
    return state_.load();
}

void KZFMDemuxer::signalLocked() {
    condition_.notify_all();
}

void KZFMDemuxer::setPaused(bool paused) {
    if (paused == isPaused_) return;
    std::shared_ptr<KZFMDemuxerDisplayLink> link;
    std::shared_ptr<KZFMDecoder> audio, video;
    {
        std::lock_guard lock(mutex_);
        link = displayLink_;
        audio = audioDecoder_;
        video = videoDecoder_;
    }
    // The calls go to copies with mutex_ released, so a link or decoder may call back into this
    // object.
    if (link) link->setPaused(paused);
    if (audio) audio->setPaused(paused);
    if (video) video->setPaused(paused);
    isPaused_ = paused;
}

void KZFMDemuxer::prepareToPlay() {
    std::lock_guard lock(mutex_);
    // Only the first call starts a thread.
    if (state_ != KZFMDemuxerStateCreated) return;
    NSThread::detachNewThreadWithBlock([self = shared_from_this()] { self->main(); },
                                       KZThreadNameWithSuffix("KZFFmpegDemuxer"));
    // main waits under the same mutex for the state to leave Created, so it cannot run ahead of
    // this line.
    state_ = KZFMDemuxerStatePrepareRequested;
    signalLocked();
}

void KZFMDemuxer::play() {
    std::lock_guard lock(mutex_);
    makeDisplayLinkLocked();
    state_ = KZFMDemuxerStatePlaying;
    signalLocked();
}

void KZFMDemuxer::makeDisplayLinkLocked() {
    // Does nothing without a video decoder, so a play made before the input is open gets its link
    // later, from main.
    if (displayLink_ || !videoDecoder_ || !displayLinkMaker_) return;
    displayLink_ = displayLinkMaker_(videoDecoder_);
    // setPaused ignores a value that is already set, so a link made during a pause must be paused
    // here.
    if (displayLink_ && isPaused_) displayLink_->setPaused(true);
}

void KZFMDemuxer::stop() {
    {
        std::lock_guard lock(mutex_);
        if (state_ == KZFMDemuxerStateStopped) return;
        state_ = KZFMDemuxerStateStopped;
        signalLocked();
    }
    // doPlay throttles on a condition of its own, which signalLocked does not wake.
    throttleCondition_.notify_all();
}

void KZFMDemuxer::seekToTime(double seconds) {
    std::lock_guard lock(mutex_);
    seekRequest_ = true;
    // In microseconds, so 2.5 seconds becomes 2500000. There is one slot: a second call made
    // before doPlay takes the request replaces the first.
    seekPosition_ = static_cast<std::int64_t>(seconds * 1000000.0);
}

unsigned KZFMDemuxer::waitForState(unsigned wanted) {
    std::unique_lock lock(mutex_);
    condition_.wait(lock, [&] { return state_ == KZFMDemuxerStateStopped || state_ == wanted; });
    return state_;
}

void KZFMDemuxer::decoderDidFinishPrepareToPlay(const std::shared_ptr<KZFMDecoder>&) {
    // Wakes the wait for all decoders to prepare after the input ended during preparation.
    std::lock_guard lock(mutex_);
    signalLocked();
}

void KZFMDemuxer::decoderDidFinishPlayback(const std::shared_ptr<KZFMDecoder>&) {
    // Only a finished thread counts: a decoder not yet asked to play is not done, though it is not playing.
    const int finished = countDecoders([](const KZFMDecoder& decoder) {
        return decoder.state() == KZFMDecoderStateFinished;
    });
    // countDecoders locks mutex_ by itself, so the lock is taken only after it has returned.
    std::lock_guard lock(mutex_);
    // A stop stays: the interrupt callback and the read loop go by it.
    if (finished == ndecoders_ && state_ != KZFMDemuxerStateStopped) {
        // With two decoders the first finish counts 1 of 2 and changes nothing; the second makes
        // it 2 of 2 and ends main's wait.
        state_ = KZFMDemuxerStateFinished;
        signalLocked();
    }
}

void KZFMDemuxer::decoderNeedsPackets() {
    throttleCondition_.notify_all();
}

CGSize KZFMDemuxer::naturalSize() const {
    std::lock_guard lock(mutex_);
    return naturalSize_;
}

std::shared_ptr<KZFMClock> KZFMDemuxer::masterClock() const {
    std::lock_guard lock(mutex_);
    return masterClock_;
}

void KZFMDemuxer::setMasterClock(std::shared_ptr<KZFMClock> clock) {
    std::lock_guard lock(mutex_);
    masterClock_ = std::move(clock);
}

std::shared_ptr<KZFMDecoder> KZFMDemuxer::audioDecoder() const {
    std::lock_guard lock(mutex_);
    return audioDecoder_;
}

std::shared_ptr<KZFMDecoder> KZFMDemuxer::videoDecoder() const {
    std::lock_guard lock(mutex_);
    return videoDecoder_;
}

int KZFMDemuxer::countDecoders(const std::function<bool(const KZFMDecoder&)>& predicate) const {
    std::shared_ptr<KZFMDecoder> audio, video;
    {
        std::lock_guard lock(mutex_);
        audio = audioDecoder_;
        video = videoDecoder_;
    }
    // A missing decoder counts as 0, just as in ndecoders_, so the two numbers can be compared.
    return (audio && predicate(*audio) ? 1 : 0) + (video && predicate(*video) ? 1 : 0);
}

void KZFMDemuxer::sleepFor(std::chrono::nanoseconds duration) {
    if (sleeper_) {
        sleeper_(duration);
        return;
    }
    std::unique_lock lock(mutex_);
    // The predicate lets a stop end the sleep at once, while other signals do not shorten it.
    condition_.wait_for(lock, duration, [&] { return state_ == KZFMDemuxerStateStopped; });
}

void KZFMDemuxer::main() {
    // Keeps this object alive until the last report, even if its owner lets go earlier.
    const auto self = shared_from_this();
    const auto delegate = this->delegate();
    errorCode_ = 0;
    bool stopped;
    {
        std::unique_lock lock(mutex_);
        condition_.wait(lock, [&] { return state_ != KZFMDemuxerStateCreated; });
        stopped = state_ == KZFMDemuxerStateStopped;
    }
    if (!stopped) {
        errorCode_ = openFile();
        if (errorCode_ == 0) {
            const int prepared = doPrepare();
            errorCode_ = prepared;
            // Only a stop ends things here. After a read error or an early end of input the
            // preparation is still reported, with errorCode_ holding the result.
            stopped = prepared == AVERROR_EXIT;
            if (!stopped) {
                setupMasterClock();
                // The container gives microseconds, so 90000000 becomes 90.0 seconds; an unknown
                // duration leaves duration_ as it was.
                if (formatContext_->duration != AV_NOPTS_VALUE)
                    duration_ = static_cast<double>(formatContext_->duration) / 1000000.0;
                const auto audio = audioDecoder(), video = videoDecoder();
                {
                    std::lock_guard lock(mutex_);
                    naturalSize_ = video ? video->naturalSize() : CGSize{};
                    // A play requested during preparation has already set Playing. Writing
                    // Prepared over it would leave the wait below without its wake-up.
                    if (state_ != KZFMDemuxerStatePlaying && state_ != KZFMDemuxerStateStopped)
                        state_ = KZFMDemuxerStatePrepared;
                }
                // Video answers 1 and audio 2, so an input with both gives 3.
                mediaTypes_ = (audio ? audio->mediaTypes() : 0) | (video ? video->mediaTypes() : 0);
                if (delegate) delegate->demuxerDidFinishPrepareToPlay(self);
                stopped = waitForState(KZFMDemuxerStatePlaying) == KZFMDemuxerStateStopped;
                if (!stopped) {
                    if (audio) audio->play();
                    if (video) video->play();
                    {
                        // A play asked for before preparation found no video decoder to draw yet.
                        std::lock_guard lock(mutex_);
                        makeDisplayLinkLocked();
                    }
                    errorCode_ = doPlay();
                }
            }
        }
        // The decoders still have queued packets to play out. Stopping them now would close their
        // queues and cut the ending short, so the last decoder's finish is awaited first.
        if (!stopped && errorCode_ == AVERROR_EOF) waitForState(KZFMDemuxerStateFinished);
    }
    const auto audio = audioDecoder(), video = videoDecoder();
    if (audio) audio->stop();
    if (video) video->stop();
    // Skipped without decoders, because nobody would then set Finished. A demuxer that was stopped
    // passes straight through, since waitForState also returns on Stopped.
    if (ndecoders_ >= 1) waitForState(KZFMDemuxerStateFinished);
    std::shared_ptr<KZFMDemuxerDisplayLink> link;
    {
        std::lock_guard lock(mutex_);
        // Moved out under the lock and invalidated after it, so no foreign code runs with mutex_
        // held.
        link = std::move(displayLink_);
        audioDecoder_.reset();
        videoDecoder_.reset();
    }
    if (link) link->invalidate();
    if (delegate) delegate->demuxerDidFinishPlayback(self);
}

int KZFMDemuxer::openFile() {
    interrupt_ = {KZFMDemuxerInterruptCallback, this};
    const int result = KZFFmpegUtils::openAndProbeInput(contentURL_, &formatContext_, &interrupt_);
    if (result < 0) return result;
    KZFFmpegUtils::setDebugFlagsForAVFormatContext(formatContext_);
    if (initialPlaybackTime_ > 0) {
        std::int64_t target = static_cast<std::int64_t>(initialPlaybackTime_ * 1000000.0);
        // Containers need not start at zero: 12.5 seconds into one whose start_time is 1400000
        // gives 12500000 + 1400000 = 13900000.
        if (formatContext_->start_time != AV_NOPTS_VALUE) target += formatContext_->start_time;
        avformat_seek_file(formatContext_, -1, std::numeric_limits<std::int64_t>::min(), target,
                           std::numeric_limits<std::int64_t>::max(), 0);
    }
    // Has to come before the decoders are made, as each of them switches its own stream back on.
    // The streams left over stay discarded.
    for (unsigned i = 0; i < formatContext_->nb_streams; ++i) formatContext_->streams[i]->discard = AVDISCARD_ALL;

    AVStream* videoStream =
        KZFFmpegUtils::findBestStreamWithFormatContext(formatContext_, AVMEDIA_TYPE_VIDEO, nullptr, false, nullptr);
    AVStream* audioStream =
        KZFFmpegUtils::findBestStreamWithFormatContext(formatContext_, AVMEDIA_TYPE_AUDIO, videoStream, true, nullptr);
    // The demuxer owns its decoders, so strong references back to it would keep them all alive for
    // good.
    const auto weakSelf = weak_from_this();
    auto make = [&](AVStream* stream, AVMediaType type) -> std::shared_ptr<KZFMDecoder> {
        if (!stream) return nullptr;
        int error = 0;
        auto decoder = decoderMaker_(formatContext_, stream->index, type, &error);
        // A stream whose decoder cannot be made is treated as absent, so the other one can still
        // play alone.
        if (!decoder || error != 0) return nullptr;
        decoder->setDemuxer(weakSelf);
        decoder->setDelegate(weakSelf);
        if (auto videoDecoder = std::dynamic_pointer_cast<KZFMVideoDecoder>(decoder)) videoDecoder->setLayer(layer_);
        return decoder;
    };
    auto video = make(videoStream, AVMEDIA_TYPE_VIDEO);
    auto audio = make(audioStream, AVMEDIA_TYPE_AUDIO);
    // The decoders are made without the lock and published together, so other threads see
    // pointers, indices and count that agree.
    std::lock_guard lock(mutex_);
    videoDecoder_ = std::move(video);
    audioDecoder_ = std::move(audio);
    // No packet carries the index -1, so routePacket finds no target for a missing decoder.
    videoIndex_ = videoDecoder_ ? videoStream->index : -1;
    audioIndex_ = audioDecoder_ ? audioStream->index : -1;
    ndecoders_ = (videoDecoder_ ? 1 : 0) + (audioDecoder_ ? 1 : 0);
    return ndecoders_ > 0 ? 0 : AVERROR_STREAM_NOT_FOUND;
}

void KZFMDemuxer::setupMasterClock() {
    const auto audio = audioDecoder(), video = videoDecoder();
    std::shared_ptr<KZFMClock> master = masterClock();
    // A clock that was set beforehand is kept. Otherwise audio is preferred, and a decoder whose
    // preparation failed is passed over.
    if (!master) {
        if (audio && audio->errorCode() == 0)
            master = audio;
        else if (video && video->errorCode() == 0)
            master = video;
        setMasterClock(master);
    }
    // The master is not given itself as clock: a decoder holding a strong reference to itself
    // would not be freed.
    if (video && master != video) video->setClock(master);
    if (audio && master != audio) audio->setClock(master);
}

void KZFMDemuxer::routePacket(AVPacket* packet) {
    std::shared_ptr<KZFMDecoder> target;
    {
        std::lock_guard lock(mutex_);
        if (packet->stream_index == audioIndex_) target = audioDecoder_;
        else if (packet->stream_index == videoIndex_) target = videoDecoder_;
    }
    if (takesPackets(target)) target->sendPacket(packet);
    // What a queue did not take (none, or a closed one) is freed here.
    av_packet_unref(packet);
}

void KZFMDemuxer::sendEOF() {
    // Remembered so that doPrepare and doPlay between them send the marks once; a successful seek
    // clears it.
    endOfStreamSent_ = true;
    if (const auto audio = audioDecoder()) audio->sendPacket(nullptr);
    if (const auto video = videoDecoder()) video->sendPacket(nullptr);
}

int KZFMDemuxer::doPrepare() {
    const auto audio = audioDecoder(), video = videoDecoder();
    if (audio) audio->prepareToPlay();
    if (video) video->prepareToPlay();
    if (state() == KZFMDemuxerStateStopped) return AVERROR_EXIT;
    // A decoder whose prepareStream failed also reaches Prepared, so a failure does not keep this
    // loop reading.
    const auto allPrepared = [&] {
        return countDecoders([](const KZFMDecoder& decoder) { return decoder.state() == KZFMDecoderStatePrepared; }) ==
               ndecoders_;
    };
    AVPacket* packet = av_packet_alloc();
    if (!packet) return AVERROR(ENOMEM);
    int result = 0;
    while (!allPrepared()) {
        result = packetReader_(formatContext_, packet);
        if (result < 0) break;
        routePacket(packet);
        if (state() == KZFMDemuxerStateStopped) {
            result = AVERROR_EXIT;
            break;
        }
    }
    av_packet_free(&packet);
    // Zero, a read error or a stop goes straight back; only the end of the input needs the wait
    // below.
    if (result != AVERROR_EOF) return result;
    // The input ended while preparing. An audio decoder (the one that prepares on packets) still preparing
    // with nothing left in its queue needs the end mark to finish; otherwise the marks wait for the read
    // loop, so that a seek can still be made.
    for (;;) {
        if (state() == KZFMDemuxerStateStopped) return AVERROR_EXIT;
        if (allPrepared()) return AVERROR_EOF;
        // Sent at most once, and only after the audio decoder has used up what it was given.
        if (!endOfStreamSent_ && audio && audio->state() != KZFMDecoderStatePrepared && isDrained(audio)) sendEOF();
        sleepFor(kRetryInterval);
    }
}

int KZFMDemuxer::doPlay() {
    const auto audio = audioDecoder(), video = videoDecoder();
    // The decoder whose time the other one follows; none when neither keeps the master clock.
    const auto master = masterClock();
    const std::shared_ptr<KZFMDecoder> clockKeeper = audio && master == audio ? audio
                                                     : video && master == video ? video
                                                                                : nullptr;
    const int errorLimit = readErrorLimit();
    int unmarkedErrors = 0;
    AVPacket* packet = av_packet_alloc();
    if (!packet) return AVERROR(ENOMEM);
    // The break at the end of the input relies on this value; the other exits set their own.
    int result = AVERROR_EOF;
    bool atEnd = false;
    for (;;) {
        bool seek = false;
        std::int64_t position = 0;
        {
            std::lock_guard lock(mutex_);
            // Takes and clears the request in one step under the lock, so a seek that arrives
            // during the file seek below is kept for the next pass.
            std::swap(seek, seekRequest_);
            position = seekPosition_;
            if (state_ == KZFMDemuxerStateStopped) {
                result = AVERROR_EXIT;
                break;
            }
        }
        if (seek && avformat_seek_file(formatContext_, -1, std::numeric_limits<std::int64_t>::min(), position,
                                       std::numeric_limits<std::int64_t>::max(), 0) >= 0) {
            // Flushed only after the seek has succeeded. When it fails, the queued packets stay
            // and playback goes on from the old position.
            if (audio) audio->flush();
            if (video) video->flush();
            // The flush dropped any end mark still queued, so the new position needs marks of its
            // own when the input ends again.
            endOfStreamSent_ = false;
            atEnd = false;
        }
        if (atEnd) {
            // The input is read to its end: the end marks go out once the decoder that keeps the clock has
            // taken every packet (at once when preparation sent them), so that a seek until then plays on from
            // its new position. The other decoder may be waiting for that clock with packets still queued, and
            // the clock for its end mark to play out its last sound: those packets play out ahead of the mark.
            const bool drained = clockKeeper ? isDrained(clockKeeper) : isDrained(audio) && isDrained(video);
            if (endOfStreamSent_ || drained) break;
            std::unique_lock lock(mutex_);
            // seekToTime signals nothing, so this timeout is what lets a seek be noticed while the
            // queues drain, within 250 ms.
            throttleCondition_.wait_for(lock, kThrottleInterval);
            continue;
        }
        // One full queue pauses reading for both, because the input is a single sequence and the
        // next packet may belong to either.
        if (isFull(audio, kAudioHighwaterBytes) || isFull(video, kVideoHighwaterBytes)) {
            std::unique_lock lock(mutex_);
            throttleCondition_.wait_for(lock, kThrottleInterval);
            continue;
        }
        const int read = packetReader_(formatContext_, packet);
        if (read == AVERROR_EOF) {
            atEnd = true;
            continue;
        }
        if (read < 0) {
            AVIOContext* io = formatContext_->pb;
            // Some inputs answer another error when their data runs out; the I/O context's end
            // flag turns that into a normal end.
            if (io && io->eof_reached) {
                atEnd = true;
                continue;
            }
            // An error recorded by the I/O context ends reading at once. Others are retried until
            // the limit: with a limit of 3, two failures are each followed by a 100 ms pause and
            // the third ends the loop with its code.
            if ((io && io->error) || ++unmarkedErrors >= errorLimit) {
                result = read;
                break;
            }
            sleepFor(kRetryInterval);
            continue;
        }
        // Only failures in a row count toward the limit.
        unmarkedErrors = 0;
        routePacket(packet);
    }
    av_packet_free(&packet);
    // An input that ended during preparation may have had its marks already.
    if (result == AVERROR_EOF && !endOfStreamSent_) sendEOF();
    // With AVERROR_EOF main lets the decoders play out; with AVERROR_EXIT or a read error it stops
    // them right away.
    return result;
}
