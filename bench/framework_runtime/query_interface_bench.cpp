// QueryInterface through QIFind on a six-entry table plus Release, against copying and
// dropping a shared_ptr.
#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

#include "framework/runtime/unknown.h"

namespace {

// Identifiers sharing their last three groups, as most of the framework's do.
constexpr GUID MakeId(uint32_t first)
{
    return {first, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
}

inline constexpr GUID IID_IBenchA = MakeId(0x7001);
inline constexpr GUID IID_IBenchB = MakeId(0x7002);
inline constexpr GUID IID_IBenchC = MakeId(0x7003);
inline constexpr GUID IID_IBenchD = MakeId(0x7004);
inline constexpr GUID IID_IBenchE = MakeId(0x7005);

#define BENCH_INTERFACE(Name)              \
    class Name : public IUnknown {         \
    public:                                \
        virtual int Value##Name() = 0;     \
                                           \
    protected:                             \
        ~Name() = default;                 \
    };

BENCH_INTERFACE(IBenchA)
BENCH_INTERFACE(IBenchB)
BENCH_INTERFACE(IBenchC)
BENCH_INTERFACE(IBenchD)
BENCH_INTERFACE(IBenchE)

class CBenchObject : public CUnknownIMP, public IBenchA, public IBenchB, public IBenchC, public IBenchD, public IBenchE {
public:
    QZ_UNKNOWN_IMPL(CBenchObject)

    QZRESULT _ActualQI(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IBenchA), QZ_QI_ENTRY(IBenchA), QZ_QI_ENTRY(IBenchB),
                                      QZ_QI_ENTRY(IBenchC),         QZ_QI_ENTRY(IBenchD), QZ_QI_ENTRY(IBenchE)};
        return QIFind(entries, iid, out);
    }

    int ValueIBenchA() override { return 1; }
    int ValueIBenchB() override { return 2; }
    int ValueIBenchC() override { return 3; }
    int ValueIBenchD() override { return 4; }
    int ValueIBenchE() override { return 5; }
};

void QueryInterfaceAndRelease(benchmark::State& state, const GUID& iid)
{
    IUnknown* object = nullptr;
    CBenchObject::CreateInstance(nullptr, &object);
    for (auto _ : state) {
        void* out = nullptr;
        object->QueryInterface(iid, &out);
        benchmark::DoNotOptimize(out);
        static_cast<IUnknown*>(out)->Release();
    }
    object->Release();
}

void BM_QueryInterfaceLastEntry(benchmark::State& state)
{
    QueryInterfaceAndRelease(state, IID_IBenchE);
}
BENCHMARK(BM_QueryInterfaceLastEntry);

void BM_QueryInterfaceSecondEntry(benchmark::State& state)
{
    QueryInterfaceAndRelease(state, IID_IBenchA);
}
BENCHMARK(BM_QueryInterfaceSecondEntry);

// The C++ library skips the atomic count of shared_ptr while a process has only ever had one
// thread. The player always runs several, so a thread is started once to measure the
// atomic path that the program takes.
const bool g_multiThreaded = [] {
    std::thread([] {}).join();
    return true;
}();

void BM_SharedPtrCopyAndDrop(benchmark::State& state)
{
    benchmark::DoNotOptimize(g_multiThreaded);
    auto shared = std::make_shared<int>(5);
    for (auto _ : state) {
        std::shared_ptr<int> copy = shared;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_SharedPtrCopyAndDrop);

} // namespace
