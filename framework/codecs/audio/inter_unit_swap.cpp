/*
 * Reorders super blocks of 96 equal units by swapping pairs in place. Init sets the sizes through
 * Prepare and must come first; after that Interleave and ErrorCorrection2 both copy the input to
 * pOut and run the same swap there, since the table is its own inverse. ErrorCorrection takes its
 * blocks from a ring and ends in ErrorCorrection2.
 */
#include "framework/codecs/audio/interleave.h"

#include <cstring>
#include <new>

namespace {

constexpr uint16_t kUnitTable[96] = {
    63, 22, 44, 90, 4,  81, 6,  31, 86, 58, 36, 11, 68, 39, 73, 53, 69, 57, 18, 88, 34, 71, 1,  23,
    46, 94, 54, 27, 75, 50, 30, 7,  70, 92, 20, 74, 10, 37, 85, 13, 56, 41, 87, 65, 2,  59, 24, 47,
    79, 93, 29, 89, 52, 15, 26, 95, 40, 17, 9,  45, 60, 76, 62, 0,  64, 43, 66, 83, 12, 16, 32, 21,
    72, 14, 35, 28, 61, 80, 78, 48, 77, 5,  82, 67, 84, 38, 8,  42, 19, 51, 3,  91, 33, 49, 25, 55};
constexpr uint32_t kSwapUnits = 96;
constexpr uint32_t kSwapUnitsPerBlock = 16;
constexpr uint32_t kSwapBlocks = 6;
// Bits of a "sipr" unit by flavour.
constexpr uint32_t kSiprUnitBits[4] = {116, 152, 148, 160};

// Words of the received blocks become masks of the good units of each output block.
void RewriteUnitLoss(uint32_t* pLoss)
{
    // Needs six words at pLoss, copied first because they are rewritten in place. Received unit i
    // lands at output unit kUnitTable[i]: unit 0 of block 0 goes to unit 63, so it sets bit 15 of
    // word 3. A fully received super block gives 0xFFFF in each word.
    uint32_t arrived[kSwapBlocks];
    std::memcpy(arrived, pLoss, sizeof arrived);
    std::memset(pLoss, 0, sizeof arrived);
    for (uint32_t i = 0; i < kSwapUnits; ++i)
        if (arrived[i / kSwapUnitsPerBlock])
            pLoss[kUnitTable[i] / kSwapUnitsPerBlock] |= 1u << (kUnitTable[i] % kSwapUnitsPerBlock);
}

}  // namespace

const uint16_t* InterleaveUnitTable()
{
    return kUnitTable;
}

void ew_bitcopy(uint8_t* pDst, uint32_t ulDstBit, const uint8_t* pSrc, uint32_t ulSrcBit, uint32_t ulBits)
{
    for (uint32_t k = 0; k < ulBits; ++k) {
        const uint32_t from = ulSrcBit + k;
        const uint32_t to = ulDstBit + k;
        const uint8_t bit = uint8_t(1u << (to % 8));
        // Zeros are written as well as ones, and only the addressed bit changes, so neighbouring
        // units that share a byte keep their bits.
        if ((pSrc[from / 8] >> (from % 8)) & 1)
            pDst[to / 8] |= bit;
        else
            pDst[to / 8] &= uint8_t(~bit);
    }
}

void EW56_DeInterleave(uint8_t* pBuffer, uint32_t ulUnitBytes)
{
    uint8_t temp[32];
    for (uint32_t i = 0; i < kSwapUnits; ++i) {
        const uint32_t j = kUnitTable[i];
        // Swaps each pair once, from its lower index: 0 trades with 63, and at 63 the pair is
        // skipped, as a second swap would undo the first. Units that map to themselves, such as 4,
        // stay put.
        if (i >= j)
            continue;
        std::memcpy(temp, pBuffer + i * ulUnitBytes, ulUnitBytes);
        std::memcpy(pBuffer + i * ulUnitBytes, pBuffer + j * ulUnitBytes, ulUnitBytes);
        std::memcpy(pBuffer + j * ulUnitBytes, temp, ulUnitBytes);
    }
}

void EWSL_DeInterleave(uint8_t* pBuffer, uint32_t ulUnitBits)
{
    if (ulUnitBits % 8 == 0) {
        EW56_DeInterleave(pBuffer, ulUnitBits / 8);
        return;
    }
    // Holds one unit, so a unit may have at most 256 bits; of the "sipr" sizes, 116 and 148 bits
    // come this way.
    uint8_t temp[32];
    for (uint32_t i = 0; i < kSwapUnits; ++i) {
        const uint32_t j = kUnitTable[i];
        if (i >= j)
            continue;
        ew_bitcopy(temp, 0, pBuffer, i * ulUnitBits, ulUnitBits);
        ew_bitcopy(pBuffer, i * ulUnitBits, pBuffer, j * ulUnitBits, ulUnitBits);
        ew_bitcopy(pBuffer, j * ulUnitBits, temp, 0, ulUnitBits);
    }
}

QZRESULT CUnitSwapInter::Prepare(uint32_t ulUnitBits, uint16_t* pBlockSize, uint16_t* pFactor)
{
    m_ulUnitBits = ulUnitBits;
    // Sixteen units fill whole bytes whatever the unit's bit count: 116 * 16 / 8 = 232 bytes, and
    // six such blocks make 1392.
    m_ulBlockSize = ulUnitBits * kSwapUnitsPerBlock / 8;
    m_ulSuperBlock = m_ulBlockSize * kSwapBlocks;
    try {
        m_scratch.assign(m_ulSuperBlock, 0);
        m_lossScratch.assign(kSwapBlocks, 0);
    } catch (const std::bad_alloc&) {
        return QZR_OUTOFMEMORY;
    }
    if (pBlockSize)
        *pBlockSize = uint16_t(m_ulBlockSize);
    if (pFactor)
        *pFactor = kSwapBlocks;
    return QZR_OK;
}

QZRESULT CInter5::Init(uint16_t*, uint16_t* pBlockSize, uint16_t* pFactor, const uint16_t*, uint32_t)
{
    return Prepare(14 * 8, pBlockSize, pFactor);
}

QZRESULT CInter6::Init(uint16_t*, uint16_t* pBlockSize, uint16_t* pFactor, const uint16_t*, uint32_t)
{
    // kSiprUnitBits has four entries, so the flavour is checked before it is used as an index.
    if (m_unFlavor > 3)
        return QZR_INVALID_PARAMETER;
    return Prepare(kSiprUnitBits[m_unFlavor], pBlockSize, pFactor);
}

QZRESULT CUnitSwapInter::Interleave(const uint8_t* pIn, uint8_t* pOut)
{
    if (!pIn || !pOut || m_ulSuperBlock == 0)
        return QZR_FAIL;
    std::memmove(pOut, pIn, m_ulSuperBlock);
    EWSL_DeInterleave(pOut, m_ulUnitBits);
    return QZR_OK;
}

QZRESULT CUnitSwapInter::ErrorCorrection2(const uint8_t* pIn, uint32_t ulLength, uint8_t* pOut, uint32_t* pOutLength,
                                          uint32_t* pLoss, uint32_t)
{
    // Before Init m_ulSuperBlock is 0, which a length of 0 would match; the first test refuses
    // that.
    if (m_ulSuperBlock == 0 || ulLength != m_ulSuperBlock || !pIn || !pOut)
        return QZR_INVALID_INTERLEAVER;
    std::memmove(pOut, pIn, ulLength);
    EWSL_DeInterleave(pOut, m_ulUnitBits);
    if (pLoss)
        RewriteUnitLoss(pLoss);
    if (pOutLength)
        *pOutLength = ulLength;
    return QZR_OK;
}

QZRESULT CUnitSwapInter::Deinterleave(const uint8_t* pIn, uint32_t ulLength, uint8_t* pOut, uint32_t* pOutLength,
                                      uint32_t* pLoss)
{
    return ErrorCorrection2(pIn, ulLength, pOut, pOutLength, pLoss, 0);
}

int32_t CUnitSwapInter::ErrorCorrection(uint32_t, uint32_t* pLostBlocks, uint32_t ulPosition, const uint8_t* pBlocks,
                                        uint8_t* pOut, uint32_t* pOutLength, uint32_t* pLoss, void*, uint32_t ulCount,
                                        uint32_t ulFactor, uint32_t ulBlockSize)
{
    // ErrorCorrection2 accepts just a full super block, so ulCount * ulBlockSize must come to
    // m_ulSuperBlock or the result is 1.
    return InterleaveRingErrorCorrection(*this, m_scratch, m_lossScratch, pLostBlocks, ulPosition, pBlocks, pOut,
                                         pOutLength, pLoss, ulCount, ulFactor, ulBlockSize);
}
