#include "framework/pipeline/mini_context.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "framework/pipeline/mini_context_test_fakes.h"
#include "framework/pipeline/mini_ctx_registry.h"
#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/pipeline/source_handler.h"
#include "framework/pipeline/source_handler_loader.h"
#include "framework/runtime/client_registry.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/qz_guid.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/framework_plugin_handler_fake.h"
#include "tests/support/plugin_info_stand_in.h"

namespace {

using mirovo::testing::FakePlugin2Handler;
using mirovo::testing::PluginInfoPairs;
using pipeline_test::ConstructedContext;
using pipeline_test::HandlerContext;
using pipeline_test::TextOf;

template <class I>
I* Query(IUnknown* pObject, const GUID& iid)
{
    void* p = nullptr;
    if (QZ_FAILED(pObject->QueryInterface(iid, &p)))
        return nullptr;
    return static_cast<I*>(p);
}

TEST(MiniContextTest, AggregatesIntoThePlatformAndRefusesThePlayerFacesInServerMode)
{
    {
        ConstructedContext<> ctx;
        ASSERT_EQ(ctx.result, QZR_OK);
        IUnknown* pFace = ctx.pContext->AsPluginContext();
        for (const GUID* iid : {&IID_IUnknown, &IID_IQZPlayer, &IID_IQZPlayer2, &IID_IQZClientEngine,
                                &IID_IQZErrorMessages, &IID_IQZScheduler2, &IID_IQZCommonClassFactory,
                                &IID_IQZRegistry}) {
            IUnknown* p = Query<IUnknown>(pFace, *iid);
            EXPECT_NE(p, nullptr);
            if (p)
                p->Release();
        }
        // Nothing in the system answers the plug-in handler.
        EXPECT_EQ(Query<IUnknown>(pFace, IID_IQZPluginHandler3), nullptr);
    }
    for (uint32_t ulMode : {1u, 2u}) {
        SCOPED_TRACE(ulMode);
        ConstructedContext<> ctx(ulMode);
        ASSERT_EQ(ctx.result, QZR_OK);
        IUnknown* pFace = ctx.pContext->AsPluginContext();
        EXPECT_EQ(Query<IUnknown>(pFace, IID_IQZPlayer), nullptr);
        EXPECT_EQ(Query<IUnknown>(pFace, IID_IQZClientEngine), nullptr);
        IUnknown* pUnknown = Query<IUnknown>(pFace, IID_IUnknown);
        ASSERT_NE(pUnknown, nullptr);
        pUnknown->Release();
        auto* pRegistry = Query<IQZRegistry>(pFace, IID_IQZRegistry);
        ASSERT_NE(pRegistry, nullptr);
        auto text = [&](const char* pszName) {
            IQZBuffer* pValue = nullptr;
            if (QZ_FAILED(pRegistry->GetStrByName(pszName, pValue)) || !pValue)
                return std::string("<none>");
            std::string value(reinterpret_cast<const char*>(pValue->GetBuffer()));
            pValue->Release();
            return value;
        };
        EXPECT_EQ(text("config.FSMount.local"), "/");
        EXPECT_EQ(text("config.FSMount.shell.ShortName"), "qj-shell");
        EXPECT_EQ(text("config.FSMount.shell.AdPlaybackMountPoint"), ulMode == 1 ? "file:" : " ");
        EXPECT_EQ(text("client.dummyID.InterfaceAddr"), "dummy");
        int32_t nPort = 0;
        EXPECT_EQ(pRegistry->GetIntByName("config.RTSPPort", nPort), QZR_OK);
        EXPECT_EQ(nPort, 544);
        EXPECT_EQ(pRegistry->GetIntByName("config.HTTPPort", nPort), QZR_OK);
        EXPECT_EQ(nPort, 8080);
        pRegistry->Release();
    }
}

TEST(MiniContextTest, FindsTheFileFormatByTheWholeTextAfterTheLastDot)
{
    MiniContext* pContext = new MiniContext;
    const std::pair<const char*, bool> cases[] = {
        {"file:///a/b.WMV", true}, {"x.asf", true}, {"x.kd", true},      {"x.Kdvb", true}, {"x.tw", true},
        {"x.kd?x=1", false},       {"noext", false}, {"x.", false},       {"x.mp3", false},
    };
    for (const auto& [url, found] : cases) {
        SCOPED_TRACE(url);
        IQZFileFormatObject* pFormat = nullptr;
        QZRESULT res = pContext->FindFileFormat(pFormat, url, 0, nullptr, nullptr);
        EXPECT_EQ(res, found ? QZR_OK : QZR_FAIL);
        EXPECT_EQ(pFormat != nullptr, found);
        if (pFormat)
            pFormat->Release();
    }
    // A retry with the next candidate finds none.
    IQZFileFormatObject* pFormat = nullptr;
    EXPECT_EQ(pContext->FindFileFormat(pFormat, "x.asf", 1, nullptr, nullptr), QZR_FAIL);
    EXPECT_EQ(pFormat, nullptr);
    MiniContext::Dispose(pContext);
}

// A scheduler whose immediates and wait answers the test sets.
class ScriptedScheduler2 final : public IQZScheduler2 {
public:
    virtual ~ScriptedScheduler2() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZScheduler2), QZ_QI_ENTRY(IQZScheduler2)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT StartScheduler() override { return QZR_OK; }
    QZRESULT StopScheduler() override { return QZR_OK; }
    QZRESULT OnTimeSync(bool) override { return QZR_OK; }
    QZRESULT SetInterrupt(bool) override { return QZR_OK; }
    bool IsAtInterruptTime() override { return false; }
    QZRESULT SetMutex(IQZMutex*) override { return QZR_OK; }
    QZRESULT GetMutex(IQZMutex*& p) override
    {
        p = nullptr;
        return QZR_FAIL;
    }
    QZRESULT NotifyPlayState(bool) override { return QZR_OK; }
    bool GetNextEventDueTimeDiff(uint32_t&) override { return false; }
    QZRESULT WaitForNextEvent(uint32_t ulMaxMs) override
    {
        waits.push_back(ulMaxMs);
        if (onWait)
            onWait();
        if (waits.size() <= waitAnswers.size())
            return waitAnswers[waits.size() - 1];
        return QZR_WOULD_BLOCK;
    }
    uint32_t GetThreadID() override { return 42; }
    bool AreImmediatesPending() override { return immediates > 0; }

    int immediates = 0;
    std::vector<uint32_t> waits;
    std::vector<QZRESULT> waitAnswers;
    std::function<void()> onWait;
};

class ScriptedKicker final : public IQZMediaPlatformKicker {
public:
    virtual ~ScriptedKicker() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZMediaPlatformKicker), QZ_QI_ENTRY(IQZMediaPlatformKicker)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Kick(uint32_t ulThreadId, uint32_t* pulSleepMs) override
    {
        threads.push_back(ulThreadId);
        if (pulSleepMs)
            *pulSleepMs = sleeps.empty() ? 20000 : sleeps[std::min(threads.size(), sleeps.size()) - 1];
        return QZR_OK;
    }
    std::vector<uint32_t> threads;
    std::vector<uint32_t> sleeps;
};

// A platform that answers the scripted scheduler and kicker and passes the rest to its
// context, as the real one does.
class ScriptedPlatform final : public IQZMediaPlatform {
public:
    ScriptedPlatform(ScriptedScheduler2* pScheduler, ScriptedKicker* pKicker) : m_pScheduler(pScheduler), m_pKicker(pKicker)
    {
        m_pScheduler->AddRef();
        m_pKicker->AddRef();
        m_pFactory->AddRef();
    }
    virtual ~ScriptedPlatform()
    {
        m_pScheduler->Release();
        m_pKicker->Release();
        m_pFactory->Close();
        m_pFactory->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZMediaPlatform), QZ_QI_ENTRY(IQZMediaPlatform),
                                      {&IID_IQZScheduler2, m_pScheduler}, {&IID_IQZMediaPlatformKicker, m_pKicker},
                                      {&IID_IQZCommonClassFactory, static_cast<IQZCommonClassFactory*>(m_pFactory)}};
        if (QZ_SUCCEEDED(QIFind(entries, iid, out)))
            return QZR_OK;
        if (m_pContext)
            return m_pContext->QueryInterface(iid, out);
        return QZR_NOINTERFACE;
    }
    QZ_REFCOUNT_IMPL
    QZRESULT GetVersion(uint32_t& ulVersion) override
    {
        ulVersion = 0;
        return QZR_OK;
    }
    QZRESULT AddPluginPath(const char*, const char*) override { return QZR_OK; }
    QZRESULT Init(IUnknown* pContext) override
    {
        m_pContext = pContext;
        m_pContext->AddRef();
        return QZR_OK;
    }
    QZRESULT Close() override
    {
        QZReleaseAndNull(m_pContext);
        return QZR_OK;
    }
    QZRESULT Reset(IUnknown*, bool) override { return QZR_OK; }
    QZRESULT Purge() override { return QZR_OK; }
    QZRESULT CreateChildContext(IQZMediaPlatform*& p) override
    {
        p = nullptr;
        return QZR_NOTIMPL;
    }

private:
    ScriptedScheduler2* m_pScheduler;
    ScriptedKicker* m_pKicker;
    QZCommonClassFactory* m_pFactory = new QZCommonClassFactory(nullptr);
    IUnknown* m_pContext = nullptr;
};

class ScriptedContext final : public MiniContext {
public:
    ScriptedScheduler2* pScheduler = new ScriptedScheduler2;
    ScriptedKicker* pKicker = new ScriptedKicker;

    ScriptedContext()
    {
        pScheduler->AddRef();
        pKicker->AddRef();
    }
    ~ScriptedContext() override
    {
        pScheduler->Release();
        pKicker->Release();
    }

protected:
    QZRESULT CreatePlatform(IQZMediaPlatform*& pPlatform) override
    {
        pPlatform = new ScriptedPlatform(pScheduler, pKicker);
        pPlatform->AddRef();
        return QZR_OK;
    }
};

TEST(MiniContextTest, ProcessKicksAtMost64TimesAndWaitsAtMostTheWaitLimit)
{
    ConstructedContext<ScriptedContext> ctx;
    ASSERT_EQ(ctx.result, QZR_OK);
    ScriptedContext& context = *ctx.pContext;
    {
        SCOPED_TRACE("kick only, 100 immediates");
        context.pScheduler->immediates = 100;
        EXPECT_EQ(context.Process(MiniContext::kProcessKickOnly), QZR_OK);
        EXPECT_EQ(context.pKicker->threads.size(), 64u);
        EXPECT_EQ(context.pKicker->threads.front(), 42u);
        EXPECT_TRUE(context.pScheduler->waits.empty());
    }
    {
        SCOPED_TRACE("waiting: a zero sleep kicks again, long sleeps are cut, a failure ends");
        context.pKicker->threads.clear();
        context.pScheduler->immediates = 0;
        context.pKicker->sleeps = {0, 30, 20000};
        context.pScheduler->waitAnswers = {QZR_WOULD_BLOCK, QZR_OK, QZR_UNEXPECTED};
        EXPECT_EQ(context.Process(MiniContext::kProcessWait), QZR_UNEXPECTED);
        EXPECT_EQ(context.pScheduler->waits, (std::vector<uint32_t>{30, 7000, 7000}));
        EXPECT_EQ(context.GetWaitLimit(), 7000u);
    }
    {
        SCOPED_TRACE("waiting until another thread interrupts");
        context.pScheduler->waits.clear();
        context.pScheduler->waitAnswers.clear();
        context.pScheduler->onWait = [&] {
            if (context.pScheduler->waits.size() == 3) {
                std::thread other([&] { context.Interrupt(); });
                other.join();
            }
        };
        EXPECT_EQ(context.Process(MiniContext::kProcessWait), QZR_WOULD_BLOCK);
        EXPECT_EQ(context.pScheduler->waits.size(), 3u);
        // The flag is cleared for the next pass.
        context.pScheduler->onWait = nullptr;
        context.pScheduler->immediates = 1;
        context.pKicker->threads.clear();
        context.Process(MiniContext::kProcessKickOnly);
        EXPECT_EQ(context.pKicker->threads.size(), 64u);
    }
}

std::string Printed(FILE* pStream)
{
    std::rewind(pStream);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pStream))
        text += buffer;
    return text;
}

TEST(MiniContextTest, ReportsFailuresInFiveLinesAndKeepsTheLargestPreroll)
{
    MiniContext* pContext = new MiniContext;
    FILE* pStream = std::tmpfile();
    ASSERT_NE(pStream, nullptr);
    pContext->SetErrorStream(pStream);
    EXPECT_EQ(pContext->Report(2, QZR_OK, 7, "text", "url"), QZR_OK);
    EXPECT_EQ(Printed(pStream), "");
    EXPECT_EQ(pContext->Report(2, QZR_FAIL, 7, nullptr, nullptr), QZR_OK);
    EXPECT_EQ(Printed(pStream),
              "error: 0x80004005\nseverity: 0x2\nuser code: 7\nuser text: (none)\ninfo url: (none)\n");
    std::fclose(pStream);

    pContext->SetMinimumPreroll(3000);
    pContext->SetMinimumPreroll(1000);
    uint32_t ulPreroll = 0;
    EXPECT_EQ(pContext->GetMinimumPreroll(ulPreroll), QZR_OK);
    EXPECT_EQ(ulPreroll, 3000u);
    EXPECT_EQ(pContext->GetErrorText(QZR_FAIL), nullptr);
    MiniContext::Dispose(pContext);
}

TEST(MiniCtxRegistryTest, PassesEveryCallOnAndAnswersNothingWithoutAWrappedRegistry)
{
    auto* pInner = new QZClientRegistry;
    pInner->AddRef();
    auto* pRegistry = new CMiniCtxRegistry(pInner);
    pRegistry->AddRef();
    EXPECT_NE(pRegistry->AddInt("a.b", 5), 0u);
    int32_t nValue = 0;
    EXPECT_EQ(pInner->GetIntByName("a.b", nValue), QZR_OK);
    EXPECT_EQ(nValue, 5);
    EXPECT_EQ(pRegistry->SetIntByName("a.b", 6), QZR_OK);
    EXPECT_EQ(pRegistry->GetIntByName("a.b", nValue), QZR_OK);
    EXPECT_EQ(nValue, 6);
    EXPECT_EQ(pRegistry->GetNumPropsAtRoot(), pInner->GetNumPropsAtRoot());

    pRegistry->ReleaseWrapped();
    EXPECT_EQ(pRegistry->GetIntByName("a.b", nValue), QZR_FAIL);
    IQZBuffer* pBuffer = reinterpret_cast<IQZBuffer*>(0x1);
    EXPECT_EQ(pRegistry->GetStrByName("a.b", pBuffer), QZR_FAIL);
    EXPECT_EQ(pRegistry->GetBufByName("a.b", pBuffer), QZR_OK);
    EXPECT_EQ(pBuffer, nullptr);
    EXPECT_EQ(pRegistry->AddInt("c", 1), 0u);
    EXPECT_EQ(pRegistry->GetTypeByName("a.b"), PROP_TYPE_UNKNOWN);
    EXPECT_EQ(pRegistry->GetNumPropsAtRoot(), 0u);
    void* pOther = nullptr;
    EXPECT_EQ(pRegistry->QueryInterface(IID_IUnknown, &pOther), QZR_FAIL);
    EXPECT_EQ(pInner->GetIntByName("a.b", nValue), QZR_OK);
    EXPECT_EQ(nValue, 6);
    pRegistry->Release();
    pInner->Release();
}

TEST(MiniContextTest, FindPluginForFileAsksTheHandlerWithTheQuerySetsInOrder)
{
    ConstructedContext<HandlerContext> ctx;
    ASSERT_EQ(ctx.result, QZR_OK);
    IUnknown* pPlugin = nullptr;
    EXPECT_EQ(ctx.pContext->FindPluginForFile(pPlugin, "PLUGIN_FILE_WRITER", "a.x", 0, nullptr, nullptr),
              QZR_UNEXPECTED);
    IQZFileWriter* pWriter = nullptr;
    EXPECT_EQ(ctx.pContext->FindFileWriter(pWriter, "out.kd", 0), QZR_UNEXPECTED);

    auto* pHandler = new FakePlugin2Handler;
    pHandler->AddRef();
    ctx.pContext->SetPluginHandler(pHandler);
    auto maker = [](const char* name) {
        return [name]() -> IUnknown* {
            auto* p = new mirovo::testing::FakePluginObject(name);
            p->AddRef();
            return p;
        };
    };
    pHandler->AddPlugin({{"PluginType", "T"}, {"FileExtensions", "abc"}}, maker("first"));
    pHandler->AddPlugin({{"PluginType", "T"}, {"FileExtensions", "abc|kds"}}, maker("second"));
    pHandler->AddPlugin({{"PluginType", "T"}, {"ClaimedSchemeExtensionPairs", "rtsp"}}, maker("scheme"));

    auto name = [](IUnknown* p) { return static_cast<mirovo::testing::FakePluginObject*>(static_cast<IQZPlugin*>(p))->Name(); };
    EXPECT_EQ(ctx.pContext->FindPluginForFile(pPlugin, "T", "dir/x.abc?q=1", 1, nullptr, nullptr), QZR_OK);
    ASSERT_NE(pPlugin, nullptr);
    EXPECT_EQ(name(pPlugin), "second");
    QZReleaseAndNull(pPlugin);
    EXPECT_EQ(pHandler->SetQueries().back(), (PluginInfoPairs{{"FileExtensions", "abc"}, {"PluginType", "T"}}));
    EXPECT_EQ(ctx.pContext->FindPluginForFile(pPlugin, "T", "x.abc", 2, nullptr, nullptr), QZR_FAIL);

    size_t before = pHandler->SetQueries().size();
    EXPECT_EQ(ctx.pContext->FindPluginForFile(pPlugin, "T", "x.XQD", 0, nullptr, nullptr), QZR_OK);
    ASSERT_NE(pPlugin, nullptr);
    EXPECT_EQ(name(pPlugin), "second");
    QZReleaseAndNull(pPlugin);
    ASSERT_EQ(pHandler->SetQueries().size(), before + 2);
    EXPECT_EQ(pHandler->SetQueries()[before + 1], (PluginInfoPairs{{"FileExtensions", "kds"}, {"PluginType", "T"}}));

    before = pHandler->SetQueries().size();
    EXPECT_EQ(ctx.pContext->FindPluginForFile(pPlugin, "T", "a.wm", 0, "rtsp", nullptr), QZR_OK);
    ASSERT_NE(pPlugin, nullptr);
    EXPECT_EQ(name(pPlugin), "scheme");
    QZReleaseAndNull(pPlugin);
    ASSERT_EQ(pHandler->SetQueries().size(), before + 2);
    EXPECT_EQ(pHandler->SetQueries()[before], (PluginInfoPairs{{"ClaimedSchemeExtensionPairs", "rtsp:wm"}, {"PluginType", "T"}}));
    EXPECT_EQ(pHandler->SetQueries()[before + 1], (PluginInfoPairs{{"ClaimedSchemeExtensionPairs", "rtsp"}, {"PluginType", "T"}}));

    // Without a file name the scheme alone is not tried.
    before = pHandler->SetQueries().size();
    EXPECT_EQ(ctx.pContext->FindPluginForFile(pPlugin, "T", nullptr, 0, "rtsp", "video/x"), QZR_MISSING_COMPONENTS);
    ASSERT_EQ(pHandler->SetQueries().size(), before + 1);
    EXPECT_EQ(pHandler->SetQueries()[before],
              (PluginInfoPairs{{"ClaimedSchemeExtensionPairs", "rtsp:"}, {"FileMime", "video/x"}, {"PluginType", "T"}}));

    EXPECT_EQ(ctx.pContext->FindPluginForFile(pPlugin, "T", "x.none", 0, nullptr, nullptr), QZR_MISSING_COMPONENTS);
    EXPECT_EQ(ctx.pContext->FindPluginForFile(pPlugin, "T", "noext", 0, nullptr, nullptr), QZR_INVALID_PARAMETER);
    EXPECT_EQ(ctx.pContext->FindPluginForFile(pPlugin, nullptr, "x.abc", 0, nullptr, nullptr), QZR_UNEXPECTED);
    pHandler->Release();
}

TEST(MiniContextTest, RequestsCarryTheDefaultHeadersAndTheRequester)
{
    auto* pClient = new pipeline_test::TestContext;
    pClient->AddRef();
    for (uint32_t ulMode : {0u, 1u}) {
        SCOPED_TRACE(ulMode);
        ConstructedContext<> ctx(ulMode, pClient);
        ASSERT_EQ(ctx.result, QZR_OK);
        IQZRequest* pRequest = nullptr;
        EXPECT_EQ(ctx.pContext->InitFileRequest(pRequest, nullptr, nullptr, false, nullptr), QZR_INVALID_PARAMETER);
        ASSERT_EQ(ctx.pContext->InitFileRequest(pRequest, "file:///a/b.asf", nullptr, false, nullptr), QZR_OK);
        const char* pszURL = nullptr;
        pRequest->GetURL(pszURL);
        EXPECT_STREQ(pszURL, "file:///a/b.asf");
        IQZValues* pHeaders = nullptr;
        ASSERT_EQ(pRequest->GetRequestHeaders(pHeaders), QZR_OK);
        EXPECT_EQ(TextOf(pHeaders, "AcceptMetaInfo"), "*");
        EXPECT_EQ(TextOf(pHeaders, "ConnID"), ulMode ? "dummyID" : "<none>");
        EXPECT_EQ(pipeline_test::NumberOf(pHeaders, "VerbatimFileName"), 1u);
        pHeaders->Release();
        auto* pRequestContext = Query<IQZRequestContext>(pRequest, IID_IQZRequestContext);
        ASSERT_NE(pRequestContext, nullptr);
        IUnknown* pRequester = nullptr;
        pRequestContext->GetRequester(pRequester);
        EXPECT_EQ(pRequester, static_cast<IUnknown*>(pClient));
        if (pRequester)
            pRequester->Release();
        pRequestContext->Release();
        pRequest->Release();
    }
    pClient->Release();
}

// Records the properties a writer is given.
class PropertyWriter final : public IQZFileWriter {
public:
    virtual ~PropertyWriter() { QZReleaseAndNull(pProperties); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileWriter), QZ_QI_ENTRY(IQZFileWriter)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT GetFileFormatInfo(const char**&, const char**&, const char**&) override { return QZR_UNEXPECTED; }
    QZRESULT InitFileWriter(IQZRequest* pRequest, IQZFileWriterMonitor*, IQZPropertyAdviser*) override
    {
        const char* pszURL = nullptr;
        if (pRequest)
            pRequest->GetURL(pszURL);
        url = pszURL ? pszURL : "";
        return QZR_OK;
    }
    QZRESULT Close() override { return QZR_OK; }
    QZRESULT Abort() override { return QZR_OK; }
    QZRESULT SetFileHeader(IQZValues*) override { return QZR_OK; }
    QZRESULT SetStreamHeader(IQZValues*) override { return QZR_OK; }
    QZRESULT SetProperties(IQZValues* p) override
    {
        p->AddRef();
        QZReleaseAndNull(pProperties);
        pProperties = p;
        return QZR_OK;
    }
    QZRESULT SetPacket(IQZPacket*) override { return QZR_OK; }
    QZRESULT StreamDone(uint16_t) override { return QZR_OK; }

    std::string url;
    IQZValues* pProperties = nullptr;
};

TEST(MiniContextTest, AWriterGetsItsRequestAndTheOptionsWithTheirDefaults)
{
    ConstructedContext<> ctx;
    ASSERT_EQ(ctx.result, QZR_OK);
    IUnknown* pFace = ctx.pContext->AsPluginContext();
    EXPECT_EQ(ctx.pContext->InitFileWriter(nullptr, "out.x", nullptr, nullptr, nullptr), QZR_FAIL);
    const std::vector<std::tuple<const char*, uint32_t, uint32_t>> cases = {
        // name, default, with options {RotationSize 10, PadContentToSize 0, KnownDuration 0}
        {"ForceIntoKD", 1, 1},       {"UndoPrerollMods", 1, 1}, {"KnownDuration", 1, 0},
        {"TrustGivenMediaProperties", 0, 0}, {"RotationSize", 1500, 10}, {"RotateAsFallback", 1, 1},
    };
    for (bool withOptions : {false, true}) {
        SCOPED_TRACE(withOptions);
        auto* pWriter = new PropertyWriter;
        pWriter->AddRef();
        IQZValues* pOptions = nullptr;
        if (withOptions) {
            pOptions = pipeline_test::NewValues(pFace);
            pOptions->SetPropertyULONG32("RotationSize", 10);
            pOptions->SetPropertyULONG32("PadContentToSize", 0);
            pOptions->SetPropertyULONG32("KnownDuration", 0);
            SetCStringPropertyCCF(pOptions, "Title", "T", pFace);
            SetCStringPropertyCCF(pOptions, "Protocol", "kdp", pFace);
        }
        ASSERT_EQ(ctx.pContext->InitFileWriter(pWriter, "out.x", pOptions, nullptr, nullptr), QZR_OK);
        EXPECT_EQ(pWriter->url, "out.x");
        ASSERT_NE(pWriter->pProperties, nullptr);
        for (const auto& [name, fallback, given] : cases)
            EXPECT_EQ(pipeline_test::NumberOf(pWriter->pProperties, name), withOptions ? given : fallback) << name;
        // Not set by default; a given option is copied like every other.
        EXPECT_EQ(pipeline_test::NumberOf(pWriter->pProperties, "PadContentToSize"), withOptions ? 0u : 0xDEADBEEFu);
        EXPECT_EQ(TextOf(pWriter->pProperties, "Protocol"), withOptions ? "kdp" : "file");
        EXPECT_EQ(TextOf(pWriter->pProperties, "Title"), withOptions ? "T" : "<none>");
        if (pOptions)
            pOptions->Release();
        pWriter->Release();
    }
}

// A source handler a plug-in handler hands out.
class PluginStage final : public CSourceHandler, public IQZPlugin {
public:
    PluginStage() : CSourceHandler(nullptr) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZPlugin)) {
            AddRef();
            *out = static_cast<IQZPlugin*>(this);
            return QZR_OK;
        }
        return CSourceHandler::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return CSourceHandler::AddRef(); }
    uint32_t Release() override { return CSourceHandler::Release(); }
    QZ_TEST_PLUGIN_INFO
    QZRESULT InitPlugin(IUnknown*) override { return QZR_OK; }
};

TEST(SourceHandlerLoaderTest, FindsTheHandlerByTheTextOfItsGuid)
{
    constexpr GUID kGuid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    char szGuid[64] = {};
    ASSERT_TRUE(CQZGUID(kGuid).Get(szGuid, sizeof(szGuid)));
    auto* pContext = new pipeline_test::TestContext;
    pContext->AddRef();
    IQZSourceHandler* pHandler = nullptr;
    {
        SourceHandlerLoader loader(pContext);
        EXPECT_EQ(loader.GetSourceHandler(&kGuid, pHandler), QZR_FAIL);
    }
    auto* pPlugins = new FakePlugin2Handler;
    pContext->SetPluginHandler(pPlugins);
    pPlugins->AddPlugin({{"PluginType", "PLUGIN_SOURCE_HANDLER"}, {"SOURCE_HANDLER_GUID", szGuid}}, [] {
        auto* p = new PluginStage;
        p->AddRef();
        return static_cast<IUnknown*>(static_cast<IQZSourceHandler*>(p));
    });
    {
        SourceHandlerLoader loader(pContext);
        EXPECT_EQ(loader.GetSourceHandler(nullptr, pHandler), QZR_FAIL);
        ASSERT_EQ(loader.GetSourceHandler(&kGuid, pHandler), QZR_OK);
        ASSERT_NE(pHandler, nullptr);
        pHandler->Release();
        constexpr GUID kOther = {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 0}};
        EXPECT_NE(loader.GetSourceHandler(&kOther, pHandler), QZR_OK);
        EXPECT_EQ(pHandler, nullptr);
    }
    pContext->Release();
}

}  // namespace
