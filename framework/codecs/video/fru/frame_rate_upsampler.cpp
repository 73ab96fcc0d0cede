/*
 * Plans and delivers the pictures shown between two output pictures. SetUpFRU clears the previous
 * plan, brings the engine to the current size, turns the decoder's vectors into m_field and lets
 * the engine judge the pair. Only when that succeeds does it set the count, step and base time
 * from which FillAFRUFrame works, one picture a call. The engine state in m_state lasts from pair
 * to pair, because its verdict also depends on earlier ones.
 */
#include "framework/codecs/video/fru/frame_rate_upsampler.h"

#include <cstddef>
#include <new>

#include "framework/runtime/qz_result.h"
#include "framework/runtime/qz_ticks.h"

namespace vistrel {

FrameRateUpsampler::~FrameRateUpsampler()
{
    TemporalInterpolateFree(&m_state);
}

void FrameRateUpsampler::buildMotionField(const FruPicture& prev, const FruPicture& cur, const FruPicture& ref,
                                          const FruPicture& newest, const DecoderMBInfo* infoB,
                                          const DecoderMBInfo* infoN, const DecoderPackedMotionVector* vecB,
                                          const DecoderPackedMotionVector* vecN, uint32_t mvStride, uint32_t diff)
{
    const uint32_t cols = cur.mbCols, rows = cur.mbRows;
    m_field.mbCols = cols;
    m_field.mbRows = rows;
    // Every entry starts without a vector, so a macroblock that matches none of the cases below
    // stays marked 0.
    m_field.hasVector.assign(size_t(cols) * rows, 0);
    m_field.vectors.assign(size_t(cols) * rows, {});
    const int64_t d = diff;
    const int64_t toNewest = int64_t(newest.timestamp) - int64_t(ref.timestamp);
    const int64_t toCur = int64_t(cur.timestamp) - int64_t(ref.timestamp);
    for (uint32_t k = 0; k < cols * rows; ++k) {
        // Index of the macroblock's top left vector, with four vectors across and four rows down
        // per macroblock. With 2 columns and mvStride 8, macroblock 3 starts at 1 * 4 * 8 + 1 * 4
        // = 36.
        const size_t top = size_t(k / cols) * 4 * mvStride + size_t(k % cols) * 4;
        auto put = [&](const DecoderPackedMotionVector* vectors, auto scale) {
            if (!vectors) {
                return;
            }
            const DecoderPackedMotionVector& v = vectors[top];
            m_field.vectors[k] = {int32_t(scale(int64_t(v.x))), int32_t(scale(int64_t(v.y)))};
            m_field.hasVector[k] = 1;
        };
        // Callers must rule out a span of 0, which would divide by zero. A vector of 40 over a
        // span of 200 with d = 100 gives 8000 / 800 = 10.
        auto scaled = [&](int64_t span) {
            return [span, d](int64_t v) { return 2 * d * v / (4 * span); };
        };
        if (cur.identity == newest.identity && prev.identity == ref.identity) {
            if (infoN && infoN[k].mbType >= MB_P16x16) {
                // Division truncates towards zero: 9 gives 19 / 4 = 4 and -9 gives -17 / 4 = -4.
                put(vecN, [](int64_t v) { return (2 * v + 1) / 4; });
            }
        } else if (cur.identity == newest.identity) {
            // The picture before cur was a B picture, so its backward vector spans this pair and
            // is negated to point the other way: 8 gives -15 / 4 = -3.
            if (infoB && infoB[k].mbType == MB_B_BACKWARD) {
                put(vecB, [](int64_t v) { return (-2 * v + 1) / 4; });
            } else if (infoB && infoB[k].mbType == MB_B_DIRECT && toNewest != 0) {
                put(vecN, scaled(toNewest));
            }
        } else if (infoB && infoB[k].mbType == MB_B_FORWARD && toCur != 0) {
            put(vecB, scaled(toCur));
        } else if (infoB && infoB[k].mbType == MB_B_DIRECT && toNewest != 0) {
            put(vecN, scaled(toNewest));
        }
    }
}

int32_t FrameRateUpsampler::SetUpFRU(const FruPicture* prev, const FruPicture* cur, const FruPicture* ref,
                                     const FruPicture* newest, const DecoderMBInfo* infoB, const DecoderMBInfo* infoN,
                                     const DecoderPackedMotionVector* vecB, const DecoderPackedMotionVector* vecN,
                                     uint32_t mvStride, uint32_t& count)
{
    // Cleared before any exit, so a declined setup leaves no pictures of the earlier pair to
    // fetch.
    m_count = m_index = m_step = 0;
    m_timeSpent = 0;
    count = 0;
    const uint32_t start = GetTickCount();
    auto finish = [&](int32_t result) {
        m_timeSpent = double(GetTickCount() - start);
        return result;
    };
    if (!prev || !cur || !ref || !newest) {
        return finish(kFruDeclined);
    }
    // Signed, so a time stamp that runs backwards is declined too. The engine is not called for
    // such pairs and its history stays as it was.
    const int64_t diff = int64_t(cur->timestamp) - int64_t(prev->timestamp);
    if (diff < 60) {
        return finish(kFruDeclined);
    }
    const uint32_t width = cur->mbCols * 16, height = cur->mbRows * 16;
    // A failed QZ_FRU_Init leaves m_state null, which makes the next call try again although the
    // sizes already match.
    if (!m_state || width != m_width || height != m_height || cur->pitch != m_lumaPitch) {
        m_width = width;
        m_height = height;
        m_lumaPitch = m_chromaPitch = cur->pitch;
        const int32_t status = QZ_FRU_Init(&m_state, width, height, m_lumaPitch, m_chromaPitch);
        if (status != 0) {
            return finish(status);
        }
    }
    if (prev->mbCols != cur->mbCols || prev->mbRows != cur->mbRows || prev->pitch != cur->pitch) {
        return finish(kFruDeclined);
    }
    try {
        buildMotionField(*prev, *cur, *ref, *newest, infoB, infoN, vecB, vecN, mvStride, uint32_t(diff));
    } catch (const std::bad_alloc&) {
        return finish(QZR_OUTOFMEMORY);
    }
    const uint32_t kind = cur->picType == PIC_I ? 0 : cur->picType == PIC_B ? 2 : 1;
    const uint8_t* const prevPlanes[3] = {prev->y, prev->u, prev->v};
    const uint8_t* const curPlanes[3] = {cur->y, cur->u, cur->v};
    // Without records the quantiser is 0, which the engine treats as missing input.
    const uint32_t qp = infoN ? infoN[0].qp : 0;
    const int32_t result = QZ_FRU_Setup(m_state, m_mode, prevPlanes, curPlanes, qp, kind, uint32_t(diff), &m_field);
    if (result == 0) {
        // 60 ms gives 228 / 100 = 2 and 133 ms gives 447 / 100 = 4, so an accepted pair yields at
        // least one picture. The index starts at 1 because 0 would be prev itself.
        m_count = count = uint32_t((3 * diff + 48) / 100);
        m_index = 1;
        m_step = uint32_t(diff);
        m_baseTime = prev->timestamp;
    }
    return finish(result);
}

int32_t FrameRateUpsampler::FillAFRUFrame(uint8_t* const planes[3], uint32_t& timestamp)
{
    if (m_index >= m_count || !m_state) {
        return 1;
    }
    const uint32_t start = GetTickCount();
    // The phase counts in 256ths of the way: picture 3 of a count of 4 lies at 192, and with a
    // step of 133 its stamp is 399 / 4 = 99 after the base.
    QZ_FRU_GetFrame(m_state, (m_index * 256) / m_count, planes);
    timestamp = m_baseTime + (m_step * m_index) / m_count;
    ++m_index;
    m_timeSpent += double(GetTickCount() - start);
    return 0;
}

}  // namespace vistrel
