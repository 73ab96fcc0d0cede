/*
 * Drives the decoder stream through the codec library table, with a scripted fake in place of the
 * real decoder. Each test builds a rig, sets what the fake reports, opens a stream from a
 * generated format and feeds it short frames. The results are then read from three places: the
 * pictures the callback stored, the messages and transform calls the fake recorded, and the
 * stream's own scalability state. The fake's script has to be filled before the input that uses
 * it. Rigs are made anew for each table row, so their destructors also check that no memory block
 * stays behind.
 */
#include "framework/video/vistrel/tw_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "framework/video/vistrel/tw_stream_rig.h"

namespace {

constexpr uint32_t kTW30Version = 0x30000002;
constexpr uint32_t kTW40Version = 0x40000000;
// Goes into the first codec-data word of the format; without it a stream starts with upsampling
// off, whatever its width.
constexpr uint32_t kUpsamplingAllowed = 1u << 19;

// A reference frame's first byte in both families, and each family's non-reference byte.
const std::vector<uint8_t> kReferenceFrame = {0x00, 1, 2, 3};
const std::vector<uint8_t> kTW30NonReference = {0x18, 1, 2, 3};

TEST(VistrelStreamTest, VersionWordsAndBitstreamKinds)
{
    struct Row {
        uint32_t tag;
        uint32_t version;
        // What the fake reports as its bitstream kind. The rows show TW40 opening with 0x40000000
        // and also with 0x30000000, while a kind of the other family gives QZR_INVALID_VERSION.
        uint32_t kind;
        QZRESULT open;
        uint32_t codecVersion;  // 0: the property fails
    } rows[] = {
        {kQZTagTW30, kTW30Version, 0x20000000, QZR_OK, 0},
        {kQZTagTW30, 0x30000001, 0x20000000, QZR_FAIL, 0},
        {kQZTagTW30, 0x3ABCDE02, 0x20000000, QZR_OK, 0},  // bits 8-27 are the decoder's to check
        {kQZTagTW30, kTW30Version, 0x40000000, QZR_INVALID_VERSION, 0},
        {kQZTagTW40, kTW40Version, 0x40000000, QZR_OK, 9},
        {kQZTagTW40, 0x40004000, 0x30000000, QZR_OK, 9},
        {kQZTagTW40, 0x40006000, 0x40000000, QZR_OK, 10},
        {kQZTagTW40, 0x40000001, 0x40000000, QZR_FAIL, 0},
        {kQZTagTW40, kTW40Version, 0x20000000, QZR_INVALID_VERSION, 0},
    };
    for (const Row& row : rows) {
        // A new rig per row keeps the codec, the stream and the recorded messages of one row out
        // of the next.
        VistrelStreamRig rig;
        rig.fake.bitstreamKind = row.kind;
        const char* codec = row.tag == kQZTagTW30 ? "TW30" : "TW40";
        ASSERT_EQ(rig.Open(row.tag, VistrelHostFormat(codec, 176, 144, 0, row.version)), row.open) << std::hex << row.version;
        if (row.open != QZR_OK) {
            // A refused open must leave the handle null, since the rig's Close decides by it
            // whether there is a stream to close.
            EXPECT_EQ(rig.stream, nullptr);
            continue;
        }
        if (row.codecVersion) {
            // The number sits in the top four bits: 9 is read as 0x90000000 and 10 as 0xA0000000.
            EXPECT_EQ(rig.Property(QJ_PROP_CODEC_VERSION), row.codecVersion << 28);
        } else {
            rig.Property(QJ_PROP_CODEC_VERSION, QZR_FAIL);
        }
    }
}

// Extra codec data can announce pictures larger than the stream's own. For TW40 it is two
// big-endian 16-bit values in units of four pixels: {0, 80, 0, 64} means 320 x 256, and 0x0401
// means 4100, which is above the limit. Fewer than four bytes are ignored, and a zero or smaller
// value leaves the picture's own measure. For TW30 it is a list of byte pairs in the same units,
// with their number in the flags word from bit 16.
TEST(VistrelStreamTest, OutputBuffersFitTheLargestPicture)
{
    struct Row {
        const char* name;
        uint32_t tag;
        std::vector<uint8_t> format;
        // Twelve bits a pixel, so 176 x 144 takes 176 * 144 * 3 / 2 = 38016 bytes. Rows that fail
        // to open carry 0, which is not compared.
        uint32_t bufferBytes;
        QZRESULT open;
    } rows[] = {
        {"TW40 37 bytes", kQZTagTW40, VistrelHostFormat("TW40", 176, 144, 0, kTW40Version, {1, 2, 3}), 38016, QZR_OK},
        {"TW40 38 bytes", kQZTagTW40, VistrelHostFormat("TW40", 176, 144, 0, kTW40Version, {0, 80, 0, 64}),
         320 * 256 * 3 / 2, QZR_OK},
        {"TW40 zero halves", kQZTagTW40, VistrelHostFormat("TW40", 176, 144, 0, kTW40Version, {0, 0, 0, 64}),
         176 * 256 * 3 / 2, QZR_OK},
        {"TW40 smaller than the picture", kQZTagTW40, VistrelHostFormat("TW40", 176, 144, 0, kTW40Version, {0, 8, 0, 8}),
         38016, QZR_OK},
        {"TW40 above 4096", kQZTagTW40, VistrelHostFormat("TW40", 176, 144, 0, kTW40Version, {0x04, 0x01, 0, 64}), 0,
         QZR_FAIL},
        // Reference sizes of up to four times the picture: the buffers hold the largest.
        {"TW30 sizes", kQZTagTW30, VistrelHostFormat("TW30", 176, 144, 2u << 16, kTW30Version, {44, 36, 88, 72}),
         352 * 288 * 3 / 2, QZR_OK},
        {"TW30 sizes cut short", kQZTagTW30, VistrelHostFormat("TW30", 176, 144, 2u << 16, kTW30Version, {44}), 0,
         QZR_FAIL},
    };
    for (const Row& row : rows) {
        VistrelStreamRig rig;
        rig.fake.bitstreamKind = row.tag == kQZTagTW30 ? 0x20000000 : 0x40000000;
        ASSERT_EQ(rig.Open(row.tag, row.format), row.open) << row.name;
        if (row.open != QZR_OK) {
            continue;
        }
        uint32_t size = 0;
        // The offered size is far above any need, so the call succeeds and the last argument
        // returns the size the stream really wants.
        EXPECT_EQ(rig.library.QJStream_SetOutputPacketSize(rig.stream, 0, 1u << 30, &size), QZR_OK);
        EXPECT_EQ(size, row.bufferBytes) << row.name;
        allocatorProps props{};
        rig.output->GetProperties(&props);
        // The allocator must have been given the same size, or a large reference picture would not
        // fit the block it is decoded into.
        EXPECT_EQ(props.uBufferSize, row.bufferBytes) << row.name;
        // The reported picture format is the stream's own size.
        EXPECT_EQ(rig.picture.width, 176);
        EXPECT_EQ(rig.picture.bitCount, 12);
        EXPECT_EQ(rig.picture.header.length, 26u);
    }
    // A second look at the TW30 row with two extra sizes, this time at what the decoder is told
    // and at pictures of the largest size and beyond.
    VistrelStreamRig rig;
    rig.fake.bitstreamKind = 0x20000000;
    ASSERT_EQ(rig.Open(kQZTagTW30, VistrelHostFormat("TW30", 176, 144, 2u << 16, kTW30Version, {44, 36, 88, 72})),
              QZR_OK);
    const FakeMessage* sizes = rig.fake.LastMessage(36);
    ASSERT_NE(sizes, nullptr);
    // Two sizes from the codec data plus the stream's own, which comes first in the list below.
    EXPECT_EQ(sizes->value, 3u);
    EXPECT_EQ(sizes->sizes, (std::vector<uint32_t>{176, 144, 176, 144, 352, 288}));
    // A decoded picture at the largest size is delivered, rescaled, without overrunning.
    rig.fake.script.push_back({1, 0, 40, 352, 288, QZR_OK, 0x33});
    EXPECT_EQ(rig.Input(kReferenceFrame, 40), QZR_OK);
    ASSERT_EQ(rig.pictures.size(), 1u);
    EXPECT_EQ(rig.pictures[0].bytes[0], 0x33);
    // Sizes beyond the buffers, also one whose width wraps at 16 bits, are dropped unread.
    for (const auto& [width, height] : {std::pair<uint32_t, uint32_t>{353, 288}, {65536 + 176, 144}, {176, 1u << 31}}) {
        // Runs both ways of delivery, with rescaling and with the size attached, because each has
        // to refuse the picture.
        for (uint32_t attach : {0u, 1u}) {
            rig.SetProperty(QJ_PROP_ATTACH_SIZE, attach);
            FakeTransformStep step{1, 0, 80, width, height};
            // The fake must not write these pictures: 353 x 288 needs 152496 bytes and the buffers
            // hold 152064. As for the other two, 65536 + 176 cut to 16 bits is 176, and 176 * 2^31
            // is 0 in 32 bits, so both would pass a check done in too few bits.
            step.writes = false;
            rig.fake.script.push_back(step);
            // Dropping is not an error for the caller: the input succeeds and the count stays at
            // the one picture delivered above.
            EXPECT_EQ(rig.Input(kReferenceFrame, 80), QZR_OK);
            EXPECT_EQ(rig.pictures.size(), 1u) << width << " x " << height;
        }
    }
}

// The decoder has to know the reference sizes before the first frame, so its refusal of message 36
// becomes the result of the open.
TEST(VistrelStreamTest, ARefusedSizeMessageFailsTheOpen)
{
    VistrelStreamRig rig;
    rig.fake.bitstreamKind = 0x20000000;
    rig.fake.message36Result = QZR_FAIL;
    EXPECT_EQ(rig.Open(kQZTagTW30, VistrelHostFormat("TW30", 176, 144, 1u << 16, kTW30Version, {44, 36})), QZR_FAIL);
}

// Both picture tags are accepted with YUV2 and come back unchanged in the stream header; another
// subtype or a tag that is no picture format is a mismatch.
TEST(VistrelStreamTest, OpenChecksTheFormatsAndReportsThePictureFormat)
{
    struct Row {
        uint32_t tag;
        uint32_t subTag;
        QZRESULT open;
    } rows[] = {{kQZTagIMGB, kQZTagYUV2, QZR_OK},
                {kQZTagIMAG, kQZTagYUV2, QZR_OK},
                {kQZTagIMGB, QZFourCC("I420"), QZR_QJ_FORMAT_MISMATCH},
                {kQZTagVIDO, kQZTagYUV2, QZR_QJ_FORMAT_MISMATCH}};
    for (const Row& row : rows) {
        VistrelStreamRig rig;
        EXPECT_EQ(rig.Open(kQZTagTW40, VistrelHostFormat("TW40", 320, 240, 0, kTW40Version), row.tag, row.subTag),
                  row.open);
        if (row.open != QZR_OK) {
            continue;
        }
        QZImageFormat header{};
        EXPECT_EQ(rig.library.QJStream_GetStreamHeader(rig.stream, &header.header), QZR_OK);
        EXPECT_EQ(header.header.tag, row.tag);
        EXPECT_EQ(header.width, 320);
        // A null header is allowed and still answers QZR_OK.
        EXPECT_EQ(rig.library.QJStream_GetStreamHeader(rig.stream, nullptr), QZR_OK);
        uint32_t size = 0;
        EXPECT_EQ(rig.library.QJStream_GetStreamHeaderSize(rig.stream, &size), QZR_OK);
        EXPECT_EQ(size, 26u);
        // One byte less than 320 * 240 * 3 / 2 = 115200 is refused, yet the needed size is still
        // returned so that the caller can try again.
        EXPECT_EQ(rig.library.QJStream_SetOutputPacketSize(rig.stream, 0, 115199, &size), QZR_FAIL);
        EXPECT_EQ(size, 115200u);
        // Starts as a non-null value, so the check below proves that the failing query cleared it.
        void* out = reinterpret_cast<void*>(1);
        auto* object = static_cast<IQJStreamObject*>(rig.stream);
        EXPECT_EQ(object->QueryInterface(kQJCodecInterface, &out), QZR_NUMBERED_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    // A format of another family.
    VistrelStreamRig rig;
    // The tag asks for TW40 while the format names TW30, and the names are compared before
    // anything is decoded.
    EXPECT_EQ(rig.Open(kQZTagTW40, VistrelHostFormat("TW30", 320, 240, 0, kTW40Version)), QZR_QJ_FORMAT_MISMATCH);
}

// Width 176 is the largest in the table that starts with the post filter and upsampling on; at 177
// both are off. Upsampling also needs the flag in the format, as the third row shows.
TEST(VistrelStreamTest, StartingSwitchesFollowThePictureSize)
{
    struct Row {
        uint32_t tag;
        uint16_t width;
        uint32_t flags;
        uint32_t postFilterMessage;  // value of message 17 sent with the first frame
        uint32_t upsampling;
    } rows[] = {
        {kQZTagTW30, 176, kUpsamplingAllowed, 1, 1}, {kQZTagTW30, 177, kUpsamplingAllowed, 0, 0},
        {kQZTagTW30, 176, 0, 1, 0},                  {kQZTagTW40, 176, kUpsamplingAllowed, 0xFFFF, 1},
    };
    for (const Row& row : rows) {
        VistrelStreamRig rig;
        const bool tw30 = row.tag == kQZTagTW30;
        rig.fake.bitstreamKind = tw30 ? 0x20000000 : 0x40000000;
        ASSERT_EQ(rig.Open(row.tag, VistrelHostFormat(tw30 ? "TW30" : "TW40", row.width, 144, row.flags,
                                                      tw30 ? kTW30Version : kTW40Version)),
                  QZR_OK);
        EXPECT_EQ(rig.Property(QJ_PROP_UPSAMPLING), row.upsampling);
        // Forgets the messages of the open, so that those found below were sent with the first
        // frame.
        rig.fake.customMessages.clear();
        // No step is scripted in this test, so the fake's fallback picture has to match the row's
        // width.
        rig.fake.fallback.width = row.width;
        // At the sequence start itself, so the switches are still those of the open.
        ASSERT_EQ(rig.Input(kReferenceFrame, 0), QZR_OK);
        const FakeMessage* post = rig.fake.LastSetting(17);
        if (row.postFilterMessage == 0xFFFF) {
            // Post filter messages are the class build's only: none per frame for TW40.
            EXPECT_EQ(post, nullptr);
        } else {
            ASSERT_NE(post, nullptr);
            EXPECT_EQ(post->value, row.postFilterMessage);
            // Message 30 goes out once when the post filter is on and not at all when it is off,
            // so the expected value doubles as the count.
            EXPECT_EQ(rig.fake.CountMessages(30), row.postFilterMessage);
        }
        ASSERT_NE(rig.fake.LastMessage(49), nullptr);
        EXPECT_EQ(rig.fake.LastMessage(49)->value, row.upsampling);
        ASSERT_NE(rig.fake.LastMessage(2002), nullptr);
        EXPECT_EQ(rig.fake.LastMessage(2002)->parameter, 50u);
    }
}

// With level one every second non-reference frame is left out. Of the frames at 0, 33, 66 and 100
// the first is a reference, 33 is decoded, 66 is skipped and 100 is decoded again.
TEST(VistrelStreamTest, SkipLevelOneSkipsTheSecondNonReferenceFrame)
{
    VistrelStreamRig rig;
    rig.fake.bitstreamKind = 0x20000000;
    ASSERT_EQ(rig.Open(kQZTagTW30, VistrelHostFormat("TW30", 176, 144, 0, kTW30Version)), QZR_OK);
    // The automatic control would set its own skip level, so it is turned off before the level is
    // set by hand.
    rig.SetProperty(QJ_PROP_AUTO_CPU_SCALABILITY, 0);
    // The handle is a void pointer to the interface, so it is cast to the interface first and then
    // down to the class; a direct cast could miss an offset between the two.
    static_cast<CDecodeTWStream*>(static_cast<IQJStreamObject*>(rig.stream))->SetSkipLevel(1);
    rig.Input(kReferenceFrame, 0);
    for (uint32_t t : {33u, 66u, 100u}) {
        // A skipped frame still reports success, so the caller cannot tell it from a decoded one
        // by the result.
        EXPECT_EQ(rig.Input(kTW30NonReference, t), QZR_OK);
    }
    ASSERT_EQ(rig.fake.transforms.size(), 3u);
    std::vector<uint32_t> times;
    for (const ReceivedPicture& p : rig.pictures) {
        times.push_back(p.timestamp);
    }
    EXPECT_EQ(times, (std::vector<uint32_t>{0, 33, 100}));
    // The skipped frame counts in the window as not decoded.
    EXPECT_FALSE(static_cast<CDecodeTWStream*>(static_cast<IQJStreamObject*>(rig.stream))
                     ->Scalability()
                     .Window()[2]
                     .decoded);
}

TEST(VistrelStreamTest, PicturesReachTheCallback)
{
    struct Row {
        const char* name;
        bool attachSize;
        uint32_t width;
        uint32_t height;
        uint32_t length;
        uint32_t segments;
        // Output blocks in use during the callback. A rescaled picture needs two, one decoded into
        // and one delivered; a picture of the stream's size, or one with its size attached, is
        // delivered in the block it was decoded into.
        uint32_t blocks;
    } rows[] = {
        {"SameSizeOneBuffer", false, 176, 144, 38016, 1, 1},
        {"ResizedToTheStreamSize", false, 88, 72, 38016, 1, 2},
        {"AttachedSize", true, 88, 72, 88 * 72 * 3 / 2, 2, 1},
    };
    for (const Row& row : rows) {
        VistrelStreamRig rig;
        ASSERT_EQ(rig.Open(kQZTagTW40, VistrelHostFormat("TW40", 176, 144, 0, kTW40Version)), QZR_OK);
        rig.SetProperty(QJ_PROP_ATTACH_SIZE, row.attachSize ? 1 : 0);
        rig.fake.script.push_back({1, 0, 500, row.width, row.height, QZR_OK, 0x5A});
        ASSERT_EQ(rig.Input(kReferenceFrame, 500, {{1, 0}}, 0, kQZFrameKey), QZR_OK) << row.name;
        ASSERT_EQ(rig.pictures.size(), 1u) << row.name;
        const ReceivedPicture& p = rig.pictures[0];
        EXPECT_EQ(p.timestamp, 500u);
        EXPECT_EQ(p.length, row.length) << row.name;
        // The key flag comes from the input frame, the decoded flag from the stream.
        EXPECT_EQ(p.flags & (kQZFrameKey | kQZFrameDecoded), kQZFrameKey | kQZFrameDecoded);
        EXPECT_EQ(bool(p.flags & kQZFrameSizeAttached), row.attachSize);
        ASSERT_EQ(p.segments.size(), row.segments) << row.name;
        if (row.attachSize) {
            // The second segment is no piece of data: it carries the height in isValid and the
            // width in offset, for example 72 and 88.
            EXPECT_EQ(p.segments[1].isValid, row.height);
            EXPECT_EQ(p.segments[1].offset, row.width);
        }
        // A uniform picture stays uniform through the rescale.
        EXPECT_EQ(size_t(std::count(p.bytes.begin(), p.bytes.end(), 0x5A)), p.bytes.size()) << row.name;
        EXPECT_EQ(p.outputBlocks, row.blocks) << row.name;
    }
}

// Covers pictures that share one input or repeat a time. The stream has to move their times
// forward, or two pictures would carry the same one.
TEST(VistrelStreamTest, TheFlushPictureFollowsTheLastOne)
{
    VistrelStreamRig rig;
    ASSERT_EQ(rig.Open(kQZTagTW40, VistrelHostFormat("TW40", 176, 144, 0, kTW40Version)), QZR_OK);
    rig.fake.script.push_back({1, 0, 400});
    rig.Input(kReferenceFrame, 400);
    // The final, empty record: the decoder hands the held picture with the last time again.
    rig.fake.script.push_back({1, 0, 400});
    // No bytes, no segments and the last-packet mark: the rig passes null data, and the stream
    // asks the decoder to flush.
    ASSERT_EQ(rig.Input({}, 0, {}, 1), QZR_OK);
    ASSERT_EQ(rig.pictures.size(), 2u);
    // The decoder repeated 400, so the stream delivers the held picture 33 ms later.
    EXPECT_EQ(rig.pictures[1].timestamp, 433u);
    EXPECT_EQ(rig.fake.transforms.back().flags & kTransformFlush, kTransformFlush);
    // More pictures of one input: the repeat flag on every call after the first.
    rig.fake.script.push_back({1, kTWNoteMorePictures, 466});
    // Delivered as 500 + (500 - 466) = 534, because 466 was the last time handed out before it.
    rig.fake.script.push_back({1, 0, 500});
    rig.Input(kReferenceFrame, 466, {{1, 0}}, 1);
    // Two pictures from before and two from this single input.
    ASSERT_EQ(rig.pictures.size(), 4u);
    EXPECT_EQ(rig.fake.transforms.back().flags, kTransformFlush | kTransformNextPending);
    // t + (t - last delivered) on the repeat of a last packet with segments.
    EXPECT_EQ(rig.pictures[2].timestamp, 466u);
    EXPECT_EQ(rig.pictures[3].timestamp, 534u);
}

// Each row breaks the stream at another point after a good open. Whatever the result, the input
// block must be back as soon as the call returns.
TEST(VistrelStreamTest, EveryFailureGivesTheInputBack)
{
    struct Row {
        const char* name;
        std::function<void(VistrelStreamRig&)> setUp;
        QZRESULT result;
    } rows[] = {
        {"NoOutputAllocator", [](VistrelStreamRig& r) { r.library.QJStream_SetDataCallback(r.stream, &r, nullptr, nullptr); },
         QZR_FAIL},
        {"NoOutputBuffer",
         [](VistrelStreamRig& r) { r.library.QJStream_SetDataCallback(r.stream, &r, &r.refusing, nullptr); },
         QZR_OUTOFMEMORY},
        {"TransformFails", [](VistrelStreamRig& r) { r.fake.script.push_back({0, 0, 0, 176, 144, QZR_FAIL}); },
         QZR_FAIL},
        {"NoPicture", [](VistrelStreamRig& r) { r.fake.script.push_back({0, kTWNoteNoPicture, 0}); }, QZR_OK},
        {"FailedInit",
         [](VistrelStreamRig& r) {
             // The stream is closed first because the decoder is initialised during an open; the
             // loop sees the null stream and opens again.
             r.Close();
             r.fake.failInit = true;
         },
         QZR_FAIL},
    };
    for (const Row& row : rows) {
        VistrelStreamRig rig;
        ASSERT_EQ(rig.Open(kQZTagTW40, VistrelHostFormat("TW40", 176, 144, 0, kTW40Version)), QZR_OK);
        row.setUp(rig);
        if (!rig.stream) {
            // With a failed decoder init the open fails through the next message.
            EXPECT_EQ(rig.Open(kQZTagTW40, VistrelHostFormat("TW40", 176, 144, 0, kTW40Version)), QZR_POINTER);
            continue;
        }
        EXPECT_EQ(rig.Input(kReferenceFrame, 10), row.result) << row.name;
        // Counted before the rig closes, so a block that came back only with the closing would be
        // noticed.
        EXPECT_EQ(OutstandingBlocks(*rig.input), 0u) << row.name;
    }
}

// Follows the properties through one TW30 stream. The order counts: the switches are set before
// the first frame, and the resequence near the end turns the automatic control off.
TEST(VistrelStreamTest, PropertiesLatchAndAnswer)
{
    VistrelStreamRig rig;
    rig.fake.bitstreamKind = 0x20000000;
    ASSERT_EQ(rig.Open(kQZTagTW30, VistrelHostFormat("TW30", 176, 144, kUpsamplingAllowed, kTW30Version)), QZR_OK);
    auto* stream = static_cast<CDecodeTWStream*>(static_cast<IQJStreamObject*>(rig.stream));
    rig.SetProperty(QJ_PROP_AUTO_CPU_SCALABILITY, 0);
    // Forbidden stays forbidden, and the inactive control's reset does not undo it.
    for (uint32_t id : {QJ_PROP_POST_FILTER, QJ_PROP_UPSAMPLING, QJ_PROP_B_DECODING}) {
        EXPECT_EQ(rig.SetProperty(id, 0), QZR_OK);
        // Allowing again is answered with success but has no effect, as the switches read after
        // the next frame show.
        EXPECT_EQ(rig.SetProperty(id, 1), QZR_OK);
    }
    // This property works the other way round: 1 turns the step off. Step two stays on, so the two
    // are independent.
    EXPECT_EQ(rig.SetProperty(QJ_PROP_NO_CPU_STEP_1, 1), QZR_OK);
    // The switches are read after a frame because the inactive control resets them with it, and
    // the forbidden ones have to survive that.
    rig.Input(kReferenceFrame, 0);
    const TWSwitches& s = stream->Scalability().switches;
    EXPECT_FALSE(s.postFilter);
    EXPECT_FALSE(s.upsampling);
    EXPECT_FALSE(s.nonReferenceDecoding);
    EXPECT_FALSE(s.cpuStep1);
    EXPECT_TRUE(s.cpuStep2);
    EXPECT_EQ(rig.fake.LastMessage(2002)->parameter, 30u);
    EXPECT_EQ(rig.fake.LastSetting(17)->value, 0u);
    EXPECT_EQ(rig.Property(QJ_PROP_UPSAMPLING), 0u);
    EXPECT_EQ(rig.Property(QJ_PROP_B_DECODING), 0u);
    EXPECT_EQ(rig.Property(QJ_PROP_POST_FILTER), 0u);
    // A non-reference frame is not decoded while non-reference decoding is forbidden.
    const size_t calls = rig.fake.transforms.size();
    rig.Input(kTW30NonReference, 33);
    EXPECT_EQ(rig.fake.transforms.size(), calls);

    EXPECT_EQ(rig.Property(0x1003a), 1u);
    rig.Property(0x10033, QZR_NOTIMPL);
    // An id the stream does not know fails, while a known one without an answer, like 0x10033
    // above, gives QZR_NOTIMPL.
    rig.Property(0x12345, QZR_FAIL);
    EXPECT_EQ(rig.SetProperty(QJ_PROP_INTERNAL_FRAME_COUNT, 1), QZR_FAIL);
    EXPECT_EQ(rig.SetProperty(0x10039, 1), QZR_OK);
    rig.Property(QJ_PROP_DECODER_MESSAGE_3, QZR_NOTIMPL);
    uint32_t value = 7;
    EXPECT_EQ(rig.library.QJStream_SetProperty(rig.stream, QJ_PROP_DECODER_MESSAGE_48, &value), QZR_NOTIMPL);
    QJDataCallback callback = nullptr;
    // Read through the library directly, because the rig's Property has room for 32 bits and this
    // value is a pointer.
    EXPECT_EQ(rig.library.QJStream_GetProperty(rig.stream, QJ_PROP_DATA_CALLBACK, &callback), QZR_OK);
    EXPECT_EQ(callback, &VistrelStreamRig::Collect);
    uintptr_t* table = nullptr;
    EXPECT_EQ(rig.library.QJStream_GetProperty(rig.stream, QJ_PROP_DECODER_ENTRIES, &table), QZR_OK);
    ASSERT_NE(table, nullptr);
    // The table lists the entries of the class build, with transform at index 2; the slots from 5
    // to 9 are zero.
    EXPECT_EQ(table[2], reinterpret_cast<uintptr_t>(VistrelDecoderBuild(VistrelBuild::kClass)->transform));
    EXPECT_EQ(std::count(table + 5, table + 10, 0u), 5);

    // Latency mode: a message only for a change.
    const size_t before = rig.fake.CountMessages(21);
    EXPECT_EQ(rig.SetProperty(QJ_PROP_LATENCY_MODE, 1), QZR_OK);
    // 5 is stored as 1, so it differs from the current value and is sent again although the mode
    // does not change.
    EXPECT_EQ(rig.SetProperty(QJ_PROP_LATENCY_MODE, 5), QZR_OK);
    EXPECT_EQ(rig.Property(QJ_PROP_LATENCY_MODE), 1u);
    // Query and set, query and set (5 is not the current 1), then the query of the read.
    EXPECT_EQ(rig.fake.CountMessages(21), before + 5);

    // Resequence: Nestra message 20, control inactive, the switches off until the next frame.
    rig.SetProperty(QJ_PROP_RESEQUENCE, 1000);
    EXPECT_EQ(rig.fake.nestraMessages.back(), 20u);
    EXPECT_FALSE(stream->AutomaticControlActive());

    uint32_t status[5] = {3, 4, 900, 950, 940};
    EXPECT_EQ(rig.library.QJStream_SetProperty(rig.stream, QJ_PROP_QUEUE_STATUS, status), QZR_OK);
}

TEST(VistrelStreamTest, WithoutADecoderBuildNothingDecodes)
{
    VistrelStreamRig rig;
    // The table of builds is shared by the whole process, so the previous entry is kept and put
    // back below.
    const VistrelDecoderEntryPoints* previous = SetVistrelDecoderBuild(VistrelBuild::kProcedural, nullptr);
    // EXPECT rather than ASSERT: an early return would skip the restore and leave later tests
    // without this build.
    EXPECT_EQ(rig.Open(kQZTagTW40, VistrelHostFormat("TW40", 176, 144, 0, kTW40Version)), QZR_BUFFERS_OUTSTANDING);
    SetVistrelDecoderBuild(VistrelBuild::kProcedural, previous);
}

// Two frames span 66 ms of stream time but cost 90 + 5 + 40 = 135 ms. Even with the non-reference
// frame skipped, 95 ms remain, so the control has to go on giving up quality until its budget is
// at the minimum.
TEST(VistrelStreamControlTest, ASlowDecoderLosesQualityAndSkipsNonReferenceFrames)
{
    VistrelStreamRig rig;
    rig.fake.bitstreamKind = 0x20000000;
    ASSERT_EQ(rig.Open(kQZTagTW30, VistrelHostFormat("TW30", 176, 144, kUpsamplingAllowed, kTW30Version)), QZR_OK);
    auto* stream = static_cast<CDecodeTWStream*>(static_cast<IQJStreamObject*>(rig.stream));
    rig.SetProperty(QJ_PROP_RESEQUENCE, 0);
    // A reference picture takes 90 ms of decoding and 5 ms of post-processing; a non-reference
    // frame costs 40 ms and yields no picture. One picture waits in a queue of three, 40 ms ahead.
    uint32_t frames = 0;
    uint32_t nonReferenceSkipped = 0;
    uint32_t nonReferenceDecodedWhileSkipping = 0;
    // Sixty frames, from 33 to 1980, of which every second one is a reference.
    for (uint32_t t = 33; t <= 2000; t += 33, ++frames) {
        uint32_t status[5] = {1, 3, t, t + 40, t};
        rig.library.QJStream_SetProperty(rig.stream, QJ_PROP_QUEUE_STATUS, status);
        const bool reference = frames % 2 == 0;
        FakeTransformStep step;
        step.timestamp = t;
        step.decodeMs = reference ? 90 : 40;
        step.postMs = reference ? 5 : 0;
        if (!reference) {
            step.numFrames = 0;
            step.notes = kTWNoteNoPicture;
        }
        const size_t calls = rig.fake.transforms.size();
        // Taken before the input, since the input itself can change the level.
        const bool skipping = stream->Scalability().skipLevel > 0;
        // Replaces the script instead of adding to it: a skipped frame leaves its step unused, and
        // the next frame would otherwise get it.
        rig.fake.script = {step};
        rig.Input(reference ? kReferenceFrame : kTW30NonReference, t);
        const bool decoded = rig.fake.transforms.size() > calls;
        if (reference) {
            // Later frames are built on reference frames, so these are decoded however far behind
            // the stream is.
            EXPECT_TRUE(decoded) << "reference frame at " << t;
        } else {
            nonReferenceSkipped += !decoded;
            nonReferenceDecodedWhileSkipping += decoded && skipping;
        }
    }
    EXPECT_TRUE(stream->AutomaticControlActive());
    const TWCpuScalability& control = stream->Scalability();
    EXPECT_TRUE(control.engaged);
    EXPECT_EQ(control.budget, kTWBudgetMin);
    EXPECT_FALSE(control.switches.upsampling);
    EXPECT_FALSE(control.switches.postFilter);
    EXPECT_FALSE(control.switches.cpuStep2);
    // Non-reference frames stop reaching the decoder once the skip level is up.
    EXPECT_GT(control.skipLevel, 0u);
    EXPECT_GT(nonReferenceSkipped, 0u);
    EXPECT_EQ(nonReferenceDecodedWhileSkipping, 0u);
    // The window holds the measured times: 85 ms of decoding and 5 of post-processing a picture.
    const auto decoded = std::find_if(control.Window().rbegin(), control.Window().rend(),
                                      [](const TWScalabilityEntry& e) { return e.decoded; });
    ASSERT_NE(decoded, control.Window().rend());
    // Of the 90 ms spent in the call 5 belong to post-processing and are counted apart, which
    // leaves 85.
    EXPECT_EQ(decoded->decodeTime, 85u);
    EXPECT_EQ(decoded->postTime, 5u);
    EXPECT_EQ(rig.fake.LastSetting(2002)->parameter, 30u);
}

}  // namespace
