// Calls per second of the scalar reconstruction kernels: the luma interpolation phases at
// n = 8 and 16, the chroma 4x4 kernels, the transforms, the adds and copies, and the blends.
// The vector kernels are measured against these in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "framework/codecs/video/recon/b_reconstruction.h"
#include "framework/codecs/video/recon/block_kernels.h"
#include "framework/codecs/video/recon/interpolation.h"

namespace {

constexpr uint32_t kBenchPitch = 96;

std::vector<uint8_t> benchPlane()
{
    std::vector<uint8_t> plane(kBenchPitch * 64);
    std::mt19937 random(1);
    for (uint8_t& sample : plane) {
        sample = static_cast<uint8_t>(random());
    }
    return plane;
}

void BM_QuarterLuma(benchmark::State& state)
{
    const std::vector<uint8_t> plane = benchPlane();
    alignas(16) uint8_t out[256];
    const auto kernel = vistrel::gc_C_InterpolateTable4[state.range(0)];
    const auto n = static_cast<uint32_t>(state.range(1));
    for (auto _ : state) {
        kernel(plane.data() + 8 * kBenchPitch + 8, out, kBenchPitch, n);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_QuarterLuma)->ArgsProduct({benchmark::CreateDenseRange(0, 15, 1), {8, 16}});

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
BENCHMARK(BM_ThirdLuma)->ArgsProduct({{0, 1, 2, 4, 5, 6, 8, 9, 10}, {8, 16}});

void BM_QuarterChroma(benchmark::State& state)
{
    const std::vector<uint8_t> plane = benchPlane();
    alignas(16) uint8_t out[64];
    const auto kernel = vistrel::gc_C_InterpolateChromaTable4[state.range(0)];
    for (auto _ : state) {
        kernel(plane.data() + 8 * kBenchPitch + 8, out, kBenchPitch);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_QuarterChroma)->DenseRange(0, 15, 1);

void BM_Transforms(benchmark::State& state)
{
    std::array<int32_t, 16> block{};
    std::mt19937 random(2);
    for (int32_t& value : block) {
        value = static_cast<int32_t>(random() % 2000) - 1000;
    }
    for (auto _ : state) {
        std::array<int32_t, 16> work = block;
        switch (state.range(0)) {
        case 0:
            vistrel::C_ITransform4x4(work.data());
            break;
        case 1:
            vistrel::C_Intra16x16ITransform4x4(work.data());
            break;
        case 2:
            vistrel::C_ITransform4x4_DCOnly(work.data());
            break;
        default:
            vistrel::C_Dequant4x4(work.data(), 10, 12);
            break;
        }
        benchmark::DoNotOptimize(work);
    }
}
BENCHMARK(BM_Transforms)->DenseRange(0, 3, 1);

void BM_AddsAndCopies(benchmark::State& state)
{
    std::vector<uint8_t> plane = benchPlane();
    alignas(16) uint8_t pred[256] = {};
    std::array<int32_t, 16> coefs{};
    coefs.fill(17);
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            vistrel::C_Add4x4(pred, coefs.data(), kBenchPitch, plane.data());
            break;
        case 1:
            vistrel::C_Add4x4_Direct(plane.data(), coefs.data(), kBenchPitch);
            break;
        case 2:
            vistrel::C_Copy4x4(pred, kBenchPitch, plane.data());
            break;
        case 3:
            vistrel::C_CopyMBLuma(plane.data(), plane.data() + 32, kBenchPitch);
            break;
        default:
            vistrel::C_CopyMBChroma(plane.data(), plane.data() + 32, kBenchPitch);
            break;
        }
        benchmark::DoNotOptimize(plane.data());
    }
}
BENCHMARK(BM_AddsAndCopies)->DenseRange(0, 4, 1);

void BM_Blends(benchmark::State& state)
{
    std::vector<uint8_t> plane = benchPlane();
    alignas(16) uint8_t older[256], newer[256];
    for (int i = 0; i < 256; ++i) {
        older[i] = static_cast<uint8_t>(i);
        newer[i] = static_cast<uint8_t>(255 - i);
    }
    const bool equal = state.range(1) != 0;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            vistrel::C_DirectB_InterpolMB_Lu(plane.data(), older, newer, 16, kBenchPitch, 0, equal ? 8192 : 5461,
                                             equal ? 8192 : 10922);
        } else {
            vistrel::C_DirectB_InterpolMB_Cr(plane.data(), older, newer, 16, kBenchPitch, 0, equal ? 8192 : 5461,
                                             equal ? 8192 : 10922);
        }
        benchmark::DoNotOptimize(plane.data());
    }
}
BENCHMARK(BM_Blends)->ArgsProduct({{0, 1}, {0, 1}});

}  // namespace
