// Calls per second of the reconstruction kernels, each scalar kernel (last argument 0) beside
// its vector twin (1) in the same run: the luma interpolation phases at n = 8 and 16, the chroma
// 4x4 kernels, dequantisation with the transforms, the adds and copies, the blends and the
// deblocking edge filters. The third-sample kernels have no vector twin.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "framework/codecs/video/filters/deblocking_filter.h"
#include "framework/codecs/video/neon/vector_kernels.h"
#include "framework/codecs/video/recon/b_reconstruction.h"
#include "framework/codecs/video/recon/block_kernels.h"
#include "framework/codecs/video/recon/interpolation.h"

namespace {

// Row stride in bytes shared by the sample planes here. It is wide enough to lay source and
// destination blocks side by side: the copy bench reaches column 56 for its last 8-sample chroma
// block, which ends at column 63.
constexpr uint32_t kBenchPitch = 96;

// Returns 96 x 64 = 6144 samples from a fixed seed, so a scalar kernel and its vector twin are
// timed on identical data in every run.
std::vector<uint8_t> benchPlane()
{
    std::vector<uint8_t> plane(kBenchPitch * 64);
    std::mt19937 random(1);
    for (uint8_t& sample : plane) {
        // The cast keeps the low eight bits of each draw, so samples span the full 0 to 255 range.
        sample = static_cast<uint8_t>(random());
    }
    return plane;
}

// Arguments are the phase (table index), the block size n and the scalar or vector choice. The
// kernel is looked up once before the loop, so the table access is not timed.
void BM_QuarterLuma(benchmark::State& state)
{
    const std::vector<uint8_t> plane = benchPlane();
    // Holds the largest block, 16 x 16 = 256 samples; the kernel is given no pitch for its output.
    alignas(16) uint8_t out[256];
    const auto kernel = (state.range(2) ? vistrel::C_InterpolateTable4_NEON : vistrel::gc_C_InterpolateTable4)[state.range(0)];
    const auto n = static_cast<uint32_t>(state.range(1));
    for (auto _ : state) {
        // Starting at row 8, column 8 (offset 8 * 96 + 8 = 776) leaves a margin on every side for
        // filter taps that read outside the block. At n = 16 the block covers rows and columns 8
        // to 23, well inside 64 rows of 96.
        kernel(plane.data() + 8 * kBenchPitch + 8, out, kBenchPitch, n);
        // Makes the output count as used, so the compiler cannot drop the call.
        benchmark::DoNotOptimize(out);
    }
}
// The dense range includes both ends: 16 phases, two sizes and two variants give 64 runs.
BENCHMARK(BM_QuarterLuma)->ArgsProduct({benchmark::CreateDenseRange(0, 15, 1), {8, 16}, {0, 1}});

void BM_ThirdLuma(benchmark::State& state)
{
    const std::vector<uint8_t> plane = benchPlane();
    alignas(16) uint8_t out[256];
    const auto kernel = vistrel::gc_C_InterpolateTable[state.range(0)];
    const auto n = static_cast<uint32_t>(state.range(1));
    for (auto _ : state) {
        kernel(plane.data() + 8 * kBenchPitch + 8, out, kBenchPitch, n);
        benchmark::DoNotOptimize(out);
    }
}
// The indices have the form 4 * a + b with a and b from 0 to 2, so 3 and 7 are skipped: 6 is 4 * 1
// + 2. There is no variant argument here.
BENCHMARK(BM_ThirdLuma)->ArgsProduct({{0, 1, 2, 4, 5, 6, 8, 9, 10}, {8, 16}});

void BM_QuarterChroma(benchmark::State& state)
{
    const std::vector<uint8_t> plane = benchPlane();
    alignas(16) uint8_t out[64];
    // The chroma kernels take no size, so the variant is argument 1 here, not argument 2 as in the
    // luma bench.
    const auto kernel =
        (state.range(1) ? vistrel::C_InterpolateChromaTable4_NEON : vistrel::gc_C_InterpolateChromaTable4)[state.range(0)];
    for (auto _ : state) {
        kernel(plane.data() + 8 * kBenchPitch + 8, out, kBenchPitch);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_QuarterChroma)->ArgsProduct({benchmark::CreateDenseRange(0, 15, 1), {0, 1}});

// 0: dequantisation and the 4x4 transform, 1: the same for the luma DC block, 2: the DC-only
// transform; the vector twins fuse the first two.
void BM_Transforms(benchmark::State& state)
{
    std::array<int32_t, 16> block{};
    std::mt19937 random(2);
    for (int32_t& value : block) {
        // Coefficients run from -32 to 31. The cast comes before the subtraction so that it is
        // done in signed arithmetic.
        value = static_cast<int32_t>(random() % 64) - 32;
    }
    const bool vector = state.range(1) != 0;
    for (auto _ : state) {
        // The kernels overwrite their block, so each iteration starts from a fresh copy; otherwise
        // one pass's output would be the next one's input. The copy is timed for both variants
        // alike.
        std::array<int32_t, 16> work = block;
        switch (state.range(0)) {
        case 0:
            if (vector) {
                vistrel::C_DQIT4x4_NEON(work.data(), vistrel::LumaQuant[12]);
            } else {
                // Two scalar calls stand against one fused vector call, so the comparison covers
                // the same work. Both sides use quantiser 12, the vector one through its table
                // row.
                vistrel::C_Dequant4x4(work.data(), 12, 12);
                vistrel::C_ITransform4x4(work.data());
            }
            break;
        case 1:
            if (vector) {
                // The scalar transform runs only if the dequantisation returns true, so the time
                // of that side depends on the block's contents; the vector twin is a single
                // unconditional call.
                vistrel::C_DQIT4x4_Intra16x16_NEON(work.data(), vistrel::LumaQuantIntra16x16[12]);
            } else if (vistrel::C_Dequant4x4_Intra16x16(work.data(), vistrel::luma_intra_quant_DC[12], 12)) {
                vistrel::C_Intra16x16ITransform4x4(work.data());
            }
            break;
        default:
            if (vector) {
                // The vector twin takes the DC value as a separate argument, while the scalar
                // kernel gets only the block.
                vistrel::C_ITransform4x4_DCOnly_NEON(work.data(), work[0]);
            } else {
                vistrel::C_ITransform4x4_DCOnly(work.data());
            }
            break;
        }
        benchmark::DoNotOptimize(work);
    }
}
BENCHMARK(BM_Transforms)->ArgsProduct({{0, 1, 2}, {0, 1}});

// 0: add, 1: add in place, 2: copy, 3: the skipped-macroblock copy of all three planes.
void BM_AddsAndCopies(benchmark::State& state)
{
    std::vector<uint8_t> plane = benchPlane();
    alignas(16) uint8_t pred[256] = {};
    std::array<int32_t, 16> coefs{};
    coefs.fill(17);
    const bool vector = state.range(1) != 0;
    // Row 40 lies below the 16 luma rows copied from the top of the plane, so the luma and chroma
    // areas do not overlap.
    uint8_t* chroma = plane.data() + 40 * kBenchPitch;
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            (vector ? vistrel::S_Add4x4_NEON : vistrel::C_Add4x4)(pred, coefs.data(), kBenchPitch, plane.data());
            break;
        case 1:
            (vector ? vistrel::S_Add4x4_Direct_NEON : vistrel::C_Add4x4_Direct)(plane.data(), coefs.data(), kBenchPitch);
            break;
        case 2:
            (vector ? vistrel::S_Copy4x4_NEON : vistrel::C_Copy4x4)(pred, kBenchPitch, plane.data());
            break;
        default:
            if (vector) {
                // One call takes three pairs of pointers, luma and two chroma, and matches the
                // three scalar calls below.
                vistrel::S_CopyMBLumaChroma_NEON(plane.data(), plane.data() + 32, chroma, chroma + 16, chroma + 40,
                                                 chroma + 56, kBenchPitch);
            } else {
                vistrel::C_CopyMBLuma(plane.data(), plane.data() + 32, kBenchPitch);
                vistrel::C_CopyMBChroma(chroma, chroma + 16, kBenchPitch);
                vistrel::C_CopyMBChroma(chroma + 40, chroma + 56, kBenchPitch);
            }
            break;
        }
        // Passing the pointer exposes the plane's memory, so the stores into it must really
        // happen.
        benchmark::DoNotOptimize(plane.data());
    }
}
BENCHMARK(BM_AddsAndCopies)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

void BM_Blends(benchmark::State& state)
{
    std::vector<uint8_t> plane = benchPlane();
    alignas(16) uint8_t older[256], newer[256];
    for (int i = 0; i < 256; ++i) {
        // Opposite ramps: the two inputs sum to 255 at every position, for example 30 and 225, so
        // they differ everywhere.
        older[i] = static_cast<uint8_t>(i);
        newer[i] = static_cast<uint8_t>(255 - i);
    }
    // Selects the last two arguments of the blend: 8192 and 8192 (1 to 1, sum 16384), or 5461 and
    // 10922 (exactly 1 to 2, sum 16383).
    const bool equal = state.range(1) != 0;
    const bool vector = state.range(2) != 0;
    // Luma and chroma blends share one signature, which lets the loop choose between them with a
    // single argument list.
    const auto luma = vector ? vistrel::C_DirectB_InterpolMB_Lu_NEON : vistrel::C_DirectB_InterpolMB_Lu;
    const auto chroma = vector ? vistrel::C_DirectB_InterpolMB_Cr_NEON : vistrel::C_DirectB_InterpolMB_Cr;
    for (auto _ : state) {
        (state.range(0) == 0 ? luma : chroma)(plane.data(), older, newer, 16, kBenchPitch, 0, equal ? 8192 : 5461,
                                              equal ? 8192 : 10922);
        benchmark::DoNotOptimize(plane.data());
    }
}
BENCHMARK(BM_Blends)->ArgsProduct({{0, 1}, {0, 1}, {0, 1}});

// One vertical and one horizontal segment on a flat step the strong filter takes (edge mode),
// or the weak filter (argument 0 = 0).
void BM_EdgeFilters(benchmark::State& state)
{
    std::vector<uint8_t> plane(kBenchPitch * 16);
    for (size_t i = 0; i < plane.size(); ++i) {
        // Columns 0 to 7 hold 120 and the rest 124, a step of 4 between columns 7 and 8; the rows
        // are all alike.
        plane[i] = uint8_t((i % kBenchPitch) >= 8 ? 124 : 120);
    }
    const bool strong = state.range(0) != 0, vector = state.range(1) != 0;
    // Points at the first sample right of the step, with eight rows and eight columns before it
    // for the filters to reach back into.
    uint8_t* pix = plane.data() + 8 * kBenchPitch + 8;
    for (auto _ : state) {
        if (vector) {
            (strong ? vistrel::S_EdgeFilter4VLS_NEON : vistrel::S_EdgeFilter4VW_NEON)(pix, kBenchPitch, 3, 2, 2, 37, 6,
                                                                                     18, 0, strong);
            (strong ? vistrel::S_EdgeFilter4HLS_NEON : vistrel::S_EdgeFilter4HW_NEON)(pix, kBenchPitch, 3, 2, 2, 37, 6,
                                                                                     18, 0, strong);
        } else {
            // The scalar filters learn the mode only from the last argument, whereas the vector
            // side has separate strong and weak functions. The other arguments are the same on
            // both sides, so the timings stay comparable.
            vistrel::C_EdgeFilter4V(pix, kBenchPitch, 3, 2, 2, 37, 6, 18, 0, strong);
            vistrel::C_EdgeFilter4H(pix, kBenchPitch, 3, 2, 2, 37, 6, 18, 0, strong);
        }
        benchmark::DoNotOptimize(plane.data());
    }
}
BENCHMARK(BM_EdgeFilters)->ArgsProduct({{0, 1}, {0, 1}});

}  // namespace
