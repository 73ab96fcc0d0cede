/*
 * Drives the Vistrel format object through TWXTestRig, whose scripted codec records each coded
 * frame it is given and returns pictures with chosen times and sizes. Where a test sends or queues
 * frames, it turns the renderer's decode thread off before Start, so that decoding happens inside
 * the test's own calls and counts can be compared right after them. The playing fixture adds a
 * clock that moves when told to, which makes lateness an exact number. Pictures leave through
 * Dequeue and go back through the renderer's ReleasePacket.
 */
#include "framework/video/vistrel/twx_video_format.h"

#include <gtest/gtest.h>

#include "framework/runtime/factory_conveniences.h"
#include "framework/video/vistrel/twx_test_rig.h"

namespace {

using video_test::ScriptedPicture;

// The limit comes from the source's LatencyMode property, and a preference named after that same
// mode can change it. Mode 7, which has no entry of its own, and a source without properties both
// end at the 29 frames of mode 0.
TEST(TWXVideoFormatTest, DecodedFrameLimitFollowsTheLatencyMode)
{
    struct Case {
        int64_t mode;  // -1: the source has no properties
        // A preference counts for its own mode: the mode 2 setting of 40 leaves mode 1 at 22. A
        // value of 5 is raised to 15, while 40 is taken as it is.
        const char* preference;
        const char* value;
        uint32_t frames;
    } cases[] = {
        {0, nullptr, nullptr, 29},
        {1, nullptr, nullptr, 22},
        {2, nullptr, nullptr, 16},
        {7, nullptr, nullptr, 29},
        {2, "LatencyMode2TWMaxDecodedFrames", "5", 15},
        {1, "LatencyMode1TWMaxDecodedFrames", "40", 40},
        {1, "LatencyMode2TWMaxDecodedFrames", "40", 22},
        {-1, nullptr, nullptr, 29},
    };
    for (const Case& c : cases) {
        TWXTestRig t;
        // Properties and preference are both set before Start, because the limit is read back
        // right after it.
        if (c.mode >= 0) {
            IQZValues* values = nullptr;
            CreateValuesCCF(values, t.rig.Context());
            values->SetPropertyULONG32("LatencyMode", uint32_t(c.mode));
            t.rig.Source()->properties = values;
        }
        if (c.preference)
            t.rig.Context()->Prefs()->SetText(c.preference, c.value);
        ASSERT_EQ(t.Start(), QZR_OK);
        EXPECT_EQ(t.Format()->GetMaxDecodedFrames(), c.frames) << c.mode << " " << (c.value ? c.value : "");
        // The decoded queue is sized by the same limit, so the two numbers have to move together.
        EXPECT_EQ(t.Format()->DecodedQueueCapacity(), c.frames);
    }
}

TEST(TWXVideoFormatTest, LostFramesAcrossTheSequenceWrap)
{
    // The count is the 16-bit difference less one: from 65535 to 2 the frames 0 and 1 are missing.
    EXPECT_EQ(CTWXVideoFormat::FramesLostBetween(65535, 2), 2u);
    EXPECT_EQ(CTWXVideoFormat::FramesLostBetween(7, 8), 0u);
    // A repeated number reads as a whole round of the 16-bit counter, 7 - 7 - 1 = 65535, and not
    // as zero lost.
    EXPECT_EQ(CTWXVideoFormat::FramesLostBetween(7, 7), 65535u);

    TWXTestRig t;
    t.rig.Renderer()->decodeThread = false;
    ASSERT_EQ(t.Start(), QZR_OK);
    // Frame sequence bytes 254, 255, then 1: frame 0 is missing.
    ASSERT_EQ(t.SendFrame(100, 254), QZR_OK);
    ASSERT_EQ(t.SendFrame(133, 255), QZR_OK);
    // The step from 255 to 1 must wrap at 8 bits and lose one frame. Taken as plain 16-bit numbers
    // it would count 65281.
    ASSERT_EQ(t.SendFrame(166, 1), QZR_OK);
    // From 1 to 5 the frames 2, 3 and 4 are missing, which with frame 0 makes the 4 expected
    // below.
    ASSERT_EQ(t.SendFrame(300, 5), QZR_OK);
    EXPECT_EQ(t.rig.Renderer()->Statistics()->framesLost.load(), 4u);
}

// Playing at 10 s on a clock that stands still; each whole-frame packet is decoded as it comes.
class TWXVideoFormatPlayingTest : public ::testing::Test {
protected:
    // The order matters: begin, one frame at time 0, then the first time sync, after which the
    // renderer has to report that it is playing. The lateness tests mean nothing in another state,
    // hence the assertion.
    void SetUp() override
    {
        t.rig.Renderer()->decodeThread = false;
        ASSERT_EQ(t.Start(), QZR_OK);
        renderer = t.rig.Renderer();
        renderer->OnBegin(0);
        ASSERT_EQ(t.SendFrame(0, 0), QZR_OK);
        renderer->OnTimeSync(0);
        ASSERT_EQ(renderer->PlayState(), uint32_t(VIDEO_PLAYING));
        // Clock and time sync move to 10 s together, so that the playback time worked out from
        // either agrees.
        t.rig.Clocks().Advance(10000);
        renderer->OnTimeSync(10000);
    }
    // The current playback time in milliseconds. A packet stamped 0 is ahead by minus the current
    // time, so at 10 s the call gives -10000 and the negation 10000.
    uint32_t Now() { return uint32_t(-renderer->ComputeTimeAhead(0, 0, nullptr)); }
    // A frame whose picture comes out at the given lateness; answers whether the format
    // dropped it.
    bool PictureLateBy(uint32_t lateness)
    {
        // Empties the queue first, so that a full queue cannot hold the new picture back and hide
        // whether it was dropped for lateness.
        Drain();
        const uint32_t before = t.Format()->LatePicturesDropped();
        // The picture's time comes from the script and not from the coded frame. At 10000 with a
        // lateness of 500 it is stamped 9500, while the coded times just rise by 33.
        t.Codec().script.push_back({ScriptedPicture{Now() - lateness}});
        EXPECT_EQ(t.SendFrame(codedTime += 33, sequence++), QZR_OK);
        return t.Format()->LatePicturesDropped() != before;
    }
    // Drains the decoded queue as a display pass would.
    void Drain()
    {
        while (CMediaPacket* frame = t.Format()->Dequeue())
            renderer->ReleasePacket(frame, true);
    }

    TWXTestRig t;
    video_test::ScriptedTWXRenderer* renderer = nullptr;
    uint32_t codedTime = 0;
    // Starts at 1 because SetUp has already sent frame 0; a gap would count as lost frames.
    uint8_t sequence = 1;
};

// The tolerated lateness grows with the speed: 66 ms at velocity 100 and 132 ms at 200. Each limit
// is tested on both sides, the limit itself being kept and one millisecond more dropped.
TEST_F(TWXVideoFormatPlayingTest, LateDecodedPicturesAreDroppedByVelocity)
{
    struct Case {
        int32_t velocity;
        uint32_t lateness;
        bool dropped;
    } cases[] = {{100, 66, false}, {100, 67, true}, {200, 132, false}, {200, 133, true}};
    for (const Case& c : cases) {
        // The rows are grouped by velocity, so the speed is not set again between two rows that
        // share it.
        if (renderer->GetVelocity() != c.velocity) {
            ASSERT_EQ(renderer->SetVelocity(c.velocity, false, false), QZR_OK);
        }
        EXPECT_EQ(PictureLateBy(c.lateness), c.dropped) << c.velocity << " " << c.lateness;
    }
}

TEST_F(TWXVideoFormatPlayingTest, HopelesslyLateFramesAreDroppedBeforeDecoding)
{
    // Late pictures only: the test before decoding starts after 30 drops in a row.
    for (int i = 0; i < 31; ++i) {
        // Read before each send: the check is still off after 30 drops, and the 31st switches it
        // on.
        EXPECT_FALSE(t.Format()->LateCheckEnabled()) << i;
        EXPECT_TRUE(PictureLateBy(500));
    }
    EXPECT_TRUE(t.Format()->LateCheckEnabled());

    // Coded frames by their lateness (decreasing, so that their times rise); the pictures
    // keep the frames' times.
    struct Step {
        uint32_t lateness;
        bool key;
        // Beyond 1200 ms even key frames are skipped, and at exactly 1200 a key frame is decoded.
        // The frames at 1000 and 700 are skipped although a key frame was decoded before them,
        // while the one at 100 is near enough to need no key.
        bool decoded;
    } steps[] = {
        {1300, true, false}, {1250, false, false}, {1201, true, false}, {1200, true, true},
        {1000, false, false}, {700, false, false}, {600, true, true},   {100, false, true},
    };
    // One reading serves all steps, since the clock stands still.
    const uint32_t now = Now();
    std::vector<uint32_t> expected;
    for (const Step& s : steps) {
        ASSERT_EQ(t.SendFrame(now - s.lateness, sequence++, s.key), QZR_OK);
        if (s.decoded)
            expected.push_back(now - s.lateness);
        Drain();
    }
    // This frame lies a second ahead, outside the window collected below, so it does not count
    // among the decoded steps.
    ASSERT_EQ(t.SendFrame(now + 1000, sequence++), QZR_OK);
    // The window keeps the steps apart from the other inputs. With now at 10000 it takes times
    // from 8700 to 9999, which leaves out the 31 warm-up frames (33 to 1023) and the frame at
    // 11000. Expected are 8800, 9400 and 9900.
    std::vector<uint32_t> decoded;
    for (const video_test::ScriptedInput& input : t.Codec().inputs)
        if (input.timestamp + 1300 >= now && input.timestamp < now)
            decoded.push_back(input.timestamp);
    EXPECT_EQ(decoded, expected);
}

TEST_F(TWXVideoFormatPlayingTest, AFrameDroppedBeforeDecodingStillHandsOnThePicturesWaiting)
{
    // 31 late pictures switch on the check before decoding, without which the late frame below
    // would reach the codec.
    for (int i = 0; i < 31; ++i)
        EXPECT_TRUE(PictureLateBy(500));
    ASSERT_TRUE(t.Format()->LateCheckEnabled());
    Drain();
    // One frame decodes into more pictures than the decoded queue takes at once: the rest wait.
    const uint32_t now = Now();
    // The 20 pictures lie 100 to 119 ms ahead, so none is dropped as late, and their differing
    // times show which ones came out and in what order.
    std::vector<ScriptedPicture> pictures;
    for (uint32_t i = 0; i < 20; ++i)
        pictures.push_back(ScriptedPicture{now + 100 + i});
    t.Codec().script.push_back(pictures);
    ASSERT_EQ(t.SendFrame(now + 100, sequence++), QZR_OK);
    std::vector<CMediaPacket*> taken;
    while (CMediaPacket* frame = t.Format()->Dequeue())
        taken.push_back(frame);
    // Had the queue taken all 20, nothing would be waiting and the rest of the test would prove
    // nothing.
    ASSERT_LT(taken.size(), pictures.size());
    std::vector<uint32_t> waiting;
    for (std::size_t i = taken.size(); i < pictures.size(); ++i)
        waiting.push_back(pictures[i].timestamp);
    // A hopelessly late frame is dropped undecoded; the call goes on to the pictures waiting.
    const std::size_t decodes = t.Codec().inputs.size();
    // At 900 ms late a key frame would still be decoded, so the false for the key flag is what
    // gets this one dropped.
    ASSERT_EQ(t.SendFrame(now - 900, sequence++, false), QZR_OK);
    EXPECT_EQ(t.Codec().inputs.size(), decodes) << "the late frame was decoded";
    std::vector<uint32_t> next;
    while (CMediaPacket* frame = t.Format()->Dequeue()) {
        next.push_back(frame->time);
        taken.push_back(frame);
    }
    // The packets are held until both rounds are collected, then each goes back through the
    // renderer once.
    for (CMediaPacket* frame : taken)
        renderer->ReleasePacket(frame, true);
    EXPECT_EQ(next, waiting);
}

// At velocity 300 ten dropped pictures send nothing, the eleventh sends one key-frame request to
// the source, and the twelfth does not repeat it.
TEST_F(TWXVideoFormatPlayingTest, ManyDropsAtSpeedAskForKeyFrames)
{
    ASSERT_EQ(renderer->SetVelocity(300, false, true), QZR_OK);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(PictureLateBy(500));
    EXPECT_TRUE(t.rig.Source()->sent.empty());
    EXPECT_TRUE(PictureLateBy(500));
    ASSERT_EQ(t.rig.Source()->sent.size(), 1u);
    IQZBuffer* buffer = t.rig.Source()->sent[0]->GetBuffer();
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer->GetBuffer()), "SetKeyFrameMode: TRUE");
    // GetBuffer on the packet hands out a reference, which is given back here.
    buffer->Release();
    EXPECT_TRUE(PictureLateBy(500));
    EXPECT_EQ(t.rig.Source()->sent.size(), 1u);
}

TEST(TWXVideoFormatTest, SameSizePicturesAreSkippable)
{
    TWXTestRig t;
    t.rig.Renderer()->decodeThread = false;
    // Room for the largest picture of the script: I420 at 320 by 240 takes 115200 bytes.
    t.Codec().bufferBytes = 320 * 240 * 3 / 2;
    ASSERT_EQ(t.Start(), QZR_OK);
    // The first two pictures have the default size and the third is larger. The first has no
    // picture before it and the third changes the size, so neither may be skipped; the second may.
    t.Codec().script = {{ScriptedPicture{100}}, {ScriptedPicture{133}}, {ScriptedPicture{166, 320, 240}}};
    ASSERT_EQ(t.SendFrame(100, 1), QZR_OK);
    ASSERT_EQ(t.SendFrame(133, 2), QZR_OK);
    ASSERT_EQ(t.SendFrame(166, 3), QZR_OK);
    std::vector<bool> skippable;
    while (CMediaPacket* frame = t.Format()->Dequeue()) {
        skippable.push_back(t.Format()->IsFrameSkippable(frame));
        t.rig.Renderer()->ReleasePacket(frame, true);
    }
    EXPECT_EQ(skippable, (std::vector<bool>{false, true, false}));
    // A null frame counts as skippable, so a caller may ask without checking for it.
    EXPECT_TRUE(t.Format()->IsFrameSkippable(nullptr));
}

// Each decode step hands its pictures to the queue itself, so one call of the decode loop goes
// through the queued coded frames (about half of maxPackets of them), not just the first.
TEST(TWXVideoFormatTest, OneDecodeCallDecodesEveryQueuedFrame)
{
    struct Case {
        uint32_t maxPackets;
        size_t queued;
        // The numbers fit half of maxPackets plus one: 5 allows 3 frames, 0 still allows one, and
        // 100 allows more than the 5 that are queued.
        size_t decoded;
    } cases[] = {{100, 5, 5}, {5, 5, 3}, {0, 5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxPackets);
        TWXTestRig t;
        t.rig.Renderer()->decodeThread = false;
        ASSERT_EQ(t.Start(), QZR_OK);
        const size_t before = t.Codec().inputs.size();
        for (uint8_t i = 0; i < c.queued; ++i)
            ASSERT_TRUE(t.QueueFrame(100 + 33 * i, i));
        // The frames were queued without decoding, so this single call accounts for every new
        // codec input.
        t.Format()->DecodeFrame(c.maxPackets);
        EXPECT_EQ(t.Codec().inputs.size() - before, c.decoded);
        // Each frame yields one picture, and all of them must be in the decoded queue when the
        // call returns.
        EXPECT_EQ(t.Format()->DecodedCount(), c.decoded);
    }
}

// The end of the packets queues an empty frame, which the next decode call passes to the codec. It
// carries the next sequence number and the time of the last real frame, so it looks like a
// continuation and not a gap.
TEST(TWXVideoFormatTest, EndOfPacketsFlushesWithADummyFrame)
{
    TWXTestRig t;
    t.rig.Renderer()->decodeThread = false;
    ASSERT_EQ(t.Start(), QZR_OK);
    ASSERT_EQ(t.SendFrame(100, 9), QZR_OK);
    const uint16_t last = t.Codec().inputs.back().sequence;
    const size_t before = t.Codec().inputs.size();
    ASSERT_EQ(t.rig.Renderer()->OnEndofPackets(), QZR_OK);
    t.Format()->DecodeFrame(100);
    ASSERT_EQ(t.Codec().inputs.size(), before + 1);
    const video_test::ScriptedInput& dummy = t.Codec().inputs.back();
    EXPECT_EQ(dummy.length, 0u);
    EXPECT_EQ(dummy.lastPacket, 1u);
    // The cast keeps the sum in 16 bits, so that 65535 would be followed by 0.
    EXPECT_EQ(dummy.sequence, uint16_t(last + 1));
    EXPECT_EQ(dummy.timestamp, 100u);
}

TEST(TWXVideoFormatTest, OutputFormatSetsBordersAndBitmap)
{
    struct Case {
        uint32_t subTag;
        // With YUV output the padding stays in the bitmap as borders: 176 + 8 + 8 = 192 wide and
        // 144 + 4 + 4 = 152 high. With RGB output the same padding gives no borders and a bitmap
        // of 176 by 144.
        uint16_t pads[4];  // padWidth, padHeight, extraWidth, extraHeight
        uint32_t compression;
        uint32_t left, right, top, bottom;
    } cases[] = {
        {kQZTagYUV2, {8, 4, 8, 4}, kFourCC_I420, 8, 8, 4, 4},
        {QZFourCC("RGB3"), {8, 4, 8, 4}, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TWXTestRig t;
        QZImageFormat& image = t.Codec().image;
        image.header.subTag = c.subTag;
        image.padWidth = c.pads[0];
        image.padHeight = c.pads[1];
        image.extraWidth = c.pads[2];
        image.extraHeight = c.pads[3];
        ASSERT_EQ(t.Start(), QZR_OK);
        CTWXVideoRenderer* r = t.rig.Renderer();
        EXPECT_EQ(r->BorderLeft(), c.left);
        EXPECT_EQ(r->BorderRight(), c.right);
        EXPECT_EQ(r->BorderTop(), c.top);
        EXPECT_EQ(r->BorderBottom(), c.bottom);
        const QZBitmapInfoHeader* bitmap = t.Format()->OutputBitmap();
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->compression, c.compression);
        EXPECT_EQ(bitmap->width, int32_t(176 + c.left + c.right));
        EXPECT_EQ(bitmap->height, int32_t(144 + c.top + c.bottom));
        // The stream header keeps the visible width of 176, without the borders.
        uint32_t frameWidth = 0;
        EXPECT_EQ(t.rig.Header()->GetPropertyULONG32("FrameWidth", frameWidth), QZR_OK);
        EXPECT_EQ(frameWidth, 176u);
    }
    // An output tag the format does not know makes Start itself fail.
    TWXTestRig other;
    other.Codec().image.header.subTag = QZFourCC("ABCD");
    EXPECT_EQ(other.Start(), QZR_DEC_TYPE_MISMATCH);
}

TEST(TWXVideoFormatTest, PicturesGoBackToTheirAllocator)
{
    TWXTestRig t;
    t.rig.Renderer()->decodeThread = false;
    ASSERT_EQ(t.Start(), QZR_OK);
    for (uint8_t i = 0; i < 5; ++i)
        ASSERT_EQ(t.SendFrame(100 + 33 * i, i), QZR_OK);
    CQZMemoryAllocator* output = t.rig.Renderer()->OutputAllocator();
    // Blocks in use are all blocks less the free ones. This must be above zero while pictures are
    // queued, or the zero at the end would show nothing.
    EXPECT_GT(output->GetBlockCount() - output->GetFreeCount(), 0u);
    while (CMediaPacket* frame = t.Format()->Dequeue())
        t.rig.Renderer()->ReleasePacket(frame, false);
    EXPECT_EQ(output->GetBlockCount() - output->GetFreeCount(), 0u);
}

}  // namespace
