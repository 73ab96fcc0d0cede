#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/avfoundation/cv_pixel_buffer.h"

struct AVFrame;
struct SwsContext;

// Scales and converts decoded pictures into BGRA picture buffers on a thread of its own, so that the
// conversion of one picture runs while the next is decoded instead of after it. Pictures come out in the
// order they went in, each with the tag it was handed in with.
class AVPictureConverter {
public:
    // Called on the converter's thread, without any lock of the converter held, once for each picture
    // handed in and not dropped; the picture is none when the library could not convert it.
    using Delivery = std::function<void(const CVPixelBufferRef& picture, std::uint64_t tag)>;

    explicit AVPictureConverter(Delivery delivery);
    // Drops the pictures waiting; the one being converted is still delivered.
    ~AVPictureConverter();
    AVPictureConverter(const AVPictureConverter&) = delete;
    AVPictureConverter& operator=(const AVPictureConverter&) = delete;

    // Takes a reference to the frame's data (nothing is copied; the caller may reuse its frame). The
    // picture keeps its size, or, when larger than needed to cover largestWidth x largestHeight, the smaller
    // size that covers it with its shape kept (zero: the decoded size). It is due at the time (seconds).
    void convert(const AVFrame* frame, double time, std::size_t largestWidth, std::size_t largestHeight, std::uint64_t tag);
    // Drops the pictures not begun yet, which are never delivered; answers how many.
    std::size_t dropWaiting();

private:
    // A reference to a decoded frame's data (freed by the converter) and what to make of it.
    struct Waiting {
        AVFrame* frame = nullptr;
        double time = 0;
        std::size_t largestWidth = 0, largestHeight = 0;
        std::uint64_t tag = 0;
    };
    void run();
    CVPixelBufferRef convertOne(const Waiting& waiting);

    Delivery delivery_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Waiting> waiting_;
    bool stopping_ = false;
    SwsContext* scaler_ = nullptr;  // the converter's thread only
    std::thread thread_;
};
