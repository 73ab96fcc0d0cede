/*
 * Checks the tag conversion from both ends: single tags, one per table row, for the exact item
 * they produce, and a mixed list for the order of formats and for the tags that must vanish.
 * Expected keys are partly spelled out and partly taken from the key constants.
 */
#include "platform/avfoundation/av_metadata_from_tags.h"

#include <gtest/gtest.h>

#include "platform/avfoundation/av_metadata_keys.h"

// Converts one tag at a time, so a row describes the complete result: one format holding one item.
// A new route or mapping can be covered by adding a row.
TEST(AVMetadataFromTags, TagsLandInTheirFormatWithKeyValueAndCommonKey) {
    struct Case {
        AVTagStorage storage;
        std::string name;
        std::string text;
        std::string format;
        std::string keySpace;
        std::string key;
        Value value;
        std::string commonKey;
    };
    // The rows pair up contrasts: track is text "7/9" in ID3 but the number 3 from "3/10" in
    // MPEG-4, and an MPEG-4 location lands in user data while a dotted name lands in movie
    // metadata. "TORY" has no generic name and passes through as its own key.
    const Case cases[] = {
        {AVTagStorage::ID3, "title", "T", AVMetadataFormatID3Metadata, AVMetadataKeySpaceID3, "TIT2", Value("T"), "title"},
        {AVTagStorage::ID3, "track", "7/9", AVMetadataFormatID3Metadata, AVMetadataKeySpaceID3, "TRCK", Value("7/9"), ""},
        {AVTagStorage::ID3, "TORY", "1999", AVMetadataFormatID3Metadata, AVMetadataKeySpaceID3, "TORY", Value("1999"), ""},
        {AVTagStorage::MPEG4, "track", "3/10", AVMetadataFormatiTunesMetadata, AVMetadataKeySpaceiTunes, "trkn", Value(3), ""},
        {AVTagStorage::MPEG4, "compilation", "1", AVMetadataFormatiTunesMetadata, AVMetadataKeySpaceiTunes, "cpil", Value(1), ""},
        {AVTagStorage::MPEG4, "genre", "G", AVMetadataFormatiTunesMetadata, AVMetadataKeySpaceiTunes,
         AVMetadataiTunesMetadataKeyUserGenre, Value("G"), "type"},
        {AVTagStorage::MPEG4, "location", "+1+2/", AVMetadataFormatQuickTimeUserData, AVMetadataKeySpaceQuickTimeUserData,
         AVMetadataQuickTimeUserDataKeyLocationISO6709, Value("+1+2/"), "location"},
        {AVTagStorage::QuickTimeMovie, "title", "M", AVMetadataFormatQuickTimeUserData, AVMetadataKeySpaceQuickTimeUserData,
         AVMetadataQuickTimeUserDataKeyFullName, Value("M"), "title"},
        {AVTagStorage::QuickTimeMovie, "org.example.quicktime.location.ISO6709", "+3+4/", AVMetadataFormatQuickTimeMetadata,
         AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyLocationISO6709, Value("+3+4/"), "location"},
        {AVTagStorage::MPEG4, "org.example.quicktime.composer", "C", AVMetadataFormatQuickTimeMetadata,
         AVMetadataKeySpaceQuickTimeMetadata, AVMetadataQuickTimeMetadataKeyComposer, Value("C"), "creator"},
    };
    for (const Case& c : cases) {
        // Names the failing row in the output, for example "track=7/9".
        SCOPED_TRACE(c.name + "=" + c.text);
        auto formats = AVMetadataFromTags(c.storage, {{c.name, c.text}});
        // An ASSERT, as the lines below index the first element. A failure ends the whole test, so
        // later rows do not run.
        ASSERT_EQ(1u, formats.size());
        EXPECT_EQ(c.format, formats[0].first);
        ASSERT_EQ(1u, formats[0].second.size());
        const auto& item = formats[0].second[0];
        EXPECT_EQ(c.keySpace, item->keySpace());
        EXPECT_EQ(c.key, item->key());
        EXPECT_EQ(c.value, item->value());
        // Compares the kind as well, so the check does not rest on how Value compares text with
        // numbers.
        EXPECT_EQ(c.value.isNumber(), item->value().isNumber());
        EXPECT_EQ(c.commonKey, item->commonKey());
    }
}

TEST(AVMetadataFromTags, FormatsInFixedOrderWithoutContainerTagsOrUnreadableNumbers) {
    // Location is given first but has to come out last. The two brand tags are structural and
    // "two" has no leading digit, so title is the only item-list entry left.
    auto formats = AVMetadataFromTags(AVTagStorage::MPEG4, {{"location", "+1+2/"},
                                                            {"major_brand", "isom"},
                                                            {"compatible_brands", "isomiso2"},
                                                            {"disc", "two"},
                                                            {"title", "T"},
                                                            {"com.x.quicktime.make", "Maker"}});
    ASSERT_EQ(3u, formats.size());
    EXPECT_EQ(AVMetadataFormatiTunesMetadata, formats[0].first);
    EXPECT_EQ(1u, formats[0].second.size());
    EXPECT_EQ(AVMetadataFormatQuickTimeMetadata, formats[1].first);
    EXPECT_EQ(AVMetadataFormatQuickTimeUserData, formats[2].first);
    // With nothing but a structural tag, the result has no formats at all.
    EXPECT_TRUE(AVMetadataFromTags(AVTagStorage::QuickTimeMovie, {{"minor_version", "512"}}).empty());
}
