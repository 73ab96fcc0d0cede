#include "framework/pipeline/source_decoder_selector.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/pipeline/source_handler.h"
#include "framework/runtime/qz_file_object2_interfaces.h"

namespace {

using pipeline_test::PackedValueSet;
using pipeline_test::TestContext;

enum class Slot { None, Audio, Video, Depacker, ByMime };

struct SlotAnswer {
    QZRESULT result = QZR_OK;
    bool makesHandler = true;
};

// Records which create slot was asked; each slot answers as the test sets.
class RecordingSelector final : public CSourceDecoderSelector {
public:
    QZRESULT CreateAudioDecoder(IQZSourceHandler** ppHandler, IUnknown* pContext) override
    {
        return Make(Slot::Audio, ppHandler, pContext);
    }
    QZRESULT CreateVideoDecoder(IQZSourceHandler** ppHandler, IUnknown* pContext) override
    {
        return Make(Slot::Video, ppHandler, pContext);
    }
    QZRESULT CreateVideoDepacker(IQZSourceHandler** ppHandler, IUnknown* pContext) override
    {
        return Make(Slot::Depacker, ppHandler, pContext);
    }
    QZRESULT CreateDecoderByMimeType(IQZSourceHandler** ppHandler, IUnknown* pContext, const char* pszMime) override
    {
        m_mime = pszMime;
        if (!m_bByMimeMakes) {
            m_asked = Slot::ByMime;
            return CSourceDecoderSelector::CreateDecoderByMimeType(ppHandler, pContext, pszMime);
        }
        return Make(Slot::ByMime, ppHandler, pContext);
    }

    Slot m_asked = Slot::None;
    SlotAnswer m_answer;
    bool m_bByMimeMakes = false;
    std::string m_mime;
    CSourceHandler* m_pMade = nullptr;  // held by the test

private:
    QZRESULT Make(Slot slot, IQZSourceHandler** ppHandler, IUnknown* pContext)
    {
        m_asked = slot;
        *ppHandler = nullptr;
        if (m_answer.makesHandler) {
            m_pMade = new CSourceHandler(pContext);
            m_pMade->AddRef();  // the test's
            m_pMade->AddRef();  // the caller's
            *ppHandler = m_pMade;
        }
        return m_answer.result;
    }
};

enum class Mark { None, PassThrough, OtherTag, PassThroughZero, CutShort };

using Options = std::optional<std::vector<std::pair<const char*, uint32_t>>>;

struct Case {
    const char* name;
    Options options;
    const char* mime;
    uint32_t streamNumber;
    Mark mark;
    QZRESULT result;
    Slot slot;
    bool handlerGiven;
};

const std::vector<std::pair<const char*, uint32_t>> kThumbnail = {{"DecodeVideo", 1}, {"BlockFilter", 1}};
const std::vector<std::pair<const char*, uint32_t>> kVideoPassOthers = {{"DecodeVideo", 1}, {"BlockFilter", 0}};
const std::vector<std::pair<const char*, uint32_t>> kEmpty = {};
const std::vector<std::pair<const char*, uint32_t>> kStream2Mode3 = {{"DecodeStream", 2}, {"DecodeStreamMode", 3}};
const std::vector<std::pair<const char*, uint32_t>> kStream2 = {{"DecodeStream", 2}};
const std::vector<std::pair<const char*, uint32_t>> kStream2Audio = {{"DecodeStream", 2}, {"DecodeAudio", 1}};
const std::vector<std::pair<const char*, uint32_t>> kAudio1 = {{"DecodeAudio", 1}};
const std::vector<std::pair<const char*, uint32_t>> kAudio3 = {{"DecodeAudio", 3}};
const std::vector<std::pair<const char*, uint32_t>> kVideo3 = {{"DecodeVideo", 3}};
const std::vector<std::pair<const char*, uint32_t>> kVideo2 = {{"DecodeVideo", 2}};
const std::vector<std::pair<const char*, uint32_t>> kVideo7 = {{"DecodeVideo", 7}};
const std::vector<std::pair<const char*, uint32_t>> kNonAV = {{"DecodeNonAV", 1}};

const Case kCases[] = {
    {"thumbnail video", kThumbnail, "video/x-qj-vistrel", 0, Mark::None, QZR_OK, Slot::Video, true},
    {"thumbnail audio", kThumbnail, "audio/x-qz-wma", 1, Mark::None, QZR_IGNORE, Slot::None, false},
    {"thumbnail other", kThumbnail, "application/x-qj-vendra", 2, Mark::None, QZR_IGNORE, Slot::None, false},
    {"block filter off: audio passes", kVideoPassOthers, "audio/x-qz-wma", 1, Mark::None, QZR_OK, Slot::None, false},
    {"block filter off: other passes", kVideoPassOthers, "text/x-events", 2, Mark::None, QZR_OK, Slot::None, false},
    {"empty options: audio decodes", kEmpty, "audio/x-qz-wma", 0, Mark::None, QZR_OK, Slot::Audio, true},
    {"empty options: video decodes", kEmpty, "video/x-qz-wmv", 0, Mark::None, QZR_OK, Slot::Video, true},
    {"empty options: other finds no decoder", kEmpty, "application/x-qj-vendra", 0, Mark::None, QZR_IGNORE,
     Slot::ByMime, false},
    {"no options: video left out", std::nullopt, "video/x-qz-wmv", 0, Mark::None, QZR_IGNORE, Slot::None, false},
    {"no options: audio left out", std::nullopt, "audio/x-qz-wma", 0, Mark::None, QZR_IGNORE, Slot::None, false},
    {"stream 2 mode 3: video depacketized", kStream2Mode3, "video/x-qz-wmv", 2, Mark::None, QZR_OK, Slot::Depacker,
     true},
    {"stream 2 mode 3: audio decodes", kStream2Mode3, "audio/x-qz-wma", 2, Mark::None, QZR_OK, Slot::Audio, true},
    {"stream 2 mode 3: stream 1 left out", kStream2Mode3, "video/x-qz-wmv", 1, Mark::None, QZR_IGNORE, Slot::None,
     false},
    {"stream 2: video decodes", kStream2, "video/x-qz-wmv", 2, Mark::None, QZR_OK, Slot::Video, true},
    {"stream 2: audio decodes", kStream2, "audio/x-qz-wma", 2, Mark::None, QZR_OK, Slot::Audio, true},
    {"stream 2: other finds no decoder", kStream2, "text/x-events", 2, Mark::None, QZR_IGNORE, Slot::ByMime, false},
    {"stream 2: stream 0 left out", kStream2, "video/x-qz-wmv", 0, Mark::None, QZR_IGNORE, Slot::None, false},
    {"stream 2: stream 0 kept by its kind's key", kStream2Audio, "audio/x-qz-wma", 0, Mark::None, QZR_OK,
     Slot::Audio, true},
    {"upper-case video prefix", kEmpty, "VIDEO/x", 0, Mark::None, QZR_OK, Slot::Video, true},
    {"bare audio prefix is other", kEmpty, "audio/", 0, Mark::None, QZR_IGNORE, Slot::ByMime, false},
    {"marked audio passes on", kAudio1, "audio/x-qz-wma", 0, Mark::PassThrough, QZR_OK, Slot::None, false},
    {"other tag decodes", kAudio1, "audio/x-qz-wma", 0, Mark::OtherTag, QZR_OK, Slot::Audio, true},
    {"mark 0 decodes", kAudio1, "audio/x-qz-wma", 0, Mark::PassThroughZero, QZR_OK, Slot::Audio, true},
    {"cut-short data leaves the mark clear", kAudio1, "audio/x-qz-wma", 0, Mark::CutShort, QZR_OK, Slot::Audio,
     true},
    {"marked video with mode 3 still depacketizes", kVideo3, "video/x-qz-wmv", 0, Mark::PassThrough, QZR_OK,
     Slot::Depacker, true},
    {"audio mode 3 decodes", kAudio3, "audio/x-qz-wma", 0, Mark::None, QZR_OK, Slot::Audio, true},
    {"video mode 2 passes on", kVideo2, "video/x-qz-wmv", 0, Mark::None, QZR_OK, Slot::None, false},
    {"unknown mode decodes", kVideo7, "video/x-qz-wmv", 0, Mark::None, QZR_OK, Slot::Video, true},
    {"other kind with a decoder hook", kNonAV, "text/x-events", 0, Mark::None, QZR_OK, Slot::ByMime, true},
};

class DecoderSelectorTest : public ::testing::Test {
protected:
    DecoderSelectorTest() { m_pContext->AddRef(); }
    ~DecoderSelectorTest() override { m_pContext->Release(); }

    IQZValues* Header(const char* pszMime, uint32_t ulStream, Mark mark)
    {
        IQZValues* pHeader = pipeline_test::StreamHeader(m_pContext, ulStream, pszMime);
        std::vector<uint8_t> data;
        switch (mark) {
        case Mark::None:
            return pHeader;
        case Mark::PassThrough:
            data = PackedValueSet("DTDR").Text("Name", "x").Number("PassThroughDecode", 1).Bytes();
            break;
        case Mark::OtherTag:
            data = PackedValueSet("DTDX").Number("PassThroughDecode", 1).Bytes();
            break;
        case Mark::PassThroughZero:
            data = PackedValueSet("DTDR").Number("PassThroughDecode", 0).Bytes();
            break;
        case Mark::CutShort:
            data = PackedValueSet("DTDR").Number("PassThroughDecode", 1).Bytes(3);
            break;
        }
        SetBufferPropertyCCF(pHeader, "ApplicationData", data.data(), static_cast<uint32_t>(data.size()), m_pContext);
        return pHeader;
    }

    TestContext* m_pContext = new TestContext;
};

TEST_F(DecoderSelectorTest, DecidesPerStreamFromOptionsMimeTypeNumberAndMark)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RecordingSelector selector;
        selector.m_bByMimeMakes = c.slot == Slot::ByMime && c.handlerGiven;
        IQZValues* pOptions = nullptr;
        if (c.options) {
            pOptions = pipeline_test::NewValues(m_pContext);
            for (auto& [name, value] : *c.options)
                pOptions->SetPropertyULONG32(name, value);
        }
        IQZValues* pHeader = Header(c.mime, c.streamNumber, c.mark);
        IQZSourceHandler* pHandler = reinterpret_cast<IQZSourceHandler*>(1);

        EXPECT_EQ(selector.CreateHandler(&pHandler, nullptr, pHeader, m_pContext, pOptions), c.result);

        EXPECT_EQ(selector.m_asked, c.slot);
        EXPECT_EQ(pHandler != nullptr, c.handlerGiven);
        if (c.handlerGiven) {
            EXPECT_EQ(pHandler, static_cast<IQZSourceHandler*>(selector.m_pMade));
        }
        if (c.slot == Slot::ByMime) {
            EXPECT_EQ(selector.m_mime, c.mime);
        }
        QZReleaseAndNull(pHandler);
        if (selector.m_pMade)
            selector.m_pMade->Release();
        pHeader->Release();
        QZReleaseAndNull(pOptions);
    }
}

// Counts its destruction, to show what the selector lets go of.
class CountedStage final : public CSourceHandler {
public:
    CountedStage(IUnknown* pContext, int* pAlive) : CSourceHandler(pContext), m_pAlive(pAlive) { ++*m_pAlive; }
    ~CountedStage() override { --*m_pAlive; }

private:
    int* m_pAlive;
};

class FailingSlotSelector final : public CSourceDecoderSelector {
public:
    QZRESULT CreateVideoDecoder(IQZSourceHandler** ppHandler, IUnknown* pContext) override
    {
        auto* pStage = new CountedStage(pContext, &m_alive);
        pStage->AddRef();
        *ppHandler = pStage;
        return m_answer;
    }
    QZRESULT m_answer = QZR_OK;
    int m_alive = 0;
};

TEST_F(DecoderSelectorTest, ACreateSlotsIgnoreHandsOutItsHandlerAndAFailureReleasesIt)
{
    IQZValues* pHeader = Header("video/x-qz-wmv", 0, Mark::None);
    struct SlotCase {
        QZRESULT answer;
        bool given;
    };
    for (SlotCase c : {SlotCase{QZR_IGNORE, true}, SlotCase{QZR_OUTOFMEMORY, false}}) {
        FailingSlotSelector selector;
        selector.m_answer = c.answer;
        IQZSourceHandler* pHandler = nullptr;
        EXPECT_EQ(selector.CreateHandler(&pHandler, nullptr, pHeader, m_pContext, nullptr),
                  QZR_IGNORE);  // no options: left out before any slot is asked
        EXPECT_EQ(selector.m_alive, 0);
        IQZValues* pOptions = pipeline_test::NewValues(m_pContext);
        EXPECT_EQ(selector.CreateHandler(&pHandler, nullptr, pHeader, m_pContext, pOptions), c.answer);
        EXPECT_EQ(pHandler != nullptr, c.given);
        EXPECT_EQ(selector.m_alive, c.given ? 1 : 0);
        QZReleaseAndNull(pHandler);
        EXPECT_EQ(selector.m_alive, 0);
        pOptions->Release();
    }
    pHeader->Release();
}

TEST_F(DecoderSelectorTest, AMissingHeaderOrMimeTypeIsAnError)
{
    CSourceDecoderSelector selector;
    IQZSourceHandler* pHandler = nullptr;
    EXPECT_EQ(selector.CreateHandler(&pHandler, nullptr, nullptr, m_pContext, nullptr), QZR_INVALID_PARAMETER);
    IQZValues* pHeader = pipeline_test::StreamHeader(m_pContext, 0, nullptr);
    EXPECT_TRUE(QZ_FAILED(selector.CreateHandler(&pHandler, nullptr, pHeader, m_pContext, nullptr)));
    pHeader->Release();
}

TEST_F(DecoderSelectorTest, DecodedStreamsGetTheDecodeOnlyStages)
{
    CSourceDecoderSelector selector;
    IQZValues* pOptions = pipeline_test::NewValues(m_pContext);
    // The video stage is the one that takes the splitter's pacing requests.
    IQZValues* pVideo = pipeline_test::StreamHeader(m_pContext, 0, "video/x-qz-wmv");
    IQZSourceHandler* pHandler = nullptr;
    ASSERT_EQ(selector.CreateHandler(&pHandler, nullptr, pVideo, m_pContext, pOptions), QZR_OK);
    ASSERT_NE(pHandler, nullptr);
    IQZAdvise* pAdvise = nullptr;
    ASSERT_EQ(pHandler->QueryInterface(IID_IQZAdvise, reinterpret_cast<void**>(&pAdvise)), QZR_OK);
    EXPECT_EQ(pAdvise->Advise(0x1234), QZR_FAIL);
    pAdvise->Release();
    pHandler->Close();
    QZReleaseAndNull(pHandler);
    // The audio stage has no advise face: what it does not answer the context is asked for.
    IQZValues* pAudio = pipeline_test::StreamHeader(m_pContext, 1, "audio/x-qz-wma");
    ASSERT_EQ(selector.CreateHandler(&pHandler, nullptr, pAudio, m_pContext, pOptions), QZR_OK);
    ASSERT_NE(pHandler, nullptr);
    EXPECT_EQ(pHandler->QueryInterface(IID_IQZAdvise, reinterpret_cast<void**>(&pAdvise)), QZR_NOINTERFACE);
    pHandler->Close();
    QZReleaseAndNull(pHandler);
    pAudio->Release();
    pOptions->Release();
    pVideo->Release();
}

}  // namespace
