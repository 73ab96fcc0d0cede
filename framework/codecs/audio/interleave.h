// De-interleavers of the audio family: each puts one interleave super block (factor blocks of
// block-size bytes, one block per packet) back into codec-frame order and turns the per-block
// loss words (nonzero: the block's packet arrived) into what the codec is told of lost frames.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/runtime/qz_result.h"

inline constexpr QZRESULT QZR_INVALID_INTERLEAVER = static_cast<QZRESULT>(0x80040FC0u);

class CInterleave {
public:
    virtual ~CInterleave() = default;

    // Prepares the de-interleaver. The fixed-geometry kinds write their block size and factor
    // back, so that the stream parameters describe the real super block. ulPatternCount is the
    // number of entries at pPattern.
    virtual QZRESULT Init(uint16_t* pFrameSize, uint16_t* pBlockSize, uint16_t* pFactor, const uint16_t* pPattern,
                          uint32_t ulPatternCount) = 0;
    // The writer's direction: pIn in codec-frame order, one super block.
    virtual QZRESULT Interleave(const uint8_t* pIn, uint8_t* pOut) = 0;
    virtual QZRESULT Deinterleave(const uint8_t* pIn, uint32_t ulLength, uint8_t* pOut, uint32_t* pOutLength,
                                  uint32_t* pLoss) = 0;
    // De-interleaves ulCount blocks of a ring of ulFactor blocks, from block ulPosition mod
    // ulFactor; *pLostBlocks is the number of them lost. 1 when the de-interleave failed or
    // every block was lost, else 0.
    virtual int32_t ErrorCorrection(uint32_t ulIgnored, uint32_t* pLostBlocks, uint32_t ulPosition,
                                    const uint8_t* pBlocks, uint8_t* pOut, uint32_t* pOutLength, uint32_t* pLoss,
                                    void* pIgnored, uint32_t ulCount, uint32_t ulFactor, uint32_t ulBlockSize) = 0;
    // What the interleave buffers call for each filled super block.
    virtual QZRESULT ErrorCorrection2(const uint8_t* pIn, uint32_t ulLength, uint8_t* pOut, uint32_t* pOutLength,
                                      uint32_t* pLoss, uint32_t ulIgnored) = 0;
    // Nonzero for a de-interleaver that works in place; none does.
    virtual uint32_t GetProperties() { return 0; }
    virtual void SetVBRDataSize(uint32_t) {}

    // The de-interleaver for an interleaver id (compared exactly); "sipr" takes its flavour from
    // pFlavor. Null with QZR_INVALID_INTERLEAVER for another id, QZR_OUTOFMEMORY without memory.
    static CInterleave* Construct(const char* pszId, QZRESULT& res, const uint16_t* pFlavor);

    // Test seam: while set, Construct asks this first and takes what it makes (a de-interleaver
    // that works in place, which none of the built kinds is).
    using Maker = CInterleave* (*)(const char* pszId);
    static void SetMakerForTesting(Maker pMaker);
};

// The ring-buffer form shared by the fixed-geometry kinds: gathers the run when it wraps, then
// runs ErrorCorrection2 over it.
int32_t InterleaveRingErrorCorrection(CInterleave& inter, std::vector<uint8_t>& scratch, std::vector<uint32_t>& lossScratch,
                                      uint32_t* pLostBlocks, uint32_t ulPosition, const uint8_t* pBlocks, uint8_t* pOut,
                                      uint32_t* pOutLength, uint32_t* pLoss, uint32_t ulCount, uint32_t ulFactor,
                                      uint32_t ulBlockSize);

// "Int4": 72 frames of 38 bytes in 12 blocks of 228; lost frames are concealed from their
// neighbours.
class CErrorCorrector {
public:
    static constexpr uint32_t kFrameBytes = 38;
    static constexpr uint32_t kFrames = 72;
    static constexpr uint32_t kSuperBlockBytes = kFrames * kFrameBytes;

    // Validates the configuration and builds the frame-order table; -1 when it does not fit.
    int32_t initErrCorr(uint32_t ulTotalBytes, uint32_t ulFrameBytes, uint32_t ulNoReorder, uint32_t ulParityGroup,
                        uint32_t ulStride, uint32_t ulBlockBytes, uint32_t* pInterleavedBytes);
    void freeErrCorr();
    // One super block: frame a of pIn goes to frame table[a] of pOut when its block arrived;
    // gaps are concealed. -1 when more than half the frames are lost.
    int32_t decode_errcorr(const uint8_t* pIn, uint8_t* pOut, const uint32_t* pLoss);
    // Output frame i from input frame table[i].
    void encode_errcorr(const uint8_t* pIn, uint8_t* pOut) const;

    const std::vector<uint16_t>& FrameOrder() const { return m_order; }

private:
    void Conceal(uint8_t* pOut, uint32_t b, uint32_t c);
    bool ReceivedRun(int32_t first, uint32_t c) const;

    uint32_t m_ulFramesPerBlock = 0;
    std::vector<uint16_t> m_order;
    std::vector<uint8_t> m_received;
};

class CInterErrorCorrector {
public:
    int32_t interl_init(uint16_t* pBlockSize, uint16_t* pFactor);
    void interl_close();
    int32_t interl_deinterleave(const uint8_t* pIn, uint8_t* pOut, const uint32_t* pLoss);
    void interl_interleave(const uint8_t* pIn, uint8_t* pOut) const { m_corrector.encode_errcorr(pIn, pOut); }
    const CErrorCorrector& Corrector() const { return m_corrector; }

private:
    CErrorCorrector m_corrector;
    uint32_t m_allReceived[12] = {};
};

class CInter4 final : public CInterleave {
public:
    QZRESULT Init(uint16_t* pFrameSize, uint16_t* pBlockSize, uint16_t* pFactor, const uint16_t* pPattern,
                  uint32_t ulPatternCount) override;
    QZRESULT Interleave(const uint8_t* pIn, uint8_t* pOut) override;
    QZRESULT Deinterleave(const uint8_t* pIn, uint32_t ulLength, uint8_t* pOut, uint32_t* pOutLength,
                          uint32_t* pLoss) override;
    int32_t ErrorCorrection(uint32_t ulIgnored, uint32_t* pLostBlocks, uint32_t ulPosition, const uint8_t* pBlocks,
                            uint8_t* pOut, uint32_t* pOutLength, uint32_t* pLoss, void* pIgnored, uint32_t ulCount,
                            uint32_t ulFactor, uint32_t ulBlockSize) override;
    QZRESULT ErrorCorrection2(const uint8_t* pIn, uint32_t ulLength, uint8_t* pOut, uint32_t* pOutLength,
                              uint32_t* pLoss, uint32_t ulIgnored) override;
    const std::vector<uint16_t>& FrameOrder() const { return m_corrector.Corrector().FrameOrder(); }

private:
    CInterErrorCorrector m_corrector;
    std::vector<uint8_t> m_scratch;
    std::vector<uint32_t> m_lossScratch;
};

// "Int5" (units of 14 bytes) and "sipr" (units of 116, 152, 148 or 160 bits by flavour): 96
// units of a fixed, self-inverse permutation in 6 blocks.
class CUnitSwapInter : public CInterleave {
public:
    QZRESULT Interleave(const uint8_t* pIn, uint8_t* pOut) override;
    QZRESULT Deinterleave(const uint8_t* pIn, uint32_t ulLength, uint8_t* pOut, uint32_t* pOutLength,
                          uint32_t* pLoss) override;
    int32_t ErrorCorrection(uint32_t ulIgnored, uint32_t* pLostBlocks, uint32_t ulPosition, const uint8_t* pBlocks,
                            uint8_t* pOut, uint32_t* pOutLength, uint32_t* pLoss, void* pIgnored, uint32_t ulCount,
                            uint32_t ulFactor, uint32_t ulBlockSize) override;
    QZRESULT ErrorCorrection2(const uint8_t* pIn, uint32_t ulLength, uint8_t* pOut, uint32_t* pOutLength,
                              uint32_t* pLoss, uint32_t ulIgnored) override;

protected:
    QZRESULT Prepare(uint32_t ulUnitBits, uint16_t* pBlockSize, uint16_t* pFactor);

    uint32_t m_ulUnitBits = 0;
    uint32_t m_ulBlockSize = 0;
    uint32_t m_ulSuperBlock = 0;
    std::vector<uint8_t> m_scratch;
    std::vector<uint32_t> m_lossScratch;
};

class CInter5 final : public CUnitSwapInter {
public:
    QZRESULT Init(uint16_t* pFrameSize, uint16_t* pBlockSize, uint16_t* pFactor, const uint16_t* pPattern,
                  uint32_t ulPatternCount) override;
};

class CInter6 final : public CUnitSwapInter {
public:
    explicit CInter6(uint16_t unFlavor) : m_unFlavor(unFlavor) {}
    QZRESULT Init(uint16_t* pFrameSize, uint16_t* pBlockSize, uint16_t* pFactor, const uint16_t* pPattern,
                  uint32_t ulPatternCount) override;

private:
    uint16_t m_unFlavor;
};

// The unit swap in place (both directions, the table being its own inverse), and the bit copy
// it uses for units that are not whole bytes: n bits from a source bit offset to a destination
// bit offset, bits counted from the low bit of each byte upward.
void EW56_DeInterleave(uint8_t* pBuffer, uint32_t ulUnitBytes);
void EWSL_DeInterleave(uint8_t* pBuffer, uint32_t ulUnitBits);
void ew_bitcopy(uint8_t* pDst, uint32_t ulDstBit, const uint8_t* pSrc, uint32_t ulSrcBit, uint32_t ulBits);
// The 96-entry unit table.
const uint16_t* InterleaveUnitTable();

// "genr": a frame permutation from the stream's pattern, or a generated one.
class CGenericInter final : public CInterleave {
public:
    QZRESULT Init(uint16_t* pFrameSize, uint16_t* pBlockSize, uint16_t* pFactor, const uint16_t* pPattern,
                  uint32_t ulPatternCount) override;
    QZRESULT Interleave(const uint8_t* pIn, uint8_t* pOut) override;
    QZRESULT Deinterleave(const uint8_t* pIn, uint32_t ulLength, uint8_t* pOut, uint32_t* pOutLength,
                          uint32_t* pLoss) override;
    int32_t ErrorCorrection(uint32_t, uint32_t*, uint32_t, const uint8_t*, uint8_t*, uint32_t*, uint32_t*, void*,
                            uint32_t, uint32_t, uint32_t) override
    {
        return -1;
    }
    QZRESULT ErrorCorrection2(const uint8_t* pIn, uint32_t ulLength, uint8_t* pOut, uint32_t* pOutLength,
                              uint32_t* pLoss, uint32_t ulIgnored) override;
    uint32_t GetProperties() override { return 0; }
    const std::vector<uint16_t>& Pattern() const { return m_pattern; }

private:
    uint32_t m_ulSuperBlock = 0;
    uint32_t m_ulBlockSize = 0;
    uint32_t m_ulFrameSize = 0;
    uint32_t m_ulFrames = 0;
    uint32_t m_ulBlocks = 0;
    uint32_t m_ulFramesPerBlock = 0;
    std::vector<uint16_t> m_pattern;
    std::vector<uint32_t> m_frameBlock;
    std::vector<uint32_t> m_frameIndex;
    std::vector<uint32_t> m_lossCopy;
};

// "vbrs" and "vbrf": one packet is one super block; nothing is reordered.
class CVBRSInter final : public CInterleave {
public:
    QZRESULT Init(uint16_t*, uint16_t*, uint16_t*, const uint16_t*, uint32_t) override { return QZR_OK; }
    QZRESULT Interleave(const uint8_t*, uint8_t*) override { return QZR_OK; }
    QZRESULT Deinterleave(const uint8_t*, uint32_t, uint8_t*, uint32_t*, uint32_t*) override { return QZR_OK; }
    int32_t ErrorCorrection(uint32_t, uint32_t*, uint32_t, const uint8_t*, uint8_t*, uint32_t*, uint32_t*, void*,
                            uint32_t, uint32_t, uint32_t) override
    {
        return 0;
    }
    QZRESULT ErrorCorrection2(const uint8_t* pIn, uint32_t ulLength, uint8_t* pOut, uint32_t* pOutLength,
                              uint32_t* pLoss, uint32_t ulIgnored) override;
    uint32_t GetProperties() override { return 0; }
};
