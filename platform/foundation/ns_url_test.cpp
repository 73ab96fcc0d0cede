/*
 * Pins down URL behaviour through literal inputs and expected results: splitting into components,
 * refusing bad text, resolving references, editing file paths, percent coding and reading queries.
 * Each test builds its own values, so they share no state and can run in any order.
 */
#include "platform/foundation/ns_url.h"

#include <gtest/gtest.h>

namespace {

TEST(NSURL, ParsesComponents) {
    NSURL u = NSURL::URLWithString("https://user:pw@example.com:8443/a%20b/c.mp4?x=1&y=2#frag");
    // Stops the test here if parsing failed, since the component checks below would then mean
    // nothing.
    ASSERT_TRUE(u);
    EXPECT_EQ(u.scheme(), "https");
    EXPECT_EQ(u.user(), "user");
    EXPECT_EQ(u.password(), "pw");
    EXPECT_EQ(u.host(), "example.com");
    EXPECT_EQ(u.port(), 8443);
    // path() is decoded while percentEncodedPath() keeps the escapes as written.
    EXPECT_EQ(u.path(), "/a b/c.mp4");
    EXPECT_EQ(u.percentEncodedPath(), "/a%20b/c.mp4");
    EXPECT_EQ(u.query(), "x=1&y=2");
    EXPECT_EQ(u.fragment(), "frag");
    EXPECT_EQ(u.lastPathComponent(), "c.mp4");
    EXPECT_EQ(u.pathExtension(), "mp4");
    // The brackets only delimit an IPv6 host in the text and are not part of the host returned.
    EXPECT_EQ(NSURL::URLWithString("http://[::1]:80/").host(), "::1");
    EXPECT_EQ(NSURL::URLWithString("kzcloud:abc").scheme(), "kzcloud");
}

TEST(NSURL, RefusesMalformedText) {
    // In order: empty text, a raw space, an escape that is not hex, a cut-off escape, a port above
    // 65535, a port with a letter, an unclosed bracket, and non-ASCII bytes in the scheme.
    for (const char* bad : {"", "http://a b/", "http://x/%zz", "http://x/%4", "http://x:99999/", "http://x:8a/",
                            "http://[::1/", "caf\xC3\xA9://x"}) {
        EXPECT_FALSE(NSURL::URLWithString(bad)) << bad;
    }
}

TEST(NSURL, ResolvesRelativeReferences) {
    // The ";p" belongs to the last path segment, so "g" replaces it together with "d", while "?y"
    // keeps the path and swaps only the query. "../../../g" climbs more levels than /b/c/ has and
    // stops at the root.
    NSURL base = NSURL::URLWithString("http://a/b/c/d;p?q");
    struct Case {
        const char* reference;
        const char* expected;
    } cases[] = {
        {"g", "http://a/b/c/g"},       {"./g", "http://a/b/c/g"},   {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},          {"//g", "http://g"},         {"?y", "http://a/b/c/d;p?y"},
        {"#s", "http://a/b/c/d;p?q#s"}, {"../g", "http://a/b/g"},    {"../../../g", "http://a/g"},
        {"g?y#s", "http://a/b/c/g?y#s"}, {"https://z/", "https://z/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NSURL::URLWithStringRelativeToURL(c.reference, base).absoluteString(), c.expected) << c.reference;
    }
}

TEST(NSURL, FileURLsAndPathEditing) {
    NSURL f = NSURL::fileURLWithPathIsDirectory("/tmp/my file#1.avi", false);
    EXPECT_TRUE(f.isFileURL());
    // "#" has to become %23, or the rest of the name would be read as a fragment.
    EXPECT_EQ(f.absoluteString(), "file:///tmp/my%20file%231.avi");
    EXPECT_EQ(f.path(), "/tmp/my file#1.avi");
    EXPECT_EQ(f.URLByDeletingPathExtension().URLByAppendingPathExtension("mp4").path(), "/tmp/my file#1.mp4");
    EXPECT_EQ(f.URLByDeletingLastPathComponent().absoluteString(), "file:///tmp/");
    EXPECT_EQ(NSURL::fileURLWithPathIsDirectory("/tmp", true).URLByAppendingPathComponent("a?b").absoluteString(),
              "file:///tmp/a%3Fb");
}

TEST(NSURL, PercentCoding) {
    // The second argument lists extra characters to leave unescaped: "/" becomes %2F with an empty
    // list and stays when listed.
    EXPECT_EQ(percentEncode("a b/c~", ""), "a%20b%2Fc~");
    EXPECT_EQ(percentEncode("a b/c", "/"), "a%20b/c");
    EXPECT_EQ(percentDecode("a%20b%2f"), "a b/");
    EXPECT_FALSE(percentDecode("%G1"));
    EXPECT_FALSE(percentDecode("abc%"));
    // The plus sign turns into a space only in form decoding, and an escaped %2B must still come
    // out as a plus.
    EXPECT_EQ(formDecode("a+b%2B"), "a b+");
    EXPECT_FALSE(formDecode("a+%zz"));
}

// Pieces stay as written: empty ones are skipped, one without "=" has no value, a later "=" is
// part of the value, and a lookup takes the first piece with a value.
TEST(NSURL, QueryPairs) {
    const std::vector<QueryPair> pairs = queryPairs("a=1&&flag&b=x=y&a=2&c=");
    // Asserted first because the checks below index up to pairs[4].
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(pairs[0].name, "a");
    EXPECT_EQ(pairs[0].value, "1");
    EXPECT_FALSE(pairs[1].hasValue);
    EXPECT_EQ(pairs[1].name, "flag");
    EXPECT_EQ(pairs[2].value, "x=y");
    EXPECT_TRUE(pairs[4].hasValue);
    EXPECT_EQ(pairs[4].value, "");
    // The valueless "flag" is passed over, and the value found comes back still encoded.
    EXPECT_EQ(queryValue("flag&a=%20&a=2", "a"), "%20");
    EXPECT_FALSE(queryValue("flag&b=1", "flag"));
    EXPECT_TRUE(queryPairs("").empty());
}

}  // namespace
