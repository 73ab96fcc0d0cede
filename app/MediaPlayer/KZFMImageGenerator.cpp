/*
 * Takes single pictures out of a video with FFmpeg: it seeks, decodes until a picture meets the
 * requested time window, then scales that picture to ARGB. The entry points build a Request and
 * pass it to run, which opens the file if needed, rebuilds the picture buffers and starts the
 * search. Failures travel up as FFmpeg codes and become NSError objects in loadAssetIfNeeded or
 * run. The contexts and frames are shared by successive requests, so run holds mutex_ from start
 * to end, while the cancel mark is atomic and needs no lock.
 */
#include "app/MediaPlayer/KZFMImageGenerator.h"

#include <climits>
#include <cmath>
#include <mutex>
#include <utility>

#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/MediaSupport/KZFFmpegUtils.h"
#include "platform/avfoundation/av_demuxer_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kErrorConcealmentGuessMotionVectorsAndDeblock = 3;
// Larger destinations than this cannot be allocated and fail as an allocation would.
constexpr double kLargestDestinationSide = 32768;

// Truncates toward zero, so 0.75 gives 750000. Converting a double outside the 64-bit range is
// undefined behaviour, hence the clamps; NaN becomes the upper limit.
std::int64_t microsecondsFromSeconds(double seconds) {
    const double microseconds = seconds * 1000000.0;
    if (std::isnan(microseconds) || microseconds >= 9.2e18) return INT64_MAX;
    if (microseconds <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(microseconds);
}

// A negative or NaN tolerance fails the first comparison and so counts as unlimited, like one at
// or above the constant.
bool isLimited(double tolerance) { return tolerance >= 0 && tolerance < KZImageGeneratorUnlimitedTolerance; }

std::shared_ptr<NSError> canceledError() {
    return NSError::errorWithDomain(NSPOSIXErrorDomain, KZPOSIXErrorOperationCanceled);
}

// The negated test sends zero, negative and NaN sizes to the video's own side. Others round up,
// 90.5 to 91; the -1 for an oversized side becomes ENOMEM in prepareForImageSize.
int destinationSide(double wanted, int own) {
    if (!(wanted > 0)) return own;
    if (wanted > kLargestDestinationSide) return -1;
    return static_cast<int>(std::ceil(wanted));
}

}  // namespace

std::shared_ptr<KZFMImageGenerator> KZFMImageGenerator::create(NSURL contentURL) {
    return std::make_shared<KZFMImageGenerator>(std::move(contentURL));
}

KZFMImageGenerator::KZFMImageGenerator(NSURL contentURL)
    : KZImageGenerator(std::move(contentURL)),
      ioQueue_(DispatchQueue::create(KZDispatchQueueNameWithSuffix("fmig.io.queue"))) {
    static std::once_flag libraryInit;
    std::call_once(libraryInit, [] { KZFFmpegUtils::initLibFFmpeg(); });
}

// Takes no lock: a queued request holds a shared pointer to the generator, so none can be pending
// here. The input is closed in the body, while the interrupt_ member it reads through still
// exists.
KZFMImageGenerator::~KZFMImageGenerator() {
    releasePictureState();
    avcodec_free_context(&codecContext_);
    AVDemuxerCloseInput(&formatContext_);
}

// FFmpeg polls this during blocking input and gives up on a non-zero answer. It runs on the thread
// that already holds mutex_, so it must not lock.
int KZFMImageGenerator::interruptCallback(void* opaque) {
    return static_cast<const KZFMImageGenerator*>(opaque)->isCanceled() ? 1 : 0;
}

void KZFMImageGenerator::loadAssetIfNeeded() {
    // A null context with openAttemptFinal_ unset means that the last open failed outright, and
    // the next request tries again.
    if (formatContext_ != nullptr || openAttemptFinal_) return;
    // Each attempt overwrites the last result, so an open that succeeds after a failure clears the
    // error; run takes a null lastError_ as success.
    lastError_ = KZNSErrorFromAVError(openFileAtPath());
}

int KZFMImageGenerator::openFileAtPath() {
    bool openSucceeded = false;
    const int opened = KZFFmpegUtils::openAndProbeInput(contentURL(), &formatContext_, &interrupt_, &openSucceeded);
    if (opened < 0) {
        // A file that opened but could not be analysed fails the same way for every later request.
        openAttemptFinal_ = openSucceeded;
        return opened;
    }
    // Set before the stream and decoder are chosen, so that a failure in either is final as well.
    openAttemptFinal_ = true;
    // Discarding every stream first, then restoring the chosen one, lets the demuxer drop audio
    // and other packets early.
    for (unsigned i = 0; i < formatContext_->nb_streams; ++i) {
        formatContext_->streams[i]->discard = AVDISCARD_ALL;
    }
    stream_ = KZFFmpegUtils::findBestStreamWithFormatContext(formatContext_, AVMEDIA_TYPE_VIDEO, nullptr, false,
                                                             nullptr);
    if (stream_ == nullptr) {
        videoIndex_ = -1;
        return AVERROR_STREAM_NOT_FOUND;
    }
    videoIndex_ = stream_->index;
    stream_->discard = AVDISCARD_DEFAULT;

    const AVCodec* decoder = KZFFmpegUtils::findDecoderForCodecID(stream_->codecpar->codec_id, true);
    codecContext_ = avcodec_alloc_context3(decoder);
    if (codecContext_ == nullptr) return AVERROR(ENOMEM);
    const int copied = avcodec_parameters_to_context(codecContext_, stream_->codecpar);
    if (copied < 0) return copied;
    codecContext_->pkt_timebase = stream_->time_base;
    codecContext_->error_concealment = kErrorConcealmentGuessMotionVectorsAndDeblock;
    codecContext_->flags2 |= AV_CODEC_FLAG2_FAST;
    // Tested before avcodec_open2, which would report a missing codec only as an invalid argument.
    if (decoder == nullptr) return AVERROR_DECODER_NOT_FOUND;
    const int openedDecoder = avcodec_open2(codecContext_, decoder, nullptr);
    return openedDecoder < 0 ? openedDecoder : 0;
}

// May be called repeatedly, as every pointer ends null; sws_freeContext takes its argument by
// value, so that one is cleared by hand. frameRGB_ merely points into buffer_, which therefore
// needs its own release.
void KZFMImageGenerator::releasePictureState() {
    av_frame_free(&frameYUV_);
    av_frame_free(&frameRGB_);
    av_freep(&buffer_);
    sws_freeContext(swsContext_);
    swsContext_ = nullptr;
}

// Runs for each request, because the maximum size may have changed since the last. It needs an
// opened codecContext_ for the sides left at the video's own size.
int KZFMImageGenerator::prepareForImageSize(const CGSize& size) {
    releasePictureState();
    destinationWidth_ = destinationSide(size.width, codecContext_->width);
    destinationHeight_ = destinationSide(size.height, codecContext_->height);
    frameYUV_ = av_frame_alloc();
    frameRGB_ = av_frame_alloc();
    // An alignment of 1 packs the rows: 160 x 91 takes 640 bytes a row and 58240 in all. A side
    // that is not positive gives -1, leaves buffer_ null and ends in the ENOMEM branch below.
    const int bufferSize =
        destinationWidth_ > 0 && destinationHeight_ > 0
            ? av_image_get_buffer_size(AV_PIX_FMT_ARGB, destinationWidth_, destinationHeight_, 1)
            : -1;
    if (bufferSize > 0) buffer_ = static_cast<std::uint8_t*>(av_malloc(bufferSize));
    // The scaler is made from the picture found (copyCGImageFromAVFrame): the stream's parameters may not
    // tell the pixel format yet, and the library aborts on a scaler asked for without one.
    if (frameYUV_ == nullptr || frameRGB_ == nullptr || buffer_ == nullptr ||
        av_image_fill_arrays(frameRGB_->data, frameRGB_->linesize, buffer_, AV_PIX_FMT_ARGB, destinationWidth_,
                             destinationHeight_, 1) < 0) {
        releasePictureState();
        return AVERROR(ENOMEM);
    }
    return 0;
}

// Ticks times the time base: 7168 ticks of 1/10240 s are 0.7 s. A picture without a timestamp
// reports the fallback, which is the requested time.
double KZFMImageGenerator::frameTime(const AVFrame* frame, double fallback) const {
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE) return fallback;
    return static_cast<double>(frame->best_effort_timestamp) * av_q2d(stream_->time_base);
}

// A picture belongs to the window [lowest, highest] (microseconds) when the time it is on display meets it.
bool KZFMImageGenerator::frameCoversWindow(const AVFrame* frame, std::int64_t lowest, std::int64_t highest) const {
    // A picture that cannot be placed in time is accepted rather than searched past.
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE) return true;
    const std::int64_t start = av_rescale_q(frame->best_effort_timestamp, stream_->time_base, AV_TIME_BASE_Q);
    std::int64_t duration = frame->pkt_duration > 0
                                ? av_rescale_q(frame->pkt_duration, stream_->time_base, AV_TIME_BASE_Q)
                                : 0;
    // Without a duration of its own, a picture is taken to last one frame at the average rate: at
    // 10 frames a second, 100000 microseconds.
    if (duration == 0 && stream_->avg_frame_rate.num > 0 && stream_->avg_frame_rate.den > 0) {
        duration = av_rescale_q(1, av_inv_q(stream_->avg_frame_rate), AV_TIME_BASE_Q);
    }
    if (start > highest) return false;
    if (lowest == INT64_MIN) return true;
    // The end of display is exclusive. For an exact request at 700000, a picture shown from 600000
    // for 100000 is refused and the one starting at 700000 is taken. With no known duration, only
    // the start can count.
    return duration > 0 ? start + duration > lowest : start >= lowest;
}

// Returns 0 with image still null when cancelled, which run turns into the cancelled error.
// actualTime is written only once a picture is found.
int KZFMImageGenerator::copyCGImageWithSize(const Request& request, double& actualTime, CGImageRef& image) {
    const std::int64_t target = microsecondsFromSeconds(request.time);
    const std::int64_t lowest =
        isLimited(request.toleranceBefore) ? microsecondsFromSeconds(request.time - request.toleranceBefore) : INT64_MIN;
    const std::int64_t highest =
        isLimited(request.toleranceAfter) ? microsecondsFromSeconds(request.time + request.toleranceAfter) : INT64_MAX;
    // A request allowing any time takes the nearest key frame; any other starts at the key frame at or before the
    // target and decodes forward into the window.
    const bool anyTime = lowest == INT64_MIN && highest == INT64_MAX;
    // Stream index -1 makes the limits microseconds. Capping the maximum at the target keeps the
    // seek from landing beyond the picture wanted.
    const int sought = avformat_seek_file(formatContext_, -1, INT64_MIN, target, anyTime ? INT64_MAX : target, 0);
    if (sought < 0) return sought;
    // Drops pictures left from the previous request and ends the draining state that a null packet
    // puts the decoder in; without this, a request after one that reached the end would get
    // nothing more.
    avcodec_flush_buffers(codecContext_);
    if (isCanceled()) return 0;

    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) return AVERROR(ENOMEM);
    int decoderError = 0;
    int result = 0;
    bool found = false;
    for (;;) {
        const int read = av_read_frame(formatContext_, packet);
        const bool atEnd = read == AVERROR_EOF;
        if (read < 0 && !atEnd) {
            result = read;
            break;
        }
        if (!atEnd && packet->stream_index != videoIndex_) {
            av_packet_unref(packet);
            continue;
        }
        // At the end of the file a null packet makes the decoder hand out the pictures it still
        // holds back.
        const int sent = avcodec_send_packet(codecContext_, atEnd ? nullptr : packet);
        av_packet_unref(packet);
        // A packet that does not decode is skipped; its code is kept in case no picture follows.
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF) decoderError = sent;
        bool pastWindow = false;
        for (;;) {
            const int received = avcodec_receive_frame(codecContext_, frameYUV_);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
            if (received < 0) {
                decoderError = received;
                break;
            }
            if (frameCoversWindow(frameYUV_, lowest, highest)) {
                found = true;
                break;
            }
            // Pictures leave the decoder in display order, so once one starts after the window no
            // later one can fit, and the rest of the file need not be read.
            pastWindow = frameYUV_->best_effort_timestamp != AV_NOPTS_VALUE &&
                         av_rescale_q(frameYUV_->best_effort_timestamp, stream_->time_base, AV_TIME_BASE_Q) > highest;
            av_frame_unref(frameYUV_);
            if (pastWindow) break;
        }
        if (found) break;
        if (atEnd || pastWindow) {
            result = decoderError != 0 ? decoderError : AVERROR_EOF;
            break;
        }
        // Leaves result at 0, since cancelling is not an FFmpeg failure.
        if (isCanceled()) break;
    }
    av_packet_free(&packet);
    if (!found) return result;

    actualTime = frameTime(frameYUV_, request.time);
    image = copyCGImageFromAVFrame(frameYUV_);
    av_frame_unref(frameYUV_);
    return image != nullptr ? 0 : AVERROR(ENOMEM);
}

// Needs the destination size and frameRGB_ set by prepareForImageSize. A null result is reported
// as ENOMEM by copyCGImageWithSize.
CGImageRef KZFMImageGenerator::copyCGImageFromAVFrame(const AVFrame* frame) {
    // The scaler follows the frame's own size and format, which may differ from the stream's header.
    swsContext_ = sws_getCachedContext(swsContext_, frame->width, frame->height,
                                       static_cast<AVPixelFormat>(frame->format), destinationWidth_,
                                       destinationHeight_, AV_PIX_FMT_ARGB, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (swsContext_ == nullptr) return nullptr;
    // The whole picture is stretched to the destination and its proportions are not kept: 160 x
    // 120 asked for as 33.2 x 0 comes out 34 x 120.
    sws_scale(swsContext_, frame->data, frame->linesize, 0, frame->height, frameRGB_->data, frameRGB_->linesize);
    return CGImageCreateWithCopiedBytes(static_cast<std::size_t>(destinationWidth_),
                                        static_cast<std::size_t>(destinationHeight_),
                                        static_cast<std::size_t>(frameRGB_->linesize[0]), CGColorSpaceCreateDeviceRGB(),
                                        kCGImageAlphaPremultipliedFirst, frameRGB_->data[0]);
}

// Requests from the queue and from callers' threads meet at this lock, so a copy call may wait for
// an asynchronous one to finish.
CGImageRef KZFMImageGenerator::run(const Request& request, double& actualTime, std::shared_ptr<NSError>& error) {
    std::lock_guard lock(mutex_);
    loadAssetIfNeeded();
    if (lastError_) {
        error = lastError_;
        return nullptr;
    }
    const int prepared = prepareForImageSize(request.size);
    if (prepared != 0) {
        error = KZNSErrorFromAVError(prepared);
        return nullptr;
    }
    Request resolved = request;
    // NaN asks for the middle of the file: a duration of 1000000 gives 0.5 s, an unknown one gives
    // 0. The resolved time also replaces NaN as the fallback for pictures without a timestamp.
    if (std::isnan(resolved.time)) {
        const std::int64_t duration = formatContext_->duration == AV_NOPTS_VALUE ? 0 : formatContext_->duration;
        resolved.time = static_cast<double>(duration) / 2.0 / AV_TIME_BASE;
        actualTime = resolved.time;
    }
    CGImageRef image;
    const int code = isCanceled() ? 0 : copyCGImageWithSize(resolved, actualTime, image);
    // Cancelling takes precedence over the code, because an interrupted read returns an error of
    // its own. A picture completed before the cancel was seen is still delivered, without an
    // error.
    if (image == nullptr && isCanceled()) {
        error = canceledError();
    } else if (code != 0) {
        error = KZNSErrorFromAVError(code);
    }
    return image;
}

void KZFMImageGenerator::generateCGImageAsynchronouslyForTime(double time, CompletionHandler completionHandler) {
    if (!completionHandler) return;
    // Cleared in the call itself and not on the queue, so a cancel that comes after this call
    // still reaches the request while it waits.
    isCanceled_.store(false, std::memory_order_seq_cst);
    // Size and tolerances are captured now; changing them later does not affect a request already
    // queued.
    const Request request{maximumSize(), time, requestedTimeToleranceBefore(), requestedTimeToleranceAfter()};
    ioQueue_->async([self = shared_from_this(), request, handler = std::move(completionHandler)] {
        double actualTime = request.time;
        std::shared_ptr<NSError> error;
        // The lock is released when run returns, so the handler may itself call the copy
        // operations.
        const CGImageRef image = self->run(request, actualTime, error);
        handler(request.time, image, actualTime, error);
    });
}

CGImageRef KZFMImageGenerator::copyCGImageAtTime(double time, double* actualTime, std::shared_ptr<NSError>* error) {
    isCanceled_.store(false, std::memory_order_seq_cst);
    const Request request{maximumSize(), time, requestedTimeToleranceBefore(), requestedTimeToleranceAfter()};
    double actual = time;
    std::shared_ptr<NSError> failure;
    CGImageRef image = run(request, actual, failure);
    // The time is written on failure too, whereas the error is written only on failure: a caller's
    // old error object survives a success.
    if (actualTime != nullptr) *actualTime = actual;
    if (error != nullptr && failure) *error = failure;
    return image;
}

CGImageRef KZFMImageGenerator::copyPosterCGImage() {
    // A time of NaN stands for half of the container's duration, known once the file is open.
    const Request request{maximumSize(), std::nan(""), KZImageGeneratorUnlimitedTolerance,
                          KZImageGeneratorUnlimitedTolerance};
    double actual = 0;
    std::shared_ptr<NSError> failure;
    return run(request, actual, failure);
}

// Takes no lock, because run holds mutex_ for a whole request and waiting for it would delay the
// cancel until there was nothing left to stop.
void KZFMImageGenerator::cancelAllCGImageGeneration() { isCanceled_.store(true, std::memory_order_seq_cst); }
