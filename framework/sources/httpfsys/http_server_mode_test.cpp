// The HTTP file object inside a server (a context that answers IQZServerControl) beside the
// same object in the client: failures reported to the context's error messages with the URL
// and without its password, a lost connection reported in both, no client identity header and
// no "bitrate=" parameter sent, and only plain http redirects followed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_server_control_interfaces.h"
#include "framework/sources/httpfsys/http_file_object_test_fixture.h"

namespace {

using namespace http_test;

struct ErrorReport {
    uint8_t unSeverity;
    QZRESULT code;
    uint32_t ulUserCode;
    std::string text;
    bool bWithLink;
};

class RecordingErrorMessages final : public IQZErrorMessages {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZErrorMessages), QZ_QI_ENTRY(IQZErrorMessages)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Report(uint8_t unSeverity, QZRESULT ulCode, uint32_t ulUserCode, const char* pszUserString,
                    const char* pszMoreInfoURL) override
    {
        reports.push_back({unSeverity, ulCode, ulUserCode, pszUserString ? pszUserString : "(null)",
                           pszMoreInfoURL != nullptr});
        return QZR_OK;
    }
    IQZBuffer* GetErrorText(QZRESULT) override { return nullptr; }
    std::vector<ErrorReport> reports;

private:
    virtual ~RecordingErrorMessages() = default;
};

class ServerControlMark final : public IQZServerControl {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZServerControl), QZ_QI_ENTRY(IQZServerControl)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

private:
    virtual ~ServerControlMark() = default;
};

// The platform as context, with the error messages and, inside a server, the server mark.
class HostContext final : public IUnknown {
public:
    HostContext(IUnknown* pInner, RecordingErrorMessages* pErrors, bool bServer)
        : m_pInner(pInner), m_pErrors(pErrors), m_pMark(bServer ? new ServerControlMark : nullptr)
    {
        if (m_pMark)
            m_pMark->AddRef();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZErrorMessages))
            return m_pErrors->QueryInterface(iid, out);
        if (IsEqualGUID(iid, IID_IQZServerControl)) {
            if (!m_pMark) {
                *out = nullptr;
                return QZR_NOINTERFACE;
            }
            return m_pMark->QueryInterface(iid, out);
        }
        return m_pInner->QueryInterface(iid, out);
    }
    QZ_REFCOUNT_IMPL

private:
    virtual ~HostContext() { QZReleaseAndNull(m_pMark); }
    IUnknown* m_pInner;
    RecordingErrorMessages* m_pErrors;
    ServerControlMark* m_pMark;
};

class HTTPServerModeTest : public HTTPFileObjectTest {
protected:
    void SetUp() override
    {
        HTTPFileObjectTest::SetUp();
        m_pErrors->AddRef();
    }
    void TearDown() override
    {
        HTTPFileObjectTest::TearDown();
        m_pErrors->Release();
    }
    // A new object on a context of the mode, Init given on the URL (with the headers).
    void OpenIn(bool bServer, const std::string& url,
                const std::vector<std::pair<std::string, std::string>>& headers = {})
    {
        CloseFile();
        m_pErrors->reports.clear();
        m_pRecorder->bInitDone = false;
        m_pRecorder->initStatus = QZR_OK;
        auto* pContext = new HostContext(static_cast<IQZMediaPlatform*>(m_pPlatform), m_pErrors, bServer);
        pContext->AddRef();
        OpenOn(pContext, url, headers);
        pContext->Release();
    }
    bool OpenInAndWait(bool bServer, const std::string& url,
                       const std::vector<std::pair<std::string, std::string>>& headers = {})
    {
        OpenIn(bServer, url, headers);
        return PumpUntil([this] { return m_pRecorder->bInitDone; });
    }
    std::string RequestURL()
    {
        const char* pszURL = nullptr;
        m_pRequest->GetURL(pszURL);
        return pszURL ? pszURL : "";
    }

    RecordingErrorMessages* m_pErrors = new RecordingErrorMessages;
};

LoopbackScriptedServer::Script AnswerWithStatus(const std::string& statusLine)
{
    return [statusLine](LoopbackScriptedServer::Connection& connection, int) {
        if (!connection.ReadRequest().empty())
            connection.Send("HTTP/1.1 " + statusLine + "\r\nContent-Length: 0\r\n\r\n");
    };
}

TEST_F(HTTPServerModeTest, FailuresOfTheOpenAreReportedInsideAServerOnly)
{
    LoopbackScriptedServer missing(AnswerWithStatus("404 Not Found"));
    LoopbackScriptedServer unavailable(AnswerWithStatus("503 Service Unavailable"));
    const std::string missingURL = missing.urlFor("/gone");
    const std::string unavailableURL = unavailable.urlFor("/busy");
    struct Case {
        std::string url;
        QZRESULT code;
        std::string text;
    };
    const std::vector<Case> cases = {
        {missingURL, QZR_DOC_MISSING,
         "HTTPFSys: Web server reported 'File Not Found' for the following URL: " + missingURL + "."},
        {unavailableURL, QZR_FAIL,
         "HTTPFSys: An error occurred while attempting to retrieve the following URL: " + unavailableURL + "."},
        {"http://127.0.0.1:1/refused", QZR_FAIL,
         "HTTPFSys: Failed to connect to the server at the following URL: http://127.0.0.1:1/refused."},
        {"http://host.invalid/clip", QZR_FAIL,
         "HTTPFSys: Failed to connect to the server at the following URL: http://host.invalid/clip."},
    };
    for (const Case& c : cases) {
        for (const bool bServer : {true, false}) {
            SCOPED_TRACE(c.url + (bServer ? " in a server" : " in the client"));
            ASSERT_TRUE(OpenInAndWait(bServer, c.url));
            EXPECT_TRUE(QZ_FAILED(m_pRecorder->initStatus));
            if (!bServer) {
                EXPECT_TRUE(m_pErrors->reports.empty());
                continue;
            }
            ASSERT_EQ(m_pErrors->reports.size(), 1u);
            const ErrorReport& report = m_pErrors->reports.front();
            EXPECT_EQ(report.unSeverity, 3);
            EXPECT_EQ(report.code, c.code);
            EXPECT_EQ(report.ulUserCode, 0u);
            EXPECT_EQ(report.text, c.text);
            EXPECT_FALSE(report.bWithLink);
        }
    }
    // The password of the URL never reaches the report.
    ASSERT_TRUE(OpenInAndWait(true, "http://user:secret@127.0.0.1:" + std::to_string(missing.port()) + "/gone"));
    ASSERT_EQ(m_pErrors->reports.size(), 1u);
    EXPECT_EQ(m_pErrors->reports.front().text,
              "HTTPFSys: Web server reported 'File Not Found' for the following URL: http://user@127.0.0.1:" +
                  std::to_string(missing.port()) + "/gone.");
}

TEST_F(HTTPServerModeTest, AConnectTimeOutIsReportedWithItsSeconds)
{
    UnansweredPort port;
    m_pInitContext->values["ConnectionTimeout"] = "1";
    ASSERT_TRUE(OpenInAndWait(true, port.urlFor("/never")));
    EXPECT_EQ(m_pRecorder->initStatus, QZR_FAIL);
    ASSERT_EQ(m_pErrors->reports.size(), 1u);
    EXPECT_EQ(m_pErrors->reports.front().code, QZR_NET_CONNECT);
    EXPECT_EQ(m_pErrors->reports.front().text,
              "HTTPFSys: Failed to retrieve the following URL because the web server could not be contacted within 1 "
              "seconds: " +
                  port.urlFor("/never") + ".");
}

TEST_F(HTTPServerModeTest, ALostConnectionIsReportedInBothModes)
{
    const std::string body = HTTPTestBody(200000);
    // Without ranges, and every answer ends at 40 %.
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        ServeHTTPTestBody(connection, 0, body, false, 0.4);
    });
    for (const bool bServer : {true, false}) {
        SCOPED_TRACE(bServer ? "in a server" : "in the client");
        ASSERT_TRUE(OpenInAndWait(bServer, server.urlFor("/cut")));
        ASSERT_EQ(m_pRecorder->initStatus, QZR_OK);
        EXPECT_TRUE(ReadToEnd() == body.substr(0, 80000));
        EXPECT_EQ(m_pRecorder->lastRead, QZR_SERVER_DISCONNECTED);
        ASSERT_EQ(m_pErrors->reports.size(), 1u);
        EXPECT_EQ(m_pErrors->reports.front().code, QZR_SERVER_DISCONNECTED);
        EXPECT_EQ(m_pErrors->reports.front().text,
                  "HTTPFSys: Connection to the server at " + server.urlFor("/cut") + " is lost.");
    }
}

TEST_F(HTTPServerModeTest, AServerSendsNoClientIdentityAndNoBitrate)
{
    LoopbackScriptedServer server(AnswerWithStatus("200 OK"));
    const std::string url = server.urlFor("/clip?bitrate=300&x=1");
    ASSERT_TRUE(OpenInAndWait(false, url, {{"GUID", "client-7"}}));
    ASSERT_TRUE(OpenInAndWait(true, url, {{"GUID", "client-7"}}));
    EXPECT_EQ(RequestURL(), server.urlFor("/clip?x=1"));
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].rfind("GET /clip?bitrate=300&x=1 HTTP/1.1\r\n", 0), 0u) << requests[0];
    EXPECT_NE(requests[0].find("\r\nGUID: client-7\r\n"), std::string::npos) << requests[0];
    EXPECT_EQ(requests[1].rfind("GET /clip?x=1 HTTP/1.1\r\n", 0), 0u) << requests[1];
    EXPECT_EQ(requests[1].find("GUID"), std::string::npos) << requests[1];
}

TEST_F(HTTPServerModeTest, AServerFollowsOnlyPlainHTTPRedirects)
{
    std::string secureTarget;
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        const std::string request = connection.ReadRequest();
        if (request.rfind("GET /secure ", 0) == 0)
            connection.Send("HTTP/1.1 302 Found\r\nLocation: " + secureTarget + "\r\nContent-Length: 0\r\n\r\n");
        else if (request.rfind("GET /moved ", 0) == 0)
            connection.Send("HTTP/1.1 301 Moved\r\nLocation: /here\r\nContent-Length: 0\r\n\r\n");
        else if (!request.empty())
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    secureTarget = "https://127.0.0.1:" + std::to_string(server.port()) + "/tls";
    // An absolute-path location resolves to plain http and is followed.
    ASSERT_TRUE(OpenInAndWait(true, server.urlFor("/moved")));
    EXPECT_EQ(m_pRecorder->initStatus, QZR_OK);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].rfind("GET /here HTTP/1.1\r\n", 0), 0u);
    // An https location is refused at once: no connection is made for it.
    const int connections = server.Connections();
    ASSERT_TRUE(OpenInAndWait(true, server.urlFor("/secure")));
    EXPECT_TRUE(QZ_FAILED(m_pRecorder->initStatus));
    EXPECT_EQ(server.Connections(), connections + 1);
}

}  // namespace
