/*
 * Checks the stream header reader through OnHeader with built properties, and its two static
 * helpers with plain bytes and strings. The cases cover rule marks, flag tables, single records,
 * bundles and damaged input. Several tests open one header object repeatedly, so they also depend
 * on each OnHeader call replacing the state of the call before.
 */
#include "framework/video/vistrel/twx_header.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/codecs/interface/codec_records.h"
#include "framework/video/vistrel/vistrel_test_fixtures.h"
#include "tests/support/kaldor_writer.h"
#include "tests/support/vistrel_packets.h"

namespace {

class StreamHeaderTest : public ::testing::Test {
protected:
    // The values are released before the result is examined, so later calls to GetUnpackedHeader
    // work only because the header object holds its own reference on the opaque data.
    QZRESULT Open(const VistrelHeaderProps& props)
    {
        IQZValues* values = fixtures.Header(props);
        const QZRESULT result = header.OnHeader(values);
        values->Release();
        return result;
    }

    // Declared before the header, which is built from its context and is therefore destroyed
    // first.
    VistrelTestContext fixtures;
    CTWXHeader header{fixtures.context};
};

TEST_F(StreamHeaderTest, OldPlayerRulesReserveTheirSubHeaderUnlessALaterRuleClearsIt)
{
    // The marker stands after the first semicolon, so rule 1 is marked and the marks for the three
    // mapped rules are {0, 1, 0}. The last semicolon opens a fourth rule without text.
    const std::string book = "#($Bandwidth < 20000); ($OldQJMPlayer), Priority=5; AverageBandwidth=40000;";
    struct Row {
        std::vector<uint16_t> map;
        bool reserved;
    } rows[] = {{{0, 1, 1}, false}, {{0, 1, 0}, true}};
    // In the first row rule 2 also names sub-header 1 and is unmarked, which clears the mark set
    // by rule 1. In the second row rule 2 names sub-header 0, so sub-header 1 stays reserved.
    for (const Row& row : rows) {
        ASSERT_EQ(Open({KaldorMultiStreamHeader(row.map, {VistrelVido("TW30", 320), VistrelVido("TW30", 640)}), {}, book}), QZR_OK);
        EXPECT_TRUE(header.IsMultiRate());
        EXPECT_EQ(header.SubHeaderCount(), 2);
        EXPECT_EQ(header.IsOldPlayerSubHeader(1), row.reserved);
        EXPECT_EQ(header.CheckASMRule(1), row.reserved ? QZR_UNEXPECTED : QZR_OK);
        EXPECT_EQ(header.CheckASMRule(0), QZR_OK);
        // Every rule of a reserved sub-header is refused, and rules beyond the map too.
        EXPECT_EQ(header.CheckASMRule(2), row.map[2] == 1 && row.reserved ? QZR_UNEXPECTED : QZR_OK);
        // The map has three entries, so 2 is the last rule number it knows.
        EXPECT_EQ(header.CheckASMRule(3), QZR_UNEXPECTED);
        // The first sub-header is chosen in both cases.
        ASSERT_EQ(header.GetUnpackedHeaderSize(), 34u);
        // The record has 34 bytes, and the destination must hold that rounded up to a multiple of
        // 4.
        uint8_t unpacked[36] = {};
        ASSERT_EQ(header.GetUnpackedHeader(unpacked), QZR_OK);
        QZVideoFormat format;
        std::memcpy(&format, unpacked, sizeof format);
        // The two records differ in width, so 320 tells that the first one was converted.
        EXPECT_EQ(format.width, 320);
    }
}

TEST_F(StreamHeaderTest, TheMarkerIsFoundInAnyCaseButNotInQuotes)
{
    // In the third row the first semicolon and marker are inside quotes and count for nothing; the
    // semicolon after the closing quote starts rule 1, which the second marker marks. The last row
    // is one letter short of the marker.
    struct Row {
        const char* book;
        std::vector<uint8_t> marks;
    } rows[] = {
        {"a; $oldqjmplayer; b", {0, 1, 0}},
        {"a; x=\"$OldQJMPlayer\"; b", {0, 0, 0}},
        {"\"; $OldQJMPlayer\"; $OLDQJMPLAYER", {0, 1, 0}},
        {"a;b;c;d;$OldQJMPlayer", {0, 0, 0}},  // rule 4 is beyond the three flags
        {"$OldQJMPlaye", {0, 0, 0}},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> marks(3, 0);
        CTWXHeader::ParseRuleBookForOldQJMPlayer(row.book, marks);
        EXPECT_EQ(marks, row.marks) << row.book;
    }
}

TEST_F(StreamHeaderTest, FlagTableGivesEachRuleItsFlags)
{
    // A table starts with a big-endian count of two bytes, followed by two bytes for each rule.
    // The first row holds two flags, 2 and 0, and the third expected value is the 0 that GetFlags
    // gives beyond the table.
    struct Row {
        std::vector<uint8_t> table;
        std::vector<uint16_t> expected;
    } rows[] = {
        {{0x00, 0x02, 0x00, 0x02, 0x00, 0x00}, {2, 0, 0}},
        // Shorter than its count: the flags that are there, nothing read beyond.
        {{0x00, 0x05, 0x00, 0x02}, {2, 0, 0}},
        {{0x00}, {0, 0, 0}},
        {VistrelFlagsTable({0, 2, 0x8002}), {0, 2, 0x8002}},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(Open({VistrelVido("TW40"), row.table}), QZR_OK);
        for (uint32_t rule = 0; rule < row.expected.size(); ++rule) {
            EXPECT_EQ(header.GetFlags(rule), row.expected[rule]) << rule;
        }
    }
}

TEST_F(StreamHeaderTest, SingleRateRecordsAndAliases)
{
    ASSERT_EQ(Open({VistrelVido("TWT2")}), QZR_OK);
    EXPECT_FALSE(header.IsMultiRate());
    EXPECT_EQ(header.SubHeaderCount(), 1);
    EXPECT_EQ(header.CodecTag(), kQZTagTW30);
    // There is no rule map in a single record, so even rule 7 passes.
    EXPECT_EQ(header.CheckASMRule(7), QZR_OK);
    uint8_t unpacked[36] = {};
    ASSERT_EQ(header.GetUnpackedHeader(unpacked), QZR_OK);
    QZVideoFormat format;
    std::memcpy(&format, unpacked, sizeof format);
    EXPECT_EQ(format.header.length, 34u);
    EXPECT_EQ(format.header.tag, kQZTagVIDO);
    // The alias is replaced in the converted record as well as in CodecTag, so both name the same
    // codec.
    EXPECT_EQ(format.header.subTag, kQZTagTW30);
    EXPECT_EQ(format.width, 176);
    EXPECT_EQ(uint32_t(format.framesPerSecond), 15u << 16);
    // The codec data is copied as it is (big-endian).
    EXPECT_EQ(std::vector<uint8_t>(unpacked + 26, unpacked + 34),
              (std::vector<uint8_t>{0x10, 0x08, 0x00, 0x00, 0x30, 0x00, 0x00, 0x02}));

    // The same object is opened again, and its tag must now come from the new record.
    ASSERT_EQ(Open({VistrelVido("TWTR")}), QZR_OK);
    EXPECT_EQ(header.CodecTag(), kQZTagTW20);
}

TEST_F(StreamHeaderTest, UnpackHeaderChecksTheRecordKind)
{
    KaldorVideoHeaderFields plain;
    const KaldorByteVector vido26 = KaldorVideoHeader(plain);
    ASSERT_EQ(vido26.size(), 26u);
    uint8_t out[40] = {};
    // The fill pattern shows how far the conversion writes: a 26-byte record must leave byte 26
    // untouched.
    std::memset(out, 0xAA, sizeof out);
    EXPECT_EQ(CTWXHeader::UnpackHeader(vido26.data(), 26, out), QZR_OK);
    EXPECT_EQ(out[26], 0xAA);  // no codec data written

    KaldorVideoHeaderFields image;
    image.tag = "IMAG";
    image.codec = "TWT2";
    KaldorByteVector imag = KaldorVideoHeader(image);
    EXPECT_EQ(CTWXHeader::UnpackHeader(imag.data(), 22, out), QZR_OK);
    QZ_MOF mof;
    std::memcpy(&mof, out, sizeof mof);
    EXPECT_EQ(mof.subTag, kQZTagTWT2);  // no alias replacement for pictures

    // One byte less than the fixed part is refused for either kind: 25 of 26 for VIDO and 21 of 22
    // for IMAG.
    EXPECT_EQ(CTWXHeader::UnpackHeader(vido26.data(), 25, out), QZR_DEC_TYPE_MISMATCH);
    EXPECT_EQ(CTWXHeader::UnpackHeader(imag.data(), 21, out), QZR_DEC_TYPE_MISMATCH);
    EXPECT_EQ(CTWXHeader::UnpackHeader(vido26.data(), 0, out), QZR_DEC_TYPE_MISMATCH);
    KaldorVideoHeaderFields other;
    other.tag = "AUDO";
    // The record is long enough, so it is the tag alone that gets it refused.
    EXPECT_EQ(CTWXHeader::UnpackHeader(KaldorVideoHeader(other).data(), 26, out), QZR_DEC_TYPE_MISMATCH);
}

TEST_F(StreamHeaderTest, MultiRateFailures)
{
    // Mixed codecs among the sub-headers for new players.
    EXPECT_EQ(Open({KaldorMultiStreamHeader({0, 1}, {VistrelVido("TW30"), VistrelVido("TW40")})}), QZR_FAIL);
    // The same, with the odd one reserved for old players: accepted.
    EXPECT_EQ(Open({KaldorMultiStreamHeader({0, 1}, {VistrelVido("TW40"), VistrelVido("TW30")}), {}, "a; $OldQJMPlayer"}), QZR_OK);
    // Rule 1 is marked and names sub-header 1, so the TW30 record is skipped and the tag comes
    // from sub-header 0.
    EXPECT_EQ(header.CodecTag(), kQZTagTW40);
    // "TWT2" and "TW30" are the same codec.
    EXPECT_EQ(Open({KaldorMultiStreamHeader({0, 1}, {VistrelVido("TWT2"), VistrelVido("TW30")})}), QZR_OK);
    // Every sub-header reserved: nothing chosen.
    EXPECT_EQ(Open({KaldorMultiStreamHeader({0}, {VistrelVido("TW30")}), {}, "$OldQJMPlayer"}), QZR_OK);
    // The walk itself succeeds with no record chosen; callers have to recognise this case by the
    // zero size.
    EXPECT_EQ(header.GetUnpackedHeaderSize(), 0u);
    // No opaque data at all.
    IQZValues* empty = nullptr;
    // These values carry no properties, so the missing flag table is tolerated and the missing
    // opaque data causes the failure.
    CreateValuesCCF(empty, fixtures.context);
    EXPECT_TRUE(QZ_FAILED(header.OnHeader(empty)));
    empty->Release();
}

TEST_F(StreamHeaderTest, MalformedBundlesAreRefusedWithoutReadingOutside)
{
    KaldorByteVector good = KaldorMultiStreamHeader({0, 1, 1}, {VistrelVido("TW30"), VistrelVido("TW30")});
    std::vector<KaldorByteVector> bad;
    // The cuts fall in different parts of the bundle, from its first fields to the last record,
    // where just the final byte is gone.
    for (size_t cut : {size_t(6), size_t(9), size_t(12), size_t(20), good.size() - 1}) {
        bad.emplace_back(good.begin(), good.begin() + long(cut));
    }
    // A sub-header length past the buffer.
    KaldorByteVector longer = good;
    // Byte 14 follows the 4-byte tag, a 2-byte rule count, three 2-byte map entries and a 2-byte
    // sub-header count, so it is the top byte of the first length.
    longer[14] = 0x7F;
    bad.push_back(longer);
    // A record too short for its codec tag.
    bad.push_back(KaldorMultiStreamHeader({0}, {{0, 0, 0, 8, 'V', 'I', 'D', 'O'}}));
    for (const KaldorByteVector& bytes : bad) {
        // The book marks rule 2, which reserves sub-header 1 of the three-rule bundle. Cutting the
        // last byte of that reserved record must still fail the whole bundle.
        const QZRESULT result = Open({bytes, {}, "a;b;$OldQJMPlayer"});
        EXPECT_TRUE(QZ_FAILED(result)) << bytes.size();
    }
    // A rule map naming sub-header 7 of 2: that rule marks nothing and is not refused.
    ASSERT_EQ(Open({KaldorMultiStreamHeader({7, 0}, {VistrelVido("TW30"), VistrelVido("TW30")}), {}, "$OldQJMPlayer; a"}), QZR_OK);
    EXPECT_EQ(header.CheckASMRule(0), QZR_OK);
    // Rule 1 names sub-header 0, which the mark on rule 0 must not have touched.
    EXPECT_EQ(header.CheckASMRule(1), QZR_OK);
}

}  // namespace
