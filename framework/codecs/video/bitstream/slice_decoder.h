// The macroblock layer of one picture: the loop over slices and macroblocks, the parse of each
// macroblock (type with skip runs and quantiser changes, intra modes, vectors, coded-block
// pattern and coefficients), missing macroblocks for lost or absent slices, the edge flags, the
// motion-edge marks the deblocking filter reads, and the batched reconstruction.
//
// The caller (the decoder instance) fills the picture fields before each picture: the reader at
// the first slice's data, the current picture's planes and records, and the references.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "framework/codecs/video/bitstream/picture_records.h"
#include "framework/codecs/video/bitstream/vistrel_bs.h"
#include "framework/codecs/video/recon/kernel_table.h"

namespace vistrel {

// Planes addressing sample (0, 0), padded, one pitch for all three.
struct SlicePlanes {
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    uint32_t temporalRef = 0;

    explicit operator bool() const { return y != nullptr; }
};

// Results of parseBitStream.
enum SliceLoopResult : int {
    kSliceLoopDecoded = 0,
    kSliceLoopFailed = 1,
    kSliceLoopBadPictureType = 3,
};

// Results of one macroblock's parse.
enum MacroblockParseResult : int {
    kMacroblockParsed = 0,
    kMacroblockInvalid = 1,
};

// Macroblocks parsed before they are reconstructed together: the class build's batch, and the
// procedural build's on one thread (on the pool a batch is one macroblock row).
inline constexpr uint32_t kClassBatchSize = 8;
inline constexpr uint32_t kProceduralBatchSize = 100;

// Coefficient-table quantiser of TW9/10 from the quantiser and the picture's offset.
uint32_t tableQuantFor(uint32_t quant, uint32_t vlcSetOffset, const VistrelBuildTraits& traits);

class SliceDecoder {
public:
    // Picture fields, set by the caller before startNextFrame.
    CVistrelBs* reader = nullptr;
    const VistrelKernelTable* kernels = nullptr;
    VistrelBuildTraits traits;
    bool tw8 = false;
    PictureHeader header;
    // Multiples of 16.
    uint32_t width = 0, height = 0;
    uint32_t pitch = 0;
    uint32_t cpuSetting = 50;
    int32_t trModulus = 8192;
    SlicePlanes current, older, newer;
    DecoderMBInfo* mbInfo = nullptr;
    DecoderPackedMotionVector* mv = nullptr;
    // The newest I or P picture's records: a B picture's co-located macroblocks.
    const DecoderMBInfo* mbInfoIP = nullptr;
    const DecoderPackedMotionVector* mvIP = nullptr;
    DecoderPackedMotionVector* backward = nullptr;
    // 4 bytes per macroblock column.
    uint8_t* aboveIntraModes = nullptr;
    // At most this many macroblocks are parsed before they are reconstructed.
    uint32_t batchSize = kClassBatchSize;

    // The decoding pool's hooks (unset on one thread): waitReferenceRows(rows) returns once that
    // many macroblock rows of the references are final; reconstructedUpTo(k) reports that the
    // macroblocks before k are reconstructed.
    std::function<void(uint32_t rows)> waitReferenceRows;
    std::function<void(uint32_t mbIndex)> reconstructedUpTo;
    // Set when a macroblock of the picture went missing.
    bool lossSeen = false;
    // The reference rows macroblock mbIndex reads: its own row and as far below as its vectors
    // and the interpolation reach. The rows a reference announces are final (deblocked and
    // expanded), so no margin beyond that reach is needed.
    uint32_t referenceRowsNeeded(uint32_t mbIndex) const;

    // Assigns the picture-edge flags and clears the missing marks of every macroblock; sizes the
    // batch.
    void startNextFrame();
    // Decodes the picture into current; answers a SliceLoopResult and sets lostMBCount.
    int parseBitStream();

    void setSliceEdgeTypes(uint32_t first);
    void insertMissingMacroBlocks(uint32_t from, uint32_t to);
    void setDeblockCoefs(DecoderMBInfo& mb, uint32_t mbIndex, uint8_t colocatedType);
    void setDeblockCoefs_TW8(DecoderMBInfo& mb, uint32_t mbIndex, uint8_t colocatedType);

    // One macroblock at mbIndex into batch slot slot (parse only). TW9/10 P and B types:
    int decodeMacroBlockType(DecoderMBInfo& mb, uint32_t mbIndex, uint32_t& skipRun);
    int parseMacroblock(uint32_t mbIndex, uint32_t slot);

    uint32_t lostMBCount = 0;
    uint32_t mbCols = 0, mbRows = 0;
    uint8_t runningQuant = 0;
    uint32_t tableQuant = 0;
    uint32_t skipRun = 0;
    int32_t directScaleFwd = 0, directScaleBwd = 0;

    struct BatchSlot {
        alignas(16) int32_t coefs[24 * 16];
        uint8_t intraModes[16];
        int8_t blockEmpty[24];
        // MB_INTRA of a picture with the extended types: modes laid out as two fields.
        bool fieldLayout = false;
    };
    std::vector<BatchSlot> batch;

private:
    // The picture's batch: batchSize, at most the picture's macroblocks.
    uint32_t m_batchLength = kClassBatchSize;
    uint32_t mvStride() const { return 4 * mbCols; }
    // The procedural build's extended types, field intra layout and field direct prediction.
    bool extendedTypes() const { return traits.procedural && !tw8 && header.extFlagA; }
    DecoderPackedMotionVector* mvAt(uint32_t mbIndex) const
    {
        return mv + 4 * (mbIndex % mbCols) + 4 * mvStride() * (mbIndex / mbCols);
    }
    const DecoderPackedMotionVector* mvIPAt(uint32_t mbIndex) const
    {
        return mvIP + 4 * (mbIndex % mbCols) + 4 * mvStride() * (mbIndex / mbCols);
    }
    ReconContext reconContext() const;
    void setTableQuant(uint8_t sliceQuant);
    int readType(DecoderMBInfo& mb, uint32_t mbIndex);
    int decodeMotionVectors(DecoderMBInfo& mb, uint32_t mbIndex);
    void decodeCoefficients(const DecoderMBInfo& mb, uint32_t cbp, BatchSlot& slot);
    void finishMacroblock(DecoderMBInfo& mb, uint32_t mbIndex, uint32_t cbp);
    // Reconstructs from..to-1; answers the first macroblock that failed, or to.
    uint32_t reconstructBatch(uint32_t from, uint32_t to);
    int reconstructMacroblock(uint32_t mbIndex, BatchSlot& slot);

    uint8_t m_leftModes[4] = {};
    uint8_t m_tw8SliceQuant = 0;
};

}  // namespace vistrel
