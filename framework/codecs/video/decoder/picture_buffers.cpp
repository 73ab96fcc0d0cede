/*
 * Manages picture memory: padded planes that share one allocation, the per-macroblock records kept
 * beside them, and the two linked lists through which frames travel. Allocation keeps a block that
 * is already large enough and recomputes only the layout, so going back to a smaller size costs no
 * new memory. A frame is allocated, written, expanded once so that prediction can read past its
 * edges, and later reused. The remaining functions fill the borders and pack planes for output.
 */
#include "framework/codecs/video/decoder/picture_buffers.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "framework/codecs/video/entry/pia_image.h"

namespace vistrel {

void YUVPointers::swap(YUVPointers* other)
{
    if (other) {
        std::swap(yPlane, other->yPlane);
        std::swap(uPlane, other->uPlane);
        std::swap(vPlane, other->vPlane);
    }
}

int PaddedYUVBuffer::allocate(uint32_t w, uint32_t h)
{
    const uint32_t needed = blockSize(w, h);
    // The old block is freed before the new one is requested, so its pixels are lost and both
    // never exist together. On failure everything is reset to zero, and the buffer can be
    // allocated again.
    if (allocationSize < needed) {
        PIA_Free(allocation);
        allocation = static_cast<uint8_t*>(PIA_Allocate(needed, 1));
        allocationSize = allocation ? needed : 0;
        if (!allocation) {
            deallocate();
            return PIA_OUT_OF_MEMORY;
        }
    }
    // Rounds the address up to a multiple of 32, so 0x1008 becomes 0x1020. The original pointer is
    // kept because that is the one to free.
    alignedBase = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(allocation) + 31) & ~uintptr_t(31));
    width = w;
    height = h;
    pitch = w + 32;
    // Leaves a border of 16 around luma and 8 around chroma, with U and V side by side in shared
    // rows. For 176 x 144 the pitch is 208, luma starts at 16 * 208 + 16 = 3344, U at 184 * 208 +
    // 8 = 38280, and V 88 + 16 = 104 bytes further, half a pitch.
    yPlane = alignedBase + 16 * pitch + 16;
    uPlane = alignedBase + (h + 40) * pitch + 8;
    vPlane = uPlane + w / 2 + 16;
    return PIA_OK;
}

void PaddedYUVBuffer::deallocate()
{
    PIA_Free(allocation);
    allocation = alignedBase = nullptr;
    yPlane = uPlane = vPlane = nullptr;
    allocationSize = width = height = pitch = 0;
}

void PaddedYUVBuffer::conditionalDeallocate(uint32_t w, uint32_t h)
{
    if (width != w || height != h) {
        deallocate();
    }
}

void PaddedYUVBuffer::swapBuffers(PaddedYUVBuffer& other)
{
    // The plane pointers lead into the allocation, so they must change hands together with it.
    YUVPointers::swap(&other);
    std::swap(allocation, other.allocation);
    std::swap(allocationSize, other.allocationSize);
    std::swap(alignedBase, other.alignedBase);
    std::swap(width, other.width);
    std::swap(height, other.height);
    std::swap(pitch, other.pitch);
}

int DecoderYUVWorkSpace::allocate(uint32_t w, uint32_t h)
{
    const uint32_t w16 = (w + 15) & ~15u, h16 = (h + 15) & ~15u;
    // Cleared before the allocation, so a failure leaves zero counts, and reused memory is not
    // taken for a picture already filtered or expanded.
    isDeblocked = isPostFiltered = isExpanded = 0;
    mbCols = mbRows = blockCols = blockRows = 0;
    const int status = PaddedYUVBuffer::allocate(w16, h16);
    if (status == PIA_OK) {
        mbCols = w16 / 16;
        mbRows = h16 / 16;
        blockCols = 4 * mbCols;
        blockRows = 4 * mbRows;
    }
    return status;
}

void DecoderYUVWorkSpace::conditionalDeallocate(uint32_t w, uint32_t h)
{
    // The stored size is the rounded one, so the request is rounded the same way. Comparing a raw
    // 180 with the stored 192 would free the buffer every time.
    PaddedYUVBuffer::conditionalDeallocate((w + 15) & ~15u, (h + 15) & ~15u);
}

void DecoderYUVWorkSpace::swapWorkSpace(DecoderYUVWorkSpace& other)
{
    swapBuffers(other);
    std::swap(isDeblocked, other.isDeblocked);
    std::swap(isPostFiltered, other.isPostFiltered);
    std::swap(isExpanded, other.isExpanded);
    std::swap(mbCols, other.mbCols);
    std::swap(mbRows, other.mbRows);
    std::swap(blockCols, other.blockCols);
    std::swap(blockRows, other.blockRows);
}

void DecoderYUVWorkSpace::expand()
{
    if (isExpanded || !allocation) {
        return;
    }
    // The border widths must match the layout chosen in allocate; wider ones would overwrite the
    // neighbouring plane.
    ExpandPlane(yPlane, width, height, pitch, 16);
    ExpandPlane(vPlane, width / 2, height / 2, pitch, 8);
    ExpandPlane(uPlane, width / 2, height / 2, pitch, 8);
    isExpanded = 1;
}

DecodedFrame::~DecodedFrame()
{
    // The frame does not unlink itself from its neighbours, so a list that still holds it must be
    // reset or dropped.
    DecodedFrame::deallocate();
    olderRef = newerRef = freePrev = freeNext = nullptr;
}

int DecodedFrame::allocate(uint32_t w, uint32_t h)
{
    header = PictureHeader{};
    trTime = 0;
    timestamp = 0;
    isOutput = 0;
    int status = DecoderYUVWorkSpace::allocate(w, h);
    if (status != PIA_OK) {
        return status;
    }
    // Twelve bytes per macroblock record: 11 x 9 macroblocks need 1188 bytes.
    const uint32_t needed = 12 * mbCols * mbRows;
    if (mbInfoCopySize < needed) {
        PIA_Free(mbInfoCopy);
        mbInfoCopy = static_cast<DecoderMBInfo*>(PIA_Allocate(needed, 1));
        mbInfoCopySize = mbInfoCopy ? needed : 0;
        if (!mbInfoCopy) {
            deallocate();
            return PIA_OUT_OF_MEMORY;
        }
    }
    if (ownsRecords && !growRecords()) {
        deallocate();
        return PIA_OUT_OF_MEMORY;
    }
    return PIA_OK;
}

bool DecodedFrame::growRecords()
{
    // The vectors take four bytes per 4x4 block, so 44 x 36 blocks need 6336 bytes. Each array
    // grows on its own, and old contents are not carried over.
    const uint32_t infoBytes = 12 * mbCols * mbRows, vectorBytes = 4 * blockCols * blockRows;
    if (mbInfoSize < infoBytes) {
        PIA_Free(mbInfo);
        mbInfo = static_cast<DecoderMBInfo*>(PIA_Allocate(infoBytes, 1));
        mbInfoSize = mbInfo ? infoBytes : 0;
    }
    if (motionVectorsSize < vectorBytes) {
        PIA_Free(motionVectors);
        motionVectors = static_cast<DecoderPackedMotionVector*>(PIA_Allocate(vectorBytes, 1));
        motionVectorsSize = motionVectors ? vectorBytes : 0;
    }
    return mbInfo && motionVectors;
}

void DecodedFrame::deallocate()
{
    PaddedYUVBuffer::deallocate();
    PIA_Free(mbInfoCopy);
    mbInfoCopy = nullptr;
    mbInfoCopySize = 0;
    PIA_Free(mbInfo);
    mbInfo = nullptr;
    mbInfoSize = 0;
    PIA_Free(motionVectors);
    motionVectors = nullptr;
    motionVectorsSize = 0;
}

// The links are the same fields that the decoder reads as a frame's references, so a frame can be
// in only one list of this kind at a time. Membership counts as one reference.
void DecodedFrameList::append(DecodedFrame* frame)
{
    frame->olderRef = tail;
    frame->newerRef = nullptr;
    if (tail) {
        tail->newerRef = frame;
    } else {
        head = frame;
    }
    tail = frame;
    ++count;
    ++frame->refCount;
}

DecodedFrame* DecodedFrameList::removeHead()
{
    DecodedFrame* frame = head;
    if (!frame) {
        return nullptr;
    }
    head = frame->newerRef;
    if (head) {
        head->olderRef = nullptr;
    } else {
        tail = nullptr;
    }
    // Removal also clears the frame's references, so a caller that still needs them must read them
    // beforehand.
    frame->olderRef = frame->newerRef = nullptr;
    --count;
    if (frame->refCount > 0) {
        --frame->refCount;
    }
    return frame;
}

DecodedFrame* DecodedFrameList::removeTail()
{
    DecodedFrame* frame = tail;
    if (!frame) {
        return nullptr;
    }
    tail = frame->olderRef;
    if (tail) {
        tail->newerRef = nullptr;
    } else {
        head = nullptr;
    }
    frame->olderRef = frame->newerRef = nullptr;
    --count;
    if (frame->refCount > 0) {
        --frame->refCount;
    }
    return frame;
}

// Uses separate link fields and leaves refCount alone, so joining this list does not disturb a
// frame's references.
void DecodedFrameList2::append(DecodedFrame* frame)
{
    frame->freePrev = tail;
    frame->freeNext = nullptr;
    if (tail) {
        tail->freeNext = frame;
    } else {
        head = frame;
    }
    tail = frame;
    ++count;
}

DecodedFrame* DecodedFrameList2::removeHead()
{
    DecodedFrame* frame = head;
    if (!frame) {
        return nullptr;
    }
    head = frame->freeNext;
    if (head) {
        head->freePrev = nullptr;
    } else {
        tail = nullptr;
    }
    frame->freePrev = frame->freeNext = nullptr;
    --count;
    return frame;
}

void ExpandPlane(uint8_t* plane, uint32_t width, uint32_t height, uint32_t pitch, uint32_t border)
{
    if (!plane || width == 0 || height == 0) {
        return;
    }
    // The sides are filled first, because the rows copied above and below afterwards include them;
    // that is how the corners get their values.
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = plane + size_t(y) * pitch;
        std::memset(row - border, row[0], border);
        std::memset(row + width, row[width - 1], border);
    }
    const size_t rowBytes = width + 2 * border;
    uint8_t* first = plane - border;
    uint8_t* last = plane + size_t(height - 1) * pitch - border;
    for (uint32_t i = 1; i <= border; ++i) {
        std::memcpy(first - size_t(i) * pitch, first, rowBytes);
        std::memcpy(last + size_t(i) * pitch, last, rowBytes);
    }
}

// Takes V before U but writes Y, U, V without gaps. A 176 x 144 picture fills 25344 + 2 * 6336 =
// 38016 bytes, and odd sizes round down for chroma.
void C_YUV12ToYUV(const uint8_t* y, const uint8_t* v, const uint8_t* u, uint32_t width, uint32_t height,
                  uint32_t yPitch, uint32_t uvPitch, uint32_t, uint8_t* destination)
{
    for (uint32_t row = 0; row < height; ++row) {
        std::memcpy(destination, y + size_t(row) * yPitch, width);
        destination += width;
    }
    if (height < 2) {
        return;
    }
    for (const uint8_t* plane : {u, v}) {
        for (uint32_t row = 0; row < height / 2; ++row) {
            std::memcpy(destination, plane + size_t(row) * uvPitch, width / 2);
            destination += width / 2;
        }
    }
}

}  // namespace vistrel
