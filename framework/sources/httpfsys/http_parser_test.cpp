/*
 * Exercises HTTPParser on literal messages and checks both the parsed message and the block length
 * it reports. A fixture supplies the context for challenge property sets, along with two ways to
 * feed bytes: all in one call, or one more byte per call through a single parser. The tests go
 * from line ends and incomplete input to header values, rendering, versions and challenges. The
 * last one keeps one parser across several messages, and there the order of the calls matters,
 * since each call meets the state left by the one before.
 */
#include "framework/sources/httpfsys/http_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/runtime/mini_ccf.h"
#include "framework/sources/httpfsys/http_authentication.h"

namespace {

class HTTPParserTest : public ::testing::Test {
protected:
    // The fixture holds one reference of its own for the whole test, so the context outlives the
    // parsers that the helpers create and destroy.
    HTTPParserTest() : m_pContext(new CQZMiniCCF) { m_pContext->AddRef(); }
    ~HTTPParserTest() override { m_pContext->Release(); }

    std::unique_ptr<HTTPMessage> ParseWhole(const std::string& bytes, uint32_t& ulLength)
    {
        // The parser is gone when the message is returned, so every test using this helper also
        // shows that a message stands on its own.
        HTTPParser parser(m_pContext);
        ulLength = static_cast<uint32_t>(bytes.size());
        return parser.parse(bytes.data(), ulLength);
    }

    // The bytes arrive one at a time; the caller passes everything so far on every call, as
    // the file object does, until a response comes back (anything else is "not yet").
    std::unique_ptr<HTTPMessage> ParseInOneBytePieces(const std::string& bytes, uint32_t& ulLength)
    {
        // One parser serves all the calls, because the progress of the scan is kept in it; a new
        // one each time would never resume.
        HTTPParser parser(m_pContext);
        for (size_t ulHave = 1; ulHave <= bytes.size(); ++ulHave) {
            // Set again in each round, since parse overwrites it, with 0 while it needs more
            // bytes.
            ulLength = static_cast<uint32_t>(ulHave);
            std::unique_ptr<HTTPMessage> pMessage = parser.parse(bytes.data(), ulLength);
            // A message alone is not enough: a response still arriving comes back with tag 0 and a
            // length that is not 0.
            if (pMessage && pMessage->tag() == 1 && ulLength > 0)
                return pMessage;
        }
        ulLength = 0;
        return nullptr;
    }

    IUnknown* m_pContext;
};

const std::string kHTTPParserOkResponse = "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n";

TEST_F(HTTPParserTest, ResponsesParseTheSameWholeAndByteByByte)
{
    struct Case {
        std::string bytes;
        uint32_t ulHeaderLength;
    };
    // The first block is 17 + 20 + 2 = 39 bytes, and the ten body bytes are not counted. Four
    // bytes of leading white space make it 43. Bare LF saves one byte at each of three line ends,
    // giving 36, and LF CR pairs bring it back to 39.
    const Case cases[] = {
        {kHTTPParserOkResponse + "0123456789", 39},
        {"\r\n\r\n" + kHTTPParserOkResponse + "0123456789", 43},
        {"HTTP/1.0 200 OK\nContent-Length: 10\n\n", 36},
        {"HTTP/1.0 200 OK\n\rContent-Length: 10\n\r\n\r", 39},
    };
    for (const Case& test : cases) {
        for (const bool bPieces : {false, true}) {
            SCOPED_TRACE(test.bytes + (bPieces ? " in pieces" : " whole"));
            uint32_t ulLength = 0;
            auto pMessage = bPieces ? ParseInOneBytePieces(test.bytes, ulLength) : ParseWhole(test.bytes, ulLength);
            ASSERT_TRUE(pMessage);
            EXPECT_EQ(ulLength, test.ulHeaderLength);
            // Has to stop the test on a mismatch, because the cast below is valid only for a
            // response.
            ASSERT_EQ(pMessage->tag(), 1);
            auto& response = static_cast<HTTPResponseMessage&>(*pMessage);
            EXPECT_EQ(response.m_nMajor, 1);
            EXPECT_EQ(response.m_nMinor, 0);
            EXPECT_EQ(response.m_errorCode, "200");
            EXPECT_EQ(response.m_errorMsg, "OK");
            uint32_t ulContentLength = 0;
            EXPECT_TRUE(response.getHeaderValue("content-length", ulContentLength));
            EXPECT_EQ(ulContentLength, 10u);
            ASSERT_TRUE(response.getFirstHeader());
            // Exactly one header: a resumed scan that stored a line twice would show up here.
            EXPECT_FALSE(response.getNextHeader());
        }
    }
}

TEST_F(HTTPParserTest, IncompleteBlocksAndSimpleRequests)
{
    uint32_t ulLength = 0;
    // Ends after a header line, without the blank line, so the block is still open.
    const std::string unfinished = "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n";
    auto pUnfinished = ParseWhole(unfinished, ulLength);
    ASSERT_TRUE(pUnfinished);
    // An unfinished response is reported with the unknown tag 0 and its length of 37 unchanged,
    // not as null.
    EXPECT_EQ(pUnfinished->tag(), 0);
    EXPECT_EQ(ulLength, unfinished.size());

    // Here the blank line is present, so the request takes the path for complete blocks: 9 + 2 + 2
    // = 13 bytes.
    auto pRequest = ParseWhole("GET /clip\r\n\r\n", ulLength);
    ASSERT_TRUE(pRequest);
    EXPECT_EQ(pRequest->tag(), 2);
    EXPECT_EQ(static_cast<HTTPRequestMessage&>(*pRequest).m_url, "/clip");
    EXPECT_EQ(pRequest->m_nMajor, 0);
    EXPECT_EQ(ulLength, 13u);

    // With no line end at all, the request line is still the open line and is enough by itself.
    auto pLineOnly = ParseWhole("GET /clip", ulLength);
    ASSERT_TRUE(pLineOnly);
    EXPECT_EQ(pLineOnly->tag(), 2);
    EXPECT_EQ(ulLength, 9u);

    // White space alone yields no message, and neither does a request that names a version but
    // lacks its blank line.
    EXPECT_FALSE(ParseWhole("\r\n \t\r\n", ulLength));
    EXPECT_EQ(ulLength, 0u);
    EXPECT_FALSE(ParseWhole("GET /clip HTTP/1.1\r\nHost: a\r\n", ulLength));
    EXPECT_EQ(ulLength, 0u);

    // Methods are matched without regard to case, and so are header names.
    auto pPost = ParseWhole("post /form HTTP/1.1\r\nHost: a\r\n\r\n", ulLength);
    ASSERT_TRUE(pPost);
    EXPECT_EQ(pPost->tag(), 3);
    EXPECT_EQ(pPost->m_nMinor, 1);
    EXPECT_EQ(pPost->getHeaderValue("HOST"), "a");
    auto pOther = ParseWhole("PUT /x HTTP/1.1\r\n\r\n", ulLength);
    ASSERT_TRUE(pOther);
    EXPECT_STREQ(pOther->tagStr(), "UNKNOWN");
}

TEST_F(HTTPParserTest, HeaderValues)
{
    uint32_t ulLength = 0;
    // Each line aims at one rule: folding, parameters, comma lists, a location kept whole, a
    // number with trailing text, an empty value and a line without a name.
    auto pMessage = ParseWhole("HTTP/1.1 302 Found\r\n"
                               "X-Test: a\r\n b\r\n"
                               "Content-Type: text/html; charset=UTF-8\r\n"
                               "Cache-Control: no-cache, no-store\r\n"
                               "Location: http://h/p;a=1,b=2?c=3\r\n"
                               "X-Number: 12abc\r\n"
                               "X-Empty:\r\n"
                               ": nameless\r\n"
                               "\r\n",
                               ulLength);
    ASSERT_TRUE(pMessage);
    EXPECT_EQ(pMessage->getHeaderValue("x-test"), "ab");
    EXPECT_EQ(pMessage->getHeaderValue("content-type"), "text/html;charset=UTF-8");
    // The header holds two values, but the lookup returns only the first.
    EXPECT_EQ(pMessage->getHeaderValue("cache-control"), "no-cache");
    EXPECT_EQ(pMessage->getHeaderValue("location"), "http://h/p;a=1,b=2?c=3");
    uint32_t ulNumber = 7;
    EXPECT_TRUE(pMessage->getHeaderValue("x-number", ulNumber));
    EXPECT_EQ(ulNumber, 12u);
    // The value 7 is a marker: it must survive both failed lookups, one for a header without a
    // value and one for a header that is absent.
    ulNumber = 7;
    EXPECT_FALSE(pMessage->getHeaderValue("x-empty", ulNumber));
    EXPECT_FALSE(pMessage->getHeaderValue("x-missing", ulNumber));
    EXPECT_EQ(ulNumber, 7u);
    int headers = 0;
    for (MIMEHeader* pHeader = pMessage->getFirstHeader(); pHeader; pHeader = pMessage->getNextHeader())
        ++headers;
    // Seven fields are sent, and the one without a name is dropped.
    EXPECT_EQ(headers, 6);

    char text[512];
    int32_t lWritten = 0;
    pMessage->asString(text, lWritten, sizeof text);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with this prefix.
    EXPECT_EQ(std::string(text, static_cast<size_t>(lWritten)).rfind("HTTP/1.1 302 Found\r\nX-Test: ab\r\n"
                                                                   "Content-Type: text/html;charset=UTF-8\r\n",
                                                                   0),
              0u);
    // A buffer of 10 leaves room for nine characters and the NUL, which cuts the text inside the
    // start line.
    pMessage->asString(text, lWritten, 10);
    EXPECT_EQ(lWritten, 9);
    EXPECT_STREQ(text, "HTTP/1.1 ");
}

TEST_F(HTTPParserTest, RequestsRenderAsRequestText)
{
    HTTPGetMessage request;
    request.m_url = "/a b";
    request.m_nMinor = 1;
    // The value goes in whole, so the colon before the port causes no split.
    request.addHeader("Host", "example.org:8080");
    request.m_content = "body";
    char text[256];
    int32_t lWritten = 0;
    request.asString(text, lWritten, sizeof text);
    // The URL is written as it stands, with its space, and no Content-Length is added for the
    // body. The major version 1 is the default.
    EXPECT_STREQ(text, "GET /a b HTTP/1.1\r\nHost: example.org:8080\r\n\r\nbody");
}

TEST_F(HTTPParserTest, ProtocolVersions)
{
    struct Case {
        const char* pszText;
        bool bParses;
        int32_t nMajor, nMinor;
    };
    // "HTTP/.1" has no major number, "HTTP/1" no point and "ICY" no prefix. In these cases the 9s
    // set before the call must remain.
    const Case cases[] = {{"HTTP/1.1", true, 1, 1}, {"http/2.0", true, 2, 0}, {"HTTP/.1", false, 9, 9},
                          {"HTTP/1", false, 9, 9},  {"ICY", false, 9, 9},     {"HTTP/10.25", true, 10, 25}};
    for (const Case& test : cases) {
        int32_t nMajor = 9, nMinor = 9;
        EXPECT_EQ(HTTPParser::parseProtocolVersion(test.pszText, nMajor, nMinor), test.bParses) << test.pszText;
        EXPECT_EQ(nMajor, test.nMajor) << test.pszText;
        EXPECT_EQ(nMinor, test.nMinor) << test.pszText;
    }
}

// Gives 0 when the value is no challenge or has no property set. A challenge parsed from a message
// has 1 or 2 as its AuthType, so 0 can't be mistaken for either.
uint32_t HTTPChallengeNumber(MIMEHeaderValue* pValue, const char* pszName)
{
    auto* pChallenge = dynamic_cast<HTTPAuthentication*>(pValue);
    uint32_t ulValue = 0;
    if (pChallenge && pChallenge->m_pValues)
        pChallenge->m_pValues->GetPropertyULONG32(pszName, ulValue);
    return ulValue;
}

std::string HTTPChallengeText(MIMEHeaderValue* pValue, const char* pszName)
{
    auto* pChallenge = dynamic_cast<HTTPAuthentication*>(pValue);
    IQZBuffer* pBuffer = nullptr;
    if (!pChallenge || pChallenge->m_pValues->GetPropertyCString(pszName, pBuffer) != QZR_OK)
        return "<none>";
    // The text is copied before the buffer is released, as the pointer belongs to the buffer.
    std::string text(reinterpret_cast<const char*>(pBuffer->GetBuffer()));
    pBuffer->Release();
    return text;
}

TEST_F(HTTPParserTest, ChallengesBecomeAuthenticationValues)
{
    uint32_t ulLength = 0;
    auto pMessage = ParseWhole("HTTP/1.1 401 Unauthorized\r\n"
                               "WWW-Authenticate: Basic realm=\"Media\"\r\n\r\n",
                               ulLength);
    ASSERT_TRUE(pMessage);
    MIMEHeaderValue* pBasic = pMessage->getFirstHeader()->getFirstHeaderValue();
    EXPECT_EQ(HTTPChallengeNumber(pBasic, "AuthType"), 1u);
    EXPECT_EQ(HTTPChallengeText(pBasic, "Realm"), "Media");
    // Basic values are stored without quotes, so the rendered challenge has none either.
    EXPECT_EQ(pMessage->getHeaderValue("www-authenticate"), "Basic realm=Media");

    // A comma inside a quoted realm belongs to the realm.
    pMessage = ParseWhole("HTTP/1.1 401 Unauthorized\r\n"
                          "WWW-Authenticate: Digest realm=\"a, b=c\", qop=\"auth\", nonce=\"n1\", opaque=\"o1\"\r\n"
                          "\r\n",
                          ulLength);
    ASSERT_TRUE(pMessage);
    MIMEHeaderValue* pDigest = pMessage->getFirstHeader()->getFirstHeaderValue();
    EXPECT_EQ(HTTPChallengeNumber(pDigest, "AuthType"), 2u);
    // Digest values keep the quotes they arrived with, which is why they reappear in the rendered
    // text below. The qop parameter is missing there because the parser doesn't store it.
    EXPECT_EQ(HTTPChallengeText(pDigest, "Realm"), "\"a, b=c\"");
    EXPECT_EQ(HTTPChallengeText(pDigest, "Nonce"), "\"n1\"");
    EXPECT_EQ(HTTPChallengeText(pDigest, "Opaque"), "\"o1\"");
    EXPECT_EQ(pMessage->getHeaderValue("WWW-Authenticate"),
              "Digest realm=\"a, b=c\",\r\n    nonce=\"n1\",\r\n    opaque=\"o1\"");

    pMessage = ParseWhole("HTTP/1.1 401 No\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n"
                          "WWW-Authenticate: Negotiate abc, def\r\n\r\n",
                          ulLength);
    ASSERT_TRUE(pMessage);
    // A Digest challenge without opaque renders as empty text. The lookup doesn't go on to the
    // second header of the same name, so that one is reached by iteration.
    EXPECT_EQ(pMessage->getHeaderValue("WWW-Authenticate"), "");
    MIMEHeader* pFirst = pMessage->getFirstHeader();
    ASSERT_TRUE(pFirst);
    // Continues the iteration begun by getFirstHeader above; without that call this would not be
    // the second header.
    EXPECT_EQ(pMessage->getNextHeader()->getFirstHeaderValue()->value(), "Negotiate abc, def");
}

TEST_F(HTTPParserTest, HeaderBlocksAreBoundedAndResumeWhereTheyStopped)
{
    std::string big = "HTTP/1.1 200 OK\r\n";
    while (big.size() < kMaxHTTPHeaderBlock)
        big += "X-Filler: 0123456789012345678901234567890123456789\r\n";
    uint32_t ulLength = 0;
    HTTPParser parser(m_pContext);
    ulLength = static_cast<uint32_t>(big.size());
    EXPECT_FALSE(parser.parse(big.data(), ulLength));
    EXPECT_EQ(parser.lastResult(), QZR_FAIL);
    EXPECT_EQ(ulLength, 0u);
    // Now the end of the block is there, but it lies past the bound, which tests the other half of
    // the parser's check.
    std::string complete = big + "\r\n";
    ulLength = static_cast<uint32_t>(complete.size());
    EXPECT_FALSE(parser.parse(complete.data(), ulLength));
    EXPECT_EQ(parser.lastResult(), QZR_FAIL);

    // Just under the bound the block parses, and the same parser then takes a new message.
    std::string fits = "HTTP/1.1 200 OK\r\nX-Big: " + std::string(kMaxHTTPHeaderBlock - 30, 'a') + "\r\n\r\n";
    ASSERT_LE(fits.size(), kMaxHTTPHeaderBlock);
    ulLength = static_cast<uint32_t>(fits.size());
    auto pFits = parser.parse(fits.data(), ulLength);
    ASSERT_TRUE(pFits);
    EXPECT_EQ(parser.lastResult(), QZR_OK);
    EXPECT_EQ(ulLength, fits.size());
    ulLength = static_cast<uint32_t>(kHTTPParserOkResponse.size());
    auto pNext = parser.parse(kHTTPParserOkResponse.data(), ulLength);
    ASSERT_TRUE(pNext);
    EXPECT_EQ(pNext->getHeaderValue("Content-Length"), "10");

    // Other bytes after a partial scan start a fresh one.
    const std::string first = "HTTP/1.1 404 Not Found\r\nX-A: 1\r\n";
    ulLength = static_cast<uint32_t>(first.size());
    parser.parse(first.data(), ulLength);
    const std::string other = "HTTP/1.1 200 OK\r\nX-B: 2\r\n\r\n";
    ulLength = static_cast<uint32_t>(other.size());
    auto pOther = parser.parse(other.data(), ulLength);
    ASSERT_TRUE(pOther);
    EXPECT_EQ(static_cast<HTTPResponseMessage&>(*pOther).m_errorCode, "200");
    // A header of the abandoned message must not turn up in the new one.
    EXPECT_EQ(pOther->getHeaderValue("X-A"), "");
    EXPECT_EQ(pOther->getHeaderValue("X-B"), "2");
}

} // namespace
