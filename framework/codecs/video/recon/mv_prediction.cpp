#include "framework/codecs/video/recon/mv_prediction.h"

#include <algorithm>

#include "framework/codecs/video/recon/intra_prediction.h"

namespace vistrel {

const uint8_t xoff8[4] = {0, 8, 0, 8};
const uint8_t yoff8[4] = {0, 0, 8, 8};
const uint8_t top_edge_tab4[4] = {1, 1, 0, 0};
const uint8_t not_available8[4] = {0, 0, 0, 1};
const uint8_t OPT_xoff8[4] = {0, 8, 0, 8};
const uint8_t OPT_yoff8[4] = {0, 0, 8, 8};
const uint8_t OPT_left_edge_tab4[4] = {1, 0, 1, 0};
const uint8_t OPT_top_edge_tab4[4] = {1, 1, 0, 0};
const uint8_t OPT_not_available8[4] = {0, 0, 0, 1};

namespace {

struct PredictorShape {
    bool onLeft;
    bool onTop;
    bool rightUnavailable;
    int width;
    int rowDistance;
};

// The block's parameters by macroblock type and vector number; false for a type without a rule.
bool predictorShape(const VectorPredictionContext& context, const DecoderMBInfo& mb, uint32_t k, bool tw8,
                    PredictorShape& shape)
{
    const bool edgeRight = (mb.edgeFlags & MB_EDGE_RIGHT) != 0;
    const uint32_t q = k & 3;
    switch (mb.mbType) {
    case MB_P16x16:
        shape = {true, true, edgeRight, 4, 1};
        return true;
    case MB_P8x8:
        shape = {left_edge_tab4[q] != 0, top_edge_tab4[q] != 0, not_available8[q] || (edgeRight && xoff8[q] != 0), 2, 1};
        return true;
    case MB_B_FORWARD:
    case MB_B_BACKWARD:
        if (!tw8) {
            return false;
        }
        shape = {true, true, edgeRight, 4, 1};
        return true;
    default:
        break;
    }
    if (tw8) {
        return false;
    }
    switch (mb.mbType) {
    case MB_P16x16_DC:
        shape = {true, true, edgeRight, 4, 1};
        return true;
    case MB_P16x8:
        shape = {true, k == 0, k == 1 || edgeRight, 4, 1};
        return true;
    case MB_P8x16:
        shape = {k == 0, true, k == 1 && edgeRight, 2, 1};
        return true;
    case MB_EXT_P16x16:
    case MB_EXT_P16x8:
        if (!context.procedural) {
            return false;
        }
        shape = {true, true, edgeRight, 4, mb.mbType == MB_EXT_P16x8 ? 4 : 1};
        return true;
    case MB_EXT_P8x8:
        if (!context.procedural) {
            return false;
        }
        shape = {left_edge_tab4[q] != 0, true, edgeRight && xoff8[q] != 0, 2, 4};
        return true;
    default:
        return false;
    }
}

int32_t median3(int32_t a, int32_t b, int32_t c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

int predictSpatial(const VectorPredictionContext& context, const DecoderMBInfo& mb,
                   const DecoderPackedMotionVector* entry, uint32_t k, bool tw8, int32_t& x, int32_t& y)
{
    x = y = 0;
    PredictorShape shape;
    if (!predictorShape(context, mb, k, tw8, shape)) {
        return 1;
    }
    const int stride = static_cast<int>(context.mvStride);
    const bool leftMissing = shape.onLeft && (mb.edgeFlags & MB_EDGE_LEFT);
    const DecoderPackedMotionVector zero{};
    const DecoderPackedMotionVector a = leftMissing ? zero : entry[-1];
    DecoderPackedMotionVector b = a, c = a;
    if (!(shape.onTop && (mb.edgeFlags & MB_EDGE_TOP))) {
        const int above = -shape.rowDistance * stride;
        b = entry[above];
        if (!shape.rightUnavailable) {
            c = entry[above + shape.width];
        } else if (tw8) {
            c = entry[-stride - 1];
        } else {
            c = leftMissing ? a : entry[above - 1];
        }
    }
    x = median3(a.x, b.x, c.x);
    y = median3(a.y, b.y, c.y);
    return 0;
}

// The type groups whose vectors a B macroblock of type t may use.
bool usableNeighbour(const VectorPredictionContext& context, uint8_t t, uint8_t neighbour, int direction)
{
    if (context.procedural && context.extFlagA) {
        if (direction == 0) {
            return neighbour == MB_B_FORWARD || neighbour == MB_B_BIDIR || neighbour == MB_EXT_B15 ||
                   neighbour == MB_EXT_B17;
        }
        return neighbour == MB_B_BACKWARD || neighbour == MB_B_BIDIR || neighbour == MB_EXT_B16 ||
               neighbour == MB_EXT_B18;
    }
    if (t == MB_B_BIDIR) {
        return neighbour == MB_B_BIDIR || neighbour == (direction == 0 ? MB_B_FORWARD : MB_B_BACKWARD);
    }
    return neighbour == t || neighbour == MB_B_BIDIR;
}

void predictFromNeighbours(const VectorPredictionContext& context, const DecoderMBInfo& mb,
                           const DecoderPackedMotionVector* entry, int32_t& x, int32_t& y, uint32_t mbIndex,
                           int direction, int rowDistance)
{
    const int m = static_cast<int>(mbIndex);
    const int cols = static_cast<int>(context.mbCols);
    const int stride = static_cast<int>(context.mvStride);
    const bool edgeRight = (mb.edgeFlags & MB_EDGE_RIGHT) != 0;
    const int neighbours[3] = {m - 1, m - cols, edgeRight ? m - cols - 1 : m - cols + 1};
    const int above = -rowDistance * stride;
    const int offsets[3] = {-1, above, edgeRight ? above - 1 : above + 4};
    const bool available[3] = {!(mb.edgeFlags & MB_EDGE_LEFT), !(mb.edgeFlags & MB_EDGE_TOP),
                               !(mb.edgeFlags & MB_EDGE_TOP)};
    const bool extended = context.procedural && context.extFlagA;
    DecoderPackedMotionVector found[3];
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (!available[i] || neighbours[i] < 0) {
            continue;
        }
        const uint8_t type = context.mbInfo[neighbours[i]].mbType;
        if (!usableNeighbour(context, mb.mbType, type, direction)) {
            continue;
        }
        const bool fromBackward = direction == 1 && (!extended || type == MB_B_BIDIR);
        found[count++] = fromBackward ? context.backward[neighbours[i]] : entry[offsets[i]];
    }
    x = y = 0;
    if (count == 3) {
        x = median3(found[0].x, found[1].x, found[2].x);
        y = median3(found[0].y, found[1].y, found[2].y);
    } else if (count == 2) {
        const int32_t sx = found[0].x + found[1].x, sy = found[0].y + found[1].y;
        x = context.procedural ? sx >> 1 : sx / 2;
        y = context.procedural ? sy >> 1 : sy / 2;
    } else if (count == 1) {
        x = found[0].x;
        y = found[0].y;
    }
}

void splitComponent(int32_t component, int32_t unit, int32_t& integer, int32_t& phase)
{
    integer = component >= 0 ? component / unit : -((-component + unit - 1) / unit);
    phase = component - unit * integer;
}

}  // namespace

int computeMotionVectorPredictors(const VectorPredictionContext& context, const DecoderMBInfo& mb,
                                  const DecoderPackedMotionVector* entry, uint32_t k, int32_t& x, int32_t& y)
{
    return predictSpatial(context, mb, entry, k, false, x, y);
}

int computeMotionVectorPredictors_TW8(const VectorPredictionContext& context, const DecoderMBInfo& mb,
                                      const DecoderPackedMotionVector* entry, uint32_t k, int32_t& x, int32_t& y)
{
    return predictSpatial(context, mb, entry, k, true, x, y);
}

void computeMotionVectorPredictorsBFrame(const VectorPredictionContext& context, const DecoderMBInfo& mb,
                                         const DecoderPackedMotionVector* entry, int32_t& x, int32_t& y,
                                         uint32_t mbIndex)
{
    const uint8_t t = mb.mbType;
    const bool backward = t == MB_B_BACKWARD || t == MB_EXT_B16 || t == MB_EXT_B18;
    const bool quarters = context.procedural && context.extFlagA && (t == MB_EXT_B17 || t == MB_EXT_B18);
    predictFromNeighbours(context, mb, entry, x, y, mbIndex, backward ? 1 : 0, quarters ? 4 : 1);
}

void computeMotionVectorPredictorsBFrameBidir(const VectorPredictionContext& context, const DecoderMBInfo& mb,
                                              const DecoderPackedMotionVector* entry, int32_t& x, int32_t& y,
                                              uint32_t mbIndex, uint32_t k)
{
    if (k > 1) {
        return;
    }
    predictFromNeighbours(context, mb, entry, x, y, mbIndex, static_cast<int>(k), 1);
}

void MV_Sub2FullPels(int32_t component, int32_t& integer, int32_t& phase)
{
    splitComponent(component, 4, integer, phase);
}

void OPT_MV_Sub2FullPels(int32_t component, int32_t& integer, int32_t& phase)
{
    splitComponent(component, 4, integer, phase);
}

void MV_Sub2FullPels_B(int32_t component, int32_t& integer, int32_t& phase)
{
    splitComponent(component, 4, integer, phase);
}

void MV_Sub2FullPels_BC(int32_t component, int32_t& integer, int32_t& phase)
{
    splitComponent(component, 4, integer, phase);
}

void MV_Sub2FullPels_TW8(int32_t component, int32_t& integer, int32_t& phase)
{
    splitComponent(component, 3, integer, phase);
}

void OPT_MV_Sub2FullPels_TW8(int32_t component, int32_t& integer, int32_t& phase)
{
    splitComponent(component, 3, integer, phase);
}

}  // namespace vistrel
