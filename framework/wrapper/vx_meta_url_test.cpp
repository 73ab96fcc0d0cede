// Meta URLs: properties, the stop position, archives, and the M3U, PLS and ewm texts read by the
// cases that matter and written back.
#include "framework/wrapper/vx_meta_url.h"

#include <gtest/gtest.h>


namespace {

TEST(VXMetaURLTest, PropertiesAndTheStopPosition)
{
    // The upper case extension and the query are there on purpose: the extension must keep its
    // case and leave out ?x=1.
    auto item = VXMetaURL::metaURLWithURL(NSURL::URLWithString("http://host/a/clip.KD?x=1"), std::string("video/x"));
    EXPECT_EQ(item->absoluteString(), "http://host/a/clip.KD?x=1");
    EXPECT_EQ(item->extension(), "KD");
    EXPECT_EQ(item->scheme(), "http");
    EXPECT_EQ(item->mimeType(), "video/x");
    EXPECT_EQ(item->title(), "");
    item->setLastStoppedAtTime(42.5);
    // Set after the time, so the checks below fail if writing the track loses the 42.5 stored
    // beside it.
    item->setLastOpenedIndex(3);
    EXPECT_EQ(item->lastStoppedAtTime(), 42.5);
    EXPECT_EQ(item->lastOpenedIndex(), 3);
    item->setDidPlayThisShuffleIteration(true);
    // Reads the raw value as well, to pin the stored form as the text 1 and not a number or a
    // boolean.
    EXPECT_EQ(*item->objectForKey(kMetaURLDidPlayThisShuffleIteration).asString(), "1");
    EXPECT_TRUE(item->didPlayThisShuffleIteration());
    item->setObject(Value(), kMetaURLMIMETypeKey);
    EXPECT_FALSE(item->mimeType().has_value());
    // An item made from no URL is still a usable object: it answers none for the URL and an empty
    // string for the text.
    EXPECT_FALSE(VXMetaURL::metaURLWithURL(std::nullopt)->URL().has_value());
    EXPECT_EQ(VXMetaURL::metaURLWithURL(std::nullopt)->absoluteString(), "");
    // Equality is identity: a copy is another item.
    EXPECT_NE(item->copy(), item);
    EXPECT_EQ(item->copy()->properties(), item->properties());
}

TEST(VXMetaURLTest, AnArchiveRoundTripKeepsEveryProperty)
{
    auto item = VXMetaURL::initWithURLString("file:///media/clip.kd");
    item->setTitle(std::string("Clip"));
    item->setDuration(12.5);
    item->setLastStoppedAtTime(3.0);
    NSCoder coder;
    item->encodeWithCoder(coder);
    auto back = VXMetaURL::initWithCoder(coder);
    EXPECT_EQ(back->properties(), item->properties());
    // And through the user defaults' array of property dictionaries.
    const ValueArray stored = VXMetaURL::arrayOfPropertiesWithMetaURLArray({item, back});
    const VXMetaURLArray read = VXMetaURL::metaURLArrayWithArrayOfProperties(stored);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1]->title(), "Clip");
    EXPECT_EQ(read[1]->duration(), 12.5);
}

TEST(VXMetaURLTest, M3UReading)
{
    struct Case {
        std::string text;
        std::vector<std::tuple<std::string, std::string, double>> items;  // URL, title, duration
    };
    // The rows cover, in order: a relative entry; CRLF line ends, with a second tag in lower case
    // replacing the first; a length of -1 read as 0; a comment, a blank line and a closing tag
    // without an entry, which adds no item; and a tag without a number, which is ignored while its
    // entry is kept.
    const Case cases[] = {
        {"#EXTM3U\n#EXTINF:185,Song\nsong.mp3\n", {{"file:///lists/song.mp3", "Song", 185}}},
        {"#EXTINF:10,First\r\n#extinf:20,Second\r\n/abs/b.kd\r\n", {{"file:///abs/b.kd", "Second", 20}}},
        {"#EXTINF:-1,Radio\nhttp://radio.test/live\n", {{"http://radio.test/live", "Radio", 0}}},
        {"# comment\n\nplain.kd\n#EXTINF:5,Last\n", {{"file:///lists/plain.kd", "", 0}}},
        {"#EXTINF:bad line\nx.kd\n", {{"file:///lists/x.kd", "", 0}}},
    };
    for (const Case& c : cases) {
        const auto items = VXMetaURL::arrayOfMetaURLsWithM3UString(c.text, "/lists/a.m3u");
        ASSERT_TRUE(items.has_value());
        // Stops the test on a wrong count, since the loop below indexes both lists by the expected
        // size. The text is printed to show which row failed.
        ASSERT_EQ(items->size(), c.items.size()) << c.text;
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ((*items)[i]->absoluteString(), std::get<0>(c.items[i])) << c.text;
            EXPECT_EQ((*items)[i]->title(), std::get<1>(c.items[i])) << c.text;
            EXPECT_EQ((*items)[i]->duration(), std::get<2>(c.items[i])) << c.text;
        }
    }
    // No text at all answers none, so a caller can tell it from a list that was read and found
    // empty.
    EXPECT_FALSE(VXMetaURL::arrayOfMetaURLsWithM3UString(std::nullopt, "/x.m3u").has_value());
}

TEST(VXMetaURLTest, PLSAndEWMReading)
{
    // Keys match in any letter case. The count says 2, but file2 is empty and is skipped, which
    // leaves one item.
    const auto pls = VXMetaURL::arrayOfMetaURLsWithPLSString(
        "[playlist]\nFILE1=one.kd\nTitle1=One\nlength1=61.5\nfile2=\nnumberOfEntries=2\nVersion=2\n", "/lists/p.pls");
    ASSERT_TRUE(pls.has_value());
    ASSERT_EQ(pls->size(), 1u);
    EXPECT_EQ((*pls)[0]->absoluteString(), "file:///lists/one.kd");
    EXPECT_EQ((*pls)[0]->title(), "One");
    EXPECT_EQ((*pls)[0]->duration(), 61.5);
    // Without a count the File line is not read, and the answer is an empty list, not none.
    EXPECT_TRUE(VXMetaURL::arrayOfMetaURLsWithPLSString("[playlist]\nFile1=a.kd\n", "/l/p.pls")->empty());

    // With two slashes, clip.kd stands where a host would, yet it is taken as a file beside the
    // list. Three slashes mean an absolute path, and other schemes pass through unchanged.
    const auto ewm = VXMetaURL::arrayOfMetaURLsWithEWMString(
        "# list\nfile://clip.kd\nfile:///abs/x.kd\nrtsp://host/s.kd\n\n", "/lists/my x.ewm");
    ASSERT_TRUE(ewm.has_value());
    ASSERT_EQ(ewm->size(), 3u);
    EXPECT_EQ((*ewm)[0]->absoluteString(), "file:///lists/clip.kd");
    EXPECT_EQ((*ewm)[1]->absoluteString(), "file:///abs/x.kd");
    EXPECT_EQ((*ewm)[2]->absoluteString(), "rtsp://host/s.kd");
}

TEST(VXMetaURLTest, HugeCountsAndLengthsFromAListStayBounded)
{
    // A count of two thousand million entries reads only the entries the list holds, in their order.
    const auto pls = VXMetaURL::arrayOfMetaURLsWithPLSString(
        "[playlist]\nNumberOfEntries=2000000000\nFile3=c.kd\nFile1=a.kd\nFile01=z.kd\nFile4000000000=y.kd\n"
        "Length1=1e300\n",
        "/l/p.pls");
    ASSERT_TRUE(pls.has_value());
    // File1 and File3 remain, sorted by number and not by their place in the text. The missing
    // File2 leaves no gap, File01 doesn't replace a.kd, and File4000000000 lies beyond the count.
    ASSERT_EQ(pls->size(), 2u);
    EXPECT_EQ((*pls)[0]->absoluteString(), "file:///l/a.kd");
    EXPECT_EQ((*pls)[1]->absoluteString(), "file:///l/c.kd");
    // A length beyond the written field is written as its largest value.
    const VXMetaURLArray first = {(*pls)[0]};
    EXPECT_EQ(VXMetaURL::stringWithM3UForMetaURLArray(first), "#EXTM3U\n#EXTINF:2147483647,\n/l/a.kd\n");
    EXPECT_NE(VXMetaURL::stringWithPLSForMetaURLArray(first).find("Length1=2147483647\n"), std::string::npos);

    // The M3U reader limits the length already on reading: 99999999999 is above the largest signed
    // 32-bit number, so the duration becomes 2147483647.
    const auto m3u = VXMetaURL::arrayOfMetaURLsWithM3UString("#EXTINF:99999999999,Long\nx.kd\n", "/l/a.m3u");
    ASSERT_TRUE(m3u.has_value());
    ASSERT_EQ(m3u->size(), 1u);
    EXPECT_EQ((*m3u)[0]->duration(), 2147483647);
}

TEST(VXMetaURLTest, WrittenListsReadBack)
{
    auto untitled = VXMetaURL::initWithURLString("file:///media/short%20clip.kd");
    // Less than one whole second is written as -1, the mark for an unknown length, and not as 0.
    untitled->setDuration(0.4);
    auto titled = VXMetaURL::initWithURLString("http://host/live");
    // Both formats give a title one line, so a line break in it would split the entry; the writer
    // drops it and joins the words.
    titled->setTitle(std::string("Two\nlines"));
    // Written as 185: the fraction is cut off, not rounded up to 186.
    titled->setDuration(185.9);
    const VXMetaURLArray items = {untitled, titled};

    const std::string m3u = VXMetaURL::stringWithM3UForMetaURLArray(items);
    // The file URL becomes a plain path with %20 decoded to a space, while the http URL stays
    // whole. The ewm text further down keeps the %20, as it holds URLs.
    EXPECT_EQ(m3u, "#EXTM3U\n#EXTINF:-1,\n/media/short clip.kd\n#EXTINF:185,Twolines\nhttp://host/live\n");
    const std::string pls = VXMetaURL::stringWithPLSForMetaURLArray(items);
    EXPECT_EQ(pls, "[playlist]\nFile1=/media/short clip.kd\nTitle1=\nLength1=-1\nFile2=http://host/live\n"
                   "Title2=Twolines\nLength2=185\nNumberOfEntries=2\nVersion=2\n");
    EXPECT_EQ(VXMetaURL::stringWithEWMForMetaURLArray(items), "file:///media/short%20clip.kd\nhttp://host/live\n");

    // The three formats share one set of checks, as a plain path and a URL must lead to the same
    // file. The lists pretend to lie in /x, a folder of none of the entries, so an absolute entry
    // joined to it by mistake would show.
    for (const auto& read : {VXMetaURL::arrayOfMetaURLsWithM3UString(m3u, "/x/l.m3u"),
                             VXMetaURL::arrayOfMetaURLsWithPLSString(pls, "/x/l.pls"),
                             VXMetaURL::arrayOfMetaURLsWithEWMString(
                                 VXMetaURL::stringWithEWMForMetaURLArray(items), "/x/l.ewm")}) {
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->size(), 2u);
        EXPECT_EQ((*read)[0]->URL()->path(), "/media/short clip.kd");
        EXPECT_EQ((*read)[1]->absoluteString(), "http://host/live");
    }
    // Only the whole seconds survive the round trip: 185.9 went in and 185 comes back.
    EXPECT_EQ(VXMetaURL::arrayOfMetaURLsWithPLSString(pls, "/x/l.pls")->at(1)->duration(), 185);
}

}  // namespace
