#include "framework/sources/httpfsys/http_url.h"

#include <gtest/gtest.h>

namespace {

TEST(HTTPURLTest, AnalysisGivesHostPortPathAndTheProxyTarget)
{
    struct Case {
        const char* pszURL;
        QZRESULT result;
        const char* pszHost;
        uint16_t usPort;
        const char* pszPath;
        bool bHTTPS;
        const char* pszProxyURL;
    };
    const Case cases[] = {
        {"http://media.example/a", QZR_OK, "media.example", 80, "/a", false, "http://media.example/a"},
        {"https://secure.example/b", QZR_OK, "secure.example", 443, "/b", true, "https://secure.example/b"},
        {"http://user:secret@host.example:8080/x/y?q=1#f", QZR_OK, "host.example", 8080, "/x/y?q=1#f", false,
         "http://host.example:8080/x/y?q=1#f"},
        {"http://host.example", QZR_OK, "host.example", 80, "", false, "http://host.example"},
        {"http://host.example:0/p", QZR_OK, "host.example", 80, "/p", false, "http://host.example:0/p"},
        {"http://host.example?x=/y", QZR_OK, "host.example", 80, "/?x=/y", false, "http://host.example/?x=/y"},
        {"http://host.example\\dir\\f?a\\b", QZR_OK, "host.example", 80, "/dir/f?a\\b", false,
         "http://host.example/dir/f?a\\b"},
        {"//other.example:81/c", QZR_OK, "other.example", 81, "/c", false, "//other.example:81/c"},
        {"http://h/a b", QZR_OK, "h", 80, "/a%20b", false, "http://h/a%20b"},
        {"http:///nohost", QZR_INVALID_URL_HOST, "", 80, "/nohost", false, ""},
        {"http://h:70000/", QZR_INVALID_URL_HOST, "", 80, "/", false, ""},
        {"http://h\r\nX-Evil: 1/", QZR_INVALID_URL_HOST, "", 80, "", false, ""},
        {"http://h:80\r\nX-Evil: 1/", QZR_INVALID_URL_HOST, "", 80, "", false, ""},
        {"1:\r", QZR_INVALID_URL_HOST, "", 80, "", false, ""},
        {"http://h/a\r\nX-Evil: 1", QZR_INVALID_URL_PATH, "h", 80, "", false, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.pszURL);
        HTTPURLParts parts;
        ASSERT_EQ(AnalyzeHTTPURL(test.pszURL, parts), test.result);
        if (test.result != QZR_OK)
            continue;
        EXPECT_EQ(parts.host, test.pszHost);
        EXPECT_EQ(parts.usPort, test.usPort);
        EXPECT_EQ(parts.path, test.pszPath);
        EXPECT_EQ(parts.bHTTPS, test.bHTTPS);
        EXPECT_EQ(parts.proxyURL, test.pszProxyURL);
    }
    HTTPURLParts nul;
    EXPECT_EQ(AnalyzeHTTPURL(std::string("http://h/a\0b", 12), nul), QZR_INVALID_URL_PATH);
}

TEST(HTTPURLTest, CleaningJoinsRelativeURLsRetargetsAndDropsDefaultPorts)
{
    struct Case {
        const char* pszURL;
        const char* pszBase;
        const char* pszClean;
    };
    const Case cases[] = {
        {"http://h:80/a", "", "http://h/a"},
        {"http://h:8080/a:80/", "", "http://h:8080/a:80/"},
        {"http://h/x?next=:80/", "", "http://h/x?next=:80/"},
        {"https://h:443/a", "", "https://h/a"},
        {"https://h:80/a", "", "https://h:80/a"},
        {"http://h:800/a", "", "http://h:800/a"},
        {"clip.kdr", "http://h/dir", "http://h/dir/clip.kdr"},
        {"clip.kdr", "http://h/dir/", "http://h/dir/clip.kdr"},
        {"http://other/clip", "http://h/dir", "http://other/clip"},
        {"http://h/chttp://cache.example/f", "", "//cache.example/f"},
        {"http://h/p?u=/chttp://evil.example/", "", "http://h/p?u=/chttp://evil.example/"},
        {"http://h/p#/chttp://evil.example/", "", "http://h/p#/chttp://evil.example/"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(CleanHTTPRequestURL(test.pszURL, test.pszBase), test.pszClean) << test.pszURL;
}

TEST(HTTPURLTest, FileSizeHints)
{
    EXPECT_EQ(HTTPFileSizeHint("http://h/f?filesize=5000"), 5000u);
    EXPECT_EQ(HTTPFileSizeHint("http://h/f?filesize=12&x=1"), 12u);
    EXPECT_EQ(HTTPFileSizeHint("http://h/f?filesize=x12"), 0xFFFFFFFFu);
    EXPECT_EQ(HTTPFileSizeHint("http://h/f?filesize="), 0xFFFFFFFFu);
    EXPECT_EQ(HTTPFileSizeHint("http://h/f?filesize=4294967296"), 0xFFFFFFFFu);
    EXPECT_EQ(HTTPFileSizeHint("http://h/f"), 0xFFFFFFFFu);
}

TEST(HTTPURLTest, TheBitrateParameterGoesWithItsSeparator)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/a?bitrate=300", "http://h/a"},
        {"http://h/a?bitrate=300&x=1&y=2", "http://h/a?x=1&y=2"},
        {"http://h/a?x=1&bitrate=300", "http://h/a?x=1"},
        {"http://h/a?x=1&bitrate=300&y=2", "http://h/a?x=1&y=2"},
        {"http://h/a?bitrate=300#part", "http://h/a#part"},
        {"http://h/a?x=1&bitrate=3#y&bitrate=4", "http://h/a?x=1#y&bitrate=4"},
        {"http://h/a?mybitrate=300&x=1", "http://h/a?mybitrate=300&x=1"},
        {"http://h/a#bitrate=300", "http://h/a#bitrate=300"},
        {"http://h/bitrate=300", "http://h/bitrate=300"},
    };
    for (const auto& [pszURL, pszExpected] : cases)
        EXPECT_EQ(RemoveHTTPBitrateParameter(pszURL), pszExpected) << pszURL;
}

} // namespace
