#include "framework/pipeline/video_source_handler.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/engine/renderer_factories.h"
#include "framework/pipeline/pipeline_test_fakes.h"
#include "tests/support/pipeline/fake_untimed_video_renderer.h"

namespace {

using pipeline_test::FakeUntimedVideoRenderer;
using pipeline_test::NumberOf;
using pipeline_test::RecordingErrors;
using pipeline_test::RecordingSink;
using pipeline_test::SinkEvent;
using pipeline_test::TestContext;
using pipeline_test::TextOf;

constexpr uint32_t kAbsent = 0xDEADBEEF;

// Keeps entered callbacks with the delay asked until the test runs them.
class DelayScheduler final : public IQZScheduler {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZScheduler), QZ_QI_ENTRY(IQZScheduler)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    virtual ~DelayScheduler()
    {
        for (auto& entry : m_entries)
            entry.second->Release();
    }
    uint32_t RelativeEnter(IQZCallback* pCallback, uint32_t ulMs) override
    {
        pCallback->AddRef();
        m_entries[++m_ulNext] = pCallback;
        m_delays.push_back(ulMs);
        return m_ulNext;
    }
    uint32_t AbsoluteEnter(IQZCallback* pCallback, QZTimeval) override { return RelativeEnter(pCallback, 0); }
    QZRESULT Remove(uint32_t ulHandle) override
    {
        auto it = m_entries.find(ulHandle);
        if (it != m_entries.end()) {
            it->second->Release();
            m_entries.erase(it);
        }
        return QZR_OK;
    }
    QZTimeval GetCurrentSchedulerTime() override { return QZTimeval{0, 0}; }
    // Runs what waits now; the number run.
    size_t RunAll()
    {
        std::map<uint32_t, IQZCallback*> due;
        due.swap(m_entries);
        for (auto& entry : due) {
            entry.second->Func();
            entry.second->Release();
        }
        return due.size();
    }
    std::vector<uint32_t> m_delays;

private:
    std::map<uint32_t, IQZCallback*> m_entries;
    uint32_t m_ulNext = 0;
};

struct VideoOptions {
    std::vector<std::pair<std::string, uint32_t>> numbers;
};

class VideoSourceHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = QZGetRendererFactories();
        m_pContext->AddRef();
        m_pContext->SetScheduler(m_pScheduler);
        m_pContext->SetErrors(m_pErrors);
        m_pSink->AddRef();
        m_pRenderer->AddRef();
        QZGetRendererFactories().twx = [this](IUnknown*& pOut) {
            pOut = static_cast<IQZPlugin*>(m_pRenderer);
            pOut->AddRef();
            return QZR_OK;
        };
    }
    void TearDown() override
    {
        if (m_pHandler) {
            m_pHandler->Close();
            m_pHandler->Release();
        }
        QZGetRendererFactories() = m_saved;
        m_pRenderer->Release();
        m_pSink->Release();
        m_pContext->Release();
    }

    // A stage initialised with the options, given a file header and a stream header.
    QZRESULT Start(const VideoOptions& options, const char* pszMime = "video/x-qj-vistrel", uint32_t ulWidth = 0)
    {
        IQZValues* pOptions = pipeline_test::NewValues(m_pContext);
        for (const auto& [name, value] : options.numbers)
            pOptions->SetPropertyULONG32(name.c_str(), value);
        EXPECT_EQ(CVideoSourceHandler::Create(&m_pHandler, m_pContext), QZR_OK);
        m_pHandler->InitSourceHandler(m_pSink, pOptions);
        pOptions->Release();
        IQZValues* pFile = pipeline_test::FileHeader(m_pContext, 2);
        EXPECT_EQ(m_pHandler->OnFileHeader(QZR_OK, pFile), QZR_OK);
        pFile->Release();
        IQZValues* pStream = pipeline_test::StreamHeader(m_pContext, 1, pszMime);
        pStream->SetPropertyULONG32("Duration", 4000);
        if (ulWidth) {
            pStream->SetPropertyULONG32("Width", ulWidth);
            pStream->SetPropertyULONG32("Height", 240);
        }
        const QZRESULT res = m_pHandler->OnStreamHeader(QZR_OK, pStream);
        pStream->Release();
        return res;
    }
    QZRESULT Feed(uint32_t ulTime)
    {
        IQZPacket* pPacket = pipeline_test::NewPacket(m_pContext, 1, ulTime, 100);
        const QZRESULT res = m_pHandler->OnPacket(QZR_OK, pPacket);
        pPacket->Release();
        return res;
    }
    std::vector<uint32_t> PacketSizes() const
    {
        std::vector<uint32_t> sizes;
        for (const SinkEvent* event : m_pSink->Of(SinkEvent::Packet)) {
            IQZBuffer* pBuffer = event->packet ? event->packet->GetBuffer() : nullptr;
            sizes.push_back(pBuffer ? pBuffer->GetSize() : 0);
            if (pBuffer)
                pBuffer->Release();
        }
        return sizes;
    }
    IQZValues* OutputStreamHeader() const
    {
        const auto headers = m_pSink->Of(SinkEvent::StreamHeader);
        return headers.size() == 1 ? headers[0]->header : nullptr;
    }

    QZRendererFactories m_saved;
    TestContext* m_pContext = new TestContext;
    DelayScheduler* m_pScheduler = new DelayScheduler;
    RecordingErrors* m_pErrors = new RecordingErrors;
    RecordingSink* m_pSink = new RecordingSink;
    FakeUntimedVideoRenderer* m_pRenderer = new FakeUntimedVideoRenderer;
    IQZSourceHandler* m_pHandler = nullptr;
};

struct PictureCase {
    const char* name;
    int32_t width, height;
    QZxRect source;
    VideoOptions options;
    uint32_t inputWidth;
    uint32_t packetSize;
    const char* mime;
    uint32_t bits;
    uint32_t frameWidth;  // kAbsent: no "FrameWidth"
    uint32_t width32;     // "Width" of the output header
};

TEST_F(VideoSourceHandlerTest, PicturesAreCroppedResizedAndConvertedAsAsked)
{
    const PictureCase cases[] = {
        {"rgb", 320, 240, {}, {{{"ColorConvert", 5}}}, 320, 307200, "video/X-QZ-RGB", 32, kAbsent, 320},
        {"rgb, other input width", 320, 240, {}, {{{"ColorConvert", 5}}}, 640, 307200, "video/X-QZ-RGB", 32, 320, 640},
        {"resize 160 keeps aspect", 320, 240, {}, {{{"ColorConvert", 5}, {"DecodedVideoResizeWidth", 160}}}, 0,
         160 * 120 * 4, "video/X-QZ-RGB", 32, kAbsent, 160},
        {"resize 160 x 60 keeps aspect", 320, 240, {},
         {{{"ColorConvert", 5}, {"DecodedVideoResizeWidth", 160}, {"DecodedVideoResizeHeight", 60}}}, 0, 80 * 60 * 4,
         "video/X-QZ-RGB", 32, kAbsent, 80},
        {"resize only stays I420", 320, 240, {}, {{{"DecodedVideoResizeWidth", 160}}}, 0, 160 * 120 * 3 / 2,
         "video/X-QZ-I420", 12, kAbsent, 160},
        {"crop without conversion goes out whole", 336, 240, {8, 0, 328, 240}, {}, 320, 336 * 240 * 3 / 2,
         "video/X-QZ-I420", 12, 336, 320},
        {"neither conversion nor resizing", 320, 240, {}, {}, 0, 320 * 240 * 3 / 2, "video/X-QZ-I420", 12, kAbsent,
         320},
        {"rectangle past the picture is clamped", 320, 240, {300, 0, 400, 240}, {{{"ColorConvert", 5}}}, 0,
         20 * 240 * 4, "video/X-QZ-RGB", 32, kAbsent, 20},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        m_pContext = new TestContext;
        m_pScheduler = new DelayScheduler;
        m_pErrors = new RecordingErrors;
        m_pSink = new RecordingSink;
        m_pRenderer = new FakeUntimedVideoRenderer;
        m_pHandler = nullptr;
        SetUp();
        m_pRenderer->width = c.width;
        m_pRenderer->height = c.height;
        m_pRenderer->source = c.source;
        m_pRenderer->timeLine = {0, 40};
        ASSERT_EQ(Start(c.options, "video/x-qj-vistrel", c.inputWidth), QZR_OK);
        EXPECT_EQ(Feed(0), QZR_OK);
        EXPECT_EQ(Feed(40), QZR_OK);
        EXPECT_EQ(PacketSizes(), (std::vector<uint32_t>{c.packetSize, c.packetSize}));
        IQZValues* pHeader = OutputStreamHeader();
        ASSERT_NE(pHeader, nullptr);
        EXPECT_EQ(TextOf(pHeader, "MimeType"), c.mime);
        EXPECT_EQ(NumberOf(pHeader, "BitsPerPixel"), c.bits);
        EXPECT_EQ(NumberOf(pHeader, "FrameWidth"), c.frameWidth);
        EXPECT_EQ(NumberOf(pHeader, "Width"), c.width32);
        EXPECT_EQ(NumberOf(pHeader, "Duration"), 4000u);
        EXPECT_EQ(TextOf(pHeader, "ASMRuleBook"), "Marker=0;Marker=1;");
        if (std::string(c.mime) == "video/X-QZ-RGB") {
            EXPECT_EQ(NumberOf(pHeader, "ImageFormat"), 0u);
        }
        // The header goes before the first picture, and both pictures keep their times.
        ASSERT_GE(m_pSink->m_events.size(), 4u);
        EXPECT_EQ(m_pSink->m_events[0].kind, SinkEvent::FileHeader);
        EXPECT_EQ(m_pSink->m_events[1].kind, SinkEvent::StreamHeader);
        EXPECT_EQ(m_pSink->PacketTrace(), (std::vector<std::string>{"s0@0", "s0@40"}));
        IQZValues* pFile = m_pSink->m_events[0].header;
        EXPECT_EQ(NumberOf(pFile, "StreamCount"), 1u);
        EXPECT_EQ(NumberOf(pFile, "IsTessolanDataType"), 0u);
    }
}

TEST_F(VideoSourceHandlerTest, TheRGBPicturesAreTheFrameworkConvertersOutput)
{
    m_pRenderer->timeLine = {0, 40};
    ASSERT_EQ(Start({{{"ColorConvert", 5}}}), QZR_OK);
    Feed(0);
    Feed(40);
    const auto packets = m_pSink->Of(SinkEvent::Packet);
    ASSERT_EQ(packets.size(), 2u);
    ColorFuncAccess access(nullptr);
    access.InitColorConverter();
    for (uint32_t n = 0; n < 2; ++n) {
        std::vector<uint8_t> picture = pipeline_test::NumberedI420(320, 240, n);
        std::vector<uint8_t> expected(320 * 240 * 4);
        ASSERT_EQ(access.ColorConvert(CID_RGB32, expected.data(), 320, 240, 1280, 0, 0, 320, 240, CID_I420,
                                      picture.data(), 320, 240, 320, 0, 0, 320, 240),
                  0);
        IQZBuffer* pBuffer = packets[n]->packet->GetBuffer();
        ASSERT_EQ(pBuffer->GetSize(), expected.size());
        EXPECT_EQ(std::vector<uint8_t>(pBuffer->GetBuffer(), pBuffer->GetBuffer() + pBuffer->GetSize()), expected)
            << "picture " << n;
        pBuffer->Release();
    }
}

// A converter that fails its second conversion.
class FailingSecondConversion final : public ColorFuncAccess {
public:
    FailingSecondConversion() : ColorFuncAccess(nullptr) {}
    int ColorConvert(long outCID, uint8_t* dst, int dstWidth, int dstHeight, int dstPitch, int dstX, int dstY,
                     int dstDX, int dstDY, long inCID, uint8_t* src, int srcWidth, int srcHeight, int srcPitch,
                     int srcX, int srcY, int srcDX, int srcDY) override
    {
        if (++calls == 2)
            return -1;
        return ColorFuncAccess::ColorConvert(outCID, dst, dstWidth, dstHeight, dstPitch, dstX, dstY, dstDX, dstDY,
                                             inCID, src, srcWidth, srcHeight, srcPitch, srcX, srcY, srcDX, srcDY);
    }
    int calls = 0;
};

TEST_F(VideoSourceHandlerTest, APictureWhoseConversionFailsIsNotSentUnderAnRGBHeader)
{
    m_pRenderer->timeLine = {0, 40, 80};
    ASSERT_EQ(Start({{{"ColorConvert", 5}}}), QZR_OK);
    dynamic_cast<CVideoSourceHandler*>(m_pHandler)->SetColorAccess(std::make_unique<FailingSecondConversion>());
    Feed(0);
    Feed(40);
    Feed(80);
    EXPECT_EQ(PacketSizes(), (std::vector<uint32_t>{307200, 307200}));
    EXPECT_EQ(m_pSink->PacketTrace(), (std::vector<std::string>{"s0@0", "s0@80"}));
}

TEST_F(VideoSourceHandlerTest, UnsafeOrUnsupportedPicturesAreRefused)
{
    // Too wide a picture is refused before anything is read from it.
    m_pRenderer->width = 9000;
    ASSERT_EQ(Start({{{"ColorConvert", 5}}}), QZR_OK);
    Feed(0);
    EXPECT_EQ(m_pRenderer->bltAnswers, (std::vector<QZRESULT>{QZR_UNSUPPORTED_VIDEO}));
    EXPECT_EQ(m_pSink->Count(SinkEvent::Packet), 0u);
    EXPECT_EQ(m_pSink->Count(SinkEvent::StreamHeader), 0u);
}

TEST_F(VideoSourceHandlerTest, ResizingAYUY2PictureStopsTheStream)
{
    m_pRenderer->fourCC = pipeline_test::kFourCC_YUY2;
    ASSERT_EQ(Start({{{"DecodedVideoResizeWidth", 160}}}), QZR_OK);
    EXPECT_EQ(Feed(0), QZR_OK);
    EXPECT_EQ(m_pRenderer->bltAnswers, (std::vector<QZRESULT>{QZR_UNSUPPORTED_VIDEO}));
    EXPECT_EQ(Feed(40), QZR_UNSUPPORTED_VIDEO);
    const auto ends = m_pSink->Of(SinkEvent::Termination);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]->status, QZR_UNSUPPORTED_VIDEO);
    EXPECT_EQ(m_pSink->Count(SinkEvent::Packet), 0u);
}

TEST_F(VideoSourceHandlerTest, PicturesWithTheTimeOfTheLastOneAreDropped)
{
    m_pRenderer->picturesPerPacket = 3;
    m_pRenderer->timeLine = {0, 40, 40, 40, 80, 120};
    ASSERT_EQ(Start({}), QZR_OK);
    Feed(0);
    Feed(40);
    EXPECT_EQ(m_pSink->PacketTrace(), (std::vector<std::string>{"s0@0", "s0@40", "s0@80", "s0@120"}));
}

TEST_F(VideoSourceHandlerTest, ThePictureLimitEndsTheStreamOnceAndIgnoresLaterPackets)
{
    m_pRenderer->timeLine = {0, 40, 80, 120, 160};
    ASSERT_EQ(Start({{{"ProcessDecodedTimeUnits", 2}}}), QZR_OK);
    for (uint32_t t : {0u, 40u, 80u, 120u, 160u})
        EXPECT_EQ(Feed(t), QZR_OK);
    EXPECT_EQ(m_pSink->PacketTrace(), (std::vector<std::string>{"s0@0", "s0@40", "s0@80"}));
    EXPECT_EQ(m_pRenderer->Count("OnPacket 120"), 0u);
    auto dones = m_pSink->Of(SinkEvent::StreamDone);
    ASSERT_EQ(dones.size(), 1u);
    EXPECT_EQ(dones[0]->stream, 0u);
    EXPECT_EQ(dones[0]->status, QZR_OK);
    // The upstream end of the same stream is not passed on a second time.
    EXPECT_EQ(m_pHandler->OnStreamDone(QZR_OK, 1), QZR_OK);
    EXPECT_EQ(m_pSink->Count(SinkEvent::StreamDone), 1u);
    m_pHandler->OnTermination(QZR_OK);
    EXPECT_EQ(m_pSink->Count(SinkEvent::Termination), 1u);
}

TEST_F(VideoSourceHandlerTest, TheStreamEndWaitsUntilTheRendererIsDrained)
{
    m_pRenderer->picturesAtEnd = 2;
    m_pRenderer->timeLine = {0, 40, 80};
    ASSERT_EQ(Start({}), QZR_OK);
    Feed(0);
    EXPECT_EQ(m_pHandler->OnStreamDone(QZR_OK, 1), QZR_OK);
    EXPECT_EQ(m_pHandler->OnTermination(QZR_OK), QZR_OK);
    EXPECT_EQ(m_pSink->Count(SinkEvent::StreamDone), 0u);
    EXPECT_EQ(m_pSink->Count(SinkEvent::Termination), 0u);
    size_t runs = 0;
    while (m_pSink->Count(SinkEvent::StreamDone) == 0 && runs < 10)
        runs += m_pScheduler->RunAll();
    EXPECT_EQ(runs, 2u);
    EXPECT_EQ(m_pScheduler->m_delays, (std::vector<uint32_t>{10, 10}));
    EXPECT_EQ(m_pRenderer->Count("OnEndofPackets"), 1u);
    EXPECT_EQ(m_pSink->PacketTrace(), (std::vector<std::string>{"s0@0", "s0@40", "s0@80"}));
    // The stream end, then the termination that waited for it.
    ASSERT_GE(m_pSink->m_events.size(), 2u);
    const SinkEvent& last = m_pSink->m_events.back();
    const SinkEvent& beforeLast = m_pSink->m_events[m_pSink->m_events.size() - 2];
    EXPECT_EQ(beforeLast.kind, SinkEvent::StreamDone);
    EXPECT_EQ(beforeLast.stream, 1u);
    EXPECT_EQ(last.kind, SinkEvent::Termination);
    EXPECT_EQ(last.status, QZR_OK);
}

TEST_F(VideoSourceHandlerTest, HeaderOnlyModeSendsTheHeaderAtOnceAndFailsPackets)
{
    ASSERT_EQ(Start({{{"ProcessHeadersOnly", 1}}}, "video/x-qj-vistrel", 320), QZR_OK);
    IQZValues* pHeader = OutputStreamHeader();
    ASSERT_NE(pHeader, nullptr);
    EXPECT_EQ(TextOf(pHeader, "MimeType"), "video/X-QZ-I420");
    EXPECT_EQ(NumberOf(pHeader, "FrameWidth"), kAbsent);
    EXPECT_EQ(m_pRenderer->Count("AttachSite"), 0u);
    Feed(0);
    const auto packets = m_pSink->Of(SinkEvent::Packet);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0]->status, QZR_FAIL);
    EXPECT_EQ(packets[0]->packet, nullptr);
    EXPECT_EQ(m_pRenderer->Count("OnPacket 0"), 0u);
}

TEST_F(VideoSourceHandlerTest, TheRendererIsSetUpUntimedAndSoughtToTheFirstPacket)
{
    ASSERT_EQ(Start({{{"StartTime", 5000}, {"ProcessTimeUnits", 100}}}), QZR_OK);
    EXPECT_EQ(m_pRenderer->log, (std::vector<std::string>{"InitPlugin", "SetUntimedRendering 1", "StartStream",
                                                           "OnHeader ProcessTimeUnits 100", "SetUntimedRendering 1",
                                                           "AttachSite"}));
    Feed(7000);
    EXPECT_EQ(std::vector<std::string>(m_pRenderer->log.begin() + 6, m_pRenderer->log.end()),
              (std::vector<std::string>{"OnPreSeek 0 7000", "OnPostSeek 0 7000", "OnBegin 7000", "OnPacket 7000",
                                        "OnTimeSync 0"}));
    m_pHandler->Close();
    EXPECT_EQ(std::vector<std::string>(m_pRenderer->log.end() - 3, m_pRenderer->log.end()),
              (std::vector<std::string>{"EndStream", "DetachSite", "SetUntimedRendering 0"}));
}

TEST_F(VideoSourceHandlerTest, AStartTimeWithoutUnitsSeeksAtSetUp)
{
    ASSERT_EQ(Start({{{"StartTime", 5000}}}), QZR_OK);
    EXPECT_EQ(std::vector<std::string>(m_pRenderer->log.begin() + 4, m_pRenderer->log.end()),
              (std::vector<std::string>{"SetUntimedRendering 1", "OnPreSeek 0 5000", "OnPostSeek 0 5000",
                                        "OnBegin 5000", "AttachSite"}));
}

TEST_F(VideoSourceHandlerTest, RenderersThatCannotBeHadEndTheStream)
{
    struct Case {
        const char* mime;
        bool untimed;
        QZRESULT untimedAnswer;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"video/x-other", true, QZR_OK, {}},
        {"video/x-qj-vistrel", false, QZR_OK, {"Failed to find renderer for Stream Mime-Type: video/x-qj-vistrel"}},
        {"video/x-qj-vistrel", true, QZR_UNEXPECTED,
         {"Video renderer for video/x-qj-vistrel Stream Mime-Type not supporting untimed decode",
          "Failed to find renderer for Stream Mime-Type: video/x-qj-vistrel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mime);
        if (m_pHandler) {
            m_pHandler->Close();
            QZReleaseAndNull(m_pHandler);
        }
        m_pErrors->m_reports.clear();
        m_pSink->Clear();
        m_pRenderer->offersUntimed = c.untimed;
        m_pRenderer->untimedAnswer = c.untimedAnswer;
        // No plug-in handler in the context: the general path ends with its QueryInterface failure.
        EXPECT_EQ(Start({}, c.mime), QZR_NOINTERFACE);
        const auto ends = m_pSink->Of(SinkEvent::Termination);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0]->status, QZR_NOINTERFACE);
        std::vector<std::string> texts;
        for (const auto& report : m_pErrors->m_reports)
            texts.push_back(report.text);
        EXPECT_EQ(texts, c.reports);
        EXPECT_EQ(Feed(0), QZR_OK);  // the sink's answer to the failed packet
        EXPECT_EQ(m_pSink->Of(SinkEvent::Packet).back()->status, QZR_FAIL);
    }
}

TEST_F(VideoSourceHandlerTest, ThePacingRequestGoesToTheRendererOnce)
{
    IQZSourceHandler* pEarly = nullptr;
    ASSERT_EQ(CVideoSourceHandler::Create(&pEarly, m_pContext), QZR_OK);
    IQZAdvise* pAdvise = nullptr;
    ASSERT_EQ(pEarly->QueryInterface(IID_IQZAdvise, reinterpret_cast<void**>(&pAdvise)), QZR_OK);
    EXPECT_EQ(pAdvise->Advise(kSplitterPacingAdvise), QZR_OK);  // no renderer yet
    pAdvise->Release();
    pEarly->Close();
    pEarly->Release();

    ASSERT_EQ(Start({}), QZR_OK);
    ASSERT_EQ(m_pHandler->QueryInterface(IID_IQZAdvise, reinterpret_cast<void**>(&pAdvise)), QZR_OK);
    EXPECT_EQ(pAdvise->Advise(0x1234), QZR_FAIL);
    EXPECT_EQ(pAdvise->Advise(kSplitterPacingAdvise), QZR_OK);
    EXPECT_EQ(pAdvise->Advise(kSplitterPacingAdvise), QZR_OK);
    EXPECT_EQ(m_pRenderer->Count("Advise " + std::to_string(kSplitterPacingAdvise)), 1u);
    EXPECT_EQ(m_pRenderer->Count("OnTimeSync 0"), 2u);
    pAdvise->Release();
}

TEST_F(VideoSourceHandlerTest, ARefusedPacingRequestIsNotRepeated)
{
    m_pRenderer->adviseAnswer = QZR_FAIL;
    ASSERT_EQ(Start({}), QZR_OK);
    IQZAdvise* pAdvise = nullptr;
    ASSERT_EQ(m_pHandler->QueryInterface(IID_IQZAdvise, reinterpret_cast<void**>(&pAdvise)), QZR_OK);
    EXPECT_EQ(pAdvise->Advise(kSplitterPacingAdvise), QZR_FAIL);
    EXPECT_EQ(pAdvise->Advise(kSplitterPacingAdvise), QZR_FAIL);
    EXPECT_EQ(m_pRenderer->Count("Advise " + std::to_string(kSplitterPacingAdvise)), 1u);
    EXPECT_EQ(m_pRenderer->Count("OnTimeSync 0"), 0u);
    pAdvise->Release();
}

}  // namespace
