// The I420 frame layouts of the video layer. A frame is handed over with its rows packed: the Y
// plane of width x height bytes, then U and V of (width / 2) x (height / 2) bytes each, V starting
// at width x height + (width x height) / 4. It is queued as it stands when the width is a multiple
// of 8; otherwise repacked so that every row starts at a multiple of 4 bytes, as the texture
// upload reads rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/foundation/value.h"

struct VideoFrameLayout {
    size_t lumaPitch = 0;
    size_t chromaPitch = 0;
    size_t uOffset = 0;
    size_t vOffset = 0;
    size_t size = 0;
    bool repacked = false;
};

// The queued layout of a frame size.
VideoFrameLayout QueuedVideoFrameLayout(uint32_t width, uint32_t height);
// The bytes of a frame handed over at that size.
size_t HandedVideoFrameSize(uint32_t width, uint32_t height);
// The frame in its queued layout; padding bytes are zero.
NSData QueueVideoFrame(const uint8_t* frame, uint32_t width, uint32_t height);
