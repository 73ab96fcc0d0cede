// Converts a queued I420 frame to 5-6-5 pixels on the CPU, for a renderer without shaders. The colours
// are those of the ES 2.0 renderer's shader: BT.601 from Y, U - 0.5 and V - 0.5, luma used unchanged.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/foundation/value.h"

// The pixel of one Y, U and V value, red in the top 5 bits, blue in the low 5.
uint16_t RGB565FromYUV(uint8_t y, uint8_t u, uint8_t v);

// The frame, in the queued layout of width x height, as width x height pixels, top row first. Each
// pixel takes the chroma sample of its 2 x 2 block; the last column or row of an odd size takes the
// last sample, and a frame less than 2 pixels wide or high, which has no chroma, is grey-toned.
// Answers false, leaving the pixels as they were, when the frame holds fewer bytes than its layout.
bool ConvertQueuedFrameToRGB565(const NSData& frame, uint32_t width, uint32_t height, std::vector<uint16_t>& pixels);
