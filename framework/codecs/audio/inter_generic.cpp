/*
 * Permutes codec frames within one super block and turns per-block loss words into per-frame
 * masks. Init must succeed first: it checks the geometry and fills m_pattern, where entry i is the
 * stored position of codec frame i. Interleave writes through that table and ErrorCorrection2
 * reads through it, so the two undo each other.
 */
#include "framework/codecs/audio/interleave.h"

#include <cstring>
#include <new>

QZRESULT CGenericInter::Init(uint16_t* pFrameSize, uint16_t* pBlockSize, uint16_t* pFactor, const uint16_t* pPattern,
                             uint32_t ulPatternCount)
{
    if (!pFrameSize || !pBlockSize || !pFactor)
        return QZR_FAIL;
    m_ulFrameSize = *pFrameSize;
    m_ulBlockSize = *pBlockSize;
    m_ulBlocks = *pFactor;
    if (m_ulFrameSize == 0 || m_ulBlockSize == 0 || m_ulBlocks == 0 || m_ulBlocks > (1u << 30) - 1)
        return QZR_FAIL;
    // A block must hold whole frames, and a block's frames must fit the bits of one loss word.
    if (m_ulBlockSize % m_ulFrameSize != 0 || m_ulBlockSize / m_ulFrameSize > 32)
        return QZR_FAIL;
    // Two 16-bit factors give at most 65535 * 65535 = 4294836225, which still fits 32 bits.
    m_ulSuperBlock = m_ulBlockSize * m_ulBlocks;
    m_ulFramesPerBlock = m_ulBlockSize / m_ulFrameSize;
    m_ulFrames = m_ulSuperBlock / m_ulFrameSize;
    // The pattern's 16-bit entries address at most 65536 frames.
    if (m_ulFrames > 65536)
        return QZR_FAIL;
    try {
        m_frameBlock.resize(m_ulFrames);
        m_frameIndex.resize(m_ulFrames);
        m_lossCopy.assign(m_ulBlocks, 0);
        m_pattern.clear();
        for (uint32_t f = 0; f < m_ulFrames; ++f) {
            m_frameBlock[f] = f / m_ulFramesPerBlock;
            m_frameIndex[f] = f % m_ulFramesPerBlock;
        }
        if (pPattern) {
            if (ulPatternCount != m_ulFrames)
                return QZR_FAIL;
            std::vector<uint8_t> seen(m_ulFrames, 0);
            for (uint32_t i = 0; i < m_ulFrames; ++i) {
                // The range test runs first so that seen is indexed within bounds; the
                // post-increment lets a value pass once. As many distinct values below m_ulFrames
                // as there are frames make a full permutation.
                if (pPattern[i] >= m_ulFrames || seen[pPattern[i]]++)
                    return QZR_FAIL;
            }
            m_pattern.assign(pPattern, pPattern + m_ulFrames);
        } else if (m_ulBlocks == 1) {
            for (uint32_t i = 0; i < m_ulFrames; ++i)
                m_pattern.push_back(uint16_t(i));
        } else {
            // Pass s takes frame s of the even blocks, then of the odd ones, so neighbouring codec
            // frames land in different blocks: 4 blocks of 4 frames start 0, 8, 4, 12, then 1, 9,
            // 5, 13.
            for (uint32_t s = 0; m_pattern.size() < m_ulFrames; ++s) {
                for (uint32_t block = 0; block < m_ulBlocks; block += 2)
                    m_pattern.push_back(uint16_t(block * m_ulFramesPerBlock + s));
                for (uint32_t block = 1; block < m_ulBlocks; block += 2)
                    m_pattern.push_back(uint16_t(block * m_ulFramesPerBlock + s));
            }
        }
    } catch (const std::bad_alloc&) {
        return QZR_FAIL;
    }
    return QZR_OK;
}

QZRESULT CGenericInter::Interleave(const uint8_t* pIn, uint8_t* pOut)
{
    if (!pIn || !pOut || m_pattern.empty())
        return QZR_FAIL;
    for (uint32_t i = 0; i < m_ulFrames; ++i)
        std::memcpy(pOut + size_t(m_pattern[i]) * m_ulFrameSize, pIn + size_t(i) * m_ulFrameSize, m_ulFrameSize);
    return QZR_OK;
}

QZRESULT CGenericInter::ErrorCorrection2(const uint8_t* pIn, uint32_t ulLength, uint8_t* pOut, uint32_t* pOutLength,
                                         uint32_t* pLoss, uint32_t)
{
    // The pattern covers one super block exactly; another length would read or write past it.
    if (m_pattern.empty() || !pIn || !pOut || ulLength != m_ulSuperBlock || pIn == pOut)
        return QZR_INVALID_INTERLEAVER;
    for (uint32_t i = 0; i < m_ulFrames; ++i)
        std::memcpy(pOut + size_t(i) * m_ulFrameSize, pIn + size_t(m_pattern[i]) * m_ulFrameSize, m_ulFrameSize);
    if (pLoss) {
        // pLoss is both input and output, one word per block, so the arrival flags are copied
        // before they are overwritten.
        std::memcpy(m_lossCopy.data(), pLoss, m_ulBlocks * sizeof(uint32_t));
        for (uint32_t b = 0; b < m_ulBlocks; ++b)
            pLoss[b] = 0xFFFFFFFF;
        // With 4 blocks of 4 frames and the generated order, frame 2 is stored at position 4; if
        // block 1 is lost, word 0 becomes 0xFFFFFFFB. Bits past the frames of a block stay set.
        for (uint32_t i = 0; i < m_ulFrames; ++i)
            if (!m_lossCopy[m_frameBlock[m_pattern[i]]])
                pLoss[m_frameBlock[i]] &= ~(1u << m_frameIndex[i]);
    }
    if (pOutLength)
        *pOutLength = ulLength;
    return QZR_OK;
}

QZRESULT CGenericInter::Deinterleave(const uint8_t* pIn, uint32_t ulLength, uint8_t* pOut, uint32_t* pOutLength,
                                     uint32_t* pLoss)
{
    return ErrorCorrection2(pIn, ulLength, pOut, pOutLength, pLoss, 0);
}
