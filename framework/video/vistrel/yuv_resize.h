// Bilinear resizing of 8-bit planes (16.16 positions, weights in eighths) and of planar
// YUV 4:2:0 pictures, as the Vistrel streams rescale decoded pictures to the stream's size.
#pragma once

#include <cstdint>
#include <vector>

// Scales src (width x height, pitch) into dst. Only the bilinear mode is offered: flag and
// scratch are accepted and not used.
void resize_plane(unsigned char* dst, int dstWidth, int dstHeight, int dstPitch, const unsigned char* src,
                  int srcWidth, int srcHeight, int srcPitch, int* scratch, int flag);

// The three planes of a packed Y, U, V picture; scratch grows to dst height x src width.
int QZCodec_ResizeYUV420(const unsigned char* src, unsigned char* dst, uint32_t srcWidth, uint32_t srcHeight,
                         uint32_t dstWidth, uint32_t dstHeight, uint32_t flag, std::vector<int>& scratch);
