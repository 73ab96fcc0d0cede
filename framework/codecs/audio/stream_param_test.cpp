// The stored stream header reader against headers made by the test writer: every field of
// every version, the codec-id and interleaver rules, version errors and truncations.
#include "framework/codecs/audio/stream_param.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/auvela_writer.h"

namespace {

// Reads from a heap copy of exactly the given bytes, so that a read past the end is caught by
// the sanitizer build.
QZRESULT Read(CStreamParam& param, const AuvelaBytes& bytes, uint32_t* pConsumed = nullptr, size_t length = SIZE_MAX)
{
    const size_t n = std::min(length, bytes.size());
    // Allocates at least one byte, while the reader is still told the true length of 0.
    auto copy = std::make_unique<uint8_t[]>(n ? n : 1);
    std::copy_n(bytes.begin(), n, copy.get());
    return param.ReadOneEWHeader(copy.get(), uint32_t(n), pConsumed);
}

// The numeric fields hold different values, so two fields read in the wrong order make the test
// fail; bytes per minute and total bytes are the pair whose order differs from the later versions.
TEST(StreamParamTest, VersionThreeReadsEveryField)
{
    AuvelaV3Fields f;
    f.flavor = 2;
    f.granularity = 0x01020304;
    f.bytesPerMinute = 0x0A0B0C0D;
    f.totalBytes = 0x11223344;
    f.texts[0] = "a title";
    f.texts[1] = "";
    f.texts[2] = "(c)";
    f.texts[3] = "notes";
    f.flag2 = 0x5A;
    f.codecId = "sipr";
    const AuvelaBytes bytes = AuvelaHeaderV3(f);
    CStreamParam p;
    uint32_t consumed = 0;
    ASSERT_EQ(Read(p, bytes, &consumed), QZR_OK);
    EXPECT_EQ(consumed, bytes.size());
    // The stored length leaves out the first 8 bytes: the magic, the version word and the length
    // word itself.
    EXPECT_EQ(p.usHeaderLength, bytes.size() - 8);
    EXPECT_EQ(p.usFlavorIndex, 2);
    EXPECT_EQ(p.ulGranularity, 0x01020304u);
    EXPECT_EQ(p.ulBytesPerMinute, 0x0A0B0C0Du);
    // Version 3 has one bytes-per-minute field, and the reader copies it to both members.
    EXPECT_EQ(p.ulBytesPerMinute2, 0x0A0B0C0Du);
    EXPECT_EQ(p.ulTotalBytes, 0x11223344u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.texts[i], f.texts[i]);
    EXPECT_EQ(p.ucFlag2, 0x5A);
    EXPECT_EQ(p.codecId, "sipr");
    // From here to the stream type the values are not stored in the header but set or derived by
    // the reader.
    EXPECT_EQ(p.ulSampleRate, 8000u);
    EXPECT_EQ(p.usNumChannels, 1);
    EXPECT_EQ(p.usBitsPerSample, 16);
    EXPECT_EQ(p.usInterleaveFactor, 12);
    EXPECT_EQ(p.usInterleaveBlockSize, 240);
    EXPECT_EQ(p.ulUserData, 0u);
    EXPECT_EQ(p.interleaverId, "Int0");
    EXPECT_EQ(p.ucStreamType, 0);
}

// Each row gives a stored flavour and id with the codec, flavour and stream type that must come
// out. Wherever the result is "lpcJ", the flavour must also be 0, because the narrow-band rule
// runs after the id has been settled.
TEST(StreamParamTest, VersionThreeCodecIdAndLiveRules)
{
    struct Case {
        const char* name;
        uint16_t flavor;
        std::optional<std::string> codecId;
        // Replaces the length byte written ahead of the id, so a row can claim more characters
        // than follow: 4 announced with only "ab" there.
        std::optional<uint8_t> rawLength;
        const char* fourthText;
        std::string expectedCodec;
        uint16_t expectedFlavor;
        uint8_t expectedStreamType;
    };
    const Case cases[] = {
        {"no codec id", 3, std::nullopt, std::nullopt, "", "lpcJ", 0, 0},
        {"length 0", 3, std::string(""), std::nullopt, "", "lpcJ", 0, 0},
        {"length 6", 3, std::string("abcdef"), std::nullopt, "", "lpcJ", 0, 0},
        {"past the end", 3, std::string("ab"), uint8_t(4), "", "lpcJ", 0, 0},
        {"five characters", 3, std::string("cook5"), std::nullopt, "", "cook5", 3, 0},
        {"flavour 1 ignores the id", 1, std::string("cook"), std::nullopt, "", "lpcJ", 0, 0},
        {"28_8 clears the flavour", 4, std::string("28_8"), std::nullopt, "", "28_8", 0, 0},
        {"14_4 clears the flavour", 4, std::string("14_4"), std::nullopt, "", "14_4", 0, 0},
        {"LIVE", 3, std::string("cook"), std::nullopt, "LIVE", "cook", 3, 2},
        {"live", 3, std::string("cook"), std::nullopt, "live", "cook", 3, 2},
        {"Live is not live", 3, std::string("cook"), std::nullopt, "Live", "cook", 3, 0},
        {"LIVE2 is not live", 3, std::string("cook"), std::nullopt, "LIVE2", "cook", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuvelaV3Fields f;
        f.flavor = c.flavor;
        // The reader takes the flag byte before it looks for the codec id, so the flag has to be
        // written for the id to be found in its place.
        f.flag2 = 1;
        f.codecId = c.codecId;
        f.rawCodecIdLength = c.rawLength;
        f.texts[3] = c.fourthText;
        CStreamParam p;
        ASSERT_EQ(Read(p, AuvelaHeaderV3(f)), QZR_OK);
        EXPECT_EQ(p.codecId, c.expectedCodec);
        EXPECT_EQ(p.usFlavorIndex, c.expectedFlavor);
        EXPECT_EQ(p.ucStreamType, c.expectedStreamType);
    }
}

// Unlike version 3, the sample rate, channels, interleaving and stream type all come from the
// header here.
TEST(StreamParamTest, VersionFourReadsEveryField)
{
    AuvelaV4Fields f;
    f.flavor = 7;
    f.granularity = 0x00112233;
    f.totalBytes = 0x44556677;
    f.bytesPerMinute = 0x8899AABB;
    // The reader skips this field. All bits are set so that a reader taking it for a neighbouring
    // field would show a wrong value.
    f.unused36 = 0xFFFFFFFF;
    f.interleaveFactor = 6;
    f.blockSize = 304;
    f.userData = 0xCAFEBABE;
    f.sampleRate = 44100;
    // Half a hertz in the low 16 bits, which must be cut off: the expected rate is still 44100.
    f.sampleRateFraction = 0x8000;
    f.bitsPerSample = 16;
    f.channels = 2;
    f.interleaverId = "sipr";
    f.codecId = "atrc";
    f.interleaved = 1;
    f.flag2 = 9;
    f.streamType = 3;
    f.texts[0] = "";
    f.texts[1] = "b";
    f.texts[2] = "cc";
    f.texts[3] = "ddd";
    const AuvelaBytes bytes = AuvelaHeaderV4(f);
    CStreamParam p;
    // Set beforehand to show that reading version 4 leaves this member alone; 77 must still be
    // there afterwards.
    p.ulBytesPerMinute2 = 77;
    uint32_t consumed = 0;
    ASSERT_EQ(Read(p, bytes, &consumed), QZR_OK);
    EXPECT_EQ(consumed, bytes.size());
    // In version 4 the length counts from offset 16, where the second version word stands, and not
    // from behind the length word as in version 3.
    EXPECT_EQ(p.usHeaderLength, bytes.size() - 16);
    EXPECT_EQ(p.usFlavorIndex, 7);
    EXPECT_EQ(p.ulGranularity, 0x00112233u);
    EXPECT_EQ(p.ulTotalBytes, 0x44556677u);
    EXPECT_EQ(p.ulBytesPerMinute, 0x8899AABBu);
    EXPECT_EQ(p.ulBytesPerMinute2, 77u);
    EXPECT_EQ(p.usInterleaveFactor, 6);
    EXPECT_EQ(p.usInterleaveBlockSize, 304);
    // Version 4 has no codec frame size, so the member keeps its initial 0.
    EXPECT_EQ(p.usCodecFrameSize, 0);
    EXPECT_EQ(p.ulUserData, 0xCAFEBABEu);
    EXPECT_EQ(p.ulSampleRate, 44100u);
    EXPECT_EQ(p.usBitsPerSample, 16);
    EXPECT_EQ(p.usNumChannels, 2);
    EXPECT_EQ(p.interleaverId, "sipr");
    EXPECT_EQ(p.codecId, "atrc");
    EXPECT_EQ(p.ucIsInterleaved, 1);
    EXPECT_EQ(p.ucFlag2, 9);
    EXPECT_EQ(p.ucStreamType, 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.texts[i], f.texts[i]);
}

// Covers the two parts of variable size as well, the interleave pattern and the opaque data, whose
// lengths must both be right for the consumed count to match.
TEST(StreamParamTest, VersionFiveReadsEveryField)
{
    AuvelaV5Fields f;
    f.flavor = 5;
    f.granularity = 0x01010101;
    f.totalBytes = 0x02020202;
    f.bytesPerMinute = 0x03030303;
    f.bytesPerMinute2 = 0x04040404;
    f.interleaveFactor = 4;
    f.blockSize = 40;
    f.frameSize = 10;
    f.userData = 0x05050505;
    f.sampleRate = 48000;
    // One less than the nominal rate, so that the two rate fields cannot be mistaken for each
    // other.
    f.actualSampleRate = 47999;
    f.bitsPerSample = 16;
    f.channels = 6;
    f.interleaverId = "genr";
    f.codecId = "tarv";
    f.flag2 = 0x44;
    f.streamType = 1;
    // Four by four is 16 entries, the count the reader works out from factor 4 and 40 / 10 frames
    // per block.
    f.pattern = AuvelaGenericPattern(4, 4);
    // 300 bytes do not fit a one-byte length, so this also shows that the opaque length is read as
    // a wider field.
    f.opaque = AuvelaBytes(300, 0x7E);
    const AuvelaBytes bytes = AuvelaHeaderV5(f);
    CStreamParam p;
    uint32_t consumed = 0;
    ASSERT_EQ(Read(p, bytes, &consumed), QZR_OK);
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_EQ(p.usHeaderLength, bytes.size() - 16);
    EXPECT_EQ(p.usFlavorIndex, 5);
    EXPECT_EQ(p.ulGranularity, 0x01010101u);
    EXPECT_EQ(p.ulTotalBytes, 0x02020202u);
    EXPECT_EQ(p.ulBytesPerMinute, 0x03030303u);
    EXPECT_EQ(p.ulBytesPerMinute2, 0x04040404u);
    EXPECT_EQ(p.usInterleaveFactor, 4);
    EXPECT_EQ(p.usInterleaveBlockSize, 40);
    EXPECT_EQ(p.usCodecFrameSize, 10);
    EXPECT_EQ(p.ulUserData, 0x05050505u);
    EXPECT_EQ(p.ulSampleRate, 48000u);
    EXPECT_EQ(p.ulActualSampleRate, 47999u);
    EXPECT_EQ(p.usBitsPerSample, 16);
    EXPECT_EQ(p.usNumChannels, 6);
    EXPECT_EQ(p.interleaverId, "genr");
    EXPECT_EQ(p.codecId, "tarv");
    EXPECT_EQ(p.ucIsInterleaved, 1);
    EXPECT_EQ(p.ucFlag2, 0x44);
    EXPECT_EQ(p.ucStreamType, 1);
    EXPECT_EQ(p.ucIsInterleavePatternPresent, 1);
    EXPECT_EQ(p.interleavePattern, *f.pattern);
    EXPECT_EQ(p.ulOpaqueDataLength, 300u);
    EXPECT_EQ(p.opaqueData, f.opaque);
    // ReadFormat5Header does not write the texts, so they stay as constructed.
    for (const std::string& text : p.texts)
        EXPECT_EQ(text, "");
}

// A header that is not interleaved must end up with "Int0" whatever id was stored, and a factor of
// 0 must become 1. Versions 4 and 5 apply both rules in separate code, so both are run.
TEST(StreamParamTest, NotInterleavedAndFactorZeroRules)
{
    for (uint8_t version : {4, 5}) {
        SCOPED_TRACE(int(version));
        AuvelaV4Fields f4;
        f4.interleaved = 0;
        f4.interleaveFactor = 0;
        AuvelaV5Fields f5;
        f5.interleaved = 0;
        f5.interleaveFactor = 0;
        CStreamParam p;
        ASSERT_EQ(Read(p, version == 4 ? AuvelaHeaderV4(f4) : AuvelaHeaderV5(f5)), QZR_OK);
        EXPECT_EQ(p.interleaverId, "Int0");
        EXPECT_EQ(p.usInterleaveFactor, 1);
    }
}

TEST(StreamParamTest, VersionAndRevisionErrors)
{
    AuvelaBytes v6 = AuvelaHeaderV5({});
    // Byte 5 is the low byte of the big-endian version word that follows the four magic bytes.
    v6[5] = 6;
    AuvelaV4Fields v4WrongVersion;
    v4WrongVersion.version2 = 5;
    AuvelaV4Fields v4Revision;
    v4Revision.revision = 1;
    AuvelaV5Fields v5WrongVersion;
    v5WrongVersion.version2 = 4;
    AuvelaV5Fields v5Revision;
    v5Revision.revision = 2;
    AuvelaBytes badMagic = AuvelaHeaderV4({});
    // The last byte of the magic, 0xFD in a valid header.
    badMagic[3] = 0xFE;
    struct Case {
        const char* name;
        AuvelaBytes bytes;
        QZRESULT expected;
    };
    const Case cases[] = {
        {"version 6", v6, QZR_INVALID_VERSION},
        {"v4 second version", AuvelaHeaderV4(v4WrongVersion), QZR_INVALID_VERSION},
        {"v4 revision", AuvelaHeaderV4(v4Revision), QZR_INVALID_REVISION},
        {"v5 second version", AuvelaHeaderV5(v5WrongVersion), QZR_INVALID_VERSION},
        {"v5 revision", AuvelaHeaderV5(v5Revision), QZR_INVALID_REVISION},
        {"magic", badMagic, QZR_INVALID_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStreamParam p;
        // Starts at a value no case expects, so a reader that failed to write the count would be
        // noticed.
        uint32_t consumed = 99;
        EXPECT_EQ(Read(p, c.bytes, &consumed), c.expected);
        // A wrong magic consumes nothing, while an error found behind the first version word
        // reports the 6 bytes up to there.
        EXPECT_EQ(consumed, c.expected == QZR_INVALID_FILE ? 0u : 6u);
    }
    CStreamParam p;
    // A null pointer is refused although the length claims 10 bytes, and the consumed pointer may
    // be null too.
    EXPECT_EQ(p.ReadOneEWHeader(nullptr, 10, nullptr), QZR_INVALID_FILE);
}

// The reader is given all the remaining bytes each time, not one header's worth, so only the
// consumed count can tell where the next header starts.
TEST(StreamParamTest, HeadersBackToBackArePlacedByTheConsumedCount)
{
    // A version-3 header ends with optional fields, so one followed by another carries them all.
    AuvelaV3Fields f3;
    // Without this byte the reader would take 0x2E, the first byte of the next magic, as the flag,
    // and the following header would be looked for one byte too late.
    f3.flag2 = 0;
    f3.codecId = "cook";
    AuvelaV5Fields f5;
    f5.codecId = "atrc";
    AuvelaV4Fields f4;
    f4.codecId = "sipr";
    AuvelaBytes all;
    for (const AuvelaBytes& one : {AuvelaHeaderV3(f3), AuvelaHeaderV5(f5), AuvelaHeaderV4(f4)})
        all.insert(all.end(), one.begin(), one.end());
    std::vector<std::string> codecs;
    size_t at = 0;
    while (at < all.size()) {
        CStreamParam p;
        uint32_t consumed = 0;
        // The assertion leaves the test on failure, so a reader that consumes nothing cannot keep
        // the loop running.
        ASSERT_EQ(p.ReadOneEWHeader(all.data() + at, uint32_t(all.size() - at), &consumed), QZR_OK);
        codecs.push_back(p.codecId);
        at += consumed;
    }
    EXPECT_EQ(at, all.size());
    EXPECT_EQ(codecs, (std::vector<std::string>{"cook", "atrc", "sipr"}));
}

// Cuts each header at every length below what it needs, so every length check in the reader is met
// just short of its limit.
TEST(StreamParamTest, EveryTruncationIsRefused)
{
    AuvelaV3Fields f3;
    AuvelaV5Fields f5;
    f5.pattern = AuvelaGenericPattern(12, 6);
    f5.opaque = AuvelaBytes(9, 1);
    const AuvelaBytes v3 = AuvelaHeaderV3(f3);
    const AuvelaBytes v4 = AuvelaHeaderV4({});
    const AuvelaBytes v5 = AuvelaHeaderV5(f5);
    // Version 3 ends with optional fields: cut behind the fourth text, it still reads.
    size_t v3Required = 6 + 16;
    // One length byte plus the characters of each text, on top of 6 bytes of magic and version and
    // 16 bytes of fixed fields.
    for (const std::string& text : f3.texts)
        v3Required += 1 + text.size();
    for (const auto& [bytes, required] : {std::pair{v3, v3Required}, {v4, v4.size()}, {v5, v5.size()}}) {
        for (size_t n = 0; n < required; ++n) {
            SCOPED_TRACE(n);
            CStreamParam p;
            // Cuts that remove the second version word of versions 4 and 5 give this result too,
            // because the length check comes before the version check.
            EXPECT_EQ(Read(p, bytes, nullptr, n), QZR_INVALID_FILE);
        }
        // At exactly the required length the header must be accepted, which shows that the limit
        // above is not set too low.
        CStreamParam p;
        EXPECT_EQ(Read(p, bytes, nullptr, required), QZR_OK);
    }
}

// The pattern size follows from three 16-bit header fields, so a tiny header can announce
// gigabytes. The reader has to compare the announced size with the bytes at hand before it sizes
// the vector.
TEST(StreamParamTest, AHugePatternCountIsCheckedBeforeAnythingIsAllocated)
{
    struct Case {
        const char* name;
        uint16_t factor;
        uint16_t blockSize;
        uint16_t frameSize;
    };
    // 65535 x 65535 entries would need about 8.6 GB; a 32-bit product would have wrapped.
    const Case cases[] = {
        {"largest count", 65535, 65535, 1},
        {"count wrapping 32 bits when doubled", 32768, 65535, 1},
        {"frame size 0", 4, 40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuvelaV5Fields f;
        f.interleaveFactor = c.factor;
        f.blockSize = c.blockSize;
        f.frameSize = c.frameSize;
        // Only 32 bytes of pattern are written, far fewer than the first two rows announce: the
        // largest count is 4294836225 entries, or 8589672450 bytes.
        f.pattern = std::vector<uint16_t>(16, 0);
        CStreamParam p;
        EXPECT_EQ(Read(p, AuvelaHeaderV5(f)), QZR_INVALID_FILE);
        // The refusal comes from EWFormat5::unpack, before ReadFormat5Header reaches the resize.
        EXPECT_TRUE(p.interleavePattern.empty());
    }
}

}  // namespace
