/*
 * Spreads the frames of a superblock over its blocks and, on the way back, restores their order
 * and fills in those that were lost. CInter4 checks the caller's buffers and walks the
 * superblocks, CInterErrorCorrector supplies the fixed layout, and CErrorCorrector does the work.
 * The order table built by initErrCorr serves both directions, so nothing can be interleaved or
 * restored before Init. The received flags are rewritten for each superblock and guide the
 * concealment.
 */
#include "framework/codecs/audio/interleave.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t kInt4FrameBytes = CErrorCorrector::kFrameBytes;
constexpr uint32_t kInt4Frames = CErrorCorrector::kFrames;
constexpr uint32_t kInt4BlockBytes = 228;
constexpr uint32_t kInt4Blocks = 12;
constexpr uint32_t kInt4Parameters = 32;

// A frame's 32 parameters are 9 bits (even numbers) and 10 bits (odd numbers) wide, packed
// from the low bit of byte 0 upward; the lowest bit of each is cleared in a concealed frame.
void ClearParameterLowBits(uint8_t* pFrame)
{
    // The positions run 0, 9, 19, 28 and so on, 304 bits or 38 bytes in all. Parameter 2 starts at
    // bit 19, which is bit 3 of byte 2, so that byte is masked with 0xF7.
    uint32_t bit = 0;
    for (uint32_t p = 0; p < kInt4Parameters; ++p) {
        pFrame[bit / 8] &= uint8_t(~(1u << (bit % 8)));
        bit += p % 2 == 0 ? 9 : 10;
    }
}

}  // namespace

int32_t CErrorCorrector::initErrCorr(uint32_t ulTotalBytes, uint32_t ulFrameBytes, uint32_t ulNoReorder, uint32_t,
                                     uint32_t ulStride, uint32_t ulBlockBytes, uint32_t* pInterleavedBytes)
{
    if (ulFrameBytes == 0 || ulTotalBytes % kInt4FrameBytes || ulFrameBytes % kInt4FrameBytes || ulTotalBytes % ulFrameBytes ||
        ulBlockBytes % kInt4FrameBytes || ulBlockBytes == 0 || ulNoReorder != 0)
        return -1;
    const uint32_t frames = ulTotalBytes / ulFrameBytes;
    // The stride must be below the frame count, or the walk below would leave its first column at
    // once; decode_errcorr relies on exactly kInt4Frames entries.
    if (ulStride == 0 || ulStride >= frames || frames != kInt4Frames)
        return -1;
    try {
        m_order.assign(frames, 0);
        m_received.assign(frames, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // Step by the stride while below the frame count, else start the next column.
    uint32_t column = 0;
    uint32_t at = 0;
    // Visits each frame once. A stride of 3 over 8 frames, for example, would give 0, 3, 6, then
    // 1, 4, 7, then 2, 5.
    for (uint32_t a = 0; a < frames; ++a) {
        m_order[a] = uint16_t(at);
        at += ulStride;
        if (at >= frames)
            at = ++column;
    }
    m_ulFramesPerBlock = ulBlockBytes / ulFrameBytes;
    if (pInterleavedBytes)
        *pInterleavedBytes = ulTotalBytes;
    return 0;
}

void CErrorCorrector::freeErrCorr()
{
    m_order.clear();
    m_received.clear();
}

void CErrorCorrector::encode_errcorr(const uint8_t* pIn, uint8_t* pOut) const
{
    // Slot i receives frame m_order[i], the reverse of the copy in decode_errcorr. Frames move to
    // other places, so input and output must not overlap.
    for (uint32_t i = 0; i < m_order.size(); ++i)
        std::memcpy(pOut + i * kInt4FrameBytes, pIn + m_order[i] * kInt4FrameBytes, kInt4FrameBytes);
}

bool CErrorCorrector::ReceivedRun(int32_t first, uint32_t c) const
{
    if (first < 0 || uint32_t(first) + c > m_received.size())
        return false;
    for (uint32_t k = 0; k < c; ++k)
        if (!m_received[uint32_t(first) + k])
            return false;
    return true;
}

// Fills the gap of c lost frames starting at b from the nearest unbroken run of c received frames,
// before or after it. m_received is not updated here, so a concealed frame does not become the
// source for a later gap.
void CErrorCorrector::Conceal(uint8_t* pOut, uint32_t b, uint32_t c)
{
    int32_t earlier = -1;
    for (int32_t first = int32_t(b) - int32_t(c); first >= 0; --first)
        if (ReceivedRun(first, c)) {
            earlier = first;
            break;
        }
    int32_t later = -1;
    for (uint32_t first = b + c; first + c <= kInt4Frames; ++first)
        if (ReceivedRun(int32_t(first), c)) {
            later = int32_t(first);
            break;
        }
    // The distance is the number of frames between run and gap, and a tie goes to the earlier run.
    // For b = 10 and c = 2, a run at 6 is 10 - 8 = 2 away and a run at 13 is 13 - 12 = 1 away, so
    // the later one is taken.
    if (earlier >= 0 && later >= 0) {
        const uint32_t toEarlier = b - (uint32_t(earlier) + c);
        const uint32_t toLater = uint32_t(later) - (b + c);
        if (toLater < toEarlier)
            earlier = -1;
    }
    const int32_t from = earlier >= 0 ? earlier : later;
    if (from >= 0) {
        // The run is all received and the gap all lost, so the two ranges cannot overlap.
        std::memcpy(pOut + b * kInt4FrameBytes, pOut + uint32_t(from) * kInt4FrameBytes, size_t(c) * kInt4FrameBytes);
    } else {
        // No run long enough: the received frames that follow the gap, wrapping round.
        uint32_t source = b + c;
        for (uint32_t k = 0; k < c; ++k) {
            // Ends because decode_errcorr has already turned away superblocks with more than half
            // their frames lost, so there is a received frame to find.
            while (!m_received[source % kInt4Frames])
                ++source;
            std::memcpy(pOut + (b + k) * kInt4FrameBytes, pOut + (source % kInt4Frames) * kInt4FrameBytes, kInt4FrameBytes);
            ++source;
        }
    }
    // Only the copies in the gap are changed; the source frames keep their low bits.
    for (uint32_t k = 0; k < c; ++k)
        ClearParameterLowBits(pOut + (b + k) * kInt4FrameBytes);
}

// Puts each received frame back in its place first and conceals afterwards, since a gap may be
// filled from frames that arrive later in the input. pLoss holds one word per block, nonzero when
// the block arrived, and that word covers all the frames of the block.
int32_t CErrorCorrector::decode_errcorr(const uint8_t* pIn, uint8_t* pOut, const uint32_t* pLoss)
{
    if (m_order.size() != kInt4Frames || m_ulFramesPerBlock == 0)
        return -1;
    uint32_t lost = 0;
    for (uint32_t a = 0; a < kInt4Frames; ++a) {
        const uint32_t to = m_order[a];
        const bool arrived = pLoss[a / m_ulFramesPerBlock] != 0;
        m_received[to] = arrived;
        if (arrived)
            std::memcpy(pOut + to * kInt4FrameBytes, pIn + a * kInt4FrameBytes, kInt4FrameBytes);
        else
            ++lost;
    }
    // By now the received frames are already in pOut, so output is partly written when this fails.
    if (lost > kInt4Frames / 2)
        return -1;
    for (uint32_t b = 0; b < kInt4Frames;) {
        if (m_received[b]) {
            ++b;
            continue;
        }
        uint32_t c = 0;
        while (b + c < kInt4Frames && !m_received[b + c])
            ++c;
        Conceal(pOut, b, c);
        b += c;
    }
    return 0;
}

int32_t CInterErrorCorrector::interl_init(uint16_t* pBlockSize, uint16_t* pFactor)
{
    uint32_t interleaved = 0;
    // With a stride of 12, neighbouring slots of a block hold frames 12 apart until the walk
    // wraps, so a lost block leaves scattered gaps with received frames near them.
    if (m_corrector.initErrCorr(CErrorCorrector::kSuperBlockBytes, kInt4FrameBytes, 0, 0, 12, kInt4BlockBytes, &interleaved) != 0)
        return -1;
    if (pBlockSize)
        *pBlockSize = kInt4BlockBytes;
    if (pFactor)
        *pFactor = kInt4Blocks;
    for (uint32_t& word : m_allReceived)
        word = 0xFFFFFFFF;
    return 0;
}

void CInterErrorCorrector::interl_close()
{
    m_corrector.freeErrCorr();
}

int32_t CInterErrorCorrector::interl_deinterleave(const uint8_t* pIn, uint8_t* pOut, const uint32_t* pLoss)
{
    return m_corrector.decode_errcorr(pIn, pOut, pLoss ? pLoss : m_allReceived);
}

QZRESULT CInter4::Init(uint16_t*, uint16_t* pBlockSize, uint16_t* pFactor, const uint16_t*, uint32_t)
{
    // Empties the old order before a new one is built; the other methods take an empty order to
    // mean not initialised.
    m_corrector.interl_close();
    if (m_corrector.interl_init(pBlockSize, pFactor) != 0)
        return QZRESULT(-1);
    try {
        m_scratch.assign(CErrorCorrector::kSuperBlockBytes, 0);
        m_lossScratch.assign(kInt4Blocks, 0);
    } catch (const std::bad_alloc&) {
        return QZR_OUTOFMEMORY;
    }
    return QZR_OK;
}

QZRESULT CInter4::Interleave(const uint8_t* pIn, uint8_t* pOut)
{
    if (!pIn || !pOut || FrameOrder().empty())
        return QZR_FAIL;
    m_corrector.interl_interleave(pIn, pOut);
    return QZR_OK;
}

QZRESULT CInter4::ErrorCorrection2(const uint8_t* pIn, uint32_t ulLength, uint8_t* pOut, uint32_t* pOutLength,
                                   uint32_t* pLoss, uint32_t)
{
    if (!pIn || !pOut || FrameOrder().empty())
        return QZR_FAIL;
    uint32_t done = 0;
    // Takes whole superblocks only: a shorter tail is neither written nor counted, and an input
    // below one superblock succeeds with length 0.
    for (uint32_t at = 0; at + CErrorCorrector::kSuperBlockBytes <= ulLength; at += CErrorCorrector::kSuperBlockBytes) {
        // Each superblock has its own 12 loss words, so the one at index 2 reads words 24 to 35.
        const uint32_t* loss = pLoss ? pLoss + (at / CErrorCorrector::kSuperBlockBytes) * kInt4Blocks : nullptr;
        if (m_corrector.interl_deinterleave(pIn + at, pOut + at, loss) != 0)
            return QZR_FAIL;
        done += CErrorCorrector::kSuperBlockBytes;
    }
    if (pOutLength)
        *pOutLength = done;
    return QZR_OK;
}

// Restores a single superblock, however much longer the input is; ErrorCorrection2 is the one that
// loops.
QZRESULT CInter4::Deinterleave(const uint8_t* pIn, uint32_t ulLength, uint8_t* pOut, uint32_t* pOutLength,
                               uint32_t* pLoss)
{
    if (!pIn || !pOut || ulLength < CErrorCorrector::kSuperBlockBytes)
        return QZRESULT(-1);
    if (pOutLength)
        *pOutLength = CErrorCorrector::kSuperBlockBytes;
    return QZRESULT(m_corrector.interl_deinterleave(pIn, pOut, pLoss));
}

int32_t CInter4::ErrorCorrection(uint32_t, uint32_t* pLostBlocks, uint32_t ulPosition, const uint8_t* pBlocks,
                                 uint8_t* pOut, uint32_t* pOutLength, uint32_t* pLoss, void*, uint32_t ulCount,
                                 uint32_t ulFactor, uint32_t ulBlockSize)
{
    // Lends the ring helper the scratch buffers that Init sized for one superblock and its 12 loss
    // words.
    return InterleaveRingErrorCorrection(*this, m_scratch, m_lossScratch, pLostBlocks, ulPosition, pBlocks, pOut,
                                         pOutLength, pLoss, ulCount, ulFactor, ulBlockSize);
}
