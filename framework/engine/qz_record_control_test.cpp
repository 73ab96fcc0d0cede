// The record control: packets refused with a retry queued and offered again in order, the
// clean-up after a failing record source, header refusals, sparse streams, the end of a
// finished recording, seeks with and without playback (a seek back re-reads a finished
// recording), and the source's record control: made for network URLs, its header outcomes,
// the velocity of an rtsp source taken from the recording, and a source recorded and then
// served back after a seek.
#include "framework/engine/qz_record_control.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/engine/source_test_fixture.h"
#include "framework/runtime/qz_url.h"
#include "tests/support/engine/fake_record_service.h"

namespace engine_test {
namespace {

// A velocity response whose update calls answer QZR_OK and keep nothing; the tests use only its
// address, to see who was given it.
class FakeVelocityResponse final : public IQZPlaybackVelocityResponse {
public:
    virtual ~FakeVelocityResponse() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlaybackVelocityResponse),
                                      QZ_QI_ENTRY(IQZPlaybackVelocityResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT UpdateVelocityCaps(IQZPlaybackVelocityCaps*) override { return QZR_OK; }
    QZRESULT UpdateVelocity(int32_t) override { return QZR_OK; }
    QZRESULT UpdateKeyFrameMode(bool) override { return QZR_OK; }
};

// Puts a fake record service on the host and adds helpers that write to and read from a control.
// service->Last() gives the newest record source, so tests fetch it right after making the control
// they mean.
class RecordControlTest : public SourceTest {
protected:
    void SetUp() override
    {
        SourceTest::SetUp();
        // The service is loaded before a test makes its controls, since a control looks for it
        // only in its constructor.
        service = new FakeRecordService;
        service->AddRef();
        host->LoadRecordService(service);
    }
    void TearDown() override
    {
        // Cleanup runs before the service is unloaded, so each record source is given back while
        // the fixture still holds the service. Controls that a test already cleaned up go through
        // it again without effect.
        for (QZRecordControl* control : m_controls) {
            control->Cleanup();
            control->Release();
        }
        host->UnloadRecordService();
        service->Release();
        SourceTest::TearDown();
    }

    // A control for a source stand-in (the platform); the fixture keeps one reference.
    QZRecordControl* MakeControl()
    {
        auto* control = new QZRecordControl(static_cast<IQZSourcePlayerHost*>(host), platform);
        control->AddRef();
        m_controls.push_back(control);
        return control;
    }
    IQZPacket* Packet(uint16_t unStream, uint32_t ulTime)
    {
        auto* packet = new CQZPacket;
        packet->AddRef();
        // The packets carry no data; the tests tell them apart by stream and time.
        packet->Set(nullptr, ulTime, unStream, 0, 0);
        return packet;
    }
    QZRESULT Write(QZRecordControl* control, uint16_t unStream, uint32_t ulTime, int32_t lOffset = 0)
    {
        IQZPacket* packet = Packet(unStream, ulTime);
        const QZRESULT res = control->OnPacket(packet, lOffset);
        // OnPacket takes its own reference if it queues the packet, so this one can go at once.
        packet->Release();
        return res;
    }
    QZRESULT FileHeader(QZRecordControl* control, uint32_t ulStreams)
    {
        IQZValues* header = Values({{"StreamCount", ulStreams}});
        const QZRESULT res = control->OnFileHeader(header);
        header->Release();
        return res;
    }
    QZRESULT WriteStreamHeader(QZRecordControl* control, uint32_t ulNumber, const char* pszMimeType)
    {
        IQZValues* header = Values(StreamHeader(ulNumber, pszMimeType));
        const QZRESULT res = control->OnStreamHeader(header);
        header->Release();
        return res;
    }
    // A control recording the streams (all "audio/x-qj-auvela").
    QZRecordControl* RecordingControl(uint32_t ulStreams)
    {
        QZRecordControl* control = MakeControl();
        EXPECT_EQ(FileHeader(control, ulStreams), QZR_OK);
        for (uint32_t i = 0; i < ulStreams; ++i)
            EXPECT_EQ(WriteStreamHeader(control, i, "audio/x-qj-auvela"), QZR_OK);
        return control;
    }
    // GetPacket's result, and the packet's time in time (released).
    QZRESULT Read(QZRecordControl* control, uint16_t unStream, uint32_t& ulTime)
    {
        IQZPacket* packet = nullptr;
        const QZRESULT res = control->GetPacket(unStream, packet);
        // 0xFFFFFFFF stands for no packet, a time no test here writes.
        ulTime = packet ? packet->GetTime() : 0xFFFFFFFF;
        QZReleaseAndNull(packet);
        return res;
    }
    // The times GetPacket hands out for the stream until it stops answering QZR_OK.
    std::vector<uint32_t> ReadAll(QZRecordControl* control, uint16_t unStream)
    {
        std::vector<uint32_t> times;
        uint32_t time = 0;
        // The answer that ends the loop is not passed on, so tests that care about QZR_NO_DATA
        // read once more. At the told end of a one-stream recording this last read also sets the
        // control's no-more-packets mark.
        while (Read(control, unStream, time) == QZR_OK)
            times.push_back(time);
        return times;
    }

    FakeRecordService* service = nullptr;

private:
    std::vector<QZRecordControl*> m_controls;
};

TEST_F(RecordControlTest, PacketsRefusedWithARetryQueueAndAreOfferedAgainInArrivalOrder)
{
    // The scripted answers accept packets 1 and 2 and refuse 3, which makes 3 the head of the
    // queue.
    service->prepare = [](FakeRecordSource& source) { source.packetAnswers = {QZR_OK, QZR_OK, QZR_RETRY}; };
    QZRecordControl* control = RecordingControl(1);
    FakeRecordSource* recordSource = service->Last();

    // All five writes answer QZR_OK, because queueing hides the retry from the writer.
    for (uint32_t time : {1u, 2u, 3u, 4u, 5u})
        EXPECT_EQ(Write(control, 0, time), QZR_OK);
    // Packets 4 and 5 queue behind 3 without being offered.
    EXPECT_EQ(recordSource->offered, (std::vector<uint32_t>{1, 2, 3}));

    // One more refusal: 3 is offered a second time and stays, and 4 and 5 are not tried past it.
    recordSource->packetAnswers = {QZR_RETRY};
    EXPECT_FALSE(control->CanAcceptPackets());
    EXPECT_EQ(recordSource->offered, (std::vector<uint32_t>{1, 2, 3, 3}));

    // The one scripted refusal is used up, so the queue drains in a single call. Packet 3 now
    // stands three times among the offers but once in the recording.
    EXPECT_TRUE(control->CanAcceptPackets());
    EXPECT_EQ(recordSource->offered, (std::vector<uint32_t>{1, 2, 3, 3, 3, 4, 5}));
    EXPECT_EQ(recordSource->RecordedTimes(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    // With nothing queued the next packet goes straight to the record source.
    EXPECT_EQ(Write(control, 0, 6), QZR_OK);
    EXPECT_EQ(recordSource->RecordedTimes().back(), 6u);
}

TEST_F(RecordControlTest, AFailingRecordSourceCleansUp)
{
    service->prepare = [](FakeRecordSource& source) { source.packetAnswer = QZR_FAIL; };
    QZRecordControl* control = RecordingControl(1);
    FakeRecordSource* recordSource = service->Last();

    EXPECT_EQ(Write(control, 0, 1), QZR_FAIL);
    EXPECT_FALSE(control->HasRecordSource());
    // The end is told although no stream was marked done, because Cleanup starts with
    // OnEndOfPackets.
    EXPECT_EQ(recordSource->endsTold, 1u);
    EXPECT_EQ(service->dropped, (std::vector<IQZRecordSource*>{recordSource}));

    // The control lives on without a record source, and its methods differ in how they answer
    // that: a read fails, a seek is not initialized, and a write is unexpected rather than queued.
    uint32_t time = 0;
    EXPECT_EQ(Read(control, 0, time), QZR_FAIL);
    EXPECT_EQ(control->Seek(0), QZR_NOT_INITIALIZED);
    EXPECT_EQ(WriteStreamHeader(control, 0, "audio/x-qj-auvela"), QZR_FAIL);
    EXPECT_FALSE(control->CanAcceptPackets());
    EXPECT_EQ(Write(control, 0, 2), QZR_UNEXPECTED);
}

// The first three headers are stopped by the control's own count check before the record source is
// asked, so it stays. In the others the record source answers, and only an answer other than
// QZR_RECORD and QZR_RECORD_REFUSED costs the control its record source.
TEST_F(RecordControlTest, FileHeaderRefusals)
{
    struct Case {
        const char* name;
        std::vector<ScriptedProperty> header;
        QZRESULT recordAnswer;
        QZRESULT expected;
        bool recording;
    };
    // 0x10001 is one above the highest accepted count: stream numbers run from 0 to 0xFFFF, which
    // makes 0x10000 streams.
    const Case cases[] = {
        {"no streams", {{"StreamCount", 0}}, QZR_OK, QZR_FAIL, true},
        {"no count", {{"Title", 0, "x"}}, QZR_OK, QZR_FAIL, true},
        {"more streams than numbers", {{"StreamCount", 0x10001}}, QZR_OK, QZR_FAIL, true},
        {"record refused", {{"StreamCount", 2}}, QZR_RECORD, QZR_RECORD, true},
        {"refused for renderers", {{"StreamCount", 2}}, QZR_RECORD_REFUSED, QZR_RECORD_REFUSED, true},
        {"other failure", {{"StreamCount", 2}}, QZR_INVALID_FILE, QZR_INVALID_FILE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZRecordControl* control = MakeControl();
        service->Last()->fileHeaderAnswer = c.recordAnswer;
        IQZValues* header = Values(c.header);
        EXPECT_EQ(control->OnFileHeader(header), c.expected);
        header->Release();
        EXPECT_EQ(control->HasRecordSource(), c.recording);
    }
}

// The control keeps the largest lead, so one sparse packet far ahead would hide the progress of
// the other streams. Here stream 1 would give 9000 - 200 = 8800 and cover both leads of stream 0.
TEST_F(RecordControlTest, PacketsOfASparseStreamDoNotMoveTheDeliveredLead)
{
    QZRecordControl* control = MakeControl();
    ASSERT_EQ(FileHeader(control, 2), QZR_OK);
    ASSERT_EQ(WriteStreamHeader(control, 0, "audio/x-qj-auvela"), QZR_OK);
    ASSERT_EQ(WriteStreamHeader(control, 1, "Application/X-QJ-ImageMap"), QZR_OK);
    Write(control, 1, 9000, 200);
    Write(control, 0, 1000, 200);
    Write(control, 0, 1500, 200);
    // The seek clears the lead and requests one packet per stream into the slots.
    ASSERT_EQ(control->Seek(0), QZR_OK);

    uint32_t time = 0;
    EXPECT_EQ(Read(control, 1, time), QZR_OK);
    EXPECT_EQ(time, 9000u);
    EXPECT_FALSE(control->IsDeliveredLeadKnown());
    EXPECT_EQ(Read(control, 0, time), QZR_OK);
    EXPECT_TRUE(control->IsDeliveredLeadKnown());
    // 1000 - 200 = 800; the next packet raises it to 1500 - 200 = 1300.
    EXPECT_EQ(control->GetDeliveredLead(), 800);
    EXPECT_EQ(Read(control, 0, time), QZR_OK);
    EXPECT_EQ(control->GetDeliveredLead(), 1300);
}

// QZR_NO_DATA speaks for the whole recording, not for one stream: it needs the end told and both
// streams dry.
TEST_F(RecordControlTest, AtTheEndOfAFinishedRecordingEveryReadAnswersNoData)
{
    QZRecordControl* control = RecordingControl(2);
    FakeRecordSource* recordSource = service->Last();
    Write(control, 0, 100);
    Write(control, 1, 200);
    uint32_t time = 0;
    EXPECT_EQ(Read(control, 0, time), QZR_OK);
    // While the recording goes on, running dry is not the end.
    EXPECT_EQ(Read(control, 0, time), QZR_WOULD_BLOCK);

    // One of two streams done is not the end, so nothing is told until the second call.
    control->HandleStreamDone(QZR_OK, 0);
    EXPECT_EQ(recordSource->endsTold, 0u);
    control->HandleStreamDone(QZR_OK, 1);
    EXPECT_EQ(recordSource->endsTold, 1u);

    // Stream 1 still has a packet: the refusal for stream 0 is answered as it is.
    EXPECT_EQ(Read(control, 0, time), QZR_FAIL);
    // The read above also probed stream 1; the packet that brought in was kept in its slot and is
    // handed out here.
    EXPECT_EQ(Read(control, 1, time), QZR_OK);
    EXPECT_EQ(time, 200u);
    EXPECT_EQ(Read(control, 0, time), QZR_NO_DATA);
    // Once the no-more-packets mark is set, reads are answered without a request to the record
    // source, so the count stays.
    const uint32_t requests = recordSource->packetRequests;
    EXPECT_EQ(Read(control, 1, time), QZR_NO_DATA);
    EXPECT_EQ(recordSource->packetRequests, requests);
}

// Running dry sets a mark that stops further reads, and a successful seek has to lift it.
TEST_F(RecordControlTest, SeekingBackInAFinishedRecordingReadsItAgain)
{
    QZRecordControl* control = RecordingControl(1);
    for (uint32_t time : {0u, 1000u, 2000u})
        Write(control, 0, time);
    control->OnEndOfPackets();
    EXPECT_EQ(ReadAll(control, 0), (std::vector<uint32_t>{0, 1000, 2000}));
    uint32_t time = 0;
    EXPECT_EQ(Read(control, 0, time), QZR_NO_DATA);

    EXPECT_EQ(control->Seek(1000), QZR_OK);
    EXPECT_EQ(ReadAll(control, 0), (std::vector<uint32_t>{1000, 2000}));
    // The end stays told: the record source hears it once.
    EXPECT_EQ(service->Last()->endsTold, 1u);
}

// A record source that declines the format response can be written to but not read. A seek then
// starts the recording over, and the done and end marks have to go with it.
TEST_F(RecordControlTest, SeekWithoutPlaybackFlushesAndClearsTheMarks)
{
    service->prepare = [](FakeRecordSource& source) { source.playsBack = false; };
    QZRecordControl* control = RecordingControl(1);
    FakeRecordSource* recordSource = service->Last();
    EXPECT_FALSE(control->IsPullMode());
    Write(control, 0, 10);
    control->HandleStreamDone(QZR_OK, 0);
    uint32_t time = 0;
    EXPECT_EQ(Read(control, 0, time), QZR_FAIL);

    // QZR_FAIL is the preset answer when there is no playback; the flush happens all the same and
    // empties the recording.
    EXPECT_EQ(control->Seek(0), QZR_FAIL);
    EXPECT_EQ(recordSource->flushes, 1u);
    EXPECT_TRUE(recordSource->recorded.empty());
    // The end is told again once the stream is done again.
    control->HandleStreamDone(QZR_OK, 0);
    EXPECT_EQ(recordSource->endsTold, 2u);
}

// With playback, the record source's own refusal comes back in place of QZR_FAIL, and the
// recording is flushed as it is without playback.
TEST_F(RecordControlTest, AFailedSeekOfThePlaybackFlushesAndAnswersTheFailure)
{
    service->prepare = [](FakeRecordSource& source) { source.seekAnswer = QZR_INVALID_OPERATION; };
    QZRecordControl* control = RecordingControl(1);
    Write(control, 0, 10);
    EXPECT_EQ(control->Seek(0), QZR_INVALID_OPERATION);
    EXPECT_EQ(service->Last()->flushes, 1u);
}

// With two streams the valid numbers are 0 and 1. The range check comes before the record source
// is asked, hence no request is counted.
TEST_F(RecordControlTest, StreamNumbersBeyondTheFileHeaderAreRefused)
{
    QZRecordControl* control = RecordingControl(2);
    uint32_t time = 0;
    EXPECT_EQ(Read(control, 2, time), QZR_INVALID_PARAMETER);
    EXPECT_EQ(Read(control, 0xFFFF, time), QZR_INVALID_PARAMETER);
    EXPECT_EQ(service->Last()->packetRequests, 0u);

    IQZPacket* stray = Packet(2, 0);
    EXPECT_EQ(control->PacketReady(QZR_OK, stray), QZR_UNEXPECTED);
    EXPECT_EQ(control->PacketReady(QZR_OK, nullptr), QZR_UNEXPECTED);
    stray->Release();
}

// Proxied and direct use are told apart by the response the record source was given: the proxy
// puts itself in between, while without it the control is the response.
TEST_F(RecordControlTest, TheRecordSourceStandsBehindAVelocityProxyUnlessThePreferenceSaysNo)
{
    QZRecordControl* proxied = RecordingControl(1);
    FakeRecordSource* behindProxy = service->Last();
    ASSERT_NE(behindProxy->Response(), nullptr);
    EXPECT_NE(behindProxy->Response(), static_cast<IQZFormatResponse*>(proxied));
    // GetRecordSource releases what its argument holds, so this starts as null; the reference it
    // gives is released below.
    IQZRecordSource* recordSource = nullptr;
    ASSERT_EQ(proxied->GetRecordSource(recordSource), QZR_OK);
    EXPECT_NE(recordSource, static_cast<IQZRecordSource*>(behindProxy));
    IQZPlaybackVelocity* velocity = nullptr;
    EXPECT_EQ(recordSource->QueryInterface(IID_IQZPlaybackVelocity, reinterpret_cast<void**>(&velocity)), QZR_OK);
    QZReleaseAndNull(velocity);
    recordSource->Release();
    // Playback at normal speed passes through the proxy unchanged.
    Write(proxied, 0, 0);
    Write(proxied, 0, 1000);
    proxied->OnEndOfPackets();
    ASSERT_EQ(proxied->Seek(0), QZR_OK);
    EXPECT_EQ(ReadAll(proxied, 0), (std::vector<uint32_t>{0, 1000}));
    // The service gets back what it handed out.
    proxied->Cleanup();
    EXPECT_EQ(service->dropped, (std::vector<IQZRecordSource*>{behindProxy}));

    // The preference is read in the constructor, so it affects only controls made from here on.
    platform->Preferences()->SetText("PlaybackVelocity\\DisableRecordSourceVelocity", "1");
    QZRecordControl* direct = MakeControl();
    EXPECT_EQ(service->Last()->Response(), static_cast<IQZFormatResponse*>(direct));
}

// Without a record source a file header is still accepted and sets up the stream states; the
// stream header is what fails.
TEST_F(RecordControlTest, WithoutARecordServiceNoRecordSourceIsObtained)
{
    host->UnloadRecordService();
    QZRecordControl* control = MakeControl();
    EXPECT_FALSE(control->HasRecordSource());
    IQZRecordSource* recordSource = nullptr;
    EXPECT_EQ(control->GetRecordSource(recordSource), QZR_FAIL);
    EXPECT_EQ(FileHeader(control, 1), QZR_OK);
    EXPECT_EQ(WriteStreamHeader(control, 0, "audio/x-qj-auvela"), QZR_FAIL);
}

// A network source that records what it receives and, once its recording plays back, reads
// its packets from the record control, as the streamed sources do.
class RecordingNetSource final : public ScriptedTestSource {
public:
    explicit RecordingNetSource(SourceScript script) : ScriptedTestSource(std::move(script)) {}

    QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override
    {
        // The record control sees the header before the base class acts on it, and its answer does
        // not change what the base class returns.
        SendHeaderToRecordControl(true, pHeader);
        return ScriptedTestSource::OnFileHeader(status, pHeader);
    }
    QZRESULT ProcessStreamHeaders(IQZValues* pHeader, STREAM_INFO*& pStreamInfo) override
    {
        SendHeaderToRecordControl(false, pHeader);
        return ScriptedTestSource::ProcessStreamHeaders(pHeader, pStreamInfo);
    }
};

class SourceRecordControlTest : public RecordControlTest {
protected:
    void TearDown() override
    {
        // The sources go first, while the host and the record service, which the base TearDown
        // takes away, are still there.
        for (QZSource* source : m_own) {
            source->DoCleanup(0);
            source->Stop();
            source->Release();
        }
        RecordControlTest::TearDown();
    }
    RecordingNetSource* MakeRecordingSource(const char* pszURL)
    {
        auto* source = new RecordingNetSource(
            SourceScript{{{"StreamCount", 2}},
                         {StreamHeader(0, "audio/x-qj-auvela"), StreamHeader(1, "video/x-qj-vistrel")},
                         {},
                         true});
        source->AddRef();
        m_own.push_back(source);
        EXPECT_EQ(source->Init(host, 0), QZR_OK);
        CQZURL url(pszURL, platform);
        EXPECT_EQ(source->SetRequest(url, false), QZR_OK);
        return source;
    }

private:
    std::vector<QZSource*> m_own;
};

TEST_F(SourceRecordControlTest, NetworkURLsGetARecordControlWhenTheRecordServiceGivesARecordSource)
{
    struct Case {
        const char* url;
        bool recorded;
    };
    for (const Case& c : {Case{"rtsp://h/clip", true}, Case{"http://h/clip", true}, Case{"file:///tmp/clip", false}}) {
        SCOPED_TRACE(c.url);
        RecordingNetSource* source = MakeRecordingSource(c.url);
        EXPECT_EQ(source->m_pRecordControl != nullptr, c.recorded);
        EXPECT_EQ(source->m_bRecordControlActive, c.recorded);
        if (c.recorded) {
            // The cast goes through IQZStreamSource to fix which IUnknown base is meant, since the
            // comparison is by address.
            EXPECT_EQ(service->Last()->source, static_cast<IUnknown*>(static_cast<IQZStreamSource*>(source)));
        }
    }
    // A service that refuses leaves the source with no control at all, not with an inactive one.
    service->obtainAnswer = QZR_FAIL;
    EXPECT_EQ(MakeRecordingSource("rtsp://h/other")->m_pRecordControl, nullptr);
}

// The velocity is played either by the proxy or by the record source itself; comparing pointers
// with the fake record source tells which.
TEST_F(SourceRecordControlTest, AnRtspSourceTakesItsVelocityFromTheRecording)
{
    service->prepare = [](FakeRecordSource& source) {
        source.offersVelocity = true;
        source.keyFrameInterval = 2000;
    };
    auto* response = new FakeVelocityResponse;
    response->AddRef();
    RecordingNetSource* http = MakeRecordingSource("http://h/clip");
    EXPECT_EQ(http->m_pRecordVelocity, nullptr);

    // Behind the velocity proxy (the default) the proxy plays the velocity; with the
    // preference on, the record source's own velocity does.
    for (bool bProxied : {true, false}) {
        SCOPED_TRACE(bProxied ? "proxied" : "direct");
        // Written in both rounds before SetRequest, since a control reads it only when
        // constructed.
        platform->Preferences()->SetText("PlaybackVelocity\\DisableRecordSourceVelocity", bProxied ? "0" : "1");
        auto* source = new RecordingNetSource(SourceScript{{{"StreamCount", 1}}, {}, {}, true});
        source->AddRef();
        ASSERT_EQ(source->Init(host, 0), QZR_OK);
        // The response is registered before SetRequest. Once that returns, the source no longer
        // holds it, and in the direct round the record source does.
        ASSERT_EQ(source->InitVelocityControl(response), QZR_OK);
        CQZURL url("rtsp://h/clip", platform);
        ASSERT_EQ(source->SetRequest(url, false), QZR_OK);
        FakeRecordSource* recordSource = service->Last();
        ASSERT_NE(source->m_pRecordVelocity, nullptr);
        EXPECT_EQ(source->m_pVelocityResponse, nullptr);
        EXPECT_EQ(source->m_pRecordVelocity == static_cast<IQZPlaybackVelocity*>(recordSource), !bProxied);
        EXPECT_EQ(recordSource->velocityResponse == response, !bProxied);

        EXPECT_EQ(source->SetVelocity(-200, true, false), QZR_OK);
        EXPECT_EQ(source->m_pRecordVelocity->GetVelocity(), -200);
        EXPECT_TRUE(source->m_pRecordVelocity->GetKeyFrameMode());
        if (!bProxied) {
            EXPECT_EQ(source->GetKeyFrameInterval(), 2000u);
            EXPECT_EQ(host->Count("SetKeyFrameInterval 2000"), 1);
        }

        source->DoCleanup(0);
        EXPECT_EQ(source->m_pRecordControl, nullptr);
        // Both rounds give back the fake itself and not the proxy that stood in front of it.
        EXPECT_EQ(service->dropped.back(), recordSource);
        source->Stop();
        source->Release();
    }
    response->Release();
}

// Each of these refusals stops the source from feeding its record control; what differs is whether
// the control is kept and which failure mark stays behind.
TEST_F(SourceRecordControlTest, HeaderRefusalsDecideWhetherTheSourceKeepsRecording)
{
    struct Case {
        const char* name;
        QZRESULT answer;
        bool kept;
        uint32_t failureMark;
    };
    const Case cases[] = {
        {"recording refused", QZR_RECORD, true, 0},
        {"stream refused", QZR_RECORD_REFUSED, true, 0xFFFFFFFF},
        {"other failure", QZR_FAIL, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingNetSource* source = MakeRecordingSource("rtsp://h/clip");
        FakeRecordSource* recordSource = service->Last();
        // Set after SetRequest, which made the record source, and before the headers that will
        // meet this answer.
        recordSource->streamHeaderAnswer = c.answer;
        source->DeliverHeaders();
        EXPECT_FALSE(source->m_bRecordControlActive);
        EXPECT_EQ(source->m_pRecordControl != nullptr, c.kept);
        EXPECT_EQ(source->m_ulRecordFailure, c.failureMark);
        // The source plays on either way.
        EXPECT_TRUE(source->IsInitialized());
    }
}

TEST_F(SourceRecordControlTest, AReceivedPresentationIsRecordedAndServedBackAfterASeek)
{
    RecordingNetSource* source = MakeRecordingSource("rtsp://h/live");
    ASSERT_TRUE(source->m_bRecordControlActive);
    source->DeliverHeaders();
    FakeRecordSource* recordSource = service->Last();
    ASSERT_EQ(recordSource->streamHeaders.size(), 2u);
    uint32_t count = 0;
    recordSource->FileHeader()->GetPropertyULONG32("StreamCount", count);
    EXPECT_EQ(count, 2u);

    QZRecordControl* control = source->m_pRecordControl;
    // Stream 0 gets 0, 1000, 2000 and 3000, and stream 1 gets 500, 1500, 2500 and 3500.
    for (uint32_t time = 0; time < 4000; time += 1000) {
        EXPECT_EQ(Write(control, 0, time), QZR_OK);
        EXPECT_EQ(Write(control, 1, time + 500), QZR_OK);
    }
    // Both streams must be done, or reads past the last packet would not answer QZR_NO_DATA.
    control->HandleStreamDone(QZR_OK, 0);
    control->HandleStreamDone(QZR_OK, 1);

    ASSERT_EQ(control->Seek(2000), QZR_OK);
    EXPECT_EQ(ReadAll(control, 0), (std::vector<uint32_t>{2000, 3000}));
    EXPECT_EQ(ReadAll(control, 1), (std::vector<uint32_t>{2500, 3500}));
    uint32_t time = 0;
    // Reading stream 1 to its end left both streams dry, so the end now holds for stream 0 too.
    EXPECT_EQ(Read(control, 0, time), QZR_NO_DATA);

    // The second seek goes back past the first, which shows that packets already read stay in the
    // recording.
    ASSERT_EQ(control->Seek(0), QZR_OK);
    EXPECT_EQ(ReadAll(control, 1), (std::vector<uint32_t>{500, 1500, 2500, 3500}));
}

} // namespace
} // namespace engine_test
