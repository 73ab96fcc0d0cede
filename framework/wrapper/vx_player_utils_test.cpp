// Engine claims over the app's information dictionary, the framework handler's choice of URLs, the
// preference table and its user-defaults keys, clip-info titles and the foundation additions.
#include "framework/wrapper/vx_player_utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/wrapper/vx_media_handler_vortane.h"
#include "framework/wrapper/vx_ns_additions.h"
#include "framework/wrapper/vx_preference_storage.h"
#include "framework/wrapper/vx_view_additions.h"
#include "platform/uikit/ui_view_controller.h"
#include "tests/support/loopback_http_peer.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/temporary_home.h"

namespace {

// With no MIME type given, the item carries none at all, so the URL alone has to decide in the
// cases that leave it out.
VXMetaURLPtr Item(const std::string& url, std::optional<std::string> mime = std::nullopt)
{
    return VXMetaURL::initWithURLString(url, mime);
}

TEST(VXPlayerUtilsTest, TheFrameworkPlaysWhatItsEngineClaimsAndTheOtherPlayerDoesNot)
{
    // The two answers are kept apart because the framework's handler may refuse a URL that the
    // engine's declaration claims.
    struct Case {
        std::string url;
        std::optional<std::string> mime;
        bool claimed;  // by the engine's declaration
        bool opened;   // by the framework's handler
    };
    // A mediaextension query counts when kdvb ends the URL. With "&x=1" after it the same address
    // is neither claimed nor opened.
    const Case cases[] = {
        {"file:///m/clip.kd", std::nullopt, true, true},
        {"file:///m/clip.KD", "text/plain", true, true},           // generic type: the extension counts
        {"file:///m/clip.kd", "audio/mpeg", false, false},         // a type of its own decides at once
        {"file:///m/clip.mov", "video/quicktime", true, false},    // claimed, but the other player's
        {"file:///m/clip.3gp", std::nullopt, false, false},        // not claimed
        {"file:///m/clip.3gp", "application/vnd.tq-kaldor", true, false},
        {"https://h/clip.kd", std::nullopt, true, false},          // https is never the framework's
        {"rtsp://h/clip.mp4", std::nullopt, true, false},          // only the other engine's extension
        {"rtsp://h/live", std::nullopt, true, true},
        {"rtspt://h/live", std::nullopt, true, true},
        {"http://h/get?mediaextension=kdvb", std::nullopt, true, true},
        {"http://h/get?mediaextension=kdvb&x=1", std::nullopt, false, false},
        {"ftp://h/clip.bin", std::nullopt, false, false},
    };
    // Both questions go to the same item, so where the answers differ, as for clip.mov with true
    // and false, the handler alone makes the difference.
    for (const Case& c : cases) {
        const auto item = Item(c.url, c.mime);
        EXPECT_EQ(VXPlayerUtils::infoPlistForEngine("Vortane", item.get()), c.claimed) << c.url;
        EXPECT_EQ(VXMediaHandlerVortane::classCanOpen(*item), c.opened) << c.url;
    }
    // A null item is claimed by nobody and must not be dereferenced.
    EXPECT_FALSE(VXPlayerUtils::infoPlistForEngine("Vortane", nullptr));
}

TEST(VXPlayerUtilsTest, MimeGuessesAndMediaFiles)
{
    EXPECT_FALSE(VXPlayerUtils::guessMIMETypeForURL(NSURL::URLWithString("file:///a/b.kd")).has_value());
    // The second argument matters for .kd: without it there is no guess, with true the engine's
    // own type comes back. The .wma_2 extension has a type even when it is false.
    EXPECT_EQ(VXPlayerUtils::guessMIMETypeForURL(NSURL::URLWithString("file:///a/b.kd"), true),
              "application/vnd.tq-kaldor");
    EXPECT_EQ(VXPlayerUtils::guessMIMETypeForURL(NSURL::URLWithString("file:///a/b.wma_2"), false), "audio/x-ms-wma");
    EXPECT_FALSE(VXPlayerUtils::guessMIMETypeForURL(NSURL::URLWithString("file:///a/b.html")).has_value());
    EXPECT_TRUE(VXPlayerUtils::isGenericMimeType(std::string("application/octet-stream")));
    // A missing type is not a generic one, so callers have to handle "no type" separately.
    EXPECT_FALSE(VXPlayerUtils::isGenericMimeType(std::nullopt));

    const auto folder = processTemporaryPath("vx_utils");
    // An output stream does not create missing folders, so this has to come before the first
    // write.
    std::filesystem::create_directories(folder);
    // The fourth byte decides after ".KD": F and S pass, X does not. The three bytes ".ew" are
    // enough by themselves, while the two bytes ".e" are too few.
    const std::pair<std::string, bool> files[] = {{".KDF....", true}, {".KDS", true}, {".ew", true},
                                                  {".e", false},      {".KDX", false}};
    for (const auto& [bytes, media] : files) {
        const auto path = folder / "file";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the next line reads it. Opening also truncates, so ".ew" is not followed
        // by leftovers of the longer text from the round before.
        std::ofstream(path, std::ios::binary) << bytes;
        EXPECT_EQ(VXPlayerUtils::isMediaContentFileAtPath(path.string()), media) << bytes;
    }
    // A file that cannot be opened gives plain false, not an exception.
    EXPECT_FALSE(VXPlayerUtils::isMediaContentFileAtPath((folder / "missing").string()));
    std::filesystem::remove_all(folder);
}

TEST(VXPlayerUtilsTest, ClipInfoTitlesAndHurlTargets)
{
    // The text after the prefix is cut at each bar into four pieces. "title=News" and "artist=
    // Someone" become entries with upper-case keys and the leading space gone; the piece without
    // an equals sign and the one with an empty value are dropped, which leaves two.
    const auto details = VXPlayerUtils::extractRadioDetailsFromClipInfoTitle(
        std::string("ClipInfo:title=News|artist= Someone|no equals sign|album="));
    // Stops the test here when there is no value, because the lines below dereference it.
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->size(), 2u);
    EXPECT_EQ(*details->at("TITLE").asString(), "News");
    EXPECT_EQ(*details->at("ARTIST").asString(), "Someone");
    // Without the ClipInfo prefix the answer is no dictionary at all, which differs from an empty
    // one.
    EXPECT_FALSE(VXPlayerUtils::extractRadioDetailsFromClipInfoTitle(std::string("News")).has_value());
    EXPECT_TRUE(VXPlayerUtils::isExternalHurlTarget("_exweb"));
    // Target names are compared with regard to case.
    EXPECT_FALSE(VXPlayerUtils::isExternalHurlTarget("_EXWEB"));
}

TEST(VXPreferenceStorageTest, KeysDefaultsAndStoredTexts)
{
    TemporaryHome home("vx_preferences");
    // Most of the difference between keys is the product: 71 has one and gets it as a prefix
    // before the backslash, 94 has none and is stored under its bare name.
    EXPECT_EQ(VXPreferenceStorage::getDefaultsKeyFromTQPrefID(71), "Mirovo\\CurrentPlaylist");
    EXPECT_EQ(VXPreferenceStorage::getDefaultsKeyFromTQPrefID(94), "ComponentsRegistered");
    // An ID can lack a defaults key altogether, and then there is no text to store under.
    EXPECT_FALSE(VXPreferenceStorage::getDefaultsKeyFromTQPrefID(41).has_value());
    EXPECT_FALSE(VXPreferenceStorage::getDefaultsKeyFromTQPrefID(0).has_value());
    EXPECT_EQ(VXPreferenceStorage::getPreferenceIDForTQKey("bandwidth"), 112);
    EXPECT_EQ(VXPreferenceStorage::getDefaultsKeyForKDAKey("Bandwidth"), "KaldorSDK\\Bandwidth");
    // Product names are matched with regard to case, and 0 is the answer for a name that is not
    // found.
    EXPECT_EQ(VXPreferenceStorage::getProductByName("TessolanShared"), 3);
    EXPECT_EQ(VXPreferenceStorage::getProductByName("tessolanshared"), 0);
    VXPrefInfo record{};
    ASSERT_TRUE(VXPreferenceStorage::forPreferenceID(94, &record));
    EXPECT_EQ(record.flag, 0);
    EXPECT_EQ(record.product, VXPrefNoProduct);

    auto defaults = NSUserDefaults::standardUserDefaults();
    // The value comes before the ID: this stores 7 under preference 42. The integer is kept as
    // text, which is why the next line reads it with asString.
    setIntegerForTQPrefID(*defaults, 7, 42);
    EXPECT_EQ(*defaults->objectForKey("Mirovo\\HurlErr").asString(), "7");
    setObjectForTQPrefID(*defaults, Value("list"), 71);
    EXPECT_EQ(stringForTQPrefID(*defaults, 71), "list");
    // Looking up by name leads to the same stored entry as looking up by ID 71.
    EXPECT_EQ(stringForTQKey(*defaults, "currentplaylist"), "list");
    // Preference 41 has no defaults key, so the write is dropped without an error and the read
    // below finds nothing.
    setObjectForTQPrefID(*defaults, Value("lost"), 41);
    EXPECT_FALSE(stringForTQPrefID(*defaults, 41).has_value());
    removeObjectForTQPrefID(*defaults, 71);
    EXPECT_FALSE(stringForTQPrefID(*defaults, 71).has_value());

    // Registered only now, after 42 was given the value 7, so that the test can tell filling a gap
    // from overwriting a held value.
    VXPreferenceStorage::registerDefaults();
    EXPECT_EQ(stringForTQPrefID(*defaults, 112), "57600");
    EXPECT_EQ(stringForTQPrefID(*defaults, 69), "NO");
    EXPECT_EQ(stringForTQPrefID(*defaults, 42), "7");  // held already: not replaced
    EXPECT_FALSE(stringForTQPrefID(*defaults, 102).has_value());  // no product: not registered
}

TEST(VXViewAdditionsTest, AViewsControllerIsTheFirstUpItsResponderChain)
{
    auto controller = std::make_shared<UIViewController>();
    auto middle = std::make_shared<UIView>();
    auto inner = std::make_shared<UIView>();
    // The views are nested two deep, so the walk from the inner one has to pass a view without a
    // controller before it reaches the answer.
    controller->view()->addSubview(middle);
    middle->addSubview(inner);
    EXPECT_EQ(firstAvailableUIViewController(*inner), controller);
    EXPECT_EQ(firstAvailableUIViewController(*controller->view()), controller);
    // A view outside any hierarchy has a chain that ends at once, and the answer is null.
    EXPECT_EQ(firstAvailableUIViewController(UIView()), nullptr);
}

TEST(VXNSAdditionsTest, UserStringsQueriesVersionsAndTexts)
{
    // A lone word is completed to a whole host name, a host with a dot only gains the scheme, and
    // text that has a scheme stays as typed.
    EXPECT_EQ(URLWithUserString(std::string("mirovo"))->absoluteString(), "http://www.mirovo.com");
    EXPECT_EQ(URLWithUserString(std::string("host.test/a"))->absoluteString(), "http://host.test/a");
    EXPECT_EQ(URLWithUserString(std::string("rtsp://h/s"))->absoluteString(), "rtsp://h/s");
    EXPECT_FALSE(URLWithUserString(std::nullopt).has_value());

    // Each pair is split at its first equals sign, so "b=x=y" gives b the value "x=y".
    const auto query = parseQueryString(NSURL::URLWithString("http://h/p?a=1&b=x=y"));
    ASSERT_TRUE(query.has_value());
    EXPECT_EQ(*query->at("a").asString(), "1");
    EXPECT_EQ(*query->at("b").asString(), "x=y");
    // A URL without a query gives no dictionary, not an empty one.
    EXPECT_FALSE(parseQueryString(NSURL::URLWithString("http://h/p")).has_value());
    EXPECT_TRUE(isContextURL(NSURL::URLWithString("http://h/p?kztarget=_kzcontextwin")));

    // The third part decides here, 1 against 0, and the 999 after it no longer counts.
    EXPECT_EQ(compareVortaneVersionString("12.0.1", "12.0.0.999"), 1);
    // The comparison ends with the shorter version, so 0 means equal as far as both go, not the
    // same text.
    EXPECT_EQ(compareVortaneVersionString("1.2", "1.2.3"), 0);
    EXPECT_EQ(compareVortaneVersionString("1.10", "1.11"), -1);
    int parts[4] = {};
    // All four parts are required: this text fills the array up to 1500, while "6.0.12" below is
    // refused.
    EXPECT_TRUE(containsVortaneVersion("6.0.12.1500", &parts[0], &parts[1], &parts[2], &parts[3]));
    EXPECT_EQ(parts[3], 1500);
    EXPECT_FALSE(containsVortaneVersion("6.0.12", &parts[0], &parts[1], &parts[2], &parts[3]));

    // The high byte gives the major number and the two low digits one part each: 0x0235 is 02, 3,
    // 5 and 0x1234 is 12, 3, 4.
    EXPECT_EQ(stringWithBCDVersion(0x0235), "2.3.5");
    EXPECT_EQ(stringWithBCDVersion(0x1234), "12.3.4");
    // The limits are exclusive: 2048 still shows as bytes, and one more switches to whole
    // kilobytes, 2049 / 1024 = 2. In the same way 2097153 is 2 * 1024 * 1024 + 1.
    EXPECT_EQ(stringWithBytesDisplayForInt(2048), "2048 bytes");
    EXPECT_EQ(stringWithBytesDisplayForInt(2049), "2 KB");
    EXPECT_EQ(stringWithBytesDisplayForInt(2097153), "2 MB");
    EXPECT_EQ(stringOfHexWithData({0x41, 0x0A}, false), "410A");
    // With true, every byte takes five columns: a space, its character, a space and two hex
    // digits. A line feed cannot be printed, so its character column is blank.
    EXPECT_EQ(stringOfHexWithData({0x41, 0x0A}, true), " A 41   0A");
    EXPECT_EQ(stringWithUnknownEncodingData({'C', 'a', 'f', 0xC3, 0xA9}), "Caf\xC3\xA9");
    // E9 80 is a cut-off UTF-8 sequence, so the whole text is read as windows-1252 instead, where
    // E9 is an accented e and 80 the euro sign. The line above is valid UTF-8 and is kept.
    EXPECT_EQ(stringWithUnknownEncodingData({'C', 'a', 'f', 0xE9, 0x80}), "Caf\xC3\xA9\xE2\x82\xAC");
    // Characters outside ASCII and control characters turn into decimal references: U+00E9 is 233
    // and the line feed 10.
    EXPECT_EQ(stringWithUCS2Representation("a\xC3\xA9\n"), "a&#233;&#10;");
    // Pascal and C strings in a named encoding.
    const uint8_t pascalCafe[] = {4, 'C', 'a', 'f', 0x8E};
    // The leading 4 is the length, so no terminating zero is needed; 0x8E is the accented e in Mac
    // Roman.
    EXPECT_EQ(stringWithPascalString(pascalCafe, "macintosh"), std::optional<std::string>("Caf\xC3\xA9"));
    EXPECT_EQ(stringWithCString("Caf\xE9", "windows-1252"), std::optional<std::string>("Caf\xC3\xA9"));
    EXPECT_FALSE(stringWithCString("a", "no-such-encoding").has_value());
    // One length byte and up to 255 characters make 256. The 9 is there to be overwritten.
    uint8_t pascal[256] = {9};
    EXPECT_TRUE(getPascalString("Caf\xC3\xA9", pascal, "windows-1252"));
    // The accented e shrinks from two UTF-8 bytes to one, so the length is 4. The literal is split
    // because a "C" directly after \x04 would be read as another hex digit.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pascal), 5), "\x04" "Caf\xE9");
    EXPECT_FALSE(getPascalString("\xE2\x82\xAC", pascal, "ISO-8859-1"));  // no euro sign in Latin 1
    // A failed conversion sets the length to zero, so the text of the call before cannot be taken
    // for a result.
    EXPECT_EQ(pascal[0], 0);
    // One character more than a length byte can count.
    EXPECT_FALSE(getPascalString(std::string(256, 'a'), pascal, "windows-1252"));
    EXPECT_EQ(stringByTrimmingWhitespace(" \t a b\r\n"), "a b");
    // A carriage return with its line feed becomes one newline, not two.
    EXPECT_EQ(stringByNormalizingReturns("a\r\nb\rc"), "a\nb\nc");
    EXPECT_EQ(displayPathOrURL("file:///a%20b/c.kd"), "/a b/c.kd");
    EXPECT_EQ(displayTitle(NSURL::URLWithString("http://h/")), "");
}

TEST(VXNSAdditionsTest, TheTemporaryFolderIsPrivateAndLocalCopiesStayInside)
{
    const std::string folder = VXTemporaryDirectory();
    // A second call has to give the same folder, as the paths compared below are built from the
    // first answer.
    EXPECT_EQ(VXTemporaryDirectory(), folder);
    EXPECT_NE(std::filesystem::path(folder).filename().string().find("Mirovo"), std::string::npos);
    const auto permissions = std::filesystem::status(folder).permissions();
    // The mask leaves out the set-ID and sticky bits; what remains must be read, write and search
    // for the owner and nothing for anyone else.
    EXPECT_EQ(permissions & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    const NSURL file = NSURL::fileURLWithPath("/some/file.kd");
    // A file URL is already local and comes back unchanged, without a copy.
    EXPECT_EQ(localURLforURL(file), file);
    // A served text is written under the URL's last component, a plain name, inside the folder;
    // any other name gives no file at all.
    LoopbackHTTPPeer peer;
    peer.setResponse(200, "#EXTM3U\nclip.kd\n");
    const auto local = localURLforURL(NSURL::URLWithString(peer.urlFor("/lists/radio.m3u")));
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->path(), folder + "/radio.m3u");
    std::ifstream written(local->path());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "#EXTM3U\nclip.kd\n");
    // Counted after radio.m3u was written, so a change in the number can only come from the
    // refused names.
    const auto before = std::distance(std::filesystem::directory_iterator(folder), {});
    // The last path is ".." once its escapes are decoded, so the name has to be checked after
    // decoding.
    for (const char* path : {"/", "/lists/..", "/lists/.", "/a/%2E%2E"})
        EXPECT_FALSE(localURLforURL(NSURL::URLWithString(peer.urlFor(path))).has_value()) << path;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), before);
    // Escaped slashes end in their last plain name, still inside.
    const auto escaped = localURLforURL(NSURL::URLWithString(peer.urlFor("/a/..%2F..%2Fescaped")));
    ASSERT_TRUE(escaped.has_value());
    EXPECT_EQ(escaped->path(), folder + "/escaped");
}

}  // namespace
