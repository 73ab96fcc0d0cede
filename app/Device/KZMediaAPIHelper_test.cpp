/*
 * Checks the source identifiers, the number-to-text lookups and the hub download path against
 * literal expected texts. The identifier and path tests loop over local case tables, and the path
 * test builds each item from a property dictionary first.
 */
#include "app/Device/KZMediaAPIHelper.h"

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"

TEST(KZMediaAPIHelperTest, SourceIDOfAFileSizeAndName) {
    // The second row uses the largest 64-bit size, so a narrowing of the type would show, and a
    // name with a space and capitals that must come through unchanged. The last two rows each
    // break one precondition.
    const struct {
        std::uint64_t size;
        const char* name;
        std::optional<std::string> expected;
    } cases[] = {
        {512, "clip.mp4", "dnl://512/clip.mp4"},
        {18446744073709551615ull, "my movie.MKV", "dnl://18446744073709551615/my movie.MKV"},
        {0, "clip.mp4", std::nullopt},
        {512, "", std::nullopt},
    };
    for (const auto& test : cases) EXPECT_EQ(KZMediaAPIHelper::sourceIDForFileSize(test.size, test.name), test.expected);
}

TEST(KZMediaAPIHelperTest, FormatNamesOfContainerTypesAndSingleCodecBits) {
    EXPECT_EQ(KZMediaAPIHelper::hubFileFormatForKZContainerFileType(1), "mp4");
    EXPECT_EQ(KZMediaAPIHelper::hubFileFormatForKZContainerFileType(8), "ts");
    EXPECT_EQ(KZMediaAPIHelper::hubFileFormatForKZContainerFileType(14), "mpg");
    // 11 lies between valid types, so this covers a gap in the table and not its end.
    EXPECT_EQ(KZMediaAPIHelper::hubFileFormatForKZContainerFileType(11), std::nullopt);
    EXPECT_EQ(KZMediaAPIHelper::hubVideoFormatForKZVideoCodec(0x1), "h264");
    EXPECT_EQ(KZMediaAPIHelper::hubVideoFormatForKZVideoCodec(0x10000), "mpeg");
    EXPECT_EQ(KZMediaAPIHelper::hubVideoFormatForKZVideoCodec(0x3), std::nullopt) << "two codecs at once";
    EXPECT_EQ(KZMediaAPIHelper::hubAudioFormatForKZAudioCodec(0x1), "aac");
    EXPECT_EQ(KZMediaAPIHelper::hubAudioFormatForKZAudioCodec(0x8000), "adpcm");
    // Zero has no codec bit set and must give none.
    EXPECT_EQ(KZMediaAPIHelper::hubAudioFormatForKZAudioCodec(0), std::nullopt);
}

TEST(KZMediaAPIHelperTest, HubDownloadPathOfAnItem) {
    // The first row takes its extension from the file name and leaves out both optional
    // parameters. The second has no file name, so container type 5 supplies "mkv", and it shows
    // the order of profile and bitrate.
    const struct {
        ValueDictionary properties;
        bool sourceQuality;
        int maximumBitrate;
        const char* expected;
    } cases[] = {
        {{{KZMediaItemPropertyPersistentID, "a b/c"}, {KZMediaItemPropertyAssetFileName, "clip.mp4"}}, false, 0,
         "/download?id=a%20b%2Fc&mediaextension=mp4"},
        {{{KZMediaItemPropertyPersistentID, "7"}, {KZMediaItemPropertyContainerFileType, 5}}, true, 1900,
         "/download?id=7&mediaextension=mkv&profile=src&max_bitrate=1900"},
        // A file name cannot add parameters of its own to the path.
        {{{KZMediaItemPropertyPersistentID, "7"}, {KZMediaItemPropertyAssetFileName, "x.mp4&id=8#"}}, false, 0,
         "/download?id=7&mediaextension=mp4%26id%3D8%23"},
    };
    for (const auto& test : cases) {
        // All rows share one EXPECT line; the trace tells which of them failed.
        SCOPED_TRACE(test.expected);
        auto item = KZMediaItem::mediaItemWithProperties(test.properties);
        EXPECT_EQ(KZMediaAPIHelper::constructExternalPath(*item, test.sourceQuality, test.maximumBitrate), test.expected);
    }
}
