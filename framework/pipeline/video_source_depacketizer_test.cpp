/*
 * Drives the depacketizing stage with a scripted plug-in and recording fakes, then checks what
 * reached the sink. The fixture registers one ScriptedDepacker under the video MIME type, and
 * tests change its fields to make it hold packets or refuse to start. A usual test calls
 * MakeStage, SendStreamHeader and SendPacket in that order, because the stage has no depacketizer
 * until the stream header came. The cases cover packet order, held data, header-only mode, failed
 * set-up, a failed file header and creation through the selector.
 */
#include "framework/pipeline/video_source_depacketizer.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/pipeline/source_decoder_selector.h"
#include "tests/support/framework_plugin_handler_fake.h"
#include "tests/support/plugin_info_stand_in.h"

namespace {

using mirovo::testing::FakePlugin2Handler;
using pipeline_test::RecordingErrors;
using pipeline_test::RecordingSink;
using pipeline_test::SinkEvent;
using pipeline_test::TestContext;

constexpr const char* kMime = "video/x-qz-wmv";

// A depacketizer plug-in: each packet set gives `m_perPacket` packets (times t, t+1, ...),
// or is held back when `m_bHold` is set; its stream header carries "Depacked" 1.
class ScriptedDepacker final : public IQZPlugin, public IQZPayloadFormatObject {
public:
    explicit ScriptedDepacker(IUnknown* pContext) : m_pContext(pContext) {}
    // Packets that the stage never fetched still belong to the queue, so their references are
    // given back here.
    virtual ~ScriptedDepacker()
    {
        for (IQZPacket* p : m_queue)
            p->Release();
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The class inherits IUnknown twice, so the entry for it names IQZPlugin as the one base
        // that answers for identity.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlugin), QZ_QI_ENTRY(IQZPlugin),
                                      QZ_QI_ENTRY(IQZPayloadFormatObject)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZ_TEST_PLUGIN_INFO
    QZRESULT InitPlugin(IUnknown* pContext) override
    {
        // The flag shows that a context was passed, even when the scripted answer is a failure.
        m_bInitialised = pContext != nullptr;
        return m_initAnswer;
    }
    QZRESULT Init(IUnknown*, int) override { return Unexpected(); }
    QZRESULT Close() override { return Unexpected(); }
    QZRESULT Reset() override { return Unexpected(); }
    QZRESULT Flush() override { return Unexpected(); }
    QZRESULT SetStreamHeader(IQZValues* pHeader) override
    {
        // The MIME type is kept so that a test can prove the stage passed its input header on.
        m_inputMime = pipeline_test::TextOf(pHeader, "MimeType");
        return QZR_OK;
    }
    QZRESULT GetStreamHeader(IQZValues*& pHeader) override
    {
        // The property is written into the object the stage made; the pointer itself is left
        // alone. Finding "Depacked" at the sink therefore proves that the depacketizer's header
        // was sent, not the source's.
        pHeader->SetPropertyULONG32("Depacked", 1);
        return QZR_OK;
    }
    QZRESULT SetPacket(IQZPacket* pPacket) override
    {
        if (m_bHold)
            return QZR_OK;
        // A packet at time 100 with m_perPacket at 3 queues times 100, 101 and 102 on the same
        // stream number.
        for (uint32_t i = 0; i < m_perPacket; ++i)
            m_queue.push_back(pipeline_test::NewPacket(m_pContext, pPacket->GetStreamNumber(), pPacket->GetTime() + i));
        return QZR_OK;
    }
    QZRESULT GetPacket(IQZPacket*& pPacket) override
    {
        // Calls on an empty queue count as well, so draining three packets takes four calls: three
        // that deliver and one that ends the stage's loop.
        ++m_ulGets;
        if (m_queue.empty())
            return QZR_FAIL;
        // The queue's reference passes to the caller, which has to release the packet.
        pPacket = m_queue.front();
        m_queue.pop_front();
        return QZR_OK;
    }

    uint32_t m_perPacket = 3;
    bool m_bHold = false;
    QZRESULT m_initAnswer = QZR_OK;
    bool m_bInitialised = false;
    uint32_t m_ulGets = 0;
    uint32_t m_ulUnexpected = 0;
    std::string m_inputMime;

private:
    // Stands behind the plug-in calls that the stage is not meant to make. They fail and are
    // counted, so a test can assert zero at its end.
    QZRESULT Unexpected()
    {
        ++m_ulUnexpected;
        return QZR_FAIL;
    }
    IUnknown* m_pContext;
    std::deque<IQZPacket*> m_queue;
};

class DepacketizerTest : public ::testing::Test {
protected:
    DepacketizerTest()
    {
        // The fakes are raw pointers shared with the stage, so the fixture holds one reference on
        // each and gives it back in the destructor.
        m_pContext->AddRef();
        m_pErrors->AddRef();
        m_pSink->AddRef();
        m_pHandler->AddRef();
        m_pContext->SetErrors(m_pErrors);
        m_pDepacker = new ScriptedDepacker(m_pContext);
        m_pDepacker->AddRef();
        // The factory returns the same depacketizer each time, which lets a test script and
        // inspect the object the stage uses. It adds a reference for the receiver, and the cast
        // through IQZPlugin picks one of the two IUnknown bases.
        m_pHandler->AddPlugin({{"PluginType", "PLUGIN_DEPACKER"}, {"DepackerMime", kMime}}, [this] {
            m_pDepacker->AddRef();
            return static_cast<IUnknown*>(static_cast<IQZPlugin*>(m_pDepacker));
        });
        m_pContext->SetPluginHandler(m_pHandler);
    }
    ~DepacketizerTest() override
    {
        // The stage goes first, while the objects it was given are still held by the fixture. The
        // context lets go of the plug-in handler before the fixture drops its own reference.
        QZReleaseAndNull(m_pStage);
        m_pDepacker->Release();
        m_pContext->SetPluginHandler(nullptr);
        m_pHandler->Release();
        m_pSink->Release();
        m_pErrors->Release();
        m_pContext->Release();
    }

    // A stage fed with the file header, initialised with the options given.
    void MakeStage(std::initializer_list<std::pair<const char*, uint32_t>> options = {})
    {
        // A failed ASSERT leaves this helper but not the calling test. m_pStage must be empty on
        // entry, because Create writes over the pointer without releasing it.
        ASSERT_EQ(CVideoSourceDepacketizer::Create(&m_pStage, m_pContext), QZR_OK);
        IQZValues* pOptions = pipeline_test::NewValues(m_pContext);
        for (const auto& [name, value] : options)
            pOptions->SetPropertyULONG32(name, value);
        ASSERT_EQ(m_pStage->InitSourceHandler(m_pSink, pOptions), QZR_OK);
        pOptions->Release();
        // The file header announces 3 streams, so a StreamCount of 1 at the sink shows that the
        // stage rewrote it.
        IQZValues* pFile = pipeline_test::FileHeader(m_pContext, 3);
        SetCStringPropertyCCF(pFile, "Abstract", "Clip", m_pContext);
        SetCStringPropertyCCF(pFile, "AudioFormat", "fmt", m_pContext);
        EXPECT_EQ(m_pStage->OnFileHeader(QZR_OK, pFile), QZR_OK);
        pFile->Release();
    }
    QZRESULT SendStreamHeader(const char* pszMime)
    {
        IQZValues* pHeader = pipeline_test::StreamHeader(m_pContext, 0, pszMime);
        SetCStringPropertyCCF(pHeader, "Abstract", "Clip", m_pContext);
        const QZRESULT res = m_pStage->OnStreamHeader(QZR_OK, pHeader);
        pHeader->Release();
        return res;
    }
    QZRESULT SendPacket(uint32_t ulTime)
    {
        IQZPacket* pPacket = pipeline_test::NewPacket(m_pContext, 0, ulTime);
        // The stage gets a borrowed packet; the helper's own reference is released after the call.
        const QZRESULT res = m_pStage->OnPacket(QZR_OK, pPacket);
        pPacket->Release();
        return res;
    }

    TestContext* m_pContext = new TestContext;
    RecordingErrors* m_pErrors = new RecordingErrors;
    RecordingSink* m_pSink = new RecordingSink;
    FakePlugin2Handler* m_pHandler = new FakePlugin2Handler;
    ScriptedDepacker* m_pDepacker = nullptr;
    IQZSourceHandler* m_pStage = nullptr;
};

TEST_F(DepacketizerTest, EachInputPacketGivesEveryDepacketizedPacketInOrder)
{
    MakeStage();
    ASSERT_EQ(SendStreamHeader(kMime), QZR_OK);
    EXPECT_TRUE(m_pDepacker->m_bInitialised);
    EXPECT_EQ(m_pDepacker->m_inputMime, kMime);
    // One query means that the plug-in was looked up once for the stream, with the type and the
    // MIME type as its first two pairs.
    ASSERT_EQ(m_pHandler->PairQueries().size(), 1u);
    const auto& query = m_pHandler->PairQueries()[0];
    ASSERT_GE(query.size(), 2u);
    EXPECT_EQ(query[0], (std::pair<std::string, std::string>{"PluginType", "PLUGIN_DEPACKER"}));
    EXPECT_EQ(query[1], (std::pair<std::string, std::string>{"DepackerMime", kMime}));

    EXPECT_EQ(SendPacket(100), QZR_OK);
    EXPECT_EQ(SendPacket(200), QZR_OK);
    EXPECT_EQ(m_pStage->OnStreamDone(QZR_OK, 0), QZR_OK);

    const auto files = m_pSink->Of(SinkEvent::FileHeader);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(pipeline_test::NumberOf(files[0]->header, "StreamCount"), 1u);
    EXPECT_EQ(pipeline_test::NumberOf(files[0]->header, "IsTessolanDataType"), 0u);
    EXPECT_EQ(pipeline_test::TextOf(files[0]->header, "AudioFormat"), "fmt");
    EXPECT_EQ(pipeline_test::TextOf(files[0]->header, "Abstract"), "Clip");
    const auto streams = m_pSink->Of(SinkEvent::StreamHeader);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0]->status, QZR_OK);
    EXPECT_EQ(pipeline_test::NumberOf(streams[0]->header, "Depacked"), 1u);
    EXPECT_EQ(pipeline_test::TextOf(streams[0]->header, "Abstract"), "Clip");
    // Two inputs with three outputs each give six packets. The packets of time 100 all come before
    // those of 200, since the stage drains the plug-in within each call.
    EXPECT_EQ(m_pSink->PacketTrace(),
              (std::vector<std::string>{"s0@100", "s0@101", "s0@102", "s0@200", "s0@201", "s0@202"}));
    const auto dones = m_pSink->Of(SinkEvent::StreamDone);
    ASSERT_EQ(dones.size(), 1u);
    EXPECT_EQ(dones[0]->status, QZR_OK);
    EXPECT_EQ(m_pDepacker->m_ulUnexpected, 0u);
    EXPECT_TRUE(m_pErrors->m_reports.empty());
}

TEST_F(DepacketizerTest, HeldDataIsNotAskedForAtTheStreamEnd)
{
    MakeStage();
    ASSERT_EQ(SendStreamHeader(kMime), QZR_OK);
    m_pDepacker->m_bHold = true;
    EXPECT_EQ(SendPacket(100), QZR_OK);
    // The number of calls so far is noted, as OnPacket already asked once and got nothing. An
    // unchanged number after OnStreamDone proves that the stream end does not ask again.
    const uint32_t ulGets = m_pDepacker->m_ulGets;
    EXPECT_EQ(m_pStage->OnStreamDone(QZR_OK, 0), QZR_OK);
    EXPECT_EQ(m_pDepacker->m_ulGets, ulGets);
    EXPECT_EQ(m_pDepacker->m_ulUnexpected, 0u);  // never flushed
    EXPECT_EQ(m_pSink->Count(SinkEvent::Packet), 0u);
    EXPECT_EQ(m_pSink->Count(SinkEvent::StreamDone), 1u);
    EXPECT_EQ(m_pStage->OnTermination(QZR_OK), QZR_OK);
    EXPECT_EQ(m_pSink->Count(SinkEvent::Termination), 1u);
    // A second termination still answers QZR_OK, but the sink's count stays at 1.
    EXPECT_EQ(m_pStage->OnTermination(QZR_OK), QZR_OK);
    EXPECT_EQ(m_pSink->Count(SinkEvent::Termination), 1u);
}

TEST_F(DepacketizerTest, HeaderOnlyModeRefusesEveryPacket)
{
    MakeStage({{"ProcessHeadersOnly", 1}});
    ASSERT_EQ(SendStreamHeader(kMime), QZR_OK);
    // Both headers pass in this mode while packets are refused before the plug-in is touched,
    // which is why its call count stays 0.
    EXPECT_EQ(SendPacket(100), QZR_FAIL);
    EXPECT_EQ(m_pStage->OnPacket(QZR_OK, nullptr), QZR_FAIL);
    EXPECT_EQ(m_pSink->Count(SinkEvent::FileHeader), 1u);
    EXPECT_EQ(m_pSink->Count(SinkEvent::StreamHeader), 1u);
    EXPECT_EQ(m_pSink->Count(SinkEvent::Packet), 0u);
    EXPECT_EQ(m_pDepacker->m_ulGets, 0u);
}

TEST_F(DepacketizerTest, FailedSetUpTerminatesDownstream)
{
    struct Case {
        const char* name;
        bool offersHandler;
        const char* mime;
        QZRESULT initAnswer;
        // One value serves twice: SendStreamHeader must return it, and the sink's termination must
        // carry it.
        QZRESULT expected;
        const char* report;  // null: none
    };
    const Case cases[] = {
        {"no plug-in handler", false, kMime, QZR_OK, QZR_NOINTERFACE, nullptr},
        {"no depacketizer for the type", true, "video/x-other", QZR_OK, QZR_FAIL,
         "Failed to find depacketizer for Stream Mime-Type: video/x-other"},
        {"plug-in refuses to start", true, kMime, QZR_UNEXPECTED, QZR_UNEXPECTED,
         "Failed to initialize depacketizer for Stream Mime-Type: video/x-qz-wmv"},
        {"no MIME type", true, nullptr, QZR_OK, QZR_FAIL, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a new stage and empty recorders, so that the counts below belong
        // to that case alone.
        QZReleaseAndNull(m_pStage);
        m_pSink->Clear();
        m_pErrors->m_reports.clear();
        // Null takes the handler away from the context, which makes the search end in
        // QZR_NOINTERFACE without a report.
        m_pContext->SetPluginHandler(c.offersHandler ? m_pHandler : nullptr);
        m_pDepacker->m_initAnswer = c.initAnswer;
        MakeStage();
        EXPECT_EQ(SendStreamHeader(c.mime), c.expected);
        const auto ends = m_pSink->Of(SinkEvent::Termination);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0]->status, c.expected);
        if (c.report) {
            ASSERT_EQ(m_pErrors->m_reports.size(), 1u);
            EXPECT_EQ(m_pErrors->m_reports[0].severity, 3);
            EXPECT_EQ(m_pErrors->m_reports[0].code, c.expected);
            EXPECT_EQ(m_pErrors->m_reports[0].text, c.report);
        } else {
            EXPECT_TRUE(m_pErrors->m_reports.empty());
        }
        EXPECT_EQ(m_pSink->Count(SinkEvent::StreamHeader), 0u);
        EXPECT_EQ(SendPacket(100), QZR_FAIL);
        // The return value is the sink's own answer and so is good, while the status the sink
        // received is the failure left by the set-up.
        EXPECT_EQ(m_pStage->OnStreamDone(QZR_OK, 0), QZR_OK);
        EXPECT_EQ(m_pSink->Of(SinkEvent::StreamDone).at(0)->status, QZR_FAIL);
    }
}

TEST_F(DepacketizerTest, AFailedFileHeaderGoesDownstreamAsOne)
{
    ASSERT_EQ(CVideoSourceDepacketizer::Create(&m_pStage, m_pContext), QZR_OK);
    // Null options are accepted at this point, so the stage runs on its defaults.
    ASSERT_EQ(m_pStage->InitSourceHandler(m_pSink, nullptr), QZR_OK);
    EXPECT_EQ(m_pStage->OnFileHeader(QZR_CORRUPT_FILE, nullptr), QZR_FAIL);
    const auto files = m_pSink->Of(SinkEvent::FileHeader);
    ASSERT_EQ(files.size(), 1u);
    // The particular code QZR_CORRUPT_FILE is not kept; the sink sees the general QZR_FAIL and no
    // header.
    EXPECT_EQ(files[0]->status, QZR_FAIL);
    EXPECT_EQ(files[0]->header, nullptr);
    EXPECT_EQ(m_pStage->OnStreamDone(QZR_OK, 0), QZR_OK);
    EXPECT_EQ(m_pSink->Of(SinkEvent::StreamDone)[0]->status, QZR_FAIL);
    EXPECT_EQ(CVideoSourceDepacketizer::Create(nullptr, m_pContext), QZR_FAIL);
}

TEST_F(DepacketizerTest, TheSelectorMakesItForADepacketizedVideoStream)
{
    CSourceDecoderSelector selector;
    IQZValues* pHeader = pipeline_test::StreamHeader(m_pContext, 2, kMime);
    IQZValues* pOptions = pipeline_test::NewValues(m_pContext);
    pOptions->SetPropertyULONG32("DecodeStream", 2);
    // Stream number 2 matches the "DecodeStream" option, and with mode 3 the selector returns a
    // stage that accepts the depacketizer plug-in's type.
    pOptions->SetPropertyULONG32("DecodeStreamMode", 3);
    IQZSourceHandler* pHandler = nullptr;
    ASSERT_EQ(selector.CreateHandler(&pHandler, nullptr, pHeader, m_pContext, pOptions), QZR_OK);
    ASSERT_NE(pHandler, nullptr);
    ASSERT_EQ(pHandler->InitSourceHandler(m_pSink, pOptions), QZR_OK);
    EXPECT_EQ(pHandler->OnStreamHeader(QZR_OK, pHeader), QZR_OK);
    EXPECT_EQ(m_pSink->Count(SinkEvent::StreamHeader), 1u);
    // Other interfaces are the context's.
    IQZErrorMessages* pErrors = nullptr;
    EXPECT_EQ(pHandler->QueryInterface(IID_IQZErrorMessages, reinterpret_cast<void**>(&pErrors)), QZR_OK);
    EXPECT_EQ(pErrors, m_pErrors);
    // The query returned a counted reference to the context's object, so it is released before the
    // fixture ends.
    QZReleaseAndNull(pErrors);
    pHandler->Release();
    pOptions->Release();
    pHeader->Release();
}

}  // namespace
