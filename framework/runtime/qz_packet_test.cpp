#include "framework/runtime/qz_packet.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_buffer.h"

namespace {

IQZBuffer* BufferOf(std::vector<uint8_t> bytes)
{
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    pBuffer->Set(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return pBuffer;
}

template <class T>
T* Make()
{
    auto* p = new T;
    p->AddRef();
    return p;
}

TEST(CQZPacketTest, NewPacketIsEmpty)
{
    auto* pPacket = Make<CQZPacket>();
    EXPECT_EQ(pPacket->GetTime(), 0u);
    EXPECT_EQ(pPacket->GetStreamNumber(), 0u);
    EXPECT_EQ(pPacket->GetASMFlags(), 0u);
    EXPECT_EQ(pPacket->GetASMRuleNumber(), 0u);
    EXPECT_FALSE(pPacket->IsLost());
    EXPECT_EQ(pPacket->GetBuffer(), nullptr);
    EXPECT_EQ(pPacket->GetRTPTime(), 0xFFFFFFFFu);
    EXPECT_EQ(pPacket->SetRTP(nullptr, 1, 2, 3, 4, 5), QZR_UNEXPECTED);
    void* pOut = nullptr;
    EXPECT_EQ(pPacket->QueryInterface(IID_IQZRTPPacket, &pOut), QZR_NOINTERFACE);
    ASSERT_EQ(pPacket->QueryInterface(IID_IQZPacket, &pOut), QZR_OK);
    static_cast<IUnknown*>(pOut)->Release();
    EXPECT_EQ(pPacket->Release(), 0u);
}

TEST(CQZPacketTest, SharedPacketRefusesSet)
{
    auto* pPacket = Make<CQZPacket>();
    IQZBuffer* pBuffer = BufferOf({1, 2, 3});
    pPacket->AddRef();
    EXPECT_EQ(pPacket->Set(pBuffer, 10, 1, 2, 3), QZR_UNEXPECTED);
    EXPECT_EQ(pPacket->GetBuffer(), nullptr);
    pPacket->Release();
    ASSERT_EQ(pPacket->Set(pBuffer, 10, 1, 2, 3), QZR_OK);
    IQZBuffer* pGot = nullptr;
    uint32_t ulTime = 0;
    uint16_t unStream = 0, unRule = 0;
    uint8_t unFlags = 0;
    ASSERT_EQ(pPacket->Get(pGot, ulTime, unStream, unFlags, unRule), QZR_OK);
    EXPECT_EQ(pGot, pBuffer);
    EXPECT_EQ(ulTime, 10u);
    EXPECT_EQ(unStream, 1u);
    EXPECT_EQ(unFlags, 2u);
    EXPECT_EQ(unRule, 3u);
    pGot->Release();
    // A packet with data cannot be marked lost; after dropping its buffer it can.
    EXPECT_EQ(pPacket->SetAsLost(), QZR_UNEXPECTED);
    ASSERT_EQ(pPacket->Set(nullptr, 10, 1, 2, 3), QZR_OK);
    EXPECT_EQ(pPacket->SetAsLost(), QZR_OK);
    EXPECT_TRUE(pPacket->IsLost());
    // Set leaves the lost mark.
    pPacket->Set(nullptr, 11, 1, 2, 3);
    EXPECT_TRUE(pPacket->IsLost());
    pPacket->Release();
    EXPECT_EQ(pBuffer->Release(), 0u);
}

TEST(CQZRTPPacketTest, CarriesAnRTPTime)
{
    auto* pPacket = Make<CQZRTPPacket>();
    void* pOut = nullptr;
    ASSERT_EQ(pPacket->QueryInterface(IID_IQZRTPPacket, &pOut), QZR_OK);
    static_cast<IUnknown*>(pOut)->Release();
    ASSERT_EQ(pPacket->Set(nullptr, 77, 1, 0, 0), QZR_OK);
    EXPECT_EQ(pPacket->GetRTPTime(), 77u);
    ASSERT_EQ(pPacket->SetRTP(nullptr, 5, 9000, 2, 1, 4), QZR_OK);
    IQZBuffer* pGot = nullptr;
    uint32_t ulTime = 0, ulRTPTime = 0;
    uint16_t unStream = 0, unRule = 0;
    uint8_t unFlags = 0;
    ASSERT_EQ(pPacket->GetRTP(pGot, ulTime, ulRTPTime, unStream, unFlags, unRule), QZR_OK);
    EXPECT_EQ(ulTime, 5u);
    EXPECT_EQ(ulRTPTime, 9000u);
    EXPECT_EQ(unStream, 2u);
    pPacket->AddRef();
    EXPECT_EQ(pPacket->SetRTP(nullptr, 6, 1, 2, 1, 4), QZR_UNEXPECTED);
    EXPECT_EQ(pPacket->GetRTPTime(), 9000u);
    pPacket->Release();
    pPacket->Release();
}

struct PayloadCase {
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    bool valid;
};

TEST(CQZMultiPayloadPacketTest, TableBecomesValidWhenItCoversTheBuffer)
{
    const PayloadCase cases[] = {
        {{{0, 40}, {40, 60}}, true},
        {{{0, 40}, {40, 50}}, false},
        {{{0, 40}, {41, 59}}, false},
        {{{0, 100}, {100, 0}}, false},
        {{{0, 100}}, true},
        {{{1, 99}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries.size());
        auto* pPacket = Make<CQZMultiPayloadPacket>();
        IQZBuffer* pBuffer = BufferOf(std::vector<uint8_t>(100));
        pPacket->AddRef();  // the wrapper's own count does not matter
        ASSERT_EQ(pPacket->Set(pBuffer, 1, 2, 3, 4), QZR_OK);
        ASSERT_EQ(pPacket->SetNumPayloads(static_cast<uint32_t>(c.entries.size())), QZR_OK);
        for (uint32_t i = 0; i < c.entries.size(); ++i) {
            uint32_t ulOffset = 0, ulSize = 0;
            EXPECT_EQ(pPacket->GetPayloadInfo(i, ulOffset, ulSize), QZR_UNEXPECTED);
            ASSERT_EQ(pPacket->SetPayloadInfo(i, c.entries[i].first, c.entries[i].second), QZR_OK);
        }
        uint32_t ulOffset = 0, ulSize = 0;
        EXPECT_EQ(pPacket->GetPayloadInfo(static_cast<uint32_t>(c.entries.size() - 1), ulOffset, ulSize),
                  c.valid ? QZR_OK : QZR_UNEXPECTED);
        if (c.valid) {
            EXPECT_EQ(ulOffset, c.entries.back().first);
            EXPECT_EQ(ulSize, c.entries.back().second);
        }
        pPacket->Release();
        pPacket->Release();
        EXPECT_EQ(pBuffer->Release(), 0u);
    }
}

TEST(CQZMultiPayloadPacketTest, TableSizeAndIndexRules)
{
    auto* pPacket = Make<CQZMultiPayloadPacket>();
    EXPECT_EQ(pPacket->SetPayloadInfo(0, 0, 1), QZR_UNEXPECTED);
    EXPECT_EQ(pPacket->SetNumPayloads(0), QZR_INVALID_PARAMETER);
    IQZBuffer* pBuffer = BufferOf(std::vector<uint8_t>(10));
    pPacket->Set(pBuffer, 0, 0, 0, 0);
    ASSERT_EQ(pPacket->SetNumPayloads(2), QZR_OK);
    EXPECT_EQ(pPacket->SetPayloadInfo(2, 0, 1), QZR_UNEXPECTED);
    pPacket->SetPayloadInfo(0, 0, 4);
    pPacket->SetPayloadInfo(1, 4, 6);
    uint32_t ulOffset = 0, ulSize = 0;
    ASSERT_EQ(pPacket->GetPayloadInfo(1, ulOffset, ulSize), QZR_OK);
    // The same count changes nothing; another count keeps the leading entries but needs
    // the table validated again.
    ASSERT_EQ(pPacket->SetNumPayloads(2), QZR_OK);
    EXPECT_EQ(pPacket->GetPayloadInfo(1, ulOffset, ulSize), QZR_OK);
    ASSERT_EQ(pPacket->SetNumPayloads(1), QZR_OK);
    EXPECT_EQ(pPacket->GetNumPayloads(), 1u);
    EXPECT_EQ(pPacket->GetPayloadInfo(0, ulOffset, ulSize), QZR_UNEXPECTED);
    ASSERT_EQ(pPacket->SetPayloadInfo(0, 0, 10), QZR_OK);
    ASSERT_EQ(pPacket->GetPayloadInfo(0, ulOffset, ulSize), QZR_OK);
    EXPECT_EQ(ulSize, 10u);
    // A later change that breaks the table does not clear the mark.
    pPacket->SetPayloadInfo(0, 3, 3);
    EXPECT_EQ(pPacket->GetPayloadInfo(0, ulOffset, ulSize), QZR_OK);
    EXPECT_EQ(ulOffset, 3u);
    pPacket->Release();
    pBuffer->Release();
}

TEST(CQZPayloadExtPacketTest, ReplicatedDataAndDelegation)
{
    auto* pPacket = Make<CQZPayloadExtPacket>();
    for (const GUID* pIid : {&IID_IQZPacket, &IID_IQZMultiPayloadPacket, &IID_IQZPayloadExtPacket, &IID_IUnknown}) {
        void* pOut = nullptr;
        ASSERT_EQ(pPacket->QueryInterface(*pIid, &pOut), QZR_OK);
        static_cast<IUnknown*>(pOut)->Release();
    }
    EXPECT_EQ(pPacket->GetReplicatedData(), nullptr);
    IQZBuffer* pData = BufferOf({9, 9});
    ASSERT_EQ(pPacket->SetReplicatedData(pData), QZR_OK);
    IQZBuffer* pGot = pPacket->GetReplicatedData();
    EXPECT_EQ(pGot, pData);
    pGot->Release();
    pPacket->AddRef();
    EXPECT_EQ(pPacket->SetReplicatedData(nullptr), QZR_UNEXPECTED);
    pPacket->Release();

    IQZBuffer* pBuffer = BufferOf({1, 2, 3, 4});
    ASSERT_EQ(pPacket->Set(pBuffer, 8, 1, 0, 0), QZR_OK);
    ASSERT_EQ(pPacket->SetNumPayloads(1), QZR_OK);
    ASSERT_EQ(pPacket->SetPayloadInfo(0, 0, 4), QZR_OK);
    uint32_t ulOffset = 1, ulSize = 0;
    ASSERT_EQ(pPacket->GetPayloadInfo(0, ulOffset, ulSize), QZR_OK);
    EXPECT_EQ(ulSize, 4u);
    EXPECT_EQ(pPacket->GetTime(), 8u);
    EXPECT_EQ(pPacket->SetAsLost(), QZR_UNEXPECTED);
    pPacket->Release();
    EXPECT_EQ(pBuffer->Release(), 0u);
    EXPECT_EQ(pData->Release(), 0u);
}

class PackedFormTest : public ::testing::Test {
protected:
    void SetUp() override { m_pFactory->AddRef(); }
    void TearDown() override { EXPECT_EQ(m_pFactory->Release(), 0u); }
    CQZMiniCCF* m_pFactory = new CQZMiniCCF;
};

TEST_F(PackedFormTest, PackWritesTheLittleEndianHeaderAndTheData)
{
    auto* pPacket = Make<CQZPacket>();
    IQZBuffer* pBuffer = BufferOf({0xA1, 0xB2, 0xC3});
    pPacket->Set(pBuffer, 500, 5, 2, 7);

    uint32_t ulLength = 0;
    CQZPacket::Pack(pPacket, nullptr, ulLength, m_pFactory);
    ASSERT_EQ(ulLength, 13u);
    std::vector<uint8_t> packed(4 + 13, 0xEE);
    ulLength = 4;  // bytes already written before the packet
    CQZPacket::Pack(pPacket, packed.data() + 4, ulLength, m_pFactory);
    EXPECT_EQ(ulLength, 17u);
    EXPECT_EQ(std::vector<uint8_t>(packed.begin() + 4, packed.end()),
              (std::vector<uint8_t>{0x00, 0x02, 0x07, 0x00, 0x05, 0x00, 0xF4, 0x01, 0x00, 0x00, 0xA1, 0xB2, 0xC3}));
    EXPECT_EQ(packed[3], 0xEE);

    ulLength = 99;
    CQZPacket::Pack(nullptr, nullptr, ulLength, m_pFactory);
    EXPECT_EQ(ulLength, 99u);

    IQZPacket* pCopy = nullptr;
    CQZPacket::UnPack(pCopy, packed.data() + 4, 13, m_pFactory);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetTime(), 500u);
    EXPECT_EQ(pCopy->GetStreamNumber(), 5u);
    EXPECT_EQ(pCopy->GetASMFlags(), 2u);
    EXPECT_EQ(pCopy->GetASMRuleNumber(), 7u);
    EXPECT_FALSE(pCopy->IsLost());
    IQZBuffer* pCopied = pCopy->GetBuffer();
    ASSERT_NE(pCopied, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(pCopied->GetBuffer(), pCopied->GetBuffer() + pCopied->GetSize()),
              (std::vector<uint8_t>{0xA1, 0xB2, 0xC3}));
    pCopied->Release();
    EXPECT_EQ(pCopy->Release(), 0u);
    pPacket->Release();
    EXPECT_EQ(pBuffer->Release(), 0u);
}

TEST_F(PackedFormTest, UnPackOfShortAndHeaderOnlyForms)
{
    const uint8_t lost[10] = {0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x10, 0x00, 0x00, 0x01};
    IQZPacket* pPacket = nullptr;
    CQZPacket::UnPack(pPacket, lost, 10, m_pFactory);
    ASSERT_NE(pPacket, nullptr);
    EXPECT_EQ(pPacket->GetBuffer(), nullptr);
    EXPECT_TRUE(pPacket->IsLost());
    EXPECT_EQ(pPacket->GetTime(), 0x01000010u);
    EXPECT_EQ(pPacket->GetStreamNumber(), 3u);
    pPacket->Release();

    CQZPacket::UnPack(pPacket, lost, 9, m_pFactory);
    EXPECT_EQ(pPacket, nullptr);
    CQZPacket::UnPack(pPacket, nullptr, 10, m_pFactory);
    EXPECT_EQ(pPacket, nullptr);

    // A lost mark on a packet with bytes has no effect; without a context there is no buffer
    // and so no packet.
    const uint8_t lostWithData[11] = {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x42};
    CQZPacket::UnPack(pPacket, lostWithData, 11, m_pFactory);
    ASSERT_NE(pPacket, nullptr);
    EXPECT_FALSE(pPacket->IsLost());
    pPacket->Release();
    CQZPacket::UnPack(pPacket, lostWithData, 11, nullptr);
    EXPECT_EQ(pPacket, nullptr);
}

}  // namespace
