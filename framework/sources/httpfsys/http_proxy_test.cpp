// Proxies for the HTTP file object against loopback servers: the manual proxy of the
// preferences (the request line carries the whole URL, the Host line the origin), hosts
// exempted by "NoProxyFor", proxy hosts that could break the request, and the answers of an
// auto-configuration service offered on the context, tried in turn.
#include <gtest/gtest.h>

#include "framework/runtime/qz_proxy_auto_config_interfaces.h"
#include "framework/sources/httpfsys/http_file_object_test_fixture.h"
#include "framework/sources/httpfsys/http_request_text.h"

namespace {

using namespace http_test;

// Answers every request with the body, recording nothing more than the server does.
LoopbackScriptedServer::Script ServeText(const std::string& body)
{
    // The script keeps its own copy of the body, so it can still answer after the caller's string
    // is gone. The loop serves further requests on a connection that is kept alive.
    return [body](LoopbackScriptedServer::Connection& connection, int) {
        for (;;) {
            // An empty request is the sign that the client sends nothing more on this connection;
            // it is the loop's only way out.
            if (connection.ReadRequest().empty())
                return;
            // The length tells the client where the answer ends, since the connection stays open
            // after it: "second entry" goes out with 12.
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        }
    };
}

// A port nothing listens on: a server's, after it has gone.
int ClosedPort()
{
    // The port is read into the return value before the server is destroyed, so the caller gets a
    // number that was really in use a moment ago and now refuses connections.
    LoopbackScriptedServer gone([](LoopbackScriptedServer::Connection&, int) {});
    return gone.port();
}

// The auto-configuration service of the test: records the questions; the test answers.
class FakeProxyAutoConfig final : public IQZProxyAutoConfig {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZProxyAutoConfig), QZ_QI_ENTRY(IQZProxyAutoConfig)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT GetHTTPProxyInfo(IQZProxyAutoConfigCallback* pCallback, const char* pszURL, const char* pszHost) override
    {
        questions.emplace_back(pszURL, pszHost);
        // Answering here calls back into the file object while its ChooseProxy is still asking.
        // GetProxyInfoDone then only stores the entries, and ChooseProxy takes the first one
        // itself once this call returns.
        if (bAnswerAtOnce)
            return pCallback->GetProxyInfoDone(QZR_OK, answer.c_str());
        // The pointer is kept without a reference, until Answer() or AbortProxyInfo() drops it.
        // The result below makes the file object wait, with its connect time running.
        callback = pCallback;
        return QZR_WOULD_BLOCK;
    }
    QZRESULT AbortProxyInfo(IQZProxyAutoConfigCallback* pCallback) override
    {
        // Only the question still open is forgotten; the count below rises for every call,
        // matching or not.
        if (pCallback == callback)
            callback = nullptr;
        ++aborts;
        return QZR_OK;
    }
    // Needs an open question: the callback is used without a check, so tests first wait until it
    // is set.
    void Answer()
    {
        IQZProxyAutoConfigCallback* pCallback = callback;
        // Cleared before the call, because the answer restarts the open from inside
        // GetProxyInfoDone. A new question asked during it would otherwise be wiped out
        // afterwards.
        callback = nullptr;
        pCallback->GetProxyInfoDone(QZR_OK, answer.c_str());
    }
    std::vector<std::pair<std::string, std::string>> questions;
    std::string answer;
    bool bAnswerAtOnce = false;
    IQZProxyAutoConfigCallback* callback = nullptr;
    int aborts = 0;

private:
    virtual ~FakeProxyAutoConfig() = default;
};

// The platform as context, with the service added.
class PACContext final : public IUnknown {
public:
    // Neither pointer is given a reference here, so the platform and the service must both outlive
    // this context.
    PACContext(IUnknown* pInner, FakeProxyAutoConfig* pService) : inner(pInner), service(pService) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZProxyAutoConfig))
            return service->QueryInterface(iid, out);
        // Everything else, IUnknown included, is answered by the platform, so a pointer obtained
        // this way no longer leads back to this context or its service.
        return inner->QueryInterface(iid, out);
    }
    QZ_REFCOUNT_IMPL
    IUnknown* inner;
    FakeProxyAutoConfig* service;

private:
    virtual ~PACContext() = default;
};

class HTTPProxyTest : public HTTPFileObjectTest {
protected:
    void UseManualProxy(int port, const std::string& host = "127.0.0.1")
    {
        // Zero in the low 16 bits selects the manual settings. Leaving the value out would not do:
        // ChooseProxy then falls back to 1 and turns to the service.
        m_pInitContext->values["HTTPProxyAutoConfig"] = "0";
        m_pInitContext->values["HTTPProxySupport"] = "1";
        m_pInitContext->values["HTTPProxyHost"] = host;
        m_pInitContext->values["HTTPProxyPort"] = std::to_string(port);
    }
    // A file object on a context that offers the service, Init given on the URL.
    void OpenWithService(FakeProxyAutoConfig* pService, const std::string& url)
    {
        auto* pContext = new PACContext(static_cast<IQZMediaPlatform*>(m_pPlatform), pService);
        pContext->AddRef();
        OpenOn(pContext, url);
        // From here the context lives only by the references taken during the open.
        pContext->Release();
    }
};

TEST_F(HTTPProxyTest, TheManualProxyGetsTheWholeURLAndTheOriginIsNeverLookedUp)
{
    LoopbackScriptedServer proxy(ServeText("through the proxy"));
    UseManualProxy(proxy.port());
    // The origin's name does not resolve: only the proxy is contacted.
    ASSERT_TRUE(OpenAndWait("http://user:pw@media.invalid:8080/a/b.mp3?x=1"));
    EXPECT_EQ(m_pRecorder->initStatus, QZR_OK);
    EXPECT_EQ(ReadToEnd(), "through the proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    // The whole request is compared: the user name and password of the URL appear nowhere in it,
    // while the port 8080 stays in both the request line and the Host line.
    EXPECT_EQ(proxy.Requests()[0],
              std::string("GET http://media.invalid:8080/a/b.mp3?x=1 HTTP/1.1\r\nAccept: */*\r\nUser-Agent: ") +
                  kHTTPDefaultAgent + "\r\nIcy-MetaData: 1\r\nConnection: Keep-Alive\r\nHost: media.invalid:8080\r\n\r\n");

    // A range request of a seek goes to the proxy as well.
    CloseFile();
    LoopbackScriptedServer rangeProxy([&](LoopbackScriptedServer::Connection& connection, int index) {
        ServeHTTPTestBody(connection, index, HTTPTestBody(2000000), true, 0.1);
    });
    UseManualProxy(rangeProxy.port());
    // The recorder serves several opens; a flag left over from the last one would end the wait
    // before this open is done.
    m_pRecorder->bInitDone = false;
    ASSERT_TRUE(OpenAndWait("http://media.invalid/big"));
    // The target lies far ahead of what has been downloaded, so waiting for the running download
    // gives way to a new request from the missing offset.
    const std::string read = ReadAt(1500000, 1000);
    EXPECT_TRUE(read == HTTPTestBody(2000000).substr(1500000, 1000)) << read.substr(0, 20) << " " << read.size();
    ASSERT_GE(rangeProxy.Requests().size(), 2u);
    EXPECT_EQ(rangeProxy.Requests().back().find("GET http://media.invalid/big HTTP/1.1\r\n"), 0u);
    // The object's own range line has no space after the colon, unlike a "Range" header handed in
    // by a caller, which is sent as "Range: bytes=".
    EXPECT_NE(rangeProxy.Requests().back().find("\r\nRange:bytes="), std::string::npos);
}

TEST_F(HTTPProxyTest, ExemptHostsGoDirectAndUnusableProxySettingsAreNotSent)
{
    LoopbackScriptedServer proxy(ServeText("proxy"));
    LoopbackScriptedServer origin(ServeText("origin"));
    UseManualProxy(proxy.port());
    m_pInitContext->values["NoProxyFor"] = "localhost, 127.0.0.1";
    ASSERT_TRUE(OpenAndWait(origin.urlFor("/direct")));
    EXPECT_EQ(ReadToEnd(), "origin");
    EXPECT_EQ(origin.Requests().at(0).find("GET /direct HTTP/1.1\r\n"), 0u);
    EXPECT_EQ(proxy.Connections(), 0);
    // A caller's proxy credentials never reach an origin server.
    CloseFile();
    m_pRecorder->bInitDone = false;
    ASSERT_TRUE(OpenAndWait(origin.urlFor("/again"), {{"Proxy-Authorization", "Basic c2VjcmV0"}}));
    EXPECT_EQ(origin.Requests().at(1).find("Proxy-Authorization"), std::string::npos);

    struct Case {
        const char* support;
        const char* host;
        const char* port;
        const char* expected;
    };
    // Which server answers, or "fail" when the open fails.
    const std::string proxyPort = std::to_string(proxy.port());
    // Support 0 and port 0 make ChooseProxy return success with no proxy, so the origin answers. A
    // line break in the host, or 70000, which is above 65535, makes it return an error and nothing
    // is sent. The port pointers borrow from proxyPort, which must outlive this table.
    const Case cases[] = {
        {"0", "127.0.0.1", proxyPort.c_str(), "origin"},
        {"1", "", proxyPort.c_str(), "origin"},
        {"1", "127.0.0.1", "0", "origin"},
        {"1", "127.0.0.1\r\nX-Injected: 1", proxyPort.c_str(), "fail"},
        {"1", "127.0.0.1", "70000", "fail"},
    };
    m_pInitContext->values["NoProxyFor"] = "";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.support) + " " + c.host + " " + c.port);
        CloseFile();
        m_pRecorder->bInitDone = false;
        m_pInitContext->values["HTTPProxySupport"] = c.support;
        m_pInitContext->values["HTTPProxyHost"] = c.host;
        m_pInitContext->values["HTTPProxyPort"] = c.port;
        ASSERT_TRUE(OpenAndWait(origin.urlFor("/case")));
        // ChooseProxy's own error code is not what arrives: FinishOpen passes on only refused
        // access, forbidden and redirect-loop results, and reports other failures as QZR_FAIL.
        if (std::string(c.expected) == "fail")
            EXPECT_EQ(m_pRecorder->initStatus, QZR_FAIL);
        else
            EXPECT_EQ(ReadToEnd(), c.expected);
    }
    // Counted over the whole test, so it covers the exempt host as well as every case of the
    // table.
    EXPECT_EQ(proxy.Connections(), 0);
}

TEST_F(HTTPProxyTest, AutoConfigurationEntriesAreTriedInTurn)
{
    LoopbackScriptedServer proxy(ServeText("second entry"));
    auto* service = new FakeProxyAutoConfig;
    service->AddRef();
    // The first entry fails to connect, and TryNextProxy moves from index 0 to 1. DIRECT at index
    // 2 must not be reached, since the origin's name does not resolve.
    service->answer = "PROXY 127.0.0.1:" + std::to_string(ClosedPort()) + "; PROXY 127.0.0.1:" +
                      std::to_string(proxy.port()) + "; DIRECT";
    OpenWithService(service, "http://media.invalid/song.mp3");
    ASSERT_TRUE(PumpUntil([&] { return service->callback != nullptr; }));
    ASSERT_EQ(service->questions.size(), 1u);
    EXPECT_EQ(service->questions[0].first, "http://media.invalid/song.mp3");
    EXPECT_EQ(service->questions[0].second, "media.invalid");
    // This stores the three entries, takes the first and starts the request again.
    service->Answer();
    ASSERT_TRUE(PumpUntil([this] { return m_pRecorder->bInitDone; }));
    EXPECT_EQ(m_pRecorder->initStatus, QZR_OK);
    EXPECT_EQ(ReadToEnd(), "second entry");
    EXPECT_EQ(proxy.Requests().at(0).find("GET http://media.invalid/song.mp3 HTTP/1.1\r\n"), 0u);
    CloseFile();

    // An answer given during the question, with DIRECT first, connects to the origin itself.
    LoopbackScriptedServer origin(ServeText("direct"));
    service->bAnswerAtOnce = true;
    service->answer = "DIRECT; PROXY 127.0.0.1:" + std::to_string(proxy.port());
    m_pRecorder->bInitDone = false;
    OpenWithService(service, origin.urlFor("/d"));
    ASSERT_TRUE(PumpUntil([this] { return m_pRecorder->bInitDone; }));
    EXPECT_EQ(ReadToEnd(), "direct");
    // Still the one request of the first part: the proxy listed after DIRECT was not tried.
    EXPECT_EQ(proxy.Requests().size(), 1u);
    CloseFile();

    // A service that never answers is bounded by the connection time limit and then let go.
    service->bAnswerAtOnce = false;
    m_pInitContext->values["ConnectionTimeout"] = "1";
    m_pRecorder->bInitDone = false;
    OpenWithService(service, origin.urlFor("/silent"));
    ASSERT_TRUE(PumpUntil([this] { return m_pRecorder->bInitDone; }));
    // The time-out ends the open as QZR_NET_CONNECT inside ProcessIdle, which FinishOpen turns
    // into QZR_FAIL. AbortProxyQuery has run by then, which clears the callback checked next.
    EXPECT_EQ(m_pRecorder->initStatus, QZR_FAIL);
    EXPECT_EQ(service->callback, nullptr) << "the question was withdrawn";
    EXPECT_EQ(origin.Requests().size(), 1u);
    CloseFile();
    service->Release();
}

// A DoesExist response that is the auto-configuration service (fetching its own script).
class ServiceAsking final : public IQZFileExistsResponse, public IQZProxyAutoConfig {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Both bases bring their own IUnknown, so one of them has to be named to answer for it.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFileExistsResponse), QZ_QI_ENTRY(IQZFileExistsResponse),
                                      QZ_QI_ENTRY(IQZProxyAutoConfig)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT DoesExistDone(bool bExists) override
    {
        answers.push_back(bExists);
        return QZR_OK;
    }
    // Never a source of proxies here: the object only has to be recognisable as the service
    // through QueryInterface.
    QZRESULT GetHTTPProxyInfo(IQZProxyAutoConfigCallback*, const char*, const char*) override { return QZR_FAIL; }
    QZRESULT AbortProxyInfo(IQZProxyAutoConfigCallback*) override { return QZR_OK; }
    std::vector<bool> answers;

private:
    virtual ~ServiceAsking() = default;
};

// The service may need this very download to be able to answer. If the open asked it and waited,
// each would wait for the other until the time limit.
TEST_F(HTTPProxyTest, TheServicesOwnOpenNeverWaitsForTheService)
{
    LoopbackScriptedServer origin(ServeText("script"));
    auto* service = new FakeProxyAutoConfig;
    service->AddRef();
    auto* pContext = new PACContext(static_cast<IQZMediaPlatform*>(m_pPlatform), service);
    pContext->AddRef();
    auto* pObject = new CHTTPFileObject(pContext, "");
    pObject->AddRef();
    pContext->Release();
    IQZRequest* pRequest = nullptr;
    CreateInstanceCCF(IID_IQZRequest, reinterpret_cast<void**>(&pRequest), static_cast<IQZMediaPlatform*>(m_pPlatform));
    pRequest->SetURL(origin.urlFor("/proxy.pac").c_str());
    pObject->SetRequest(pRequest);
    pRequest->Release();
    auto* asking = new ServiceAsking;
    asking->AddRef();
    pObject->DoesExist("", asking);
    ASSERT_TRUE(PumpUntil([&] { return !asking->answers.empty(); }));
    EXPECT_TRUE(asking->answers[0]);
    // The context does offer a service, so an empty list shows that the open passed it by and did
    // not merely fail to find one.
    EXPECT_TRUE(service->questions.empty());
    EXPECT_EQ(origin.Requests().size(), 1u);
    pObject->Close();
    pObject->Release();
    asking->Release();
    service->Release();
}

TEST_F(HTTPProxyTest, APartialAnswerToTheCallersRangeEndsTheOpenAsAPartialCopy)
{
    LoopbackScriptedServer server([](LoopbackScriptedServer::Connection& connection, int) {
        // Bytes 100 to 104 are 104 - 100 + 1 = 5, the length of "hello", out of a file of 200.
        if (!connection.ReadRequest().empty())
            connection.Send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-104/200\r\n"
                            "Content-Length: 5\r\n\r\nhello");
    });
    ASSERT_TRUE(OpenAndWait(server.urlFor("/part"), {{"Range", "bytes=100-"}}));
    // The range was the caller's own, so the open must not pass for a whole file: FinishOpen
    // reports a partial copy instead of QZR_OK.
    EXPECT_EQ(m_pRecorder->initStatus, QZR_RESOURCE_PARTIALCOPY);
    EXPECT_NE(server.Requests().at(0).find("\r\nRange: bytes=100-\r\n"), std::string::npos);
    EXPECT_EQ(ReadToEnd(), "hello");
}

}  // namespace
