// Cookie scope carried in the cookie text: mangling of Set-Cookie values, restoring and
// filtering of the Cookie text, domain matching, and the file object with "MangleCookies"
// against a loopback server that sets a cookie and is asked again from two hosts.
#include "framework/net/httpfsys/http_cookies.h"

#include <gtest/gtest.h>

#include "framework/net/httpfsys/http_file_object_test_fixture.h"

namespace {

using namespace http_test;

TEST(HTTPCookies, SetCookieValuesAreMangledWithTheirScope)
{
    struct Case {
        const char* value;
        const char* host;
        const char* directory;
        const char* mangled;
    };
    const Case cases[] = {
        {"id=42;path=/a;domain=.site.test;expires=Wed, 09 Jun 2021 10:18:14 GMT", "media.site.test", "/x/",
         "VKT4!.site.test!1!id=VKT4!/a!42;expires=Wed, 09 Jun 2021 10:18:14 GMT;path=/"},
        {"id=42", "media.site.test", "/x/", "VKT4!media.site.test!0!id=VKT4!/x/!42;path=/"},
        {"id=42;EXPIRES=never;secure", "h.test", "/", "VKT4!h.test!0!id=VKT4!/!42;expires=never;secure;path=/"},
        {"", "h.test", "/", ";path=/"},
        // An attribute without "=" carries no scope and is not read past the end.
        {"id=42;domain", "h.test", "/d/", "VKT4!h.test!0!id=VKT4!/d/!42;path=/"},
        {"id=42;path", "h.test", "/d/", "VKT4!h.test!0!id=VKT4!/d/!42;path=/"},
        {"id=42;domain=", "h.test", "/d/", "VKT4!h.test!0!id=VKT4!/d/!42;path=/"},
        // A domain the host does not belong to, or a whole top level, makes the cookie host-only.
        {"id=42;domain=other.test", "media.site.test", "/", "VKT4!media.site.test!0!id=VKT4!/!42;path=/"},
        {"id=42;domain=.test", "media.site.test", "/", "VKT4!media.site.test!0!id=VKT4!/!42;path=/"},
        {"id=42;domain=site.test", "badsite.test", "/", "VKT4!badsite.test!0!id=VKT4!/!42;path=/"},
        {"id=42;domain=site.test", "cdn.site.test", "/", "VKT4!site.test!1!id=VKT4!/!42;path=/"},
    };
    for (const Case& c : cases) {
        std::string mangled;
        ASSERT_TRUE(MangleSetCookieText(c.value, c.host, c.directory, mangled)) << c.value;
        EXPECT_EQ(mangled, c.mangled) << c.value;
    }
    std::string mangled;
    EXPECT_FALSE(MangleSetCookieText("id=42", "", "/", mangled));
    EXPECT_FALSE(MangleSetCookieText("id=42", "a!1!b.test", "/", mangled));
    EXPECT_FALSE(MangleSetCookieText("id=42;path=/a!b", "h.test", "/", mangled));
    EXPECT_EQ(MangledCookieNameValue("VKT4!.site.test!1!id=VKT4!/a!42;expires=x;path=/"), "VKT4!.site.test!1!id=VKT4!/a!42");
}

TEST(HTTPCookies, RequestCookiesGoOnlyWhereTheirScopeCovers)
{
    struct Case {
        const char* cookie;
        const char* host;
        const char* path;
        const char* sent;
    };
    const Case cases[] = {
        {"VKT4!.site.test!1!id=VKT4!/a!42;x=1", "cdn.site.test", "/a/c", "id=42;x=1"},
        {"VKT4!.site.test!1!id=VKT4!/a!42;x=1", "cdn.site.test", "/b", "x=1"},
        {"VKT4!site.test!1!id=VKT4!/!42;x=1", "cdn.site.test", "/", "id=42;x=1"},
        {"VKT4!site.test!1!id=VKT4!/!42;x=1", "badsite.test", "/", "x=1"},
        {"VKT4!site.test!1!id=VKT4!/!42", "site.test", "/", "id=42"},
        {"VKT4!Media.Site.test!0!id=VKT4!/!42", "media.site.test", "/", "id=42"},
        {"VKT4!Media.Site.test!0!id=VKT4!/!42", "cdn.media.site.test", "/", ""},
        {"VKT4!!0!id=VKT4!/!1;x=1", "d", "/", "x=1"},
        {"VKT4!d!1!id=VKT4!!1;x=1", "d", "/", "x=1"},
        {"a=1; VKT4!d!0!n=VKT4!/!v", "other", "/", "a=1; VKT4!d!0!n=VKT4!/!v"},
        // Malformed mangled cookies are dropped, never sent.
        {"VKT4!", "d", "/", ""},
        {"VKT4!d", "d", "/", ""},
        {"VKT4!d!0", "d", "/", ""},
        {"VKT4!d!0!n", "d", "/", ""},
        {"VKT4!d!0!n=v", "d", "/", ""},
        {"VKT4!d!0!n=VKT4!/", "d", "/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterRequestCookies(c.cookie, c.host, c.path), c.sent) << c.cookie << " to " << c.host << c.path;

    UnmangledCookie cookie;
    ASSERT_TRUE(UnmangleCookieText("VKT4!.site.test!1!id=VKT4!/a!42", cookie));
    EXPECT_EQ(cookie.plain, "id=42");
    EXPECT_EQ(cookie.domain, ".site.test");
    EXPECT_TRUE(cookie.bDomainAttribute);
    EXPECT_EQ(cookie.path, "/a");
    EXPECT_EQ(CookieURLDirectory("/a/b.mp3?x=/y"), "/a/");
    EXPECT_EQ(CookieURLFullPath(""), "/");
}

// The file object with "MangleCookies" on, the test playing a caller that keeps cookies per
// host: what the answer set is handed back on every later request, whatever its host.
class HTTPCookieFileObjectTest : public HTTPFileObjectTest {
protected:
    void SetUp() override
    {
        m_pInitContext->values["MangleCookies"] = "1";
        HTTPFileObjectTest::SetUp();
    }
    std::string ResponseHeader(const char* pszName)
    {
        IQZValues* pHeaders = nullptr;
        IQZBuffer* pValue = nullptr;
        std::string text;
        if (QZ_SUCCEEDED(m_pRequest->GetResponseHeaders(pHeaders)) && pHeaders &&
            QZ_SUCCEEDED(pHeaders->GetPropertyCString(pszName, pValue)) && pValue) {
            text = reinterpret_cast<const char*>(pValue->GetBuffer());
            pValue->Release();
        }
        QZReleaseAndNull(pHeaders);
        return text;
    }
};

TEST_F(HTTPCookieFileObjectTest, ACookieGoesBackOnlyToTheHostsAndPathsItCovers)
{
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        const std::string request = connection.ReadRequest();
        if (request.empty())
            return;
        std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
        if (request.compare(0, 13, "GET /set HTTP") == 0)
            head += "Set-Cookie: id=42;path=/a;expires=Wed, 09 Jun 2021 10:18:14 GMT\r\n";
        connection.Send(head + "Connection: close\r\n\r\nok");
    });
    const std::string port = std::to_string(server.port());
    ASSERT_TRUE(OpenAndWait("http://localhost:" + port + "/set"));
    ASSERT_EQ(m_pRecorder->initStatus, QZR_OK);
    const std::string mangled = ResponseHeader("Set-Cookie");
    EXPECT_EQ(mangled, "VKT4!localhost!0!id=VKT4!/a!42;expires=Wed, 09 Jun 2021 10:18:14 GMT;path=/");
    auto* pObject = dynamic_cast<CHTTPFileObject*>(m_pFile);
    ASSERT_NE(pObject, nullptr);
    EXPECT_EQ(pObject->MangledCookies(), "VKT4!localhost!0!id=VKT4!/a!42");
    const std::string stored = MangledCookieNameValue(mangled) + ";theme=dark";

    struct Case {
        std::string url;
        const char* cookieLine;
    };
    const Case cases[] = {
        {"http://localhost:" + port + "/a/clip", "Cookie: id=42;theme=dark\r\n"},
        {"http://localhost:" + port + "/b/clip", "Cookie: theme=dark\r\n"},
        {"http://127.0.0.1:" + port + "/a/clip", "Cookie: theme=dark\r\n"},
    };
    for (const Case& c : cases) {
        CloseFile();
        m_pRecorder->bInitDone = false;
        const size_t before = server.Requests().size();
        ASSERT_TRUE(OpenAndWait(c.url, {{"Cookie", stored}})) << c.url;
        ASSERT_EQ(server.Requests().size(), before + 1);
        const std::string request = server.Requests().back();
        EXPECT_NE(request.find(c.cookieLine), std::string::npos) << c.url << "\n" << request;
        EXPECT_EQ(request.find("VKT4!"), std::string::npos) << request;
    }
}

TEST_F(HTTPCookieFileObjectTest, ResettingARequestRemovesOnlyItsCookies)
{
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        if (!connection.ReadRequest().empty())
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    ASSERT_TRUE(OpenAndWait(server.urlFor("/a"), {{"Cookie", "a=1"}, {"PlayerCookie", "p=2"}, {"X-Kept", "1"}}));
    auto* pObject = dynamic_cast<CHTTPFileObject*>(m_pFile);
    ASSERT_NE(pObject, nullptr);
    pObject->ResetRequestHeader(m_pRequest);
    pObject->ResetRequestHeader(m_pRequest);
    IQZValues* pHeaders = nullptr;
    ASSERT_EQ(m_pRequest->GetRequestHeaders(pHeaders), QZR_OK);
    ASSERT_NE(pHeaders, nullptr);
    IQZBuffer* pValue = nullptr;
    EXPECT_TRUE(QZ_FAILED(pHeaders->GetPropertyCString("Cookie", pValue)));
    EXPECT_TRUE(QZ_FAILED(pHeaders->GetPropertyCString("PlayerCookie", pValue)));
    ASSERT_EQ(pHeaders->GetPropertyCString("X-Kept", pValue), QZR_OK);
    pValue->Release();
    pHeaders->Release();
}

}  // namespace
