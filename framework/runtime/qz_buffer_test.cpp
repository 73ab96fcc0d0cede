#include "framework/runtime/qz_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

std::vector<uint8_t> CountingBytes(uint32_t n, uint8_t first = 1)
{
    std::vector<uint8_t> bytes(n);
    for (uint32_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

std::vector<uint8_t> CheckedContents(IQZBuffer* pBuffer)
{
    uint8_t* pData = nullptr;
    uint32_t ulSize = 0;
    EXPECT_EQ(pBuffer->Get(pData, ulSize), QZR_OK);
    EXPECT_EQ(ulSize, pBuffer->GetSize());
    EXPECT_EQ(pData, pBuffer->GetBuffer());
    return std::vector<uint8_t>(pData, pData + ulSize);
}

// An allocator that counts its live blocks and its references.
class CountingMalloc : public IMalloc {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IMalloc), QZ_QI_ENTRY(IMalloc)};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
    uint32_t Release() override { return static_cast<uint32_t>(--refs); }
    void* Alloc(size_t cb) override
    {
        if (failNext) {
            failNext = false;
            return nullptr;
        }
        void* p = ::operator new(cb);
        live[p] = cb;
        ++allocs;
        return p;
    }
    void* Realloc(void*, size_t) override { return nullptr; }
    void Free(void* pv) override
    {
        EXPECT_EQ(live.erase(pv), 1u);
        ::operator delete(pv);
    }
    size_t GetSize(void* pv) override { return live.count(pv) ? live[pv] : 0; }
    int32_t DidAlloc(void*) override { return 0; }
    void HeapMinimize() override {}

    int refs = 0;
    int allocs = 0;
    bool failNext = false;
    std::map<void*, size_t> live;
};

class CQZBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pBuffer = new CQZBuffer;
        m_pBuffer->AddRef();
    }
    void TearDown() override
    {
        m_pBuffer->Release();
        CQZBuffer::ReleaseAllocator();
    }
    CQZBuffer* m_pBuffer = nullptr;
    // Outlives the buffer, which gives its block back in TearDown.
    CountingMalloc malloc;
};

TEST_F(CQZBufferTest, StorageFollowsTheSizeTransitions)
{
    CQZBuffer::SetAllocator(&malloc);

    auto fifteen = CountingBytes(15);
    ASSERT_EQ(m_pBuffer->Set(fifteen.data(), 15), QZR_OK);
    EXPECT_EQ(malloc.allocs, 0);
    EXPECT_EQ(CheckedContents(m_pBuffer), fifteen);

    auto sixteen = CountingBytes(16, 100);
    ASSERT_EQ(m_pBuffer->Set(sixteen.data(), 16), QZR_OK);
    ASSERT_EQ(malloc.live.size(), 1u);
    EXPECT_EQ(malloc.live.begin()->second, 16u);
    EXPECT_EQ(CheckedContents(m_pBuffer), sixteen);
    uint8_t* pBlock = m_pBuffer->GetBuffer();

    // Shrinking keeps the block and the heap mode.
    ASSERT_EQ(m_pBuffer->SetSize(10), QZR_OK);
    EXPECT_EQ(m_pBuffer->GetBuffer(), pBlock);
    EXPECT_EQ(malloc.live.size(), 1u);
    EXPECT_EQ(CheckedContents(m_pBuffer), std::vector<uint8_t>(sixteen.begin(), sixteen.begin() + 10));

    // Growing to 12 moves the bytes back inline and gives the block back.
    ASSERT_EQ(m_pBuffer->SetSize(12), QZR_OK);
    EXPECT_TRUE(malloc.live.empty());
    EXPECT_NE(m_pBuffer->GetBuffer(), pBlock);
    EXPECT_EQ(CheckedContents(m_pBuffer), std::vector<uint8_t>(sixteen.begin(), sixteen.begin() + 12));

    // No growth slack: every growth past the capacity takes a block of exactly the size.
    ASSERT_EQ(m_pBuffer->SetSize(20), QZR_OK);
    ASSERT_EQ(m_pBuffer->SetSize(21), QZR_OK);
    ASSERT_EQ(malloc.live.size(), 1u);
    EXPECT_EQ(malloc.live.begin()->second, 21u);
    EXPECT_EQ(malloc.allocs, 3);
    EXPECT_EQ(CheckedContents(m_pBuffer)[11], sixteen[11]);
    ASSERT_EQ(m_pBuffer->SetSize(18), QZR_OK);
    ASSERT_EQ(m_pBuffer->SetSize(21), QZR_OK);
    EXPECT_EQ(malloc.allocs, 3);

    m_pBuffer->Set(nullptr, 0);
    EXPECT_EQ(m_pBuffer->GetSize(), 0u);
    EXPECT_EQ(malloc.live.size(), 1u);
}

TEST_F(CQZBufferTest, FailingAllocationKeepsTheContents)
{
    CQZBuffer::SetAllocator(&malloc);
    auto bytes = CountingBytes(20);
    ASSERT_EQ(m_pBuffer->Set(bytes.data(), 20), QZR_OK);
    malloc.failNext = true;
    EXPECT_EQ(m_pBuffer->SetSize(40), QZR_OUTOFMEMORY);
    EXPECT_EQ(CheckedContents(m_pBuffer), bytes);
}

TEST_F(CQZBufferTest, SharedBufferRefusesChanges)
{
    auto bytes = CountingBytes(20);
    ASSERT_EQ(m_pBuffer->Set(bytes.data(), 20), QZR_OK);
    m_pBuffer->AddRef();
    auto other = CountingBytes(4);
    EXPECT_EQ(m_pBuffer->Set(other.data(), 4), QZR_UNEXPECTED);
    EXPECT_EQ(m_pBuffer->SetSize(2), QZR_UNEXPECTED);
    EXPECT_EQ(m_pBuffer->SetWithoutAlloc(other.data(), 4), QZR_UNEXPECTED);
    EXPECT_EQ(CheckedContents(m_pBuffer), bytes);
    m_pBuffer->Release();
    EXPECT_EQ(m_pBuffer->Set(other.data(), 4), QZR_OK);
    EXPECT_EQ(CheckedContents(m_pBuffer), other);
}

TEST_F(CQZBufferTest, AdoptedMemoryIsCopiedOnChangeAndNeverFreed)
{
    for (uint32_t ulNewSize : {10u, 40u, 150u}) {
        SCOPED_TRACE(ulNewSize);
        auto memory = CountingBytes(100);
        const auto original = memory;
        auto* pBuffer = new CQZBuffer(memory.data(), 100, true);
        pBuffer->AddRef();
        EXPECT_EQ(pBuffer->GetBuffer(), memory.data());
        EXPECT_EQ(pBuffer->GetSize(), 100u);
        ASSERT_EQ(pBuffer->SetSize(ulNewSize), QZR_OK);
        EXPECT_NE(pBuffer->GetBuffer(), memory.data());
        const uint32_t ulKept = std::min(ulNewSize, 100u);
        auto contents = CheckedContents(pBuffer);
        EXPECT_TRUE(std::equal(contents.begin(), contents.begin() + ulKept, original.begin()));
        EXPECT_EQ(memory, original);
        pBuffer->Release();
    }
    // Set of nothing also ends the adoption.
    auto memory = CountingBytes(20);
    auto* pBuffer = new CQZBuffer(memory.data(), 20, true);
    pBuffer->AddRef();
    ASSERT_EQ(pBuffer->Set(nullptr, 0), QZR_OK);
    ASSERT_EQ(pBuffer->SetSize(5), QZR_OK);
    EXPECT_NE(pBuffer->GetBuffer(), memory.data());
    pBuffer->Release();
}

TEST_F(CQZBufferTest, AdoptingGivesBackAnOwnedBlock)
{
    CQZBuffer::SetAllocator(&malloc);
    auto bytes = CountingBytes(30);
    ASSERT_EQ(m_pBuffer->Set(bytes.data(), 30), QZR_OK);
    auto memory = CountingBytes(8);
    ASSERT_EQ(m_pBuffer->SetWithoutAlloc(memory.data(), 8), QZR_OK);
    EXPECT_TRUE(malloc.live.empty());
    EXPECT_EQ(m_pBuffer->GetBuffer(), memory.data());
}

TEST_F(CQZBufferTest, CopyingConstructorAndFromCharArray)
{
    auto bytes = CountingBytes(40);
    auto* pCopy = new CQZBuffer(bytes.data(), 40, false);
    pCopy->AddRef();
    EXPECT_NE(pCopy->GetBuffer(), bytes.data());
    EXPECT_EQ(CheckedContents(pCopy), bytes);
    pCopy->Release();

    IQZBuffer* pString = reinterpret_cast<IQZBuffer*>(1);
    EXPECT_EQ(CQZBuffer::FromCharArray(nullptr, &pString), QZR_FAIL);
    EXPECT_EQ(pString, nullptr);
    ASSERT_EQ(CQZBuffer::FromCharArray("", &pString), QZR_OK);
    EXPECT_EQ(CheckedContents(pString), std::vector<uint8_t>{0});
    EXPECT_EQ(pString->Release(), 0u);
    ASSERT_EQ(CQZBuffer::FromCharArray("a longer text than fifteen", &pString), QZR_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(pString->GetBuffer()), "a longer text than fifteen");
    EXPECT_EQ(pString->GetSize(), 27u);
    pString->Release();
}

TEST_F(CQZBufferTest, AnswersBothInterfacesOnOneObject)
{
    void* pOut = nullptr;
    ASSERT_EQ(m_pBuffer->QueryInterface(IID_IQZBuffer2, &pOut), QZR_OK);
    auto* pBuffer2 = static_cast<IQZBuffer2*>(pOut);
    uint8_t memory[3] = {7, 8, 9};
    // The second reference makes the buffer shared.
    EXPECT_EQ(pBuffer2->SetWithoutAlloc(memory, 3), QZR_UNEXPECTED);
    ASSERT_EQ(pBuffer2->QueryInterface(IID_IUnknown, &pOut), QZR_OK);
    EXPECT_EQ(pOut, static_cast<IUnknown*>(static_cast<IQZBuffer*>(m_pBuffer)));
    static_cast<IUnknown*>(pOut)->Release();
    pBuffer2->Release();
    EXPECT_EQ(pBuffer2->SetWithoutAlloc(memory, 3), QZR_OK);
    EXPECT_EQ(m_pBuffer->QueryInterface(IID_IQZValues, &pOut), QZR_NOINTERFACE);
    EXPECT_EQ(pOut, nullptr);
}

// Blocks go back to the allocator they came from, even after it was released or replaced.
TEST(CQZBufferAllocator, BlocksOutliveTheInstalledAllocator)
{
    CountingMalloc first;
    CountingMalloc second;
    first.AddRef();
    second.AddRef();
    CQZBuffer::SetAllocator(&first);
    EXPECT_EQ(first.refs, 2);

    auto bytes = CountingBytes(64);
    auto* pA = new CQZBuffer;
    pA->AddRef();
    pA->Set(bytes.data(), 64);
    CQZBuffer::SetAllocator(&second);
    EXPECT_EQ(first.refs, 2);  // the installation's reference went, pA's block holds one
    auto* pB = new CQZBuffer;
    pB->AddRef();
    pB->Set(bytes.data(), 64);
    CQZBuffer::ReleaseAllocator();
    CQZBuffer::SetAllocator(nullptr);
    EXPECT_EQ(CQZBuffer::m_zMallocInterface.load(), nullptr);

    auto* pC = new CQZBuffer;
    pC->AddRef();
    pC->Set(bytes.data(), 64);  // from the array allocator
    EXPECT_EQ(first.live.size(), 1u);
    EXPECT_EQ(second.live.size(), 1u);

    // Growing moves pA's bytes into a plain block and gives the old one back to first.
    pA->SetSize(100);
    EXPECT_TRUE(first.live.empty());
    EXPECT_EQ(first.refs, 1);
    pB->Release();
    EXPECT_TRUE(second.live.empty());
    EXPECT_EQ(second.refs, 1);
    pA->Release();
    pC->Release();
}

TEST(CQZNestedBufferTest, WindowsStayInsideTheirParent)
{
    const int32_t lObjectsAtStart = CQZBaseCountingObject::m_lNumObjects.load();
    auto* pParent = new CQZBuffer;
    pParent->AddRef();
    auto bytes = CountingBytes(8, 0);
    pParent->Set(bytes.data(), 8);

    IQZBuffer* pWindow = nullptr;
    EXPECT_EQ(CQZNestedBuffer::CreateNestedBuffer(pParent, 5, 4, pWindow), QZR_FAIL);
    EXPECT_EQ(CQZNestedBuffer::CreateNestedBuffer(nullptr, 0, 0, pWindow), QZR_FAIL);
    EXPECT_EQ(CQZNestedBuffer::CreateNestedBuffer(pParent, 0xFFFFFFF0u, 0x20, pWindow), QZR_FAIL);
    ASSERT_EQ(CQZNestedBuffer::CreateNestedBuffer(pParent, 4, 4, pWindow), QZR_OK);
    EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), lObjectsAtStart + 1);
    EXPECT_EQ(CheckedContents(pWindow), (std::vector<uint8_t>{4, 5, 6, 7}));

    const uint8_t two[2] = {0xAA, 0xBB};
    ASSERT_EQ(pWindow->Set(two, 2), QZR_OK);
    EXPECT_EQ(CheckedContents(pParent), (std::vector<uint8_t>{0, 1, 2, 3, 0xAA, 0xBB, 6, 7}));
    EXPECT_EQ(pWindow->GetSize(), 2u);

    EXPECT_EQ(pWindow->Set(two, 0), QZR_FAIL);
    EXPECT_EQ(pWindow->Set(nullptr, 2), QZR_FAIL);
    const uint8_t five[5] = {};
    EXPECT_EQ(pWindow->Set(five, 5), QZR_FAIL);
    EXPECT_EQ(pWindow->SetSize(0), QZR_FAIL);
    EXPECT_EQ(pWindow->SetSize(5), QZR_FAIL);
    EXPECT_EQ(pWindow->SetSize(4), QZR_OK);
    EXPECT_EQ(CheckedContents(pWindow), (std::vector<uint8_t>{0xAA, 0xBB, 6, 7}));

    // The window keeps its parent alive; CreateNestedBuffer releases what the out-parameter held.
    IQZBuffer* pOld = pWindow;
    pOld->AddRef();
    ASSERT_EQ(CQZNestedBuffer::CreateNestedBuffer(pWindow, 1, 2, pWindow), QZR_OK);
    EXPECT_EQ(CheckedContents(pWindow), (std::vector<uint8_t>{0xBB, 6}));
    pOld->Release();
    EXPECT_EQ(pParent->Release(), 1u);
    EXPECT_EQ(pWindow->Release(), 0u);
    EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), lObjectsAtStart);
}

TEST(CQZNestedBufferTest, WithoutParentEverythingFails)
{
    auto* pWindow = new CQZNestedBuffer;
    pWindow->AddRef();
    uint8_t* pData = nullptr;
    uint32_t ulSize = 0;
    EXPECT_EQ(pWindow->Get(pData, ulSize), QZR_FAIL);
    EXPECT_EQ(pWindow->GetBuffer(), nullptr);
    EXPECT_EQ(pWindow->GetSize(), 0u);
    EXPECT_EQ(pWindow->SetSize(1), QZR_FAIL);
    EXPECT_EQ(pWindow->Init(nullptr, 0, 0), QZR_FAIL);
    pWindow->Release();
}

}  // namespace
