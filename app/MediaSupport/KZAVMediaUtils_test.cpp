/*
 * Pins the lookup tables between file extensions, container type numbers and the sets of supported
 * extensions. The numbers are written out literally, so renumbering a type fails here.
 */
#include "app/MediaSupport/KZAVMediaUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(KZAVMediaUtils, ContainerTypeLookupLowerCasesAndDefaultsToZero) {
    struct Case { const char* extension; int type; };
    for (const Case& c : {Case{"MP4", 1}, Case{"Mp4", 1}, Case{"m4v", 1}, Case{"mov", 2}, Case{"xvid", 3},
                          Case{"avi", 4}, Case{"MKV", 5}, Case{"flv", 6}, Case{"mp3", 7}, Case{"tw", 9},
                          Case{"wmv", 10}, Case{"webm", 12}, Case{"mpv", 13}, Case{"m4a", 0}, Case{"", 0}})
        EXPECT_EQ(KZAVMediaUtils::containerTypeFromFileExtension(c.extension), c.type) << c.extension;
}

TEST(KZAVMediaUtils, ExtensionOfAContainerTypeMapsBack) {
    // The round trip starts from the number because several extensions share one: both mp4 and m4v
    // give 1, and only one of them can come back.
    for (int type : {1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 13}) {
        auto extension = KZAVMediaUtils::fileExtensionFromContainerType(type);
        ASSERT_TRUE(extension) << type;
        EXPECT_EQ(KZAVMediaUtils::containerTypeFromFileExtension(*extension), type);
    }
    EXPECT_FALSE(KZAVMediaUtils::fileExtensionFromContainerType(8));
    EXPECT_FALSE(KZAVMediaUtils::fileExtensionFromContainerType(0));
}

TEST(KZAVMediaUtils, ItemContainerTypeWinsOverTheExtension) {
    // A nonzero type on the item is kept even against a different extension; zero counts as not
    // known and lets the extension decide.
    EXPECT_EQ(KZAVMediaUtils::containerTypeFromMediaItem(4, "mp4"), 4);
    EXPECT_EQ(KZAVMediaUtils::containerTypeFromMediaItem(0, "mp4"), 1);
}

TEST(KZAVMediaUtils, UnionListsCountSharedExtensionsOnce) {
    EXPECT_EQ(KZAVMediaUtils::supportedMediaFileExtensionsAVFoundation().size(), 19u);  // m3u8 in both lists
    EXPECT_EQ(KZAVMediaUtils::supportedMediaFileExtensionsAVFoundation().count("m3u8"), 1u);
    // The sum of 34 holds only while the three groups share no extension.
    EXPECT_EQ(KZAVMediaUtils::supportedMediaFileExtensions().size(), 19u + 11u + 4u);
    EXPECT_TRUE(KZAVMediaUtils::supportedVideoFileExtensions().count("mkv"));
    EXPECT_TRUE(KZAVMediaUtils::supportedAudioFileExtensions().count("wav"));
    EXPECT_FALSE(KZAVMediaUtils::supportedMediaFileExtensions().count("txt"));
    EXPECT_TRUE(KZAVMediaUtils::supportedAudioFileExtensionsFFmpeg().empty());
}

}  // namespace
