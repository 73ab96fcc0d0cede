#include "framework/runtime/url_rep.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/runtime/url_escape_util.h"

namespace {

struct ParseCase {
    const char* input;
    int32_t type;
    const char* userInfo;
    const char* host;
    int32_t port;
    const char* path;
    const char* query;
    const char* fragment;
    uint32_t flags;
};

TEST(URLRepTest, ParsesPartsAndFlags)
{
    const ParseCase cases[] = {
        {"rtsp://user:secret@h:554/a/b.mp3?x=1#f", 1, "user:secret", "h", 554, "a/b.mp3", "x=1", "f", 0},
        {"/a/b", 2, "", "", -1, "a/b", "", "", 0},
        {"a/b", 3, "", "", -1, "a/b", "", "", 0},
        {"", 3, "", "", -1, "", "", "", 0},
        {"mailto:x?y", 0, "", "", -1, "x?y", "", "", 0},
        {"x:", 0, "", "", -1, "", "", "", QZURLRep::kEmptyOpaqueBody},
        {"rtsp://h:/x", 1, "", "h", -1, "x", "", "", 0},
        {"rtsp://h:12345678901/x", 1, "", "h", -1, "x", "", "", QZURLRep::kInvalidPort},
        {"rtsp://h:2147483648/x", 1, "", "h", -1, "x", "", "", QZURLRep::kInvalidPort},
        {"rtsp://h:4294967297/x", 1, "", "h", -1, "x", "", "", QZURLRep::kInvalidPort},
        {"rtsp://h:2147483647/x", 1, "", "h", 2147483647, "x", "", "", 0},
        {"rtsp://h:8a/x", 1, "", "h", -1, "x", "", "", QZURLRep::kInvalidPort},
        {"rtsp://[12]/", 1, "", "12", -1, "", "", "",
         QZURLRep::kInvalidHost | QZURLRep::kInvalidBracketedHost},
        {"rtsp://[::1", 1, "", "", -1, "", "", "",
         QZURLRep::kInvalidHost | QZURLRep::kInvalidBracketedHost | QZURLRep::kParseFailed},
        {"rtsp://a-/", 1, "", "a-", -1, "", "", "", QZURLRep::kInvalidHost},
        {"rtsp://a./", 1, "", "a.", -1, "", "", "", QZURLRep::kInvalidHost},
        {"rtsp://-a/", 1, "", "-a", -1, "", "", "", QZURLRep::kInvalidHost},
        {"rtsp://a_b/", 1, "", "a_b", -1, "", "", "", QZURLRep::kInvalidHost},
        {"rtsp://a/", 1, "", "a", -1, "", "", "", 0},
        {"rtsp://1.2.3.4/", 1, "", "1.2.3.4", -1, "", "", "", 0},
        {"rtsp://h?x@y/z", 1, "h?x", "y", -1, "z", "", "", 0},
        {"rtsp://h/a@b", 1, "", "h", -1, "a@b", "", "", 0},
        {"1abc://x", 1, "", "x", -1, "", "", "", QZURLRep::kInvalidScheme},
        {"http://h/a b?c d", 1, "", "h", -1, "a b", "c d", "", QZURLRep::kInvalidPath | QZURLRep::kInvalidQuery},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.input);
        QZURLRep rep{CQZString(c.input)};
        EXPECT_EQ(rep.m_type, c.type);
        EXPECT_STREQ(rep.m_userInfo, c.userInfo);
        EXPECT_STREQ(rep.m_host, c.host);
        EXPECT_EQ(rep.m_port, c.port);
        EXPECT_STREQ(rep.m_path, c.path);
        EXPECT_STREQ(rep.m_query, c.query);
        EXPECT_STREQ(rep.m_fragment, c.fragment);
        EXPECT_EQ(rep.m_ulFlags, c.flags);
    }
}

TEST(URLRepTest, ParseReportsOnlyAnUnterminatedBracket)
{
    QZURLRep rep;
    EXPECT_FALSE(rep.Parse("rtsp://[::1"));
    EXPECT_TRUE(rep.Parse("1abc://[zz]:x/%zz"));
    EXPECT_NE(rep.m_ulFlags, 0u);
}

TEST(URLRepTest, PathOffsetPointsAtThePathInTheText)
{
    const QZURLRep absolute{CQZString("rtsp://h:1/dir/a")};
    EXPECT_EQ(std::string(static_cast<const char*>(absolute.m_url) + absolute.m_pathOffset), "dir/a");
    const QZURLRep relative{CQZString("dir/a?q")};
    EXPECT_EQ(relative.m_pathOffset, 0);
}

TEST(URLRepTest, RebuildsFromParts)
{
    QZURLRep bracketed{CQZString("rtsp://[::1]:80/")};
    EXPECT_TRUE(bracketed.m_bBracketedHost);
    EXPECT_STREQ(bracketed.m_host, "::1");
    EXPECT_EQ(bracketed.m_port, 80);
    bracketed.Update();
    EXPECT_STREQ(bracketed.m_url, "rtsp://[::1]:80/");

    const QZURLRep built(QZURLRep::TypeAuthority, "http", "", "h", -1, "a.mp3", "x=1", "t");
    EXPECT_STREQ(built.m_url, "http://h/a.mp3?x=1#t");
    const QZURLRep opaque(QZURLRep::TypeOpaque, "mailto", "", "", -1, "x?y", "", "");
    EXPECT_STREQ(opaque.m_url, "mailto:x?y");
    const QZURLRep empty(QZURLRep::TypeAuthority, "file", "", "", -1, "", "", "");
    EXPECT_STREQ(empty.m_url, "file://");

    QZURLRep host{CQZString("rtsp://h")};
    host.Normalize();
    EXPECT_STREQ(host.m_url, "rtsp://h/");
    QZURLRep dotted{CQZString("rtsp://h/a/./b/../c")};
    dotted.Normalize();
    EXPECT_STREQ(dotted.m_url, "rtsp://h/a/c");
}

TEST(URLEscapeTest, EscapesAndUnescapes)
{
    EXPECT_STREQ(QZEscapeUtil::EscapeGeneric("a b/%41%zz"), "a%20b%2F%41%25zz");
    EXPECT_STREQ(QZEscapeUtil::EscapePath("a+b%41", true, true), "a%2Bb%2541");
    EXPECT_STREQ(QZEscapeUtil::EscapePath("a+b/%41#", false, false), "a+b/%41%23");
    EXPECT_STREQ(QZEscapeUtil::EscapeQuery("a=b&c d?"), "a=b&c%20d?");
    EXPECT_STREQ(QZEscapeUtil::EscapeGeneric("\xC3\xA9%4"), "%C3%A9%254");
    EXPECT_STREQ(QZEscapeUtil::UnEscape("%41%4g%"), "A%4g%");
    EXPECT_STREQ(QZEscapeUtil::UnEscape("%c3%A9+x%4"), "\xC3\xA9+x%4");
    EXPECT_STREQ(QZEscapeUtil::UnEscape(""), "");
}

TEST(URLEscapeTest, EscapedNulStaysEscaped)
{
    const CQZString decoded = QZEscapeUtil::UnEscape("a%00b%2e%2E");
    EXPECT_STREQ(decoded, "a%00b..");
    EXPECT_EQ(decoded.GetLength(), 7);
}

TEST(URLEscapeTest, ValidatesEscapedText)
{
    EXPECT_TRUE(QZEscapeUtil::IsValidEscapedPath(""));
    EXPECT_TRUE(QZEscapeUtil::IsValidEscapedPath("a/b;c:d@e&f=g+h$i,%4A"));
    EXPECT_FALSE(QZEscapeUtil::IsValidEscapedPath("a?b"));
    EXPECT_FALSE(QZEscapeUtil::IsValidEscapedPath("a%4"));
    EXPECT_FALSE(QZEscapeUtil::IsValidEscapedPath("a b"));
    EXPECT_TRUE(QZEscapeUtil::IsValidEscapedQuery("a=b&c?d/e"));
    EXPECT_FALSE(QZEscapeUtil::IsValidEscapedQuery("a#b"));
}

TEST(URLEscapeTest, EnsureEscapedURLRepairsOrLeavesTheText)
{
    CQZString spaced("http://h/a b?c d");
    EXPECT_TRUE(QZEscapeUtil::EnsureEscapedURL(spaced));
    EXPECT_STREQ(spaced, "http://h/a%20b?c%20d");

    CQZString badHost("http://a_b/a b");
    EXPECT_FALSE(QZEscapeUtil::EnsureEscapedURL(badHost));
    EXPECT_STREQ(badHost, "http://a_b/a b");

    QZURLRep port{CQZString("http://h:x/a")};
    EXPECT_TRUE(QZEscapeUtil::EnsureEscapedURL(port));
    EXPECT_STREQ(port.m_url, "http://h/a");

    QZURLRep unterminated{CQZString("http://[::1/a b")};
    EXPECT_FALSE(QZEscapeUtil::EnsureEscapedURL(unterminated));
}

TEST(URLPathTest, NormalizesNetPaths)
{
    struct Case {
        const char* path;
        bool drop;
        const char* result;
    };
    const Case cases[] = {
        {"a/./b/../c/", true, "a/c/"}, {"../a", true, "../a"},   {"/../a", true, "/a"},   {"/../a", false, "/../a"},
        {".", true, "./"},             {"a/..", true, "./"},     {"/", true, "/"},        {"a//b", true, "a/b"},
        {"a/b/.", true, "a/b/"},       {"../../a", true, "../../a"}, {"a/../../b", true, "../b"}, {"", true, "./"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(QZPathUtil::NormalizeNetPath(c.path, c.drop), c.result);
    }
    EXPECT_STREQ(QZPathUtil::GetNetPathDirectory("dir/a.mp3"), "dir/");
    EXPECT_STREQ(QZPathUtil::GetNetPathDirectory("a.mp3"), "");
}

TEST(URLPathTest, JoinContainedKeepsPathsInsideTheBase)
{
    struct Case {
        const char* base;
        const char* relative;
        const char* joined; // null when refused
    };
    const Case cases[] = {
        {"/srv/media", "a/b.mp3", "/srv/media/a/b.mp3"},
        {"/srv/media/", "a/../b.mp3", "/srv/media/b.mp3"},
        {"/srv/media", "../secret", nullptr},
        {"/srv/media", "a/../../media2/x", nullptr},
        {"/srv/media", "/etc/passwd", "/srv/media/etc/passwd"},
        {"/srv/media", "", "/srv/media/"},
        {"/", "../../etc", "/etc"},
        {"media", "../x", nullptr},
        {"media", "x/./y", "media/x/y"},
        {"", "x", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.relative);
        CQZString joined("stale");
        EXPECT_EQ(QZPathUtil::JoinContained(c.base, c.relative, joined), c.joined != nullptr);
        EXPECT_STREQ(joined, c.joined ? c.joined : "");
    }
}

} // namespace
