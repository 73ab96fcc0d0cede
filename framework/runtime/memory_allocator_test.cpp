/*
 * Checks the block pool by its counts: blocks that exist, blocks that are free and uses of one
 * block. MakePool gives a pool with a mutex whose reference the fixture drops at the end; a block
 * still in use would keep such a pool alive, so the tests return what they take. Two tests build
 * their pool themselves, one to release it while blocks are out and one to run it without context
 * or mutex. Uses are dropped either by address through ReleasePacketPtr or through the block
 * object's own Release.
 */
#include "framework/runtime/memory_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "framework/runtime/mini_ccf.h"

namespace {

class MemoryAllocatorTest : public ::testing::Test {
protected:
    MemoryAllocatorTest() { m_pContext->AddRef(); }
    ~MemoryAllocatorTest() override
    {
        for (CQZMemoryAllocator* pAllocator : m_allocators)
            pAllocator->Release();
        m_pContext->Release();
    }

    // A size of 0 skips SetProperties and leaves the pool as constructed, unable to hand out
    // memory.
    CQZMemoryAllocator* MakePool(uint32_t ulSize, uint32_t ulCount, uint32_t ulHistory = 0, uint32_t ulLength = 0,
                                 bool bBlockFlag = false)
    {
        auto* pAllocator = new CQZMemoryAllocator(m_pContext, true, bBlockFlag, ulHistory, ulLength);
        pAllocator->AddRef();
        // The list owns the reference just taken, so a test must not release a pool from here as
        // its owner.
        m_allocators.push_back(pAllocator);
        if (ulSize) {
            allocatorProps request{ulSize, ulCount};
            allocatorProps actual{0, 0};
            EXPECT_EQ(pAllocator->SetProperties(&request, &actual), QZR_OK);
            EXPECT_EQ(actual.uBufferSize, ulSize);
            EXPECT_EQ(actual.nNumBuffers, ulCount);
        }
        return pAllocator;
    }

    CQZMiniCCF* m_pContext = new CQZMiniCCF;
    std::vector<CQZMemoryAllocator*> m_allocators;
};

TEST_F(MemoryAllocatorTest, NothingIsHandedOutBeforeTheSizeIsSet)
{
    CQZMemoryAllocator* pPool = MakePool(0, 0);
    void* pBlock = nullptr;
    EXPECT_EQ(pPool->GetPacketBuffer(&pBlock), nullptr);
    EXPECT_EQ(pBlock, nullptr);
    // Filled with 7 so that the zeros read below must have been written by GetProperties.
    allocatorProps props{7, 7};
    EXPECT_EQ(pPool->GetProperties(&props), QZR_OK);
    EXPECT_EQ(props.uBufferSize, 0u);
    EXPECT_EQ(props.nNumBuffers, 0u);
}

TEST_F(MemoryAllocatorTest, InterfacesByNumber)
{
    CQZMemoryAllocator* pPool = MakePool(64, 1, 0, 0, true);
    for (uint32_t ulId : {kQZUnknownId, kQZ20MemoryAllocatorId}) {
        void* pOut = nullptr;
        ASSERT_EQ(pPool->QueryInterface(ulId, &pOut), QZR_OK);
        EXPECT_EQ(pOut, static_cast<IQZ20MemoryAllocator*>(pPool));
        // Undoes the reference that each successful QueryInterface adds.
        pPool->Release();
    }
    // Any non-null start will do; the check below then proves that the refused call wrote null.
    void* pOut = &pOut;
    EXPECT_EQ(pPool->QueryInterface(1, &pOut), QZR_NUMBERED_NOINTERFACE);
    EXPECT_EQ(pOut, nullptr);

    void* pBlockOut = nullptr;
    uint8_t* pMemory = pPool->GetPacketBuffer(&pBlockOut);
    // The pointer was stored as an IQZUnknown, so it has to go back through that type before the
    // cast to the block class.
    auto* pBlock = static_cast<CQZMemoryBlock*>(static_cast<IQZUnknown*>(pBlockOut));
    EXPECT_EQ(pBlock->GetSampleBase(), pMemory);
    EXPECT_EQ(pBlock->GetLength(), 64u);
    EXPECT_TRUE(pBlock->GetBlockFlag());
    EXPECT_FALSE(pBlock->IsFree());
    ASSERT_EQ(pBlock->QueryInterface(kQZUnknownId, &pOut), QZR_OK);
    // The hand-out gave one use and QueryInterface a second, so one is left here. The last Release
    // of this test returns the block to the pool.
    EXPECT_EQ(pBlock->Release(), 1u);
    EXPECT_EQ(pBlock->QueryInterface(kQZ20MemoryAllocatorId, &pOut), QZR_NUMBERED_NOINTERFACE);
    EXPECT_EQ(pOut, nullptr);
    EXPECT_EQ(pBlock->Release(), 0u);
}

TEST_F(MemoryAllocatorTest, ReturnedBlocksAreReusedUpToTheCount)
{
    CQZMemoryAllocator* pPool = MakePool(1000, 2);
    std::set<uint8_t*> addresses;
    std::vector<uint8_t*> held;
    // Three blocks are out at once although the count is 2, because the count limits the free
    // blocks kept and not the blocks handed out.
    for (int i = 0; i < 3; ++i) {
        uint8_t* pMemory = pPool->GetPacketBuffer(nullptr);
        ASSERT_NE(pMemory, nullptr);
        std::memset(pMemory, i, 1000);
        addresses.insert(pMemory);
        held.push_back(pMemory);
    }
    EXPECT_EQ(addresses.size(), 3u);
    EXPECT_EQ(pPool->GetBlockCount(), 3u);
    for (uint8_t* pMemory : held)
        EXPECT_EQ(pPool->ReleasePacketPtr(pMemory), 0);
    // The third returned block found the free list full and was destroyed.
    EXPECT_EQ(pPool->GetFreeCount(), 2u);
    EXPECT_EQ(pPool->GetBlockCount(), 2u);

    uint8_t* pAgain = pPool->GetPacketBuffer(nullptr);
    // Either of the first two may come, since the parity of the tick picks the end of the free
    // list.
    EXPECT_TRUE(pAgain == held[0] || pAgain == held[1]);
    EXPECT_EQ(pPool->GetBlockCount(), 2u);
    pPool->ReleasePacketPtr(pAgain);
}

TEST_F(MemoryAllocatorTest, UsesAreCountedByAddress)
{
    CQZMemoryAllocator* pPool = MakePool(256, 4);
    uint8_t* pMemory = pPool->GetPacketBuffer(nullptr);
    // The hand-out itself is the first use, so the first AddRefPacketPtr answers 2.
    EXPECT_EQ(pPool->AddRefPacketPtr(pMemory), 2);
    EXPECT_EQ(pPool->AddRefPacketPtr(pMemory), 3);
    EXPECT_EQ(pPool->ReleasePacketPtr(pMemory), 2);
    EXPECT_EQ(pPool->ReleasePacketPtr(pMemory), 1);
    EXPECT_EQ(pPool->ReleasePacketPtr(pMemory), 0);
    EXPECT_EQ(pPool->GetFreeCount(), 1u);
    // No longer handed out, unknown or null: nothing changes.
    EXPECT_EQ(pPool->ReleasePacketPtr(pMemory), 0);
    EXPECT_EQ(pPool->AddRefPacketPtr(pMemory), 0);
    uint8_t other = 0;
    EXPECT_EQ(pPool->AddRefPacketPtr(&other), 0);
    EXPECT_EQ(pPool->ReleasePacketPtr(nullptr), 0);
    EXPECT_EQ(pPool->GetFreeCount(), 1u);
}

TEST_F(MemoryAllocatorTest, ASizeChangeDestroysFreeBlocksAndOldBlocksComingBack)
{
    CQZMemoryAllocator* pPool = MakePool(1000, 4);
    uint8_t* pKept = pPool->GetPacketBuffer(nullptr);
    uint8_t* pReturned = pPool->GetPacketBuffer(nullptr);
    pPool->ReleasePacketPtr(pReturned);
    ASSERT_EQ(pPool->GetFreeCount(), 1u);

    allocatorProps request{2000, 4};
    allocatorProps actual{};
    // Of the two blocks only the free one can go now; the one left in the block count is pKept,
    // which is still in use.
    pPool->SetProperties(&request, &actual);
    EXPECT_EQ(pPool->GetFreeCount(), 0u);
    EXPECT_EQ(pPool->GetBlockCount(), 1u);

    std::memset(pKept, 9, 1000);
    pPool->ReleasePacketPtr(pKept);  // of the old length: destroyed, not pooled
    EXPECT_EQ(pPool->GetFreeCount(), 0u);
    EXPECT_EQ(pPool->GetBlockCount(), 0u);

    void* pBlock = nullptr;
    pPool->GetPacketBuffer(&pBlock);
    EXPECT_EQ(static_cast<CQZMemoryBlock*>(static_cast<IQZUnknown*>(pBlock))->GetLength(), 2000u);
    static_cast<IQZUnknown*>(pBlock)->Release();
}

TEST_F(MemoryAllocatorTest, UsageHistoryShrinksThePoolToTheRecentPeakPlusOne)
{
    CQZMemoryAllocator* pPool = MakePool(128, 10, 1, 4);
    std::vector<uint8_t*> held;
    // The counts 1 to 5 go to positions 1, 2, 3, 0, 1 and leave 4, 5, 2, 3 in the history. The
    // returns then compare 5 blocks with a peak of 5 plus 1 and destroy none.
    for (int i = 0; i < 5; ++i)
        held.push_back(pPool->GetPacketBuffer(nullptr));
    for (uint8_t* pMemory : held)
        pPool->ReleasePacketPtr(pMemory);
    EXPECT_EQ(pPool->GetBlockCount(), 5u);  // the peak of 5 is still in the history

    // Every round records a 1, and the fourth overwrites the 5, bringing the peak down to 1. The
    // returns of rounds 4, 5 and 6 find 5, 4 and 3 blocks, more than 1 + 1, and destroy one each.
    // From round 7 on the two remaining blocks stay.
    for (int i = 0; i < 10; ++i)
        pPool->ReleasePacketPtr(pPool->GetPacketBuffer(nullptr));
    EXPECT_EQ(pPool->GetBlockCount(), 2u);
    EXPECT_EQ(pPool->GetFreeCount(), 2u);
}

TEST_F(MemoryAllocatorTest, WithoutAHistoryLengthThereIsNoHistory)
{
    // The same steps as with a history, but nothing shrinks: five free blocks are within the count
    // of 10.
    CQZMemoryAllocator* pPool = MakePool(128, 10, 1, 0);
    std::vector<uint8_t*> held;
    for (int i = 0; i < 5; ++i)
        held.push_back(pPool->GetPacketBuffer(nullptr));
    for (uint8_t* pMemory : held)
        pPool->ReleasePacketPtr(pMemory);
    for (int i = 0; i < 10; ++i)
        pPool->ReleasePacketPtr(pPool->GetPacketBuffer(nullptr));
    EXPECT_EQ(pPool->GetBlockCount(), 5u);
}

TEST_F(MemoryAllocatorTest, BlocksInUseOutliveTheirPool)
{
    // Not made with MakePool, because the fixture would release the pool once more after this test
    // has let it go.
    auto* pPool = new CQZMemoryAllocator(m_pContext, true, false, 0, 0);
    pPool->AddRef();
    allocatorProps request{4096, 2};
    allocatorProps actual{};
    pPool->SetProperties(&request, &actual);
    void* pBlockOut = nullptr;
    uint8_t* pByObject = pPool->GetPacketBuffer(&pBlockOut);
    uint8_t* pByAddress = pPool->GetPacketBuffer(nullptr);
    uint8_t* pFree = pPool->GetPacketBuffer(nullptr);
    pPool->ReleasePacketPtr(pFree);

    IQZ20MemoryAllocator* pInterface = pPool;
    // The two blocks still out hold one reference each. pFree is already back, holds none and is
    // destroyed along with the pool.
    EXPECT_NE(pPool->Release(), 0u);  // the owner lets go; the blocks in use keep it alive
    std::memset(pByObject, 1, 4096);
    std::memset(pByAddress, 2, 4096);
    EXPECT_EQ(pInterface->AddRefPacketPtr(pByAddress), 2);
    EXPECT_EQ(pInterface->ReleasePacketPtr(pByAddress), 1);
    EXPECT_EQ(pInterface->ReleasePacketPtr(pByAddress), 0);
    EXPECT_EQ(pByObject[4095], 1);
    EXPECT_EQ(static_cast<IQZUnknown*>(pBlockOut)->Release(), 0u);  // the pool goes with it
}

TEST_F(MemoryAllocatorTest, ThreadsReturnBlocksConcurrently)
{
    CQZMemoryAllocator* pPool = MakePool(512, 8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([pPool, t] {
            // Each round takes a block through 1, 2, 1 and 0 uses, dropping one by address and the
            // last through the object, so both ways run against each other across threads.
            for (int i = 0; i < 500; ++i) {
                void* pBlock = nullptr;
                uint8_t* pMemory = pPool->GetPacketBuffer(&pBlock);
                pMemory[0] = static_cast<uint8_t>(t);
                pPool->AddRefPacketPtr(pMemory);
                pPool->ReleasePacketPtr(pMemory);
                static_cast<IQZUnknown*>(pBlock)->Release();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Each thread holds at most one block at a time, so no more than 4 come to exist and the limit
    // of 8 is not reached. After the joins none is in use, so the existing blocks are exactly the
    // free ones.
    EXPECT_LE(pPool->GetFreeCount(), 8u);
    EXPECT_EQ(pPool->GetBlockCount(), pPool->GetFreeCount());
}

TEST(MemoryBlockTest, AllocateReplacesEarlierMemory)
{
    // Without a context or thread safety the pool creates no mutex, which suits this test's single
    // thread.
    auto* pPool = new CQZMemoryAllocator(nullptr, false, false, 0, 0);
    pPool->AddRef();
    allocatorProps request{16, 1};
    allocatorProps actual{};
    pPool->SetProperties(&request, &actual);
    void* pOut = nullptr;
    pPool->GetPacketBuffer(&pOut);
    auto* pBlock = static_cast<CQZMemoryBlock*>(static_cast<IQZUnknown*>(pOut));
    // A size of 0 fails, but only after the 16 bytes from the hand-out have been freed, hence the
    // zero length and null address.
    EXPECT_FALSE(pBlock->Allocate(0));
    EXPECT_EQ(pBlock->GetLength(), 0u);
    EXPECT_EQ(pBlock->GetSampleBase(), nullptr);
    EXPECT_TRUE(pBlock->Allocate(32));
    EXPECT_EQ(pBlock->GetLength(), 32u);
    std::memset(pBlock->GetSampleBase(), 0, 32);
    pBlock->Release();  // a block of another length: destroyed
    EXPECT_EQ(pPool->GetBlockCount(), 0u);
    pPool->Release();
}

}  // namespace
