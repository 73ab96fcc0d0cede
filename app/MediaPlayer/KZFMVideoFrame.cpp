#include "app/MediaPlayer/KZFMVideoFrame.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

KZFMVideoFrame::KZFMVideoFrame(int pixelFormat, int pixelsWide, int pixelsHigh)
    : pixelsWide_(pixelsWide), pixelsHigh_(pixelsHigh), pixelFormat_(pixelFormat) {
    const auto format = static_cast<AVPixelFormat>(pixelFormat);
    const int size = av_image_get_buffer_size(format, pixelsWide, pixelsHigh, 1);
    if (size <= 0) return;
    buffer_ = static_cast<std::uint8_t*>(av_malloc(static_cast<std::size_t>(size)));
    if (!buffer_) return;
    if (av_image_fill_arrays(picture_.data, picture_.linesize, buffer_, format, pixelsWide, pixelsHigh, 1) < 0) {
        av_freep(&buffer_);
        picture_ = {};
        return;
    }
    bufferSize_ = size;
}

KZFMVideoFrame::~KZFMVideoFrame() {
    av_freep(&buffer_);
}

int KZFMVideoFrame::numberOfPlanes() const {
    int planes = 0;
    for (const auto* plane : picture_.data)
        if (plane) ++planes;
    return planes;
}
