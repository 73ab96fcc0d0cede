/*
 * Builds CQZURL objects from literal texts and compares the result code and the two published sets
 * with expected values. The fixture holds one factory context for the objects, and Read() flattens
 * a set into a map and gives back the reference that GetProperties() or GetOptions() handed out.
 * Table-driven tests name the current row with SCOPED_TRACE, so a failure shows its input.
 * TimeParse, RemovePassword and the scheme table are also called directly, which tells a wrong
 * helper from a wrong construction.
 */
#include "framework/runtime/qz_url.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "framework/runtime/mini_ccf.h"

namespace {

class URLTest : public ::testing::Test {
protected:
    // This reference is dropped in the destructor, after the URL objects local to the test body
    // are gone.
    URLTest() { m_pContext->AddRef(); }
    ~URLTest() override { m_pContext->Release(); }

    // A property set read as name -> text or number, for whole-set comparisons.
    static std::map<std::string, std::string> Read(IQZValues* pValues)
    {
        // A null set and an empty one both read as an empty map, so a row that expects {} accepts
        // either.
        std::map<std::string, std::string> out;
        if (!pValues)
            return out;
        const char* pszName = nullptr;
        uint32_t ulValue = 0;
        // Numbers are stored bare and text in single quotes, so a comparison also checks the type:
        // 7 is a number, '007' is text.
        for (QZRESULT res = pValues->GetFirstPropertyULONG32(pszName, ulValue); QZ_SUCCEEDED(res);
             res = pValues->GetNextPropertyULONG32(pszName, ulValue))
            out[pszName] = std::to_string(ulValue);
        IQZBuffer* pBuffer = nullptr;
        for (QZRESULT res = pValues->GetFirstPropertyBuffer(pszName, pBuffer); QZ_SUCCEEDED(res);
             res = pValues->GetNextPropertyBuffer(pszName, pBuffer)) {
            uint8_t* pData = nullptr;
            uint32_t ulLength = 0;
            pBuffer->Get(pData, ulLength);
            EXPECT_GT(ulLength, 0u);
            // The string below is read up to its NUL, so the terminator must be part of the stored
            // length.
            EXPECT_EQ(pData[ulLength - 1], 0) << "text stored with its NUL";
            out[pszName] = "'" + std::string(reinterpret_cast<const char*>(pData)) + "'";
            // The enumeration hands out a reference with each buffer; without this the buffers
            // would outlive their set.
            pBuffer->Release();
        }
        // Uses up the reference the caller got from the getter, so a set passed in here must not
        // be used through that pointer again.
        pValues->Release();
        return out;
    }

    CQZMiniCCF* m_pContext = new CQZMiniCCF;
};

using Props = std::map<std::string, std::string>;

TEST_F(URLTest, ConstructionPublishesPropertiesAndOptions)
{
    struct Case {
        const char* url;
        QZRESULT result;
        Props properties;
        Props options;
    };
    const Case cases[] = {
        {"rtsp://h/clip.mp3?start=1:30&end=2:00.5", QZR_OK,
         {{"protocol", "3"}, {"scheme", "'rtsp'"}, {"url", "'rtsp://h/clip.mp3?start=1:30&end=2:00.5'"},
          {"host", "'h'"}, {"port", "554"}, {"resource", "'clip.mp3?start=1:30&end=2:00.5'"},
          {"fullpath", "'clip.mp3'"}, {"path", "''"}, {"extension", "'mp3'"}},
         {{"start", "90000"}, {"end", "120500"}}},
        {"rtsp://h/clip.mp3$0:30", QZR_OK,
         {{"protocol", "3"}, {"scheme", "'rtsp'"}, {"url", "'rtsp://h/clip.mp3?start=0:30'"}, {"host", "'h'"},
          {"port", "554"}, {"resource", "'clip.mp3?start=0:30'"}, {"fullpath", "'clip.mp3'"}, {"path", "''"},
          {"extension", "'mp3'"}},
         {{"start", "30000"}}},
        {"rtsp://h", QZR_OK,
         {{"protocol", "3"}, {"scheme", "'rtsp'"}, {"url", "'rtsp://h/'"}, {"host", "'h'"}, {"port", "554"},
          {"resource", "''"}, {"fullpath", "''"}, {"path", "''"}},
         {}},
        {"http://h", QZR_OK,
         {{"protocol", "1"}, {"scheme", "'http'"}, {"url", "'http://h/'"}, {"host", "'h'"}, {"port", "80"}},
         {}},
        {"rtsp://user:pw@h:8554/dir/A.MP3#frag", QZR_OK,
         {{"protocol", "3"}, {"scheme", "'rtsp'"}, {"url", "'rtsp://user:pw@h:8554/dir/A.MP3#frag'"},
          {"fragment", "'frag'"}, {"username", "'user'"}, {"password", "'pw'"}, {"host", "'h'"}, {"port", "8554"},
          {"resource", "'dir/A.MP3#frag'"}, {"fullpath", "'dir/A.MP3'"}, {"path", "'dir/'"},
          {"extension", "'mp3'"}},
         {}},
        {"http://h/?x=1", QZR_OK,
         {{"protocol", "1"}, {"scheme", "'http'"}, {"url", "'http://h/?x=1'"}, {"host", "'h'"}, {"port", "80"},
          {"resource", "'?x=1'"}, {"fullpath", "'/'"}, {"path", "'/'"}},
         {{"x", "1"}}},
        {"http://h/a%20b/c%23d.Mp4", QZR_OK,
         {{"protocol", "1"}, {"scheme", "'http'"}, {"url", "'http://h/a%20b/c%23d.Mp4'"}, {"host", "'h'"},
          {"port", "80"}, {"resource", "'a%20b/c%23d.Mp4'"}, {"fullpath", "'a b/c#d.Mp4'"}, {"path", "'a b/'"},
          {"extension", "'mp4'"}},
         {}},
        {"file://server/share/a b.mp3", QZR_OK,
         {{"protocol", "4"}, {"scheme", "'file'"}, {"url", "'file:///server/share/a%20b.mp3'"},
          {"resource", "'server/share/a%20b.mp3'"}, {"fullpath", "'server/share/a b.mp3'"},
          {"path", "'server/share/'"}, {"extension", "'mp3'"}},
         {}},
        {"fd://fileinput?FileDescriptor=3", QZR_OK,
         {{"protocol", "4"}, {"scheme", "'fd'"}, {"url", "'fd:///fileinput?FileDescriptor=3'"},
          {"resource", "'fileinput?FileDescriptor=3'"}, {"path", "''"}},
         {{"FileDescriptor", "3"}}},
        {"mms:///x", QZR_OK,
         {{"protocol", "9"}, {"scheme", "'mms'"}, {"url", "'mms:///x'"}, {"port", "554"}, {"resource", "'x'"},
          {"fullpath", "'x'"}, {"path", "''"}},
         {}},
        {"http:///x", QZR_INVALID_URL_HOST,
         {{"protocol", "1"}, {"scheme", "'http'"}, {"url", "'http:///x'"}},
         {}},
        {"foo.mp3", QZR_INVALID_PROTOCOL, {}, {}},
        {"1abc://x", QZR_INVALID_PROTOCOL, {}, {}},
        {"file://", QZR_INVALID_URL_PATH, {{"protocol", "4"}, {"scheme", "'file'"}}, {}},
        {"unknown://h/a", QZR_OK,
         {{"protocol", "0"}, {"scheme", "'unknown'"}, {"url", "'unknown://h/a'"}, {"resource", "'a'"},
          {"fullpath", "'a'"}, {"path", "''"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CQZURL url(c.url, m_pContext);
        EXPECT_EQ(url.GetLastError(), c.result);
        // Whole maps are compared, so a property too many fails the row just as a missing one
        // does.
        EXPECT_EQ(Read(url.GetProperties()), c.properties);
        EXPECT_EQ(Read(url.GetOptions()), c.options);
    }
}

TEST_F(URLTest, RepairsAndTolerances)
{
    struct Case {
        const char* url;
        QZRESULT result;
        // Null means the text is not checked for this row, unlike a null port, which demands that
        // no port is published.
        const char* text; // "url" property
        const char* port;
    };
    // In "a$0$10" the first "$" carries a zero time and stays, and the second becomes the start
    // option; a URL with a query gets "&" instead of "?". Port 65617 is 65536 + 81, so a value cut
    // to 16 bits would show up as 81 where the default 80 is expected. An out-of-range port is
    // replaced in the property but stays in the URL text. File URLs have "#" escaped, backslashes
    // turned and ".." resolved, while "%25" is not escaped again.
    const Case cases[] = {
        {"rtsp://h/a$0$10", QZR_OK, "rtsp://h/a$0?start=10", "554"},
        {"rtsp://h/a?x=1$0:30", QZR_OK, "rtsp://h/a?x=1&start=0:30", "554"},
        {"rtsp://[zz", QZR_INVALID_URL_HOST, nullptr, nullptr},
        {"rtsp://[zz]/x", QZR_OK, "rtsp://zz/x", "554"},
        {"http://h:abc/x", QZR_OK, "http://h/x", "80"},
        {"http://h:65535/x", QZR_OK, "http://h:65535/x", "65535"},
        {"http://h:65536/x", QZR_OK, "http://h:65536/x", "80"},
        {"http://h:65617/x", QZR_OK, "http://h:65617/x", "80"},
        {"http://h:0/x", QZR_OK, "http://h:0/x", "80"},
        {"file:///a#b.mp3", QZR_OK, "file:///a%23b.mp3", nullptr},
        {"file:/a", QZR_OK, "file:///a", nullptr},
        {"file:a", QZR_OK, "file:///a", nullptr},
        {"file://localhost/a/../b\\c.mp3", QZR_OK, "file://localhost/b/c.mp3", nullptr},
        {"file:///a%2541.mp3", QZR_OK, "file:///a%2541.mp3", nullptr},
        {"http://h/a b", QZR_OK, "http://h/a%20b", "80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CQZURL url(c.url, m_pContext);
        EXPECT_EQ(url.GetLastError(), c.result);
        const Props props = Read(url.GetProperties());
        const auto text = props.find("url");
        if (c.text) {
            // The quotes match those Read() puts around text.
            EXPECT_EQ(text != props.end() ? text->second : "", std::string("'") + c.text + "'");
        }
        const auto port = props.find("port");
        EXPECT_EQ(port != props.end() ? port->second : "none", c.port ? c.port : "none");
    }
    // The "#" belongs to the file name here: escaped as %23 in the published URL, plain again in
    // fullpath.
    CQZURL fileURL("file:///a#b.mp3", m_pContext);
    EXPECT_EQ(Read(fileURL.GetProperties())["fullpath"], "'a#b.mp3'");
}

TEST_F(URLTest, OptionValuesAndIncompleteQueries)
{
    // An unquoted 007 becomes the number 7, while quotes keep it as text and are themselves
    // removed. An empty value is the number 0. Delay is read as a time, so 1.5 gives 1500. The
    // escaped quotes in f are part of the value and remain.
    CQZURL url("http://h/p?a=007&b=\"007\"&c=&d=x%20y&Delay=1.5&f=%20%221%22", m_pContext);
    ASSERT_EQ(url.GetLastError(), QZR_OK);
    EXPECT_EQ(Read(url.GetOptions()),
              (Props{{"a", "7"}, {"b", "'007'"}, {"c", "0"}, {"d", "'x y'"}, {"Delay", "1500"}, {"f", "' \"1\"'"}}));

    // A name without "=" does not fail construction, but the query is dropped from the resource.
    CQZURL incomplete("http://h/p?x", m_pContext);
    EXPECT_EQ(incomplete.GetLastError(), QZR_OK);
    EXPECT_EQ(Read(incomplete.GetProperties())["resource"], "'p'");

    // Parsing stops at the incomplete pair: a, before it, is kept and b, after it, is lost.
    CQZURL partial("http://h/p?a=1&x&b=2", m_pContext);
    EXPECT_EQ(Read(partial.GetOptions()), (Props{{"a", "1"}}));
    EXPECT_EQ(Read(partial.GetProperties())["resource"], "'p'");

    CQZURL complete("http://h/p?x=1", m_pContext);
    EXPECT_EQ(Read(complete.GetProperties())["resource"], "'p?x=1'");

    // The blanks around the name are trimmed before it is stored, hence the lookup without them.
    EXPECT_EQ(complete.AddOption("  Added ", 9), QZR_OK);
    EXPECT_EQ(Read(complete.GetOptions())["Added"], "9");
}

TEST_F(URLTest, ConstructionWithoutTextOrFactory)
{
    CQZURL noText(nullptr, m_pContext);
    EXPECT_EQ(noText.GetLastError(), QZR_INVALID_PATH);
    EXPECT_EQ(noText.GetProperties(), nullptr);
    // Without a context there is no class factory to create the sets, so even a well-formed URL
    // fails.
    CQZURL noFactory("http://h/", nullptr);
    EXPECT_EQ(noFactory.GetLastError(), QZR_UNEXPECTED);
    // The member starts as QZ_PROTOCOL_FILE, and a text rejected for its protocol leaves it that
    // way.
    CQZURL invalid("foo.mp3", m_pContext);
    EXPECT_EQ(invalid.GetProtocol(), QZ_PROTOCOL_FILE);

    // The copy reports the text as it was passed, "$" included, while its options show the
    // repaired form: 1:00 is 60 seconds, or 60000.
    CQZURL original("rtsp://h/a.mp3$1:00", m_pContext);
    CQZURL copy(original);
    EXPECT_EQ(copy.GetLastError(), QZR_OK);
    EXPECT_STREQ(copy.GetPassedURL(), "rtsp://h/a.mp3$1:00");
    EXPECT_EQ(Read(copy.GetOptions()), (Props{{"start", "60000"}}));
}

TEST_F(URLTest, ProtocolTable)
{
    struct Case {
        const char* scheme;
        uint32_t id;
        uint16_t port;
        uint16_t protocol;
        bool network;
    };
    // Table ids and protocol numbers are separate ranges: rtsp, rtspt and rtspu have ids 3, 4 and
    // 5 but share protocol 3, and https has id 9 but protocol 1. Sharing port 554 does not make
    // mms a network protocol.
    const Case cases[] = {
        {"http", 1, 80, 1, false},        {"CHTTP", 1, 80, 1, false},  {"qjm", 2, 7070, 2, true},
        {"rtsp", 3, 554, 3, true},        {"rtspt", 4, 554, 3, true},  {"RtspU", 5, 554, 3, true},
        {"mms", 6, 554, 9, false},        {"vortane-sdp", 10, 554, 7, true}, {"https", 9, 443, 1, false},
        {"file", 7, 0, 4, false},         {"fd", 7, 0, 4, false},      {"prod", 11, 0, 8, false},
        {"gopher", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        const QZURLUtil::ProtocolInfo info = QZURLUtil::GetProtocolInfo(c.scheme);
        EXPECT_EQ(info.ulTableId, c.id);
        EXPECT_EQ(info.usDefaultPort, c.port);
        EXPECT_EQ(QZURLUtil::ProtocolFromTableId(info.ulTableId), c.protocol);
        // IsNetworkProtocol() needs a constructed object, so the scheme is wrapped in a minimal
        // URL.
        CQZURL url((std::string(c.scheme) + "://h/a").c_str(), m_pContext);
        EXPECT_EQ(url.IsNetworkProtocol(), c.network);
    }
    // No scheme in the rows above has id 8; such an id maps to no protocol.
    EXPECT_EQ(QZURLUtil::ProtocolFromTableId(8), QZ_PROTOCOL_NONE);
}

TEST(TimeParseTest, ReadsTheTimeSyntax)
{
    // 1:2:3:4 is 86400 + 7200 + 180 + 4 = 93784 seconds, so 937840 tenths. Digits after the first
    // decimal are cut, not rounded, a fifth field or a trailing letter rejects the whole text, and
    // a leading blank or plus sign is accepted.
    const std::pair<const char*, uint32_t> cases[] = {
        {"1:2:3:4", 937840}, {"1:2:3:4:5", 0}, {"12.3x", 0}, {"12.37", 123}, {"90", 900},
        {"1:30", 900},       {"2:00.5", 1205}, {"", 0},      {"abc", 0},     {" +3", 30},
        {"1.", 10},
    };
    for (const auto& [text, tenths] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TimeParse(text), tenths);
    }
    EXPECT_EQ(TimeParse(nullptr), 0u);
    // Absurd fields wrap instead of overflowing (checked by the sanitizer build).
    TimeParse("99999999999999999999:99999999999999999999:-99999999999999999999:9");
}

TEST_F(URLTest, AlternativeURL)
{
    // Starts at a value GetAltURL() does not report, so the check for 1 proves that it was
    // written.
    int32_t built = -1;
    CQZURL rtsp("rtsp://h:554/a.mp3?x=1", m_pContext);
    std::unique_ptr<char[]> alt(rtsp.GetAltURL(built));
    ASSERT_NE(alt, nullptr);
    EXPECT_STREQ(alt.get(), "http://h/a.mp3?x=1");
    EXPECT_EQ(built, 1);

    // An http URL has no alternative, and the flag is reset to 0 from the 1 left by the call
    // before.
    CQZURL http("http://h/a", m_pContext);
    EXPECT_EQ(http.GetAltURL(built), nullptr);
    EXPECT_EQ(built, 0);

    // An altURL option takes the place of the built address. It comes back unescaped, and the flag
    // stays 0 because nothing was made from this URL.
    CQZURL named("rtsp://h/a?altURL=http%3A%2F%2Fo%2Fb", m_pContext);
    alt.reset(named.GetAltURL(built));
    ASSERT_NE(alt, nullptr);
    EXPECT_STREQ(alt.get(), "http://o/b");
    EXPECT_EQ(built, 0);

    CQZURL failed("rtsp:///a", m_pContext);
    EXPECT_EQ(failed.GetAltURL(built), nullptr);
}

TEST_F(URLTest, PrefixRootAndFragment)
{
    CQZString prefix;
    CQZString root;
    char* pszFragment = nullptr;
    ASSERT_EQ(CQZURL::GeneratePrefixRootFragment("http://h/dir/a.mp3#t", prefix, root, &pszFragment, m_pContext),
              QZR_OK);
    // The fragment is a new array that the caller must free with delete[].
    std::unique_ptr<char[]> fragment(pszFragment);
    // The port is written out even though the URL leaves it to the default.
    EXPECT_STREQ(prefix, "http://h:80/dir/");
    EXPECT_STREQ(root, "http://h:80");
    EXPECT_STREQ(fragment.get(), "t");

    // Cleared first, since the old pointer would otherwise make the null check below meaningless.
    pszFragment = nullptr;
    // The slash inside the query must not count as a directory; the prefix ends at the last slash
    // of the path.
    ASSERT_EQ(CQZURL::GeneratePrefixRootFragment("rtsp://h:9/a.mp3?x=/y", prefix, root, &pszFragment, m_pContext),
              QZR_OK);
    EXPECT_STREQ(prefix, "rtsp://h:9/");
    EXPECT_STREQ(root, "rtsp://h:9");
    EXPECT_EQ(pszFragment, nullptr);

    EXPECT_EQ(CQZURL::GeneratePrefixRootFragment("http://h/", prefix, root, nullptr, nullptr), QZR_FAIL);
}

TEST(URLPasswordTest, RemovesThePasswordOnly)
{
    // Removal is limited to user info after "//" and before the path, so "a:b@c" in a path and the
    // "mailto" text come back unchanged. The colon goes with the password, even when the password
    // or the user name is empty. A missing scheme or an unclosed bracket does not prevent the
    // removal.
    const std::pair<const char*, const char*> cases[] = {
        {"rtsp://user:secret@h:554/a?x=1", "rtsp://user@h:554/a?x=1"},
        {"http://user:@h/", "http://user@h/"},
        {"http://:secret@h/", "http://@h/"},
        {"http://user@h/a:b@c", "http://user@h/a:b@c"},
        {"http://h/a", "http://h/a"},
        {"//u:p@h/a", "//u@h/a"},
        {"http://u:p@[::1", "http://u@[::1"},
        {"mailto:u:p@h", "mailto:u:p@h"},
        {"", ""},
    };
    for (const auto& [url, clean] : cases) {
        SCOPED_TRACE(url);
        EXPECT_STREQ(QZURLUtil::RemovePassword(url), clean);
    }
    EXPECT_STREQ(QZURLUtil::RemovePassword(nullptr), "");
}

} // namespace
