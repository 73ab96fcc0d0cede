// The Vistrel bit reader: picture and slice headers of the TW8 and TW9/10 syntaxes in the
// segmented form (format 23, one frame per buffer with a segment table) and the start-code form
// (any other format, several pictures per buffer), the segment table, and the coefficient
// decoding at the reader's position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/codecs/video/bitstream/base_bitstream.h"
#include "framework/codecs/video/bitstream/build_traits.h"
#include "framework/codecs/video/bitstream/picture_records.h"
#include "framework/codecs/video/recon/dec4x4.h"

namespace vistrel {

// Segment table entry as the container hands it over.
struct ILVC_Segment_Info {
    uint32_t isValid = 0;
    uint32_t offset = 0;
};

inline constexpr int32_t kSegmentedFid = 23;

// Results of the picture-header readers.
enum PictureHeaderResult : int {
    kPictureHeaderRead = 0,
    kNoPictureHere = 1,
    kBadPictureType = 3,
    // Only zero bits are left in a start-code buffer: no further picture.
    kNoFurtherPicture = 8,
    kReservedBitSet = 10,
};

// Width of the first-macroblock field for a picture of mbCount macroblocks.
uint32_t macroblockNumberBits(uint32_t mbCount);
// Width of the TW8 resampling index for a size table of count entries.
uint32_t resamplingIndexBits(uint32_t count);

class CVistrelBs : public CBaseBitstream {
public:
    CVistrelBs(int32_t fid, int& status, VistrelBuildTraits traits = kClassBuild);

    // Rewinds and forgets the segment table.
    void Reset() override;
    // A new buffer; the segment table, the resampling table and the per-picture state stay.
    void Reset(const uint8_t* buffer, uint32_t size) override;

    void SetFID(int32_t fid) { m_fid = fid; }
    int32_t fid() const { return m_fid; }

    int GetPictureHeader(PictureHeader* header);
    int GetPictureHeader_TW8(PictureHeader* header);
    // 1 = read, 0 = invalid. first != 0: the first slice, whose header the picture header read.
    int GetSliceHeader(int first, int& firstMB, int& tail, int& quant, PictureHeader* header);
    int GetSliceHeader_TW8(int first, int& firstMB, int& tail, int& quant, PictureHeader* header);
    // TW9/10 segmented picture size; false when an escape runs past the largest picture.
    bool GetPicSize(uint32_t& width, uint32_t& height);
    void SetDimensions(const PictureHeader& header);
    void SetRPRSizes(uint32_t count, const uint32_t* sizes);
    void GetDQUANT(uint8_t& q, uint32_t prevQ, int unused);

    int GetSSC();
    int GetSSC_TW8() { return GetSSC_TW8Form(); }
    // Copies the segment table (count entries); a null table leaves none.
    void PutSliceOffsets(uint32_t count, const ILVC_Segment_Info* segments);
    int IsSegmentValid();
    int LossRecovery(int skip);

    void InitDecClumpedFrames(const uint8_t* buffer, uint32_t size) { Reset(buffer, size); }
    bool IsEndOfClumpedFrames() const { return GetBsSize() >= GetMaxBsSize(); }
    int32_t GetForcedKeyState() const { return m_forcedKeyState; }

    uint32_t GetSuperCBP(uint32_t tableSelector, uint32_t tableQuant)
    {
        return m_dec4x4.decode_cbp(tableSelector, tableQuant, m_cursor);
    }
    void DecodeSuperSubBlockCoefficients(int32_t* coefs, uint32_t tableSelector, bool chroma, uint32_t tableQuant)
    {
        m_dec4x4.decode_4x4_block(coefs, tableSelector, chroma, tableQuant, m_cursor);
    }

    uint32_t mbCols() const { return m_mbCols; }
    uint32_t mbRows() const { return m_mbRows; }
    uint32_t mbNumberBits() const { return m_mbNumberBits; }
    uint32_t rprBits() const { return m_rprBits; }
    // The segment table in use: entries beyond the buffer or out of order dropped.
    const std::vector<ILVC_Segment_Info>& segments() const { return m_segments; }
    // The table as given, before it is matched with a buffer.
    const std::vector<ILVC_Segment_Info>& givenSegments() const { return m_givenSegments; }
    // Takes the picture-level state (type, sizes, temporal reference, the fields the next
    // header parse continues from, the resampling table) of another reader; the buffer, the
    // position and the segment table stay.
    void copyPictureState(const CVistrelBs& from);

private:
    int segmentedPictureHeader(PictureHeader* header, bool tw8);
    int startCodePictureHeader(PictureHeader* header, bool tw8);
    int startCodeSliceHeader(int first, int& firstMB, int& tail, int& quant, PictureHeader* header, bool tw8);
    int GetSSC_TW8Form();
    int segmentedSliceStart();
    // Index of the segment holding bit position p (p at or after segment 0).
    size_t segmentAt(uint64_t p) const;
    bool zeroBitsAhead(uint64_t count) const;
    void refilterSegments();
    // The first-slice-or-match rule of the per-picture fields.
    template <typename T>
    bool storeOrMatch(T& stored, T value) const;

    VistrelBuildTraits m_traits;
    int32_t m_fid;
    int32_t m_forcedKeyState = 0;
    uint32_t m_mbRows = 0, m_mbCols = 0, m_mbNumberBits = 0;

    uint32_t m_ptype = 0;
    uint32_t m_tw8TrailingFlag = 0;
    uint32_t m_deblockOff = 0;
    int32_t m_firstMB = 0;
    uint32_t m_temporalRef = 0;
    uint8_t m_quant = 0;
    uint8_t m_rprIndex = 0;
    uint32_t m_curWidth = 0, m_curHeight = 0, m_prevWidth = 0, m_prevHeight = 0;
    uint32_t m_extPresent = 0, m_extFlagA = 0, m_extFlagB = 1, m_extFlagC = 0, m_extDeblockLevel = 0;

    std::vector<ILVC_Segment_Info> m_givenSegments;
    std::vector<ILVC_Segment_Info> m_segments;

    uint32_t m_rprBits = 0;
    std::vector<uint32_t> m_rprSizes;

    Dec4x4 m_dec4x4;
};

}  // namespace vistrel
