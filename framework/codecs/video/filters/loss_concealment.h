// Concealment of the macroblocks no slice delivered: after the parse and before deblocking,
// every missing macroblock gets the best of a few estimates judged by how well its boundary
// fits its usable neighbours: motion-compensated copies along the neighbours' vectors, a
// periodic repetition of an intra neighbour, or an extrapolation of the boundary samples. The
// macroblock's type and vectors are rewritten to match. Both decoder builds use this class.
#pragma once

#include <cstdint>

#include "framework/codecs/video/bitstream/picture_records.h"

namespace vistrel {

// The planes of one picture, all addressed with the picture's pitch (null: no such picture).
struct ConcealPlanes {
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
};

// What the concealment reads of the decoder's current frame.
struct ConcealFrame {
    ConcealPlanes current;
    ConcealPlanes forward;
    ConcealPlanes backward;
    // Luma size covered by macroblocks, and the pitch of every plane of the three pictures.
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    uint32_t mbCols = 0;
    uint32_t mbRows = 0;
    uint32_t picType = PIC_I;
    // Row stride of the 4x4-block vector array.
    uint32_t mvStride = 0;
};

enum ConcealSide : uint32_t {
    SIDE_LEFT = 1,
    SIDE_RIGHT = 2,
    SIDE_TOP = 4,
    SIDE_BOTTOM = 8,
};

enum EnumConcealType : uint32_t {
    CONCEAL_KEEP = 0,
    CONCEAL_TEMPORAL = 1,
    CONCEAL_PERIODIC = 2,
    CONCEAL_EDGE_AVERAGE = 3,
};

// A candidate vector (quarter samples) and the reference it predicts from.
struct T_MVD {
    int32_t x = 0;
    int32_t y = 0;
    uint8_t refKind = MB_P16x16;
};

// One macroblock's samples: 16x16 luma, then 8x8 of each chroma plane (U, then V).
struct T_YUVMB {
    uint8_t samples[384] = {};
};

using ConcealCopyKernel = void (*)(const uint8_t* src, uint32_t pitch, uint8_t* dst);

class LossConcealment {
public:
    explicit LossConcealment(uint32_t fid);
    virtual ~LossConcealment() = default;

    // TW9/10 rules for the input formats 21..23, TW8 rules otherwise.
    void SetFID(uint32_t fid) { tw910 = fid >= 21 && fid <= 23 ? 1 : 0; }
    // Conceals every missing macroblock; answers lostCount x 100 / macroblocks.
    uint32_t Conceal(const ConcealFrame& frame, uint32_t forcedKey, uint32_t lostCount, DecoderMBInfo* mbInfo,
                     DecoderPackedMotionVector* vectors);

    ConcealCopyKernel copyKernel;
    uint32_t tw910 = 0;

    // Exposed for the tests of the single steps; refilled by every Conceal.
    void ScanAndConceal();
    void PreEstimate(int32_t index);
    void EstimateMB();
    int32_t candidateCount = 0;
    T_MVD candidates[18];
    uint32_t unusableSides = 0;
    uint32_t usableCount = 0;
    void SelectCandidMVs();
    // Copies along the candidate, clamped to keep the block inside the reference; answers the
    // clamped candidate.
    T_MVD MvCompensate(T_MVD candidate);
    uint32_t IsTrueIntraMB(int32_t index);
    uint32_t SpatialPeriodicExtrapol(uint32_t side);
    void EdgeExtrapolAndAverage();
    uint32_t MeasureFitness() const;

private:
    void DoTemporalEstimate();
    void DoSpatialEstimate();
    void GetCurrYUVMB(T_YUVMB& mb) const;
    void LoadCurrYUVMB(const T_YUVMB& mb);
    uint32_t sadAgainst(const uint8_t* referenceY, int32_t index) const;
    void takeBest(uint32_t fitness, EnumConcealType kind);

    ConcealFrame m_frame;
    DecoderMBInfo* m_mbInfo = nullptr;
    DecoderPackedMotionVector* m_vectors = nullptr;
    uint32_t m_lostCount = 0;
    uint32_t m_total = 0;
    uint32_t m_picType = PIC_I;
    int32_t m_index = 0;
    uint32_t m_y = 0, m_x = 0;
    uint8_t* m_luma = nullptr;
    uint8_t* m_chromaU = nullptr;
    uint8_t* m_chromaV = nullptr;
    // The best estimate of the macroblock being concealed.
    T_YUVMB m_best;
    uint32_t m_bestFitness = 0;
    EnumConcealType m_bestKind = CONCEAL_KEEP;
    T_MVD m_bestCandidate;
};

}  // namespace vistrel
