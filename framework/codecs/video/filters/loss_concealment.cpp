/*
 * Fills in macroblocks marked missing, using their neighbours and the reference pictures. Conceal
 * stores the picture's arguments in members, and ScanAndConceal then makes repeated passes, taking
 * the macroblocks with the most usable neighbours first. For each one PreEstimate sets the
 * position, plane pointers and usable sides that all the later steps rely on. EstimateMB then
 * tries candidates directly in the current picture, scores each by how well its border matches the
 * neighbours, and writes the best back. A finished macroblock loses its mark at once and so
 * supports those visited after it.
 */
#include "framework/codecs/video/filters/loss_concealment.h"

#include <cstdlib>
#include <cstring>

#include "framework/codecs/video/recon/block_kernels.h"

namespace vistrel {

namespace {

// Full samples of a quarter-sample displacement (the fraction is dropped, rounding down).
int32_t concealFullPels(int32_t v)
{
    // The shift rounds towards minus infinity: 5 gives 1 and -1 gives -1.
    return v >> 2;
}

// Average of n values, rounded away from zero for positive sums as the parse's predictors do.
int32_t concealAverage(int32_t sum, int32_t count)
{
    // A sum of 5 over 4 gives 8 / 4 = 2, while -5 over 4 gives -2 / 4 = 0, as integer division
    // truncates. The count must not be 0.
    return (sum + count - 1) / count;
}

}  // namespace

LossConcealment::LossConcealment(uint32_t fid) : copyKernel(C_Copy4x4_SrcDstPitch)
{
    SetFID(fid);
}

// Returns the lost share as a whole percentage, so 12 of 396 gives 3, or 0 when there is nothing
// to work on. The share comes from lostCount as passed in, not from the marks found.
uint32_t LossConcealment::Conceal(const ConcealFrame& frame, uint32_t forcedKey, uint32_t lostCount,
                                  DecoderMBInfo* mbInfo, DecoderPackedMotionVector* vectors)
{
    m_frame = frame;
    m_mbInfo = mbInfo;
    m_vectors = vectors;
    m_lostCount = lostCount;
    m_total = frame.mbCols * frame.mbRows;
    // A forced key is treated as a P picture, so no backward reference is required for it.
    m_picType = forcedKey ? uint32_t(PIC_P) : frame.picType;
    if (lostCount == 0 || m_total == 0 || !mbInfo || !vectors || !frame.current.y) {
        return 0;
    }
    ScanAndConceal();
    return lostCount * 100 / m_total;
}

void LossConcealment::ScanAndConceal()
{
    // A macroblock needs this many usable sides to be concealed in a pass. If all are lost, three
    // passes achieve nothing and lower it to 0; the next pass then conceals the first macroblock
    // without neighbours, and the following ones can lean on it.
    uint32_t threshold = 3;
    bool alternate = true;
    uint32_t remaining = m_lostCount;
    int32_t start = 0, end = int32_t(m_total) - 1;
    while (remaining > 0) {
        uint32_t left = remaining;
        int32_t firstSkipped = -1, lastSkipped = -1;
        bool foundMarked = false;
        const int32_t step = end > start ? 1 : -1;
        for (int32_t index = start;; index += step) {
            if (m_mbInfo[index].missing) {
                foundMarked = true;
                PreEstimate(index);
                if (usableCount < threshold) {
                    if (firstSkipped < 0) {
                        firstSkipped = index;
                    }
                    lastSkipped = index;
                } else {
                    EstimateMB();
                    --left;
                }
            }
            if (index == end) {
                break;
            }
        }
        // A pass without a marked macroblock ends the scan (a count above the marks).
        if (left == 0 || !foundMarked) {
            return;
        }
        // Everything marked was concealed but the count is not used up, so one more pass runs over
        // the same range and ends the scan by finding no mark.
        if (firstSkipped < 0) {
            firstSkipped = start;
            lastSkipped = end;
        }
        // After progress the next pass runs backwards over the span still skipped, so that gaps
        // are closed from both ends. The threshold drops only after every second such pass; a pass
        // without progress lowers it straight away.
        if (left < remaining) {
            start = lastSkipped;
            end = firstSkipped;
            if (alternate) {
                alternate = false;
            } else {
                alternate = true;
                --threshold;
            }
        } else {
            --threshold;
            alternate = true;
            start = firstSkipped;
            end = lastSkipped;
        }
        remaining = left;
    }
}

void LossConcealment::PreEstimate(int32_t index)
{
    const uint32_t cols = m_frame.mbCols;
    const uint32_t i = uint32_t(index);
    candidateCount = 0;
    m_index = index;
    m_x = (i % cols) * 16;
    m_y = (i / cols) * 16;
    const int32_t pitch = m_frame.pitch;
    const int32_t offset = int32_t(m_y) * pitch + int32_t(m_x);
    m_luma = m_frame.current.y + offset;
    // Halving the whole offset works because m_x and m_y are multiples of 16 and chroma shares the
    // luma pitch: x 32, y 16, pitch 64 gives 1056 >> 1 = 528 = 8 * 64 + 16.
    m_chromaU = m_frame.current.u + (offset >> 1);
    m_chromaV = m_frame.current.v + (offset >> 1);
    unusableSides = 0;
    // A side is unusable at the picture border or when its neighbour is still missing. The border
    // test comes first and keeps the index inside mbInfo.
    if (i < cols || m_mbInfo[i - cols].missing) {
        unusableSides |= SIDE_TOP;
    }
    if (i + cols >= m_total || m_mbInfo[i + cols].missing) {
        unusableSides |= SIDE_BOTTOM;
    }
    if (i % cols == 0 || m_mbInfo[i - 1].missing) {
        unusableSides |= SIDE_LEFT;
    }
    if ((i + 1) % cols == 0 || m_mbInfo[i + 1].missing) {
        unusableSides |= SIDE_RIGHT;
    }
    usableCount = 4 - uint32_t(__builtin_popcount(unusableSides));
}

// Sums absolute differences across each usable side, 16 samples per side, so lower is better. With
// no usable side it is 0, and no temporal candidate can then beat the existing content.
uint32_t LossConcealment::MeasureFitness() const
{
    const int32_t pitch = m_frame.pitch;
    uint32_t sum = 0;
    const uint8_t* p = m_luma;
    for (int32_t k = 0; k < 16; ++k) {
        if (!(unusableSides & SIDE_TOP)) {
            sum += uint32_t(std::abs(p[k] - p[k - pitch]));
        }
        if (!(unusableSides & SIDE_BOTTOM)) {
            sum += uint32_t(std::abs(p[15 * pitch + k] - p[16 * pitch + k]));
        }
        if (!(unusableSides & SIDE_LEFT)) {
            sum += uint32_t(std::abs(p[k * pitch] - p[k * pitch - 1]));
        }
        if (!(unusableSides & SIDE_RIGHT)) {
            sum += uint32_t(std::abs(p[k * pitch + 15] - p[k * pitch + 16]));
        }
    }
    return sum;
}

// Packs 256 luma samples, then 64 U from 256 and 64 V from 320; LoadCurrYUVMB relies on the same
// layout.
void LossConcealment::GetCurrYUVMB(T_YUVMB& mb) const
{
    const int32_t pitch = m_frame.pitch;
    for (int32_t r = 0; r < 16; ++r) {
        std::memcpy(mb.samples + 16 * r, m_luma + r * pitch, 16);
    }
    for (int32_t r = 0; r < 8; ++r) {
        std::memcpy(mb.samples + 256 + 8 * r, m_chromaU + r * pitch, 8);
        std::memcpy(mb.samples + 320 + 8 * r, m_chromaV + r * pitch, 8);
    }
}

void LossConcealment::LoadCurrYUVMB(const T_YUVMB& mb)
{
    const int32_t pitch = m_frame.pitch;
    for (int32_t r = 0; r < 16; ++r) {
        std::memcpy(m_luma + r * pitch, mb.samples + 16 * r, 16);
    }
    for (int32_t r = 0; r < 8; ++r) {
        std::memcpy(m_chromaU + r * pitch, mb.samples + 256 + 8 * r, 8);
        std::memcpy(m_chromaV + r * pitch, mb.samples + 320 + 8 * r, 8);
    }
}

void LossConcealment::takeBest(uint32_t fitness, EnumConcealType kind)
{
    m_bestFitness = fitness;
    m_bestKind = kind;
    // The samples are copied because the next candidate overwrites the macroblock in the picture.
    GetCurrYUVMB(m_best);
}

void LossConcealment::EstimateMB()
{
    DoTemporalEstimate();
    DoSpatialEstimate();
    // The picture may still hold the last candidate tried, so the winner is put back before the
    // mark is cleared.
    LoadCurrYUVMB(m_best);
    DecoderMBInfo& mb = m_mbInfo[m_index];
    mb.missing = 0;
    // Vectors and type are stored only for a close match, averaging below 1 per border sample:
    // with 3 usable sides the sum must be under 48. They then serve as candidates for neighbours
    // concealed later.
    if (m_bestKind == CONCEAL_TEMPORAL && m_bestFitness < 16 * usableCount) {
        DecoderPackedMotionVector* v = m_vectors + (m_y / 4) * m_frame.mvStride + m_x / 4;
        for (uint32_t r = 0; r < 4; ++r) {
            for (uint32_t c = 0; c < 4; ++c) {
                v[r * m_frame.mvStride + c] = {int16_t(m_bestCandidate.x), int16_t(m_bestCandidate.y)};
            }
        }
        mb.mbType = m_bestCandidate.refKind;
    } else if (m_bestKind == CONCEAL_PERIODIC || m_bestKind == CONCEAL_EDGE_AVERAGE) {
        bool intra;
        if (tw910) {
            intra = m_picType == PIC_I || (usableCount >= 2 && m_lostCount < (m_total >> 2));
        } else {
            intra = usableCount >= 2 &&
                    (m_lostCount < (m_total >> 2) || (m_picType == PIC_I && m_lostCount < (m_total >> 1)));
        }
        if (intra) {
            mb.mbType = MB_INTRA;
        }
    }
}

void LossConcealment::DoTemporalEstimate()
{
    // The content already in place is the baseline, and a candidate must be strictly better, so
    // ties keep the earlier choice.
    m_bestFitness = MeasureFitness();
    m_bestKind = CONCEAL_KEEP;
    GetCurrYUVMB(m_best);
    if (!m_frame.forward.y || (m_picType == PIC_B && !m_frame.backward.y)) {
        return;
    }
    SelectCandidMVs();
    for (int32_t k = 0; k < candidateCount; ++k) {
        if (candidates[k].x == 0 && candidates[k].y == 0) {
            continue;
        }
        const T_MVD used = MvCompensate(candidates[k]);
        const uint32_t fitness = MeasureFitness();
        if (fitness < m_bestFitness) {
            takeBest(fitness, CONCEAL_TEMPORAL);
            // Keeps the vector as clamped by MvCompensate, so that the one stored later matches
            // the samples copied.
            m_bestCandidate = used;
        }
    }
}

void LossConcealment::SelectCandidMVs()
{
    const uint32_t cols = m_frame.mbCols;
    const int32_t stride = int32_t(m_frame.mvStride);
    const int32_t b = int32_t(m_y / 4) * stride + int32_t(m_x / 4);
    struct SideSource {
        uint32_t side;
        int32_t neighbour;
        int32_t first;
        int32_t step;
    };
    const int32_t index = m_index;
    // Each entry walks the four 4x4 vectors touching this macroblock: a row above or below with
    // step 1, a column left or right with step stride.
    const SideSource sides[4] = {
        {SIDE_TOP, index - int32_t(cols), b - stride, 1},
        {SIDE_BOTTOM, index + int32_t(cols), b + 4 * stride, 1},
        {SIDE_LEFT, index - 1, b - 1, stride},
        {SIDE_RIGHT, index + 1, b + 4, stride},
    };
    candidateCount = 0;
    for (const SideSource& s : sides) {
        if (unusableSides & s.side) {
            continue;
        }
        const uint8_t type = m_mbInfo[s.neighbour].mbType;
        if (type < MB_P16x16 || type == MB_B_DIRECT) {
            continue;
        }
        // Types other than one-way forward or backward are entered as MB_P16x16, which
        // MvCompensate predicts from the forward picture.
        const uint8_t kind = type == MB_B_FORWARD || type == MB_B_BACKWARD ? type : uint8_t(MB_P16x16);
        for (int32_t k = 0; k < 4; ++k) {
            const DecoderPackedMotionVector& v = m_vectors[s.first + k * s.step];
            candidates[candidateCount++] = {v.x, v.y, kind};
        }
    }
    if (candidateCount < 2) {
        return;
    }
    int32_t backward = 0, others = 0;
    int32_t sums[2][2] = {};
    // Averages only the more frequent direction, with ties going to forward. Duplicates still
    // count here: x values 4, 4, 4 and 8 sum to 20 and average to 5. Four sides and the average
    // make at most 17 candidates.
    for (int32_t k = 0; k < candidateCount; ++k) {
        const int32_t which = candidates[k].refKind == MB_B_BACKWARD ? 1 : 0;
        (which ? backward : others) += 1;
        sums[which][0] += candidates[k].x;
        sums[which][1] += candidates[k].y;
    }
    T_MVD average;
    if (others >= backward) {
        average = {concealAverage(sums[0][0], others), concealAverage(sums[0][1], others),
                   uint8_t(m_picType == PIC_B ? MB_B_FORWARD : MB_P16x16)};
    } else {
        average = {concealAverage(sums[1][0], backward), concealAverage(sums[1][1], backward), MB_B_BACKWARD};
    }
    candidates[candidateCount++] = average;
    int32_t kept = 0;
    // Removes duplicates in place, keeping the first of each. Since kept never exceeds k, no
    // unread entry is overwritten.
    for (int32_t k = 0; k < candidateCount; ++k) {
        bool seen = false;
        for (int32_t j = 0; j < kept && !seen; ++j) {
            seen = candidates[j].x == candidates[k].x && candidates[j].y == candidates[k].y &&
                   candidates[j].refKind == candidates[k].refKind;
        }
        if (!seen) {
            candidates[kept++] = candidates[k];
        }
    }
    candidateCount = kept;
}

// Writes the prediction straight into the current picture and returns the clamped vector. A zero
// vector returns early with nothing copied, but one that only becomes zero through the clamp is
// still copied.
T_MVD LossConcealment::MvCompensate(T_MVD candidate)
{
    if (candidate.x == 0 && candidate.y == 0) {
        return candidate;
    }
    const int32_t X = int32_t(m_x), Y = int32_t(m_y);
    auto clampAxis = [](int32_t& v, int32_t at, int32_t size) {
        // At position 16, -40 gives 16 - 20 < 0 and becomes -32, so the copy starts 8 samples to
        // the left. The copy moves by v >> 2, no further than the v >> 1 tested here, which keeps
        // the block inside the picture.
        if (at + (v >> 1) < 0) {
            v = -2 * at;
        } else if (size - 16 < at + (v >> 1)) {
            v = 2 * (size - at) - 32;
        }
    };
    clampAxis(candidate.x, X, m_frame.width);
    clampAxis(candidate.y, Y, m_frame.height);
    const ConcealPlanes& ref = candidate.refKind == MB_B_BACKWARD ? m_frame.backward : m_frame.forward;
    const int32_t pitch = m_frame.pitch;
    const uint32_t upitch = uint32_t(pitch);
    const int32_t fx = concealFullPels(candidate.x), fy = concealFullPels(candidate.y);
    for (int32_t by = 0; by < 16; by += 4) {
        for (int32_t bx = 0; bx < 16; bx += 4) {
            copyKernel(ref.y + (Y + by + fy) * pitch + X + bx + fx, upitch, m_luma + by * pitch + bx);
        }
    }
    // Chroma has half the resolution, so the vector is halved before the fraction is dropped: 20
    // moves luma by 5 samples and chroma by 2.
    const int32_t fxc = concealFullPels(candidate.x >> 1), fyc = concealFullPels(candidate.y >> 1);
    const uint8_t* refChroma[2] = {ref.u, ref.v};
    uint8_t* dstChroma[2] = {m_chromaU, m_chromaV};
    for (int plane = 0; plane < 2; ++plane) {
        for (int32_t oy = 0; oy < 8; oy += 4) {
            for (int32_t ox = 0; ox < 8; ox += 4) {
                copyKernel(refChroma[plane] + (Y / 2 + oy + fyc) * pitch + X / 2 + ox + fxc, upitch,
                           dstChroma[plane] + oy * pitch + ox);
            }
        }
    }
    return candidate;
}

}  // namespace vistrel
