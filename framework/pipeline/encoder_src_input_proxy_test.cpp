/*
 * Feeds the output proxy directly, from the test's thread or from a producer thread, and checks
 * what reaches a recording sink and when. The fake scheduler delivers only when a test calls
 * RunAll, so the moment and the thread of each delivery are under the test's control. Covered are
 * the order of events, the flush on Close, a sink that fails, the throttle while encoding from a
 * URL, the per-stream arrays and a context without a scheduler. Options must be set before
 * MakeProxy, which passes them on at once.
 */
#include "framework/pipeline/encoder_src_input_proxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/registry_test_fakes.h"

namespace {

using pipeline_test::NumberOf;
using pipeline_test::RecordingLogWriter;
using pipeline_test::RecordingSink;
using pipeline_test::SinkEvent;
using pipeline_test::TestContext;
using registry_test::FakeScheduler;

// Records the thread each event arrived on.
class ThreadNotingSink final : public IQZSourceInput {
public:
    // Forwards each event to the recording sink, which it keeps alive with a reference of its own.
    explicit ThreadNotingSink(RecordingSink* pInner) : m_pInner(pInner) { m_pInner->AddRef(); }
    virtual ~ThreadNotingSink() { m_pInner->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSourceInput), QZ_QI_ENTRY(IQZSourceInput)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT OnFileHeader(QZRESULT status, IQZValues* p) override { return Note(m_pInner->OnFileHeader(status, p)); }
    QZRESULT OnStreamHeader(QZRESULT status, IQZValues* p) override { return Note(m_pInner->OnStreamHeader(status, p)); }
    QZRESULT OnStreamDone(QZRESULT status, uint16_t n) override { return Note(m_pInner->OnStreamDone(status, n)); }
    QZRESULT OnPacket(QZRESULT status, IQZPacket* p) override { return Note(m_pInner->OnPacket(status, p)); }
    QZRESULT OnTermination(QZRESULT status) override { return Note(m_pInner->OnTermination(status)); }

    // One entry per event. It needs no lock as long as the deliveries happen on the thread that
    // reads it, which is what the test using it verifies.
    std::vector<std::thread::id> m_threads;

private:
    // The forwarded call is evaluated as the argument, so the inner sink has recorded the event
    // before the thread is noted, and its answer is passed on unchanged.
    QZRESULT Note(QZRESULT res)
    {
        m_threads.push_back(std::this_thread::get_id());
        return res;
    }
    RecordingSink* m_pInner;
};

class EncoderSrcInputProxyTest : public ::testing::Test {
protected:
    EncoderSrcInputProxyTest()
    {
        m_pContext->AddRef();
        m_pSink->AddRef();
        m_pScheduler->AddRef();
        m_pWriter->AddRef();
        QZInstallLogWriter(m_pWriter);
        // Must precede the construction of a proxy, whose constructor looks for the scheduler.
        m_pContext->SetScheduler(m_pScheduler);
        m_pOptions = pipeline_test::NewValues(m_pContext);
    }
    ~EncoderSrcInputProxyTest() override
    {
        // Stays null in a test that builds its own proxy instead of calling MakeProxy.
        if (m_pProxy) {
            // Takes the proxy's entry out of the scheduler before the proxy is released. A test
            // may have closed it already; closing again has nothing left to deliver.
            m_pProxy->Close();
            m_pProxy->Release();
        }
        QZInstallLogWriter(nullptr);
        m_pOptions->Release();
        m_pWriter->Release();
        m_pScheduler->Release();
        m_pSink->Release();
        m_pContext->Release();
    }
    // The fixture keeps the reference and closes the proxy in its destructor, so a test must
    // neither release it nor call this twice.
    CEncoderSrcInputProxy* MakeProxy(IQZSourceInput* pSink)
    {
        m_pProxy = new CEncoderSrcInputProxy(m_pContext);
        m_pProxy->AddRef();
        EXPECT_EQ(m_pProxy->InitSourceHandler(pSink, m_pOptions), QZR_OK);
        return m_pProxy;
    }

    TestContext* m_pContext = new TestContext;
    RecordingSink* m_pSink = new RecordingSink;
    FakeScheduler* m_pScheduler = new FakeScheduler;
    RecordingLogWriter* m_pWriter = new RecordingLogWriter;
    IQZValues* m_pOptions = nullptr;
    CEncoderSrcInputProxy* m_pProxy = nullptr;
};

TEST_F(EncoderSrcInputProxyTest, EventsFromAnotherThreadReachTheSinkOnlyInScheduledDeliveries)
{
    auto* pNoting = new ThreadNotingSink(m_pSink);
    pNoting->AddRef();
    CEncoderSrcInputProxy* pProxy = MakeProxy(pNoting);
    // The arrays must exist before the durations are set, or both values would be ignored.
    pProxy->SetStreamCount(2);
    pProxy->SetDuration(0, 7000);
    pProxy->SetDuration(1, 9000);

    std::thread producer([&] {
        IQZValues* pFile = pipeline_test::FileHeader(m_pContext, 2);
        EXPECT_EQ(pProxy->OnFileHeader(QZR_OK, pFile), QZR_OK);
        EXPECT_EQ(pProxy->OnFileHeader(QZR_OK, pFile), QZR_FAIL);  // one per life
        pFile->Release();
        IQZValues* pAudio = pipeline_test::StreamHeader(m_pContext, 0, "audio/x-encoded");
        // A duration of 0 counts as missing, so this header should leave with the 7000 set for
        // stream 0.
        pAudio->SetPropertyULONG32("Duration", 0);
        IQZValues* pVideo = pipeline_test::StreamHeader(m_pContext, 1, "video/x-encoded");
        // Already has a duration, so the 9000 set for stream 1 must not replace it.
        pVideo->SetPropertyULONG32("Duration", 5000);
        EXPECT_EQ(pProxy->OnStreamHeader(QZR_OK, pAudio), QZR_OK);
        EXPECT_EQ(pProxy->OnStreamHeader(QZR_OK, pVideo), QZR_OK);
        EXPECT_EQ(pProxy->OnStreamHeader(QZR_OK, nullptr), QZR_FAIL);
        pAudio->Release();
        pVideo->Release();
        for (uint32_t t = 0; t < 3; ++t) {
            // Gives streams 0, 1, 0 at times 0, 10, 20, which is the trace expected below.
            IQZPacket* pPacket = pipeline_test::NewPacket(m_pContext, static_cast<uint16_t>(t % 2), t * 10);
            EXPECT_EQ(pProxy->OnPacket(QZR_OK, pPacket), QZR_OK);
            pPacket->Release();
        }
        EXPECT_EQ(pProxy->OnPacket(QZR_OK, nullptr), QZR_FAIL);
        EXPECT_EQ(pProxy->OnStreamDone(QZR_OK, 0), QZR_OK);
        // Stream 5 was never announced. Its end is still passed on; only its name in the log is
        // "Unknown".
        EXPECT_EQ(pProxy->OnStreamDone(QZR_OK, 5), QZR_OK);
        EXPECT_EQ(pProxy->OnTermination(QZR_OK), QZR_OK);
    });
    producer.join();
    // The producer has finished, so an event that bypassed the queue would be visible by now.
    EXPECT_TRUE(m_pSink->m_events.empty());

    // One entry ran and delivered everything. The entry it armed for the next round is not run in
    // the same call.
    EXPECT_EQ(m_pScheduler->RunAll(), 1u);
    EXPECT_EQ(m_pScheduler->Waiting(), 1u);  // the next delivery is armed
    std::vector<SinkEvent::Kind> kinds;
    for (const SinkEvent& event : m_pSink->m_events)
        kinds.push_back(event.kind);
    // Nine events: one file header, two stream headers, three packets, two stream ends and the
    // termination. The second file header, the null header and the null packet were refused and
    // leave no trace.
    EXPECT_EQ(kinds, (std::vector<SinkEvent::Kind>{SinkEvent::FileHeader, SinkEvent::StreamHeader,
                                                   SinkEvent::StreamHeader, SinkEvent::Packet, SinkEvent::Packet,
                                                   SinkEvent::Packet, SinkEvent::StreamDone, SinkEvent::StreamDone,
                                                   SinkEvent::Termination}));
    EXPECT_EQ(m_pSink->PacketTrace(), (std::vector<std::string>{"s0@0", "s1@10", "s0@20"}));
    EXPECT_EQ(NumberOf(m_pSink->m_events[1].header, "Duration"), 7000u);  // filled in
    EXPECT_EQ(NumberOf(m_pSink->m_events[2].header, "Duration"), 5000u);  // its own kept
    // The main thread called RunAll, so every event must carry its id and none the producer's.
    for (const std::thread::id& id : pNoting->m_threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    // Nobody set this name; it was derived from the header's MIME type, "audio/x-encoded".
    EXPECT_TRUE(m_pWriter->Has("Received OnStreamDone for Audio stream from BrennicSDK status=0x00000000"));
    EXPECT_TRUE(m_pWriter->Has("Received OnStreamDone for Unknown stream from BrennicSDK status=0x00000000"));
    pNoting->Release();
}

TEST_F(EncoderSrcInputProxyTest, CloseDeliversEverythingQueuedOnTheClosingThread)
{
    CEncoderSrcInputProxy* pProxy = MakeProxy(m_pSink);
    for (uint32_t t = 0; t < 3; ++t) {
        IQZPacket* pPacket = pipeline_test::NewPacket(m_pContext, 0, t);
        pProxy->OnPacket(QZR_OK, pPacket);
        pPacket->Release();
    }
    // The scheduler has not run, so the three packets can only come from the close itself.
    EXPECT_EQ(pProxy->Close(), QZR_OK);
    EXPECT_EQ(m_pSink->PacketTrace(), (std::vector<std::string>{"s0@0", "s0@1", "s0@2"}));
    EXPECT_EQ(m_pScheduler->Waiting(), 0u);  // the delivery entry is gone
    IQZPacket* pLate = pipeline_test::NewPacket(m_pContext, 0, 9);
    // The close released the sink, and without one nothing can be queued.
    EXPECT_EQ(pProxy->OnPacket(QZR_OK, pLate), QZR_FAIL);  // no sink any more
    pLate->Release();
}

TEST_F(EncoderSrcInputProxyTest, AFailingSinkLosesOneEventAndGetsTheRestLater)
{
    CEncoderSrcInputProxy* pProxy = MakeProxy(m_pSink);
    // From now on the sink records each event but answers with a failure, which ends that round of
    // delivery.
    m_pSink->m_answer = QZR_FAIL;
    for (uint32_t t = 0; t < 3; ++t) {
        IQZPacket* pPacket = pipeline_test::NewPacket(m_pContext, 0, t);
        pProxy->OnPacket(QZR_OK, pPacket);
        pPacket->Release();
    }
    m_pScheduler->RunAll();
    // Two packets are still waiting at this point; with the sink answering QZR_OK the next round
    // brings both.
    m_pSink->m_answer = QZR_OK;
    m_pScheduler->RunAll();
    // The first delivery reached the sink once (and failed); the rest came next time.
    EXPECT_EQ(m_pSink->PacketTrace(), (std::vector<std::string>{"s0@0", "s0@1", "s0@2"}));
    // The trace above already shows that the failed packet was not sent twice. This further round
    // shows that nothing is left in the queue.
    m_pSink->Clear();
    m_pScheduler->RunAll();
    EXPECT_TRUE(m_pSink->m_events.empty());
}

TEST_F(EncoderSrcInputProxyTest, WhileEncodingFromAURLAProducerFarAheadWaitsForADelivery)
{
    // Set before MakeProxy, because the throttle is decided in InitSourceHandler.
    SetCStringPropertyCCF(m_pOptions, "EncodeFromURL", "file:///media/clip.avi", m_pContext);
    CEncoderSrcInputProxy* pProxy = MakeProxy(m_pSink);
    std::mutex mutex;
    std::condition_variable changed;
    uint32_t ulSent = 0;
    std::thread producer([&] {
        // One packet more than the limit: 128 go through and the 129th has to wait.
        for (uint32_t t = 0; t < CEncoderSrcInputProxy::kThrottleLimit + 1; ++t) {
            IQZPacket* pPacket = pipeline_test::NewPacket(m_pContext, 0, t);
            pProxy->OnPacket(QZR_OK, pPacket);
            pPacket->Release();
            // The lock is taken only after OnPacket has returned. Holding it during the call would
            // shut out the main thread while the producer waits.
            std::lock_guard<std::mutex> lock(mutex);
            ++ulSent;
            changed.notify_all();
        }
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The 10 seconds are only an upper bound; the wait ends as soon as 128 packets are in.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return ulSent == 128; }));
        // The 129th is held until the queue is delivered.
        EXPECT_FALSE(changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return ulSent > 128; }));
    }
    // Emptying the queue makes room and lets the waiting producer go on.
    m_pScheduler->RunAll();
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return ulSent == 129; }));
    }
    producer.join();

    // After the termination nobody waits, however far ahead.
    EXPECT_EQ(pProxy->OnTermination(QZR_OK), QZR_OK);
    // These 256 packets come from the same thread that runs the scheduler. If the throttle still
    // held, it would wait for a delivery that only it can make.
    for (uint32_t t = 0; t < 2 * CEncoderSrcInputProxy::kThrottleLimit; ++t) {
        IQZPacket* pPacket = pipeline_test::NewPacket(m_pContext, 0, t);
        pProxy->OnPacket(QZR_OK, pPacket);
        pPacket->Release();
    }
    m_pScheduler->RunAll();
    // 129 + 256 = 385. Packets queued behind the termination are delivered as well, and the one
    // that had to wait is not lost.
    EXPECT_EQ(m_pSink->Count(SinkEvent::Packet), 129u + 2 * CEncoderSrcInputProxy::kThrottleLimit);
}

TEST_F(EncoderSrcInputProxyTest, StreamCountZeroKeepsTheArraysAndALargerOneClearsTheNames)
{
    CEncoderSrcInputProxy* pProxy = MakeProxy(m_pSink);
    pProxy->SetStreamCount(2);
    pProxy->SetStreamName(1, "Video");
    // With two streams the valid indexes are 0 and 1.
    pProxy->SetStreamName(2, "Audio");  // out of range: ignored
    pProxy->SetStreamCount(0);
    EXPECT_STREQ(pProxy->StreamName(1), "Video");
    // Growing from 2 to 3 does not carry anything over, so the name of stream 1 is gone as well.
    pProxy->SetStreamCount(3);
    EXPECT_STREQ(pProxy->StreamName(1), "Unknown");
    pProxy->SetStreamName(2, "Audio");
    EXPECT_STREQ(pProxy->StreamName(2), "Audio");
}

TEST_F(EncoderSrcInputProxyTest, WithoutASchedulerNothingIsHeldOrQueued)
{
    // Takes away the scheduler that the fixture installed, before the proxy is built.
    m_pContext->SetScheduler(nullptr);
    // Built by hand, since MakeProxy expects the set-up to succeed.
    auto* pProxy = new CEncoderSrcInputProxy(m_pContext);
    pProxy->AddRef();
    EXPECT_EQ(pProxy->InitSourceHandler(m_pSink, m_pOptions), QZR_FAIL);
    // The sink was refused above, so there is nowhere to send the event and it is not queued.
    EXPECT_EQ(pProxy->OnTermination(QZR_OK), QZR_FAIL);
    // The constructor stopped before it initialised the queue, so the close has nothing to run and
    // reports a failure.
    EXPECT_EQ(pProxy->Close(), QZR_FAIL);
    pProxy->Release();
    EXPECT_TRUE(m_pSink->m_events.empty());
}

}  // namespace
