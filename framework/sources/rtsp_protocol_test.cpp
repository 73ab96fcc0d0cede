// The RTSP adapter against a scripted RTSP client made by the context's class factory and a
// recording network source.
#include "framework/sources/rtsp_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "framework/net/net_results.h"
#include "framework/runtime/preferences_test_fakes.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_cipher.h"
#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_request.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/sources/scripted_rtsp_client.h"
#include "framework/sources/values_text.h"
#include "tests/support/engine/fake_reverter.h"
#include "tests/support/framework_plugin_handler_fake.h"

namespace {

using sources_test::HasBuffer;
using sources_test::ScriptedClient;
using sources_test::Values;

// An authentication dialogue that records what it is told and keeps the request and the
// adapter's response for the test to answer.
class FakeDialogue final : public IQZClientAuthConversation, public RARIdizirIziruridovodi {
public:
    virtual ~FakeDialogue() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Both interfaces bring an IUnknown base, so the unknown entry has to name the one to
        // answer with.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZClientAuthConversation),
                                      QZ_QI_ENTRY(IQZClientAuthConversation), QZ_QI_ENTRY(RARIdizirIziruridovodi)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT SetContext(IUnknown* pContext) override
    {
        // Kept as a plain pointer, to be compared and not used.
        context = pContext;
        return QZR_OK;
    }
    QZRESULT SetConfiguration(IQZValues*) override { return QZR_OK; }
    QZRESULT BeginAuthentication(IQZClientAuthResponse* pResponse, IQZRequest* pRequest) override
    {
        // Neither object is held. The adapter keeps the request until it ends or gives up the
        // authentication, so the test may use both up to then.
        response = pResponse;
        request = pRequest;
        IQZValues* pHeaders = nullptr;
        std::string challenge;
        // The challenge is read from the request's response headers, where the adapter puts it. If
        // there are none the call is recorded as Begin with nothing after it.
        if (QZ_SUCCEEDED(pRequest->GetResponseHeaders(pHeaders)) && pHeaders) {
            ReadValuesText(pHeaders, "WWW-Authenticate", challenge);
            pHeaders->Release();
        }
        calls.push_back("Begin " + challenge);
        return QZR_OK;
    }
    // Counts as done as soon as it has been begun, so the adapter's EndAuthentication() will
    // report a result to it.
    bool IsAuthenticationDone() override { return response != nullptr; }
    QZRESULT SetAuthenticationResult(bool bAccepted) override
    {
        calls.push_back(bAccepted ? "Accepted" : "Refused");
        return QZR_OK;
    }

    IUnknown* context = nullptr;
    IQZClientAuthResponse* response = nullptr;
    IQZRequest* request = nullptr;
    std::vector<std::string> calls;
};

// A context whose class factory makes the scripted client, with preferences.
// Its plug-in handler offers a reverter of the conversion "xyz".
class ScriptedProtocolContext final : public IQZCommonClassFactory, public IQZInterruptState {
public:
    // The helpers are created by the member initialisers without a reference and get one here;
    // prefs takes its own where it is declared.
    ScriptedProtocolContext()
    {
        factory->AddRef();
        handler->AddRef();
        reverter->AddRef();
        reverter->autoAnswer = true;
        // Each making of the plug-in adds a reference for its taker. The same reverter is handed
        // out each time, so the test can read its calls afterwards.
        handler->AddPlugin({{"PluginType", "PLUGIN_REVERTER"}, {"ReverterMime", "xyz"}}, [this]() -> IUnknown* {
            reverter->AddRef();
            return static_cast<IQZDataRevert*>(reverter);
        });
    }
    virtual ~ScriptedProtocolContext()
    {
        reverter->Release();
        handler->Release();
        prefs->Release();
        factory->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Preferences and the plug-in handler are separate objects and answer for themselves; the
        // context answers for the class factory and the interrupt state.
        if (IsEqualGUID(iid, IID_IQZPreferences))
            return prefs->QueryInterface(iid, out);
        if (IsEqualGUID(iid, IID_IQZPlugin2Handler))
            return handler->QueryInterface(iid, out);
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCommonClassFactory), QZ_QI_ENTRY(IQZCommonClassFactory),
                                      QZ_QI_ENTRY(IQZInterruptState)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override
    {
        *ppObject = nullptr;
        // Without a dialogue set, the request falls through to the plain factory below, which is
        // how a test gets an unanswered challenge.
        if (IsEqualGUID(clsid, IID_IQZClientAuthConversation) && dialogue) {
            dialogue->AddRef();
            *ppObject = static_cast<IQZClientAuthConversation*>(dialogue);
            return QZR_OK;
        }
        if (IsEqualGUID(clsid, IID_IQZRequest)) {
            auto* request = new CQZRequest;
            request->AddRef();
            *ppObject = static_cast<IQZRequest*>(request);
            return QZR_OK;
        }
        if (!IsEqualGUID(clsid, IID_IQZRTSPClientProtocol))
            return factory->CreateInstance(clsid, ppObject);
        // Lets a test see what setup() does when no client can be made.
        if (refuse)
            return QZR_NOINTERFACE;
        // Each setup makes a new client, and the pointer shows the latest. It is not held here, so
        // it may be used just while the adapter keeps the client. The call list belongs to the
        // context and so outlives the clients.
        client = new ScriptedClient(&calls);
        client->AddRef();
        // Copied at creation, so a test has to set it before setup().
        client->offersStatistics = offersStatistics;
        *ppObject = static_cast<IQZRTSPClientProtocol*>(client);
        return QZR_OK;
    }
    QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown*) override
    {
        return CreateInstance(clsid, ppObject);
    }
    bool AtInterruptTime() override { return atInterruptTime; }
    FakePreferences* prefs = [] {
        auto* p = new FakePreferences;
        p->AddRef();
        return p;
    }();
    CQZMiniCCF* factory = new CQZMiniCCF;
    mirovo::testing::FakePlugin2Handler* handler = new mirovo::testing::FakePlugin2Handler;
    engine_test::FakeReverter* reverter = new engine_test::FakeReverter;
    ScriptedClient* client = nullptr;
    // Made for the dialogue's class id when set; not held.
    FakeDialogue* dialogue = nullptr;
    std::vector<std::string> calls;
    bool refuse = false;
    bool atInterruptTime = false;
    // The clients made keep statistics and hold an object for the session.
    bool offersStatistics = false;
};

// Writes the calls that matter into one list, so that tests can compare their order; errors and
// cookies have lists of their own.
class RecordingSource final : public QZProtocolSource {
public:
    explicit RecordingSource(ScriptedProtocolContext* pContext) : context(pContext) {}
    IUnknown* ProtocolContext() override { return static_cast<IQZCommonClassFactory*>(context); }
    IQZValues* RequestHeaders() override { return requestHeaders; }
    IQZRequest* Request() override { return nullptr; }
    std::string RequestURL() override { return "rtsp://media.example/wav"; }
    // With no registry the adapter's create_statistics() returns null, so the streams in these
    // tests have no statistics objects.
    IQZRegistry* Registry() override { return nullptr; }
    uint32_t StatisticsId() override { return 0; }
    bool FileHeaderPending() override { return false; }
    const std::vector<std::string>& InformationLog() override { return log; }
    QZSessionReportFigures SessionFigures() override { return {}; }
    void ReportError(QZRESULT status) override { errors.push_back(status); }
    QZRESULT TransportStarted(int32_t lMode) override { return Call("TransportStarted " + std::to_string(lMode)); }
    QZRESULT TransportSucceeded(int32_t lMode, uint16_t unPort) override
    {
        return Call("TransportSucceeded " + std::to_string(lMode) + " " + std::to_string(unPort));
    }
    QZRESULT FileHeaderReady(IQZValues*) override { return Call("FileHeaderReady"); }
    QZRESULT HeaderCallback(IQZValues*) override { return Call("HeaderCallback"); }
    QZRESULT SetOption(uint32_t ulOption, uint32_t ulValue) override
    {
        return Call("SetOption " + std::to_string(ulOption) + " " + std::to_string(ulValue));
    }
    QZRESULT SetCookie(const char* pszCookie) override
    {
        cookies.push_back(pszCookie);
        return QZR_OK;
    }
    // Set by a test to send process() down its transport time-out branch.
    bool CheckTransportTimeout(uint32_t) override { return timedOut; }
    void StartDataWait(bool bConnection) override { Call(bConnection ? "StartDataWait connection" : "StartDataWait"); }
    // Not recorded, so the expected lists show where a wait begins but not where it ends.
    void StopDataWait() override {}
    QZRESULT SetRedirectURL(const char* pszHost, const char* pszResource, uint16_t unPort, const char*) override
    {
        return Call(std::string("SetRedirectURL ") + pszHost + " " + pszResource + " " + std::to_string(unPort));
    }
    QZRESULT HandleStreamDone(QZRESULT, uint16_t unStream) override
    {
        return Call("HandleStreamDone " + std::to_string(unStream));
    }
    QZRESULT SetEndOfClip(bool) override { return Call("SetEndOfClip"); }
    QZRESULT SetReconnectInfo(IQZValues*) override { return Call("SetReconnectInfo"); }
    QZRESULT Initialize() override { return Call("Initialize"); }
    void InitABD(IQZAutoBWDetection*) override { Call("InitABD"); }
    void ShutdownABD(IQZAutoBWDetection*) override { Call("ShutdownABD"); }
    void SetStreamPreroll(uint16_t unStream, uint32_t ulMs) override
    {
        Call("SetStreamPreroll " + std::to_string(unStream) + " " + std::to_string(ulMs));
    }
    QZRESULT EventReady(CQZEvent* pEvent) override
    {
        // The adapter has given the event away, so it must be freed here.
        delete pEvent;
        return QZR_OK;
    }
    QZRESULT Call(const std::string& call)
    {
        calls.push_back(call);
        return QZR_OK;
    }

    ScriptedProtocolContext* context;
    // The source's request headers (not held).
    IQZValues* requestHeaders = nullptr;
    std::vector<std::string> calls;
    std::vector<QZRESULT> errors;
    std::vector<std::string> log;
    std::vector<std::string> cookies;
    // The data wait the protocol asks about has run out.
    bool timedOut = false;
};

// Holds a context, a source and an adapter for each test. Tests that need an adapter without a
// kept result or earlier state make another on the same source.
class RTSPProtocolTest : public ::testing::Test {
protected:
    RTSPProtocolTest()
    {
        context->AddRef();
        protocol->AddRef();
    }
    // The adapter is stopped first, while the source and the context it calls are still there.
    ~RTSPProtocolTest() override
    {
        protocol->stop();
        protocol->Release();
        // A reverter the session set up holds the context it was given, which holds that reverter.
        QZReleaseAndNull(context->reverter->context);
        context->Release();
    }
    // A described session of the given stream headers.
    void Describe(std::initializer_list<IQZValues*> streams)
    {
        // A failed assertion leaves this helper but not the test that called it.
        ASSERT_EQ(protocol->setup("media.example", "/wav", 554, true, false, false, 0), QZR_OK);
        // Plays the answers in the order a server gives them: connection ready, options, then the
        // description.
        protocol->InitDone(QZR_OK);
        IQZValues* options = Values({});
        protocol->HandleOptionsResponse(QZR_OK, options);
        options->Release();
        IQZValues* file = Values({}, {{"LiveStream", 0}});
        // Copied because the adapter takes a vector, and because this helper owns the given
        // headers and releases them once the description has been handled.
        std::vector<IQZValues*> headers(streams);
        protocol->HandleStreamDescriptionResponse(QZR_OK, file, &headers, nullptr);
        file->Release();
        for (IQZValues* header : headers)
            header->Release();
    }
    std::vector<std::string>& ClientCalls() { return context->calls; }

    // Members are made in this order, and each needs the one before it: the source points at the
    // context, the adapter at the source.
    ScriptedProtocolContext* context = new ScriptedProtocolContext;
    RecordingSource source{context};
    RTSPProtocol* protocol = new RTSPProtocol(&source);
};

// Checks the arguments setup() refuses, and what it gives the client from those it accepts.
TEST_F(RTSPProtocolTest, SetupChecksTheHostCutsThePathAndSendsTheSessionHeaders)
{
    // An empty host and a null one give the same result, while a missing path has a result of its
    // own.
    EXPECT_EQ(protocol->setup("", "/wav", 554, true, false, false, 0), QZR_DNR);
    EXPECT_EQ(protocol->setup(nullptr, "/wav", 554, true, false, false, 0), QZR_DNR);
    EXPECT_EQ(protocol->setup("media.example", nullptr, 554, true, false, false, 0), QZR_INVALID_PATH);
    ASSERT_EQ(protocol->setup("media.example", "/wav#chapter2", 554, true, false, false, 0), QZR_OK);
    // What follows the # is cut off and not sent to the server.
    EXPECT_EQ(context->client->path, "/wav");
    EXPECT_TRUE(context->client->pragma);
    EXPECT_TRUE(context->client->guid);
    EXPECT_EQ(context->client->version, kDefaultClientVersion);
    // With no identifier in the preferences the answer is the one written in zeros.
    EXPECT_EQ(protocol->ClientGUID(), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(source.calls.back(), "StartDataWait connection");

    ASSERT_EQ(protocol->setup(nullptr, "v=0\r\n", 0, true, false, true, 0), QZR_OK);
    EXPECT_FALSE(context->client->pragma);
    EXPECT_TRUE(context->client->sdpInInfo);
}

// Version and identifier come from the preferences, and a client that cannot be made fails the
// setup.
TEST_F(RTSPProtocolTest, ClientVersionGUIDAndAMissingClient)
{
    context->prefs->SetText("ClientVersion", "Mirovo/2");
    context->prefs->SetText("AllowAuthID", "1");
    // The preference holds the scrambled form, and ClientGUID() gives the plain one back. Cipher
    // returns an array the caller must delete.
    char* scrambled = Cipher("ABCD");
    context->prefs->SetText("Dizera", scrambled);
    delete[] scrambled;
    // A second adapter is made once the preferences are set, as the fixture's own was made before
    // them.
    auto* other = new RTSPProtocol(&source);
    other->AddRef();
    EXPECT_EQ(other->ClientVersion(), "Mirovo/2");
    EXPECT_EQ(other->ClientGUID(), "ABCD");
    context->refuse = true;
    // The factory's failure comes back from setup() unchanged.
    EXPECT_EQ(other->setup("media.example", "/wav", 554, true, false, false, 0), QZR_NOINTERFACE);
    other->Release();
}

// An interval above zero but below 15 seconds is raised to 15, so 5 and 14 both give 15000; 20
// gives 20000, and 0 stays 0.
TEST_F(RTSPProtocolTest, StatisticsIntervalsAndMask)
{
    struct Case {
        const char* seconds;
        uint32_t ms;
    } cases[] = {{"5", 15000}, {"0", 0}, {"20", 20000}, {"14", 15000}};
    for (const Case& c : cases) {
        // Cleared for each case because the checks below go by position: entry 0 is the wait begun
        // by setup(), 1 the mask, 2 the interval.
        source.calls.clear();
        IQZValues* headers = Values({{"StatsInterval", c.seconds}, {"StatsMask", "31"}, {"Server", "Vortane 10.1.1.322"}});
        ASSERT_EQ(protocol->setup("media.example", "/wav", 554, true, false, false, 0), QZR_OK);
        protocol->HandleOptionsResponse(QZR_OK, headers);
        headers->Release();
        EXPECT_EQ(source.calls[1], "SetOption 2 31");
        EXPECT_EQ(source.calls[2], "SetOption 10 " + std::to_string(c.ms)) << c.seconds;
        // The version is packed into one number: 10 in the top four bits, 1 and 1 in eight bits
        // each, and 322, which is 0x142, in the last twelve.
        EXPECT_EQ(protocol->GetServerVersion(), 0xA0101142u);
    }
}

// An alert code turns into a result of its own if the server's version and the code's range allow
// it. The cases lie on both sides of build 322, and 60 is past the highest code, 52.
TEST_F(RTSPProtocolTest, AlertsByServerVersionAndCode)
{
    struct Case {
        const char* server;
        int32_t code;
        QZRESULT result;
    } cases[] = {
        {"Vortane 10.1.1.322", 15, static_cast<QZRESULT>(0x80041911u)},
        {"Vortane 10.1.1.321", 15, QZR_SERVER_ALERT},
        {"Vortane 10.1.1.322", 60, QZR_SERVER_ALERT},
        {"Vortane 10.1.1.322", -1, static_cast<QZRESULT>(0x80041901u)},
    };
    for (const Case& c : cases) {
        // A fresh adapter for each case, since the result of the one before would be kept and
        // returned again.
        auto* fresh = new RTSPProtocol(&source);
        fresh->AddRef();
        ASSERT_EQ(fresh->setup("media.example", "/wav", 554, true, false, false, 0), QZR_OK);
        IQZValues* headers = Values({{"Server", c.server}});
        fresh->HandleOptionsResponse(QZR_OK, headers);
        headers->Release();
        fresh->HandleAlertRequest(QZR_OK, c.code, "Server going down");
        // The request itself is just noted; the idle pass turns it into a result, and the second
        // pass shows that the result is kept.
        EXPECT_EQ(fresh->process_idle(), c.result) << c.server << " " << c.code;
        EXPECT_EQ(fresh->process_idle(), c.result);
        fresh->stop();
        fresh->Release();
    }
}

// Fixes the full order of calls to the client and to the source for one session. Mode 1 is asked
// for, but the answer accepts mode 2, so the source hears both started and then mode 2 succeeded.
TEST_F(RTSPProtocolTest, OneSessionInOrderWithTCPAcceptedInUDPMode)
{
    protocol->set_transport(1, 31);
    Describe({Values({{"MimeType", "audio/L16"}}, {{"StreamNumber", 0}})});
    protocol->HandleSetupResponse(QZR_OK);
    protocol->resume(0);
    protocol->HandlePlayResponse(QZR_OK);
    // Stopped here so that teardown and shutdown are in the list; the fixture's own stop() later
    // finds no client.
    protocol->stop();
    // The play request carries 4294967295, which is 0xFFFFFFFF, because resume(0) gives no end.
    EXPECT_EQ(ClientCalls(),
              (std::vector<std::string>{"SetClientVersion", "OpenSession", "RequestStreamDescription", "CreateSockets",
                                        "RequestSetup 2,4,7,5,3,9", "GetAcceptedTransport", "BindStreamStatistics 0",
                                        "RequestPlay 0 4294967295", "RequestTeardown", "Shutdown"}));
    // The source is initialised after the transport is settled, and the last wait comes from the
    // play answer.
    EXPECT_EQ(source.calls,
              (std::vector<std::string>{"StartDataWait connection", "FileHeaderReady", "HeaderCallback",
                                        "TransportStarted 1", "TransportStarted 2", "TransportSucceeded 2 0",
                                        "Initialize", "StartDataWait"}));
    EXPECT_TRUE(source.errors.empty());
}

// Rule changes and packets go through interfaces asked from the adapter, and arrive at the client
// in the order they were made.
TEST_F(RTSPProtocolTest, RulesAndBackChannelPacketsGoToTheClient)
{
    // Leaves the pointer null if the adapter refuses the interface; otherwise the caller gets a
    // reference to release.
    auto asmSource = [this] {
        IQZASMSource* pRules = nullptr;
        protocol->QueryInterface(IID_IQZASMSource, reinterpret_cast<void**>(&pRules));
        return pRules;
    };
    // Before any stream header with a rule book there is no rule source.
    EXPECT_EQ(asmSource(), nullptr);
    protocol->set_transport(0, 31);
    // Stream 0 has a rule book and stream 1 has none; the difference decides the automatic
    // subscription checked below.
    Describe({Values({{"MimeType", "audio/L16"}, {"ASMRuleBook", "marker=0;marker=1;"}}, {{"StreamNumber", 0}}),
              Values({{"MimeType", "video/H263"}}, {{"StreamNumber", 1}})});
    IQZASMSource* pRules = asmSource();
    ASSERT_NE(pRules, nullptr);
    // A multicast session subscribes rule 0 of the stream that has no rules of its own.
    context->client->accepted = kAcceptedMulticast;
    ClientCalls().clear();
    protocol->HandleSetupResponse(QZR_OK);
    // Stream 1 is subscribed to rule 0 by the adapter. Stream 0, which has rules, is left to
    // whoever uses the rule source.
    EXPECT_EQ(std::count(ClientCalls().begin(), ClientCalls().end(), "SubscribeRules 1:0:1"), 1);
    EXPECT_EQ(std::count_if(ClientCalls().begin(), ClientCalls().end(),
                            [](const std::string& call) { return call.rfind("SubscribeRules 0:", 0) == 0; }),
              0);
    ClientCalls().clear();
    EXPECT_EQ(pRules->Subscribe(0, 1), QZR_OK);
    EXPECT_EQ(pRules->Unsubscribe(0, 0), QZR_OK);
    pRules->Release();
    IQZAtomicRuleChange* pChange = nullptr;
    ASSERT_EQ(protocol->QueryInterface(IID_IQZAtomicRuleChange, reinterpret_cast<void**>(&pChange)), QZR_OK);
    QZRuleChangeRecord on{1, 0, 1};
    QZRuleChangeRecord off{0, 0, 0};
    // The list keeps pointers to the two records on the stack, so they have to live until
    // RuleChange has returned.
    CQZSimpleList changes;
    changes.AddTail(&on);
    changes.AddTail(&off);
    EXPECT_EQ(pChange->RuleChange(&changes), QZR_OK);
    pChange->Release();
    IQZBackChannel* pBack = nullptr;
    ASSERT_EQ(protocol->QueryInterface(IID_IQZBackChannel, reinterpret_cast<void**>(&pBack)), QZR_OK);
    auto* pPacket = new CQZPacket;
    pPacket->AddRef();
    pBack->PacketReady(pPacket);
    pPacket->Release();
    pBack->Release();
    // Both rule changes arrive in a single call, not one by one: the records {1, 0, 1} and {0, 0,
    // 0} show as 0:1:1 and 0:0:0.
    EXPECT_EQ(ClientCalls(), (std::vector<std::string>{"SubscribeRules 0:1:1", "UnsubscribeRules 0:0:0",
                                                       "ChangeRules 0:1:1 0:0:0", "SendBackChannelPacket"}));
    // Once the session is over nothing reaches a client.
    protocol->stop();
    // stop() has let the client go, so the subscription fails instead of being kept for later.
    EXPECT_EQ(protocol->Subscribe(0, 1), QZR_FAIL);
}

// A set-parameter request carries text, so the bytes are encoded: the four of "conv" become the
// eight characters Y29udg==.
TEST_F(RTSPProtocolTest, ControlDataForTheServerGoesAsABase64SetParameter)
{
    ASSERT_EQ(protocol->setup("media.example", "/wav", 554, true, false, false, 0), QZR_OK);
    // Drops the calls made by setup(), leaving the one under test.
    ClientCalls().clear();
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    pBuffer->Set(reinterpret_cast<const uint8_t*>("conv"), 4);
    EXPECT_EQ(protocol->SendControlBuffer(pBuffer), QZR_OK);
    pBuffer->Release();
    EXPECT_EQ(ClientCalls(), (std::vector<std::string>{"RequestSetParameter DataConvertBuffer 1 base64 Y29udg=="}));
}

// The source is given the client's bandwidth detection when the connection is ready, and told to
// end it when the session stops; a client without one causes neither call.
TEST_F(RTSPProtocolTest, TheClientsBandwidthDetectionIsHandedOverForTheSession)
{
    for (const bool offers : {true, false}) {
        SCOPED_TRACE(offers);
        source.calls.clear();
        ASSERT_EQ(protocol->setup("media.example", "/wav", 554, true, false, false, 0), QZR_OK);
        // Can be set after setup(), as the adapter asks for the detection in InitDone().
        context->client->offersDetection = offers;
        protocol->InitDone(QZR_OK);
        EXPECT_EQ(std::count(source.calls.begin(), source.calls.end(), "InitABD"), offers ? 1 : 0);
        protocol->stop();
        EXPECT_EQ(std::count(source.calls.begin(), source.calls.end(), "ShutdownABD"), offers ? 1 : 0);
    }
}

// Every cookie the server sets reaches the source, from answers whose headers repeat the name: an
// options answer that redirects (cut at ";" for the one user agent that packs several in a
// value) and the description's answer.
TEST_F(RTSPProtocolTest, EveryCookieOfTheServersAnswersReachesTheSource)
{
    ASSERT_EQ(protocol->setup("media.example", "/wav", 554, true, false, false, 0), QZR_OK);
    protocol->InitDone(QZR_OK);
    struct Case {
        std::vector<std::pair<std::string, std::string>> headers;
        std::vector<std::string> cookies;
    };
    // The first case shows that the header name is matched in any letter case and that a value
    // with ";" stays whole. The second holds the user agent whose values are cut, giving three
    // cookies from two headers. The third has none.
    const Case redirects[] = {
        {{{"Set-Cookie", "a=1"}, {"Server", "x"}, {"set-cookie", "b=2;c=3"}}, {"a=1", "b=2;c=3"}},
        {{{"User-Agent", "CISCO IP/TV 3.2"}, {"Set-Cookie", "b=2;c=3"}, {"Set-Cookie", "d=4"}}, {"b=2", "c=3", "d=4"}},
        {{{"Server", "x"}}, {}},
    };
    for (const Case& c : redirects) {
        // One adapter serves all the cases, so the list is emptied between them.
        source.cookies.clear();
        IQZValues* headers = NewKeyValueHeaders(c.headers);
        // The redirecting answer is taken without an error even when it brings no cookies.
        EXPECT_EQ(protocol->HandleOptionsResponse(QZR_REDIRECTION, headers), QZR_OK);
        headers->Release();
        EXPECT_EQ(source.cookies, c.cookies);
    }

    source.cookies.clear();
    IQZValues* options = Values({});
    protocol->HandleOptionsResponse(QZR_OK, options);
    options->Release();
    IQZValues* file = Values({}, {{"LiveStream", 0}});
    std::vector<IQZValues*> streams{Values({{"MimeType", "audio/x-wav"}}, {{"StreamNumber", 0}})};
    // The cookies come in the answer's own headers, which are passed apart from the file header.
    // No user agent is named here, so "t=2;u=3" is not cut.
    IQZValues* response = NewKeyValueHeaders({{"Set-Cookie", "s=1"}, {"Set-Cookie", "t=2;u=3"}});
    protocol->HandleStreamDescriptionResponse(QZR_OK, file, &streams, response);
    response->Release();
    file->Release();
    streams.front()->Release();
    EXPECT_EQ(source.cookies, (std::vector<std::string>{"s=1", "t=2;u=3"}));
}

// The last part of the MIME type, xyz, selects the plug-in the context registered. From then on
// packets pass through the reverter, and control data reaches it from both forms of the
// set-parameter request.
TEST_F(RTSPProtocolTest, ConvertedDataIsRevertedWithTheServersControlData)
{
    protocol->set_transport(1, 31);
    Describe({Values({{"MimeType", "application/vnd.tq.dataconvert.xyz"}}, {{"StreamNumber", 0}})});
    // The reverter's filter is in the client's packet path before the streams are set up.
    EXPECT_EQ(ClientCalls(),
              (std::vector<std::string>{"SetClientVersion", "OpenSession", "RequestStreamDescription",
                                        "InstallPacketFilter", "CreateSockets", "RequestSetup 2,4,7,5,3,9"}));
    // The test plays the client's part and pushes a packet through the installed filter.
    ASSERT_NE(context->client->packetFilter, nullptr);
    auto* pPacket = new CQZPacket;
    pPacket->AddRef();
    // The 7 marks the packet, so that it can be recognised in the reverter's calls.
    pPacket->Set(nullptr, 7, 0, 0, 0);
    context->client->packetFilter->FilterPacket(pPacket);
    pPacket->Release();

    // The server's set-parameter requests: only converter control data is taken.
    struct Case {
        const char* name;
        const char* content;
        QZRESULT result;
    };
    // Empty content and content that is not base64 fail with different results, and a name that is
    // not known is answered as not implemented.
    const Case cases[] = {
        {"DataConvertBuffer", "Y29udg==", QZR_OK},
        {"DataConvertBuffer", "", QZR_INVALID_PARAMETER},
        {"DataConvertBuffer", "@@@@", QZR_FAIL},
        {"Other", "Y29udg==", QZR_NOTIMPL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(protocol->HandleSetParameterRequest(c.name, "1", c.content), c.result) << c.name << " " << c.content;
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    pBuffer->Set(reinterpret_cast<const uint8_t*>("ab"), 2);
    // This form takes the bytes as they are, with no base64 step.
    EXPECT_EQ(protocol->HandleSetParameterRequest(0, "DataConvertBuffer", pBuffer), QZR_OK);
    // Without a player there is no bandwidth manager to cap the source.
    EXPECT_EQ(protocol->HandleSetParameterRequest(0, "MaximumASMBandwidth", pBuffer), QZR_NOTIMPL);
    pBuffer->Release();
    // Y29udg== arrives as 99 111 110 118, the letters of "conv", and the plain buffer as 97 98.
    // The refused requests leave no trace.
    EXPECT_EQ(context->reverter->calls,
              (std::vector<std::string>{"Start", "File (none)", "Stream application/vnd.tq.dataconvert.xyz", "Packet 7",
                                        "Control 99 111 110 118", "Control 97 98"}));
}

// A multicast session that is playing but gets no data moves to the unicast address from its
// description; with no such address it fails as a multicast that could not be joined.
TEST_F(RTSPProtocolTest, ALiveMulticastDescriptionWithoutDataIsFollowedOverItsUnicastURL)
{
    struct Case {
        const char* unicast;
        QZRESULT result;
    } cases[] = {{"rtsp://media.example:8554/live", QZR_REDIRECTION}, {nullptr, QZR_MULTICAST_JOIN}};
    for (const Case& c : cases) {
        auto* fresh = new RTSPProtocol(&source);
        fresh->AddRef();
        fresh->set_transport(0, 31);
        // The description is given directly, with the sixth argument true. Along with mode 0 and a
        // live stream, process() needs this before it tries unicast.
        ASSERT_EQ(fresh->setup(nullptr, "v=0\r\n", 0, true, false, true, 0), QZR_OK);
        fresh->InitDone(QZR_OK);
        IQZValues* options = Values({});
        fresh->HandleOptionsResponse(QZR_OK, options);
        options->Release();
        IQZValues* file = c.unicast ? Values({{"UnicastURL", c.unicast}}, {{"LiveStream", 1}})
                                    : Values({}, {{"LiveStream", 1}});
        std::vector<IQZValues*> headers{Values({{"MimeType", "audio/L16"}}, {{"StreamNumber", 0}})};
        fresh->HandleStreamDescriptionResponse(QZR_OK, file, &headers, nullptr);
        file->Release();
        headers[0]->Release();
        // Set after setup() has made the client and before the set-up answer, when the adapter
        // asks which transport was accepted.
        context->client->accepted = kAcceptedMulticast;
        fresh->HandleSetupResponse(QZR_OK);
        fresh->resume(0);
        fresh->HandlePlayResponse(QZR_OK);
        // Leaves just the calls that come from the time-out.
        source.calls.clear();
        source.timedOut = true;
        // The first pass acts on the time-out and the second shows the outcome. With an address
        // the first returns QZR_OK, as the switch worked, and the redirection is answered by the
        // next.
        fresh->process_idle();
        EXPECT_EQ(fresh->process_idle(), c.result) << (c.unicast ? c.unicast : "none");
        if (c.unicast) {
            // The address is split into host, resource without its leading slash, and port.
            EXPECT_EQ(source.calls, (std::vector<std::string>{"SetRedirectURL media.example live 8554"}));
        }
        // The source is shared by the cases, so the time-out must be off before the next session
        // begins.
        source.timedOut = false;
        fresh->stop();
        fresh->Release();
    }
}

// At interrupt time the description is handled but the sockets are put off, and the set-up request
// with them.
TEST_F(RTSPProtocolTest, SocketsAreMadeOutsideInterruptTime)
{
    protocol->set_transport(1, 31);
    context->atInterruptTime = true;
    Describe({Values({{"MimeType", "audio/L16"}}, {{"StreamNumber", 0}})});
    EXPECT_EQ(std::count(ClientCalls().begin(), ClientCalls().end(), "CreateSockets"), 0);
    // Waiting is not an error: the pass returns QZR_OK and leaves the action pending.
    EXPECT_EQ(protocol->process_idle(), QZR_OK);
    EXPECT_EQ(std::count(ClientCalls().begin(), ClientCalls().end(), "CreateSockets"), 0);
    // Out of interrupt time the idle pass makes them and sends the set-up.
    context->atInterruptTime = false;
    EXPECT_EQ(protocol->process_idle(), QZR_OK);
    EXPECT_EQ(std::count(ClientCalls().begin(), ClientCalls().end(), "CreateSockets"), 1);
    EXPECT_EQ(std::count_if(ClientCalls().begin(), ClientCalls().end(),
                            [](const std::string& call) { return call.rfind("RequestSetup", 0) == 0; }),
              1);
}

// A prefetch entered before setup() has no client yet, so it is remembered and becomes the new
// client's first call. Fast start, entered later, goes straight through.
TEST_F(RTSPProtocolTest, PrefetchAndFastStartReachTheClient)
{
    protocol->EnterPrefetch();
    ASSERT_EQ(protocol->setup("media.example", "/wav", 554, true, false, false, 0), QZR_OK);
    protocol->EnterFastStart();
    protocol->LeaveFastStart();
    protocol->LeavePrefetch();
    EXPECT_EQ(ClientCalls(), (std::vector<std::string>{"BeginPrefetch", "SetClientVersion", "OpenSession",
                                                       "BeginFastStart", "EndFastStart", "EndPrefetch"}));
    // A session set up again after its prefetch does not begin one.
    ClientCalls().clear();
    ASSERT_EQ(protocol->setup("media.example", "/wav", 554, true, false, false, 0), QZR_OK);
    // The old client is shut down before the new one is made. The prefetch had been left by then,
    // so the new client is not told of one.
    EXPECT_EQ(ClientCalls().front(), "Shutdown");
    EXPECT_EQ(std::count(ClientCalls().begin(), ClientCalls().end(), "BeginPrefetch"), 0);
}

// A seek during play sends a pause and then the new range, with the end taken from the seek
// because resume() gave 0.
TEST_F(RTSPProtocolTest, ResumeAfterSeekPausesThenPlaysFromThePosition)
{
    protocol->set_transport(2, 31);
    Describe({Values({{"MimeType", "audio/L16"}}, {{"StreamNumber", 0}})});
    protocol->HandleSetupResponse(QZR_OK);
    protocol->resume(0);
    protocol->HandlePlayResponse(QZR_OK);
    ClientCalls().clear();
    protocol->seek(42000, 60000);
    protocol->resume(0);
    EXPECT_EQ(ClientCalls(), (std::vector<std::string>{"DiscardForSeek", "RequestPause", "RequestPlay 42000 60000"}));
    ClientCalls().clear();
    // Of two pauses in a row just the first is sent. With no seek noted, resume() goes on from
    // where it stopped and asks for no range.
    protocol->pause();
    protocol->pause();
    protocol->resume(0);
    EXPECT_EQ(ClientCalls(), (std::vector<std::string>{"RequestPause", "RequestResume"}));
}

// A stream that cannot be told apart by number stops the whole set-up, whatever the transport.
TEST_F(RTSPProtocolTest, AStreamHeaderWithoutNumberSendsNoSetup)
{
    protocol->set_transport(2, 31);
    Describe({Values({{"MimeType", "audio/L16"}})});
    for (const std::string& call : ClientCalls())
        EXPECT_EQ(call.find("RequestSetup"), std::string::npos) << call;
}

// The audio stream is passed over, and the video one is found although its type is written with a
// capital. Type 2 has no effect, and 900000 / 90 gives the 10000 expected.
TEST_F(RTSPProtocolTest, PrerollChangeForVideoStreamsOnly)
{
    protocol->set_transport(2, 31);
    Describe({Values({{"MimeType", "audio/L16"}}, {{"StreamNumber", 0}}),
              Values({{"MimeType", "Video/X-Vistrel"}}, {{"StreamNumber", 1}})});
    source.calls.clear();
    protocol->HandlePrerollChange(1, 900000);
    protocol->HandlePrerollChange(2, 900000);
    EXPECT_EQ(source.calls, (std::vector<std::string>{"SetStreamPreroll 1 10000"}));
}

// Covers the ends of two streams, then a redirect whose result stays with the adapter.
TEST_F(RTSPProtocolTest, StreamEndsRedirectsAndTheStickyResult)
{
    protocol->set_transport(2, 31);
    Describe({Values({{"MimeType", "audio/L16"}}, {{"StreamNumber", 0}}),
              Values({{"MimeType", "video/x"}}, {{"StreamNumber", 1}})});
    source.calls.clear();
    // Stream 7 was not described, so its end is refused and the source hears nothing of it.
    EXPECT_EQ(protocol->HandleStreamDone(QZR_OK, 7), QZR_FAIL);
    protocol->HandleStreamDone(QZR_OK, 0);
    // The repeated end must not lower the count, or the clip would end while stream 1 still runs.
    protocol->HandleStreamDone(QZR_OK, 0);
    protocol->HandleStreamDone(QZR_OK, 1);
    EXPECT_EQ(source.calls, (std::vector<std::string>{"HandleStreamDone 0", "HandleStreamDone 1", "SetEndOfClip"}));
    source.calls.clear();
    protocol->HandleRedirectRequest("rtsp://other.example:8554/live/x", 0);
    EXPECT_EQ(source.calls, (std::vector<std::string>{"SetRedirectURL other.example live/x 8554"}));
    // The redirect call only tells the source the new address; the session's own end shows in the
    // next idle pass.
    EXPECT_EQ(protocol->process_idle(), QZR_REDIRECTION);
    // Without an address there is nowhere to go, which is reported as an unknown host.
    EXPECT_EQ(protocol->HandleRedirectRequest(nullptr, 0), QZR_FAIL);
    EXPECT_EQ(source.errors, (std::vector<QZRESULT>{QZR_DNR}));
}

// A server may send the session to another network address but not to a local file, a descriptor
// or memory. The scheme is compared without regard to case, as FILE shows.
TEST_F(RTSPProtocolTest, RedirectsOnlyToNetworkServers)
{
    for (const char* url : {"file:///etc/passwd", "fd:/3", "fileproxy:/x", "mem://1", "FILE:/tmp/a"}) {
        source.errors.clear();
        source.calls.clear();
        EXPECT_EQ(protocol->HandleRedirectRequest(url, 0), QZR_INVALID_PROTOCOL) << url;
        EXPECT_EQ(source.errors, (std::vector<QZRESULT>{QZR_INVALID_PROTOCOL}));
        EXPECT_TRUE(source.calls.empty());
    }
    EXPECT_TRUE(IsNetworkURL("RTSPU://host/x"));
    EXPECT_TRUE(IsNetworkURL("http://host:8000/x"));
    // A refused redirect is reported to the source but not kept, so the session itself goes on.
    EXPECT_EQ(protocol->process_idle(), QZR_OK);
}

// Until the options are answered the adapter reports status 3 and the host's name; the 50 put in
// beforehand shows that the percentage really is written.
TEST_F(RTSPProtocolTest, StatusUntilTheOptionsAnswer)
{
    ASSERT_EQ(protocol->setup("media.example", "/wav", 554, true, false, false, 0), QZR_OK);
    uint16_t status = 0;
    uint16_t percent = 50;
    std::string text;
    protocol->GetStatus(status, text, percent);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(percent, 0);
    EXPECT_EQ(text, "media.example");
    IQZValues* headers = Values({});
    protocol->HandleOptionsResponse(QZR_OK, headers);
    headers->Release();
    // A value the adapter would not give, so that finding it unchanged proves that nothing was
    // written.
    status = 9;
    protocol->GetStatus(status, text, percent);
    EXPECT_EQ(status, 9);
}

// A challenge goes to a dialogue made through the class factory and given the context first; its
// credentials go out with the description asked again from the idle pass, and the dialogue
// hears that they were taken once the description arrives.
TEST_F(RTSPProtocolTest, AChallengeIsAnsweredThroughADialogueAndItsCredentialsAreTaken)
{
    // The object is on the stack, so the test takes a reference of its own; otherwise the
    // adapter's last release would try to delete it.
    FakeDialogue dialogue;
    dialogue.AddRef();
    context->dialogue = &dialogue;
    ASSERT_EQ(protocol->setup("media.example", "/wav", 554, true, false, false, 0), QZR_OK);
    protocol->InitDone(QZR_OK);
    IQZValues* options = Values({});
    protocol->HandleOptionsResponse(QZR_OK, options);
    options->Release();
    ClientCalls().clear();

    IQZValues* challenge = Values({{"WWW-Authenticate", "Basic realm=\"media\""}});
    EXPECT_EQ(protocol->HandleWWWAuthentication(QZR_NOT_AUTHORIZED, challenge), QZR_OK);
    challenge->Release();
    // The source has no player here, so the dialogue gets the adapter's context. The casts follow
    // the same path as ProtocolContext(), as the two pointers are compared as they are.
    EXPECT_EQ(dialogue.context, static_cast<IUnknown*>(static_cast<IQZCommonClassFactory*>(context)));
    EXPECT_EQ(dialogue.calls, (std::vector<std::string>{"Begin Basic realm=\"media\""}));
    ASSERT_NE(dialogue.response, nullptr);
    // While the dialogue is open the idle pass neither times out nor sends anything.
    EXPECT_EQ(protocol->process_idle(), QZR_OK);
    EXPECT_TRUE(ClientCalls().empty());

    // The answer just sets a flag; the request goes out in the pass that follows.
    EXPECT_EQ(dialogue.response->ResponseReady(QZR_OK, dialogue.request), QZR_OK);
    EXPECT_EQ(protocol->process_idle(), QZR_OK);
    EXPECT_EQ(ClientCalls(), (std::vector<std::string>{"RequestStreamDescription"}));
    IQZValues* file = Values({}, {{"LiveStream", 0}});
    std::vector<IQZValues*> streams{Values({{"MimeType", "audio/x-wav"}}, {{"StreamNumber", 0}})};
    // The description's arrival proves that the credentials were good, and this is when the
    // dialogue is told.
    protocol->HandleStreamDescriptionResponse(QZR_OK, file, &streams, nullptr);
    file->Release();
    streams.front()->Release();
    EXPECT_EQ(dialogue.calls, (std::vector<std::string>{"Begin Basic realm=\"media\"", "Accepted"}));
    EXPECT_TRUE(source.errors.empty());
    // The context outlives this local object, so its pointer is cleared before the test returns.
    context->dialogue = nullptr;
}

// No dialogue is set in the context, so the adapter gives up at once and reports the failure. The
// null headers are not read on this path.
TEST_F(RTSPProtocolTest, AnUnansweredChallengeIsNotAuthorized)
{
    ASSERT_EQ(protocol->setup("media.example", "/wav", 554, true, false, false, 0), QZR_OK);
    protocol->HandleWWWAuthentication(QZR_NOT_AUTHORIZED, nullptr);
    EXPECT_EQ(source.errors, (std::vector<QZRESULT>{QZR_NOT_AUTHORIZED}));
}

// Setup gives the client the statistics id before its version, then keeps the object it holds and
// its statistics, whose update is the adapter's; the adapter answers as statistics and status.
TEST_F(RTSPProtocolTest, SetupGivesTheClientItsStatisticsIdAndKeepsItsStatistics)
{
    // Before setup() there is no client, and each question has a plain answer: failure, no
    // adaptation, level 0.
    EXPECT_EQ(protocol->UpdateStatistics(), QZR_FAIL);
    EXPECT_FALSE(protocol->IsRateAdaptationUsed());
    EXPECT_EQ(protocol->GetTDTFeatureLevel(), 0u);
    // Must come before setup(), because the context copies it into the client when it makes it.
    context->offersStatistics = true;
    EXPECT_EQ(protocol->InitializeStatistics(7), QZR_OK);
    protocol->EnterPrefetch();
    ASSERT_EQ(protocol->setup("media.example", "/wav", 554, true, false, false, 0), QZR_OK);
    // The order is part of the test: the prefetch and the statistics id come before the version,
    // and the held object and the statistics are fetched before the session is opened.
    EXPECT_EQ(ClientCalls(), (std::vector<std::string>{"BeginPrefetch", "InitializeStatistics 7", "SetClientVersion",
                                                       "GetHeldObject", "GetClientStatistics", "OpenSession"}));
    EXPECT_EQ(protocol->UpdateStatistics(), QZR_OK);
    EXPECT_EQ(ClientCalls().back(), "UpdateStatistics");
    context->client->rateAdaptation = true;
    context->client->featureLevel = 3;
    EXPECT_TRUE(protocol->IsRateAdaptationUsed());
    EXPECT_EQ(protocol->GetTDTFeatureLevel(), 3u);

    // Each answer is a counted reference that has to be released, though just the success of the
    // query matters here.
    for (const GUID* iid : {&IID_IQZStatistics, &IID_IQZPendingStatus}) {
        void* answer = nullptr;
        ASSERT_EQ(protocol->QueryInterface(*iid, &answer), QZR_OK);
        static_cast<IUnknown*>(answer)->Release();
    }
    IQZPendingStatus* status = nullptr;
    ASSERT_EQ(protocol->QueryInterface(IID_IQZPendingStatus, reinterpret_cast<void**>(&status)), QZR_OK);
    uint16_t code = 0;
    uint16_t percent = 50;
    IQZBuffer* text = nullptr;
    // The options are not answered yet, so this form returns the host's name in a new buffer,
    // which the test releases.
    EXPECT_EQ(status->GetStatus(code, text, percent), QZR_OK);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(percent, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(text->GetBuffer()), "media.example");
    text->Release();
    status->Release();
}

// A log writer that keeps the lines.
class KeptLogLines final : public IQZTInternalLogWriter {
public:
    virtual ~KeptLogLines() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZTInternalLogWriter), QZ_QI_ENTRY(IQZTInternalLogWriter)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    bool IsEnabled() override { return true; }
    QZRESULT LogMessage(const char*, uint32_t, uint32_t, int32_t, const char* pszFormat, va_list args) override
    {
        // A line longer than 255 characters is cut by vsnprintf, which still ends the text
        // properly.
        char text[256];
        std::vsnprintf(text, sizeof text, pszFormat, args);
        lines.emplace_back(text);
        return QZR_OK;
    }
    std::vector<std::string> lines;
};

// Mode 7 is no known transport: the adapter logs it, sends no set-up request, and keeps the
// failure for the idle pass.
TEST_F(RTSPProtocolTest, AnInvalidTransportModeIsLoggedAndSendsNoSetup)
{
    KeptLogLines writer;
    writer.AddRef();
    QZInstallLogWriter(&writer);
    protocol->set_transport(7, 4);
    Describe({Values({{"MimeType", "audio/L16"}}, {{"StreamNumber", 0}})});
    // The writer is a local object, so it is taken out before the checks, where a failure could
    // end the test early.
    QZInstallLogWriter(nullptr);
    char expected[96];
    // The line contains the adapter's address, so the expected text is built at run time with the
    // same format.
    std::snprintf(expected, sizeof expected, "RTSPProtocol[%p]::send_setup_request(): invalid transport 7",
                  static_cast<void*>(protocol));
    EXPECT_EQ(writer.lines, (std::vector<std::string>{expected}));
    EXPECT_EQ(std::count_if(ClientCalls().begin(), ClientCalls().end(),
                            [](const std::string& call) { return call.rfind("RequestSetup", 0) == 0; }),
              0);
    EXPECT_EQ(protocol->process_idle(), QZR_FAIL);
}

// The description asked again with the dialogue's credentials carries the source's own request
// headers too, theirs winning over the dialogue's.
TEST_F(RTSPProtocolTest, TheCredentialedDescriptionKeepsTheSourcesRequestHeaders)
{
    // Held by the adapter until it goes: the description never arrives here.
    auto* held = new FakeDialogue;
    // This reference belongs to the test. The adapter's own may last until the fixture releases
    // the adapter, after this function has ended, so the dialogue cannot be a local object.
    held->AddRef();
    FakeDialogue& dialogue = *held;
    context->dialogue = held;
    // RegionData is set here and by the dialogue with different values, to show which of the two
    // wins.
    IQZValues* kept = Values({{"Cookie", "session=1"}, {"RegionData", "eu"}});
    source.requestHeaders = kept;
    ASSERT_EQ(protocol->setup("media.example", "/wav", 554, true, false, false, 0), QZR_OK);
    IQZValues* challenge = Values({{"WWW-Authenticate", "Basic realm=\"media\""}});
    protocol->HandleWWWAuthentication(QZR_NOT_AUTHORIZED, challenge);
    challenge->Release();
    ASSERT_NE(dialogue.request, nullptr);
    IQZValues* credentials = nullptr;
    ASSERT_EQ(dialogue.request->GetRequestHeaders(credentials), QZR_OK);
    IQZValues* added = Values({{"Authorization", "Basic dTpw"}, {"RegionData", "dialogue's"}});
    // The merge changes the header object the request itself holds, as a real dialogue would when
    // it adds its credentials.
    CQZHeader::mergeHeaders(credentials, added);
    added->Release();
    credentials->Release();
    dialogue.response->ResponseReady(QZR_OK, dialogue.request);
    // This pass sends the description again, merging the source's headers over the dialogue's just
    // before.
    EXPECT_EQ(protocol->process_idle(), QZR_OK);
    ASSERT_NE(context->client->describedWith, nullptr);
    std::string text;
    // Authorization comes from the dialogue alone and Cookie from the source alone; RegionData
    // must be the source's "eu".
    for (const auto& [name, value] :
         std::vector<std::pair<const char*, const char*>>{{"Authorization", "Basic dTpw"}, {"Cookie", "session=1"}, {"RegionData", "eu"}}) {
        EXPECT_TRUE(ReadValuesText(context->client->describedWith, name, text)) << name;
        EXPECT_EQ(text, value) << name;
    }
    // The adapter is stopped before the source's header pointer is cleared and the headers
    // released.
    protocol->stop();
    source.requestHeaders = nullptr;
    kept->Release();
    context->dialogue = nullptr;
    held->Release();
}

} // namespace
