/*
 * Exercises CMediumBlockAllocator through its public calls: how it rounds sizes, reuses freed
 * blocks, reallocates, trims idle classes, changes schedulers and locks. A pooled block of size n
 * belongs to class n / 128, and the tests read GetPooledCount for that class to learn where a
 * freed block went. AllocatorScheduler and the fake clock let a test decide when the allocator's
 * callback runs and what time it sees, so the time has to be set before RunPending. The fixture
 * holds one reference to the allocator, which the reference counts expected below include.
 */
#include "framework/runtime/medium_block_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_ticks.h"

namespace {

// Holds microseconds while the tests reckon in milliseconds, hence the factor of 1000 wherever
// they set it. It is global because the clock is installed as a plain function that can capture
// nothing, and it keeps its value from one test to the next.
std::atomic<uint64_t> g_fakeMicroseconds{0};
uint64_t AllocatorFakeClock() { return g_fakeMicroseconds.load(); }

// Keeps every entered callback (with a reference, as the scheduler does) and runs them on
// request.
class AllocatorScheduler : public IQZScheduler {
public:
    struct Entry {
        IQZCallback* pCallback;
        uint32_t ulMs;
        uint32_t ulHandle;
    };

    // Gives back the references of the entries still waiting, which would otherwise keep their
    // callbacks alive after the scheduler is gone.
    virtual ~AllocatorScheduler()
    {
        for (Entry& entry : m_entries)
            entry.pCallback->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZScheduler), QZ_QI_ENTRY(IQZScheduler)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    uint32_t RelativeEnter(IQZCallback* pCallback, uint32_t ulMs) override
    {
        pCallback->AddRef();
        // The counter is raised before use, so the first handle is 1 and a handle tells how many
        // entries have been made so far.
        m_entries.push_back({pCallback, ulMs, ++m_ulLastHandle});
        return m_ulLastHandle;
    }
    uint32_t AbsoluteEnter(IQZCallback*, QZTimeval) override { return 0; }
    QZRESULT Remove(uint32_t ulHandle) override
    {
        // Recorded before the search, so the list shows what was asked for even when no entry has
        // that handle. The answer is QZR_OK either way.
        m_removed.push_back(ulHandle);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->ulHandle == ulHandle) {
                it->pCallback->Release();
                m_entries.erase(it);
                break;
            }
        }
        return QZR_OK;
    }
    QZTimeval GetCurrentSchedulerTime() override { return {0, 0}; }

    // Runs the entries waiting now, each taken out of the queue first.
    void RunPending()
    {
        std::vector<Entry> due;
        // A callback may enter itself again from Func. With the queue emptied first, the new entry
        // lands in m_entries and waits for the next call instead of running in this one or
        // disturbing the loop.
        due.swap(m_entries);
        for (Entry& entry : due) {
            entry.pCallback->Func();
            // The reference from RelativeEnter is dropped only after Func has returned, so the
            // callback object lives through its own call.
            entry.pCallback->Release();
        }
    }

    std::vector<Entry> m_entries;
    std::vector<uint32_t> m_removed;
    uint32_t m_ulLastHandle = 0;
};

class MediumBlockAllocatorTest : public ::testing::Test {
protected:
    MediumBlockAllocatorTest()
    {
        m_pContext->AddRef();
        m_pAllocator = new CMediumBlockAllocator(m_pContext);
        m_pAllocator->AddRef();
    }
    // The clock is reset here rather than in the test that sets it, so an assertion that ends that
    // test early does not leave the fake clock to the next one.
    ~MediumBlockAllocatorTest() override
    {
        m_pAllocator->Release();
        m_pContext->Release();
        QZSetTickClock(nullptr);
    }

    // Frees a block a thread filled with its number, counting it when another thread wrote
    // into it meanwhile (the block was handed out twice).
    void FreeIfUntouched(const std::pair<uint8_t*, size_t>& block, uint32_t t)
    {
        // Thread t fills with t + 1, so the first thread writes 1 and not 0. A single foreign byte
        // makes the count fall short, and the block is then counted once however many bytes
        // differ. The check must precede Free, after which another thread may be writing to the
        // block.
        if (std::count(block.first, block.first + block.second, static_cast<uint8_t>(t + 1)) !=
            static_cast<std::ptrdiff_t>(block.second))
            ++m_ulOverwritten;
        m_pAllocator->Free(block.first);
    }

    CQZMiniCCF* m_pContext = new CQZMiniCCF;
    CMediumBlockAllocator* m_pAllocator = nullptr;
    // Atomic because the worker threads may raise it at the same time.
    std::atomic<uint32_t> m_ulOverwritten{0};
};

TEST_F(MediumBlockAllocatorTest, SizesOfPooledAndUnpooledBlocks)
{
    struct Case {
        size_t request;
        size_t size;
        bool pooled;
    };
    // In the pooled cases the size is one less than a multiple of 128: 401 becomes 4 * 128 - 1 =
    // 511 and 512 becomes 5 * 128 - 1 = 639. The pairs 400/401 and 32767/32768 mark the two ends
    // of the pooled range; beyond them the size is exactly the request.
    const Case cases[] = {
        {1, 1, false},         {400, 400, false},     {401, 511, true},         {511, 511, true},
        {512, 639, true},      {1000, 1023, true},    {32767, 32767, true},     {32768, 32768, false},
        {100000, 100000, false},
    };
    for (const Case& c : cases) {
        void* pBlock = m_pAllocator->Alloc(c.request);
        ASSERT_NE(pBlock, nullptr) << c.request;
        EXPECT_EQ(m_pAllocator->GetSize(pBlock), c.size) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pBlock) % 16, 0u) << c.request;
        // Writes the whole reported size and not just the request, for example 511 bytes for a
        // request of 401.
        std::memset(pBlock, 0xA5, c.size);
        // For pooled sizes this is the block's class, such as 511 / 128 = 3. For the others it is
        // an index whose count must not move: 400 / 128 is 3 too, yet freeing that block adds
        // nothing to class 3.
        const uint32_t ulClass = static_cast<uint32_t>(c.size / 128);
        // Read after Alloc, which may itself have taken a block from the class: the request for
        // 511 can get the block that the 401 case freed.
        const uint32_t ulBefore = m_pAllocator->GetPooledCount(ulClass);
        m_pAllocator->Free(pBlock);
        EXPECT_EQ(m_pAllocator->GetPooledCount(ulClass), ulBefore + (c.pooled ? 1 : 0)) << c.request;
    }
}

TEST_F(MediumBlockAllocatorTest, AFreedBlockServesTheNextRequestOfItsClass)
{
    // Requests of 401, 450 and 500 all end up in class 3 with 511 bytes, so either block can serve
    // the later ones.
    void* pFirst = m_pAllocator->Alloc(401);
    void* pSecond = m_pAllocator->Alloc(450);
    m_pAllocator->Free(pFirst);
    m_pAllocator->Free(pSecond);
    EXPECT_EQ(m_pAllocator->GetPooledCount(3), 2u);
    // Newest first.
    EXPECT_EQ(m_pAllocator->Alloc(500), pSecond);
    EXPECT_EQ(m_pAllocator->Alloc(384 + 17), pFirst);
    EXPECT_EQ(m_pAllocator->GetPooledCount(3), 0u);
    m_pAllocator->Free(pFirst);
    m_pAllocator->Free(pSecond);
}

TEST_F(MediumBlockAllocatorTest, ReallocKeepsTheLeadingBytes)
{
    auto* pOld = static_cast<uint8_t*>(m_pAllocator->Alloc(1000));
    ASSERT_EQ(m_pAllocator->GetSize(pOld), 1023u);
    // The pattern repeats only after 256 bytes, so a copy that starts at a slightly wrong offset
    // would show.
    for (uint32_t i = 0; i < 1023; ++i)
        pOld[i] = static_cast<uint8_t>(i * 7);
    // The data has to move because the class changes from 1023 / 128 = 7 to 511 / 128 = 3. All 511
    // bytes of the new block come from the old one, which then waits in class 7.
    auto* pNew = static_cast<uint8_t*>(m_pAllocator->Realloc(pOld, 500));
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(m_pAllocator->GetSize(pNew), 511u);
    for (uint32_t i = 0; i < 511; ++i)
        ASSERT_EQ(pNew[i], static_cast<uint8_t>(i * 7)) << i;
    EXPECT_EQ(m_pAllocator->GetPooledCount(7), 1u);

    auto* pGrown = static_cast<uint8_t*>(m_pAllocator->Realloc(pNew, 40000));
    ASSERT_NE(pGrown, nullptr);
    EXPECT_EQ(m_pAllocator->GetSize(pGrown), 40000u);
    // Index 510 is the last byte of the 511-byte block and so the furthest one carried over.
    EXPECT_EQ(pGrown[510], static_cast<uint8_t>(510 * 7));
    m_pAllocator->Free(pGrown);
}

TEST_F(MediumBlockAllocatorTest, RequestsThatCannotBeHadAnswerNullAndKeepTheOldBlock)
{
    // Adding anything to the first value overflows size_t, and rounding up the second overflows 32
    // bits, so both must be refused before the size is computed in such a type.
    EXPECT_EQ(m_pAllocator->Alloc(std::numeric_limits<size_t>::max()), nullptr);
    EXPECT_EQ(m_pAllocator->Alloc(std::numeric_limits<uint32_t>::max()), nullptr);
    void* pBlock = m_pAllocator->Alloc(600);
    std::memset(pBlock, 1, 600);
    // After a failed Realloc the caller still owns the old block: its size and last requested byte
    // are unchanged, and it still has to be freed.
    EXPECT_EQ(m_pAllocator->Realloc(pBlock, std::numeric_limits<size_t>::max()), nullptr);
    EXPECT_EQ(m_pAllocator->GetSize(pBlock), 639u);
    EXPECT_EQ(static_cast<uint8_t*>(pBlock)[599], 1);
    m_pAllocator->Free(pBlock);
    m_pAllocator->Free(nullptr);
}

TEST_F(MediumBlockAllocatorTest, HeapMinimizeReleasesEveryPooledBlock)
{
    std::vector<void*> blocks;
    // 401 and 402 share class 3, 1000 goes to class 7 and 32767 to class 255, so the lowest and
    // highest pooled classes are both covered.
    for (size_t cb : {401, 402, 1000, 32767})
        blocks.push_back(m_pAllocator->Alloc(cb));
    for (void* pBlock : blocks)
        m_pAllocator->Free(pBlock);
    m_pAllocator->HeapMinimize();
    for (uint32_t c : {3u, 7u, 255u})
        EXPECT_EQ(m_pAllocator->GetPooledCount(c), 0u);
}

TEST_F(MediumBlockAllocatorTest, QueryInterfaceAnswersItsThreeInterfaces)
{
    for (const GUID* iid : {&IID_IUnknown, &IID_IMalloc, &IID_IQZCallback}) {
        void* pOut = nullptr;
        ASSERT_EQ(m_pAllocator->QueryInterface(*iid, &pOut), QZR_OK);
        static_cast<IUnknown*>(pOut)->Release();
    }
    // Starts non-null, so the null found below must have been written by the refused call.
    void* pOut = &pOut;
    EXPECT_EQ(m_pAllocator->QueryInterface(IID_IQZScheduler, &pOut), QZR_NOINTERFACE);
    EXPECT_EQ(pOut, nullptr);
}

// Frees count blocks of the request size into their class at the allocator's current tick.
void FillClass(CMediumBlockAllocator* pAllocator, size_t cb, uint32_t ulCount)
{
    std::vector<void*> blocks;
    // All blocks are taken before the first is freed. Freeing each at once would let the next
    // Alloc take the same block again, leaving one in the class instead of ulCount.
    for (uint32_t i = 0; i < ulCount; ++i)
        blocks.push_back(pAllocator->Alloc(cb));
    for (void* pBlock : blocks)
        pAllocator->Free(pBlock);
}

TEST_F(MediumBlockAllocatorTest, IdleClassesLoseATenthOfTheirBlocksAtEachTrim)
{
    QZSetTickClock(&AllocatorFakeClock);
    const uint64_t ulStartMs = 1000000;
    g_fakeMicroseconds = ulStartMs * 1000;
    auto* pScheduler = new AllocatorScheduler;
    pScheduler->AddRef();
    m_pAllocator->SetScheduler(pScheduler);
    ASSERT_EQ(pScheduler->m_entries.size(), 1u);
    EXPECT_EQ(pScheduler->m_entries[0].ulMs, 500u);

    pScheduler->RunPending();  // trims nothing, sets the current tick
    FillClass(m_pAllocator, 401, 20);
    FillClass(m_pAllocator, 1000, 5);
    // One millisecond later, so the blocks of 2000 (class 15) are freed with a tick one higher
    // than classes 3 and 7. That puts the two groups on either side of the 10000 ms idle limit.
    g_fakeMicroseconds = (ulStartMs + 1) * 1000;
    pScheduler->RunPending();  // within the trim interval: current tick only
    FillClass(m_pAllocator, 2000, 20);

    g_fakeMicroseconds = (ulStartMs + 10001) * 1000;
    // Class 3 loses 20 / 10 = 2 blocks. For class 7, 5 / 10 is 0, so the minimum of one block
    // applies.
    pScheduler->RunPending();
    EXPECT_EQ(m_pAllocator->GetPooledCount(3), 18u);   // 10001 ms idle: a tenth
    EXPECT_EQ(m_pAllocator->GetPooledCount(7), 4u);    // at least one
    EXPECT_EQ(m_pAllocator->GetPooledCount(15), 20u);  // 10000 ms idle: kept

    g_fakeMicroseconds = (ulStartMs + 15001) * 1000;
    pScheduler->RunPending();  // exactly 5000 ms after the last trim: no trim
    EXPECT_EQ(m_pAllocator->GetPooledCount(3), 18u);
    g_fakeMicroseconds = (ulStartMs + 15002) * 1000;
    // Now 5001 ms have passed since the last trim. Class 3 loses 18 / 10 = 1 block, and class 15,
    // idle for 15001 ms, loses 20 / 10 = 2.
    pScheduler->RunPending();
    EXPECT_EQ(m_pAllocator->GetPooledCount(3), 17u);
    EXPECT_EQ(m_pAllocator->GetPooledCount(15), 18u);

    // Every run entered the callback again for 500 ms.
    ASSERT_EQ(pScheduler->m_entries.size(), 1u);
    EXPECT_EQ(pScheduler->m_entries[0].ulMs, 500u);
    // SetScheduler made entry 1 and the five runs made entries 2 to 6.
    EXPECT_EQ(pScheduler->m_entries[0].ulHandle, 6u);

    m_pAllocator->SetScheduler(nullptr);
    // Only the waiting entry is removed by handle; entries 1 to 5 left the queue by being run.
    EXPECT_EQ(pScheduler->m_removed, std::vector<uint32_t>{6});
    EXPECT_TRUE(pScheduler->m_entries.empty());
    pScheduler->Release();
}

TEST_F(MediumBlockAllocatorTest, SchedulerChangesMoveThePendingEntry)
{
    auto* pFirst = new AllocatorScheduler;
    auto* pSecond = new AllocatorScheduler;
    pFirst->AddRef();
    pSecond->AddRef();
    m_pAllocator->SetScheduler(pFirst);
    // The pending entry holds a reference to the allocator.
    EXPECT_EQ(m_pAllocator->AddRef(), 3u);
    // AddRef was called just to read the count: the fixture, the entry and that call make 3, so it
    // is undone at once.
    m_pAllocator->Release();

    m_pAllocator->SetScheduler(pSecond);
    EXPECT_EQ(pFirst->m_removed, std::vector<uint32_t>{1});
    EXPECT_EQ(pSecond->m_entries.size(), 1u);
    // The first scheduler was released by the allocator.
    EXPECT_EQ(pFirst->AddRef(), 2u);
    pFirst->Release();

    // An object without IQZScheduler leaves no entry anywhere.
    m_pAllocator->SetScheduler(m_pContext);
    EXPECT_TRUE(pSecond->m_entries.empty());
    // The fixture's reference and this one; the entry's reference went when the entry was removed
    // from pSecond.
    EXPECT_EQ(m_pAllocator->AddRef(), 2u);
    m_pAllocator->Release();
    pFirst->Release();
    pSecond->Release();
}

TEST_F(MediumBlockAllocatorTest, ThreadsShareThePools)
{
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            std::vector<std::pair<uint8_t*, size_t>> blocks;
            for (uint32_t i = 0; i < 2000; ++i) {
                // The remainder is at most 32366, so requests run from 401 to 32767, which is the
                // pooled range, in a different sequence for each thread.
                const size_t cb = 401 + (i * 131 + t * 977) % 32367;
                auto* pBlock = static_cast<uint8_t*>(m_pAllocator->Alloc(cb));
                std::memset(pBlock, static_cast<int>(t + 1), cb);
                blocks.emplace_back(pBlock, cb);
                // Each thread keeps up to 16 blocks, oldest freed first, so that blocks of
                // different threads are held at the same time and one handed out twice can be
                // noticed.
                if (blocks.size() > 16) {
                    FreeIfUntouched(blocks.front(), t);
                    blocks.erase(blocks.begin());
                }
            }
            for (const auto& block : blocks)
                FreeIfUntouched(block, t);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    uint32_t ulPooled = 0;
    for (uint32_t c = 0; c < CMediumBlockAllocator::kNumClasses; ++c)
        ulPooled += m_pAllocator->GetPooledCount(c);
    EXPECT_GT(ulPooled, 0u);
    // The threads make 4 * 2000 requests in all, so no more blocks than that can exist.
    EXPECT_LE(ulPooled, 4u * 2000u);
    EXPECT_EQ(m_ulOverwritten.load(), 0u);
}

// Answers TryLock with QZR_NOTIMPL and counts what it is asked.
class UntriableMutex : public IQZMutex {
public:
    virtual ~UntriableMutex() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZMutex), QZ_QI_ENTRY(IQZMutex)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT Lock() override
    {
        ++m_ulLocks;
        return QZR_OK;
    }
    QZRESULT TryLock() override
    {
        ++m_ulTries;
        return QZR_NOTIMPL;
    }
    QZRESULT Unlock() override
    {
        ++m_ulUnlocks;
        return QZR_OK;
    }

    uint32_t m_ulLocks = 0;
    uint32_t m_ulTries = 0;
    uint32_t m_ulUnlocks = 0;
};

// Answers a request for a mutex with the one in m_pMutex, adding a reference for the receiver, so
// the test can read the counters of the mutex the allocator uses. The factory counts no reference
// of its own, which is why the test takes one. Other classes go to the base.
class UntriableMutexFactory : public CQZMiniCCF {
public:
    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override
    {
        if (!IsEqualGUID(clsid, IID_IQZMutex))
            return CQZMiniCCF::CreateInstance(clsid, ppObject);
        m_pMutex->AddRef();
        *ppObject = static_cast<IQZMutex*>(m_pMutex);
        return QZR_OK;
    }

    UntriableMutex* m_pMutex = new UntriableMutex;
};

TEST(MediumBlockAllocatorMutexTest, AMutexThatCannotBeTriedIsLockedAtOnce)
{
    auto* pContext = new UntriableMutexFactory;
    pContext->AddRef();
    UntriableMutex* pMutex = pContext->m_pMutex;
    pMutex->AddRef();
    auto* pAllocator = new CMediumBlockAllocator(pContext);
    pAllocator->AddRef();

    void* pBlock = pAllocator->Alloc(1000);
    ASSERT_NE(pBlock, nullptr);
    pAllocator->Free(pBlock);
    EXPECT_EQ(pAllocator->Alloc(1000), pBlock);
    pAllocator->Free(pBlock);

    // Four operations: each tried once, then locked and unlocked once.
    EXPECT_EQ(pMutex->m_ulTries, 4u);
    EXPECT_EQ(pMutex->m_ulLocks, 4u);
    EXPECT_EQ(pMutex->m_ulUnlocks, 4u);
    pAllocator->Release();
    pContext->Release();
    pMutex->Release();
}

TEST_F(MediumBlockAllocatorTest, BuffersDrawFromTheInstalledAllocatorAndKeepItAlive)
{
    CQZBuffer::SetAllocator(m_pAllocator);
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    ASSERT_EQ(pBuffer->SetSize(1000), QZR_OK);
    EXPECT_EQ(m_pAllocator->GetSize(pBuffer->GetBuffer()), 1023u);
    pBuffer->Release();
    EXPECT_EQ(m_pAllocator->GetPooledCount(7), 1u);

    // Every other reference goes; the buffer's block keeps the allocator alive.
    auto* pOutliving = new CQZBuffer;
    pOutliving->AddRef();
    ASSERT_EQ(pOutliving->SetSize(2000), QZR_OK);
    CQZBuffer::ReleaseAllocator();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
    std::memset(pOutliving->GetBuffer(), 3, 2000);
    // Frees the block that was the allocator's last support, so the allocator may not be used past
    // this point.
    pOutliving->Release();

    // The fixture's destructor releases m_pAllocator without testing for null, so it needs a new
    // one.
    m_pAllocator = new CMediumBlockAllocator(m_pContext);
    m_pAllocator->AddRef();
}

}  // namespace
