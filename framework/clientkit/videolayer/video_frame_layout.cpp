/*
 * Computes where the planes of a queued I420 frame lie and copies a handed-over frame into that
 * form. QueueVideoFrame takes its pitches and offsets from QueuedVideoFrameLayout, as readers of
 * the queued frame must too.
 */
#include "framework/clientkit/videolayer/video_frame_layout.h"

#include <cstring>

VideoFrameLayout QueuedVideoFrameLayout(uint32_t width, uint32_t height)
{
    VideoFrameLayout layout;
    const size_t w = width;
    const size_t h = height;
    if (w % 8 == 0) {
        layout.lumaPitch = w;
        layout.chromaPitch = w / 2;
        layout.uOffset = w * h;
        layout.vOffset = w * h + (w * h) / 4;
        layout.size = (w * h * 3) / 2;
        return layout;
    }
    layout.repacked = true;
    // At 10 x 4 the luma pitch is 12 and the chroma pitch 8, so U starts at 48, V at 64, and the
    // frame takes 80 bytes instead of the 60 handed over.
    layout.lumaPitch = (w + 3) / 4 * 4;
    layout.chromaPitch = 4 * ((w + 8) / 8);
    layout.uOffset = layout.lumaPitch * h;
    layout.vOffset = layout.uOffset + (layout.chromaPitch * h) / 2;
    layout.size = layout.lumaPitch * h + layout.chromaPitch * h;
    return layout;
}

size_t HandedVideoFrameSize(uint32_t width, uint32_t height)
{
    return (static_cast<size_t>(width) * height * 3) / 2;
}

NSData QueueVideoFrame(const uint8_t* frame, uint32_t width, uint32_t height)
{
    const VideoFrameLayout layout = QueuedVideoFrameLayout(width, height);
    // The packed and queued layouts are the same here, so one copy does. The source must hold
    // HandedVideoFrameSize bytes.
    if (!layout.repacked)
        return NSData(frame, frame + layout.size);
    NSData queued(layout.size, 0);
    const size_t w = width;
    const size_t h = height;
    for (size_t row = 0; row < h; ++row)
        std::memcpy(queued.data() + row * layout.lumaPitch, frame + row * w, w);
    const uint8_t* u = frame + w * h;
    const uint8_t* v = frame + w * h + (w * h) / 4;
    const size_t chromaWidth = w / 2;
    for (size_t row = 0; row < h / 2; ++row) {
        std::memcpy(queued.data() + layout.uOffset + row * layout.chromaPitch, u + row * chromaWidth, chromaWidth);
        std::memcpy(queued.data() + layout.vOffset + row * layout.chromaPitch, v + row * chromaWidth, chromaWidth);
    }
    return queued;
}
