/*
 * Pins down the texts and conversions of the media enumerations with fixed values and expected
 * results. The cases cover order within a mask, unnamed bits, the special values 0 and -1, and the
 * first number past the end of several tables. A change to the order or position of a table entry
 * can therefore fail here even though each name is still present.
 */
#include "app/AssetLibrary/KZMediaEnumerations.h"

#include <gtest/gtest.h>

namespace {

// Masks are written in hex so that the bits can be read off, and failure messages print them in
// hex as well.
TEST(KZMediaEnumerations, MaskDescriptions) {
    struct Case {
        std::int64_t value;
        const char* expected;
    };
    // 0 and 0x20000 both give an empty text: the first has no bits, the second only a bit without
    // a name. 0xFFFF shows that a full byte yields one short name per group.
    for (const Case& c : std::initializer_list<Case>{{0x4101, "Music,Movie,RecordedVideo"},
                                                      {0xFF00, "AnyVideo"},
                                                      {0xFFFF, "AnyAudio,AnyVideo"},
                                                      {0x10000, "Photo"},
                                                      {0x10103, "Music,Podcast,Movie,Photo"},
                                                      {0, ""},
                                                      {-1, "Any"},
                                                      {0x20000, ""}}) {
        EXPECT_EQ(KZMediaTypeDescription(c.value), c.expected) << std::hex << c.value;
    }
    // 0x40001 expects H263 before H264 although H263 is the higher bit, which fixes table order
    // over bit order.
    for (const Case& c : std::initializer_list<Case>{{0x41, "H264,TW40"}, {0x40001, "H263,H264"}, {0, "None"}, {-1, "Any"},
                                                      {0x80000, ""}}) {
        EXPECT_EQ(KZVideoCodecDescription(c.value), c.expected) << std::hex << c.value;
    }
    // 0x488 is 0x400 + 0x80 + 0x8, and the highest bit, Vorbis, comes last.
    for (const Case& c : std::initializer_list<Case>{{0x8012, "ADPCM,Tarvel,MP3"}, {0x300, "161,162"}, {0x488, "EW,Ewlf,Vorbis"},
                                                      {0, "None"}}) {
        EXPECT_EQ(KZAudioCodecDescription(c.value), c.expected) << std::hex << c.value;
    }
}

TEST(KZMediaEnumerations, SingleValueNamesAndFamilies) {
    // 3 is 1 | 2, two listed places, and yet has no name, as single values are matched whole.
    EXPECT_EQ(KZMediaLocalFileLocationDescription(3), std::nullopt);
    EXPECT_EQ(KZMediaLocalFileLocationDescription(19), "AppSandboxAny");
    EXPECT_EQ(KZMediaLocalFileOriginDescription(64), "FacebookShared");
    EXPECT_EQ(KZMediaLocalFileOriginDescription(3), std::nullopt);
    EXPECT_EQ(KZContainerFileTypeDescription(14), "MPEGRAW");
    // 15 is one past the last type; with -1 below it checks both ends of the index range.
    EXPECT_EQ(KZContainerFileTypeDescription(15), std::nullopt);
    EXPECT_EQ(KZContainerFileTypeDescription(-1), std::nullopt);
    EXPECT_EQ(KZContainerFamilyFromContainerFileType(12), KZContainerFamilyMatroska);
    EXPECT_EQ(KZContainerFamilyFromContainerFileType(3), KZContainerFamilyAVI);
    // The family lookup answers Unknown for a number out of range, where the name lookup gives
    // nullopt.
    EXPECT_EQ(KZContainerFamilyFromContainerFileType(15), KZContainerFamilyUnknown);
    EXPECT_EQ(KZContainerFamilyFromContainerFileType(0), KZContainerFamilyUnknown);
    EXPECT_EQ(KZContainerFamilyDescription(7), "WindowsMedia");
    EXPECT_EQ(KZContainerFamilyDescription(9), std::nullopt);
    EXPECT_EQ(KZVideoProfileDescription(29), "MPEG4-AdvancedSimple");
    EXPECT_EQ(KZVideoProfileDescription(31), std::nullopt);
    EXPECT_EQ(KZAudioProfileDescription(6), "AAC-HEV2");
    EXPECT_EQ(KZAudioProfileDescription(10), std::nullopt);
    EXPECT_EQ(KZAudioSampleFormatDescription(10), "DoublePlanar");
    EXPECT_EQ(KZAudioSampleFormatDescription(12), std::nullopt);
}

TEST(KZMediaEnumerations, OrientationsAndRotations) {
    struct Case {
        long long degrees;
        std::int64_t orientation;
    } cases[] = {{0, 1}, {90, 2}, {180, 3}, {270, 4}, {-90, 4}, {450, 2}, {45, 0}, {360, 1}, {-720, 1}};
    for (const auto& c : cases) EXPECT_EQ(KZMediaVideoOrientationFromClockwiseDegreeRotation(c.degrees), c.orientation) << c.degrees;
    // Going to degrees and back must return the same orientation for all four known values.
    for (std::int64_t o = 1; o <= 4; ++o) {
        EXPECT_EQ(KZMediaVideoOrientationFromClockwiseDegreeRotation(KZClockwiseDegreeRotationFromMediaVideoOrientation(o)), o);
    }
    EXPECT_EQ(KZClockwiseDegreeRotationFromMediaVideoOrientation(0), -1);
    EXPECT_EQ(KZClockwiseDegreeRotationFromMediaVideoOrientation(5), -1);
    std::string text;
    // The first append meets an empty text and so adds no comma; the second one does.
    KZAppendStringToDescription(text, "a");
    KZAppendStringToDescription(text, "b");
    EXPECT_EQ(text, "a,b");
}

}  // namespace
