// The file source in a real player on the fake platform: the type of a local or downloaded
// file chosen through the metafile probe, the response's "Content-Type", the file system's
// MIME mapper and the content recogniser; the format that type selects; stream descriptions
// handed to the player as "vortane-sdp" URLs; redirects; and the delivery of a format's
// packets to the renderers with buffering, status, seeks and pauses. The container and ASF
// formats and the HTTP file system are stand-ins placed in the source's hooks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_validator.h"
#include "framework/runtime/url_escape_util.h"
#include "framework/sources/file_source.h"
#include "framework/sources/file_source_hooks.h"
#include "framework/sources/local_file_test_helpers.h"
#include "tests/support/engine/fake_file_format.h"
#include "tests/support/engine/fake_http_file_system.h"
#include "tests/support/plugin_info_stand_in.h"

namespace {

using engine_test::FakeFileFormat;
using engine_test::FakeHTTPFileSystem;
using engine_test::FakeHTTPLog;
using engine_test::FakeRenderer;
using engine_test::FormatPacket;
using engine_test::FormatScript;
using engine_test::PlayerRoadTest;

// What a format says of itself beside its packets: its pending status (when offered) and
// its advice (when offered: the answer to each question, QZR_NOTIMPL for the others).
struct FormatReports {
    bool bPendingStatus = false;
    uint16_t unStatus = QZ_STATUS_READY;
    uint16_t unPercent = 0;
    bool bAdvises = false;
    QZRESULT fastStartAdvice = QZR_NOTIMPL;
    QZRESULT accessAdvice = QZR_NOTIMPL;
};

// A scripted format as a plug-in: the source initialises every format it runs as one.
class PluggedFormat final : public IQZPlugin, public IQZFileFormatObject, public IQZPendingStatus, public IQZAdvise {
public:
    PluggedFormat(FakeFileFormat* pInner, const FormatReports& reports) : m_pInner(pInner), m_reports(reports)
    {
        m_pInner->AddRef();
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZFileFormatObject),
            QZ_QI_ENTRY(IQZFileFormatObject),
            QZ_QI_ENTRY(IQZPlugin),
            {&IID_IQZPendingStatus, m_reports.bPendingStatus ? static_cast<IQZPendingStatus*>(this) : nullptr},
            {&IID_IQZAdvise, m_reports.bAdvises ? static_cast<IQZAdvise*>(this) : nullptr},
        };
        if (QIFind(entries, iid, out) == QZR_OK)
            return QZR_OK;
        return m_pInner->QueryInterface(iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZ_TEST_PLUGIN_INFO
    QZRESULT InitPlugin(IUnknown*) override
    {
        ++initPluginCalls;
        return QZR_OK;
    }
    QZRESULT GetFileFormatInfo(const char**& ppTypes, const char**& ppExtensions, const char**& ppNames) override
    {
        return m_pInner->GetFileFormatInfo(ppTypes, ppExtensions, ppNames);
    }
    QZRESULT InitFileFormat(IQZRequest* pRequest, IQZFormatResponse* pResponse, IQZFileObject* pFile) override
    {
        return m_pInner->InitFileFormat(pRequest, pResponse, pFile);
    }
    QZRESULT GetFileHeader() override { return m_pInner->GetFileHeader(); }
    QZRESULT GetStreamHeader(uint16_t unStreamNumber) override { return m_pInner->GetStreamHeader(unStreamNumber); }
    QZRESULT GetPacket(uint16_t unStreamNumber) override
    {
        if (failingStream >= 0 && unStreamNumber == failingStream)
            return QZR_FAIL;
        if (bHoldsPackets)
            return QZR_OK;
        return m_pInner->GetPacket(unStreamNumber);
    }
    QZRESULT Seek(uint32_t ulTime) override { return m_pInner->Seek(ulTime); }
    QZRESULT Close() override { return m_pInner->Close(); }

    QZRESULT GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone) override
    {
        unStatusCode = m_reports.unStatus;
        pStatusDesc = nullptr;
        unPercentDone = m_reports.unPercent;
        return QZR_OK;
    }
    // 3: may the clip start fast; 2: how the format reaches its data.
    QZRESULT Advise(uint32_t ulInfo) override
    {
        return ulInfo == 3 ? m_reports.fastStartAdvice : ulInfo == 2 ? m_reports.accessAdvice : QZR_NOTIMPL;
    }

    int initPluginCalls = 0;
    // GetPacket of this stream fails (none: -1).
    int failingStream = -1;
    // Requests are taken and never answered.
    bool bHoldsPackets = false;

private:
    virtual ~PluggedFormat() { m_pInner->Release(); }
    FakeFileFormat* m_pInner;

public:
    // Changed by the test while the format runs.
    FormatReports m_reports;
};

// What the hooks made; the hooks are plain functions, so the test under way is reached
// through this.
struct HookState {
    IUnknown* pContext = nullptr;
    FormatScript script;
    FormatReports reports;
    // "container" or "asf", one entry per format made.
    std::vector<std::string> made;
    std::vector<FakeFileFormat*> formats;
    std::vector<PluggedFormat*> plugged;
    int failingStream = -1;
    bool bHoldsPackets = false;
    FakeHTTPLog http;
};
HookState* g_pHooks = nullptr;

QZRESULT MakeFormat(const char* pszKind, IUnknown** ppObject)
{
    g_pHooks->made.push_back(pszKind);
    auto* inner = new FakeFileFormat(g_pHooks->pContext, g_pHooks->script);
    inner->AddRef();
    auto* plugged = new PluggedFormat(inner, g_pHooks->reports);
    plugged->AddRef();
    plugged->failingStream = g_pHooks->failingStream;
    plugged->bHoldsPackets = g_pHooks->bHoldsPackets;
    g_pHooks->formats.push_back(inner);
    g_pHooks->plugged.push_back(plugged);
    plugged->AddRef();
    *ppObject = static_cast<IQZFileFormatObject*>(plugged);
    return QZR_OK;
}
QZRESULT MakeContainer(IUnknown** ppObject)
{
    return MakeFormat("container", ppObject);
}
QZRESULT MakeASF(IUnknown** ppObject)
{
    return MakeFormat("asf", ppObject);
}
QZRESULT MakeHTTPFileSystem(IUnknown** ppObject)
{
    auto* system = new FakeHTTPFileSystem(g_pHooks->http);
    system->AddRef();
    *ppObject = static_cast<IQZPlugin*>(system);
    return QZR_OK;
}

// An audio stream (0) and a video stream (1) of the duration, a packet of each every 100 ms.
FormatScript AudioVideoFormat(uint32_t ulDuration)
{
    FormatScript script;
    script.fileHeader = {{"StreamCount", 2}};
    script.streams = {
        {{{"StreamNumber", 0}, {"Duration", ulDuration}, {"MimeType", 0, "audio/x-qj-auvela"}, {"Preroll", 0}}, {}},
        {{{"StreamNumber", 1}, {"Duration", ulDuration}, {"MimeType", 0, "video/x-qj-vistrel"}, {"Preroll", 0}}, {}},
    };
    for (uint32_t t = 0; t < ulDuration; t += 100) {
        script.packets.push_back(FormatPacket{0, t});
        script.packets.push_back(FormatPacket{1, t});
    }
    return script;
}

// The numbers after the name of a renderer's calls ("OnPacket 300 0" gives 300).
std::vector<uint32_t> Times(const FakeRenderer* renderer, const std::string& name)
{
    std::vector<uint32_t> times;
    for (const std::string& call : renderer->Calls(name))
        times.push_back(static_cast<uint32_t>(std::strtoul(call.c_str() + name.size() + 1, nullptr, 10)));
    return times;
}

class FileSourceTest : public PlayerRoadTest {
protected:
    void SetUp() override
    {
        PlayerRoadTest::SetUp();
        hooks.pContext = platform;
        hooks.script = AudioVideoFormat(2000);
        hooks.http.pContext = platform;
        g_pHooks = &hooks;
        QZFileSourceHooks::SetContainerFormatHook(&MakeContainer);
        QZFileSourceHooks::SetASFFormatHook(&MakeASF);
        QZFileSourceHooks::SetHTTPFileSystemHook(&MakeHTTPFileSystem);
        validator = new QZValidator(platform);
        validator->AddRef();
        engine->Offer(IID_IQZValidator, validator);
        player->bRealFileSources = true;
    }
    void TearDown() override
    {
        PlayerRoadTest::TearDown();
        QZFileSourceHooks::SetContainerFormatHook(nullptr);
        QZFileSourceHooks::SetASFFormatHook(nullptr);
        QZFileSourceHooks::SetHTTPFileSystemHook(nullptr);
        for (PluggedFormat* plugged : hooks.plugged)
            plugged->Release();
        for (FakeFileFormat* format : hooks.formats)
            format->Release();
        validator->Release();
        g_pHooks = nullptr;
    }

    std::string FileURL(const std::string& name, const std::string& bytes) const
    {
        return "file://" + folder.Write(name, bytes);
    }
    CQZFileSource* Source() const
    {
        return player->realFileSources.empty() ? nullptr
                                               : dynamic_cast<CQZFileSource*>(player->realFileSources.back());
    }
    // Opens the URL and pumps until the source chose its type and the player has its
    // streams, or gave up.
    QZRESULT Open(const std::string& url)
    {
        const QZRESULT opened = player->OpenURL(url.c_str());
        PumpUntil([this] { return !sinks->errors.empty() || sinks->Count("PresentationOpened") > 0; }, 100);
        return opened;
    }

    HookState hooks;
    QZValidator* validator = nullptr;
    sources_test::TemporaryFolder folder;
};

// A local file with the container's signature: the probe refuses it, the validator names its
// type, and the container reader runs it; its streams reach the player.
TEST_F(FileSourceTest, ALocalContainerFileOpensTheContainerReader)
{
    ASSERT_EQ(Open(FileURL("clip.kd", ".KDF" + sources_test::PatternBytes(400))), QZR_OK);
    ASSERT_NE(Source(), nullptr);
    EXPECT_TRUE(Source()->IsLocal());
    EXPECT_FALSE(Source()->IsMetafileView());
    EXPECT_EQ(Source()->MimeType(), "audio/x-qj-auvela");
    EXPECT_FALSE(Source()->RecogniserStarted());
    EXPECT_EQ(hooks.made, (std::vector<std::string>{"container"}));
    EXPECT_EQ(hooks.plugged[0]->initPluginCalls, 1);
    EXPECT_EQ(Source()->GetNumStreams(), 2u);
    EXPECT_EQ(sinks->Count("PresentationOpened"), 1);
    EXPECT_TRUE(sinks->errors.empty());
}

// The schemes of local files are recognised without regard to case; a text without a scheme
// names no file.
TEST_F(FileSourceTest, LocalSchemesIgnoreCaseAndATextWithoutSchemeIsRefused)
{
    const std::string path = folder.Write("clip.kd", ".KDF" + sources_test::PatternBytes(64));
    ASSERT_EQ(Open("FILE://" + path), QZR_OK);
    ASSERT_NE(Source(), nullptr);
    EXPECT_TRUE(Source()->IsLocal());
    EXPECT_EQ(hooks.made.size(), 1u);

    auto* source = static_cast<CQZFileSource*>(MakeFileSource());
    source->AddRef();
    CQZURL url(path.c_str(), platform);
    EXPECT_EQ(source->Setup(&url, false), QZR_INVALID_PATH);
    source->Stop();
    source->DoCleanup(END_CODE_STOPPED);
    EXPECT_EQ(source->Release(), 0u);
}

// A list of URLs is a metafile: the source becomes a view of it, with no play times, one
// "application/ewm" stream and no recogniser. No renderer of the engine takes that stream:
// the presentation ends with the no-renderer error rather than waiting for one.
TEST_F(FileSourceTest, AListOfURLsIsPlayedAsAMetafileView)
{
    const std::string kListText = "rtsp://127.0.0.1/one.kd\nrtsp://127.0.0.1/two.kd\n";
    ASSERT_EQ(Open(FileURL("list.ewm", kListText)), QZR_OK);
    ASSERT_NE(Source(), nullptr);
    EXPECT_TRUE(Source()->IsMetafileView());
    EXPECT_FALSE(Source()->RecogniserStarted());
    EXPECT_TRUE(hooks.made.empty());
    ASSERT_TRUE(PumpUntil([this] { return !sinks->errors.empty(); }, 100));
    EXPECT_EQ(sinks->errors[0], "3 0x80040011 0 ");
}

// The type of a download: the response's "Content-Type" once the body arrives (types are
// compared with regard to case, some by their beginning), else the recogniser; it selects the
// format, or none.
TEST_F(FileSourceTest, ADownloadsTypeSelectsItsFormat)
{
    struct Case {
        const char* pszContentType;
        const char* pszMapperType;
        std::string body;
        std::vector<std::string> made;
        bool bRecogniser;
        bool bFails;
    };
    const std::string asfMagic("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
    const Case cases[] = {
        {"video/x-ms-wmv", "", sources_test::PatternBytes(300), {"asf"}, false, false},
        {"video/x-ms-wmv; charset=none", "", sources_test::PatternBytes(300), {"asf"}, false, false},
        {"application/x-qj-kaldor-extra", "", sources_test::PatternBytes(300), {"container"}, false, false},
        {"application/octet-stream", "", asfMagic + sources_test::PatternBytes(300), {"asf"}, true, false},
        // The mapper's answer serves the first pass only; after the probe the content decides.
        {"", "video/x-qj-vistrel", asfMagic + sources_test::PatternBytes(300), {"asf"}, true, false},
        {"", "", asfMagic + sources_test::PatternBytes(300), {"asf"}, true, false},
        {"Video/X-MS-WMV", "", sources_test::PatternBytes(300), {}, false, true},
        {"audio/mp3", "", sources_test::PatternBytes(300), {}, false, true},
        {"", "", sources_test::PatternBytes(300), {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszContentType) + " / " + c.pszMapperType);
        hooks.made.clear();
        hooks.http.bServesBody = true;
        hooks.http.body = c.body;
        hooks.http.contentType = c.pszContentType;
        hooks.http.mapperType = c.pszMapperType;
        sinks->errors.clear();
        sinks->log.clear();
        EXPECT_EQ(Open("http://127.0.0.1/media/clip"), QZR_OK);
        ASSERT_NE(Source(), nullptr);
        EXPECT_EQ(hooks.made, c.made);
        if (c.bFails) {
            // The set-up failed at once: the player let the source go and closed.
            EXPECT_EQ(sinks->Count("PresentationOpened"), 0);
            EXPECT_EQ(sinks->Count("PresentationClosed"), 1);
        } else {
            EXPECT_FALSE(Source()->IsLocal());
            EXPECT_FALSE(Source()->IsMetafileView());
            EXPECT_EQ(Source()->RecogniserStarted(), c.bRecogniser);
            EXPECT_EQ(player->GetLastError(), QZR_OK);
            EXPECT_EQ(sinks->Count("PresentationOpened"), 1);
        }
        player->Stop();
        Pump();
    }
}

// A downloaded stream description is read whole, 4096 bytes at a time, and handed back to
// the player as a "vortane-sdp" URL that unescapes to the file.
TEST_F(FileSourceTest, AStreamDescriptionGoesBackToThePlayerAsAURL)
{
    std::string description = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=clip\r\n";
    while (description.size() < 9000)
        description += "a=note:" + sources_test::PatternBytes(60) + "\r\n";
    hooks.http.bServesBody = true;
    hooks.http.body = description;
    hooks.http.contentType = "Application/SDP";
    player->OpenURL("http://127.0.0.1/clip.sdp");
    ASSERT_TRUE(PumpUntil([this] { return !player->netSources.empty() || !sinks->errors.empty(); }, 100));
    ASSERT_FALSE(player->netSources.empty()) << (sinks->errors.empty() ? "" : sinks->errors[0]);
    EXPECT_TRUE(hooks.made.empty());
    // The player opened the URL the source handed back.
    ASSERT_NE(player->CurrentURL(), nullptr);
    const std::string url = static_cast<const char*>(player->CurrentURL()->GetPassedURL());
    ASSERT_EQ(url.compare(0, 12, "vortane-sdp:"), 0) << url;
    EXPECT_EQ(static_cast<const char*>(QZEscapeUtil::UnEscape(CQZString(url.c_str() + 12))), description);
    // The reader read on in whole blocks until the file ended.
    size_t sdpReads = 0;
    for (uint32_t count : hooks.http.reads)
        sdpReads += count == CQZFileSource::kSDPReadSize ? 1 : 0;
    EXPECT_GE(sdpReads, 3u);
}

// Redirects of a download: to another http URL the file object follows it; to a secure or
// streaming URL the player opens it; to a local file it is refused and reported.
TEST_F(FileSourceTest, RedirectsOfADownloadStayOnTheNetwork)
{
    struct Case {
        const char* pszLocation;
        uint32_t ulFollowed;
        bool bRefused;
    };
    const Case cases[] = {
        {"http://127.0.0.1/other.kd", 1, false},
        {"HTTPS://127.0.0.1/other.kd", 0, false},
        {"file:///etc/passwd", 0, true},
        {"fd:/3", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszLocation);
        hooks.http = FakeHTTPLog{};
        hooks.http.pContext = platform;
        hooks.http.location = c.pszLocation;
        sinks->errors.clear();
        auto* source = static_cast<CQZFileSource*>(MakeFileSource());
        source->AddRef();
        ASSERT_EQ(source->Init(static_cast<IQZSourcePlayerHost*>(player), registryId), QZR_OK);
        CQZURL url("http://127.0.0.1/clip.kd", platform);
        source->Setup(&url, false);
        IQZFileObject* file = source->FileObject();
        ASSERT_NE(file, nullptr);
        IQZHTTPRedirect* redirect = nullptr;
        ASSERT_EQ(file->QueryInterface(IID_IQZHTTPRedirect, reinterpret_cast<void**>(&redirect)), QZR_OK);
        redirect->Init(static_cast<IQZHTTPRedirectResponse*>(source));
        redirect->Release();
        EXPECT_EQ(hooks.http.followed, c.ulFollowed);
        if (c.bRefused) {
            EXPECT_EQ(source->GetRedirectURL(), nullptr);
            EXPECT_EQ(player->GetLastError(), QZR_INVALID_PROTOCOL);
        } else if (c.ulFollowed == 0) {
            ASSERT_NE(source->GetRedirectURL(), nullptr);
            EXPECT_STREQ(source->GetRedirectURL(), c.pszLocation);
        }
        source->Stop();
        source->DoCleanup(END_CODE_STOPPED);
        EXPECT_EQ(source->Release(), 0u);
    }
}

// A file played to its end: the renderers get the headers and every packet in time order,
// buffering reaches 100, the source is done once all streams ended; a seek delivers from
// the new time.
TEST_F(FileSourceTest, AContainerFilePlaysToTheRenderersAndSeeks)
{
    ASSERT_EQ(player->OpenURL(FileURL("clip.kd", ".KDF" + sources_test::PatternBytes(400)).c_str()), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors[0];
    ASSERT_FALSE(sinks->Only({"Buffering"}).empty());
    EXPECT_EQ(sinks->Only({"Buffering"}).back(), "Buffering 0 100");

    ASSERT_TRUE(PumpUntil([this] { return audio->clockMs >= 800; }));
    for (const char* name : {"ew", "twx"}) {
        FakeRenderer* renderer = Renderer(name);
        ASSERT_NE(renderer, nullptr) << name;
        const std::vector<uint32_t> packets = Times(renderer, "OnPacket");
        ASSERT_GE(packets.size(), 5u) << name;
        for (size_t i = 1; i < packets.size(); ++i)
            EXPECT_LE(packets[i - 1], packets[i]) << name;
        EXPECT_EQ(packets.front(), 0u) << name;
    }

    ASSERT_EQ(player->Pause(), QZR_OK);
    Renderer("twx")->log.clear();
    ASSERT_EQ(player->Seek(1500), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    audio->clockMs = 1500;
    ASSERT_TRUE(PumpUntil([this] { return Renderer("twx")->Count("OnPacket") > 0; }));
    EXPECT_GE(Times(Renderer("twx"), "OnPacket").front(), 1500u);

    ASSERT_TRUE(PumpUntil([this] { return player->IsDone(); }));
    EXPECT_TRUE(Source() == nullptr || Source()->IsSourceDone());
    EXPECT_EQ(Renderer("twx")->Count("OnEndofPackets"), 1);
    EXPECT_TRUE(sinks->errors.empty());
}

// Set up again from the start of its track (a repetition, or a track begun again), the
// source takes its streams' headers again and initialises without an error.
TEST_F(FileSourceTest, ASourceSetUpAgainTakesItsStreamsAgain)
{
    ASSERT_EQ(player->OpenURL(FileURL("clip.kd", ".KDF" + sources_test::PatternBytes(400)).c_str()), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    CQZFileSource* source = nullptr;
    ASSERT_TRUE(PumpUntil([this, &source] { return (source = Source()) && source->IsSourceDone(); }));
    source->AddRef();
    const uint32_t ulBitRate = source->m_ulTotalAvgBitRate;
    ASSERT_EQ(source->ReSetup(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this, source] { return source->IsInitialized() || !sinks->errors.empty(); }));
    EXPECT_TRUE(sinks->errors.empty()) << sinks->errors[0];
    EXPECT_TRUE(source->IsInitialized());
    EXPECT_FALSE(source->IsSourceDone());
    EXPECT_EQ(source->GetNumStreams(), 2u);
    EXPECT_EQ(source->m_ulTotalAvgBitRate, ulBitRate);
    source->Release();
}

// A stream whose packets cannot be asked for ends instead of stalling the others.
TEST_F(FileSourceTest, AStreamThatFailsToDeliverEndsAndTheOthersPlayOn)
{
    hooks.failingStream = 0;
    // The audio stream's one packet comes last in the file.
    hooks.script.packets.clear();
    for (uint32_t t = 0; t < 2000; t += 100)
        hooks.script.packets.push_back(FormatPacket{1, t});
    hooks.script.packets.push_back(FormatPacket{0, 1900});
    ASSERT_EQ(player->OpenURL(FileURL("clip.kd", ".KDF" + sources_test::PatternBytes(400)).c_str()), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone(); }, 2000));
    ASSERT_NE(Renderer("twx"), nullptr);
    EXPECT_EQ(Times(Renderer("twx"), "OnPacket").size(), 20u);
    ASSERT_NE(Renderer("ew"), nullptr);
    EXPECT_EQ(Renderer("ew")->Count("OnPacket"), 0);
    EXPECT_EQ(Renderer("ew")->Count("OnEndofPackets"), 1);
}

// Status: buffering percentages never fall and stop at 99 until the source is ready; one
// observer at most; fast start is refused when the clip needs more than the connection.
TEST_F(FileSourceTest, StatusObserversAndFastStart)
{
    ASSERT_EQ(Open(FileURL("clip.kd", ".KDF" + sources_test::PatternBytes(400))), QZR_OK);
    CQZFileSource* source = Source();
    ASSERT_NE(source, nullptr);

    // The player holds the one observer place.
    auto* other = static_cast<CQZFileSource*>(MakeFileSource());
    other->AddRef();
    EXPECT_NE(source->AddObserver(other), QZR_OK);
    other->Release();

    uint16_t unLast = 0;
    for (int i = 0; i < 50; ++i) {
        uint16_t unCode = 0, unPercent = 0;
        IQZBuffer* desc = nullptr;
        ASSERT_EQ(source->GetStatus(unCode, desc, unPercent), QZR_OK);
        QZReleaseAndNull(desc);
        EXPECT_GE(unPercent, unLast);
        EXPECT_LE(unPercent, 100u);
        unLast = unPercent;
        Pump(10);
    }
}

// The source's status follows the format's: contacting while it contacts, else buffering at
// the mean of the format's and the buffers' percentages, never falling back.
TEST_F(FileSourceTest, TheStatusFollowsTheFormatsPendingStatus)
{
    hooks.reports.bPendingStatus = true;
    hooks.reports.unStatus = QZ_STATUS_CONTACTING;
    ASSERT_EQ(Open(FileURL("clip.kd", ".KDF" + sources_test::PatternBytes(400))), QZR_OK);
    CQZFileSource* source = Source();
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(hooks.plugged.size(), 1u);
    FormatReports& reports = hooks.plugged[0]->m_reports;

    struct Step {
        uint16_t unFormatStatus;
        uint16_t unFormatPercent;
        uint16_t unStatus;
        uint16_t unAtLeast;
    };
    const Step steps[] = {
        {QZ_STATUS_CONTACTING, 0, QZ_STATUS_CONTACTING, 0},
        {QZ_STATUS_BUFFERING, 40, QZ_STATUS_BUFFERING, 20},
        {QZ_STATUS_BUFFERING, 10, QZ_STATUS_BUFFERING, 20},
        {QZ_STATUS_BUFFERING, 80, QZ_STATUS_BUFFERING, 40},
    };
    uint16_t unLast = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.unFormatPercent);
        reports.unStatus = step.unFormatStatus;
        reports.unPercent = step.unFormatPercent;
        uint16_t unCode = 0, unPercent = 0;
        IQZBuffer* desc = nullptr;
        ASSERT_EQ(source->GetStatus(unCode, desc, unPercent), QZR_OK);
        QZReleaseAndNull(desc);
        EXPECT_EQ(unCode, step.unStatus);
        EXPECT_GE(unPercent, step.unAtLeast);
        EXPECT_GE(unPercent, unLast);
        EXPECT_LE(unPercent, 100u);
        unLast = unPercent;
    }
}

// Fast start is refused when the format advises against it, or when a format reading over
// the network needs more than its share (150 %) of the connection's bandwidth.
TEST_F(FileSourceTest, FastStartIsRefusedForAdviceOrTooLittleBandwidth)
{
    struct Case {
        const char* pszName;
        bool bAdvises;
        QZRESULT fastStart;
        QZRESULT access;
        const char* pszConnection;
        bool bDisabled;
    };
    const Case cases[] = {
        {"no advice", false, QZR_NOTIMPL, QZR_NOTIMPL, "100000", false},
        {"advised against", true, QZR_ADVISE_NO_FAST_START, QZR_ADVISE_LOCAL_ACCESS, "100000", true},
        {"local", true, QZR_OK, QZR_ADVISE_LOCAL_ACCESS, "100000", false},
        {"network, 120000 of 100000", true, QZR_OK, QZR_ADVISE_NETWORK_ACCESS, "100000", true},
        {"network, 120000 of 200000", true, QZR_OK, QZR_ADVISE_NETWORK_ACCESS, "200000", false},
    };
    for (auto& stream : hooks.script.streams)
        stream.properties.push_back({"AvgBitRate", 40000});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        hooks.reports.bAdvises = c.bAdvises;
        hooks.reports.fastStartAdvice = c.fastStart;
        hooks.reports.accessAdvice = c.access;
        platform->Preferences()->SetText("ConnectionBandwidth", c.pszConnection);
        ASSERT_EQ(Open(FileURL("clip.kd", ".KDF" + sources_test::PatternBytes(400))), QZR_OK);
        ASSERT_NE(Source(), nullptr);
        EXPECT_EQ(Source()->ShouldDisableFastStart(), c.bDisabled);
        player->Stop();
        Pump();
    }
}

// Paused, the source asks the format for nothing; resumed, it fills again from where it was.
TEST_F(FileSourceTest, APausedSourceAsksForNoPackets)
{
    ASSERT_EQ(player->OpenURL(FileURL("clip.kd", ".KDF" + sources_test::PatternBytes(400)).c_str()), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying() && audio->clockMs >= 300; }));
    ASSERT_EQ(player->Pause(), QZR_OK);
    Pump(10);
    ASSERT_EQ(hooks.formats.size(), 1u);
    const int asked = hooks.formats[0]->getPacketCalls;
    for (int i = 0; i < 50; ++i)
        Pump(10);
    EXPECT_EQ(hooks.formats[0]->getPacketCalls, asked);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone(); }));
    EXPECT_GT(hooks.formats[0]->getPacketCalls, asked);
    EXPECT_EQ(Times(Renderer("twx"), "OnPacket").size(), 20u);
    EXPECT_TRUE(sinks->errors.empty());
}

// The next stream to ask: a waiting stream without a request at once; else the stream whose
// head packet comes first (last in reverse play), while a stream waits.
TEST_F(FileSourceTest, TheFillAsksTheWaitingStreamThenTheEarliestHead)
{
    hooks.bHoldsPackets = true;
    hooks.script.streams.push_back(
        {{{"StreamNumber", 2}, {"Duration", 2000}, {"MimeType", 0, "audio/x-qj-auvela"}, {"Preroll", 0}}, {}});
    hooks.script.fileHeader = {{"StreamCount", 3}};
    ASSERT_EQ(Open(FileURL("clip.kd", ".KDF" + sources_test::PatternBytes(400))), QZR_OK);
    CQZFileSource* source = Source();
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->GetNumStreams(), 3u);
    STREAM_INFO* records[3] = {};
    for (uint16_t i = 0; i < 3; ++i)
        ASSERT_EQ(source->GetStreamInfo(i, records[i]), QZR_OK);
    // Nothing asked yet: the first waiting stream.
    STREAM_INFO* chosen = nullptr;
    ASSERT_TRUE(source->SelectNextStreamToFill(chosen));
    EXPECT_EQ(chosen, records[0]);
    // Every stream asked and waiting for its answer: nothing to ask.
    for (STREAM_INFO* record : records)
        record->flags |= STREAM_INFO::kPacketRequested;
    EXPECT_FALSE(source->SelectNextStreamToFill(chosen));
    // Streams 0 and 1 got packets at 1000 and 900 ms.
    const uint32_t times[2] = {1000, 900};
    for (uint16_t i = 0; i < 2; ++i) {
        IQZBuffer* buffer = nullptr;
        CreateSizedBufferCCF(buffer, platform, 8, true, 0);
        auto* packet = new CQZPacket;
        packet->AddRef();
        packet->Set(buffer, times[i], i, 0, 0);
        records[i]->flags &= ~STREAM_INFO::kPacketRequested;
        records[i]->InsertEvent(new CQZEvent(packet, times[i], 0));
        packet->Release();
        buffer->Release();
    }
    ASSERT_TRUE(source->SelectNextStreamToFill(chosen));
    EXPECT_EQ(chosen, records[1]);
    // The waiting stream asked for again is chosen before any other.
    records[2]->flags &= ~STREAM_INFO::kPacketRequested;
    ASSERT_TRUE(source->SelectNextStreamToFill(chosen));
    EXPECT_EQ(chosen, records[2]);
    records[2]->flags |= STREAM_INFO::kPacketRequested;
    // In reverse play the latest head; the waiting stream's buffering time skips the end check.
    records[2]->bufferingState.minBufferingMs = 1;
    player->ForceVelocity(-100);
    ASSERT_TRUE(source->SelectNextStreamToFill(chosen));
    EXPECT_EQ(chosen, records[0]);
    player->ForceVelocity(100);
    // Nothing waits: nothing to ask.
    records[2]->flags &= ~STREAM_INFO::kPacketRequested;
    source->StreamDone(2);
    EXPECT_FALSE(source->SelectNextStreamToFill(chosen));
}

// A redirect of a source whose group is not current yet is kept for later.
TEST_F(FileSourceTest, ARedirectOfASourceAheadIsKeptPending)
{
    hooks.http.location = "https://127.0.0.1/other.kd";
    auto* source = static_cast<CQZFileSource*>(MakeFileSource());
    source->AddRef();
    ASSERT_EQ(source->Init(static_cast<IQZSourcePlayerHost*>(player), registryId), QZR_OK);
    source->SetSourceStateBits(QZSource::STATE_PART_OF_NEXT_GROUP);
    CQZURL url("http://127.0.0.1/clip.kd", platform);
    source->Setup(&url, false);
    IQZHTTPRedirect* redirect = nullptr;
    ASSERT_NE(source->FileObject(), nullptr);
    ASSERT_EQ(source->FileObject()->QueryInterface(IID_IQZHTTPRedirect, reinterpret_cast<void**>(&redirect)), QZR_OK);
    redirect->Init(static_cast<IQZHTTPRedirectResponse*>(source));
    redirect->Release();
    // The source answered that it does not follow the redirect itself now.
    EXPECT_EQ(hooks.http.followed, 1u);
    ASSERT_NE(source->GetRedirectURL(), nullptr);
    EXPECT_STREQ(source->GetRedirectURL(), "https://127.0.0.1/other.kd");
    source->Stop();
    source->DoCleanup(END_CODE_STOPPED);
    EXPECT_EQ(source->Release(), 0u);
}

// Seeks before the source's delay: the first one starts the format from 0, later ones before
// the delay do not reach it; one past the delay seeks to its offset.
TEST_F(FileSourceTest, SeeksBeforeTheDelayDoNotReachTheFormat)
{
    ASSERT_EQ(Open(FileURL("clip.kd", ".KDF" + sources_test::PatternBytes(400))), QZR_OK);
    CQZFileSource* source = Source();
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(hooks.formats.size(), 1u);
    // A delay far enough ahead that the source stays held by it (it lets go 2 s before).
    source->SetPlayTimes(0, 0, 10000, 0);
    const auto seeks = [this] {
        std::vector<std::string> entries;
        for (const std::string& entry : hooks.formats[0]->log)
            if (entry.compare(0, 5, "Seek ") == 0)
                entries.push_back(entry);
        return entries;
    };
    ASSERT_EQ(source->DoSeek(500), QZR_OK);
    EXPECT_EQ(seeks(), (std::vector<std::string>{"Seek 0"}));
    ASSERT_EQ(source->DoSeek(600), QZR_OK);
    EXPECT_EQ(seeks(), (std::vector<std::string>{"Seek 0"}));
    ASSERT_EQ(source->DoSeek(10500), QZR_OK);
    EXPECT_EQ(seeks(), (std::vector<std::string>{"Seek 0", "Seek 500"}));
}

// A plus URL names its type itself: the probe refuses it, no recogniser runs, and no format
// takes that type.
TEST_F(FileSourceTest, APlusURLTakesItsOwnTypeAndNoFormat)
{
    const std::string path = folder.Write("clip.kd+extra", ".KDF" + sources_test::PatternBytes(64));
    auto* source = static_cast<CQZFileSource*>(MakeFileSource());
    source->AddRef();
    ASSERT_EQ(source->Init(static_cast<IQZSourcePlayerHost*>(player), registryId), QZR_OK);
    CQZURL url(("file://" + path).c_str(), platform);
    EXPECT_EQ(source->Setup(&url, false), QZR_NO_FILEFORMAT);
    EXPECT_EQ(source->MimeType(), CQZFileSource::kPlusURLType);
    EXPECT_FALSE(source->IsMetafileView());
    EXPECT_FALSE(source->RecogniserStarted());
    EXPECT_TRUE(hooks.made.empty());
    source->Stop();
    source->DoCleanup(END_CODE_STOPPED);
    EXPECT_EQ(source->Release(), 0u);
}

} // namespace
