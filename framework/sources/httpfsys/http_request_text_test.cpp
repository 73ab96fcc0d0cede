#include "framework/sources/httpfsys/http_request_text.h"

#include <gtest/gtest.h>

namespace {

std::string HTTPRequestTextOf(const HTTPRequestFields& fields)
{
    std::string text;
    EXPECT_EQ(BuildHTTPRequestText(fields, text), QZR_OK);
    return text;
}

TEST(HTTPRequestTextTest, PlainGetPortsAndProxies)
{
    HTTPRequestFields fields;
    fields.target = "/a";
    fields.host = "media.example";
    EXPECT_EQ(HTTPRequestTextOf(fields), "GET /a HTTP/1.1\r\nAccept: */*\r\nUser-Agent: KDA/1.0 (compatible; Kaldor)\r\n"
                                       "Icy-MetaData: 1\r\nConnection: Keep-Alive\r\nHost: media.example\r\n\r\n");
    fields.usPort = 8080;
    fields.target = "http://media.example:8080/a";
    fields.bHTTP10 = true;
    fields.language = "de";
    fields.bRangeRequested = true;
    fields.ulRangeStart = 4000000000u;
    EXPECT_EQ(HTTPRequestTextOf(fields),
              "GET http://media.example:8080/a HTTP/1.0\r\nAccept: */*\r\nUser-Agent: KDA/1.0 (compatible; Kaldor)\r\n"
              "Icy-MetaData: 1\r\nConnection: Keep-Alive\r\nHost: media.example:8080\r\nAccept-Language: de\r\n"
              "Range:bytes=4000000000-\r\n\r\n");
    fields = HTTPRequestFields{};
    fields.target = "chttp://cache/x";
    EXPECT_EQ(HTTPRequestTextOf(fields).substr(0, 20), "GET http://cache/x H");
    fields.target.clear();
    EXPECT_EQ(HTTPRequestTextOf(fields).substr(0, 15), "GET / HTTP/1.1\r");
}

TEST(HTTPRequestTextTest, CallerHeadersPostAndLineBreaks)
{
    HTTPRequestFields fields;
    fields.bPost = true;
    fields.target = "/form";
    fields.host = "h";
    fields.agent = "Player/2\r\nX-Injected: 1";
    fields.callerHeaders = {{"Content-length", "4"},        {"User-Agent", "Other"},
                          {"host", "elsewhere"},          {"X-Evil", "a\r\nGET /second HTTP/1.1"},
                          {"X-Bad\nName", "v"},           {std::string("X-Nul\0", 6), "v"},
                          {"Authorization", "Basic abc"}, {"Cookie", "k=v"}};
    fields.authorization = "Basic stored";
    fields.proxyAuthorization = "Basic proxy";
    EXPECT_EQ(HTTPRequestTextOf(fields),
              "POST /form HTTP/1.1\r\nAccept: */*\r\nUser-Agent: KDA/1.0 (compatible; Kaldor)\r\nIcy-MetaData: 1\r\n"
              "Content-length: 4\r\nAuthorization: Basic abc\r\nCookie: k=v\r\nConnection: Keep-Alive\r\nHost: h\r\n"
              "Proxy-Authorization: Basic proxy\r\n\r\n");
}

TEST(HTTPRequestTextTest, TextsOf64KiBAreRefused)
{
    HTTPRequestFields fields;
    fields.target = "/" + std::string(kMaxHTTPRequestText, 'a');
    std::string text = "untouched";
    EXPECT_EQ(BuildHTTPRequestText(fields, text), QZR_FAIL);
    EXPECT_EQ(text, "untouched");
    fields.target = "/" + std::string(60000, 'a');
    EXPECT_EQ(BuildHTTPRequestText(fields, text), QZR_OK);
}

} // namespace
