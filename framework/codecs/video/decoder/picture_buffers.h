// Picture buffers: a padded planar 4:2:0 buffer with one pitch (width + 32) for all planes,
// 16 border samples around luma and 8 around chroma, its decoder work-space form with filter
// flags and macroblock counts, the decoded frame with its header, times and list links, and
// the reference and free lists.
#pragma once

#include <cstdint>

#include "framework/codecs/video/bitstream/picture_records.h"

namespace threadpool {
class CGrowth;
}

namespace vistrel {

struct YUVPointers {
    uint8_t* yPlane = nullptr;
    uint8_t* uPlane = nullptr;
    uint8_t* vPlane = nullptr;

    void swap(YUVPointers* other);
};

class PaddedYUVBuffer : public YUVPointers {
public:
    PaddedYUVBuffer() = default;
    virtual ~PaddedYUVBuffer() { PaddedYUVBuffer::deallocate(); }
    PaddedYUVBuffer(const PaddedYUVBuffer&) = delete;
    PaddedYUVBuffer& operator=(const PaddedYUVBuffer&) = delete;

    // Status 0, or 2 when the block cannot be had (the buffer is then empty). A new block is
    // cleared, so a picture that is never fully decoded shows no stale memory.
    virtual int allocate(uint32_t width, uint32_t height);
    virtual void deallocate();
    virtual void conditionalDeallocate(uint32_t width, uint32_t height);
    void swapBuffers(PaddedYUVBuffer& other);

    static uint32_t blockSize(uint32_t width, uint32_t height) { return (width + 32) * (3 * height / 2 + 48) + 32; }

    uint8_t* allocation = nullptr;
    uint32_t allocationSize = 0;
    uint8_t* alignedBase = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
};

class DecoderYUVWorkSpace : public PaddedYUVBuffer {
public:
    // Both dimensions rounded up to multiples of 16.
    int allocate(uint32_t width, uint32_t height) override;
    void conditionalDeallocate(uint32_t width, uint32_t height) override;
    // Swaps the pictures with their flags and macroblock counts.
    void swapWorkSpace(DecoderYUVWorkSpace& other);
    // Border expansion before the picture serves as a reference (once).
    void expand();

    uint8_t isDeblocked = 0;
    uint8_t isPostFiltered = 0;
    uint8_t isExpanded = 0;
    uint32_t mbCols = 0, mbRows = 0;
    uint32_t blockCols = 0, blockRows = 0;
};

class DecodedFrame : public DecoderYUVWorkSpace {
public:
    ~DecodedFrame() override;
    int allocate(uint32_t width, uint32_t height) override;
    void deallocate() override;

    DecodedFrame* olderRef = nullptr;
    DecodedFrame* newerRef = nullptr;
    DecodedFrame* freePrev = nullptr;
    DecodedFrame* freeNext = nullptr;
    int32_t refCount = 0;
    PictureHeader header;
    double trTime = 0;
    uint32_t timestamp = 0;
    uint8_t isOutput = 0;
    uint32_t frameIndex = 0;
    // qp, mbType and cbp of every macroblock as output.
    DecoderMBInfo* mbInfoCopy = nullptr;
    uint32_t mbInfoCopySize = 0;

    // Set on the procedural build's frames: the frame holds its own macroblock records and
    // vectors (12 bytes per macroblock, 4 per 4x4 block; grown with the picture, cleared when
    // replaced), so pictures on several workers decode into their own.
    bool ownsRecords = false;
    DecoderMBInfo* mbInfo = nullptr;
    uint32_t mbInfoSize = 0;
    DecoderPackedMotionVector* motionVectors = nullptr;
    uint32_t motionVectorsSize = 0;
    // The decoding pool's progress of the picture in this frame (null on one thread).
    threadpool::CGrowth* growth = nullptr;

private:
    bool growRecords();
};

// The reference list, oldest first, linked through olderRef / newerRef.
struct DecodedFrameList {
    DecodedFrame* head = nullptr;
    DecodedFrame* tail = nullptr;
    uint32_t count = 0;

    void append(DecodedFrame* frame);
    DecodedFrame* removeHead();
    DecodedFrame* removeTail();
};

// The free list, linked through freePrev / freeNext.
struct DecodedFrameList2 {
    DecodedFrame* head = nullptr;
    DecodedFrame* tail = nullptr;
    uint32_t count = 0;

    void append(DecodedFrame* frame);
    DecodedFrame* removeHead();
};

// Repeats the edge samples of a plane into its border of border samples on every side.
void ExpandPlane(uint8_t* plane, uint32_t width, uint32_t height, uint32_t pitch, uint32_t border);

// Writes a contiguous planar 4:2:0 picture: height rows of luma, then (height >= 2) height/2
// rows of U and of V, each width/2 wide.
void C_YUV12ToYUV(const uint8_t* y, const uint8_t* v, const uint8_t* u, uint32_t width, uint32_t height,
                  uint32_t yPitch, uint32_t uvPitch, uint32_t unused, uint8_t* destination);

}  // namespace vistrel
