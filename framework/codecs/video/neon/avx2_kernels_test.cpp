// The vector kernels' equivalence tests once more, against the AVX2 build of the kernels
// (skipped on processors without it), and the slots filled from that build where the
// processor has it.
#define VISTREL_VECTOR_SET avx2
#include "framework/codecs/video/neon/edge_filters_test.cpp"
#include "framework/codecs/video/neon/motion_compensation_test.cpp"
#include "framework/codecs/video/neon/vector_kernels_test.cpp"

#include <string>

namespace vistrel {
namespace {

class Avx2Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (std::string(vectorKernelSetName()) != "avx2") {
            GTEST_SKIP() << "the processor lacks AVX2, FMA, BMI1 or BMI2";
        }
    }
};

[[maybe_unused]] ::testing::Environment* const avx2Environment =
    ::testing::AddGlobalTestEnvironment(new Avx2Environment);

TEST(VistrelVectorSetChoiceTest, TheSlotsHoldTheAvx2Kernels)
{
    VistrelKernelTable table{};
    installVectorKernels(table);
    EXPECT_EQ(table.copy4x4, &avx2::S_Copy4x4_NEON);
    EXPECT_EQ(table.dequantTransform4x4, &avx2::C_DQIT4x4_NEON);
    EXPECT_EQ(table.lumaInterpolate4, avx2::C_InterpolateTable4_NEON);
    DeblockingFilterRecord record{};
    installVectorEdgeFilters(record);
    EXPECT_EQ(record.HW, &avx2::S_EdgeFilter4HW_NEON);
    EXPECT_EQ(record.VCS, &avx2::S_EdgeFilter4VCS_NEON);
}

}  // namespace
}  // namespace vistrel
