/*
 * Runs CMultiFileWriter against a constructed context whose plug-in handler makes logging writers,
 * one for each file extension. Calls going down are checked through one shared log, which shows
 * their order across the writers. Reports going up are made by calling the monitor that each
 * writer was given, which is its agent, and are checked in a recording monitor. The fixture owns
 * one reference on the writer, the monitor and the handler, and closes the writer before anything
 * else is taken down.
 */
#include "framework/pipeline/multi_file_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/pipeline/mini_context.h"
#include "framework/pipeline/mini_context_test_fakes.h"
#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/framework_plugin_handler_fake.h"
#include "tests/support/plugin_info_stand_in.h"

namespace {

using mirovo::testing::FakePlugin2Handler;

// A single-file writer that notes every call in a shared log as "<name>:<call>".
class LoggingWriter final : public IQZFileWriter, public IQZPlugin {
public:
    // The log belongs to the fixture and has to outlive the writer, which notes its own closing
    // there.
    LoggingWriter(std::string name, std::vector<std::string>* pLog) : m_name(std::move(name)), m_pLog(pLog) {}
    virtual ~LoggingWriter() { QZReleaseAndNull(pMonitor); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileWriter), QZ_QI_ENTRY(IQZFileWriter),
                                      QZ_QI_ENTRY(IQZPlugin)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZ_TEST_PLUGIN_INFO
    QZRESULT InitPlugin(IUnknown*) override { return Note("plugin"); }
    QZRESULT GetFileFormatInfo(const char**&, const char**&, const char**&) override { return QZR_UNEXPECTED; }
    // Uses the request without a null check, because the agent calls this only once its own file
    // request was made. The log entry joins the URL and the accept header, as in "a:init o.a *".
    QZRESULT InitFileWriter(IQZRequest* pRequest, IQZFileWriterMonitor* p, IQZPropertyAdviser*) override
    {
        const char* pszURL = nullptr;
        pRequest->GetURL(pszURL);
        IQZValues* pHeaders = nullptr;
        pRequest->GetRequestHeaders(pHeaders);
        std::string accept = pipeline_test::TextOf(pHeaders, "AcceptMetaInfo");
        QZReleaseAndNull(pHeaders);
        // The new monitor is held before the old one is released, so passing the same one twice
        // cannot free it in between.
        p->AddRef();
        QZReleaseAndNull(pMonitor);
        pMonitor = p;
        return Note(std::string("init ") + pszURL + " " + accept);
    }
    // Lets go of its monitor, as a writer that has finished.
    QZRESULT Close() override
    {
        Note("close");
        // Writer and agent hold each other from InitFileWriter on; this release breaks that ring.
        QZReleaseAndNull(pMonitor);
        return closeAnswer;
    }
    QZRESULT Abort() override { return Note("abort"); }
    QZRESULT SetFileHeader(IQZValues*) override { return Note("file header"); }
    QZRESULT SetStreamHeader(IQZValues*) override { return Note("stream header"); }
    QZRESULT SetProperties(IQZValues* pProperties) override
    {
        return Note("properties " + pipeline_test::TextOf(pProperties, "Protocol"));
    }
    QZRESULT SetPacket(IQZPacket*) override
    {
        Note("packet");
        return packetAnswer;
    }
    QZRESULT StreamDone(uint16_t unStream) override { return Note("done " + std::to_string(unStream)); }

    // Open to the tests, which report through it as a working writer would.
    IQZFileWriterMonitor* pMonitor = nullptr;
    QZRESULT closeAnswer = QZR_OK;
    // Lets a test have one writer refuse a packet while the call is still logged.
    QZRESULT packetAnswer = QZR_OK;

private:
    QZRESULT Note(const std::string& call)
    {
        m_pLog->push_back(m_name + ":" + call);
        return QZR_OK;
    }
    std::string m_name;
    std::vector<std::string>* m_pLog;
};

// Keeps what reaches the driver's side, one list entry for each call, so a test can tell a report
// heard once from one heard twice. Volume completions are not recorded.
class RecordingMonitor final : public IQZFileWriterMonitor {
public:
    virtual ~RecordingMonitor() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileWriterMonitor), QZ_QI_ENTRY(IQZFileWriterMonitor)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT OnStatus(QZRESULT, IQZValues* pValues) override
    {
        statusFileNumbers.push_back(pipeline_test::NumberOf(pValues, "FileNumber"));
        return QZR_OK;
    }
    QZRESULT OnVolumeInitiation(QZRESULT, const char*, uint32_t& ulVolume) override
    {
        volumes.push_back(ulVolume);
        return QZR_OK;
    }
    QZRESULT OnPacketsReady(QZRESULT status) override
    {
        packetsReady.push_back(status);
        return QZR_OK;
    }
    QZRESULT OnVolumeCompletion(QZRESULT, uint32_t) override { return QZR_OK; }
    QZRESULT OnCompletion(QZRESULT status) override
    {
        completions.push_back(status);
        return QZR_OK;
    }
    std::vector<uint32_t> statusFileNumbers;
    std::vector<uint32_t> volumes;
    std::vector<QZRESULT> packetsReady;
    std::vector<QZRESULT> completions;
};

// A constructed context whose plug-in handler offers writers for the extensions a, b and c.
class MultiFileWriterTest : public ::testing::Test {
protected:
    MultiFileWriterTest()
    {
        EXPECT_EQ(m_pContext->Construct(0, nullptr, nullptr, 0, 0, nullptr), QZR_OK);
        m_pErrors = std::tmpfile();
        m_pContext->SetErrorStream(m_pErrors);
        // The new objects are counted from 0, so the fixture takes its own reference here, beside
        // the one SetPluginHandler takes.
        m_pHandler->AddRef();
        m_pContext->SetPluginHandler(m_pHandler);
        for (const char* extension : {"a", "b", "c"}) {
            m_pHandler->AddPlugin({{"PluginType", "PLUGIN_FILE_WRITER"}, {"FileExtensions", extension}},
                                  [this, extension]() -> IUnknown* {
                                      auto* p = new LoggingWriter(extension, &m_log);
                                      // The pointer is handed out with one reference already on
                                      // it, for whoever asked for the writer.
                                      p->AddRef();
                                      // Writers are listed in the order they are made, so after
                                      // Init with "o.a|o.b|o.c" index 2 is the writer of file
                                      // number 2.
                                      m_writers.push_back(p);
                                      return static_cast<IQZFileWriter*>(p);
                                  });
        }
        m_pMonitor->AddRef();
        m_pWriter->AddRef();
    }
    ~MultiFileWriterTest() override
    {
        // The writers hold their agents as monitors until closed.
        m_pWriter->Close();
        m_pWriter->Release();
        m_pMonitor->Release();
        m_pHandler->Release();
        m_pContext->Destruct();
        MiniContext* p = m_pContext;
        MiniContext::Dispose(p);
        // Closed after the context is gone, because the context was given this stream for its
        // errors.
        std::fclose(m_pErrors);
    }
    std::string Errors()
    {
        // Reading has to start at the beginning, and a stream that was just written needs
        // repositioning before it can be read.
        std::rewind(m_pErrors);
        std::string text;
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), m_pErrors))
            text += buffer;
        return text;
    }

    pipeline_test::HandlerContext* m_pContext = new pipeline_test::HandlerContext;
    FakePlugin2Handler* m_pHandler = new FakePlugin2Handler;
    RecordingMonitor* m_pMonitor = new RecordingMonitor;
    CMultiFileWriter* m_pWriter = new CMultiFileWriter;
    std::vector<std::string> m_log;
    std::vector<LoggingWriter*> m_writers;  // not held: their agents hold them
    FILE* m_pErrors = nullptr;
};

// One writer goes through all the cases, so this also covers calling Init again after both a
// success and a refusal.
TEST_F(MultiFileWriterTest, NamesAreSplitAtEveryBarAndEmptyPiecesSkipped)
{
    const std::vector<std::pair<const char*, QZRESULT>> cases = {
        {"x.a|y.b", QZR_OK}, {"x.a||y.b|", QZR_OK}, {"|", QZR_INVALID_PARAMETER}, {"||", QZR_INVALID_PARAMETER}};
    for (const auto& [names, expected] : cases) {
        SCOPED_TRACE(names);
        EXPECT_EQ(m_pWriter->Init(names, m_pMonitor, m_pContext), expected);
        // "x.a||y.b|" has four pieces, two of them empty, which leaves two agents. A name made of
        // bars alone is refused before an agent exists.
        EXPECT_EQ(m_pWriter->AgentCount(), expected == QZR_OK ? 2u : 0u);
        m_pWriter->Close();
    }
    EXPECT_EQ(m_pWriter->Init(nullptr, m_pMonitor, m_pContext), QZR_INVALID_PARAMETER);
    EXPECT_EQ(m_pWriter->Init("x.a", m_pMonitor, nullptr), QZR_INVALID_PARAMETER);
}

// The middle name has an extension for which no plug-in was added, so its lookup fails and x.b is
// never tried.
TEST_F(MultiFileWriterTest, TheFirstNameWithoutAWriterIsReportedAndEndsTheLookups)
{
    EXPECT_EQ(m_pWriter->Init("x.a|x.none|x.b", m_pMonitor, m_pContext), QZR_MISSING_COMPONENTS);
    EXPECT_NE(Errors().find("user text: Failed to find file writer for designated file: x.none\n"), std::string::npos);
    // Two queries, for x.a and x.none, show that the lookups stopped there.
    EXPECT_EQ(m_pHandler->SetQueries().size(), 2u);
    // The agent whose lookup failed is counted too, so that Close can let go of it.
    EXPECT_EQ(m_pWriter->AgentCount(), 2u);
    EXPECT_EQ(m_pWriter->Close(), QZR_OK);
    // The agent for x.none has no writer to close, which leaves a single log entry.
    EXPECT_EQ(m_log, (std::vector<std::string>{"a:close"}));
}

TEST_F(MultiFileWriterTest, EveryCallReachesEveryWriterThroughTheHostContext)
{
    ASSERT_EQ(m_pWriter->Init("o.a|o.b|o.c", m_pMonitor, m_pContext), QZR_OK);
    // The context sets up the combined writer as if it were a single one, and the log below shows
    // plug-in set-up, file set-up and properties each reaching the three writers in turn.
    ASSERT_EQ(m_pContext->InitFileWriter(m_pWriter, "o.a|o.b|o.c", nullptr, m_pMonitor, nullptr), QZR_OK);
    // The second writer refuses the packet, yet the third still gets it and SetPacket answers
    // QZR_OK.
    m_writers[1]->packetAnswer = QZR_FAIL;
    IQZPacket* pPacket = pipeline_test::NewPacket(m_pContext->AsPluginContext(), 0, 10);
    EXPECT_EQ(m_pWriter->SetPacket(pPacket), QZR_OK);
    pPacket->Release();
    EXPECT_EQ(m_pWriter->StreamDone(1), QZR_OK);
    // Each init entry carries just its own file name, not the joined one.
    EXPECT_EQ(m_log, (std::vector<std::string>{
                         "a:plugin", "b:plugin", "c:plugin", "a:init o.a *", "b:init o.b *", "c:init o.c *",
                         "a:properties file", "b:properties file", "c:properties file", "a:packet", "b:packet",
                         "c:packet", "a:done 1", "b:done 1", "c:done 1"}));
}

TEST_F(MultiFileWriterTest, ReportsAreNumberedByFileAndReadinessIsHeardOnceWithTheFirstFailure)
{
    ASSERT_EQ(m_pWriter->Init("o.a|o.b|o.c", m_pMonitor, m_pContext), QZR_OK);
    // No request is given, and still every agent makes one for its own file; this call is also
    // what gives the writers their monitors.
    m_pWriter->InitFileWriter(nullptr, nullptr, nullptr);
    ASSERT_EQ(m_writers.size(), 3u);
    IQZFileWriterMonitor* pThird = m_writers[2]->pMonitor;
    ASSERT_NE(pThird, nullptr);

    IQZValues* pValues = pipeline_test::NewValues(m_pContext->AsPluginContext());
    EXPECT_EQ(pThird->OnStatus(QZR_OK, pValues), QZR_OK);
    pValues->Release();
    EXPECT_EQ(m_pMonitor->statusFileNumbers, (std::vector<uint32_t>{2}));
    uint32_t ulVolume = 3;
    pThird->OnVolumeInitiation(QZR_OK, "v", ulVolume);
    // The raised number comes back to the reporting writer: 3 + 2 * 65536 = 131075.
    EXPECT_EQ(ulVolume, 3u + 2u * 65536u);
    EXPECT_EQ(m_pMonitor->volumes, (std::vector<uint32_t>{3u + 2u * 65536u}));

    const QZRESULT failure = QZR_OUTOFMEMORY;
    EXPECT_EQ(m_writers[0]->pMonitor->OnPacketsReady(QZR_OK), QZR_OK);
    EXPECT_EQ(m_writers[1]->pMonitor->OnPacketsReady(failure), QZR_OK);
    // Two of three reports are in, so the monitor must not have heard anything yet.
    EXPECT_TRUE(m_pMonitor->packetsReady.empty());
    EXPECT_EQ(pThird->OnPacketsReady(QZR_OK), QZR_OK);
    // The third report was QZR_OK, but the failure stored from the second one is what gets passed
    // on.
    EXPECT_EQ(m_pMonitor->packetsReady, (std::vector<QZRESULT>{failure}));
    // A late report changes nothing and repeats what was heard.
    EXPECT_EQ(pThird->OnPacketsReady(QZR_OK), QZR_OK);
    EXPECT_EQ(m_pMonitor->packetsReady, (std::vector<QZRESULT>{failure, failure}));
    // The count stays at the number of agents however many reports follow.
    EXPECT_EQ(m_pWriter->Tally()->unPacketsReadyCount, 3u);

    // Completion has its own count and status, so the failure stored for packets-ready does not
    // show up here, and three reports make one entry.
    for (LoggingWriter* pWriter : m_writers)
        pWriter->pMonitor->OnCompletion(QZR_OK);
    EXPECT_EQ(m_pMonitor->completions, (std::vector<QZRESULT>{QZR_OK}));
}

// The writers of the first and the third file both fail. Closing runs c, b, a, so c's
// QZR_OUTOFMEMORY is met first and a's later QZR_FAIL does not replace it.
TEST_F(MultiFileWriterTest, CloseAnswersTheFirstFailureFromTheLastWriterBack)
{
    ASSERT_EQ(m_pWriter->Init("o.a|o.b|o.c", m_pMonitor, m_pContext), QZR_OK);
    m_writers[0]->closeAnswer = QZR_FAIL;
    m_writers[2]->closeAnswer = QZR_OUTOFMEMORY;
    EXPECT_EQ(m_pWriter->Close(), QZR_OUTOFMEMORY);
    EXPECT_EQ(m_log, (std::vector<std::string>{"c:close", "b:close", "a:close"}));
    EXPECT_EQ(m_pWriter->AgentCount(), 0u);
    EXPECT_EQ(m_pWriter->Tally(), nullptr);
    // A second Close finds no agents and answers QZR_OK, not the earlier failure.
    EXPECT_EQ(m_pWriter->Close(), QZR_OK);
}

}  // namespace
