// The medium-block allocator driven by the framework's scheduler on hand-set clocks: buffers
// draw their storage from it and its own periodic callback trims idle classes.
#include <gtest/gtest.h>

#include <vector>

#include "framework/runtime/medium_block_allocator.h"
#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_scheduler.h"

namespace {

TEST(MediumBlockAllocatorSchedulerTest, BuffersDrawFromTheAllocatorWhichTrimsFromItsOwnCallback)
{
    ManualClocks clocks;
    auto* pContext = new FakePlatformContext;
    pContext->AddRef();
    auto* pScheduler = new QZScheduler(pContext);
    pScheduler->AddRef();
    auto* pAllocator = new CMediumBlockAllocator(pContext);
    pAllocator->AddRef();
    pAllocator->SetScheduler(static_cast<IQZScheduler*>(pScheduler));
    CQZBuffer::SetAllocator(pAllocator);

    // The engine loop: time passes in steps of 50 ms, each followed by a pass of due work.
    auto step = [&] {
        clocks.Advance(50);
        pScheduler->OnTimeSync(false);
    };
    for (int i = 0; i < 20; ++i)
        step();  // the callback has run and set the allocator's tick

    // Twenty buffers of 450 bytes come and go: their blocks wait in class 3.
    std::vector<CQZBuffer*> buffers;
    for (int i = 0; i < 20; ++i) {
        auto* pBuffer = new CQZBuffer;
        pBuffer->AddRef();
        ASSERT_EQ(pBuffer->SetSize(450), QZR_OK);
        EXPECT_EQ(pAllocator->GetSize(pBuffer->GetBuffer()), 511u);
        buffers.push_back(pBuffer);
    }
    for (CQZBuffer* pBuffer : buffers)
        pBuffer->Release();
    ASSERT_EQ(pAllocator->GetPooledCount(3), 20u);

    uint32_t ulElapsed = 0;
    auto runUntilCountBelow = [&](uint32_t ulCount) {
        while (pAllocator->GetPooledCount(3) >= ulCount && ulElapsed < 60000) {
            step();
            ulElapsed += 50;
        }
    };
    runUntilCountBelow(20);
    EXPECT_GT(ulElapsed, 10000u);  // idle for more than 10 s first
    EXPECT_EQ(pAllocator->GetPooledCount(3), 18u);
    const uint32_t ulFirstTrim = ulElapsed;
    runUntilCountBelow(18);
    EXPECT_EQ(pAllocator->GetPooledCount(3), 17u);
    EXPECT_GT(ulElapsed - ulFirstTrim, 5000u);
    EXPECT_LT(ulElapsed - ulFirstTrim, 6100u);

    CQZBuffer::ReleaseAllocator();
    pAllocator->SetScheduler(nullptr);
    // The removed entry let go of its reference to the allocator.
    EXPECT_EQ(pAllocator->Release(), 0u);
    pScheduler->Release();
    pContext->Release();
}

}  // namespace
