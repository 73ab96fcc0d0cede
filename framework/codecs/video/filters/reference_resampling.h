// Resampling of a reference picture to a new picture size, for a P picture that changes size:
// a bilinear warp at 1/16-sample accuracy defined by the displacements of the new picture's
// edges inside the reference, four ways of filling samples outside the reference, and exact
// factor-of-two up- and downsampling for plain scaling.
#pragma once

#include <cstdint>

namespace vistrel {

// One picture: planes Y, V, U with one pitch, its picture size and its allocated size.
struct T_RPR_Frame {
    uint8_t* y = nullptr;
    uint8_t* v = nullptr;
    uint8_t* u = nullptr;
    int32_t pitch = 0;
    uint32_t width = 0;
    uint32_t paddedWidth = 0;
    uint32_t height = 0;
    uint32_t paddedHeight = 0;
};

// One plane; width and height are the luma sizes for every plane (halved for chroma inside).
struct T_Plane {
    uint8_t* data = nullptr;
    int32_t pitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Edge displacements in half samples; all zero for plain scaling.
struct T_RPR_EdgeParams {
    int32_t dxLeft = 0;
    int32_t dxRight = 0;
    int32_t dyTop = 0;
    int32_t dyBottom = 0;
};

enum RprFillMode : uint32_t {
    RPR_FILL_COLOUR = 0,
    RPR_FILL_BLACK = 1,
    RPR_FILL_GREY = 2,
    RPR_FILL_CLIP = 3,
};

struct T_RPR_FillParam {
    uint32_t mode = RPR_FILL_CLIP;
    // Bytes 0, 1, 2: the Y, V and U fill values of the colour mode.
    uint32_t colour = 0;
};

// Chooses the method and resamples Y, V and U; the padding of dst is filled as well.
void ResampleYUVFrame(const T_RPR_Frame* src, const T_RPR_Frame* dst, const T_RPR_EdgeParams* edge,
                      const T_RPR_FillParam* fill, uint32_t rounding);

// A nonzero plane index means chroma.
void ResamplePlane(const T_Plane* src, const T_Plane* dst, uint32_t rightPad, uint32_t bottomPad, uint32_t rounding,
                   const T_RPR_EdgeParams* edge, const T_RPR_FillParam* fill, uint32_t planeIndex);
// dst is 2w x 2h; the padding beyond it repeats the last column and row.
void RPRUpsamplePlane(const T_Plane* src, const T_Plane* dst, uint32_t rightPad, uint32_t bottomPad,
                      uint32_t rounding, uint32_t planeIndex);
void RPRDownsamplePlane(const T_Plane* src, const T_Plane* dst, uint32_t rightPad, uint32_t bottomPad,
                        uint32_t rounding, uint32_t planeIndex);

}  // namespace vistrel
