/*
 * Puts the proxy between a fake record source and a recording consumer and checks what reaches
 * either end. Headers, packets and control calls go from the test through the proxy into the
 * fake's log. On playback the fake hands its scripted packets to the response it was given, which
 * is the proxy, and the proxy passes on those its filter lets through. SetFormatResponse therefore
 * has to come before GetPacket, and the headers before playback, since they make the stream
 * records.
 */
#include "framework/engine/playback_velocity_proxy_rs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/velocity_proxy_test_fixture.h"

namespace {

using namespace engine_test;

// A record source that logs what it is written and plays its packets back through its
// format response: GetPacket hands out the next packet of the stream, Seek answers SeekDone
// and the result the test sets.
class FakeRecordSource final : public IQZRecordSource, public CallLog {
public:
    explicit FakeRecordSource(std::vector<FormatPacket> packets)
    {
        for (const FormatPacket& scripted : packets) {
            // The packets have a null buffer, so playback is tested on time, stream number, flags
            // and rule alone. The reference taken here is held until the destructor.
            auto* packet = new CQZPacket;
            packet->AddRef();
            packet->Set(nullptr, scripted.ulTime, scripted.unStreamNumber, scripted.unASMFlags, scripted.unRuleNumber);
            m_packets.push_back(packet);
        }
    }
    ~FakeRecordSource()
    {
        for (IQZPacket* packet : m_packets)
            packet->Release();
        QZReleaseAndNull(m_pResponse);
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZRecordSource), QZ_QI_ENTRY(IQZRecordSource)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT OnFileHeader(IQZValues*) override { return Log("OnFileHeader"); }
    QZRESULT OnStreamHeader(IQZValues*) override { return Log("OnStreamHeader"); }
    QZRESULT OnPacket(IQZPacket* pPacket, int32_t lTimeOffset) override
    {
        return Log("OnPacket", pPacket->GetTime(), static_cast<uint32_t>(lTimeOffset));
    }
    QZRESULT OnEndOfPackets() override { return Log("OnEndOfPackets"); }
    QZRESULT Flush() override { return Log("Flush"); }
    QZRESULT SetFormatResponse(IQZFormatResponse* pResponse) override
    {
        Log("SetFormatResponse");
        // The new response is referenced before the old one is released, so setting the same
        // response twice cannot drop its last reference.
        pResponse->AddRef();
        QZReleaseAndNull(m_pResponse);
        m_pResponse = pResponse;
        return QZR_OK;
    }
    QZRESULT GetFormatResponse(IQZFormatResponse*& pResponse) override
    {
        pResponse = nullptr;
        return QZR_NOTIMPL;
    }
    QZRESULT GetFileHeader() override { return Log("GetFileHeader"); }
    QZRESULT GetStreamHeader(uint16_t unStreamNumber) override { return Log("GetStreamHeader", unStreamNumber); }
    QZRESULT GetPacket(uint16_t unStreamNumber) override
    {
        // One cursor serves every stream: packets of other streams that are passed over here stay
        // skipped until a Seek rewinds it.
        for (; m_next < m_packets.size(); ++m_next) {
            if (m_packets[m_next]->GetStreamNumber() == unStreamNumber) {
                // The cursor moves on before PacketReady runs, so a GetPacket made from inside
                // that call gets the following packet and not this one again.
                IQZPacket* packet = m_packets[m_next++];
                return m_pResponse->PacketReady(QZR_OK, packet);
            }
        }
        return QZR_NO_DATA;
    }
    QZRESULT Seek(uint32_t ulTime) override
    {
        Log("Seek", ulTime);
        // Rewinds, then stops at the first packet not earlier than ulTime: with packets at 0, 40,
        // 80, Seek(40) leaves the cursor at 1.
        m_next = 0;
        while (m_next < m_packets.size() && m_packets[m_next]->GetTime() < ulTime)
            ++m_next;
        // SeekDone is sent from inside Seek, before it returns. A failing seekResult still moves
        // the cursor but sends no SeekDone.
        if (m_pResponse && QZ_SUCCEEDED(seekResult))
            m_pResponse->SeekDone(QZR_OK);
        return seekResult;
    }
    QZRESULT Pause() override { return Log("Pause"); }
    QZRESULT SetSource(IUnknown*) override { return Log("SetSource"); }

    QZRESULT seekResult = QZR_OK;

private:
    std::vector<IQZPacket*> m_packets;
    size_t m_next = 0;
    IQZFormatResponse* m_pResponse = nullptr;
};

// The fixture keeps its own reference on all four objects, so a test can still read the record
// source's log after the proxy has been closed.
class VelocityProxyRSTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = new VelocityProxyContext(false);
        context->AddRef();
        std::vector<FormatPacket> packets;
        // Ten packets of stream 0 at times 0 to 360; i = 0 and i = 5 are flagged, which puts the
        // key frames at 0 and 200.
        for (uint32_t i = 0; i < 10; ++i)
            packets.push_back({0, i * 40, static_cast<uint8_t>(i % 5 == 0 ? 1 : 0)});
        recordSource = new FakeRecordSource(packets);
        recordSource->AddRef();
        proxy = new CQZPlaybackVelocityProxyRS(context, recordSource);
        proxy->AddRef();
        response = new RecordingFormatResponse;
        response->AddRef();
    }
    void TearDown() override
    {
        // InterfacesAndClose has closed the proxy by the time this runs, so Close must bear a
        // second call.
        proxy->Close();
        proxy->Release();
        recordSource->Release();
        response->Release();
        context->Release();
    }
    // The headers of one video stream, written through the proxy.
    void WriteHeaders()
    {
        // The file header goes first: its StreamCount of 1 tells the proxy how many stream records
        // there are to fill.
        IQZValues* file = MakeScriptedValues(context, {{"StreamCount", 1}});
        IQZValues* stream = MakeScriptedValues(context, VideoStream(0).properties);
        EXPECT_EQ(proxy->OnFileHeader(file), QZR_OK);
        EXPECT_EQ(proxy->OnStreamHeader(stream), QZR_OK);
        file->Release();
        stream->Release();
    }

    VelocityProxyContext* context = nullptr;
    FakeRecordSource* recordSource = nullptr;
    CQZPlaybackVelocityProxyRS* proxy = nullptr;
    RecordingFormatResponse* response = nullptr;
};

TEST_F(VelocityProxyRSTest, RecordingPassesThroughAndMakesTheRecords)
{
    IQZFormatResponse* held = nullptr;
    // Fails while no consumer response is set. Once one is set, the getter returns it with a
    // reference that the caller has to release.
    EXPECT_EQ(proxy->GetFormatResponse(held), QZR_FAIL);
    ASSERT_EQ(proxy->SetFormatResponse(response), QZR_OK);
    ASSERT_EQ(proxy->GetFormatResponse(held), QZR_OK);
    EXPECT_EQ(held, response);
    held->Release();

    WriteHeaders();
    EXPECT_EQ(proxy->GetStreamCount(), 1u);
    EXPECT_TRUE(proxy->Record(0)->bVideo);
    // A header the proxy refuses does not reach the record source.
    IQZValues* stranger = MakeScriptedValues(context, {{"StreamNumber", 4}});
    // Stream number 4 lies outside the single stream announced by the file header.
    EXPECT_EQ(proxy->OnStreamHeader(stranger), QZR_FAIL);
    stranger->Release();
    EXPECT_EQ(proxy->OnFileHeader(nullptr), QZR_FAIL);

    auto* packet = new CQZPacket;
    packet->AddRef();
    packet->Set(nullptr, 120, 0, 0, 0);
    // The negative offset must arrive unchanged. The fake logs it as unsigned, so -30 shows up as
    // 0xFFFFFFE2.
    EXPECT_EQ(proxy->OnPacket(packet, -30), QZR_OK);
    packet->Release();
    EXPECT_EQ(proxy->OnEndOfPackets(), QZR_OK);
    EXPECT_EQ(proxy->Flush(), QZR_OK);
    EXPECT_EQ(proxy->Pause(), QZR_OK);
    EXPECT_EQ(proxy->SetSource(nullptr), QZR_OK);
    EXPECT_EQ(proxy->GetFileHeader(), QZR_OK);
    EXPECT_EQ(proxy->GetStreamHeader(0), QZR_OK);
    // Comparing the whole log checks the order too, and shows that the refused headers left no
    // entry.
    EXPECT_EQ(recordSource->log,
              (std::vector<std::string>{"SetFormatResponse", "OnFileHeader", "OnStreamHeader", "OnPacket 120 0xFFFFFFE2",
                                        "OnEndOfPackets", "Flush", "Pause", "SetSource", "GetFileHeader",
                                        "GetStreamHeader 0"}));
}

TEST_F(VelocityProxyRSTest, PlaybackFiltersKeyFramesAndSeeksAnswerTheRecordSource)
{
    ASSERT_EQ(proxy->SetFormatResponse(response), QZR_OK);
    WriteHeaders();
    EXPECT_EQ(proxy->Seek(0), QZR_OK);
    EXPECT_EQ(response->Count("SeekDone"), 1);
    proxy->SetVelocity(200, true, false);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(proxy->GetPacket(0), QZR_OK);
    // The second GetPacket uses up five source packets: 40, 80, 120 and 160 are dropped and 200 is
    // delivered, so the consumer still gets one packet per request.
    EXPECT_EQ(response->Times(), (std::vector<uint32_t>{0, 200}));

    // Unlike a file format's, the record source's seek answer is the consumer's.
    recordSource->seekResult = QZR_FAIL;
    EXPECT_EQ(proxy->Seek(40), QZR_FAIL);
    recordSource->seekResult = QZR_OK;
    EXPECT_EQ(proxy->Seek(40), QZR_OK);
    // The failed seek added no SeekDone: one came from Seek(0), the other from the second
    // Seek(40).
    EXPECT_EQ(response->Count("SeekDone"), 2);
}

TEST_F(VelocityProxyRSTest, InterfacesAndClose)
{
    void* out = nullptr;
    for (const GUID* iid : {&IID_IUnknown, &IID_IQZRecordSource, &IID_IQZFormatResponse, &IID_IQZBackChannel,
                            &IID_IQZPlaybackVelocity, &IID_IQZPacketTimeOffsetHandlerResponse}) {
        ASSERT_EQ(proxy->QueryInterface(*iid, &out), QZR_OK);
        static_cast<IUnknown*>(out)->Release();
    }
    // The proxy does not know this interface and leaves the query to the record source, whose
    // table lists just IUnknown and IQZRecordSource.
    EXPECT_EQ(proxy->QueryInterface(IID_IQZFileFormatObject, &out), QZR_NOINTERFACE);
    EXPECT_EQ(proxy->Close(), QZR_OK);
    // Closing the proxy makes no logged call on the record source.
    EXPECT_TRUE(recordSource->log.empty());
    EXPECT_EQ(proxy->SetFormatResponse(response), QZR_UNEXPECTED);
    // A closed proxy answers QZR_UNEXPECTED even for a null packet.
    EXPECT_EQ(proxy->OnPacket(nullptr, 0), QZR_UNEXPECTED);
    EXPECT_EQ(proxy->Seek(0), QZR_UNEXPECTED);
}

} // namespace
