// The choice of the vector kernel set: the AVX2 build where the processor (and the system, for
// the wider registers) supports AVX2, FMA, BMI1 and BMI2, else the baseline build. Made once, on
// first use.
#include "framework/codecs/video/neon/vector_kernels.h"

namespace vistrel {

#ifdef VISTREL_AVX2_SET
namespace avx2 {
void installEdgeFilterSet(DeblockingFilterRecord& record);
void installKernelSet(VistrelKernelTable& table);
}  // namespace avx2

namespace {

bool runsAvx2()
{
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2");
    }();
    return supported;
}

}  // namespace
#endif

void installVectorEdgeFilters(DeblockingFilterRecord& record)
{
#ifdef VISTREL_AVX2_SET
    if (runsAvx2()) {
        avx2::installEdgeFilterSet(record);
        return;
    }
#endif
    baseline::installEdgeFilterSet(record);
}

void installVectorKernels(VistrelKernelTable& table)
{
#ifdef VISTREL_AVX2_SET
    if (runsAvx2()) {
        avx2::installKernelSet(table);
        return;
    }
#endif
    baseline::installKernelSet(table);
}

const char* vectorKernelSetName()
{
#ifdef VISTREL_AVX2_SET
    if (runsAvx2()) {
        return "avx2";
    }
#endif
    return "baseline";
}

}  // namespace vistrel
