/*
 * Decodes packets into pictures on one thread and shows them from another, with a single-frame
 * slot in between. Packets pass from playStream through receivePictures, which drops or renders
 * each picture, to queueFrame, which blocks while the slot is full; drawFrame empties the slot
 * when the frame is due and wakes the waiting side. The slot, the spare frame and the frame timing
 * are shared under frameMutex_, while the clock values are atomics. prepareStream has to run
 * before playStream, since it allocates the picture the codec fills.
 */
#include "app/MediaPlayer/KZFMVideoDecoder.h"

#include <cmath>
#include <limits>
#include <thread>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/time.h>
}

namespace {

// The master clock is ignored when the two are this far apart (seconds).
constexpr double kNoSyncThreshold = 10.0;
// A picture this far ahead of the master is held until the master catches up.
constexpr double kHoldThreshold = 0.18;
// The smallest distance to the master that shortens or doubles the delay.
constexpr double kMinSyncThreshold = 0.016;

}  // namespace

KZFMVideoDecoder::KZFMVideoDecoder() : wallClock_([] { return static_cast<double>(av_gettime()) / 1000000.0; }) {}

KZFMVideoDecoder::~KZFMVideoDecoder() {
    av_frame_free(&frameYUV_);
    sws_freeContext(swsContext_);
}

// The drift is the last time stamp minus the wall time at which it was shown: a frame of time 5
// shown at 100 gives -95, so at 100.04 the clock reads 5.04. Takes no lock, because drawFrame and
// dropsLatePicture get here while holding frameMutex_, which isn't recursive.
KZFMClockTime KZFMVideoDecoder::currentTime() {
    if (isSyncPause_.load() || isPaused()) return {currentPts_.load(), true};
    return {currentPtsDrift_.load() + wallClock(), true};
}

void KZFMVideoDecoder::setPaused(bool paused) {
    if (!paused && isPaused()) {
        std::lock_guard lock(frameMutex_);
        const double now = wallClock();
        // Wall time plus drift minus the time stamp is the wall time passed since the clock was
        // last set. With 0.1 shown at wall time 0.1 and playback resumed at 5.1, the timer moves
        // by 5.0 and the drift becomes -5.0, so the clock goes on from 0.1.
        frameTimer_ += now + currentPtsDrift_.load() - currentPts_.load();
        currentPtsDrift_.store(currentPts_.load() - now);
    }
    KZFMDecoder::setPaused(paused);
}

void KZFMVideoDecoder::close() {
    {
        std::lock_guard lock(frameMutex_);
        frame_.reset();
        spareFrame_.reset();
    }
    frameCondition_.notify_all();
    av_frame_free(&frameYUV_);
    sws_freeContext(swsContext_);
    // Unlike av_frame_free, sws_freeContext leaves the caller's pointer as it was, and the
    // destructor would free it again.
    swsContext_ = nullptr;
    KZFMDecoder::close();
}

bool KZFMVideoDecoder::hasFrame() {
    std::lock_guard lock(frameMutex_);
    return frame_ != nullptr;
}

int KZFMVideoDecoder::prepareStream(AVStream*, AVCodecContext* codecContext) {
    sourcePixelFormat_ = codecContext->pix_fmt;
    // A null swsContext_ tells renderFrame that the source is already planar 4:2:0 and its planes
    // can be copied as they are.
    if (sourcePixelFormat_ != AV_PIX_FMT_YUV420P) {
        swsContext_ = sws_getContext(codecContext->width, codecContext->height, codecContext->pix_fmt,
                                     codecContext->width, codecContext->height, AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR,
                                     nullptr, nullptr, nullptr);
        if (!swsContext_) return AVERROR(ENOMEM);
    }
    frameYUV_ = av_frame_alloc();
    if (!frameYUV_) return AVERROR(ENOMEM);
    std::lock_guard lock(frameMutex_);
    frameLastPts_.reset();
    frameLastDroppedPts_.reset();
    frameLastDuration_ = 0;
    currentPtsDrift_.store(-wallClock());
    return 0;
}

void KZFMVideoDecoder::flushTiming() {
    {
        std::lock_guard lock(frameMutex_);
        frame_.reset();
        // Times from before a jump must not be compared with those after it: going from 10 to 14
        // would otherwise count as a frame lasting 4 seconds.
        frameLastPts_.reset();
        frameLastDroppedPts_.reset();
        frameLastDuration_ = 0;
        frameTimer_ = wallClock();
    }
    frameCondition_.notify_all();
}

int KZFMVideoDecoder::playStream(AVStream* stream, AVCodecContext* codecContext) {
    AVPacket* packet = av_packet_alloc();
    if (!packet) return AVERROR(ENOMEM);
    while (state() == KZFMDecoderStatePlaying) {
        if (isPaused()) {
            std::unique_lock lock(frameMutex_);
            // There is no predicate: a timeout, a notification or a spurious wakeup all lead back
            // to the loop condition, which checks the state again.
            frameCondition_.wait_for(lock, kPollInterval);
            continue;
        }
        if (getNextPacket(packet) < 0) {
            // At the end of the stream the pictures the codec still holds are shown too.
            if (state() == KZFMDecoderStatePlaying && avcodec_send_packet(codecContext, nullptr) == 0) receivePictures(stream, codecContext);
            break;
        }
        if (isFlushRequest(packet)) {
            avcodec_flush_buffers(codecContext);
            flushTiming();
            av_packet_unref(packet);
            continue;
        }
        // Decode errors drop the packet and nothing more.
        if (avcodec_send_packet(codecContext, packet) == 0) receivePictures(stream, codecContext);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return 0;
}

void KZFMVideoDecoder::receivePictures(AVStream* stream, AVCodecContext* codecContext) {
    while (avcodec_receive_frame(codecContext, frameYUV_) == 0) {
        std::optional<double> pts;
        if (frameYUV_->best_effort_timestamp != AV_NOPTS_VALUE)
            pts = static_cast<double>(frameYUV_->best_effort_timestamp) * av_q2d(stream->time_base);
        if (!dropsLatePicture(pts)) renderFrame(frameYUV_, stream, pts);
        av_frame_unref(frameYUV_);
    }
}

std::optional<double> KZFMVideoDecoder::clockDifferenceToMaster() {
    auto master = clock();
    if (!master || master.get() == this) return std::nullopt;
    const KZFMClockTime masterTime = master->currentTime();
    if (!masterTime.valid) return std::nullopt;
    return currentTime().time - masterTime.time;
}

bool KZFMVideoDecoder::dropsLatePicture(std::optional<double> presentationTimestamp) {
    if (!presentationTimestamp) return false;
    std::lock_guard lock(frameMutex_);
    if (!frameLastPts_) return false;
    const auto difference = clockDifferenceToMaster();
    const double distance = *presentationTimestamp - *frameLastPts_;
    // With the last frame and the video clock at 0 and the master at 0.5, a picture of 0.1 gives
    // -0.5 + 0.1 = -0.4 and is dropped; with the master at 0.05 the sum is 0.05 and it is kept. A
    // time that repeats, goes back or jumps far ahead is not judged late.
    if (!difference || std::fabs(*difference) >= kNoSyncThreshold || distance <= 0 || distance >= kNoSyncThreshold ||
        *difference + distance >= 0)
        return false;
    frameLastDroppedPts_ = *presentationTimestamp;
    return true;
}

double KZFMVideoDecoder::frameDelay(const AVFrame* frame, const AVStream* stream) const {
    AVRational rate = stream->avg_frame_rate;
    // At 10 frames a second the result is 0.1, or 0.15 with a repeat_pict of 1. Without a usable
    // rate it is 0, and the predicted time stays where it was.
    if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) return 0;
    const double delay = av_q2d(av_inv_q(rate));
    return delay + frame->repeat_pict * (delay * 0.5);
}

void KZFMVideoDecoder::renderFrame(AVFrame* frame, AVStream* stream, std::optional<double> presentationTimestamp) {
    double pts = videoClock_;
    if (presentationTimestamp) {
        pts = *presentationTimestamp;
        videoClock_ = pts;
    }
    videoClock_ += frameDelay(frame, stream);

    // The frame shown last is filled again when nothing else holds it and it has the picture's size. A
    // picture the codec laid out as the frame would be is shown from the codec's planes, without a copy.
    std::shared_ptr<KZFMVideoFrame> converted;
    {
        std::lock_guard lock(frameMutex_);
        // Taking the spare out of the shared field lets the copying below run without the lock, so
        // drawFrame isn't held up by it.
        converted = std::move(spareFrame_);
    }
    if (auto shared = KZFMVideoFrame::sharingPackedPicture(frame)) {
        queueFrame(std::move(shared), pts);
        return;
    }
    if (!converted || converted->pixelsWide() != frame->width || converted->pixelsHigh() != frame->height)
        converted = std::make_shared<KZFMVideoFrame>(AV_PIX_FMT_YUV420P, frame->width, frame->height);
    if (!converted->isValid()) return;
    KZFMPicture& picture = converted->picture();
    if (swsContext_) {
        sws_scale(swsContext_, frame->data, frame->linesize, 0, frame->height, picture.data, picture.linesize);
    } else {
        av_image_copy(picture.data, picture.linesize, const_cast<const std::uint8_t**>(frame->data), frame->linesize,
                      AV_PIX_FMT_YUV420P, frame->width, frame->height);
    }
    queueFrame(std::move(converted), pts);
}

bool KZFMVideoDecoder::queueFrame(std::shared_ptr<KZFMVideoFrame> frame, double presentationTimestamp) {
    std::unique_lock lock(frameMutex_);
    while (frame_) {
        // Checked only while the slot is full; an empty slot takes a frame in any state. The timed
        // wait notices a stop even without a notification.
        if (state() != KZFMDecoderStatePlaying) return false;
        frameCondition_.wait_for(lock, kPollInterval);
    }
    frame_ = std::move(frame);
    framePts_ = presentationTimestamp;
    return true;
}

void KZFMVideoDecoder::drawFrame() {
    std::shared_ptr<KZFMVideoFrame> shown;
    double shownPts = 0;
    {
        std::lock_guard lock(frameMutex_);
        if (!frame_) {
            // Only a drop later than the last shown frame counts, so the clock is not set back,
            // and the reset below uses each drop once.
            if (frameLastDroppedPts_ && (!frameLastPts_ || *frameLastDroppedPts_ > *frameLastPts_)) {
                // The clock takes over the last picture dropped as late.
                currentPts_.store(*frameLastDroppedPts_);
                frameLastPts_ = *frameLastDroppedPts_;
                currentPtsDrift_.store(*frameLastDroppedPts_ - wallClock());
                frameLastDroppedPts_.reset();
            }
            return;
        }
        if (frameLastPts_) {
            const double duration = framePts_ - *frameLastPts_;
            if (duration > 0 && duration < kNoSyncThreshold) frameLastDuration_ = duration;
        }
        double delay = frameLastDuration_;
        auto master = clock();
        if (master && master.get() != this) {
            // A master whose time is unknown or too far away leaves the delay at 0, so frames no
            // longer wait out their duration.
            delay = 0;
            const KZFMClockTime masterTime = master->currentTime();
            if (masterTime.valid) {
                isSyncPause_.store(false);
                const double difference = currentTime().time - masterTime.time;
                if (std::fabs(difference) < kNoSyncThreshold) {
                    // For a frame duration of 0.1, a difference of -0.15 shows the frame at once,
                    // 0.05 waits 0.1, 0.15 waits 0.2 and 0.3 holds it. Holding leaves the frame in
                    // the slot and stops currentTime until a later call decides anew.
                    const double threshold = std::max(frameLastDuration_, kMinSyncThreshold);
                    if (difference <= -threshold) {
                        delay = 0;
                    } else if (difference > kHoldThreshold) {
                        isSyncPause_.store(true);
                        delay = std::numeric_limits<double>::max();
                    } else {
                        delay = difference >= threshold ? 2 * frameLastDuration_ : frameLastDuration_;
                    }
                }
            }
        }
        const double now = wallClock();
        if (delay == std::numeric_limits<double>::max() || now < frameTimer_ + delay) return;
        // The timer moves by whole delays: from 0, with a delay of 0.1 at wall time 0.35, it goes
        // to 0.3, so a stall is not followed by a burst of frames.
        if (delay > 0) frameTimer_ += delay * std::max(1.0, std::floor((now - frameTimer_) / delay));
        currentPts_.store(framePts_);
        currentPtsDrift_.store(framePts_ - now);
        frameLastPts_ = framePts_;
        shown = std::move(frame_);
        shownPts = framePts_;
    }
    frameCondition_.notify_all();
    if (layer_) {
        KZFMPlayerLayerPicture picture;
        picture.pixelFormat = shown->pixelFormat();
        picture.pixelsWide = shown->pixelsWide();
        picture.pixelsHigh = shown->pixelsHigh();
        for (int i = 0; i < 8; ++i) picture.planes[static_cast<std::size_t>(i)] = shown->bitmapPlanes()[i];
        layer_->drawVideoFrame(picture);
    }
    if (frameShownObserver_) frameShownObserver_(*shown, shownPts);
    // Planes that belong to a codec picture must not be overwritten, as the codec may still
    // predict from them; nor may a frame that something else still holds.
    if (shown.use_count() == 1 && shown->ownsPlanes()) {
        std::lock_guard lock(frameMutex_);
        spareFrame_ = std::move(shown);
    }
}
