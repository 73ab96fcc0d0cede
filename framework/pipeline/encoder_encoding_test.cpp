// The encoder stage with an encoding library handed in through the context: what it builds,
// what it feeds the pins, and how the encoded presentation comes out of its proxy.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/pipeline/encoder_source_handler.h"
#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/pipeline/source_transfer_port.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/registry_test_fakes.h"
#include "tests/support/pipeline/encoding_sdk_fake.h"

namespace {

using encoding_sdk_fake::FakeEncodingLibrary;
using encoding_sdk_fake::LibraryContext;
using pipeline_test::NumberOf;
using pipeline_test::RecordingLogWriter;
using pipeline_test::RecordingSink;
using pipeline_test::SinkEvent;
using pipeline_test::TestContext;
using registry_test::FakeScheduler;

// Runs the encoder stage against a fake encoding library that records the calls made to it. The
// stage sees m_pContext, which joins the plain test context with the library; packets and headers
// are made with m_pInner. Options have to be changed before Start, because the set-up reads them
// there. Tests that need a fresh library replace m_pLibrary, m_pContext and m_pStage, and the
// destructor cleans up whichever set is current.
class EncoderEncodingTest : public ::testing::Test {
protected:
    EncoderEncodingTest()
    {
        m_pInner->AddRef();
        m_pInner->SetScheduler(m_pScheduler);
        m_pLibrary = new FakeEncodingLibrary(m_pInner);
        m_pLibrary->AddRef();
        m_pContext = new LibraryContext(m_pInner, m_pLibrary);
        m_pContext->AddRef();
        m_pSink->AddRef();
        m_pWriter->AddRef();
        // The log writer is installed for the whole process, so the destructor takes it out again
        // before releasing it.
        QZInstallLogWriter(m_pWriter);
        m_pOptions = pipeline_test::NewValues(m_pInner);
        SetText("EncodeVideoFormat", "h264");
        SetText("EncodeAudioFormat", "ewac");
        // Together the two rates make 400000, the figure the tests expect as the audience's bit
        // rate.
        m_pOptions->SetPropertyULONG32("EncodeAudioRate", 100000);
        m_pOptions->SetPropertyULONG32("EncodeVideoRate", 300000);
        IQZSourceHandler* pHandler = nullptr;
        CEncoderSourceHandler::Create(&pHandler, m_pContext);
        // The tests keep the concrete class, and with it the reference that Create gave out.
        m_pStage = static_cast<CEncoderSourceHandler*>(pHandler);
    }
    ~EncoderEncodingTest() override
    {
        // The stage is closed and released first. Then the library is waited for, so that its work
        // has ended before the log writer, the sink and the contexts it may use go away.
        m_pStage->Close();
        m_pStage->Release();
        m_pLibrary->WaitUntilDoneIfStarted();
        QZInstallLogWriter(nullptr);
        m_pOptions->Release();
        m_pWriter->Release();
        m_pSink->Release();
        m_pContext->Release();
        m_pLibrary->Release();
        m_pInner->Release();
    }
    void SetText(const char* pszName, const char* pszValue) { SetCStringPropertyCCF(m_pOptions, pszName, pszValue, m_pInner); }

    // Raw stereo audio at 44100 and, unless left out, raw video of the given size at 10 frames a second.
    void Start(uint32_t ulWidth = 320, uint32_t ulHeight = 240, bool bVideo = true)
    {
        ASSERT_EQ(m_pStage->InitSourceHandler(m_pSink, m_pOptions), QZR_OK);
        // The announced stream count has to match the headers that follow, so it drops to 1
        // without video.
        IQZValues* pFile = pipeline_test::FileHeader(m_pInner, bVideo ? 2 : 1);
        ASSERT_EQ(m_pStage->OnFileHeader(QZR_OK, pFile), QZR_OK);
        pFile->Release();
        IQZValues* pAudio = pipeline_test::StreamHeader(m_pInner, 0, "audio/L16");
        pAudio->SetPropertyULONG32("SamplesPerSecond", 44100);
        pAudio->SetPropertyULONG32("Channels", 2);
        pAudio->SetPropertyULONG32("Duration", 3000);
        // The answers are collected and not asserted, because some tests make the set-up fail and
        // look at the outcome themselves.
        m_answers.push_back(m_pStage->OnStreamHeader(QZR_OK, pAudio));
        pAudio->Release();
        if (!bVideo)
            return;
        IQZValues* pVideo = pipeline_test::StreamHeader(m_pInner, 1, "video/X-QZ-I420");
        pVideo->SetPropertyULONG32("Width", ulWidth);
        pVideo->SetPropertyULONG32("Height", ulHeight);
        // The rate is given per million seconds: 10 * 1000000 stands for 10 frames a second, seen
        // again as videoPin.frameRate=10.000000.
        pVideo->SetPropertyULONG32("FramesPerMSecond", 10000000);
        pVideo->SetPropertyULONG32("Duration", 3000);
        m_answers.push_back(m_pStage->OnStreamHeader(QZR_OK, pVideo));
        pVideo->Release();
    }
    // Makes a packet, offers it to the stage and gives back the stage's answer. The test's
    // reference ends here, so a packet that has to live longer must be held by its receiver.
    QZRESULT Send(uint16_t unStream, uint32_t ulTime, uint32_t ulSize, bool bLost = false)
    {
        IQZPacket* pPacket = pipeline_test::NewPacket(m_pInner, unStream, ulTime, ulSize, bLost);
        const QZRESULT res = m_pStage->OnPacket(QZR_OK, pPacket);
        pPacket->Release();
        return res;
    }

    // The initialisers run before the constructor's body, which then takes a reference to the
    // context, the sink and the writer.
    TestContext* m_pInner = new TestContext;
    FakeScheduler* m_pScheduler = new FakeScheduler;
    FakeEncodingLibrary* m_pLibrary = nullptr;
    LibraryContext* m_pContext = nullptr;
    RecordingSink* m_pSink = new RecordingSink;
    RecordingLogWriter* m_pWriter = new RecordingLogWriter;
    IQZValues* m_pOptions = nullptr;
    CEncoderSourceHandler* m_pStage = nullptr;
    std::vector<QZRESULT> m_answers;
};

using Times = std::pair<int64_t, int64_t>;
// Puts a sample's start and end in a pair, so that one comparison checks both and a failure prints
// both.
Times Span(const encoding_sdk_fake::SubmittedSample& sample)
{
    return {sample.start, sample.end};
}
Times Span(int64_t llStart, int64_t llEnd)
{
    return {llStart, llEnd};
}

TEST_F(EncoderEncodingTest, RawStreamsAreEncodedAndTheOutputComesThroughTheProxy)
{
    Start();
    EXPECT_EQ(m_answers, (std::vector<QZRESULT>{QZR_OK, QZR_OK}));
    const char* expected[] = {
        "bag.pluginType=mediaSinkInput", "bag.isRealTime=0", "job.input=set",
        "audioPin.enabled=1", "audioPin.sampleRate=44100", "audioPin.sampleFormat=1033", "audioPin.channelFormat=6",
        "videoPin.enabled=1", "videoPin.colorFormat=24", "videoPin.frameSize=320x240", "videoPin.frameRate=10.000000",
        "input.duration=object", "job.output=added", "bag.pluginType=packetsourceDestination",
        "bag.pluginName=tq-destination-packetsource", "output.child", "packetSource.sink=set", "output.profile=set",
        "profile.audioMode=music", "profile.videoMode=normal", "profile.outputWidth=320", "profile.outputHeight=240",
        "audience.avgBitrate=400000", "audience.maxBitrate=400000", "audience.name=dtdrive_custom_audience",
        "bag.pluginType=audioStream", "bag.pluginName=tq-audiocodec-auvela", "config.encodingType=cbr",
        "config.codecName=ewac", "config.codecFlavor=1", "config.allowFragmentation=0",
        "bag.pluginType=videoStream", "bag.pluginName=qz-h264-encoder", "config.codecName=h264",
        "audience.child", "profile.child", "job.begin"};
    // This checks that each line was recorded, not the order of the lines.
    for (const char* line : expected)
        EXPECT_TRUE(m_pLibrary->Recorded(line)) << line;
    // The output has the size of the input, so no resize filter is expected.
    EXPECT_FALSE(m_pLibrary->Recorded("build prefilter"));

    // At 44100 stereo samples of 16 bits a second, 17640 bytes last 17640 / 176400 s = 100 ms. The
    // packet's own time of 5000 does not show in the result: the audio samples run from 0 to 100
    // and from 100 to 200.
    EXPECT_EQ(Send(0, 5000, 17640), QZR_OK);
    EXPECT_EQ(Send(1, 0, 100), QZR_OK);
    EXPECT_EQ(Send(0, 5000, 17640), QZR_OK);
    // Video keeps the packet's time, and the sample is given a length of 1 ms: 100 to 101.
    EXPECT_EQ(Send(1, 100, 100), QZR_OK);
    EXPECT_EQ(Send(0, 0, 0, true), QZR_UNEXPECTED);  // a lost packet is not encoded
    EXPECT_EQ(m_pStage->OnStreamDone(QZR_OK, 0), QZR_OK);
    EXPECT_EQ(m_pStage->OnStreamDone(QZR_OK, 1), QZR_OK);

    // Termination waits for the library's end, then the proxy delivers the rest.
    EXPECT_EQ(m_pStage->OnTermination(QZR_OK), QZR_OK);
    const std::vector<encoding_sdk_fake::SubmittedSample> samples = m_pLibrary->Samples();
    // Four media samples and one closing sample for each of the two streams; the lost packet added
    // none.
    ASSERT_EQ(samples.size(), 6u);
    EXPECT_EQ(Span(samples[0]), Span(0, 100));
    EXPECT_EQ(Span(samples[2]), Span(100, 200));
    EXPECT_EQ(Span(samples[3]), Span(100, 101));
    // The closing samples carry flag 4 and have no length. They sit at the end of their stream,
    // 200 for the audio and 101 for the video.
    EXPECT_EQ(samples[4].flags, 4u);
    EXPECT_EQ(Span(samples[4]), Span(200, 200));
    EXPECT_EQ(samples[5].flags, 4u);
    EXPECT_EQ(Span(samples[5]), Span(101, 101));

    std::vector<SinkEvent::Kind> kinds;
    for (const SinkEvent& event : m_pSink->m_events)
        kinds.push_back(event.kind);
    using K = SinkEvent;
    // Both stream headers come before the first packet, and the termination follows both stream
    // ends.
    EXPECT_EQ(kinds, (std::vector<K::Kind>{K::FileHeader, K::StreamHeader, K::StreamHeader, K::Packet, K::Packet,
                                           K::Packet, K::Packet, K::StreamDone, K::StreamDone, K::Termination}));
    EXPECT_EQ(NumberOf(m_pSink->m_events[1].header, "Duration"), 3000u);
    // The times are those of the submitted samples, so the audio starts at 0 in spite of the 5000
    // on its packets.
    EXPECT_EQ(m_pSink->PacketTrace(), (std::vector<std::string>{"s0@0", "s1@0", "s0@100", "s1@100"}));
    EXPECT_EQ(m_pSink->m_events.back().status, QZR_OK);
}

TEST_F(EncoderEncodingTest, AnotherTerminationStatusCancelsTheJob)
{
    Start();
    // The stage itself answers QZR_OK, while the sink is told QZR_CANCELLED and not the
    // QZR_CORRUPT_FILE that was passed in.
    EXPECT_EQ(m_pStage->OnTermination(QZR_CORRUPT_FILE), QZR_OK);
    EXPECT_TRUE(m_pLibrary->Recorded("job.cancel"));
    ASSERT_FALSE(m_pSink->m_events.empty());
    EXPECT_EQ(m_pSink->m_events.back().kind, SinkEvent::Termination);
    EXPECT_EQ(m_pSink->m_events.back().status, QZR_CANCELLED);
}

// The processor time used by the calling thread, in seconds. A blocked thread adds nothing to it,
// which is how waiting is told from spinning; both readings must be taken on the thread being
// measured.
double ThreadCpu()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // For example, 2 s and 500000000 ns give 2.5.
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

TEST_F(EncoderEncodingTest, TerminationBlocksWithoutSpinningWhileTheLibraryHoldsItsEnd)
{
    Start(320, 240, false);
    // Set before the termination is sent, so that the library cannot finish before the wait
    // begins.
    m_pLibrary->HoldEnd();
    EXPECT_EQ(m_pStage->OnStreamDone(QZR_OK, 0), QZR_OK);
    // Guards bReturned and cpu, which the terminating thread writes while the test thread waits.
    std::mutex mutex;
    std::condition_variable changed;
    bool bReturned = false;
    double cpu = -1;
    // The termination blocks its caller, so it gets a thread of its own and the test stays free to
    // release the library.
    std::thread terminator([&] {
        const double before = ThreadCpu();
        m_pStage->OnTermination(QZR_OK);
        std::lock_guard<std::mutex> lock(mutex);
        cpu = ThreadCpu() - before;
        bReturned = true;
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // wait_for gives the predicate's value at the timeout, so false means that OnTermination
        // was still blocked after 300 ms. The predicate also absorbs spurious wake-ups.
        EXPECT_FALSE(changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return bReturned; }));
    }
    // This has to come before the join: the terminating thread does not return while the end is
    // held.
    m_pLibrary->ReleaseEnd();
    terminator.join();
    // Busy waiting through the 300 ms would use about 0.3 s of processor time, well above this
    // limit. The join makes it sound to read cpu without the lock.
    EXPECT_LT(cpu, 0.1);
    EXPECT_EQ(m_pSink->m_events.back().kind, SinkEvent::Termination);
}

TEST_F(EncoderEncodingTest, AFailingSetUpStepTurnsThePresentationToPassThrough)
{
    struct Case {
        const char* step;
        QZRESULT status;
    };
    // The steps range from creating the job to starting it, so the fall-back is tried from an
    // early failure as well as from the last one.
    const Case cases[] = {{"CreateObject:job", QZR_FAIL},      {"BuildObject:input", QZR_FAIL},
                          {"BuildObject:destination", QZR_FAIL}, {"BuildObject:audience", QZR_FAIL},
                          {"profile.audioMode", QZR_FAIL},     {"BeginEncode", QZR_FAIL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // A round gets a new library, context and stage, since a failing step and the recorded
        // calls belong to the library. The sink is kept and cleared, and the last round's objects
        // are left to the fixture's destructor.
        m_pStage->Close();
        m_pStage->Release();
        m_pSink->Clear();
        m_answers.clear();
        m_pLibrary->Release();
        m_pContext->Release();
        m_pLibrary = new FakeEncodingLibrary(m_pInner);
        m_pLibrary->AddRef();
        m_pContext = new LibraryContext(m_pInner, m_pLibrary);
        m_pContext->AddRef();
        IQZSourceHandler* pHandler = nullptr;
        CEncoderSourceHandler::Create(&pHandler, m_pContext);
        m_pStage = static_cast<CEncoderSourceHandler*>(pHandler);
        // Has to be set before Start, whose header calls run the set-up.
        m_pLibrary->FailStep(c.step);
        Start();
        EXPECT_EQ(Send(0, 0, 16), QZR_OK);  // passed through
        m_pScheduler->RunAll();
        // What the sink gets is a failed file header, then the header of stream 1 with the status
        // of the failed step, and then the packet, unencoded.
        ASSERT_GE(m_pSink->m_events.size(), 3u);
        EXPECT_EQ(m_pSink->m_events[0].kind, SinkEvent::FileHeader);
        EXPECT_EQ(m_pSink->m_events[0].status, QZR_FAIL);
        EXPECT_EQ(m_pSink->m_events[1].status, c.status);
        EXPECT_EQ(NumberOf(m_pSink->m_events[1].header, "StreamNumber"), 1u);
        EXPECT_EQ(m_pSink->m_events[2].kind, SinkEvent::Packet);
        // Reads as: job.begin may be on record in the BeginEncode case alone. In that case the
        // second operand is false, and the check passes whether or not the call was recorded.
        EXPECT_FALSE(m_pLibrary->Recorded("job.begin") && std::string(c.step) != "BeginEncode");
    }
}

TEST_F(EncoderEncodingTest, AResizeBuildsThePreFilterAndItsFailureIsLogged)
{
    // The wanted size differs from the 1280x720 passed to Start, which is what calls for the
    // resize filter.
    m_pOptions->SetPropertyULONG32("EncodeVideoWidth", 640);
    m_pOptions->SetPropertyULONG32("EncodeVideoHeight", 480);
    m_pOptions->SetPropertyULONG32("EncodeVideoPreserveAspectRatio", 1);
    SetText("DSVideoFilter", "deinterlace");
    // Only the filter's construction fails. The test shows that this is logged and that the filter
    // had been asked for with its options.
    m_pLibrary->FailStep("BuildObject:prefilter");
    Start(1280, 720);
    EXPECT_TRUE(m_pLibrary->Recorded("bag.DSVideoFilter=deinterlace"));
    EXPECT_TRUE(m_pLibrary->Recorded("bag.pluginType=videoResizePrefilter"));
    EXPECT_TRUE(m_pLibrary->Recorded("bag.pluginName=tq-prefilter-videoresize"));
    EXPECT_TRUE(m_pWriter->Has("FAILED to build video resizer prefilter - is videoresizer.dll present?"));
    EXPECT_EQ(m_answers.back(), QZR_OK);  // taken by the proxy, with the failure
}

TEST_F(EncoderEncodingTest, AnAudioRateBelowTheFlavoursIsRefused)
{
    // The rate is tried with the vbrf interleave format. The refusal reaches the sink as the
    // status of its second event, after the file header.
    m_pOptions->SetPropertyULONG32("EncodeAudioRate", 15999);
    SetText("EncodeAudioIleaveFormat", "vbrf");
    Start(320, 240, false);
    m_pScheduler->RunAll();
    // Two events and no more: the file header and the answer for the single audio stream.
    ASSERT_EQ(m_pSink->m_events.size(), 2u);
    EXPECT_EQ(m_pSink->m_events[1].status, QZR_INVALID_PARAMETER);
}

TEST_F(EncoderEncodingTest, EncodingFromAFileNamesItWithoutTheScheme)
{
    SetText("EncodeFromURL", "FILE:///media/clip.avi");
    Start(320, 240, false);
    EXPECT_TRUE(m_pLibrary->Recorded("bag.pluginType=avFileInput"));
    EXPECT_TRUE(m_pLibrary->Recorded("bag.filename=/media/clip.avi"));
    EXPECT_EQ(Send(0, 0, 16), QZR_UNEXPECTED);  // the library reads the file itself
}

// The chain's view: the encoded output leaves through the proxy and a transfer port and
// reaches the next stage on the scheduler's thread, the termination after the last packet.
TEST_F(EncoderEncodingTest, EncodedOutputReachesTheNextStageThroughATransferPort)
{
    // This sink stands for the next stage and is used in place of m_pSink.
    auto* pNext = new RecordingSink;
    pNext->AddRef();
    IQZSourceInput* pEntry = nullptr;
    // The port gets the stage, the options and the next sink, so Start with its own
    // InitSourceHandler call is not used here.
    ASSERT_EQ(CSourceTransferPort::Create(&pEntry, m_pStage, m_pOptions, pNext, m_pContext), QZR_OK);
    IQZValues* pFile = pipeline_test::FileHeader(m_pInner, 1);
    pEntry->OnFileHeader(QZR_OK, pFile);
    pFile->Release();
    IQZValues* pAudio = pipeline_test::StreamHeader(m_pInner, 0, "audio/L8");
    pAudio->SetPropertyULONG32("SamplesPerSecond", 8000);
    pEntry->OnStreamHeader(QZR_OK, pAudio);
    pAudio->Release();
    for (int i = 0; i < 5; ++i) {
        // The packets are all stamped 0, yet they come out at 0, 100, 200, 300 and 400: the
        // audio's times follow from the amount of data.
        IQZPacket* pPacket = pipeline_test::NewPacket(m_pInner, 0, 0, 800);  // 100 ms at 8000 bytes a second
        EXPECT_EQ(pEntry->OnPacket(QZR_OK, pPacket), QZR_OK);
        pPacket->Release();
        // Runs the port's queued delivery, so that a packet has gone on to the stage before the
        // next one is offered.
        m_pScheduler->RunAll();
    }
    pEntry->OnStreamDone(QZR_OK, 0);
    pEntry->OnTermination(QZR_OK);
    // Delivery can queue more work, so this goes on until a turn runs nothing, with 100 turns as
    // the limit.
    for (int turn = 0; turn < 100 && m_pScheduler->RunAll() != 0; ++turn) {
    }
    // Separates a finished chain from one that merely ran into the limit of turns.
    EXPECT_EQ(m_pScheduler->Waiting(), 0u);
    EXPECT_EQ(pNext->PacketTrace(), (std::vector<std::string>{"s0@0", "s0@100", "s0@200", "s0@300", "s0@400"}));
    for (const SinkEvent* event : pNext->Of(SinkEvent::Packet)) {
        IQZBuffer* pBuffer = event->packet->GetBuffer();
        // One byte more than the 800 sent in, with the 'E' checked below at the front.
        EXPECT_EQ(pBuffer->GetSize(), 801u);
        EXPECT_EQ(pBuffer->GetBuffer()[0], 'E');  // the library's output, not the input
        pBuffer->Release();
    }
    ASSERT_FALSE(pNext->m_events.empty());
    EXPECT_EQ(pNext->m_events.back().kind, SinkEvent::Termination);
    EXPECT_EQ(pNext->m_events.back().status, QZR_OK);
    EXPECT_EQ(pNext->Count(SinkEvent::Termination), 1u);
    EXPECT_EQ(pNext->Count(SinkEvent::StreamDone), 1u);
    // The port goes before the sink it delivers to.
    pEntry->Release();
    pNext->Release();
}

TEST_F(EncoderEncodingTest, AFileInputReportsWhatItHolds)
{
    // The report is what the library says about the file, and resize tells whether the set-up
    // should get as far as the video filter and video encoder.
    struct Case {
        const char* title;
        std::map<std::string, std::string> report;
        QZRESULT headerStatus;
        bool resize;
    };
    const Case cases[] = {
        {"audio and video", {{"hasAudio", "1"}, {"hasVideo", "1"}, {"inputWidth", "1280"}, {"inputHeight", "720"}},
         QZR_FAIL, true},  // the library then fails to start: it has no pins
        {"a missing part", {{"hasAudio", "1"}, {"hasVideo", "0"}, {"Status", "InvalidStream"}}, QZR_FAIL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A fresh library is needed for a round, because its record of calls would otherwise still
        // hold the lines of the round before. The options object is kept, and the same values are
        // written to it again.
        m_pStage->Close();
        m_pStage->Release();
        m_pSink->Clear();
        m_answers.clear();
        m_pLibrary->Release();
        m_pContext->Release();
        m_pLibrary = new FakeEncodingLibrary(m_pInner);
        m_pLibrary->AddRef();
        m_pContext = new LibraryContext(m_pInner, m_pLibrary);
        m_pContext->AddRef();
        IQZSourceHandler* pHandler = nullptr;
        CEncoderSourceHandler::Create(&pHandler, m_pContext);
        m_pStage = static_cast<CEncoderSourceHandler*>(pHandler);
        // The report has to be in place before Start, when the stage asks the library about the
        // file.
        m_pLibrary->SetInputReport({c.report, 5000});
        // Both cases end in QZR_FAIL, so the status does not tell them apart; the recorded
        // building steps below do.
        m_pLibrary->FailStep("BeginEncode");
        SetText("EncodeFromURL", "file:///media/clip.avi");
        m_pOptions->SetPropertyULONG32("EncodeVideoWidth", 640);
        m_pOptions->SetPropertyULONG32("EncodeVideoHeight", 480);
        // No raw video stream is announced: in the first case the picture comes from the file
        // named in the options.
        Start(320, 240, false);
        m_pScheduler->RunAll();
        ASSERT_EQ(m_pSink->m_events.size(), 2u);
        EXPECT_EQ(m_pSink->m_events[1].status, c.headerStatus);
        // A reported 1280x720 against the wanted 640x480 brings in the resize filter and then the
        // video encoder. With "InvalidStream" and no video neither is built, so the three checks
        // share one flag.
        EXPECT_EQ(m_pLibrary->Recorded("bag.pluginType=videoResizePrefilter"), c.resize);
        EXPECT_EQ(m_pLibrary->Recorded("prefilter.videoResizeWidth=640"), c.resize);
        EXPECT_EQ(m_pLibrary->Recorded("bag.pluginName=qz-h264-encoder"), c.resize);
    }
}

TEST_F(EncoderEncodingTest, AStreamThatCannotBeEncodedPassesBesideTheEncodedOne)
{
    // Start would announce sound and video, so the headers are sent by hand to pair the audio with
    // a text stream.
    ASSERT_EQ(m_pStage->InitSourceHandler(m_pSink, m_pOptions), QZR_OK);
    IQZValues* pFile = pipeline_test::FileHeader(m_pInner, 2);
    m_pStage->OnFileHeader(QZR_OK, pFile);
    pFile->Release();
    IQZValues* pAudio = pipeline_test::StreamHeader(m_pInner, 0, "audio/L16");
    IQZValues* pText = pipeline_test::StreamHeader(m_pInner, 1, "text/x-subtitles");
    EXPECT_EQ(m_pStage->OnStreamHeader(QZR_OK, pAudio), QZR_OK);
    // The stage accepts a type it cannot encode, because the stream goes around the encoder.
    EXPECT_EQ(m_pStage->OnStreamHeader(QZR_OK, pText), QZR_OK);
    pAudio->Release();
    pText->Release();
    EXPECT_EQ(Send(1, 70, 8), QZR_OK);  // straight to the proxy
    EXPECT_EQ(m_pStage->OnStreamDone(QZR_OK, 1), QZR_OK);
    EXPECT_EQ(m_pStage->OnStreamDone(QZR_OK, 0), QZR_OK);
    EXPECT_EQ(m_pStage->OnTermination(QZR_OK), QZR_OK);
    // The proxy had no file header when the passing stream's header came: the library's own
    // file header is then refused.
    using K = SinkEvent;
    std::vector<std::pair<K::Kind, QZRESULT>> events;
    for (const SinkEvent& event : m_pSink->m_events)
        events.emplace_back(event.kind, event.status);
    ASSERT_GE(events.size(), 4u);
    // The sink gets a failed file header first and the passing stream's header with QZR_OK after
    // it.
    EXPECT_EQ(events[0], std::make_pair(K::FileHeader, QZR_FAIL));
    EXPECT_EQ(events[1], std::make_pair(K::StreamHeader, QZR_OK));
    // The library's file header, which comes later, does not reach the sink as a second one.
    EXPECT_EQ(m_pSink->Count(K::FileHeader), 1u);
    // No audio packet was sent, so the passing stream's packet is the only one, with its time of
    // 70 unchanged.
    EXPECT_EQ(m_pSink->PacketTrace(), (std::vector<std::string>{"s1@70"}));
    EXPECT_EQ(m_pSink->m_events.back().kind, K::Termination);
}

TEST_F(EncoderEncodingTest, OptionsShapeThePinsAndConfigurations)
{
    // A case adds its numbers and texts to the basic options and names one line that the library
    // must have recorded.
    struct Case {
        const char* title;
        std::vector<std::pair<const char*, uint32_t>> numbers;
        std::vector<std::pair<const char*, const char*>> texts;
        std::map<std::string, std::string> fileReport;  // empty: raw streams
        const char* expected;
    };
    // The audio and video maximums are compared with their rates: 500000 above 300000 gives
    // vbrBitrate, whereas 100000 equal to the rate stays at cbr.
    const Case cases[] = {
        {"a video maximum above the rate", {{"EncodeVideoRateMax", 500000}}, {}, {}, "config.encodingType=vbrBitrate"},
        {"an audio maximum equal to the rate", {{"EncodeAudioRateMax", 100000}}, {}, {}, "config.encodingType=cbr"},
        {"fragmenting audio", {}, {{"EncodeAudioIleaveFormat", "vbrf"}}, {}, "config.allowFragmentation=1"},
        {"the older channel formats", {{"EncodeLegacyAPI", 1}}, {}, {}, "audioPin.channelFormat=3"},
        {"a file's video without a video format", {}, {{"EncodeFromURL", "/media/clip.avi"}},
         {{"hasAudio", "1"}, {"hasVideo", "1"}}, "profile.disableVideo=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The options are rebuilt here along with the stage and the library; a setting such as
        // EncodeLegacyAPI would otherwise carry over into the next case.
        m_pStage->Close();
        m_pStage->Release();
        m_pOptions->Release();
        // The old library must have finished before it and its context are released.
        m_pLibrary->WaitUntilDoneIfStarted();
        m_pLibrary->Release();
        m_pContext->Release();
        m_pSink->Clear();
        m_answers.clear();
        m_pLibrary = new FakeEncodingLibrary(m_pInner);
        m_pLibrary->AddRef();
        m_pContext = new LibraryContext(m_pInner, m_pLibrary);
        m_pContext->AddRef();
        m_pOptions = pipeline_test::NewValues(m_pInner);
        SetText("EncodeAudioFormat", "ewac");
        m_pOptions->SetPropertyULONG32("EncodeAudioRate", 100000);
        m_pOptions->SetPropertyULONG32("EncodeVideoRate", 300000);
        // The file case leaves the video format out on purpose: its report says that there is
        // video, and the missing format is what must lead to profile.disableVideo=1.
        if (c.fileReport.empty())
            SetText("EncodeVideoFormat", "h264");
        for (const auto& [name, value] : c.numbers)
            m_pOptions->SetPropertyULONG32(name, value);
        // Applied after the basic options, so a case can override them.
        for (const auto& [name, value] : c.texts)
            SetText(name, value);
        // An empty report marks a case with raw streams, where the library has no file to
        // describe.
        if (!c.fileReport.empty())
            m_pLibrary->SetInputReport({c.fileReport, 0});
        // The pins and configurations are on record by the time the start is tried, so failing
        // there keeps the test to the set-up, with no encoding to feed or wait for.
        m_pLibrary->FailStep("BeginEncode");
        IQZSourceHandler* pHandler = nullptr;
        CEncoderSourceHandler::Create(&pHandler, m_pContext);
        m_pStage = static_cast<CEncoderSourceHandler*>(pHandler);
        // Raw video is announced for the raw cases; in the file case the audio header alone sets
        // the stage going.
        Start(320, 240, c.fileReport.empty());
        EXPECT_TRUE(m_pLibrary->Recorded(c.expected));
    }
}

}  // namespace
