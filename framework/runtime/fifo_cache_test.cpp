/*
 * Runs objects through the cache and checks both what comes back and how far the read and write
 * positions move. The fixture gives each test an empty cache with a small class factory as its
 * context. Exact positions pin down the record layout, a 20-byte header plus the packed payload.
 * Other tests cover order across kinds, the state after Flush, refused objects and records that
 * store well but cannot be rebuilt.
 */
#include "framework/runtime/fifo_cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/runtime/client_packet.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_time_stamped_buffer.h"

namespace {

// Returns the buffer with one reference, which the caller must release.
IQZBuffer* CacheBufferOf(const std::vector<uint8_t>& bytes)
{
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    pBuffer->Set(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return pBuffer;
}

// Returns a packet with one reference for the caller. Of the fixed values 1, 2 and 3, the first is
// the stream number that the tests read back.
IQZPacket* PacketOf(const std::vector<uint8_t>& bytes, uint32_t ulTime)
{
    IQZBuffer* pBuffer = CacheBufferOf(bytes);
    auto* pPacket = new CQZPacket;
    pPacket->AddRef();
    pPacket->Set(pBuffer, ulTime, 1, 2, 3);
    // The packet has taken the buffer by now, so only the local reference ends here.
    pBuffer->Release();
    return pPacket;
}

std::vector<uint8_t> BytesOf(IQZBuffer* pBuffer)
{
    return std::vector<uint8_t>(pBuffer->GetBuffer(), pBuffer->GetBuffer() + pBuffer->GetSize());
}

template <class I>
I* As(IUnknown* pObject, const GUID& iid)
{
    I* pOut = nullptr;
    if (pObject)
        pObject->QueryInterface(iid, reinterpret_cast<void**>(&pOut));
    return pOut;
}

class FIFOCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pFactory = new CQZMiniCCF;
        m_pFactory->AddRef();
        // The factory is the context with which the cache makes its store and its rebuilt buffers.
        m_pCache = new QZFIFOCache(m_pFactory);
        m_pCache->AddRef();
    }
    void TearDown() override
    {
        // The cache goes before the factory, since it holds a reference on it.
        m_pCache->Release();
        m_pFactory->Release();
    }

    CQZMiniCCF* m_pFactory = nullptr;
    QZFIFOCache* m_pCache = nullptr;
};

TEST_F(FIFOCacheTest, PacketOfThreeBytesIsA33ByteRecordAndComesBackEqual)
{
    IQZPacket* pPacket = PacketOf({7, 8, 9}, 4321);
    ASSERT_EQ(m_pCache->Cache(pPacket), QZR_OK);
    pPacket->Release();
    // 20 header bytes and 13 of payload, of which 3 are the packet's data.
    EXPECT_EQ(m_pCache->WritePosition(), 33u);

    IUnknown* pObject = nullptr;
    ASSERT_EQ(m_pCache->Retrieve(pObject), QZR_OK);
    IQZPacket* pCopy = As<IQZPacket>(pObject, IID_IQZPacket);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetTime(), 4321u);
    EXPECT_EQ(pCopy->GetStreamNumber(), 1);
    // GetBuffer hands out a reference that must be released, unlike PeekPacket in the next test.
    IQZBuffer* pBuffer = pCopy->GetBuffer();
    EXPECT_EQ(BytesOf(pBuffer), (std::vector<uint8_t>{7, 8, 9}));
    pBuffer->Release();
    pCopy->Release();
    pObject->Release();
    // The read position has caught up with the write position: the whole record was consumed.
    EXPECT_EQ(m_pCache->ReadPosition(), 33u);
}

TEST_F(FIFOCacheTest, ClientPacketWithoutPacketIsA34ByteRecordAndComesBackBare)
{
    auto* pClient = new ClientPacket(7, 6, true, nullptr, 0, 11, 12);
    pClient->AddRef();
    ASSERT_EQ(m_pCache->Cache(static_cast<IQZClientPacket*>(pClient)), QZR_OK);
    pClient->Release();
    // 20 header bytes and 14 of payload for a client packet that carries no packet.
    EXPECT_EQ(m_pCache->WritePosition(), 34u);

    IUnknown* pObject = nullptr;
    ASSERT_EQ(m_pCache->Retrieve(pObject), QZR_OK);
    IQZClientPacket* pCopy = As<IQZClientPacket>(pObject, IID_IQZClientPacket);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetSequenceNumber(), 7);
    EXPECT_EQ(pCopy->GetReliableSeqNo(), 6);
    // The flag was true going in, but a client packet without a packet comes back as not reliable.
    // With a packet inside it survives, as the next test shows.
    EXPECT_FALSE(pCopy->IsReliable());
    EXPECT_EQ(pCopy->PeekPacket(), nullptr);
    pCopy->Release();
    pObject->Release();
}

TEST_F(FIFOCacheTest, KindsComeBackInOrderThenSuccessWithoutObject)
{
    IQZBuffer* pBuffer = CacheBufferOf({1, 2, 3, 4});
    IQZPacket* pPacket = PacketOf({5}, 10);
    auto* pClient = new ClientPacket(3, 2, true, pPacket, 10, 0, 0);
    pClient->AddRef();
    auto* pStamped = new CQZTimeStampedBuffer;
    pStamped->AddRef();
    pStamped->Set(reinterpret_cast<const uint8_t*>("abc"), 3);
    pStamped->SetTimeStamp(99);
    // The time-stamped buffer is passed in as a plain IQZBuffer on purpose; it must still be
    // stored as time-stamped, which the fourth Retrieve checks. Going through IQZBuffer also
    // settles which IUnknown base is meant.
    for (IUnknown* pObject : {static_cast<IUnknown*>(pBuffer), static_cast<IUnknown*>(pPacket),
                              static_cast<IUnknown*>(pClient), static_cast<IUnknown*>(static_cast<IQZBuffer*>(pStamped))})
        ASSERT_EQ(m_pCache->Cache(pObject), QZR_OK);

    IUnknown* pObject = nullptr;
    ASSERT_EQ(m_pCache->Retrieve(pObject), QZR_OK);
    IQZBuffer* pBufferCopy = As<IQZBuffer>(pObject, IID_IQZBuffer);
    ASSERT_NE(pBufferCopy, nullptr);
    EXPECT_EQ(BytesOf(pBufferCopy), (std::vector<uint8_t>{1, 2, 3, 4}));
    pBufferCopy->Release();
    pObject->Release();

    ASSERT_EQ(m_pCache->Retrieve(pObject), QZR_OK);
    IQZPacket* pPacketCopy = As<IQZPacket>(pObject, IID_IQZPacket);
    ASSERT_NE(pPacketCopy, nullptr);
    EXPECT_EQ(pPacketCopy->GetTime(), 10u);
    pPacketCopy->Release();
    pObject->Release();

    ASSERT_EQ(m_pCache->Retrieve(pObject), QZR_OK);
    IQZClientPacket* pClientCopy = As<IQZClientPacket>(pObject, IID_IQZClientPacket);
    ASSERT_NE(pClientCopy, nullptr);
    EXPECT_EQ(pClientCopy->GetSequenceNumber(), 3);
    EXPECT_TRUE(pClientCopy->IsReliable());
    // The size is that of the inner packet's data, the single byte 5, so the nested packet came
    // through as well.
    EXPECT_EQ(pClientCopy->GetSize(), 1u);
    pClientCopy->Release();
    pObject->Release();

    ASSERT_EQ(m_pCache->Retrieve(pObject), QZR_OK);
    IQZTimeStampedBuffer* pStampedCopy = As<IQZTimeStampedBuffer>(pObject, IID_IQZTimeStampedBuffer);
    ASSERT_NE(pStampedCopy, nullptr);
    EXPECT_EQ(pStampedCopy->GetTimeStamp(), 99u);
    pStampedCopy->Release();
    pObject->Release();

    // A junk pointer, never followed, proves that Retrieve itself sets it to null at the end of
    // the queue.
    pObject = reinterpret_cast<IUnknown*>(this);
    EXPECT_EQ(m_pCache->Retrieve(pObject), QZR_OK);
    EXPECT_EQ(pObject, nullptr);

    pStamped->Release();
    pClient->Release();
    pPacket->Release();
    pBuffer->Release();
}

TEST_F(FIFOCacheTest, RetrieveBeforeAnyCacheAndAfterFlushIsUnexpected)
{
    IUnknown* pObject = nullptr;
    EXPECT_EQ(m_pCache->Retrieve(pObject), QZR_UNEXPECTED);
    IQZBuffer* pBuffer = CacheBufferOf({1});
    ASSERT_EQ(m_pCache->Cache(pBuffer), QZR_OK);
    // The cached buffer has not been read yet; Flush discards it and puts the cache back in its
    // initial state.
    EXPECT_EQ(m_pCache->Flush(), QZR_OK);
    EXPECT_EQ(m_pCache->Retrieve(pObject), QZR_UNEXPECTED);
    // The cache stays usable after a Flush: the next Cache makes a new store and starts again at
    // position 0.
    ASSERT_EQ(m_pCache->Cache(pBuffer), QZR_OK);
    ASSERT_EQ(m_pCache->Retrieve(pObject), QZR_OK);
    ASSERT_NE(pObject, nullptr);
    pObject->Release();
    pBuffer->Release();
}

TEST_F(FIFOCacheTest, UnsupportedKindsAreRefusedAndNothingStored)
{
    IUnknown* pHeader = nullptr;
    // A header serves as the property set, a kind that is recognised but has no record form.
    ASSERT_EQ(CQZHeader::CreateInstance(nullptr, &pHeader), QZR_OK);
    EXPECT_EQ(m_pCache->Cache(pHeader), QZR_NOTIMPL);
    pHeader->Release();
    // The factory is neither a storable kind nor a property set, so it gets the other error code.
    EXPECT_EQ(m_pCache->Cache(m_pFactory), QZR_UNEXPECTED);
    EXPECT_EQ(m_pCache->Cache(nullptr), QZR_FAIL);
    // None of the three refusals moved the write position, so no partial record is left behind.
    EXPECT_EQ(m_pCache->WritePosition(), 0u);
}

TEST_F(FIFOCacheTest, PayloadsAboveTheRecordLimitAreRefused)
{
    // The two sizes sit on either side of the limit: 65515 + 20 = 65535 still fits in the 16-bit
    // length, while one byte more would make 65536, which wraps to 0.
    IQZBuffer* pLargest = CacheBufferOf(std::vector<uint8_t>(QZFIFOCache::kMaxPayload, 0x5A));
    IQZBuffer* pTooLarge = CacheBufferOf(std::vector<uint8_t>(QZFIFOCache::kMaxPayload + 1, 0xA5));
    IQZBuffer* pAfter = CacheBufferOf({42});
    ASSERT_EQ(m_pCache->Cache(pLargest), QZR_OK);
    EXPECT_EQ(m_pCache->WritePosition(), 65535u);
    EXPECT_EQ(m_pCache->Cache(pTooLarge), QZR_INVALID_PARAMETER);
    EXPECT_EQ(m_pCache->WritePosition(), 65535u);
    // Stored right behind the largest record. Reading it back intact shows that the refused buffer
    // left nothing in between.
    ASSERT_EQ(m_pCache->Cache(pAfter), QZR_OK);

    IUnknown* pObject = nullptr;
    ASSERT_EQ(m_pCache->Retrieve(pObject), QZR_OK);
    IQZBuffer* pCopy = As<IQZBuffer>(pObject, IID_IQZBuffer);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(BytesOf(pCopy), BytesOf(pLargest));
    pCopy->Release();
    pObject->Release();
    ASSERT_EQ(m_pCache->Retrieve(pObject), QZR_OK);
    pCopy = As<IQZBuffer>(pObject, IID_IQZBuffer);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(BytesOf(pCopy), (std::vector<uint8_t>{42}));
    pCopy->Release();
    pObject->Release();

    pAfter->Release();
    pTooLarge->Release();
    pLargest->Release();
}

TEST_F(FIFOCacheTest, RecordsThatCannotBeRebuiltFailAndAreSkipped)
{
    // An empty buffer is a record of the header alone, 20 bytes with no payload.
    IQZBuffer* pEmpty = CacheBufferOf({});
    auto* pBareStamp = new CQZTimeStampedBuffer;  // packs to its time stamp alone
    pBareStamp->AddRef();
    IQZBuffer* pAfter = CacheBufferOf({9, 9});
    // Storing all three succeeds; the first two fail only when they are rebuilt.
    ASSERT_EQ(m_pCache->Cache(pEmpty), QZR_OK);
    ASSERT_EQ(m_pCache->Cache(static_cast<IQZBuffer*>(pBareStamp)), QZR_OK);
    ASSERT_EQ(m_pCache->Cache(pAfter), QZR_OK);

    for (int record = 0; record < 2; ++record) {
        // Starts as junk so that the null afterwards must come from Retrieve: a failure may not
        // leave a pointer that the caller would release.
        IUnknown* pObject = reinterpret_cast<IUnknown*>(this);
        EXPECT_TRUE(QZ_FAILED(m_pCache->Retrieve(pObject))) << record;
        EXPECT_EQ(pObject, nullptr) << record;
    }
    IUnknown* pObject = nullptr;
    // Reaching the third record shows that each failure moved the read position past its own
    // record and no further.
    ASSERT_EQ(m_pCache->Retrieve(pObject), QZR_OK);
    IQZBuffer* pCopy = As<IQZBuffer>(pObject, IID_IQZBuffer);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(BytesOf(pCopy), (std::vector<uint8_t>{9, 9}));
    pCopy->Release();
    pObject->Release();

    pAfter->Release();
    pBareStamp->Release();
    pEmpty->Release();
}

}  // namespace
