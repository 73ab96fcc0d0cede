// CQZBuffer::Set against std::vector<uint8_t>::assign of the same bytes: into a buffer that
// already holds that many bytes, and into a new one each time (which for more than 15
// bytes includes taking and giving back a heap block).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "framework/runtime/qz_buffer.h"

namespace {

std::vector<uint8_t> Source(benchmark::State& state)
{
    return std::vector<uint8_t>(static_cast<size_t>(state.range(0)), 0x5A);
}

void BM_QZBufferSetReused(benchmark::State& state)
{
    const auto bytes = Source(state);
    CQZBuffer buffer;
    buffer.AddRef();
    for (auto _ : state) {
        buffer.Set(bytes.data(), static_cast<uint32_t>(bytes.size()));
        benchmark::DoNotOptimize(buffer.GetBuffer());
        benchmark::ClobberMemory();
    }
}

void BM_VectorAssignReused(benchmark::State& state)
{
    const auto bytes = Source(state);
    std::vector<uint8_t> vector;
    for (auto _ : state) {
        vector.assign(bytes.begin(), bytes.end());
        benchmark::DoNotOptimize(vector.data());
        benchmark::ClobberMemory();
    }
}

void BM_QZBufferSetFresh(benchmark::State& state)
{
    const auto bytes = Source(state);
    for (auto _ : state) {
        // Count 0, the state of a buffer just made; Set needs no more than the sole reference.
        CQZBuffer buffer;
        buffer.Set(bytes.data(), static_cast<uint32_t>(bytes.size()));
        benchmark::DoNotOptimize(buffer.GetBuffer());
        benchmark::ClobberMemory();
    }
}

void BM_VectorAssignFresh(benchmark::State& state)
{
    const auto bytes = Source(state);
    for (auto _ : state) {
        std::vector<uint8_t> vector;
        vector.assign(bytes.begin(), bytes.end());
        benchmark::DoNotOptimize(vector.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_QZBufferSetReused)->Arg(15)->Arg(16)->Arg(401)->Arg(32768);
BENCHMARK(BM_VectorAssignReused)->Arg(15)->Arg(16)->Arg(401)->Arg(32768);
BENCHMARK(BM_QZBufferSetFresh)->Arg(15)->Arg(16)->Arg(401)->Arg(32768);
BENCHMARK(BM_VectorAssignFresh)->Arg(15)->Arg(16)->Arg(401)->Arg(32768);
