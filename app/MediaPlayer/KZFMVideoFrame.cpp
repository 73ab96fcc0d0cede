/*
 * Builds video frames in two ways: the public constructor allocates one block and lays the planes
 * over it, while sharingPackedPicture takes a reference to a decoded picture and points at its
 * planes. Either way readers go through picture_, and the destructor releases whichever of buffer_
 * and shared_ was set.
 */
#include "app/MediaPlayer/KZFMVideoFrame.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

KZFMVideoFrame::KZFMVideoFrame(int pixelFormat, int pixelsWide, int pixelsHigh)
    : pixelsWide_(pixelsWide), pixelsHigh_(pixelsHigh), pixelFormat_(pixelFormat) {
    const auto format = static_cast<AVPixelFormat>(pixelFormat);
    // Alignment 1 means no line padding: 321x241 in YUV 4:2:0 takes 321*241 + 2*(161*121) = 116323
    // bytes.
    const int size = av_image_get_buffer_size(format, pixelsWide, pixelsHigh, 1);
    if (size <= 0) return;
    buffer_ = static_cast<std::uint8_t*>(av_malloc(static_cast<std::size_t>(size)));
    if (!buffer_) return;
    if (av_image_fill_arrays(picture_.data, picture_.linesize, buffer_, format, pixelsWide, pixelsHigh, 1) < 0) {
        av_freep(&buffer_);
        // isValid looks at data[0], so pointers into the freed block must not stay behind.
        picture_ = {};
        return;
    }
    bufferSize_ = size;
}

std::unique_ptr<KZFMVideoFrame> KZFMVideoFrame::sharingPackedPicture(const AVFrame* picture) {
    const int width = picture->width;
    const int height = picture->height;
    // Chroma widths round up, so a width of 129 needs line sizes 129, 65, 65.
    if (picture->format != AV_PIX_FMT_YUV420P || width <= 0 || height <= 0 || picture->linesize[0] != width ||
        picture->linesize[1] != (width + 1) / 2 || picture->linesize[2] != (width + 1) / 2)
        return nullptr;
    const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1);
    AVFrame* shared = size > 0 ? av_frame_alloc() : nullptr;
    if (!shared) return nullptr;
    if (av_frame_ref(shared, picture) < 0) {
        av_frame_free(&shared);
        return nullptr;
    }
    std::unique_ptr<KZFMVideoFrame> frame(new KZFMVideoFrame);
    // From here the frame's destructor drops the reference.
    frame->shared_ = shared;
    for (int plane = 0; plane < 3; ++plane) {
        frame->picture_.data[plane] = shared->data[plane];
        frame->picture_.linesize[plane] = shared->linesize[plane];
    }
    frame->bufferSize_ = size;
    frame->pixelsWide_ = width;
    frame->pixelsHigh_ = height;
    frame->pixelFormat_ = AV_PIX_FMT_YUV420P;
    return frame;
}

KZFMVideoFrame::~KZFMVideoFrame() {
    av_freep(&buffer_);
    av_frame_free(&shared_);
}

int KZFMVideoFrame::numberOfPlanes() const {
    int planes = 0;
    for (const auto* plane : picture_.data)
        if (plane) ++planes;
    return planes;
}
