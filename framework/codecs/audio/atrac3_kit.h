// The ATRAC3 decoder kit the "atrc" codec drives: open, initialise for a frame layout, decode one
// frame (or conceal a lost one, or flush), free and close. Its decoder is FFmpeg's ATRAC3
// decoder; lost and flushed frames give silence. Tests may put another kit in its place.
#pragma once

#include <cstdint>

// The kit's operations; results are 0 on success and negative on failure.
struct Atrac3KitOps {
    int (*open)(void** pHandle);
    // Samples per frame over all channels, channels, coding mode and frame size in bits.
    int (*init)(void* handle, uint32_t ulSamples, uint32_t ulChannels, uint32_t ulMode, uint32_t ulFrameBits);
    // ulLost: 0 received, 1 lost, -1 flush. Writes the frame's samples, channels interleaved.
    int (*decode)(void* handle, const uint8_t* pFrame, int lLost, int16_t* pOut);
    void (*freeDecoder)(void* handle);
    void (*close)(void* handle);
};

int atrc_tkOpenDecoder(void** pHandle);
int atrc_tkInitDecoder(void* handle, uint32_t ulSamples, uint32_t ulChannels, uint32_t ulMode, uint32_t ulFrameBits);
int atrc_tkDecode(void* handle, const uint8_t* pFrame, int lLost, int16_t* pOut);
void atrc_tkFreeDecoder(void* handle);
void atrc_tkCloseDecoder(void* handle);

// Test seam: the kit behind the functions above (null puts the FFmpeg-backed kit back).
void SetAtrac3KitForTesting(const Atrac3KitOps* pOps);
