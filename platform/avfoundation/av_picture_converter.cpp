/*
 * Frames pass through a queue guarded by mutex_ to a single worker thread, which is what keeps
 * them in order. convert() adds a reference at the back; run() takes the front one, scales it with
 * the lock released and hands the result to the delivery. Each frame handed in is either counted
 * by dropWaiting() or delivered, with a null picture on failure, so a caller can keep count of
 * those outstanding.
 */
#include "platform/avfoundation/av_picture_converter.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <utility>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "platform/avfoundation/cm_time.h"

// The thread starts in the body, when every member run() uses has been initialised.
AVPictureConverter::AVPictureConverter(Delivery delivery) : delivery_(std::move(delivery)) {
    thread_ = std::thread([this] { run(); });
}

AVPictureConverter::~AVPictureConverter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // run() returns only on an empty queue, so without this the waiting pictures would be
    // converted before the join. The destructor must not run on the converter's own thread, which
    // cannot join itself.
    dropWaiting();
    wake_.notify_all();
    thread_.join();
    sws_freeContext(scaler_);
}

void AVPictureConverter::convert(const AVFrame* frame, double time, std::size_t largestWidth, std::size_t largestHeight,
                                 std::uint64_t tag) {
    // The clone is null when memory runs out; it is queued all the same and comes back as a null
    // picture with its tag.
    Waiting waiting{av_frame_clone(frame), time, largestWidth, largestHeight, tag};
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(waiting);
    }
    wake_.notify_one();
}

std::size_t AVPictureConverter::dropWaiting() {
    // Swapped out so that the frames are freed without holding up the other threads at the lock.
    std::deque<Waiting> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(waiting_);
    }
    for (Waiting& waiting : dropped) av_frame_free(&waiting.frame);
    return dropped.size();
}

void AVPictureConverter::run() {
    pthread_setname_np(pthread_self(), "picture convert");
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        Waiting waiting = waiting_.front();
        // From here dropWaiting() no longer counts this picture, so it must be delivered.
        waiting_.pop_front();
        lock.unlock();
        const CVPixelBufferRef picture = convertOne(waiting);
        av_frame_free(&waiting.frame);
        delivery_(picture, waiting.tag);
        lock.lock();
    }
}

CVPixelBufferRef AVPictureConverter::convertOne(const Waiting& waiting) {
    const AVFrame* frame = waiting.frame;
    if (!frame || frame->width <= 0 || frame->height <= 0) return nullptr;
    int width = frame->width, height = frame->height;
    if (waiting.largestWidth > 0 && waiting.largestHeight > 0) {
        // The larger ratio covers both sides: 1920x1080 for 360x640 gives max(0.1875, 0.593),
        // hence 1138x640. A ratio of 1 or more leaves the size alone.
        const double scale = std::max(static_cast<double>(waiting.largestWidth) / width,
                                      static_cast<double>(waiting.largestHeight) / height);
        if (scale < 1) {
            width = std::max(2, static_cast<int>(std::lround(width * scale)));
            height = std::max(2, static_cast<int>(std::lround(height * scale)));
        }
    }
    // The library's fast bilinear scaler: a third of the work of its exact one, which is most of the
    // conversion's cost for a picture shown smaller than it was decoded.
    scaler_ = sws_getCachedContext(scaler_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width,
                                   height, AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    // The call above may have freed the previous context, so its result replaces scaler_ even when
    // null.
    if (!scaler_) return nullptr;
    // The matrix and range the stream declares (BT.601 studio range when it declares none).
    sws_setColorspaceDetails(scaler_, sws_getCoefficients(frame->colorspace), frame->color_range == AVCOL_RANGE_JPEG,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    auto picture = std::make_shared<CVPixelBuffer>(width, height);
    std::uint8_t* planes[4] = {picture->baseAddress(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(picture->bytesPerRow()), 0, 0, 0};
    sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, planes, strides);
    // A frame without a usable time (NaN) is stamped 0.
    picture->setPresentationTime(CMTimeMakeWithSeconds(std::isnan(waiting.time) ? 0.0 : waiting.time, 90000));
    return picture;
}
