// The procedural build's names for the bit reader: the CB_ functions over a BitReaderState,
// which is the same bounded reader as CVistrelBs with the procedural build's trait (it reads the
// TW9/10 slice-header extension). Each function forwards to the operation of the same role.
#pragma once

#include <cstdint>

#include "framework/codecs/video/bitstream/vistrel_bs.h"

namespace vistrel {

// Adds only the status word that the base constructor asks for; the position, dimensions and
// tables stay in the inherited reader, so separate objects can parse separate streams.
class BitReaderState : public CVistrelBs {
public:
    // The base is built before m_status runs its own initialiser, so the member is 0 once
    // construction ends.
    BitReaderState() : CVistrelBs(kSegmentedFid, m_status, kProceduralBuild) {}

private:
    int m_status = 0;
};

// Clears the buffer, the picture dimensions, the segment and resampling tables; stores fid.
inline void CB_Init2(BitReaderState& reader, int32_t fid)
{
    // Leaves the reader with a size of 0: until CB_Reset supplies a buffer, reads give zero bits
    // instead of touching memory.
    reader.Reset();
    reader.Reset(nullptr, 0);
    reader.SetRPRSizes(0, nullptr);
    reader.SetDimensions(PictureHeader{});
    reader.SetFID(fid);
}
inline void CB_SetFID(BitReaderState& reader, int32_t fid) { reader.SetFID(fid); }
// The pointer is kept without copying the data, so the buffer must outlive the parse; a null
// buffer counts as size 0.
inline void CB_Reset(BitReaderState& reader, const uint8_t* buffer, uint32_t size) { reader.Reset(buffer, size); }
// Takes widths of 1 to 25. Other widths give 0 without moving, which a caller cannot tell from a
// field holding zero.
inline uint32_t CB_GetBits(BitReaderState& reader, uint32_t n) { return reader.GetBits(n); }
inline uint32_t CB_Get1Bit(BitReaderState& reader) { return reader.Get1Bit(); }
// A length of 2n+1 with its info stands for the number 2^n + info, so length 9 with info 8 is 24.
// Length 0 means an invalid word, and the position is then not restored but lies 49 bits further
// on.
inline uint32_t CB_GetVLCBits(BitReaderState& reader, uint32_t* info) { return reader.GetVLCBits(info); }
inline bool CB_SearchBits(BitReaderState& reader, uint32_t n, uint32_t code, uint32_t count)
{
    return reader.SearchBits(n, code, count);
}
// Gives up as soon as the bit about to leave the window is a one, so data cannot be skipped in the
// hunt for a code.
inline bool CB_SearchBits_IgnoreOnly0(BitReaderState& reader, uint32_t n, uint32_t code, uint32_t count)
{
    return reader.SearchBits_IgnoreOnly0(n, code, count);
}
// Counted in bits, whereas CB_GetMaxBsSize counts bytes; after reads past the end it can exceed
// eight times that size.
inline uint64_t CB_GetBsOffset(const BitReaderState& reader) { return reader.GetBsOffset(); }
inline uint32_t CB_GetMaxBsSize(const BitReaderState& reader) { return reader.GetMaxBsSize(); }
inline int CB_GetPictureHeader(BitReaderState& reader, PictureHeader* header) { return reader.GetPictureHeader(header); }
inline int CB_GetPictureHeader_TW8(BitReaderState& reader, PictureHeader* header)
{
    return reader.GetPictureHeader_TW8(header);
}
inline int CB_GetSliceHeader(BitReaderState& reader, int first, int& firstMB, int& tail, int& quant, PictureHeader* header)
{
    return reader.GetSliceHeader(first, firstMB, tail, quant, header);
}
inline int CB_GetSliceHeader_TW8(BitReaderState& reader, int first, int& firstMB, int& tail, int& quant,
                                 PictureHeader* header)
{
    return reader.GetSliceHeader_TW8(first, firstMB, tail, quant, header);
}
inline bool CB_GetPicSize(BitReaderState& reader, uint32_t& width, uint32_t& height)
{
    return reader.GetPicSize(width, height);
}
inline void CB_SetRPRSizes(BitReaderState& reader, uint32_t count, const uint32_t* sizes)
{
    reader.SetRPRSizes(count, sizes);
}
inline void CB_GetDQUANT(BitReaderState& reader, uint8_t& q, uint32_t prevQ, int unused)
{
    reader.GetDQUANT(q, prevQ, unused);
}
inline int CB_GetSSC(BitReaderState& reader) { return reader.GetSSC(); }
inline int CB_GetSSC_TW8(BitReaderState& reader) { return reader.GetSSC_TW8(); }
inline void CB_PutSliceOffsets(BitReaderState& reader, uint32_t count, const ILVC_Segment_Info* segments)
{
    reader.PutSliceOffsets(count, segments);
}
inline int CB_IsSegmentValid(BitReaderState& reader) { return reader.IsSegmentValid(); }
inline int CB_LossRecovery(BitReaderState& reader, int skip) { return reader.LossRecovery(skip); }
inline int32_t CB_GetForcedKeyState(const BitReaderState& reader) { return reader.GetForcedKeyState(); }
// The macroblock parser uses the result as a mask, bits 0 to 15 for luma blocks and 16 to 23 for
// chroma blocks. It passes selector 0 for inter, 1 for intra and 2 for types with a separate DC
// block.
inline uint32_t CB_GetSuperCBP(BitReaderState& reader, uint32_t tableSelector, uint32_t tableQuant)
{
    return reader.GetSuperCBP(tableSelector, tableQuant);
}
// Yields the levels of one block before dequantisation, which is the caller's task. The tableQuant
// argument picks code tables and may differ from the quantiser that scales the block.
inline void CB_DecodeSuperSubBlockCoefficients(BitReaderState& reader, int32_t* coefs, uint32_t tableSelector,
                                               bool chroma, uint32_t tableQuant)
{
    reader.DecodeSuperSubBlockCoefficients(coefs, tableSelector, chroma, tableQuant);
}

}  // namespace vistrel
