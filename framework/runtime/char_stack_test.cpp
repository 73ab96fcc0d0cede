/*
 * Checks the two character collectors: capacity steps and kept bytes for the plain array, and
 * collecting, finishing and failing for the one backed by a class factory. The factory tests share
 * a fixture that also checks that the references taken on the factory were given back.
 */
#include "framework/runtime/char_stack.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/runtime/mini_ccf.h"

namespace {

// The pairs sit on both sides of the powers of two. A length equal to a power moves to the next
// one, so 32 written gives 64, and an empty stack still gets 32.
TEST(CharStackTest, NewBufGrowsToThePowerOfTwoAboveTheLength)
{
    const struct {
        uint32_t written;
        uint32_t capacity;
    } cases[] = {{0, 32}, {31, 32}, {32, 64}, {63, 64}, {64, 128}, {200, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        CharStack stack;
        for (uint32_t i = 0; i < c.written; ++i)
            stack.Push(static_cast<char>('a' + i % 26));
        const char* pWrite = stack.NewBuf();
        EXPECT_EQ(stack.Capacity(), c.capacity);
        EXPECT_EQ(pWrite, stack.Start() + c.written);
        for (uint32_t i = 0; i < c.written; ++i)
            ASSERT_EQ(stack.Start()[i], static_cast<char>('a' + i % 26));
    }
}

TEST(CharStackTest, StartsWithTheCapacityAsked)
{
    CharStack stack(64);
    EXPECT_EQ(stack.Capacity(), 64u);
    for (int i = 0; i < 64; ++i)
        stack.Push('x');
    EXPECT_EQ(stack.Capacity(), 64u);
    // The 65th byte finds the storage full and doubles it; the first 64 must survive the copy.
    stack.Push('y');
    EXPECT_EQ(stack.Capacity(), 128u);
    EXPECT_EQ(stack.Length(), 65u);
    EXPECT_EQ(std::string(stack.Start(), stack.Length()), std::string(64, 'x') + "y");
}

class CQZCharStackTest : public ::testing::Test {
protected:
    void SetUp() override { m_pFactory->AddRef(); }
    // The fixture holds one reference of its own. A final count of 0 means the stacks in the test,
    // destroyed before this runs, released theirs.
    void TearDown() override { EXPECT_EQ(m_pFactory->Release(), 0u); }
    CQZMiniCCF* m_pFactory = new CQZMiniCCF;
};

TEST_F(CQZCharStackTest, CollectsAndFinishesIntoANewBuffer)
{
    CQZCharStack stack(m_pFactory);
    uint32_t sizes[3] = {};
    const char text[] = "abc";
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(stack.AddChar(text[i]), QZR_OK);
        // The buffer doubles only when full: 1, 2, then 4 for the third character, which leaves
        // room for the NUL.
        sizes[i] = stack.Backing()->GetSize();
    }
    EXPECT_EQ(sizes[0], 1u);
    EXPECT_EQ(sizes[1], 2u);
    EXPECT_EQ(sizes[2], 4u);

    IQZBuffer* pText = nullptr;
    ASSERT_EQ(stack.Finish(pText), QZR_OK);
    ASSERT_NE(pText, stack.Backing());
    // The length of 4 makes the comparison include the closing NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pText->GetBuffer()), pText->GetSize()),
              std::string("abc", 4));
    // Finish overwrites the pointer, so this reference must go before the next call.
    pText->Release();

    // A later AddChar continues after the NUL; the text ends at the first NUL.
    stack.AddChar('d');
    ASSERT_EQ(stack.Finish(pText), QZR_OK);
    EXPECT_EQ(pText->GetSize(), 4u);
    pText->Release();
}

TEST_F(CQZCharStackTest, WithoutAFactoryThereIsNothingToCollectInto)
{
    // Offers no interface at all. Its counts are fixed because it lives on the stack and must not
    // delete itself.
    class Bare : public IUnknown {
    public:
        QZRESULT QueryInterface(const GUID&, void** out) override
        {
            *out = nullptr;
            return QZR_NOINTERFACE;
        }
        uint32_t AddRef() override { return 2; }
        uint32_t Release() override { return 1; }
    } bare;
    CQZCharStack stack(&bare);
    EXPECT_EQ(stack.AddChar('a'), QZR_UNEXPECTED);
    // A non-null start value shows that Finish clears the pointer even when it fails.
    IQZBuffer* pText = reinterpret_cast<IQZBuffer*>(1);
    EXPECT_EQ(stack.Finish(pText), QZR_UNEXPECTED);
    EXPECT_EQ(pText, nullptr);
    CQZCharStack none(nullptr);
    EXPECT_EQ(none.AddChar('a'), QZR_UNEXPECTED);
}

}  // namespace
