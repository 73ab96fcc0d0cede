// The interpolation engine of the frame-rate upsampler: its state, the state machine that
// classifies a pair of pictures, the refinement of the motion field, the blocks motion must
// not move, and the synthesis of a picture at a phase between the two (a cross-fade, or a
// motion-compensated picture with a post-filter across block edges). Vectors are in half
// samples from the earlier picture P to the later one C; grids carry a border of one entry.
#pragma once

#include <cstdint>
#include <vector>

namespace vistrel {

enum FruState : uint32_t {
    FRU_LOW_MOTION = 0,
    FRU_MOTION = 1,
    FRU_IRREGULAR = 2,
    FRU_NO_INPUT = 3,
    FRU_INTRA = 4,
    FRU_SCENE_CHANGE = 5,
    FRU_TINY_ERROR = 6,
    FRU_REJECT = 7,
};

struct FruVector {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const FruVector&) const = default;
};

// The motion field handed to a setup: one entry per macroblock, raster order.
struct tag_FRU_MV_INFO {
    uint32_t word = 0;
    uint32_t mbCols = 0;
    uint32_t mbRows = 0;
    std::vector<uint8_t> hasVector;
    std::vector<FruVector> vectors;
};

struct tag_FRU_STATS {
    uint32_t initialised = 0;
    std::vector<FruVector> mbVectors;
    std::vector<FruVector> blockVectors;
    std::vector<int32_t> mbError;
    int64_t errorSum = 0;
    std::vector<int32_t> averageFlags;
    uint32_t noVectorCount = 0;
    // Which macroblocks the decoder gave a vector (raster order, no border).
    std::vector<uint8_t> hasVector;
    uint32_t state = FRU_SCENE_CHANGE;
    uint32_t previousState = FRU_SCENE_CHANGE;
    const uint8_t* prev[3] = {};
    const uint8_t* cur[3] = {};
    uint32_t capacityWidth = 0, capacityHeight = 0;
    uint32_t width = 0, height = 0;
    uint32_t lumaPitch = 0, chromaPitch = 0;
    uint32_t blockStride = 0, blockCols = 0, blockRows = 0;
    uint32_t qp = 0;
    std::vector<uint8_t> blockClass;
    std::vector<uint8_t> blockHistory;
    std::vector<int32_t> blockMarks;

    uint32_t mbCols() const { return width / 16; }
    uint32_t mbRows() const { return height / 16; }
    uint32_t mbStride() const { return mbCols() + 2; }
    // Bordered indexes: macroblock (c, r) and block (i, j), both counted from 1.
    uint32_t mbAt(uint32_t c, uint32_t r) const { return r * mbStride() + c; }
    uint32_t blockAt(uint32_t i, uint32_t j) const { return j * blockStride + i; }
};

// Results of the setup and its functions.
inline constexpr int32_t kFruDeclined = -1;

// 0, or a failure result; keeps a state whose capacity covers the size.
int32_t QZ_FRU_Init(tag_FRU_STATS** state, uint32_t width, uint32_t height, uint32_t lumaPitch,
                    uint32_t chromaPitch);
void TemporalInterpolateFree(tag_FRU_STATS** state);
// kind: 0 the later picture is intra, 2 a B picture, 1 otherwise. 0 interpolate, -1 declined,
// or a failure result for a missing argument.
int32_t QZ_FRU_Setup(tag_FRU_STATS* state, uint32_t mode, const uint8_t* const prevPlanes[3],
                     const uint8_t* const curPlanes[3], uint32_t qp, uint32_t kind, uint32_t diff,
                     const tag_FRU_MV_INFO* mvInfo);
// Writes the picture at phase 0..255 between P (0) and C (256); -1 when the pair has no input.
int32_t QZ_FRU_GetFrame(tag_FRU_STATS* state, uint32_t phase, uint8_t* const outPlanes[3]);

// The steps, exposed for their tests.
void fruFillMbBorders(tag_FRU_STATS& state);
void ResetStats(tag_FRU_STATS& state);
void MVCopy(tag_FRU_STATS& state, const tag_FRU_MV_INFO& mvInfo);
uint32_t TestState(tag_FRU_STATS& state, uint32_t mode, uint32_t kind, uint32_t diff);
int32_t TemporalSetup(tag_FRU_STATS& state, uint32_t mode, uint32_t kind, uint32_t diff);
bool IsSceneChange(const tag_FRU_STATS& state);
void InterpolateMVs(tag_FRU_STATS& state);
int64_t MVFilter(tag_FRU_STATS& state);
int32_t FindEdges(tag_FRU_STATS& state, uint32_t stateCode);
void TmpInterpAverage(uint32_t phase, uint8_t* const outPlanes[3], const tag_FRU_STATS& state);
void TmpInterpMove(uint32_t phase, uint8_t* const outPlanes[3], const tag_FRU_STATS& state);
void TmpInterpPF(uint32_t phase, uint8_t* const outPlanes[3], const tag_FRU_STATS& state);

struct FruBlendTables {
    uint8_t A[256];
    uint8_t B[256];
    explicit FruBlendTables(uint32_t phase);
};
// One 8x8 luma block (bordered column i, row j) and its chroma 4x4 blocks.
void MoveBlock(uint32_t phase, uint32_t i, uint32_t j, const FruBlendTables& tables, uint8_t* const outPlanes[3],
               const tag_FRU_STATS& state);
void MoveAndAvgBlock(uint32_t phase, uint32_t i, uint32_t j, const FruBlendTables& tables,
                     uint8_t* const outPlanes[3], const tag_FRU_STATS& state);

// Subsampled sums of squared differences, estimating the full sum; they stop once the estimate
// passes limit (tested after every row).
int64_t SSD8x8Half(const uint8_t* a, const uint8_t* b, uint32_t pitch, int64_t limit);
int64_t SSD16x16Half(const uint8_t* a, const uint8_t* b, uint32_t pitch, int64_t limit);
int64_t SSD16x16Low(const uint8_t* a, const uint8_t* b, uint32_t pitch, int64_t limit);
int32_t Median(uint32_t n, const int32_t* values);

}  // namespace vistrel
