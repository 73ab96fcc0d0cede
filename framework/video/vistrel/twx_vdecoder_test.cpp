/*
 * Drives the decoder through the whole renderer with a scripted codec, then checks which
 * properties the codec received and which statistics were published. A test scripts preferences,
 * header fields or codec answers, starts the rig, and in some cases sends frames. Whatever the
 * decoder reads while opening the stream has to be scripted before Start. Tests that decode by
 * explicit DecodeFrame calls first set decodeThread to false.
 */
#include "framework/video/vistrel/twx_vdecoder.h"

#include <gtest/gtest.h>

#include "framework/codecs/interface/codec_interface.h"
#include "framework/runtime/buffer_helpers.h"
#include "framework/video/vistrel/twx_test_rig.h"

namespace {

// The rows sit on both sides of the thresholds. Quality 2 is no longer below 2, so step 1 is 0,
// but it is below 3, so step 2 is 1. Quality 4 exceeds 3 and turns on post filter and upsampling.
TEST(TWXVDecoderTest, QualityPreferenceSteersTheStream)
{
    struct Case {
        const char* quality;
        int64_t postFilter, upsampling, noStep1, noStep2, bDecoding;
    } cases[] = {
        {"0", 0, 0, 1, 1, 0},
        {"2", 0, 0, 0, 1, 1},
        {"4", 1, 1, 0, 0, 1},
        {nullptr, 1, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        TWXTestRig t;
        // Must precede Start, because the preference is read when the stream opens.
        if (c.quality)
            t.rig.Context()->Prefs()->SetText("Quality", c.quality);
        ASSERT_EQ(t.Start(), QZR_OK);
        const auto& codec = t.Codec();
        const std::string name = c.quality ? c.quality : "none";
        EXPECT_EQ(codec.LastSet(QJ_PROP_POST_FILTER), c.postFilter) << name;
        EXPECT_EQ(codec.LastSet(QJ_PROP_UPSAMPLING), c.upsampling) << name;
        EXPECT_EQ(codec.LastSet(QJ_PROP_NO_CPU_STEP_1), c.noStep1) << name;
        EXPECT_EQ(codec.LastSet(QJ_PROP_NO_CPU_STEP_2), c.noStep2) << name;
        EXPECT_EQ(codec.LastSet(QJ_PROP_B_DECODING), c.bDecoding) << name;
        EXPECT_EQ(codec.LastSet(QJ_PROP_ATTACH_SIZE), 1) << name;
        EXPECT_EQ(t.Format()->Decoder()->IsPostProcessing(), c.postFilter == 1) << name;
    }
}

// Checks the open request as the codec saw it: the renderer's own context, an input allocator, and
// a 26-byte image header asking for YUV2 pictures.
TEST(TWXVDecoderTest, TheStreamIsOpenedForYUVPicturesWithTheRenderersContext)
{
    TWXTestRig t;
    ASSERT_EQ(t.Start(), QZR_OK);
    const auto& codec = t.Codec();
    EXPECT_EQ(codec.openContext, t.rig.Renderer()->Context());
    EXPECT_NE(codec.input, nullptr);
    EXPECT_EQ(codec.openRequest.length, 26u);
    EXPECT_EQ(codec.openRequest.tag, kQZTagIMGB);
    EXPECT_EQ(codec.openRequest.subTag, kQZTagYUV2);
}

// The limit of 100 is inclusive: 200 turns upsampling off and returning to 100 turns it on again,
// each time through a fresh pass over all the quality properties.
TEST(TWXVDecoderTest, FastPlayTurnsUpsamplingOff)
{
    TWXTestRig t;
    ASSERT_EQ(t.Start(), QZR_OK);
    EXPECT_EQ(t.Format()->SetVelocity(200), QZR_OK);
    EXPECT_EQ(t.Codec().LastSet(QJ_PROP_UPSAMPLING), 0);
    EXPECT_EQ(t.Format()->SetVelocity(100), QZR_OK);
    EXPECT_EQ(t.Codec().LastSet(QJ_PROP_UPSAMPLING), 1);
}

// The limit is 1000 divided by the preroll in milliseconds, or 0.1 when the preroll is zero. The
// same rate of 0.25 therefore falls below it with a 3000 ms preroll but passes with none.
TEST(TWXVDecoderTest, MinimumFrameRateTurnsLatencyModeOff)
{
    struct Case {
        int64_t preroll;
        uint32_t framesPerSecond;  // 16.16
        bool latencyOff;
    } cases[] = {
        {3000, 1u << 14, true},     // 0.25 < 0.33
        {3000, 1u << 15, false},    // 0.5
        {0, 1u << 12, true},        // 0.0625 < 0.1
        {0, 1u << 14, false},       // 0.25 >= 0.1
    };
    for (const Case& c : cases) {
        TWXStreamFields fields;
        fields.preroll = c.preroll;
        fields.framesPerSecond = c.framesPerSecond;
        TWXTestRig t(fields);
        ASSERT_EQ(t.Start(), QZR_OK);
        // Compares against an explicit 0, so a latency property that was never set counts as not
        // turned off.
        EXPECT_EQ(t.Codec().LastSet(QJ_PROP_LATENCY_MODE) == 0, c.latencyOff)
            << c.preroll << " ms, " << c.framesPerSecond / 65536.0 << " fps";
    }
}

// Covers the version split and the renaming. 0xA0100000 has major 10 and minor 1, so the name
// becomes "Vistrel 10"; 0x90200000 has major 9 and minor 2 and keeps "Vistrel 9".
TEST(TWXVDecoderTest, CodecIdentityInTheStatistics)
{
    TWXTestRig t;
    // Set before Start, since the version is queried only while the stream opens.
    t.Codec().answers[QJ_PROP_CODEC_VERSION] = 0xA0100000;
    ASSERT_EQ(t.Start(), QZR_OK);
    EXPECT_EQ(t.Stat("CodecName"), "Vistrel 10");
    EXPECT_EQ(t.Stat("CodecVersion"), "10.1");
    EXPECT_EQ(t.Stat("CodecFourCC"), "TW40");
    EXPECT_EQ(t.Stat("CodecRate"), "15.0");
    EXPECT_EQ(t.Stat("DecoderMode"), "Monolithic");
    uint32_t perMs = 0;
    EXPECT_EQ(t.rig.Header()->GetPropertyULONG32("FramesPerMSecond", perMs), QZR_OK);
    // The rig's default of 15 frames per second times one million.
    EXPECT_EQ(perMs, 15000000u);

    TWXTestRig nine;
    nine.Codec().answers[QJ_PROP_CODEC_VERSION] = 0x90200000;
    ASSERT_EQ(nine.Start(), QZR_OK);
    EXPECT_EQ(nine.Stat("CodecName"), "Vistrel 9");
    EXPECT_EQ(nine.Stat("CodecVersion"), "9.2");
}

// Follows the restart through its two stages: a request only marks it as pending, and the next
// decoded frame sends the property. Counting the property's settings tells a new restart from an
// old value that happens to match.
TEST(TWXVDecoderTest, KeyFrameModeSuspendsLatencyModeAndResequences)
{
    TWXTestRig t;
    // Leaves decoding to the DecodeFrame calls below, so the pending flag can be checked between
    // steps.
    t.rig.Renderer()->decodeThread = false;
    ASSERT_EQ(t.Start(), QZR_OK);
    CTWXVDecoder* decoder = t.Format()->Decoder();
    // Key-frame mode suspends latency mode only if the codec reports it as on, so the scripted
    // answer has to be nonzero.
    t.Codec().answers[QJ_PROP_LATENCY_MODE] = 1;
    // The first decode starts the sequence at the seek time.
    ASSERT_EQ(t.SendFrame(0, 1), QZR_OK);
    t.Format()->DecodeFrame(100);
    EXPECT_EQ(t.Codec().LastSet(QJ_PROP_RESEQUENCE), 0);
    decoder->ResetSequence(4000);
    ASSERT_EQ(t.SendFrame(4000, 2), QZR_OK);
    t.Format()->DecodeFrame(100);
    EXPECT_FALSE(decoder->IsResequencePending());
    EXPECT_EQ(t.Codec().LastSet(QJ_PROP_RESEQUENCE), 4000);
    EXPECT_EQ(t.Codec().SetCount(QJ_PROP_RESEQUENCE), 2u);

    // Nothing is decoded here: latency mode goes off at once, while the restart waits for the next
    // frame.
    EXPECT_EQ(t.Format()->SetKeyFrameMode(true), QZR_OK);
    EXPECT_EQ(t.Codec().LastSet(QJ_PROP_LATENCY_MODE), 0);
    EXPECT_TRUE(decoder->IsResequencePending());
    ASSERT_EQ(t.SendFrame(4100, 3), QZR_OK);
    t.Format()->DecodeFrame(100);
    EXPECT_EQ(t.Codec().SetCount(QJ_PROP_RESEQUENCE), 3u);
    // The count rises to 3 but the time is still 4000, not 4100: a mode switch reuses the start of
    // the last ResetSequence instead of the time of the next frame.
    EXPECT_EQ(t.Codec().LastSet(QJ_PROP_RESEQUENCE), 4000);

    // Latency mode returns because entering key-frame mode had suspended it, and this switch asks
    // for another restart.
    EXPECT_EQ(t.Format()->SetKeyFrameMode(false), QZR_OK);
    EXPECT_EQ(t.Codec().LastSet(QJ_PROP_LATENCY_MODE), 1);
    EXPECT_TRUE(decoder->IsResequencePending());
}

// The caller's wish decides only when there is no preference: "1" blocks a wanted switch and "0"
// forces an unwanted one. In the second row the stream refuses the frame count, so decoding stays
// monolithic although SetMode still returns QZR_OK.
TEST(TWXVDecoderTest, DistributedDecodingOnlyWhenTheStreamTakesIt)
{
    struct Case {
        const char* preference;
        bool accepts;
        bool wanted;
        const char* mode;
    } cases[] = {
        {nullptr, true, true, "Distributed"},
        {nullptr, false, true, "Monolithic"},
        {"1", true, true, "Monolithic"},
        {"0", true, false, "Distributed"},
        {nullptr, true, false, "Monolithic"},
    };
    for (const Case& c : cases) {
        TWXTestRig t;
        t.Codec().acceptsDistributed = c.accepts;
        if (c.preference)
            t.rig.Context()->Prefs()->SetText("VideoBoost\\MonolithicCodec", c.preference);
        ASSERT_EQ(t.Start(), QZR_OK);
        EXPECT_EQ(t.Format()->Decoder()->SetMode(c.wanted), QZR_OK);
        EXPECT_EQ(t.Stat("DecoderMode"), c.mode) << (c.preference ? c.preference : "-") << c.accepts << c.wanted;
        // The frame count is sent only when distributed decoding is attempted, so rows that never
        // try it have nothing to compare.
        if (t.Codec().SetCount(QJ_PROP_INTERNAL_FRAME_COUNT)) {
            EXPECT_EQ(t.Codec().LastSet(QJ_PROP_INTERNAL_FRAME_COUNT), t.Format()->DecodedQueueCapacity() + 4);
        }
    }
}

// Fails one stage per round: loading the library, opening the codec, opening the stream. Each must
// give the same result and exactly one upgrade entry with the stream's tag, whatever error the
// stage itself returned.
TEST(TWXVDecoderTest, MissingCodecAsksForAnUpgrade)
{
    for (int failing = 0; failing < 3; ++failing) {
        TWXTestRig t;
        QZRESULT* results[] = {&t.Codec().loadResult, &t.Codec().openResult, &t.Codec().streamOpenResult};
        *results[failing] = failing == 0 ? QZR_UNSUPPORTED_VIDEO : QZR_FAIL;
        EXPECT_EQ(t.Start(), QZR_REQUEST_UPGRADE) << failing;
        const auto& added = t.rig.Context()->Upgrades()->added;
        ASSERT_EQ(added.size(), 1u) << failing;
        EXPECT_EQ(added[0].kind, 0u);
        EXPECT_EQ(added[0].name, "TW40");
    }
}

// Uses a second decoder next to the rig's own. Missing parameters are refused before anything is
// stored, while the missing header is noticed only after the context and allocators have been
// taken.
TEST(TWXVDecoderTest, InitRefusesMissingPartsAndShortHeaders)
{
    TWXTestRig t;
    ASSERT_EQ(t.Start(), QZR_OK);
    CTWXVDecoder decoder;
    CQZMemoryAllocator* allocator = t.rig.Renderer()->OutputAllocator();
    EXPECT_EQ(decoder.Init(nullptr, t.Format(), nullptr, allocator, allocator), QZR_INVALID_PARAMETER);
    EXPECT_EQ(decoder.Init(t.rig.Context(), nullptr, nullptr, allocator, allocator), QZR_INVALID_PARAMETER);
    EXPECT_EQ(decoder.Init(t.rig.Context(), t.Format(), nullptr, nullptr, allocator), QZR_INVALID_PARAMETER);
    // A format without a stream header.
    auto* bare = new CTWXVideoFormat(t.rig.Context()->Factory(), t.rig.Renderer());
    bare->AddRef();
    EXPECT_EQ(decoder.Init(t.rig.Context(), bare, nullptr, allocator, allocator), QZR_FAIL);
    // Lets go of the context and allocators held since the failed Init. The decoder holds no
    // reference on the format, so this comes before the format is released.
    decoder.Close();
    bare->Close();
    bare->Release();
}

// The codec keeps the words of the latest Decode, here the second. They were written before that
// frame went in, so they describe the state after the first: one picture waiting, and 1000 as both
// the oldest and the last decoded time. By the time of the checks the second picture has joined
// the queue, hence the count minus one.
TEST(TWXVDecoderTest, QueueStatusWordsBeforeEachFrame)
{
    TWXTestRig t;
    t.rig.Renderer()->decodeThread = false;
    ASSERT_EQ(t.Start(), QZR_OK);
    ASSERT_EQ(t.SendFrame(1000, 1), QZR_OK);
    ASSERT_EQ(t.SendFrame(1033, 2), QZR_OK);
    t.Format()->DecodeFrame(100);
    t.Format()->DecodeFrame(100);
    const auto& status = t.Codec().queueStatus;
    ASSERT_EQ(status.size(), 7u);
    // One picture waits (at 1000); the queue's capacity; the oldest waiting; the last
    // decoded; the playback time (not started: the frame times stay ahead); two zeros.
    EXPECT_EQ(status[0], t.Format()->DecodedCount() - 1);
    EXPECT_EQ(status[1], t.Format()->DecodedQueueCapacity());
    EXPECT_EQ(status[2], 1000u);
    EXPECT_EQ(status[3], 1000u);
    EXPECT_EQ(status[5], 0u);
    EXPECT_EQ(status[6], 0u);
    // Each Decode sends the same words under both properties, so the counts must match.
    EXPECT_EQ(t.Codec().SetCount(QJ_PROP_QUEUE_STATUS), t.Codec().SetCount(QJ_PROP_QUEUE_STATUS_EX));
}

}  // namespace
