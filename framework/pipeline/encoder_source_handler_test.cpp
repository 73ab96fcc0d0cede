/*
 * Drives the encoder stage from upstream as a source would, and checks what a recording sink, a
 * fake scheduler and a log recorder saw. Start() sends the file header and the stream headers;
 * packets, stream ends and the termination follow. Events reach the sink only when a test runs the
 * scheduler or when a termination or Close flushes the stage, so each check has to come after one
 * of these. The last test leaves the stage out and uses real threads to show that waiting on the
 * encoding library's events blocks without using processor time.
 */
#include "framework/pipeline/encoder_source_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>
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

// One input stream for Start(): its MIME type and the numeric properties to put in its header. The
// stream number is not stored here; it is the position in the vector given to Start().
struct EncoderStreamSpec {
    const char* mime;
    std::vector<std::pair<const char*, uint32_t>> numbers;
};

class EncoderSourceHandlerTest : public ::testing::Test {
protected:
    EncoderSourceHandlerTest()
    {
        // Each fake is created with new, so the fixture takes its own reference here and gives it
        // back in the destructor.
        m_pContext->AddRef();
        m_pSink->AddRef();
        m_pScheduler->AddRef();
        m_pWriter->AddRef();
        QZInstallLogWriter(m_pWriter);
        // The scheduler has to be in the context before a proxy is built on it, because the
        // proxy's constructor asks the context for it at once and stays unusable if there is none.
        m_pContext->SetScheduler(m_pScheduler);
        m_pOptions = pipeline_test::NewValues(m_pContext);
        SetCStringPropertyCCF(m_pOptions, "EncodeVideoFormat", "h264", m_pContext);
        IQZSourceHandler* pHandler = nullptr;
        CEncoderSourceHandler::Create(&pHandler, m_pContext);
        // Create hands out the interface, but the tests also call methods of the concrete class,
        // such as GetSampleStartEndTimes and ReceiveMsg, hence the downcast.
        m_pStage = static_cast<CEncoderSourceHandler*>(pHandler);
    }
    ~EncoderSourceHandlerTest() override
    {
        // Closing comes first, while the sink, scheduler and log writer are all still held: it can
        // deliver queued events and write log lines.
        m_pStage->Close();
        m_pStage->Release();
        // The writer is uninstalled before the fixture drops its reference, so that no later log
        // call reaches a released object.
        QZInstallLogWriter(nullptr);
        m_pOptions->Release();
        m_pWriter->Release();
        m_pScheduler->Release();
        m_pSink->Release();
        m_pContext->Release();
    }

    // The answers to the stream headers.
    std::vector<QZRESULT> Start(const std::vector<EncoderStreamSpec>& streams)
    {
        EXPECT_EQ(m_pStage->InitSourceHandler(m_pSink, m_pOptions), QZR_OK);
        // The file header announces exactly as many streams as will follow, so the indexes 0 to
        // size - 1 used below are all in range.
        IQZValues* pFile = pipeline_test::FileHeader(m_pContext, static_cast<uint32_t>(streams.size()));
        EXPECT_EQ(m_pStage->OnFileHeader(QZR_OK, pFile), QZR_OK);
        pFile->Release();
        std::vector<QZRESULT> answers;
        for (size_t i = 0; i < streams.size(); ++i) {
            IQZValues* pHeader = pipeline_test::StreamHeader(m_pContext, static_cast<uint32_t>(i), streams[i].mime);
            // The extra numbers go in before the header is handed over, since the stage looks at
            // the header during OnStreamHeader.
            for (const auto& [name, value] : streams[i].numbers)
                pHeader->SetPropertyULONG32(name, value);
            answers.push_back(m_pStage->OnStreamHeader(QZR_OK, pHeader));
            pHeader->Release();
        }
        return answers;
    }
    // Reduces the recorded events to kind and status, in order of arrival, so that a test can
    // compare the whole sequence in one go and an extra or missing event also shows.
    std::vector<std::pair<SinkEvent::Kind, QZRESULT>> Delivered() const
    {
        std::vector<std::pair<SinkEvent::Kind, QZRESULT>> events;
        for (const SinkEvent& event : m_pSink->m_events)
            events.emplace_back(event.kind, event.status);
        return events;
    }

    TestContext* m_pContext = new TestContext;
    RecordingSink* m_pSink = new RecordingSink;
    FakeScheduler* m_pScheduler = new FakeScheduler;
    RecordingLogWriter* m_pWriter = new RecordingLogWriter;
    IQZValues* m_pOptions = nullptr;
    CEncoderSourceHandler* m_pStage = nullptr;
};

// At 44100 samples per second, 2 channels and 2 bytes per sample this is 176400 bytes per second,
// the rate on which the timing test relies.
const EncoderStreamSpec kStereoL16 = {"audio/L16", {{"SamplesPerSecond", 44100}, {"Channels", 2}, {"Duration", 3000}}};
const EncoderStreamSpec kRawVideo = {"video/X-QZ-I420", {{"Width", 1280}, {"Height", 720}, {"Duration", 3000}}};

TEST_F(EncoderSourceHandlerTest, CompressedStreamsPassThroughTheProxyOnTheSchedulersThread)
{
    EXPECT_EQ(Start({{"video/mp4v-es", {}}, {"audio/mpeg4-generic", {}}}), (std::vector<QZRESULT>{QZR_OK, QZR_OK}));
    // The streams are interleaved, with packet times 0, 40 and 0.
    for (uint16_t unStream : {0, 1, 0}) {
        IQZPacket* pPacket = pipeline_test::NewPacket(m_pContext, unStream, 40u * unStream);
        EXPECT_EQ(m_pStage->OnPacket(QZR_OK, pPacket), QZR_OK);
        pPacket->Release();
    }
    EXPECT_EQ(m_pStage->OnStreamDone(QZR_OK, 1), QZR_OK);
    // All calls so far were accepted but nothing has arrived: the events wait in the queue until
    // the scheduler runs.
    EXPECT_TRUE(m_pSink->m_events.empty());
    m_pScheduler->RunAll();
    using K = SinkEvent;
    EXPECT_EQ(Delivered(), (std::vector<std::pair<K::Kind, QZRESULT>>{{K::FileHeader, QZR_OK}, {K::StreamHeader, QZR_OK},
                                                                       {K::StreamHeader, QZR_OK}, {K::Packet, QZR_OK},
                                                                       {K::Packet, QZR_OK}, {K::Packet, QZR_OK},
                                                                       {K::StreamDone, QZR_OK}}));
    // No scheduler run follows this call, so the termination can only be at the sink below if the
    // stage flushed its queue itself.
    EXPECT_EQ(m_pStage->OnTermination(QZR_OK), QZR_OK);
    EXPECT_EQ(m_pSink->m_events.back().kind, K::Termination);  // delivered by the closing proxy
    // The delivery had armed itself again during RunAll; closing must also take that entry out of
    // the scheduler.
    EXPECT_EQ(m_pScheduler->Waiting(), 0u);
}

TEST_F(EncoderSourceHandlerTest, WithoutAnEncodingLibraryRawStreamsPassThroughWithTheSetUpFailure)
{
    // The status expected downstream on the file header and on the stream header, for one stream
    // sent through a fresh stage.
    struct Case {
        const char* title;
        EncoderStreamSpec stream;
        QZRESULT fileStatus;
        QZRESULT headerStatus;
    };
    const Case cases[] = {
        {"raw stereo audio", kStereoL16, QZR_FAIL, QZR_UNEXPECTED},
        {"raw video", kRawVideo, QZR_FAIL, QZR_UNEXPECTED},
        {"three channels", {"audio/L16", {{"Channels", 3}}}, QZR_OK, QZR_OK},
        {"16-bit RGB", {"video/X-QZ-RGB", {{"Width", 320}, {"Height", 240}, {"BitsPerPixel", 16}}}, QZR_OK, QZR_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A stage carries one presentation, so each case gets a new one. The sink is cleared after
        // the close, so that anything still delivered by the old stage does not count for the next
        // case.
        m_pStage->Close();
        m_pStage->Release();
        m_pSink->Clear();
        IQZSourceHandler* pHandler = nullptr;
        CEncoderSourceHandler::Create(&pHandler, m_pContext);
        m_pStage = static_cast<CEncoderSourceHandler*>(pHandler);

        // The proxy took the header either way; the failure travels downstream with it.
        EXPECT_EQ(Start({c.stream}).at(0), QZR_OK);
        IQZPacket* pPacket = pipeline_test::NewPacket(m_pContext, 0, 40);
        EXPECT_EQ(m_pStage->OnPacket(QZR_OK, pPacket), QZR_OK);
        pPacket->Release();
        // The termination flushes the queue, which is why the four events can be checked without
        // running the scheduler.
        EXPECT_EQ(m_pStage->OnTermination(QZR_OK), QZR_OK);
        using K = SinkEvent;
        EXPECT_EQ(Delivered(), (std::vector<std::pair<K::Kind, QZRESULT>>{{K::FileHeader, c.fileStatus},
                                                                           {K::StreamHeader, c.headerStatus},
                                                                           {K::Packet, QZR_OK},
                                                                           {K::Termination, QZR_OK}}));
        // With a failed status the file header arrives as a null pointer; with QZR_OK the header
        // itself must be there.
        EXPECT_EQ(m_pSink->m_events[0].header == nullptr, c.fileStatus != QZR_OK);
        EXPECT_EQ(NumberOf(m_pSink->m_events[1].header, "StreamNumber"), 0u);
    }
}

TEST_F(EncoderSourceHandlerTest, HeadersItCannotPlaceTurnThePresentationToPassThrough)
{
    ASSERT_EQ(m_pStage->InitSourceHandler(m_pSink, m_pOptions), QZR_OK);
    IQZValues* pEmpty = pipeline_test::FileHeader(m_pContext, 0);
    // A header that announces no streams is refused and does not reach the sink. The stage still
    // accepts a proper file header afterwards.
    EXPECT_EQ(m_pStage->OnFileHeader(QZR_OK, pEmpty), QZR_UNEXPECTED);
    pEmpty->Release();
    IQZValues* pFile = pipeline_test::FileHeader(m_pContext, 2);
    EXPECT_EQ(m_pStage->OnFileHeader(QZR_OK, pFile), QZR_OK);
    pFile->Release();
    // With 2 streams announced the valid numbers are 0 and 1, so 2 is the first one out of range.
    IQZValues* pBeyond = pipeline_test::StreamHeader(m_pContext, 2, "audio/L16");
    EXPECT_EQ(m_pStage->OnStreamHeader(QZR_OK, pBeyond), QZR_OK);  // the proxy took it
    pBeyond->Release();
    m_pScheduler->RunAll();
    using K = SinkEvent;
    EXPECT_EQ(Delivered(),
              (std::vector<std::pair<K::Kind, QZRESULT>>{{K::FileHeader, QZR_FAIL}, {K::StreamHeader, QZR_FAIL}}));
    // A sink is required on every call, even on a stage that was set up before.
    EXPECT_EQ(m_pStage->InitSourceHandler(nullptr, m_pOptions), QZR_INVALID_PARAMETER);
}

TEST_F(EncoderSourceHandlerTest, RawAudioIsTimedByTheAmountHandedOver)
{
    Start({kStereoL16});
    std::vector<std::pair<int64_t, int64_t>> times;
    for (int i = 0; i < 12; ++i) {
        // 17640 bytes at 176400 bytes per second last 100 ms. The packet's own time, 9999, is
        // deliberately far off, so that using it would fail the check.
        IQZPacket* pPacket = pipeline_test::NewPacket(m_pContext, 0, 9999, 17640);  // 100 ms of audio
        // Starting from -1 makes an output the stage left unset show up, as 0 is a valid start
        // time.
        int64_t llStart = -1;
        int64_t llEnd = -1;
        ASSERT_EQ(m_pStage->GetSampleStartEndTimes(pPacket, llStart, llEnd), QZR_OK);
        pPacket->Release();
        times.emplace_back(llStart, llEnd);
    }
    // Packet 3, for example, must run from 300 to 400. Each end is the next start, so the running
    // total may neither drift nor leave gaps over the 12 packets.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(times[i], (std::pair<int64_t, int64_t>{100 * i, 100 * (i + 1)})) << i;
    // Only stream 0 was announced, so there is no audio format from which to time a packet of
    // stream 1.
    IQZPacket* pOther = pipeline_test::NewPacket(m_pContext, 1, 0);
    int64_t llStart = 0;
    int64_t llEnd = 0;
    EXPECT_EQ(m_pStage->GetSampleStartEndTimes(pOther, llStart, llEnd), QZR_FAIL);
    pOther->Release();
}

TEST_F(EncoderSourceHandlerTest, OptionsGiveBitRatesPictureSizeAndSampleDepth)
{
    // The options are set before Start(), which hands them to the stage in InitSourceHandler.
    m_pOptions->SetPropertyULONG32("MinOutputBitsPerSample", 8);
    m_pOptions->SetPropertyULONG32("EncodeAudioRate", 64000);
    m_pOptions->SetPropertyULONG32("EncodeVideoRate", 300000);
    m_pOptions->SetPropertyULONG32("EncodeVideoWidth", 640);
    m_pOptions->SetPropertyULONG32("EncodeVideoHeight", 480);
    m_pOptions->SetPropertyULONG32("EncodeVideoAspectRatio", 1);
    Start({kStereoL16, kRawVideo});
    // The stage writes back into the caller's options: the 8 asked for above has become 16.
    EXPECT_EQ(NumberOf(m_pOptions, "MinOutputBitsPerSample"), 16u);
    uint32_t ulAverage = 0;
    uint32_t ulMaximum = 0;
    ASSERT_EQ(m_pStage->GetDesiredEncodedBitrates(ulAverage, ulMaximum), QZR_OK);
    // The sum of both streams: 64000 + 300000 = 364000. The same figure serves as average and
    // maximum.
    EXPECT_EQ(ulAverage, 364000u);
    EXPECT_EQ(ulMaximum, 364000u);
    uint32_t ulWidth = 0;
    uint32_t ulHeight = 0;
    bool bResize = false;
    ASSERT_EQ(m_pStage->GetDesiredEncodedVideoDimensions(ulWidth, ulHeight, bResize), QZR_OK);
    EXPECT_EQ(ulWidth, 640u);
    // Keeping the shape of 1280x720 at a width of 640 gives 640 * 720 / 1280 = 360 rather than the
    // 480 asked for; the expected 352 is the multiple of 16 just below that.
    EXPECT_EQ(ulHeight, 352u);
    EXPECT_TRUE(bResize);
}

TEST_F(EncoderSourceHandlerTest, LibraryMessagesAreLoggedOnOneLine)
{
    // The line break and the space after it must come out as a single space, and the trailing
    // newline must go.
    m_pStage->ReceiveMsg("lib", QZLOG_LEVEL1, 0, "", 0, 0, "encoding\r\n pass 1\n", "");
    // Queue size reports are dropped instead of logged, and the null message after this one must
    // be tolerated.
    m_pStage->ReceiveMsg("lib", QZLOG_LEVEL1, 0, "", 0, 0, "Audio pin current queue size 12", "");
    m_pStage->ReceiveMsg("lib", QZLOG_LEVEL1, 0, "", 0, 0, nullptr, "");
    EXPECT_TRUE(m_pWriter->Has("BrennicSDK: encoding pass 1"));
    EXPECT_FALSE(m_pWriter->Has("queue size"));
}

// Processor time used by the calling thread alone. Time spent blocked does not count, which is
// what tells a sleeping waiter from a spinning one.
double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

TEST(BrennicEventSinkTest, WaitersBlockWithoutSpinningUntilTheLibraryReports)
{
    auto* pContext = new TestContext;
    pContext->AddRef();
    auto* pWriter = new RecordingLogWriter;
    pWriter->AddRef();
    QZInstallLogWriter(pWriter);
    auto* pSink = new CBrennicEventSink;
    pSink->AddRef();
    // An event that comes before Init is answered with QZR_OK but leaves no trace, so Started()
    // must still be false.
    EXPECT_EQ(pSink->HandleEvent(eEventEncodingStarted, nullptr, nullptr, nullptr), QZR_OK);  // before Init: ignored
    EXPECT_FALSE(pSink->Started());
    ASSERT_EQ(pSink->Init(pContext), QZR_OK);

    std::mutex mutex;
    std::condition_variable changed;
    bool bStarted = false;
    bool bFinished = false;
    double cpu = -1;
    std::thread waiter([&] {
        // Taken inside the waiter's own thread, because the clock is per thread.
        const double before = ThreadCpuSeconds();
        pSink->WaitUntilStarted();
        {
            // The flag changes under the mutex, so the main thread cannot miss the notification
            // between testing its predicate and going to sleep.
            std::lock_guard<std::mutex> lock(mutex);
            bStarted = true;
            changed.notify_all();
        }
        pSink->WaitUntilFinished();
        std::lock_guard<std::mutex> lock(mutex);
        // Measured before bFinished is set, so the figure covers both waits.
        cpu = ThreadCpuSeconds() - before;
        bFinished = true;
        changed.notify_all();
    });
    // The event is raised on a separate thread, so the waiter has to be woken across threads.
    std::thread library([&] { pSink->HandleEvent(eEventEncodingStarted, nullptr, nullptr, nullptr); });
    library.join();
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The 10 seconds only bound a lost wake-up; normally this returns at once.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return bStarted; }));
        // The library stalls before its end: the waiter stays blocked.
        EXPECT_FALSE(changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return bFinished; }));
    }
    std::thread ending([&] {
        pSink->HandleEvent(eEventDestinationStarted, nullptr, nullptr, nullptr);
        // A value with no name of its own, to reach the branch that logs an unknown event. It must
        // not disturb the events after it.
        pSink->HandleEvent(static_cast<EQZTEvent>(1100), nullptr, nullptr, nullptr);
        pSink->HandleEvent(eEventDestinationFinished, nullptr, nullptr, nullptr);
        pSink->HandleEvent(eEventEncodingFinished, nullptr, nullptr, nullptr);
    });
    ending.join();
    // After this join cpu can be read without the mutex.
    waiter.join();
    EXPECT_TRUE(pSink->Finished());
    // The stall lasts 300 ms, so a spinning waiter would use about 0.3 s, well over the limit of
    // 0.1 s.
    EXPECT_LT(cpu, 0.1);  // a spinning waiter would have burnt the whole stall
    EXPECT_TRUE(pWriter->Has("Brennic SDK: Encode Started"));
    EXPECT_TRUE(pWriter->Has("Brennic SDK: Destination Started"));
    EXPECT_TRUE(pWriter->Has("Brennic SDK: Unknown event received"));
    EXPECT_TRUE(pWriter->Has("Brennic SDK: Destination Finished"));
    EXPECT_TRUE(pWriter->Has("Brennic SDK: Encode Finished"));
    // The event sink goes first, then the writer is uninstalled and released, and the context it
    // was initialised with goes last.
    pSink->Release();
    QZInstallLogWriter(nullptr);
    pWriter->Release();
    pContext->Release();
}

}  // namespace
