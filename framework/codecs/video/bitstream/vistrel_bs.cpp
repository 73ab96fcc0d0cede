/*
 * Reads picture and slice headers from a bitstream in one of two layouts, chosen by whether m_fid
 * equals kSegmentedFid. In the segmented layout the picture header is the first slice header:
 * m_firstMB is set to -1, that slice's fields are stored as picture state, and later slices must
 * repeat the shared ones. In the start-code layout the picture has its own header and slices carry
 * few fields. Either way the picture header must be read before its slices, because it sets the
 * macroblock grid, which fixes how many bits a macroblock number takes.
 */
#include "framework/codecs/video/bitstream/vistrel_bs.h"

#include <algorithm>

namespace vistrel {

namespace {

// Indexed by a 3-bit code. Width code 7 and height codes 6 and 7 lie outside the tables and are
// handled in GetPicSize.
constexpr uint32_t kWidthCodes[7] = {160, 176, 240, 320, 352, 640, 704};
constexpr uint32_t kHeightCodes[6] = {120, 132, 144, 240, 288, 480};
// The largest picture is 2048 pixels wide: a size escape may add up to 512 (x 4).
constexpr uint32_t kMaxEscapeSum = 512;

// Quantiser changes for a second bit of 0 and of 1, by the previous quantiser.
int dquantChange(uint32_t q, uint32_t bit)
{
    if (q == 0) {
        return 0;
    }
    if (q == 1) {
        return bit ? 1 : 2;
    }
    if (q <= 10) {
        return bit ? 1 : -1;
    }
    if (q <= 20) {
        return bit ? 2 : -2;
    }
    if (q <= 28) {
        return bit ? 3 : -3;
    }
    // Near the top the step shrinks so the result stays within 31: 29 gives 31, 30 gives 31, and
    // 31 drops to 26. The min keeps the index inside the table for larger inputs.
    constexpr int kTopChanges[3] = {2, 1, -5};
    return bit ? kTopChanges[std::min<uint32_t>(q, 31) - 29] : -3;
}

}  // namespace

// The field width follows from the highest macroblock index, not the count. A 176x144 picture has
// 11 x 9 = 99 macroblocks, so the last index is 98 and the number takes 7 bits. A count of zero is
// treated as index 0 to avoid unsigned wraparound, and gives 6 bits.
uint32_t macroblockNumberBits(uint32_t mbCount)
{
    constexpr uint32_t kThresholds[5] = {47, 98, 395, 1583, 6335};
    constexpr uint32_t kBits[5] = {6, 7, 9, 11, 13};
    const uint32_t last = mbCount == 0 ? 0 : mbCount - 1;
    for (int i = 0; i < 5; ++i) {
        if (kThresholds[i] >= last) {
            return kBits[i];
        }
    }
    return 14;
}

// Zero bits means that no index is present in the slice header, which is also the result for
// counts above 8.
uint32_t resamplingIndexBits(uint32_t count)
{
    constexpr uint32_t kBits[9] = {0, 1, 1, 2, 2, 3, 3, 3, 3};
    return count <= 8 ? kBits[count] : 0;
}

CVistrelBs::CVistrelBs(int32_t fid, int& status, VistrelBuildTraits traits) : m_traits(traits), m_fid(fid)
{
    status = 0;
}

void CVistrelBs::Reset()
{
    CBaseBitstream::Reset();
    m_givenSegments.clear();
    m_segments.clear();
}

void CVistrelBs::Reset(const uint8_t* buffer, uint32_t size)
{
    CBaseBitstream::Reset(buffer, size);
    // Runs after the base class has the new buffer and size. Unlike the overload without
    // arguments, this one does not clear the segment lists itself.
    refilterSegments();
}

// Copies header state only. The segment lists, the build traits and the base class's read position
// are left as they are.
void CVistrelBs::copyPictureState(const CVistrelBs& from)
{
    m_fid = from.m_fid;
    m_forcedKeyState = from.m_forcedKeyState;
    m_mbRows = from.m_mbRows;
    m_mbCols = from.m_mbCols;
    m_mbNumberBits = from.m_mbNumberBits;
    m_ptype = from.m_ptype;
    m_tw8TrailingFlag = from.m_tw8TrailingFlag;
    m_deblockOff = from.m_deblockOff;
    m_firstMB = from.m_firstMB;
    m_temporalRef = from.m_temporalRef;
    m_quant = from.m_quant;
    m_rprIndex = from.m_rprIndex;
    m_curWidth = from.m_curWidth;
    m_curHeight = from.m_curHeight;
    m_prevWidth = from.m_prevWidth;
    m_prevHeight = from.m_prevHeight;
    m_extPresent = from.m_extPresent;
    m_extFlagA = from.m_extFlagA;
    m_extFlagB = from.m_extFlagB;
    m_extFlagC = from.m_extFlagC;
    m_extDeblockLevel = from.m_extDeblockLevel;
    m_rprBits = from.m_rprBits;
    m_rprSizes = from.m_rprSizes;
}

void CVistrelBs::SetDimensions(const PictureHeader& header)
{
    // Partial macroblocks count as whole ones: a height of 180 gives 195 / 16 = 12 rows.
    m_mbCols = (header.width + 15) / 16;
    m_mbRows = (header.height + 15) / 16;
    m_mbNumberBits = macroblockNumberBits(m_mbCols * m_mbRows);
}

void CVistrelBs::SetRPRSizes(uint32_t count, const uint32_t* sizes)
{
    m_rprBits = sizes ? resamplingIndexBits(count) : 0;
    // Entries are width and height pairs, hence two values per count. With null sizes the range is
    // empty, so the old table is dropped.
    m_rprSizes.assign(sizes, sizes ? sizes + 2 * std::min<uint32_t>(count, 8) : sizes);
}

void CVistrelBs::GetDQUANT(uint8_t& q, uint32_t prevQ, int)
{
    int value;
    // A leading 1 means a change relative to prevQ, chosen by one more bit; a leading 0 means a
    // 5-bit absolute value. With prevQ 15, the bits 1, 0 give 13.
    if (Get1Bit()) {
        value = static_cast<int>(prevQ) + dquantChange(prevQ, Get1Bit());
    } else {
        value = static_cast<int>(GetBits(5));
    }
    q = static_cast<uint8_t>(std::clamp(value, 0, 31));
}

bool CVistrelBs::GetPicSize(uint32_t& width, uint32_t& height)
{
    // Types 2 and 3 carry a flag for reusing the previous size. The test order matters: for other
    // types the flag is not in the stream and must not be read.
    if ((m_ptype == 2 || m_ptype == 3) && Get1Bit()) {
        width = m_prevWidth;
        height = m_prevHeight;
        return true;
    }
    // Adds up 8-bit fields until one is not 255, then multiplies by 4: 255 followed by 1 gives
    // 1024. The limit also ends a long run of 255s.
    auto escape = [this](uint32_t& value) {
        uint32_t sum = 0;
        uint32_t field;
        do {
            field = GetBits(8);
            sum += field;
            if (sum > kMaxEscapeSum) {
                return false;
            }
        } while (field == 255);
        value = 4 * sum;
        return true;
    };
    const uint32_t widthCode = GetBits(3);
    if (widthCode == 7) {
        if (!escape(width)) {
            return false;
        }
    } else {
        width = kWidthCodes[widthCode];
    }
    const uint32_t heightCode = GetBits(3);
    if (heightCode < 6) {
        height = kHeightCodes[heightCode];
        return true;
    }
    // Height codes 6 and 7 both take an extra bit: 6 selects 180 or 360, while 7 selects 576 or an
    // escape.
    const uint32_t b = Get1Bit();
    if (heightCode == 6) {
        height = b ? 360 : 180;
        return true;
    }
    if (!b) {
        height = 576;
        return true;
    }
    return escape(height);
}

template <typename T>
bool CVistrelBs::storeOrMatch(T& stored, T value) const
{
    // While m_firstMB is -1 the picture's first slice is being read, so the value is stored;
    // afterwards it must equal the stored one. The method can be const because it writes through
    // the caller's reference.
    if (m_firstMB == -1) {
        stored = value;
        return true;
    }
    return stored == value;
}

int CVistrelBs::GetSliceHeader(int first, int& firstMB, int& tail, int& quant, PictureHeader* header)
{
    if (m_fid != kSegmentedFid) {
        return startCodeSliceHeader(first, firstMB, tail, quant, header, false);
    }
    tail = 0;
    // The picture header has already consumed this slice's bits, so its values are returned from
    // the stored state without reading.
    if (first) {
        firstMB = m_firstMB;
        quant = m_quant;
        return 1;
    }
    if (Get1Bit() != 0) {
        return 0;
    }
    if (!storeOrMatch(m_ptype, GetBits(2))) {
        return 0;
    }
    const uint8_t q = static_cast<uint8_t>(GetBits(5));
    if (Get1Bit() != 0) {
        return 0;
    }
    if (m_traits.procedural) {
        m_extPresent = Get1Bit();
        if (m_extPresent) {
            m_extFlagA = Get1Bit();
            m_extFlagB = Get1Bit();
            m_extFlagC = Get1Bit();
            Get1Bit();
            // An explicit level is 2 to 5, leaving 0 to mean that none was sent.
            m_extDeblockLevel = Get1Bit() ? GetBits(2) + 2 : 0;
        } else {
            m_extFlagA = 0, m_extFlagB = 1, m_extFlagC = 0, m_extDeblockLevel = 0;
        }
    } else if (Get1Bit() != 0) {
        return 0;
    }
    header->vlcSetOffset = static_cast<uint8_t>(GetBits(2));
    const uint32_t deblockOff = Get1Bit();
    if (!storeOrMatch(m_temporalRef, GetBits(13))) {
        return 0;
    }
    if (m_firstMB == -1) {
        // Must run before GetPicSize, which may return the previous size, and before the current
        // size is overwritten. Type 2 takes the last picture's size as previous, types 0 and 1
        // clear it, and type 3 leaves it alone.
        if (m_ptype == 2) {
            m_prevWidth = m_curWidth, m_prevHeight = m_curHeight;
        } else if (m_ptype < 2) {
            m_prevWidth = 0, m_prevHeight = 0;
        }
        uint32_t w = 0, h = 0;
        if (!GetPicSize(w, h)) {
            return 0;
        }
        m_curWidth = w, m_curHeight = h;
        header->width = w;
        header->height = h;
        SetDimensions(*header);
        m_deblockOff = deblockOff;
    } else {
        uint32_t w = 0, h = 0;
        // Later slices repeat the size, so it has to be parsed to reach the macroblock number, and
        // a different size rejects the slice.
        if (!GetPicSize(w, h) || w != m_curWidth || h != m_curHeight) {
            return 0;
        }
    }
    m_quant = q;
    // Read only after SetDimensions has set the field width. Assigning m_firstMB also ends the
    // storing phase, so it comes after the checks that depend on -1.
    m_firstMB = static_cast<int32_t>(GetBits(m_mbNumberBits));
    firstMB = m_firstMB;
    quant = q;
    return 1;
}

int CVistrelBs::GetSliceHeader_TW8(int first, int& firstMB, int& tail, int& quant, PictureHeader* header)
{
    if (m_fid != kSegmentedFid) {
        return startCodeSliceHeader(first, firstMB, tail, quant, header, true);
    }
    tail = 0;
    if (first) {
        firstMB = m_firstMB;
        quant = m_quant;
        return 1;
    }
    if (GetBits(3) != 0) {
        return 0;
    }
    if (!storeOrMatch(m_ptype, GetBits(2))) {
        return 0;
    }
    Get1Bit();
    const uint8_t q = static_cast<uint8_t>(GetBits(5));
    const uint32_t deblockOff = Get1Bit();
    if (!storeOrMatch(m_temporalRef, GetBits(13))) {
        return 0;
    }
    if (m_rprBits > 0) {
        const uint32_t index = GetBits(m_rprBits);
        if (m_firstMB == -1) {
            // The index field can hold more values than the table has: three sizes need 2 bits, so
            // index 3 must be rejected.
            if (m_rprSizes.empty() || index >= m_rprSizes.size() / 2) {
                return 0;
            }
            m_rprIndex = static_cast<uint8_t>(index);
            header->width = m_rprSizes[2 * index];
            header->height = m_rprSizes[2 * index + 1];
            SetDimensions(*header);
        } else if (index != m_rprIndex) {
            return 0;
        }
    }
    // Held in a local because m_firstMB must remain -1 until the trailing flag and the deblocking
    // bit have been stored.
    const uint32_t mb = GetBits(m_mbNumberBits);
    if (!storeOrMatch(m_tw8TrailingFlag, Get1Bit())) {
        return 0;
    }
    if (m_firstMB == -1) {
        m_deblockOff = deblockOff;
    }
    m_quant = q;
    m_firstMB = static_cast<int32_t>(mb);
    firstMB = m_firstMB;
    quant = q;
    return 1;
}

int CVistrelBs::startCodeSliceHeader(int first, int& firstMB, int& tail, int& quant, PictureHeader* header, bool tw8)
{
    // The first slice has no header of its own here, so nothing is read. The quantiser of -1 lies
    // outside the 0 to 31 that a coded slice can give.
    if (first) {
        firstMB = 0;
        quant = -1;
        tail = 0;
        return 1;
    }
    if (Get1Bit() != 1) {
        return 0;
    }
    firstMB = static_cast<int>(GetBits(m_mbNumberBits));
    // Wide macroblock numbers are followed by a bit that must be 1. With the widths from
    // macroblockNumberBits this applies above 1584 macroblocks.
    if (m_mbNumberBits >= 12 && Get1Bit() != 1) {
        return 0;
    }
    quant = static_cast<int>(GetBits(5));
    if (!tw8) {
        header->vlcSetOffset = static_cast<uint8_t>(GetBits(2));
    }
    if (Get1Bit() != 1) {
        return 0;
    }
    tail = static_cast<int>(GetBits(2));
    return 1;
}

int CVistrelBs::GetPictureHeader(PictureHeader* header)
{
    return m_fid == kSegmentedFid ? segmentedPictureHeader(header, false) : startCodePictureHeader(header, false);
}

int CVistrelBs::GetPictureHeader_TW8(PictureHeader* header)
{
    return m_fid == kSegmentedFid ? segmentedPictureHeader(header, true) : startCodePictureHeader(header, true);
}

int CVistrelBs::segmentedPictureHeader(PictureHeader* header, bool tw8)
{
    // LossRecovery is called only when the current segment is not valid, and parsing goes on only
    // if it returns 1.
    if (!IsSegmentValid() && LossRecovery(1) != 1) {
        return kNoPictureHere;
    }
    m_firstMB = -1;
    if (tw8) {
        // Without a resampling table the picture keeps the size the decoder gave the header.
        SetDimensions(*header);
    }
    int firstMB = 0, tail = 0, quant = 0;
    const int valid = tw8 ? GetSliceHeader_TW8(0, firstMB, tail, quant, header)
                          : GetSliceHeader(0, firstMB, tail, quant, header);
    if (!valid) {
        // Leaves the storing phase after a failure, so that a later slice call compares with the
        // stored fields instead of replacing them.
        m_firstMB = 0;
        return kNoPictureHere;
    }
    constexpr uint32_t kTypes[4] = {PIC_I, PIC_I, PIC_P, PIC_B};
    // Types 0 and 1 both become intra pictures; which of them was coded is kept in
    // m_forcedKeyState.
    header->picType = kTypes[m_ptype & 3];
    if (m_ptype < 2) {
        m_forcedKeyState = static_cast<int32_t>(m_ptype);
    }
    header->deblockOff = m_deblockOff;
    header->quant = m_quant;
    header->temporalRef = m_temporalRef;
    if (tw8) {
        header->tw8TrailingFlag = m_tw8TrailingFlag;
    } else if (m_traits.procedural) {
        header->extPresent = m_extPresent;
        header->extFlagA = m_extFlagA;
        header->extFlagB = m_extFlagB;
        header->extFlagC = m_extFlagC;
        header->extDeblockLevel = m_extDeblockLevel;
    }
    SetDimensions(*header);
    return kPictureHeaderRead;
}

int CVistrelBs::startCodePictureHeader(PictureHeader* header, bool tw8)
{
    *header = PictureHeader{};
    // Only zero bits up to the end of the buffer means there are no more pictures. The 64-bit
    // arithmetic keeps the bit count from overflowing, and the min stops the subtraction from
    // wrapping if the offset is past the end.
    if (zeroBitsAhead(uint64_t(GetMaxBsSize()) * 8 - std::min<uint64_t>(GetBsOffset(), uint64_t(GetMaxBsSize()) * 8))) {
        return kNoFurtherPicture;
    }
    if (tw8) {
        if (GetBits(24) != 1) {
            return kNoPictureHere;
        }
    } else if (GetBits(16) != 0x5555 || GetBits(16) != 0x5555) {
        return kNoPictureHere;
    }
    uint32_t info = 0;
    // The code must be at least 31 bits long. Its value packs a reserved bit, the explicit-size
    // flag, 5 bits of quantiser and 8 bits of temporal reference, from the lowest bit up. For
    // example, 682 means explicit size, quantiser 10 and reference 5.
    if (GetVLCBits(&info) < 31) {
        return kNoPictureHere;
    }
    if (info & 1) {
        return kReservedBitSet;
    }
    const bool explicitSize = info & 2;
    header->quant = static_cast<uint8_t>((info >> 2) & 31);
    header->temporalRef = (info >> 7) & 255;
    uint32_t typeInfo = 0;
    const uint32_t typeLength = GetVLCBits(&typeInfo);
    // The type depends on the code's length as well as its value; a one-bit code is accepted with
    // either value.
    if (typeLength == 1) {
        header->picType = PIC_P;
    } else if (typeLength == 3 && typeInfo == 1) {
        header->picType = PIC_I;
    } else if (typeLength == 5 && typeInfo == 0) {
        header->picType = PIC_B;
    } else {
        return kBadPictureType;
    }
    if (explicitSize) {
        header->sizeCode = GetBits(4);
        // Sizes are coded in units of 4, with width stored less one unit: 43 gives 176, while a
        // height of 144 is coded as 36.
        header->width = 4 * GetBits(9) + 4;
        if (Get1Bit()) {
            header->height = 4 * GetBits(9);
        }
    } else {
        header->width = 176;
        header->height = 144;
    }
    // Slice headers of this picture rely on the macroblock number width set here.
    SetDimensions(*header);
    if (!tw8) {
        header->vlcSetOffset = static_cast<uint8_t>(GetBits(2));
    }
    return kPictureHeaderRead;
}

}  // namespace vistrel
