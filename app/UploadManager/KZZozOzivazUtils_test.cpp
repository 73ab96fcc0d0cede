/*
 * Compares the upload helpers' results with exact expected values, mostly through tables whose
 * rows run in one loop. Media items are built in memory from property dictionaries, and the file
 * URLs are only names, since no test creates or opens a file. The file name, source and media type
 * tests show which property wins when several are set. The URL, escape and body tests fix the
 * exact text or value a receiver gets, so a changed expectation here means a changed wire format.
 */
#include "app/UploadManager/KZZozOzivazUtils.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZFacebookDevice.h"

namespace {

// The item has just the properties a case lists, so a key left out of the table exercises the
// fallback for a missing value.
KZMediaItemPtr item(ValueDictionary properties) { return KZMediaItem::mediaItemWithProperties(properties); }

// Takes the characters as they are, without a closing zero and without checking them, so malformed
// answers can be built too.
NSData answerBody(const std::string& text) { return NSData(text.begin(), text.end()); }

TEST(KZZozOzivazUtils, UploadFileNames) {
    const NSURL downloaded = NSURL::fileURLWithPath("/data/Downloads/Holiday_12.mov");
    struct Case {
        const char* name;
        ValueDictionary properties;
        std::string fileName;
    };
    // The same URL, Holiday_12.mov, gives "Holiday.mov" at location 2 but keeps its counter at
    // location 4. Song_007 shows two steps together: the empty file name falls back to the URL,
    // "_007" goes, and the missing extension becomes ".mp4". "_1.m4a" keeps its counter, as
    // nothing would be left before the extension.
    const std::vector<Case> cases = {
        {"camera roll: the asset file name", {{KZMediaItemPropertyLocalFileLocation, 8}, {KZMediaItemPropertyAssetFileName, "IMG_0001.MOV"},
                                              {KZMediaItemPropertyAssetURL, downloaded}}, "IMG_0001.MOV"},
        {"downloads with a file name", {{KZMediaItemPropertyLocalFileLocation, 2}, {KZMediaItemPropertyAssetFileName, "Clip_3.mp4"},
                                         {KZMediaItemPropertyAssetURL, downloaded}}, "Clip_3.mp4"},
        {"downloads: the counter goes", {{KZMediaItemPropertyLocalFileLocation, 2}, {KZMediaItemPropertyAssetURL, downloaded}}, "Holiday.mov"},
        {"downloads: an empty file name", {{KZMediaItemPropertyLocalFileLocation, 2}, {KZMediaItemPropertyAssetFileName, ""},
                                            {KZMediaItemPropertyAssetURL, NSURL::fileURLWithPath("/d/Song_007")}}, "Song.mp4"},
        {"downloads: the first character stays", {{KZMediaItemPropertyLocalFileLocation, 2},
                                                   {KZMediaItemPropertyAssetURL, NSURL::fileURLWithPath("/d/_1.m4a")}}, "_1.m4a"},
        {"downloads: a digit-only tail is no counter without _", {{KZMediaItemPropertyLocalFileLocation, 2},
                                                                  {KZMediaItemPropertyAssetURL, NSURL::fileURLWithPath("/d/Take2.avi")}}, "Take2.avi"},
        {"elsewhere: the URL's name, counter kept", {{KZMediaItemPropertyLocalFileLocation, 4}, {KZMediaItemPropertyAssetURL, downloaded}},
         "Holiday_12.mov"},
        {"no extension: .mp4", {{KZMediaItemPropertyAssetFileName, "Recording"}}, "Recording.mp4"},
        {"unsafe characters become spaces", {{KZMediaItemPropertyAssetFileName, "a/b\\c:d*e?f<g>h|i\"j.mkv"}}, "a b c d e f g h i j.mkv"},
    };
    for (const auto& c : cases) EXPECT_EQ(KZZozOzivazUtils::uploadFileNameForMediaItem(*item(c.properties)), c.fileName) << c.name;
}

TEST(KZZozOzivazUtils, Sources) {
    struct Case {
        ValueDictionary properties;
        std::optional<std::string> source;
    };
    // The rows fix an order of precedence. A media source beats the origin, and an "ioscam"
    // persistent id beats origin 64. Group names count only without an origin: liked videos alone
    // give "facebook_liked", but with origin 1 they give none.
    const std::vector<Case> cases = {
        {{{KZMediaItemPropertyMediaSource, "dropbox"}, {KZMediaItemPropertyLocalFileOrigin, 64}}, "dropbox"},
        {{{KZMediaItemPropertyLocalFileOrigin, 64}}, "facebook_shared"},
        {{{KZMediaItemPropertyLocalFileOrigin, 32}}, "facebook_liked"},
        {{{KZMediaItemPropertyLocalFileOrigin, 2}}, "facebook"},
        {{{KZMediaItemPropertyLocalFileOrigin, 1}, {KZMediaItemPropertyGlobalPersistentID, "fb://v/1"}}, "facebook"},
        {{{KZMediaItemPropertyLocalFileOrigin, 1}}, std::nullopt},
        {{{KZMediaItemPropertyGroupNames, ValueArray{KZFacebookMediaGroupLikedVideos}}}, "facebook_liked"},
        {{{KZMediaItemPropertyGroupNames, ValueArray{KZFacebookMediaGroupSharedVideos}}}, "facebook_shared"},
        {{{KZMediaItemPropertyGroupNames, ValueArray{KZFacebookMediaGroupUploadedVideos}}}, "facebook"},
        {{{KZMediaItemPropertyLocalFileOrigin, 1}, {KZMediaItemPropertyGroupNames, ValueArray{KZFacebookMediaGroupLikedVideos}}},
         std::nullopt},
        {{{KZMediaItemPropertyLocalFileOrigin, 64}, {KZMediaItemPropertyGlobalPersistentID, "ioscam://a/1"}}, "ios_camera"},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KZZozOzivazUtils::sourceForMediaItem(*item(c.properties)), c.source) << Value(c.properties);
}

TEST(KZZozOzivazUtils, MediaTypes) {
    // The type is a set of bits, so rows may combine them: 0x10400 is 0x10000, alone a photo, plus
    // 0x400, and comes out as "video". Zero and the unmatched bit 0x20000 give no name instead of
    // a default.
    const std::vector<std::pair<std::int64_t, std::optional<std::string>>> cases = {
        {1, "audio"}, {0x101, "audio"}, {0x200, "video"}, {0x10000, "photo"}, {0x10400, "video"}, {0, std::nullopt}, {0x20000, std::nullopt},
    };
    for (const auto& [type, name] : cases)
        EXPECT_EQ(KZZozOzivazUtils::hubMediaTypeForItemMediaType(*item({{KZMediaItemPropertyMediaType, type}})), name) << type;
}

TEST(KZZozOzivazUtils, UploadIDOfAnAnswer) {
    EXPECT_EQ(KZZozOzivazUtils::uploadIDFromResponseData(answerBody(R"({"upload_id":"u-1"})")), "u-1");
    EXPECT_EQ(KZZozOzivazUtils::uploadIDFromResponseData(answerBody("{}")), std::nullopt);
    // Text that is not JSON, such as an error page, and the empty data below must end as none,
    // just like an object without the key.
    EXPECT_EQ(KZZozOzivazUtils::uploadIDFromResponseData(answerBody("<html>")), std::nullopt);
    EXPECT_EQ(KZZozOzivazUtils::uploadIDFromResponseData({}), std::nullopt);
}

TEST(KZZozOzivazUtils, RequestURLs) {
    // The two bases differ in scheme, port and path, so the expected texts show what is kept: most
    // requests extend the base path, while the cancel notice replaces "/webapi/media_files" by
    // "/v1/media_files". The chunk offset 5368709120 is 5 GiB, and cut to 32 bits it would read
    // 1073741824.
    const NSURL cloud = NSURL::URLWithString("https://media.example.test/v1/media_files");
    const NSURL hub = NSURL::URLWithString("http://127.0.0.1:8080/webapi/media_files");
    const std::vector<std::pair<NSURL, std::string>> cases = {
        {KZZozOzivazUtils::initURL(hub, false, false), "http://127.0.0.1:8080/webapi/media_files/init?chunked=true"},
        {KZZozOzivazUtils::initURL(hub, true, false), "http://127.0.0.1:8080/webapi/media_files/init?chunked=true&multiple=true"},
        {KZZozOzivazUtils::initURL(cloud, true, true), "https://media.example.test/v1/media_files?chunked=true&multiple=true"},
        {KZZozOzivazUtils::thumbnailURL(hub, "u-1", "image.jpg"), "http://127.0.0.1:8080/webapi/media_files/images?upload_id=u-1&name=image.jpg"},
        {KZZozOzivazUtils::chunkURL(hub, "u-1", 5368709120), "http://127.0.0.1:8080/webapi/media_files?upload_id=u-1&offset=5368709120"},
        {KZZozOzivazUtils::commitURL(hub, "u-1"), "http://127.0.0.1:8080/webapi/media_files/commit?upload_id=u-1"},
        {KZZozOzivazUtils::uploadStatusURL(hub, "u-1"), "http://127.0.0.1:8080/webapi/media_files/upload_status?upload_id=u-1"},
        // An id the receiver made up stays one query value.
        {KZZozOzivazUtils::commitURL(hub, "a&offset=0/../x#y"), "http://127.0.0.1:8080/webapi/media_files/commit?upload_id=a%26offset%3D0%2F..%2Fx%23y"},
        // The cancel notice keeps the upload's scheme: the cloud's goes over TLS.
        {KZZozOzivazUtils::cancelNoticeURL(cloud, "u-1"), "https://media.example.test/v1/media_files?upload_id=u-1"},
        {KZZozOzivazUtils::cancelNoticeURL(hub, "u 1"), "http://127.0.0.1:8080/v1/media_files?upload_id=u%201"},
    };
    for (const auto& [url, text] : cases) EXPECT_EQ(url.absoluteString(), text);
}

TEST(KZZozOzivazUtils, CommitFileNameEscapes) {
    // Brackets and the exclamation mark are escaped as well, which many URL encoders leave alone.
    EXPECT_EQ(KZZozOzivazUtils::percentEscapedFileName("My Film (2024)!.mp4"), "My%20Film%20%282024%29%21.mp4");
    EXPECT_EQ(KZZozOzivazUtils::percentEscapedFileName("a;b:c@d&e=f+g$h,i/j?k%l#m[n]o*p'q~r_s-t.u"),
              "a%3Bb%3Ac%40d%26e%3Df%2Bg%24h%2Ci%2Fj%3Fk%25l%23m%5Bn%5Do%2Ap%27q~r_s-t.u");
    // The accented letter is two bytes in UTF-8, C3 A9, and each byte gets its own escape. The
    // test relies on this source being read as UTF-8.
    EXPECT_EQ(KZZozOzivazUtils::percentEscapedFileName("Café.mov"), "Caf%C3%A9.mov");
}

TEST(KZZozOzivazUtils, CancelNoticeBody) {
    // The reason is a list even with a single entry, and the status code stays a number, not text.
    EXPECT_EQ(Value(KZZozOzivazUtils::cancelNoticeBody("unhandled_error_response", "chunk", 500)),
              Value(ValueDictionary{{"reason", ValueArray{"unhandled_error_response"}},
                                    {"reason_api", "chunk"},
                                    {"reason_http_status_code", 500}}));
}

}  // namespace
