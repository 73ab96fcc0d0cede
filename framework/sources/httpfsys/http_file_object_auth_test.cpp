// 401 and 407 answers against a loopback server: the challenge texts in the registry, whether
// the connection survives and how much of the refused body is dropped, the response headers a
// dialogue reads, and a dialogue (the test's, made through the class factory) whose
// credentials go to the challenging origin only and never into the registry.
#include <gtest/gtest.h>

#include "framework/interfaces/site_faces.h"
#include "framework/runtime/preferences_test_fakes.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/sources/httpfsys/http_authentication.h"
#include "framework/sources/httpfsys/http_credential_store.h"
#include "framework/sources/httpfsys/http_file_object_test_fixture.h"

namespace {

using namespace http_test;

// Answers the class factory's request for a dialogue with the test's one, and everything else
// as the platform does.
class AuthTestFactory final : public IQZCommonClassFactory {
public:
    explicit AuthTestFactory(IQZCommonClassFactory* pInner) : inner(pInner) { inner->AddRef(); }
    virtual ~AuthTestFactory() { inner->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCommonClassFactory), QZ_QI_ENTRY(IQZCommonClassFactory)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override
    {
        if (IsEqualGUID(clsid, IID_IQZClientAuthConversation)) {
            ++made;
            if (!dialogue)
                return QZR_NOINTERFACE;
            return dialogue->QueryInterface(IID_IUnknown, ppObject);
        }
        return inner->CreateInstance(clsid, ppObject);
    }
    QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pOuter) override
    {
        return inner->CreateInstanceAggregatable(clsid, ppObject, pOuter);
    }
    IQZCommonClassFactory* inner;
    IUnknown* dialogue = nullptr;
    int made = 0;
};

class AuthTestContext final : public IUnknown {
public:
    explicit AuthTestContext(IUnknown* pInner) : inner(pInner)
    {
        IQZCommonClassFactory* pFactory = nullptr;
        inner->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&pFactory));
        factory = new AuthTestFactory(pFactory);
        factory->AddRef();
        pFactory->Release();
    }
    virtual ~AuthTestContext() { factory->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZCommonClassFactory)) {
            factory->AddRef();
            *out = static_cast<IQZCommonClassFactory*>(factory);
            return QZR_OK;
        }
        return inner->QueryInterface(iid, out);
    }
    QZ_REFCOUNT_IMPL
    IUnknown* inner;
    AuthTestFactory* factory;
};

// A dialogue that answers at once with Basic credentials for the request.
class FakeAuthDialogue final : public IQZClientAuthConversation, public RARIdizirIziruridovodi {
public:
    virtual ~FakeAuthDialogue() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZClientAuthConversation),
                                      QZ_QI_ENTRY(IQZClientAuthConversation), QZ_QI_ENTRY(RARIdizirIziruridovodi)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT SetContext(IUnknown* pContext) override
    {
        bContextGiven = pContext != nullptr;
        return QZR_OK;
    }
    QZRESULT SetConfiguration(IQZValues*) override { return QZR_OK; }
    QZRESULT BeginAuthentication(IQZClientAuthResponse* pResponse, IQZRequest* pRequest) override
    {
        ++begun;
        IQZValues* pHeaders = nullptr;
        pRequest->GetResponseHeaders(pHeaders);
        IQZBuffer* pServer = nullptr;
        if (pHeaders && QZ_SUCCEEDED(pHeaders->GetPropertyCString("_server", pServer)) && pServer) {
            server = reinterpret_cast<const char*>(pServer->GetBuffer());
            pServer->Release();
        }
        QZReleaseAndNull(pHeaders);
        pRequest->GetRequestHeaders(pHeaders);
        SetCStringPropertyCCF(pHeaders, headerName.c_str(), "Basic dXNlcjpzZWNyZXQ=", context);
        QZReleaseAndNull(pHeaders);
        bDone = true;
        return pResponse->ResponseReady(answer, pRequest);
    }
    bool IsAuthenticationDone() override { return bDone; }
    QZRESULT SetAuthenticationResult(bool bAccepted) override
    {
        results.push_back(bAccepted);
        return QZR_OK;
    }
    IUnknown* context = nullptr;
    std::string headerName = "Authorization";
    QZRESULT answer = QZR_OK;
    bool bContextGiven = false;
    bool bDone = false;
    int begun = 0;
    std::string server;
    std::vector<bool> results;
};

class HTTPAuthTest : public HTTPFileObjectTest {
protected:
    void SetUp() override
    {
        HTTPFileObjectTest::SetUp();
        HTTPCredentialStore::Instance().Clear();
        m_pContext = new AuthTestContext(static_cast<IQZMediaPlatform*>(m_pPlatform));
        m_pContext->AddRef();
        IQZRegistry* pRegistry = nullptr;
        m_pPlatform->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&pRegistry));
        m_pRegistry = pRegistry;
    }
    void TearDown() override
    {
        CloseFile();
        QZReleaseAndNull(m_pRegistry);
        QZReleaseAndNull(m_pContext);
        HTTPCredentialStore::Instance().Clear();
        HTTPFileObjectTest::TearDown();
    }
    // A file object on the test's context, opened on the URL, and its open's outcome.
    QZRESULT OpenWithDialogue(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers = {})
    {
        CloseFile();
        m_pRecorder->bInitDone = false;
        m_pRecorder->bMimeDone = false;
        auto* pObject = new CHTTPFileObject(m_pContext, "");
        pObject->AddRef();
        m_pFile = pObject;
        IQZRequest* pRequest = nullptr;
        CreateInstanceCCF(IID_IQZRequest, reinterpret_cast<void**>(&pRequest), static_cast<IQZMediaPlatform*>(m_pPlatform));
        pRequest->SetURL(url.c_str());
        IQZValues* pHeaders = nullptr;
        CreateValuesCCF(pHeaders, static_cast<IQZMediaPlatform*>(m_pPlatform));
        for (const auto& header : headers)
            SetCStringPropertyCCF(pHeaders, header.first.c_str(), header.second.c_str(),
                                  static_cast<IQZMediaPlatform*>(m_pPlatform));
        pRequest->SetRequestHeaders(pHeaders);
        pHeaders->Release();
        pObject->SetRequest(pRequest);
        QZReleaseAndNull(m_pRequest);
        m_pRequest = pRequest;
        m_pRecorder->pFile = m_pFile;
        m_pRecorder->exists.clear();
        m_pFile->Init(IQZFileObject::kRead | IQZFileObject::kBinary, m_pRecorder);
        pObject->FindMimeType("", m_pRecorder);
        pObject->DoesExist("", m_pRecorder);
        if (!PumpUntil([this] { return m_pRecorder->bInitDone && m_pRecorder->bMimeDone && !m_pRecorder->exists.empty(); }))
            return QZR_UNEXPECTED;
        // A refused authentication leaves the document existing and the open not authorised.
        if (m_pRecorder->mimeStatus == QZR_NOT_AUTHORIZED) {
            EXPECT_EQ(m_pRecorder->initStatus, QZR_NOT_AUTHORIZED);
            EXPECT_EQ(m_pRecorder->exists, std::vector<bool>{true});
        }
        return m_pRecorder->mimeStatus;
    }
    std::string RegistryText(const char* pszName)
    {
        IQZBuffer* pValue = nullptr;
        if (QZ_FAILED(m_pRegistry->GetStrByName(pszName, pValue)) || !pValue)
            return "<none>";
        std::string text(reinterpret_cast<const char*>(pValue->GetBuffer()), pValue->GetSize());
        pValue->Release();
        return text;
    }
    std::string ResponseHeader(const char* pszName)
    {
        IQZValues* pHeaders = nullptr;
        IQZBuffer* pValue = nullptr;
        std::string text = "<none>";
        if (QZ_SUCCEEDED(m_pRequest->GetResponseHeaders(pHeaders)) && pHeaders &&
            QZ_SUCCEEDED(pHeaders->GetPropertyCString(pszName, pValue)) && pValue) {
            text = reinterpret_cast<const char*>(pValue->GetBuffer());
            pValue->Release();
        }
        uint32_t ulValue = 0;
        if (text == "<none>" && pHeaders && QZ_SUCCEEDED(pHeaders->GetPropertyULONG32(pszName, ulValue)))
            text = std::to_string(ulValue);
        QZReleaseAndNull(pHeaders);
        return text;
    }

    AuthTestContext* m_pContext = nullptr;
    IQZRegistry* m_pRegistry = nullptr;
};

TEST_F(HTTPAuthTest, ChallengesAreRecordedAndTheOpenFailsWithoutADialogue)
{
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int index) {
        if (connection.ReadRequest().empty())
            return;
        connection.Send(index == 0 ? "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"Media\"\r\n"
                                     "Content-Length: 0\r\n\r\n"
                                   : "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"Other\"\r\n"
                                     "Content-Length: 0\r\n\r\n");
    });
    const std::string before = RegistryText("proxy-authentication.http.realm.recent");
    EXPECT_EQ(OpenWithDialogue(server.urlFor("/a")), QZR_NOT_AUTHORIZED);
    EXPECT_EQ(RegistryText("authentication.http.realm.recent"), std::string("Basic realm=Media") + '\0');
    EXPECT_EQ(RegistryText("proxy-authentication.http.realm.recent"), before);
    EXPECT_EQ(m_pContext->factory->made, 1);
    EXPECT_EQ(ResponseHeader("_server"), "127.0.0.1");
    EXPECT_EQ(ResponseHeader("_host"), "127.0.0.1");
    EXPECT_EQ(ResponseHeader("_protocol"), "http");
    EXPECT_EQ(ResponseHeader("_statuscode"), "401");
    // A second challenge replaces the value.
    EXPECT_EQ(OpenWithDialogue(server.urlFor("/a")), QZR_NOT_AUTHORIZED);
    EXPECT_EQ(RegistryText("authentication.http.realm.recent"), std::string("Basic realm=Other") + '\0');
    IQZValues* pList = nullptr;
    ASSERT_EQ(m_pRegistry->GetPropListOfRoot(pList), QZR_OK);
    pList->Release();
}

TEST_F(HTTPAuthTest, AlternateURLsAndDigestChallengesWithoutOpaque)
{
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        const std::string request = connection.ReadRequest();
        if (request.empty())
            return;
        connection.Send(request.find("/digest") != std::string::npos
                            ? "HTTP/1.1 401 No\r\nWWW-Authenticate: Digest realm=\"d\", nonce=\"n\"\r\n\r\n"
                            : "HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"alt\"\r\n\r\n");
    });
    EXPECT_EQ(OpenWithDialogue(server.urlFor("/digest")), QZR_NOT_AUTHORIZED);
    EXPECT_EQ(RegistryText("authentication.http.realm.recent"), "<none>") << "a Digest challenge renders empty";
    EXPECT_EQ(OpenWithDialogue(server.urlFor("/alt"), {{"IsAltURL", "1"}}), QZR_NOT_AUTHORIZED);
    EXPECT_EQ(RegistryText("authentication.http.realm.recent"), std::string("Basic realm=alt") + '\0');
    EXPECT_EQ(ResponseHeader("_server"), "<none>") << "no dialogue values for an alternate URL";
    EXPECT_EQ(m_pContext->factory->made, 1) << "only the first open asked for a dialogue";
}

TEST_F(HTTPAuthTest, TheConnectionSurvivesAsTheServerSaysAndTheRefusedBodyIsSkipped)
{
    struct Case {
        const char* answer;
        int connections;
    };
    // The dialogue answers at once; the second request is served on the same connection only
    // when the first one stays open, after the 200 bytes of refused body still to come.
    const Case cases[] = {
        {"HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 300\r\n\r\n", 1},
        {"HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"r\"\r\nConnection: close\r\nContent-Length: 300\r\n\r\n",
         2},
        {"HTTP/1.0 401 No\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 300\r\n\r\n", 2},
    };
    auto* dialogue = new FakeAuthDialogue;
    dialogue->AddRef();
    dialogue->context = static_cast<IQZMediaPlatform*>(m_pPlatform);
    m_pContext->factory->dialogue = static_cast<IQZClientAuthConversation*>(dialogue);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        HTTPCredentialStore::Instance().Clear();
        dialogue->bDone = false;
        LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
            for (;;) {
                const std::string request = connection.ReadRequest();
                if (request.empty())
                    return;
                if (request.find("Authorization: Basic dXNlcjpzZWNyZXQ=") == std::string::npos) {
                    connection.Send(c.answer + std::string(100, 'x'));
                    connection.Send(std::string(200, 'y'));
                    if (c.connections == 1)
                        continue;
                    return;
                }
                connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
            }
        });
        ASSERT_EQ(OpenWithDialogue(server.urlFor("/m")), QZR_OK);
        EXPECT_EQ(ReadToEnd(), "hello");
        EXPECT_EQ(server.Connections(), c.connections);
    }
    EXPECT_TRUE(dialogue->bContextGiven);
    EXPECT_EQ(dialogue->server, "127.0.0.1");
    // A closed file object holds no reference to its dialogue.
    CloseFile();
    dialogue->AddRef();
    EXPECT_EQ(dialogue->Release(), 1u);
    m_pContext->factory->dialogue = nullptr;
    dialogue->Release();
}

TEST_F(HTTPAuthTest, CredentialsGoToTheChallengingOriginOnlyAndNeverToTheRegistry)
{
    LoopbackScriptedServer other([&](LoopbackScriptedServer::Connection& connection, int) {
        if (!connection.ReadRequest().empty())
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    });
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        for (;;) {
            const std::string request = connection.ReadRequest();
            if (request.empty())
                return;
            if (request.find("Authorization: Basic dXNlcjpzZWNyZXQ=") == std::string::npos)
                connection.Send("HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n");
            else if (request.find("GET /away") == 0)
                connection.Send("HTTP/1.1 302 Found\r\nLocation: " + other.urlFor("/there") +
                                "\r\nContent-Length: 0\r\n\r\n");
            else
                connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        }
    });
    auto* dialogue = new FakeAuthDialogue;
    dialogue->AddRef();
    dialogue->context = static_cast<IQZMediaPlatform*>(m_pPlatform);
    m_pContext->factory->dialogue = static_cast<IQZClientAuthConversation*>(dialogue);
    ASSERT_EQ(OpenWithDialogue(server.urlFor("/first")), QZR_OK);
    EXPECT_EQ(dialogue->begun, 1);
    // A later open of the same origin carries the kept credentials at once; a redirect to
    // another origin drops them.
    m_pContext->factory->dialogue = nullptr;
    ASSERT_EQ(OpenWithDialogue(server.urlFor("/second")), QZR_OK);
    ASSERT_EQ(OpenWithDialogue(server.urlFor("/away")), QZR_OK);
    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_EQ(other.Requests()[0].find("Authorization"), std::string::npos) << other.Requests()[0];
    EXPECT_EQ(RegistryText("authentication.http.realm.recent"), std::string("Basic realm=r") + '\0');
    IQZValues* pRoot = nullptr;
    ASSERT_EQ(m_pRegistry->GetPropListOfRoot(pRoot), QZR_OK);
    const char* pszName = nullptr;
    IQZBuffer* pValue = nullptr;
    for (QZRESULT res = pRoot->GetFirstPropertyCString(pszName, pValue); QZ_SUCCEEDED(res) && pszName;
         res = pRoot->GetNextPropertyCString(pszName, pValue)) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pValue->GetBuffer()), pValue->GetSize()).find("dXNlcjpzZWNyZXQ"),
                  std::string::npos)
            << pszName;
        pValue->Release();
    }
    pRoot->Release();

    // A dialogue whose credentials are refused again hears so, and a negative answer ends the open.
    dialogue->bDone = false;
    dialogue->answer = QZR_FAIL;
    m_pContext->factory->dialogue = static_cast<IQZClientAuthConversation*>(dialogue);
    HTTPCredentialStore::Instance().Clear();
    EXPECT_EQ(OpenWithDialogue(server.urlFor("/third")), QZR_NOT_AUTHORIZED);
    m_pContext->factory->dialogue = nullptr;
    dialogue->Release();
}

TEST_F(HTTPAuthTest, AProxyChallengeIsAnsweredForTheProxyAlone)
{
    LoopbackScriptedServer proxy([&](LoopbackScriptedServer::Connection& connection, int) {
        for (;;) {
            const std::string request = connection.ReadRequest();
            if (request.empty())
                return;
            if (request.find("\r\nProxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n") == std::string::npos)
                connection.Send("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                "Proxy-Authenticate: Basic realm=\"gate\"\r\nContent-Length: 0\r\n\r\n");
            else
                connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        }
    });
    LoopbackScriptedServer origin([&](LoopbackScriptedServer::Connection& connection, int) {
        if (!connection.ReadRequest().empty())
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ndirect");
    });
    m_pInitContext->values["HTTPProxyAutoConfig"] = "0";
    m_pInitContext->values["HTTPProxySupport"] = "1";
    m_pInitContext->values["HTTPProxyHost"] = "127.0.0.1";
    m_pInitContext->values["HTTPProxyPort"] = std::to_string(proxy.port());
    m_pInitContext->values["NoProxyFor"] = "127.0.0.1";
    auto* dialogue = new FakeAuthDialogue;
    dialogue->AddRef();
    dialogue->context = static_cast<IQZMediaPlatform*>(m_pPlatform);
    dialogue->headerName = "Proxy-Authorization";
    m_pContext->factory->dialogue = static_cast<IQZClientAuthConversation*>(dialogue);
    ASSERT_EQ(OpenWithDialogue("http://media.invalid/a"), QZR_OK);
    EXPECT_EQ(ReadToEnd(), "ok");
    EXPECT_EQ(dialogue->server, "127.0.0.1") << "the dialogue is told the proxy challenged";
    EXPECT_EQ(RegistryText("proxy-authentication.http.realm.recent"), std::string("Basic realm=\"gate\"") + '\0');
    ASSERT_EQ(proxy.Requests().size(), 2u);
    EXPECT_EQ(proxy.Requests()[1].find("GET http://media.invalid/a HTTP/1.1\r\n"), 0u);

    // Another origin through the same proxy carries the kept proxy credentials at once; an
    // exempt origin reached directly never sees them.
    m_pContext->factory->dialogue = nullptr;
    ASSERT_EQ(OpenWithDialogue("http://other.invalid/b"), QZR_OK);
    EXPECT_EQ(proxy.Requests().size(), 3u);
    ASSERT_EQ(OpenWithDialogue(origin.urlFor("/c")), QZR_OK);
    EXPECT_EQ(ReadToEnd(), "direct");
    ASSERT_EQ(origin.Requests().size(), 1u);
    EXPECT_EQ(origin.Requests()[0].find("Proxy-Authorization"), std::string::npos) << origin.Requests()[0];
    EXPECT_EQ(dialogue->begun, 1);
    dialogue->Release();
}

TEST_F(HTTPAuthTest, ACallersCredentialsAreKeptForItsOriginAlone)
{
    LoopbackScriptedServer other([&](LoopbackScriptedServer::Connection& connection, int) {
        while (!connection.ReadRequest().empty())
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        while (!connection.ReadRequest().empty())
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    ASSERT_EQ(OpenWithDialogue(server.urlFor("/a"), {{"Authorization", "Basic Y2FsbGVyOnB3"}}), QZR_OK);
    ASSERT_EQ(OpenWithDialogue(server.urlFor("/b")), QZR_OK);
    ASSERT_EQ(OpenWithDialogue(other.urlFor("/c")), QZR_OK);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_NE(server.Requests()[1].find("\r\nAuthorization: Basic Y2FsbGVyOnB3\r\n"), std::string::npos);
    EXPECT_EQ(other.Requests().at(0).find("Authorization"), std::string::npos);
    EXPECT_EQ(RegistryText("authentication.http.realm.recent").find("Y2FsbGVyOnB3"), std::string::npos);
}

TEST(HTTPAuthentication, TextForms)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> fields;
        uint32_t type;
        const char* text;
    };
    const Case cases[] = {
        {{{"Realm", "Media"}}, 1, "Basic realm=Media"},
        {{{"Response", "dXNlcg=="}}, 1, "Basic dXNlcg=="},
        {{{"UserName", "user"}, {"Password", "pw"}}, 1, "user:pw"},
        {{}, 1, "kept"},
        {{{"Realm", "\"r\""}, {"Nonce", "\"n\""}, {"Opaque", "\"o\""}}, 2,
         "Digest realm=\"r\",\r\n    nonce=\"n\",\r\n    opaque=\"o\""},
        {{{"Realm", "\"r\""}, {"Nonce", "\"n\""}}, 2, "kept"},
        {{{"Realm", "x"}}, 3, ""},
    };
    auto* context = new FakePreferencesContext;
    context->AddRef();
    for (const Case& c : cases) {
        IQZValues* pValues = nullptr;
        ASSERT_EQ(CreateValuesCCF(pValues, context), QZR_OK);
        pValues->SetPropertyULONG32("AuthType", c.type);
        for (const auto& field : c.fields)
            SetCStringPropertyCCF(pValues, field.first, field.second, context);
        HTTPAuthentication authentication(pValues);
        pValues->Release();
        std::string text = "kept";
        authentication.asString(text);
        EXPECT_EQ(text, c.text) << c.type;
    }
    context->Release();
}

}  // namespace
