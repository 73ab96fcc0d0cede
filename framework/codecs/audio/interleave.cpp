/*
 * Builds the de-interleaver that matches an id, which the caller then owns and must Init, and
 * holds the ring form that feeds ErrorCorrection2 from a circular buffer of blocks. The ring form
 * works in buffers lent by its caller and leaves the reordering to the object it is given. For
 * CVBRSInter that step is a plain copy.
 */
#include "framework/codecs/audio/interleave.h"

#include <cstring>
#include <new>

namespace {
CInterleave::Maker g_testMaker = nullptr;
} // namespace

void CInterleave::SetMakerForTesting(Maker pMaker)
{
    g_testMaker = pMaker;
}

CInterleave* CInterleave::Construct(const char* pszId, QZRESULT& res, const uint16_t* pFlavor)
{
    res = QZR_OK;
    // Asked before the id is looked at; a null result falls through to the built kinds.
    CInterleave* made = g_testMaker ? g_testMaker(pszId) : nullptr;
    if (made)
        return made;
    const auto is = [pszId](const char* id) { return pszId && std::strcmp(pszId, id) == 0; };
    if (is("Int4"))
        made = new (std::nothrow) CInter4;
    else if (is("Int5"))
        made = new (std::nothrow) CInter5;
    else if (is("sipr"))
        made = new (std::nothrow) CInter6(pFlavor ? *pFlavor : 0);
    else if (is("genr"))
        made = new (std::nothrow) CGenericInter;
    else if (is("vbrs") || is("vbrf"))
        made = new (std::nothrow) CVBRSInter;
    else {
        res = QZR_INVALID_INTERLEAVER;
        return nullptr;
    }
    if (!made)
        res = QZR_OUTOFMEMORY;
    return made;
}

int32_t InterleaveRingErrorCorrection(CInterleave& inter, std::vector<uint8_t>& scratch, std::vector<uint32_t>& lossScratch,
                                      uint32_t* pLostBlocks, uint32_t ulPosition, const uint8_t* pBlocks, uint8_t* pOut,
                                      uint32_t* pOutLength, uint32_t* pLoss, uint32_t ulCount, uint32_t ulFactor,
                                      uint32_t ulBlockSize)
{
    if (pLostBlocks)
        *pLostBlocks = 0;
    // The product is taken in 64 bits so that it cannot wrap and pass the test against scratch,
    // which may have to hold the whole run.
    if (!pBlocks || !pOut || !pOutLength || ulFactor == 0 || ulCount == 0 || ulCount > ulFactor ||
        uint64_t(ulCount) * ulBlockSize > scratch.size() || ulCount > lossScratch.size())
        return 1;
    // Position 10 in a ring of 6 starts at block 4; a run of 6 then takes blocks 4 and 5, followed
    // by 0 to 3.
    const uint32_t start = ulPosition % ulFactor;
    const uint8_t* run = pBlocks + size_t(start) * ulBlockSize;
    if (start + ulCount > ulFactor) {
        // The run wraps past the end of the ring: gathered in order first.
        const uint32_t first = ulFactor - start;
        std::memcpy(scratch.data(), run, size_t(first) * ulBlockSize);
        std::memcpy(scratch.data() + size_t(first) * ulBlockSize, pBlocks, size_t(ulCount - first) * ulBlockSize);
        run = scratch.data();
    }
    uint32_t lost = 0;
    // Loss words are put in run order and counted now, because ErrorCorrection2 may replace them
    // with masks; without pLoss every block counts as received.
    for (uint32_t i = 0; i < ulCount; ++i) {
        const uint32_t word = pLoss ? pLoss[(start + i) % ulFactor] : 0xFFFFFFFF;
        lossScratch[i] = word;
        lost += word == 0;
    }
    if (pLostBlocks)
        *pLostBlocks = lost;
    const QZRESULT res = inter.ErrorCorrection2(run, ulCount * ulBlockSize, pOut, pOutLength, lossScratch.data(), 0);
    if (pLoss)
        for (uint32_t i = 0; i < ulCount; ++i)
            pLoss[(start + i) % ulFactor] = lossScratch[i];
    return QZ_FAILED(res) || lost == ulCount ? 1 : 0;
}

QZRESULT CVBRSInter::ErrorCorrection2(const uint8_t* pIn, uint32_t ulLength, uint8_t* pOut, uint32_t* pOutLength,
                                      uint32_t*, uint32_t)
{
    if (!pIn || !pOut || !pOutLength || ulLength == 0)
        return QZR_FAIL;
    // Loss words are ignored here, and memmove permits pIn and pOut to overlap.
    std::memmove(pOut, pIn, ulLength);
    *pOutLength = ulLength;
    return QZR_OK;
}
