#include "framework/net/httpfsys/http_request_text.h"

#include <gtest/gtest.h>

namespace {

std::string HTTPRequestTextOf(const HTTPRequestSpec& spec)
{
    std::string text;
    EXPECT_EQ(BuildHTTPRequestText(spec, text), QZR_OK);
    return text;
}

TEST(HTTPRequestTextTest, PlainGetPortsAndProxies)
{
    HTTPRequestSpec spec;
    spec.target = "/a";
    spec.host = "media.example";
    EXPECT_EQ(HTTPRequestTextOf(spec), "GET /a HTTP/1.1\r\nAccept: */*\r\nUser-Agent: KDA/1.0 (compatible; Kaldor)\r\n"
                                       "Icy-MetaData: 1\r\nConnection: Keep-Alive\r\nHost: media.example\r\n\r\n");
    spec.usPort = 8080;
    spec.target = "http://media.example:8080/a";
    spec.bHTTP10 = true;
    spec.language = "de";
    spec.bRangeRequested = true;
    spec.ulRangeStart = 4000000000u;
    EXPECT_EQ(HTTPRequestTextOf(spec),
              "GET http://media.example:8080/a HTTP/1.0\r\nAccept: */*\r\nUser-Agent: KDA/1.0 (compatible; Kaldor)\r\n"
              "Icy-MetaData: 1\r\nConnection: Keep-Alive\r\nHost: media.example:8080\r\nAccept-Language: de\r\n"
              "Range:bytes=4000000000-\r\n\r\n");
    spec = HTTPRequestSpec{};
    spec.target = "chttp://cache/x";
    EXPECT_EQ(HTTPRequestTextOf(spec).substr(0, 20), "GET http://cache/x H");
    spec.target.clear();
    EXPECT_EQ(HTTPRequestTextOf(spec).substr(0, 15), "GET / HTTP/1.1\r");
}

TEST(HTTPRequestTextTest, CallerHeadersPostAndLineBreaks)
{
    HTTPRequestSpec spec;
    spec.bPost = true;
    spec.target = "/form";
    spec.host = "h";
    spec.agent = "Player/2\r\nX-Injected: 1";
    spec.callerHeaders = {{"Content-length", "4"},        {"User-Agent", "Other"},
                          {"host", "elsewhere"},          {"X-Evil", "a\r\nGET /second HTTP/1.1"},
                          {"X-Bad\nName", "v"},           {std::string("X-Nul\0", 6), "v"},
                          {"Authorization", "Basic abc"}, {"Cookie", "k=v"}};
    spec.authorization = "Basic stored";
    spec.proxyAuthorization = "Basic proxy";
    EXPECT_EQ(HTTPRequestTextOf(spec),
              "POST /form HTTP/1.1\r\nAccept: */*\r\nUser-Agent: KDA/1.0 (compatible; Kaldor)\r\nIcy-MetaData: 1\r\n"
              "Content-length: 4\r\nAuthorization: Basic abc\r\nCookie: k=v\r\nConnection: Keep-Alive\r\nHost: h\r\n"
              "Proxy-Authorization: Basic proxy\r\n\r\n");
}

TEST(HTTPRequestTextTest, TextsOf64KiBAreRefused)
{
    HTTPRequestSpec spec;
    spec.target = "/" + std::string(kMaxHTTPRequestText, 'a');
    std::string text = "untouched";
    EXPECT_EQ(BuildHTTPRequestText(spec, text), QZR_FAIL);
    EXPECT_EQ(text, "untouched");
    spec.target = "/" + std::string(60000, 'a');
    EXPECT_EQ(BuildHTTPRequestText(spec, text), QZR_OK);
}

} // namespace
