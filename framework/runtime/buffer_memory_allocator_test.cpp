#include "framework/runtime/buffer_memory_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_buffer.h"

namespace {

class BufferMemoryAllocatorTest : public ::testing::Test {
protected:
    BufferMemoryAllocatorTest()
    {
        m_pContext->AddRef();
        m_pAllocator = new CQZBufferMemoryAllocator(m_pContext, true);
        m_pAllocator->AddRef();
    }
    ~BufferMemoryAllocatorTest() override
    {
        if (m_pAllocator)
            m_pAllocator->Release();
        m_pContext->Release();
    }
    void SetSize(uint32_t ulSize)
    {
        allocatorProps request{ulSize, 0};
        allocatorProps actual{1, 1};
        ASSERT_EQ(m_pAllocator->SetProperties(&request, &actual), QZR_OK);
        EXPECT_EQ(actual.uBufferSize, ulSize);
        EXPECT_EQ(actual.nNumBuffers, 0u);
    }

    CQZMiniCCF* m_pContext = new CQZMiniCCF;
    CQZBufferMemoryAllocator* m_pAllocator = nullptr;
};

// The reference count of an object, read without changing it.
uint32_t CountOf(IUnknown* pObject)
{
    pObject->AddRef();
    return pObject->Release();
}

TEST_F(BufferMemoryAllocatorTest, NothingIsLentBeforeTheSizeIsSet)
{
    void* pOut = nullptr;
    EXPECT_EQ(m_pAllocator->GetPacketBuffer(&pOut), nullptr);
    EXPECT_EQ(pOut, nullptr);
}

TEST_F(BufferMemoryAllocatorTest, LentBuffersAreCountedByAddress)
{
    SetSize(3000);
    allocatorProps props{};
    m_pAllocator->GetProperties(&props);
    EXPECT_EQ(props.uBufferSize, 3000u);

    void* pOut = nullptr;
    uint8_t* pMemory = m_pAllocator->GetPacketBuffer(&pOut);
    ASSERT_NE(pMemory, nullptr);
    auto* pBuffer = static_cast<IQZBuffer*>(pOut);
    EXPECT_EQ(pBuffer->GetBuffer(), pMemory);
    EXPECT_EQ(pBuffer->GetSize(), 3000u);
    EXPECT_EQ(CountOf(pBuffer), 1u);  // the allocator's reference only
    std::memset(pMemory, 5, 3000);

    EXPECT_EQ(m_pAllocator->AddRefPacketPtr(pMemory), 2);
    EXPECT_EQ(m_pAllocator->ReleasePacketPtr(pMemory), 1);
    EXPECT_EQ(m_pAllocator->ReleasePacketPtr(pMemory), 0);
    EXPECT_EQ(m_pAllocator->ReleasePacketPtr(pMemory), 0);
    EXPECT_EQ(m_pAllocator->AddRefPacketPtr(pMemory), 0);
    EXPECT_EQ(m_pAllocator->ReleasePacketPtr(nullptr), 0);
}

TEST_F(BufferMemoryAllocatorTest, AddedBuffersAreHeldUntilTheirLastUse)
{
    EXPECT_EQ(m_pAllocator->AddBuffer(nullptr), nullptr);
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    pBuffer->SetSize(100);
    uint8_t* pMemory = m_pAllocator->AddBuffer(pBuffer);
    EXPECT_EQ(pMemory, pBuffer->GetBuffer());
    EXPECT_EQ(CountOf(static_cast<IQZBuffer*>(pBuffer)), 2u);
    EXPECT_EQ(m_pAllocator->ReleasePacketPtr(pMemory), 0);
    EXPECT_EQ(CountOf(static_cast<IQZBuffer*>(pBuffer)), 1u);

    // The same buffer added twice has two uses.
    EXPECT_EQ(m_pAllocator->AddBuffer(pBuffer), pMemory);
    EXPECT_EQ(m_pAllocator->AddBuffer(pBuffer), pMemory);
    EXPECT_EQ(CountOf(static_cast<IQZBuffer*>(pBuffer)), 2u);
    EXPECT_EQ(m_pAllocator->ReleasePacketPtr(pMemory), 1);
    EXPECT_EQ(m_pAllocator->ReleasePacketPtr(pMemory), 0);
    EXPECT_EQ(CountOf(static_cast<IQZBuffer*>(pBuffer)), 1u);
    pBuffer->Release();
}

TEST_F(BufferMemoryAllocatorTest, BuffersLentTogetherGoInAnyOrder)
{
    SetSize(64);
    std::vector<uint8_t*> lent;
    for (int i = 0; i < 5; ++i) {
        lent.push_back(m_pAllocator->GetPacketBuffer(nullptr));
        ASSERT_NE(lent.back(), nullptr);
    }
    EXPECT_EQ(m_pAllocator->AddRefPacketPtr(lent[3]), 2);
    for (int i : {1, 4, 0}) {
        EXPECT_EQ(m_pAllocator->ReleasePacketPtr(lent[i]), 0) << i;
    }
    EXPECT_EQ(m_pAllocator->ReleasePacketPtr(lent[3]), 1);
    EXPECT_EQ(m_pAllocator->ReleasePacketPtr(lent[3]), 0);
    EXPECT_EQ(m_pAllocator->ReleasePacketPtr(lent[1]), 0);  // already gone
    EXPECT_EQ(m_pAllocator->AddRefPacketPtr(lent[2]), 2);
    EXPECT_EQ(m_pAllocator->ReleasePacketPtr(lent[2]), 1);
    EXPECT_EQ(m_pAllocator->ReleasePacketPtr(lent[2]), 0);
    m_pAllocator->AddRef();
    EXPECT_EQ(m_pAllocator->Release(), 1u);  // no lent memory holds it any more
}

TEST_F(BufferMemoryAllocatorTest, NoBufferWithoutAFactory)
{
    auto* pAllocator = new CQZBufferMemoryAllocator(nullptr, false);
    pAllocator->AddRef();
    allocatorProps request{64, 0};
    allocatorProps actual{};
    pAllocator->SetProperties(&request, &actual);
    void* pOut = nullptr;
    EXPECT_EQ(pAllocator->GetPacketBuffer(&pOut), nullptr);
    EXPECT_EQ(pOut, nullptr);
    EXPECT_EQ(pAllocator->Release(), 0u);
}

TEST_F(BufferMemoryAllocatorTest, InterfacesByNumber)
{
    void* pOut = nullptr;
    ASSERT_EQ(m_pAllocator->QueryInterface(kQZ20MemoryAllocatorId, &pOut), QZR_OK);
    static_cast<IQZUnknown*>(pOut)->Release();
    EXPECT_EQ(m_pAllocator->QueryInterface(2, &pOut), QZR_NUMBERED_NOINTERFACE);
    EXPECT_EQ(pOut, nullptr);
}

TEST_F(BufferMemoryAllocatorTest, LentMemoryOutlivesTheOwnersReference)
{
    SetSize(5000);
    uint8_t* pMemory = m_pAllocator->GetPacketBuffer(nullptr);
    IQZ20MemoryAllocator* pInterface = m_pAllocator;
    EXPECT_NE(m_pAllocator->Release(), 0u);
    m_pAllocator = nullptr;
    std::memset(pMemory, 7, 5000);
    EXPECT_EQ(pInterface->ReleasePacketPtr(pMemory), 0);  // buffer and allocator go
}

// Released with two buffers lent, the allocator stays until the last use of the last one goes
// (a sanitizer build shows an early or a missing destruction).
TEST_F(BufferMemoryAllocatorTest, AReleasedAllocatorGoesWithItsLastLentUse)
{
    SetSize(64);
    uint8_t* pFirst = m_pAllocator->GetPacketBuffer(nullptr);
    uint8_t* pSecond = m_pAllocator->GetPacketBuffer(nullptr);
    ASSERT_NE(pSecond, nullptr);
    IQZ20MemoryAllocator* pInterface = m_pAllocator;
    m_pAllocator = nullptr;
    EXPECT_EQ(pInterface->Release(), 1u);
    EXPECT_EQ(pInterface->ReleasePacketPtr(pFirst), 0);
    std::memset(pSecond, 3, 64);
    EXPECT_EQ(pInterface->AddRefPacketPtr(pSecond), 2);
    EXPECT_EQ(pInterface->ReleasePacketPtr(pSecond), 1);
    EXPECT_EQ(pInterface->ReleasePacketPtr(pSecond), 0);
}

}  // namespace
