// Alloc and Free of 401 to 32767-byte blocks through one shared medium-block allocator, with
// 1, 2, 4 and 8 threads, against the C library's malloc and free of the same sizes. Each
// thread keeps a ring of 64 live blocks and replaces the oldest one per iteration.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/runtime/medium_block_allocator.h"
#include "framework/runtime/mini_ccf.h"

namespace {

constexpr uint32_t kRing = 64;
constexpr uint32_t kSizes = 4096;

// The same pseudo-random size sequence for every run and thread.
const std::vector<uint32_t>& Sizes()
{
    static const std::vector<uint32_t> sizes = [] {
        std::vector<uint32_t> v(kSizes);
        uint32_t x = 12345;
        for (uint32_t& s : v) {
            x = x * 1103515245u + 12345u;
            s = 401 + (x >> 8) % (32767 - 401 + 1);
        }
        return v;
    }();
    return sizes;
}

CMediumBlockAllocator* SharedAllocator()
{
    static CMediumBlockAllocator* pAllocator = [] {
        auto* pContext = new CQZMiniCCF;
        pContext->AddRef();
        auto* p = new CMediumBlockAllocator(pContext);
        p->AddRef();
        pContext->Release();
        return p;
    }();
    return pAllocator;
}

struct MediumBlocks {
    static void* Alloc(size_t cb) { return SharedAllocator()->Alloc(cb); }
    static void Free(void* pv) { SharedAllocator()->Free(pv); }
};

struct CHeap {
    static void* Alloc(size_t cb) { return std::malloc(cb); }
    static void Free(void* pv) { std::free(pv); }
};

template <class Heap>
void BM_AllocFree(benchmark::State& state)
{
    const std::vector<uint32_t>& sizes = Sizes();
    void* ring[kRing];
    uint32_t next = static_cast<uint32_t>(state.thread_index()) * 977;
    for (void*& pBlock : ring) {
        pBlock = Heap::Alloc(sizes[next++ % kSizes]);
        static_cast<uint8_t*>(pBlock)[0] = 1;
    }
    uint32_t slot = 0;
    for (auto _ : state) {
        Heap::Free(ring[slot]);
        auto* pBlock = static_cast<uint8_t*>(Heap::Alloc(sizes[next++ % kSizes]));
        pBlock[0] = 1;
        ring[slot] = pBlock;
        benchmark::DoNotOptimize(pBlock);
        slot = (slot + 1) % kRing;
    }
    for (void* pBlock : ring)
        Heap::Free(pBlock);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(BM_AllocFree, MediumBlocks)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_AllocFree, CHeap)->ThreadRange(1, 8)->UseRealTime();

}  // namespace
