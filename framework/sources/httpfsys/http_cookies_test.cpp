// Cookie scope carried in the cookie text: mangling of Set-Cookie values, restoring and
// filtering of the Cookie text, domain matching, and the file object with "MangleCookies"
// against a loopback server that sets cookies, redirects, and is asked again from two hosts.
#include "framework/sources/httpfsys/http_cookies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/key_value_list.h"
#include "framework/runtime/qz_guids.h"
#include "framework/sources/httpfsys/http_file_object_test_fixture.h"

namespace {

using namespace http_test;

// Each row runs one value through MangleSetCookieText with the URL's host and directory. The
// expected texts also fix what is normalised: scope attributes disappear, "EXPIRES" becomes
// "expires", other attributes such as "secure" stay in their order, and ";path=/" ends every
// result.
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
    // The three refusals: no host to fall back on, a host with "!" and a path with "!". The host
    // "a!1!b.test" would read back as domain "a" with flag "1", so a cookie could claim a scope it
    // was not given.
    std::string mangled;
    EXPECT_FALSE(MangleSetCookieText("id=42", "", "/", mangled));
    EXPECT_FALSE(MangleSetCookieText("id=42", "a!1!b.test", "/", mangled));
    EXPECT_FALSE(MangleSetCookieText("id=42;path=/a!b", "h.test", "/", mangled));
    EXPECT_EQ(MangledCookieNameValue("VKT4!.site.test!1!id=VKT4!/a!42;expires=x;path=/"), "VKT4!.site.test!1!id=VKT4!/a!42");
}

// The rows pair a stored "Cookie" text with a request's host and path and give the exact text that
// should go out. Most rows carry "x=1" or stand alone, so that both the dropping of a scoped
// cookie and the survival of its plain neighbour show.
TEST(HTTPCookies, RequestCookiesGoOnlyWhereTheirScopeCovers)
{
    struct Case {
        const char* cookie;
        const char* host;
        const char* path;
        const char* sent;
    };
    // For "badsite.test" the 9 characters of "site.test" match at the end, but the character
    // before them is "d", so only "x=1" is left. In the row with "a=1; VKT4!..." the space after
    // the ";" belongs to the element, which thus does not begin with the mark and passes as a
    // plain cookie.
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

    // The round trip's other half: the scope read back from a mangled text, field by field.
    UnmangledCookie cookie;
    ASSERT_TRUE(UnmangleCookieText("VKT4!.site.test!1!id=VKT4!/a!42", cookie));
    EXPECT_EQ(cookie.plain, "id=42");
    EXPECT_EQ(cookie.domain, ".site.test");
    EXPECT_TRUE(cookie.bDomainAttribute);
    EXPECT_EQ(cookie.path, "/a");
    EXPECT_EQ(RootedCookiePath("a b/"), "/a b/");
    EXPECT_EQ(RootedCookiePath(""), "/");
    EXPECT_EQ(RootedCookiePath("/x"), "/x");
    // The middle element begins with a space, so it does not count as mangled and is left out
    // along with "a=1".
    EXPECT_EQ(MangledCookieElements("a=1;VKT4!d!0!n=VKT4!/!v; VKT4!e!0!m=VKT4!/!w;VKT4!f!1!k=VKT4!/!u"),
              "VKT4!d!0!n=VKT4!/!v;VKT4!f!1!k=VKT4!/!u");
}

// The file object with "MangleCookies" on, the test playing a caller that keeps cookies per
// host: what the answer set is handed back on every later request, whatever its host.
class HTTPCookieFileObjectTest : public HTTPFileObjectTest {
protected:
    // The option has to be in the init context before the base class sets up, so it comes ahead of
    // the base call.
    void SetUp() override
    {
        m_pInitContext->values["MangleCookies"] = "1";
        HTTPFileObjectTest::SetUp();
    }
    // The header's value as text, or an empty string when there are no response headers or the
    // name is not among them. The text is copied before the buffer is released.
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
    // Every value of the response header, in order, when the response headers are a key-value list.
    std::vector<std::string> ResponseHeaderValues(const char* pszName)
    {
        // Stays empty when the headers do not offer the key-value list interface, so a test that
        // expects several lines also fails if the answer was kept in a plain value set.
        std::vector<std::string> values;
        IQZValues* pHeaders = nullptr;
        IQZKeyValueList* pList = nullptr;
        IQZKeyValueListIterOneKey* pIter = nullptr;
        if (QZ_SUCCEEDED(m_pRequest->GetResponseHeaders(pHeaders)) && pHeaders &&
            QZ_SUCCEEDED(pHeaders->QueryInterface(IID_IQZKeyValueList, reinterpret_cast<void**>(&pList))) && pList &&
            QZ_SUCCEEDED(pList->GetIterOneKey(pszName, pIter)) && pIter) {
            IQZBuffer* pValue = nullptr;
            // Each buffer is released and nulled after its text is copied, so the loop's test
            // never sees the previous one.
            while (QZ_SUCCEEDED(pIter->GetNextString(pValue)) && pValue) {
                values.emplace_back(reinterpret_cast<const char*>(pValue->GetBuffer()));
                QZReleaseAndNull(pValue);
            }
        }
        QZReleaseAndNull(pIter);
        QZReleaseAndNull(pList);
        QZReleaseAndNull(pHeaders);
        return values;
    }
};

// Two "Set-Cookie" lines both stay; a cookie without a path attribute takes the unescaped
// directory of the URL read, and goes back to the paths below it.
TEST_F(HTTPCookieFileObjectTest, EverySetCookieLineIsKeptWithTheUnescapedURLScope)
{
    // The spaces around the path make the match exact: the later request for "/a%20b/clip" gets an
    // answer without cookies.
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        const std::string request = connection.ReadRequest();
        if (request.empty())
            return;
        std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
        if (request.find(" /a%20b/set ") != std::string::npos)
            head += "Set-Cookie: id=42\r\nSet-Cookie: theme=dark;path=/x\r\n";
        connection.Send(head + "Connection: close\r\n\r\nok");
    });
    const std::string port = std::to_string(server.port());
    ASSERT_TRUE(OpenAndWait("http://localhost:" + port + "/a%20b/set"));
    ASSERT_EQ(m_pRecorder->initStatus, QZR_OK);
    // The URL's directory "/a%20b/" appears unescaped as "/a b/" in the first cookie, while the
    // second takes "/x" from its own path attribute.
    EXPECT_EQ(ResponseHeaderValues("Set-Cookie"),
              (std::vector<std::string>{"VKT4!localhost!0!id=VKT4!/a b/!42;path=/",
                                        "VKT4!localhost!0!theme=VKT4!/x!dark;path=/"}));
    auto* pObject = dynamic_cast<CHTTPFileObject*>(m_pFile);
    ASSERT_NE(pObject, nullptr);
    // The object keeps only the name-and-value parts, joined with ";"; the closing ";path=/" seen
    // in the headers is not among them.
    EXPECT_EQ(pObject->MangledCookies(), "VKT4!localhost!0!id=VKT4!/a b/!42;VKT4!localhost!0!theme=VKT4!/x!dark");

    // Copied before CloseFile, as pObject points to the file being closed.
    const std::string stored = pObject->MangledCookies();
    CloseFile();
    m_pRecorder->bInitDone = false;
    ASSERT_TRUE(OpenAndWait("http://localhost:" + port + "/a%20b/clip", {{"Cookie", stored}}));
    // "/a b/clip" starts with "/a b/" but not with "/x", so only id goes back. The line end right
    // after "id=42" in the expected text proves that theme was left out.
    EXPECT_NE(server.Requests().back().find("Cookie: id=42\r\n"), std::string::npos) << server.Requests().back();
}

// A redirect sends the kept cookie text again, filtered for the new target: the cookies the
// redirecting answer set are among it, and a scoped cookie the first host could not have goes to
// the host it names; the caller's plain cookies stay with their origin. What the redirecting
// answer set stays among the response headers the caller reads after a redirect within its
// origin, never after one to another origin.
TEST_F(HTTPCookieFileObjectTest, ARedirectSendsTheKeptCookiesFilteredForTheTarget)
{
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        const std::string request = connection.ReadRequest();
        if (request.empty())
            return;
        if (request.find(" /same ") != std::string::npos)
            connection.Send("HTTP/1.1 302 Found\r\nLocation: /next\r\nSet-Cookie: r=5\r\nContent-Length: 0\r\n"
                            "Connection: close\r\n\r\n");
        else if (const size_t host = request.find("Host: localhost:"); request.find(" /other ") != std::string::npos)
            connection.Send("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" +
                            request.substr(host + 16, request.find("\r\n", host) - host - 16) +
                            "/next\r\nSet-Cookie: o=6\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        else
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    });
    const std::string port = std::to_string(server.port());
    const std::string cookie = "VKT4!127.0.0.1!0!k=VKT4!/!7;plain=1";
    struct Case {
        std::string url;
        const char* firstCookieLine;
        const char* redirectedCookieLine;
        std::vector<std::string> setCookies;
    };
    // On "/same" the first request goes to localhost, which k does not cover, and the second adds
    // r=5, set by the redirect with the directory "/". On "/other" the second request carries k=7
    // alone: plain=1 stays with its origin and o belongs to localhost. The empty list says that
    // the redirect's "Set-Cookie" does not reach the caller across origins.
    const Case cases[] = {
        {"http://localhost:" + port + "/same", "Cookie: plain=1\r\n", "Cookie: plain=1;r=5\r\n",
         {"VKT4!localhost!0!r=VKT4!/!5;path=/"}},
        {"http://localhost:" + port + "/other", "Cookie: plain=1\r\n", "Cookie: k=7\r\n", {}},
    };
    for (const Case& c : cases) {
        CloseFile();
        m_pRecorder->bInitDone = false;
        const size_t before = server.Requests().size();
        ASSERT_TRUE(OpenAndWait(c.url, {{"Cookie", cookie}})) << c.url;
        ASSERT_EQ(m_pRecorder->initStatus, QZR_OK) << c.url;
        const std::vector<std::string> requests = server.Requests();
        // Two requests per open: the one asked for and the one that follows the redirect.
        ASSERT_EQ(requests.size(), before + 2) << c.url;
        EXPECT_NE(requests[before].find(c.firstCookieLine), std::string::npos) << requests[before];
        EXPECT_NE(requests[before + 1].find(c.redirectedCookieLine), std::string::npos) << requests[before + 1];
        // No mangled text may reach the server, whichever cookies were chosen.
        EXPECT_EQ(requests[before + 1].find("VKT4!"), std::string::npos) << requests[before + 1];
        EXPECT_EQ(ResponseHeaderValues("Set-Cookie"), c.setCookies) << c.url;
        // The redirects answered with length 0, so "2" shows that the final answer's own header
        // wins over the one kept from the redirect.
        EXPECT_EQ(ResponseHeader("Content-Length"), "2") << c.url;
    }
}

// A cookie is set once, then handed back on three later opens that differ from its scope in path
// or host, the way a caller that knows nothing of the scope would do it.
TEST_F(HTTPCookieFileObjectTest, ACookieGoesBackOnlyToTheHostsAndPathsItCovers)
{
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        const std::string request = connection.ReadRequest();
        if (request.empty())
            return;
        std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
        // The 13 characters compared run up to "HTTP", so just "/set" gets the cookie and the
        // later paths do not set it again.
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
    // What such a caller would store: the mangled name and value without the attributes, followed
    // by a plain cookie that has no scope and goes out every time.
    const std::string stored = MangledCookieNameValue(mangled) + ";theme=dark";

    struct Case {
        std::string url;
        const char* cookieLine;
    };
    // The first URL is covered; the second fails on the path "/a"; the third reaches the same
    // server, but under a host name that is not "localhost".
    const Case cases[] = {
        {"http://localhost:" + port + "/a/clip", "Cookie: id=42;theme=dark\r\n"},
        {"http://localhost:" + port + "/b/clip", "Cookie: theme=dark\r\n"},
        {"http://127.0.0.1:" + port + "/a/clip", "Cookie: theme=dark\r\n"},
    };
    for (const Case& c : cases) {
        CloseFile();
        m_pRecorder->bInitDone = false;
        // The count before the open shows that each case made exactly one new request, so back()
        // is that case's own.
        const size_t before = server.Requests().size();
        ASSERT_TRUE(OpenAndWait(c.url, {{"Cookie", stored}})) << c.url;
        ASSERT_EQ(server.Requests().size(), before + 1);
        const std::string request = server.Requests().back();
        EXPECT_NE(request.find(c.cookieLine), std::string::npos) << c.url << "\n" << request;
        EXPECT_EQ(request.find("VKT4!"), std::string::npos) << request;
    }
}

// Both cookie headers must go while an unrelated header stays.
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
    // The second reset finds the cookies already gone and must leave the remaining header alone as
    // well.
    pObject->ResetRequestHeader(m_pRequest);
    IQZValues* pHeaders = nullptr;
    ASSERT_EQ(m_pRequest->GetRequestHeaders(pHeaders), QZR_OK);
    ASSERT_NE(pHeaders, nullptr);
    IQZBuffer* pValue = nullptr;
    // A lookup that fails is what shows the header is gone, so these two calls yield no buffer to
    // release.
    EXPECT_TRUE(QZ_FAILED(pHeaders->GetPropertyCString("Cookie", pValue)));
    EXPECT_TRUE(QZ_FAILED(pHeaders->GetPropertyCString("PlayerCookie", pValue)));
    ASSERT_EQ(pHeaders->GetPropertyCString("X-Kept", pValue), QZR_OK);
    pValue->Release();
    pHeaders->Release();
}

}  // namespace
