/*
 * Checks that each Kaldor record struct reads back what the test writer produced, and that short
 * or null input is refused. RecordsRoundTripCases builds a table in which every entry pairs the
 * writer's bytes with a lambda that unpacks them, and one test runs the whole table at full
 * length, at each strict shorter length and on a null pointer. The other tests take up forms the
 * table leaves out: empty texts, records with optional parts missing, other object versions, and
 * records that hold a reference to the buffer they were read from. Expected values come from the
 * fields set just before each record is written, or from the writer's defaults.
 */
#include "framework/formats/kaldor/kaldor_records.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "framework/runtime/qz_buffer.h"

#include "tests/support/kaldor_writer.h"

namespace {

// The records give their texts as a pointer and a length. Null gives an empty string whatever n
// says, because std::string must not be built from a null pointer with a length.
std::string RecordsText(const uint8_t* p, size_t n)
{
    return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
}

// The body a chunk reader hands on: the chunk without its id and size.
KaldorByteVector RecordsChunkBody(const KaldorByteVector& chunk)
{
    // The 8 bytes are a 4-byte id and a 4-byte size. The chunk must have at least that many, or
    // the range would begin past its end.
    return KaldorByteVector(chunk.begin() + 8, chunk.end());
}

// One record kind: its bytes from the writer, a reader that unpacks and checks the fields
// (returning the bytes consumed, or -1 for null), and how far truncation must give null.
struct RecordsRoundTripCase {
    const char* name;
    KaldorByteVector bytes;
    // The bool asks for the field checks. It is true only for the read of the whole record, since
    // after a refused read the fields hold nothing worth comparing.
    std::function<long(const uint8_t*, uint32_t, bool)> read;
    // Truncation below this length gives null (the whole record when 0).
    size_t strictUpTo = 0;
};

// Turns the end pointer that unpack returns into a byte count, so the cases can be compared with
// the size of what was written. A null result becomes -1, which no successful read can give.
template <class R>
long RecordsConsumedBy(R& record, const uint8_t* p, uint32_t n)
{
    const uint8_t* end = record.unpack(p, n);
    return end ? long(end - p) : -1;
}

std::vector<RecordsRoundTripCase> RecordsRoundTripCases()
{
    std::vector<RecordsRoundTripCase> cases;
    KaldorPropFields prop;
    prop.duration = 61000;
    // Each byte of the offsets differs, so a read in the wrong byte order shows: 0x01020304 would
    // come back as 0x04030201.
    prop.indexOffset = 0x01020304;
    prop.dataOffset = 0x0A0B0C0D;
    prop.streamCount = 3;
    // Bits are set in both bytes, including the top one, so a lost byte or a signed 16-bit read
    // would not compare equal to 0x8009.
    prop.flags = 0x8009;
    cases.push_back({"PROP", RecordsChunkBody(KaldorPropChunk(prop)), [](const uint8_t* p, uint32_t n, bool check) {
                         KDFFPLINProperties r;
                         long used = RecordsConsumedBy(r, p, n);
                         if (check) {
                             EXPECT_EQ(r.duration, 61000u);
                             // The 42 is not set in this function; it is what the writer puts
                             // there by default, so a changed default has to be followed here.
                             EXPECT_EQ(r.uninterpreted[4], 42u);
                             EXPECT_EQ(r.index_offset, 0x01020304u);
                             EXPECT_EQ(r.data_offset, 0x0A0B0C0Du);
                             EXPECT_EQ(r.num_streams, 3);
                             EXPECT_EQ(r.flags, 0x8009);
                         }
                         return used;
                     }});
    cases.push_back({"CONT", RecordsChunkBody(KaldorContChunk("Title", "Author", "(c)", "Comment")),
                     [](const uint8_t* p, uint32_t n, bool check) {
                         KDFFPLINContent r;
                         long used = RecordsConsumedBy(r, p, n);
                         if (check) {
                             EXPECT_EQ(RecordsText(r.title, r.title_len), "Title");
                             EXPECT_EQ(RecordsText(r.author, r.author_len), "Author");
                             EXPECT_EQ(RecordsText(r.copyright, r.copyright_len), "(c)");
                             EXPECT_EQ(RecordsText(r.comment, r.comment_len), "Comment");
                         }
                         return used;
                     }});
    KaldorMdprFields mdpr = KaldorVideoStream(7, 30000, 500, 64000);
    // Set by hand so that start_time is tested with something other than zero; the values from
    // KaldorVideoStream are checked beside it.
    mdpr.startTime = 12;
    cases.push_back({"MDPR", RecordsChunkBody(KaldorMdprChunk(mdpr)), [](const uint8_t* p, uint32_t n, bool check) {
                         KDFFPLINMediaProperties r;
                         long used = RecordsConsumedBy(r, p, n);
                         if (check) {
                             EXPECT_EQ(r.stream_number, 7);
                             EXPECT_EQ(r.max_bit_rate, 64000u);
                             EXPECT_EQ(r.avg_packet_size, 500u);
                             EXPECT_EQ(r.start_time, 12u);
                             EXPECT_EQ(r.preroll, 500u);
                             EXPECT_EQ(r.duration, 30000u);
                             EXPECT_EQ(RecordsText(r.stream_name, r.stream_name_size), "Video Stream");
                             EXPECT_EQ(RecordsText(r.mime_type, r.mime_type_size), "video/x-qj-vistrel");
                             // 26 is also the length of a video header without private data, which
                             // EmptyTextsAndShortForms checks on its own.
                             EXPECT_EQ(r.type_specific_len, 26u);
                         }
                         return used;
                     }});
    KaldorVideoHeaderFields video;
    video.privateData = std::make_pair(0x11223344u, 0x55667788u);
    // The two private values follow a header that is already complete at 26 bytes. Cutting the
    // record at 26 or later can therefore still unpack, so null is demanded only below 26, while
    // the full read must consume the private data too.
    cases.push_back({"video 34", KaldorVideoHeader(video),
                     [](const uint8_t* p, uint32_t n, bool check) {
                         VideoTypeSpecificData r;
                         long used = RecordsConsumedBy(r, p, n);
                         if (check) {
                             EXPECT_EQ(r.moftag, KD_VIDO_ID);
                             EXPECT_EQ(r.submoftag, KDFourCC('T', 'W', '4', '0'));
                             EXPECT_EQ(r.uiWidth, 176);
                             EXPECT_EQ(r.uiHeight, 144);
                             EXPECT_EQ(r.uiPictureField[0], 12);
                             // The rate is fixed point with 16 fraction bits: 15 frames per second
                             // is 15 * 65536 = 983040.
                             EXPECT_EQ(r.framesPerSecond, 15u << 16);
                             EXPECT_TRUE(r.hasPrivateData);
                             EXPECT_EQ(r.privateData[1], 0x55667788u);
                         }
                         return used;
                     },
                     26});
    KaldorAuvelaV4Fields audio;
    audio.texts[0] = "t";
    // Reading texts[3] back checks that the walk over the texts before it, each with its own
    // length, ends in the right place.
    audio.texts[3] = "comment";
    cases.push_back({"audio v4", KaldorAuvelaV4Header(audio), [](const uint8_t* p, uint32_t n, bool check) {
                         AudioTypeSpecificData r;
                         long used = RecordsConsumedBy(r, p, n);
                         if (check) {
                             EXPECT_EQ(r.magic, KD_AUVELA_MAGIC);
                             EXPECT_EQ(r.header_version, 4);
                             // The stored length leaves out the first 16 bytes of the header, so
                             // for a record of n bytes it must be n - 16.
                             EXPECT_EQ(r.header_length, n - 16);
                             EXPECT_EQ(r.flavor, 2);
                             EXPECT_EQ(r.codec_value, 0x01020304u);
                             EXPECT_EQ(r.bytes_per_minute, 120000u);
                             EXPECT_EQ(r.interleave_block_size, 240);
                             EXPECT_EQ(r.codec_value2, 0x05060708u);
                             EXPECT_EQ(r.sample_rate, 8000);
                             EXPECT_EQ(r.channels, 1);
                             EXPECT_EQ(RecordsText(r.codec_id, 4), "cook");
                             EXPECT_EQ(RecordsText(r.interleaver_id, 4), "genr");
                             EXPECT_EQ(r.codec_flags[0], 7);
                             EXPECT_EQ(RecordsText(r.texts[3], r.text_len[3]), "comment");
                             // 120000 bytes a minute are 2000 bytes a second, so a block of 240
                             // bytes lasts 240 / 2000 s = 120 ms.
                             EXPECT_DOUBLE_EQ(r.BlockDurationMs(), 120.0);
                         }
                         return used;
                     }});
    KaldorLogicalStreamFields logical;
    logical.physicalStreams = {1, 2};
    logical.dataOffsets = {100, 200};
    // Three rules against two physical streams: the two lists have different lengths, so a reader
    // that used one count for the other would fail.
    logical.ruleToPhysical = {0, 1, 1};
    // The five properties cover a two-byte integer, a buffer, a string, a record of object version
    // 1 and a one-byte integer. The last one matters by its place: it reads back as 5 only if the
    // version 1 record before it was skipped by exactly its own length.
    logical.properties = {KaldorIntegerProperty("Width", 0x0102, 2), {"Blob", 1, {9, 8, 7}},
                          KaldorStringProperty("Name", "x"), {"", 0, {}, 1}, KaldorIntegerProperty("B", 5, 1)};
    cases.push_back({"logical stream", KaldorLogicalStreamRecord(logical), [](const uint8_t* p, uint32_t n, bool check) {
                         LogicalStream r;
                         long used = RecordsConsumedBy(r, p, n);
                         if (check) {
                             EXPECT_EQ(r.physical_stream_numbers, (std::vector<uint16_t>{1, 2}));
                             EXPECT_EQ(r.data_offsets, (std::vector<uint32_t>{100, 200}));
                             EXPECT_EQ(r.rule_to_physical_stream, (std::vector<uint16_t>{0, 1, 1}));
                             EXPECT_EQ(r.properties.size(), 5u);
                             // EXPECT_EQ does not stop the test, so the size is asked again before
                             // the elements are indexed.
                             if (r.properties.size() == 5) {
                                 uint32_t v = 0;
                                 EXPECT_TRUE(r.properties[0].IntegerValue(v));
                                 EXPECT_EQ(v, 0x0102u);
                                 EXPECT_EQ(r.properties[1].type, NameValueProperty::kBuffer);
                                 EXPECT_EQ(RecordsText(r.properties[2].name, r.properties[2].name_length), "Name");
                                 EXPECT_EQ(r.properties[3].object_version, 1);
                                 EXPECT_TRUE(r.properties[4].IntegerValue(v));
                                 EXPECT_EQ(v, 5u);
                             }
                         }
                         return used;
                     }});
    // With two rules and no headers the record is 12 bytes: a 4-byte tag, a 2-byte rule count, two
    // 2-byte map entries and a 2-byte header count.
    cases.push_back({"MLTI", KaldorMultiStreamHeader({1, 0}, {}), [](const uint8_t* p, uint32_t n, bool check) {
                         MultiStreamHeader r;
                         long used = RecordsConsumedBy(r, p, n);
                         if (check) {
                             EXPECT_EQ(r.tag, KD_MLTI_ID);
                             EXPECT_EQ(r.rule_to_header_map, (std::vector<uint16_t>{1, 0}));
                             EXPECT_EQ(r.num_headers, 0);
                         }
                         return used;
                     }});
    // Unlike the chunks above, this one keeps its id and size, because DataHeader reads them
    // itself. The 18 bytes are 4 for the id, 4 for the size, 2 for the zero, and 4 each for 77 and
    // 99.
    cases.push_back({"DATA", KaldorTruncated(KaldorChunk("DATA", KaldorBytes().U16(0).U32(77).U32(99).Bytes()), 18),
                     [](const uint8_t* p, uint32_t n, bool check) {
                         DataHeader r;
                         long used = RecordsConsumedBy(r, p, n);
                         if (check) {
                             EXPECT_EQ(r.object_id, KD_DATA_ID);
                             EXPECT_EQ(r.num_packets, 77u);
                             EXPECT_EQ(r.next_data_header, 99u);
                         }
                         return used;
                     }});
    // Also read with its id and size. The cut at 20 leaves just the bytes IndexHeader has to
    // consume, since the test wants the whole length used.
    cases.push_back({"INDX", KaldorTruncated(KaldorIndexChunk(3, {}, 0xABCDEF01), 20),
                     [](const uint8_t* p, uint32_t n, bool check) {
                         IndexHeader r;
                         long used = RecordsConsumedBy(r, p, n);
                         if (check) {
                             EXPECT_EQ(r.object_id, KD_INDX_ID);
                             EXPECT_EQ(r.stream_number, 3);
                             EXPECT_EQ(r.next_index_header, 0xABCDEF01u);
                         }
                         return used;
                     }});
    // The record is 2 + 4 + 4 + 4 = 14 bytes. The last number is not compared, but it must still
    // be consumed for the length check to pass.
    cases.push_back({"index record", KaldorBytes().U16(0).U32(5000).U32(1234).U32(1).Bytes(),
                     [](const uint8_t* p, uint32_t n, bool check) {
                         IndexRecord r;
                         long used = RecordsConsumedBy(r, p, n);
                         if (check) {
                             EXPECT_EQ(r.timestamp, 5000u);
                             EXPECT_EQ(r.offset, 1234u);
                         }
                         return used;
                     }});
    // Truncation is strict only below 12, the size of the header: with 12 bytes or more the header
    // unpacks even though the payload is cut.
    cases.push_back({"packet v0", KaldorPacketBytes(KaldorPacketOf(4, 0x12345678, 0x02, 9, {1, 2, 3})),
                     [](const uint8_t* p, uint32_t n, bool check) {
                         PacketHeader r;
                         const uint8_t* end = r.unpack(p, n);
                         if (check) {
                             // The length field counts the header as well as the payload: 12 + 3 =
                             // 15.
                             EXPECT_EQ(r.length, 15);
                             EXPECT_EQ(r.stream_number, 4);
                             EXPECT_EQ(r.timestamp, 0x12345678u);
                             EXPECT_EQ(r.asm_rule, 9);
                             EXPECT_EQ(r.flags, 0x02);
                         }
                         // unpack stops at the end of the header, 12 bytes in. The 3 payload bytes
                         // are added so that the result equals the 15 bytes written.
                         return end ? long(end - p) + 3 : -1;
                     },
                     12});
    // This form carries a 16-bit rule, which 0x0102 needs. That makes its header one byte longer
    // than the one above, so an empty packet has length 13.
    cases.push_back({"packet v1", KaldorPacketBytes(KaldorPacketOf(4, 77, 0x03, 0x0102, {}, 1)),
                     [](const uint8_t* p, uint32_t n, bool check) {
                         PacketHeader1 r;
                         long used = RecordsConsumedBy(r, p, n);
                         if (check) {
                             EXPECT_EQ(r.length, 13);
                             EXPECT_EQ(r.asm_rule, 0x0102);
                             EXPECT_EQ(r.asm_flags, 0x03);
                         }
                         return used;
                     }});
    const uint16_t rect[4] = {0, 0, 176, 144};
    KaldorImageMapRegion circle{10, 20, 2, {50, 60, 7}, 3, 4000, "", "Jump"};
    // Only the coordinates and the address are set here. The times stay at their defaults, which
    // lets the check below see what a region without its own times gets.
    KaldorImageMapRegion whole;
    whole.coords = {0, 0, 10, 10};
    whole.url = "http://127.0.0.1/";
    cases.push_back({"image map", KaldorImageMapPacket(5, 1000, 9000, rect, {circle, whole}),
                     [](const uint8_t* p, uint32_t n, bool check) {
                         KDImageMapPacketData r;
                         long used = RecordsConsumedBy(r, p, n);
                         // The regions are indexed only when both are there; any other count is
                         // reported as a failure instead of reading past the vector.
                         if (check && r.regions.size() == 2) {
                             EXPECT_EQ(r.map_sequence_number, 5);
                             EXPECT_EQ(r.right, 176);
                             EXPECT_EQ(r.regions[0].coords, (std::vector<uint16_t>{50, 60, 7}));
                             EXPECT_EQ(r.regions[0].seek_time, 4000u);
                             EXPECT_EQ(RecordsText(r.regions[0].status, r.regions[0].status_len), "Jump");
                             // The region has no times of its own, so it takes those of the
                             // packet: 1000 to 9000.
                             EXPECT_EQ(r.RegionStart(r.regions[1]), 1000u);
                             EXPECT_EQ(r.RegionEnd(r.regions[1]), 9000u);
                             EXPECT_EQ(RecordsText(r.regions[1].url, r.regions[1].url_len), "http://127.0.0.1/");
                         } else if (check) {
                             ADD_FAILURE() << "regions: " << r.regions.size();
                         }
                         return used;
                     }});
    return cases;
}

// Three demands on every case: the full bytes are consumed to the last one, each length below the
// strict limit gives null, and a null pointer gives null. The video header stops being strict at
// 26 and the version 0 packet at 12; the others are strict over their whole length.
TEST(KaldorRecordsTest, WriterRecordsReadBackWholeAndTruncatedOnesAreRejected)
{
    for (const RecordsRoundTripCase& c : RecordsRoundTripCases()) {
        // Adds the record's name to any failure, as the lambdas share the same assertion lines
        // across many calls.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(c.bytes.data(), uint32_t(c.bytes.size()), true), long(c.bytes.size()));
        const size_t strict = c.strictUpTo ? c.strictUpTo : c.bytes.size();
        for (size_t n = 0; n < strict; ++n)
            EXPECT_EQ(c.read(c.bytes.data(), uint32_t(n), false), -1) << "truncated at " << n;
        // The length of 100 would be enough for a header, so it is the null pointer itself that
        // must be refused, not a short size.
        EXPECT_EQ(c.read(nullptr, 100, false), -1);
    }
}

TEST(KaldorRecordsTest, EmptyTextsAndShortForms)
{
    KaldorMdprFields mdpr;
    mdpr.typeSpecific = {1, 2, 3};
    const KaldorByteVector body = RecordsChunkBody(KaldorMdprChunk(mdpr));
    KDFFPLINMediaProperties media;
    // The test stops here if the read fails, as the fields below would not be filled.
    ASSERT_EQ(media.unpack(body.data(), uint32_t(body.size())), body.data() + body.size());
    EXPECT_EQ(media.stream_name_size, 0);
    EXPECT_EQ(media.mime_type_size, 0);
    ASSERT_EQ(media.type_specific_len, 3u);
    EXPECT_EQ(media.type_specific_data[2], 3);

    const KaldorByteVector cont = KaldorContChunk("", "", "", "");
    // 18 bytes are the 8 of id and size, a 2-byte version and four 2-byte lengths of zero.
    EXPECT_EQ(cont.size(), 18u);
    KDFFPLINContent content;
    const KaldorByteVector contBody = RecordsChunkBody(cont);
    EXPECT_NE(content.unpack(contBody.data(), uint32_t(contBody.size())), nullptr);
    EXPECT_EQ(content.title_len + content.author_len + content.copyright_len, 0);

    KaldorVideoHeaderFields fields;
    const KaldorByteVector video26 = KaldorVideoHeader(fields);
    // The default fields have no private data, so this is the short form that the "video 34" case
    // relies on when it stops being strict at 26.
    ASSERT_EQ(video26.size(), 26u);
    VideoTypeSpecificData video;
    EXPECT_EQ(video.unpack(video26.data(), 26), video26.data() + 26);
    EXPECT_FALSE(video.hasPrivateData);

    const KaldorByteVector mlti = KaldorMultiStreamHeader({}, {});
    // 4 bytes of tag and two 2-byte counts, both zero.
    EXPECT_EQ(mlti.size(), 8u);
    MultiStreamHeader multi;
    EXPECT_EQ(multi.unpack(mlti.data(), 8), mlti.data() + 8);

    const KaldorByteVector nv1 = KaldorNameValueRecord({"ignored", 0, {1}, 1});
    NameValueProperty property;
    // For object version 1 the reader takes 6 bytes and stops, whatever name and value the record
    // was given.
    EXPECT_EQ(property.unpack(nv1.data(), uint32_t(nv1.size())), nv1.data() + 6);
    uint32_t value = 0;
    // Starts from a fresh property, so nothing read from the version 1 record can affect the next
    // checks.
    property = NameValueProperty();
    const KaldorByteVector three = KaldorNameValueRecord({"odd", 0, {1, 2, 3}});
    ASSERT_NE(property.unpack(three.data(), uint32_t(three.size())), nullptr);
    // A value of three bytes is kept but has no integer reading; the round-trip cases show that
    // one and two bytes do.
    EXPECT_FALSE(property.IntegerValue(value));
}

// A version the struct does not know gives a pointer just behind the version field and not null.
// Callers must look at object_version before using other fields, because a result that is not null
// does not prove they were read.
TEST(KaldorRecordsTest, OtherObjectVersionsStopAfterTheVersionField)
{
    KaldorPropFields prop;
    prop.objectVersion = 1;
    const KaldorByteVector body = RecordsChunkBody(KaldorPropChunk(prop));
    KDFFPLINProperties properties;
    EXPECT_EQ(properties.unpack(body.data(), uint32_t(body.size())), body.data() + 2);
    EXPECT_EQ(properties.object_version, 1);

    const KaldorByteVector packet = KaldorPacketBytes(KaldorPacketOf(0, 0, 0, 0, {}, 1));
    // The same bytes that PacketHeader1 would read in full: PacketHeader takes the 2-byte version,
    // sees 1 and leaves the rest.
    PacketHeader header;
    EXPECT_EQ(header.unpack(packet.data(), uint32_t(packet.size())), packet.data() + 2);
    EXPECT_EQ(header.object_version, 1);
    const KaldorByteVector packet0 = KaldorPacketBytes({});
    PacketHeader1 header1;
    // The other way round the answer differs: PacketHeader1 refuses a version 0 packet with null.
    EXPECT_EQ(header1.unpack(packet0.data(), uint32_t(packet0.size())), nullptr);
}

TEST(KaldorRecordsTest, BufferRecordsKeepTheirBuffer)
{
    const KaldorByteVector body = RecordsChunkBody(KaldorMdprChunk(KaldorAudioStream(1, 1000)));
    // The buffer is made over the bytes of body, which is declared before copy and so is destroyed
    // after it. The bytes are still there when copy lets go of the buffer.
    auto* pBuffer = new CQZBuffer(const_cast<uint8_t*>(body.data()), uint32_t(body.size()), false);
    pBuffer->AddRef();
    KDFFPLINMediaProperties copy;
    {
        KDFFPLINMediaProperties media;
        ASSERT_NE(media.unpack(pBuffer), nullptr);
        // The copy has to take its own reference to the buffer, since media gives up its one at
        // the end of this block.
        copy = media;
    }
    // The returned 1 is the reference held by copy: the test's own has just gone, and that of
    // media went with its scope. A 0 would mean copying did not count.
    EXPECT_EQ(pBuffer->Release(), 1u);
    // Read after the test gave up its reference, so the text is reachable only because copy keeps
    // the buffer.
    EXPECT_EQ(RecordsText(copy.mime_type, copy.mime_type_size), "audio/x-qj-auvela");
}

}  // namespace
