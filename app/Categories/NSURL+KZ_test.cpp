/*
 * Checks the functions that work on URL text: queries, relative paths, typed input, container
 * moves, YouTube links and item URLs. Most tests parse a literal with the url() helper and compare
 * the resulting string, path or optional value, often through a table of cases. No files are
 * written by the tests themselves, so the file URLs need not point at anything that exists.
 */
#include "app/Categories/NSURL+KZ.h"

#include <gtest/gtest.h>

#include "app/Categories/NSString+KZ.h"
#include "platform/foundation/ns_path_utilities.h"

namespace {

// EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. A
// literal that does not parse is reported and the test goes on.
NSURL url(const std::string& text) {
    NSURL result = NSURL::URLWithString(text);
    EXPECT_TRUE(result) << text;
    return result;
}

TEST(NSURLQueryTest, ParametersWithAndWithoutUnescaping) {
    // "flag" has no "=" and still appears, with an empty value.
    NSURL quoted = url("http://h/p?a=1&b=%22x%22&flag");
    EXPECT_EQ(urlParametersAsDictionaryReplacingEscapes(quoted, false),
              (ValueDictionary{{"a", "1"}, {"b", "%22x%22"}, {"flag", ""}}));
    EXPECT_EQ(urlParametersAsDictionaryReplacingEscapes(quoted, true),
              (ValueDictionary{{"a", "1"}, {"b", "\"x\""}, {"flag", ""}}));
    EXPECT_EQ(valueForParameter(url("http://h/p?name=%20two%20"), "name", true), " two ");
    // The overload without the last argument leaves escapes as they are.
    EXPECT_EQ(valueForParameter(url("http://h/p?name=%20two%20"), "name"), "%20two%20");
    EXPECT_EQ(valueForParameter(url("http://h/p?n=%22q%22"), "n"), "%22q%22");
    EXPECT_FALSE(valueForParameter(url("http://h/p?a=1"), "b"));
    EXPECT_FALSE(valueForParameter(url("http://h/p"), "a"));
    // Not valid percent-encoded UTF-8: kept as written.
    EXPECT_EQ(valueForParameter(url("http://h/p?a=%FF%FE&b=100%25"), "a", true), "%FF%FE");
    // An escaped percent sign decodes to a plain one, and the result is not decoded a second time.
    EXPECT_EQ(valueForParameter(url("http://h/p?a=%FF%FE&b=100%25"), "b", true), "100%");
}

TEST(NSURLQueryTest, AppendingParameters) {
    // Names are escaped as well as values, the slash included. The accented letter is two bytes in
    // UTF-8 and so gives two escapes.
    EXPECT_EQ(stringByAppendingEncodedURLParams({{"a b", "c/d"}, {"e", "\u00e9"}}, "http://h/p"),
              "http://h/p?a%20b=c%2Fd&e=%C3%A9");
    EXPECT_EQ(stringByAppendingEncodedURLParams({{"a", "1"}}, "http://h/p?x=1"), "http://h/p?x=1&a=1");
    EXPECT_EQ(stringByAppendingEncodedURLParams({}, "http://h/p"), "http://h/p");
}

TEST(NSURLQueryTest, AddingAndRemovingParameters) {
    NSURL base = url("http://h/p?x=1");
    EXPECT_EQ(URLByAddingQueryParams(base, {{"y", "a b"}}).absoluteString(), "http://h/p?x=1&y=a%20b");
    // A parameter that is already present is replaced, not repeated.
    EXPECT_EQ(URLByAddingQueryParams(base, {{"x", "2"}}).absoluteString(), "http://h/p?x=2");
    EXPECT_EQ(URLByAddingQueryParams(base, {}), base);
    // An unescaped "&" in the value would start a second parameter named "w".
    EXPECT_EQ(URLByAddingQueryParams(url("http://h/p"), {{"k", "v&w"}}).absoluteString(), "http://h/p?k=v%26w");
    NSURL three = url("http://h/p?x=1&y=2&z=%20");
    // z is decoded to a space and escaped again, so a parameter that is not removed comes back as
    // it was.
    EXPECT_EQ(URLByRemovingQueryParams(three, {"y"}).absoluteString(), "http://h/p?x=1&z=%20");
    EXPECT_EQ(URLByRemovingQueryParams(three, {"x", "y", "z"}).absoluteString(), "http://h/p");
    EXPECT_EQ(URLByRemovingQueryParams(three, {}), three);
}

TEST(NSURLQueryTest, SortedQueryIsByteOrderedAsWritten) {
    // Byte order puts capitals before small letters: "B" is 0x42, "a" is 0x61.
    EXPECT_EQ(sortedQuery(url("http://h/p?b=2&B=1&a=3")), "B=1&a=3&b=2");
    // "Z" (0x5A), "_" (0x5F) and "a" (0x61) sort in this order. The values keep their escapes and
    // "Z" gains an "=".
    EXPECT_EQ(sortedQuery(url("http://h/p?sig=a%2Fb&_t=9&Z&a=%22q%22")), "Z=&_t=9&a=%22q%22&sig=a%2Fb");
    EXPECT_FALSE(sortedQuery(url("http://h/p")));
    EXPECT_EQ(sortedQuery(url("http://h/p?")), "");
}

TEST(NSURLQueryTest, RelativePaths) {
    struct Case {
        const char* path;
        const char* other;
        const char* expected;
    };
    // The second path counts as a folder even when it looks like a file, so "/a" seen from "/a/b"
    // is one step up. A trailing slash adds no component, which makes the last pair equal.
    const Case cases[] = {
        {"/a/d/e", "/a/b/c", "../../d/e"},
        {"/a/b/c", "/a/b/c", ""},
        {"/a/b/c", "/a", "b/c"},
        {"/a", "/a/b", "../"},
        {"/x/y", "/a/b", "../../x/y"},
        {"/a/b/", "/a/b", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pathRelativeToURL(NSURL::fileURLWithPathIsDirectory(c.path, false),
                                    NSURL::fileURLWithPathIsDirectory(c.other, false)),
                  c.expected)
            << c.path << " against " << c.other;
    }
}

TEST(NSURLQueryTest, EncodingTypedURLs) {
    // Credentials and fragment are dropped and the port is kept. The path is escaped, and "%41" in
    // the query is decoded to "A", which needs no escape.
    EXPECT_EQ(encodedURLWithString("http://user:pw@host:8080/my file/\u00e9.mp4?q=a b&x=%41#frag").absoluteString(),
              "http://host:8080/my%20file/%C3%A9.mp4?q=a%20b&x=A");
    // No slash is added when the text has no path.
    EXPECT_EQ(encodedURLWithString("https://host").absoluteString(), "https://host");
    // The lone percent sign is escaped, while the "%20" that is already well formed is not escaped
    // again.
    EXPECT_EQ(encodedURLWithString("http://host/100%/a%20b").absoluteString(), "http://host/100%25/a%20b");
    EXPECT_FALSE(encodedURLWithString("no scheme here"));
    // The slash follows the scheme directly, which leaves the host empty.
    EXPECT_FALSE(encodedURLWithString("http:///path"));
    // The port holds a letter, so the text is refused as a whole.
    EXPECT_FALSE(encodedURLWithString("http://host:8a/"));
}

TEST(NSURLContainerTest, StoredFileURLsMoveIntoTheCurrentHome) {
    std::string home = NSHomeDirectory();
    NSURL moved = sandboxFileURLWithCurrentAppContainerUUID(url("file:///var/mobile/Applications/OLD/Documents/a.mp4"));
    EXPECT_EQ(moved.host(), "localhost");
    EXPECT_EQ(moved.path(), home + "/Documents/a.mp4");
    // Both folder names occur; the tail starts at the last "/Documents/", and "Library/Caches" is
    // dropped with the old container.
    EXPECT_EQ(sandboxFileURLWithCurrentAppContainerUUID(url("file:///old/Library/Caches/Documents/b.mp4")).path(),
              home + "/Documents/b.mp4");
    NSURL images = sandboxFileURLWithCurrentAppContainerUUID(url("SBX:///old/Library/Images/a%20b.png"));
    // "%20" survives as a single escape because the tail is decoded before it is escaped again.
    // The scheme comes back in lower case.
    EXPECT_EQ(images.absoluteString(), "sbx://localhost" + URLPathEncodedString(home) + "/Library/Images/a%20b.png");
    // In turn: no known folder in the path, a scheme that is not handled, and ".." components,
    // plain and escaped. Each must return the URL as given.
    for (const char* unchanged : {"file:///var/tmp/a.mp4", "http://h/Documents/a.mp4",
                                  "file:///old/Documents/../../etc/passwd", "file:///old/Documents/%2E%2E/x"}) {
        EXPECT_EQ(sandboxFileURLWithCurrentAppContainerUUID(url(unchanged)).absoluteString(), unchanged);
        EXPECT_FALSE(movedSandboxFileURL(url(unchanged))) << unchanged;
    }
    // An empty URL has no scheme to match, so it passes through as an empty URL.
    EXPECT_FALSE(sandboxFileURLWithCurrentAppContainerUUID(NSURL()));
    EXPECT_FALSE(movedSandboxFileURL(NSURL()));
    // A URL already in the current home moves nowhere; one from another container moves as above.
    EXPECT_FALSE(movedSandboxFileURL(moved));
    // ASSERT stops here if the value is missing, before the next line dereferences it.
    ASSERT_TRUE(movedSandboxFileURL(url("file:///var/mobile/Applications/OLD/Documents/a.mp4")));
    EXPECT_EQ(*movedSandboxFileURL(url("file:///var/mobile/Applications/OLD/Documents/a.mp4")), moved);
}

TEST(NSURLYouTubeTest, LinksAndIds) {
    struct Case {
        const char* text;
        bool isYouTube;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {"http://www.youtube.com/watch?feature=x&v=abc&t=1", true, "abc"},
        {"https://www.youtube.com/embed/xyz", true, "xyz"},
        {"https://WWW.YouTube.co.uk/v/def", true, "def"},
        {"https://www.youtube.com/v/", true, std::nullopt},
        {"https://www.youtube.com/watch", true, std::nullopt},
        {"https://www.youtube.com/watch?feature=x", true, std::nullopt},
        {"https://www.youtube.com/user/someone", true, std::nullopt},
        {"http://youtube.com/watch?v=abc", false, std::nullopt},
        {"ftp://www.youtube.com/v/abc", false, std::nullopt},
        {"http://www.youtubers.example/v/abc", false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isYoutubeURL(url(c.text)), c.isYouTube) << c.text;
        EXPECT_EQ(YouTubeVideoID(url(c.text)), c.id) << c.text;
    }
}

TEST(NSURLItemTest, SBSRoundTripsAndShadowFiles) {
    std::string documents = NSHomeDirectory() + "/Documents";
    NSURL file = NSURL::fileURLWithPathIsDirectory(documents + "/Movies/a b.mp4", false);
    NSURL item = sbsURL(file);
    // The slash is escaped too, so the whole item path is one component after the host.
    EXPECT_EQ(item.absoluteString(), "sbs://item/Movies%2Fa%20b.mp4");
    EXPECT_EQ(sbsPath(item), "Movies/a b.mp4");
    EXPECT_EQ(sbsLocalURL(item).path(), file.path());
    // The scheme is matched without regard to case.
    EXPECT_EQ(sbsLocalURL(url("SBS://item/Movies%2Fa.mp4")).path(), documents + "/Movies/a.mp4");
    EXPECT_TRUE(sbsLocalURL(url("SBS://item/Movies%2Fa.mp4")).isFileURL());
    std::string caches = NSHomeDirectory() + "/Library/Caches";
    EXPECT_EQ(sbsMp4URL(url("sbs://item/Movies%2Fclip.avi")).path(), caches + "/Movies/clip.mp4");
    EXPECT_EQ(sbsMp3URL(url("sbs://item/song.flac")).path(), caches + "/song.mp3");
    // The dot belongs to the folder "dir.v1", so nothing is cut and ".mp4" is appended to "noext".
    EXPECT_EQ(sbsMp4URL(url("sbs://item/dir.v1%2Fnoext")).path(), caches + "/dir.v1/noext.mp4");
}

TEST(NSURLItemTest, SBSPathsOutsideTheFoldersAreRefused) {
    // Besides the wrong scheme there are escaped and plain "..", a second leading slash, a NUL, an
    // empty path and an escape that is not hex. "Movies%2F..%2F..%2Fx.mp4" shows that ".." is
    // found behind a valid first folder as well.
    for (const char* text : {"http://item/a.mp4", "sbs://item/..%2F..%2Fetc%2Fpasswd", "sbs://item/%2Fetc%2Fpasswd",
                             "sbs://item/a%00b.mp4", "sbs://item/Movies%2F..%2F..%2Fx.mp4", "sbs://item/..",
                             "sbs://item/", "sbs://item/%zz"}) {
        // Parsed without the url() helper, which would fail the test for a text that does not
        // parse; here an empty URL must simply be refused like the others.
        NSURL item = NSURL::URLWithString(text);
        EXPECT_FALSE(sbsLocalURL(item)) << text;
        EXPECT_FALSE(sbsMp4URL(item)) << text;
        EXPECT_FALSE(sbsMp3URL(item)) << text;
    }
}

}  // namespace
