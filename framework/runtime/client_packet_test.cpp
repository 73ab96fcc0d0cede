/*
 * Round-trips client packets through ClientPacket::Pack and UnPack, and checks the getters and
 * reference handling of BasePacket. PacketOf builds the wrapped media packet, and the fixture's
 * factory is the context handed to both static calls. Packed does the size call and the write call
 * in turn, so the tests can compare whole byte vectors.
 */
#include "framework/runtime/client_packet.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_buffer.h"

namespace {

// The caller receives one reference and must release it. The local reference on the buffer is
// given back after Set, which leaves the buffer to the packet.
IQZPacket* PacketOf(std::vector<uint8_t> bytes, uint32_t ulTime, uint16_t unStream)
{
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    pBuffer->Set(bytes.data(), static_cast<uint32_t>(bytes.size()));
    auto* pPacket = new CQZPacket;
    pPacket->AddRef();
    pPacket->Set(pBuffer, ulTime, unStream, 2, 7);
    pBuffer->Release();
    return pPacket;
}

class ClientPacketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pFactory = new CQZMiniCCF;
        m_pFactory->AddRef();
    }
    void TearDown() override { m_pFactory->Release(); }

    std::vector<uint8_t> Packed(IQZClientPacket* pClient)
    {
        // Pack sets the length when it only measures but adds to it when it writes, so the write
        // needs its own counter starting at 0. Reusing ulSize would end at 54 instead of 27 for a
        // three-byte payload.
        uint32_t ulSize = 0;
        ClientPacket::Pack(pClient, nullptr, ulSize, m_pFactory);
        std::vector<uint8_t> bytes(ulSize);
        uint32_t ulWritten = 0;
        ClientPacket::Pack(pClient, bytes.data(), ulWritten, m_pFactory);
        EXPECT_EQ(ulWritten, ulSize);
        return bytes;
    }

    CQZMiniCCF* m_pFactory = nullptr;
};

TEST_F(ClientPacketTest, PacksHeaderAndPacketAndUnpacksThemBack)
{
    IQZPacket* pPacket = PacketOf({1, 2, 3}, 5000, 4);
    auto* pClient = new ClientPacket(0x1234, 0x0456, true, pPacket, 77, 0xA1A2A3A4, 0xB1B2B3B4);
    pClient->AddRef();
    pPacket->Release();

    std::vector<uint8_t> bytes = Packed(pClient);
    ASSERT_EQ(bytes.size(), 14u + 13u);
    // Numbers are stored low byte first: 0x1234 becomes 34 12. The construction time 77 is not
    // among these 14 bytes, so the copy reports the wrapped packet's 5000 instead.
    const std::vector<uint8_t> header = {1, 0, 0x34, 0x12, 0x56, 0x04, 0xA4, 0xA3, 0xA2, 0xA1, 0xB4, 0xB3, 0xB2, 0xB1};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 14), header);

    IQZClientPacket* pCopy = nullptr;
    ClientPacket::UnPack(pCopy, bytes.data(), static_cast<uint32_t>(bytes.size()), m_pFactory);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetSequenceNumber(), 0x1234);
    EXPECT_EQ(pCopy->GetReliableSeqNo(), 0x0456);
    EXPECT_TRUE(pCopy->IsReliable());
    EXPECT_EQ(pCopy->GetTime(), 5000u);  // taken from the wrapped packet
    EXPECT_EQ(pCopy->GetStreamNumber(), 4);
    EXPECT_EQ(pCopy->GetSize(), 3u);
    // The interface has no getters for the carried values; packing the copy again is what shows
    // that they survived.
    EXPECT_EQ(Packed(pCopy), bytes);  // carried values travel through
    pCopy->Release();
    pClient->Release();
}

TEST_F(ClientPacketTest, BareClientPacketIsFourteenBytesAndUnreliable)
{
    auto* pClient = new ClientPacket(9, 8, true, nullptr, 0, 1, 2);
    pClient->AddRef();
    std::vector<uint8_t> bytes = Packed(pClient);
    ASSERT_EQ(bytes.size(), 14u);
    EXPECT_EQ(bytes[0], 1);
    IQZClientPacket* pCopy = nullptr;
    ClientPacket::UnPack(pCopy, bytes.data(), 14, m_pFactory);
    ASSERT_NE(pCopy, nullptr);
    // The mark went in as true, but without a wrapped packet it comes back false.
    EXPECT_FALSE(pCopy->IsReliable());
    EXPECT_EQ(pCopy->PeekPacket(), nullptr);
    EXPECT_EQ(pCopy->GetTime(), 0u);
    EXPECT_EQ(pCopy->GetSize(), 0u);
    EXPECT_EQ(pCopy->GetSequenceNumber(), 9);
    pCopy->Release();
    pClient->Release();
}

TEST_F(ClientPacketTest, ShortOrNullInputGivesNothing)
{
    const uint8_t bytes[14] = {};
    // A non-null start value shows that UnPack itself writes the null, and that it does not
    // release what the pointer held before.
    auto* pSentinel = new ClientPacket(0, 0, false, nullptr, 0, 0, 0);
    for (uint32_t length = 0; length < 14; ++length) {
        IQZClientPacket* pOut = pSentinel;
        ClientPacket::UnPack(pOut, bytes, length, m_pFactory);
        EXPECT_EQ(pOut, nullptr) << length;
    }
    IQZClientPacket* pOut = pSentinel;
    ClientPacket::UnPack(pOut, nullptr, 14, m_pFactory);
    EXPECT_EQ(pOut, nullptr);
    delete pSentinel;
    // Starts at 5 so that an untouched length can be told from one set to 0.
    uint32_t ulLength = 5;
    ClientPacket::Pack(nullptr, nullptr, ulLength, m_pFactory);
    EXPECT_EQ(ulLength, 5u);
}

TEST_F(ClientPacketTest, BasePacketReadsTheWrappedPacketAndSetPacketReplacesIt)
{
    auto* pBase = new BasePacket(1, 2, false, nullptr);
    pBase->AddRef();
    EXPECT_EQ(pBase->GetTime(), 0u);
    EXPECT_EQ(pBase->GetStreamNumber(), 0);
    IQZPacket* pPacket = PacketOf({9, 9}, 1234, 3);
    pBase->SetPacket(pPacket);
    EXPECT_EQ(pBase->GetTime(), 1234u);
    EXPECT_EQ(pBase->GetSize(), 2u);
    IQZPacket* pHeld = pBase->GetPacket();
    EXPECT_EQ(pHeld, pPacket);
    pHeld->Release();
    // From here the base packet holds the last of the references taken in this test, until
    // SetPacket(nullptr) gives it up.
    pPacket->Release();
    pBase->SetPacket(nullptr);
    EXPECT_EQ(pBase->PeekPacket(), nullptr);
    void* pOut = nullptr;
    EXPECT_EQ(pBase->QueryInterface(IID_IQZClientPacket, &pOut), QZR_OK);
    static_cast<IQZClientPacket*>(pOut)->Release();
    EXPECT_EQ(pBase->QueryInterface(IID_IQZPacket, &pOut), QZR_NOINTERFACE);
    pBase->Release();
}

}  // namespace
