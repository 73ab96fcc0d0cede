// The codec table's driver with the test entry set bound into a row: binding by id, the
// sticky results, failures that free and close, and output capacities.
#include "framework/codecs/audio/codec.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/audio/fake_codec_entries.h"

namespace {

using Calls = std::vector<std::string>;

// The record only points into the vector, so a caller with bytes to pass must keep the vector
// alive; Params({}) gives a length of 0.
ewdecoder_init_params Params(const std::vector<uint8_t>& opaque)
{
    ewdecoder_init_params p;
    p.sampleRate = 22050;
    p.channels = 2;
    p.quality = 100;
    p.frameSize = 38;
    p.granularity = 2736;
    p.opaqueDataLength = uint32_t(opaque.size());
    p.opaqueData = opaque.data();
    return p;
}

// Each case puts the fake into one row and looks up one id. "tarvel" binds because CCodec keeps
// four characters, "tar" and the empty id are too short, and "atrx" differs in its last character.
TEST(CodecTest, IdsBindTheirRowWithoutCase)
{
    struct Case {
        const char* row;
        const char* id;
        bool binds;
    };
    const Case cases[] = {
        {"tarv", "tarv", true},  {"tarv", "TARV", true},  {"tarv", "TaRv", true}, {"tarv", "tarvel", true},
        {"atrc", "atrc", true},  {"sipr", "SIPR", true},  {"ewac", "ewac", true}, {"tarv", "atrx", false},
        {"tarv", "dnet", false}, {"tarv", "tar", false},  {"tarv", "", false},     {"tarv", "lpcJ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " " + c.id);
        FakeCodecEntries fake(c.row);
        CCodec codec(c.id, nullptr, 0);
        EXPECT_EQ(codec.InitCodec(0), QZR_OK);
        EXPECT_EQ(fake.calls, c.binds ? Calls{"OpenCodec2"} : Calls{});
        // Starts at 99 so that a final 0 proves GetFlavorProperty cleared it even with no entry
        // bound.
        uint32_t size = 99;
        const void* name = codec.GetFlavorProperty(0, 0, &size);
        EXPECT_EQ(name != nullptr, c.binds);
        EXPECT_EQ(size, c.binds ? 15u : 0u);
        if (!c.binds) {
            ewdecoder_init_params p = Params({});
            EXPECT_EQ(codec.InitDecoder(&p, 0), QZR_DEC_NOT_INITED);
        }
    }
}

// A known id whose row holds no entry set behaves like an unknown one: loading succeeds with
// nothing bound, and InitDecoder is the call that fails.
TEST(CodecTest, ARowWithoutALinkedEntrySetBindsNothing)
{
    EXPECT_NE(EWFindCodecRow("TARV"), nullptr);
    EXPECT_EQ(EWFindCodecRow("dnet"), nullptr);
    for (const char* id : {"atrc", "sipr"}) {
        const EWCodecEntries* linked = EWFindCodecRow(id)->entries;
        ASSERT_NE(linked, nullptr) << id;
        EWSetCodecEntriesForTesting(id, nullptr);
        {
            CCodec codec(id, nullptr, 0);
            EXPECT_EQ(codec.InitCodec(0), QZR_OK);
            ewdecoder_init_params p = Params({});
            EXPECT_EQ(codec.InitDecoder(&p, 0), QZR_DEC_NOT_INITED) << id;
        }
        // The table is shared by the whole process, so later tests need the linked set back.
        EWSetCodecEntriesForTesting(id, linked);
    }
}

TEST(CodecTest, TheWholeRoadPassesTheRecordAndTheLossBits)
{
    FakeCodecEntries fake;
    fake.producedSampleRate = 44100;
    fake.producedChannels = 1;
    fake.flushSamples = 3;
    {
        // The inner scope destroys the codec before the call list is compared, which brings
        // FreeDecoder and CloseCodec into that list.
        CCodec codec("tarv", nullptr, 0);
        ASSERT_EQ(codec.InitCodec(0), QZR_OK);
        const std::vector<uint8_t> opaque = {1, 2, 3, 4, 5};
        ewdecoder_init_params p = Params(opaque);
        ASSERT_EQ(codec.InitDecoder(&p, 0), QZR_OK);
        // The caller's own record now holds what the codec will produce, 44100 Hz mono in place of
        // the 22050 Hz stereo that Params asked for.
        EXPECT_EQ(p.sampleRate, 44100u);
        EXPECT_EQ(p.channels, 1);
        EXPECT_EQ(fake.initParams.granularity, 2736u);
        EXPECT_EQ(fake.initParams.frameSize, 38u);
        EXPECT_EQ(fake.initOpaque, opaque);
        EXPECT_EQ(codec.SetFlavor(3), QZR_OK);
        EXPECT_EQ(codec.Flavor(), 3);
        EXPECT_EQ(fake.flavor, 3);
        uint32_t size = 0;
        const void* samples = codec.GetFlavorProperty(3, 14, &size);
        ASSERT_EQ(size, 4u);
        EXPECT_EQ(*static_cast<const uint32_t*>(samples), 96u);
        EXPECT_EQ(codec.GetFlavorProperty(3, 2, &size), nullptr);
        EXPECT_EQ(size, 0u);

        // Two 38-byte frames go in with loss bits 0x2. Bit 0 is clear, so frame 0 is lost and the
        // output begins with a 0 sample; bit 1 is set, so frame 1 arrived and the final sample, at
        // byte 190 of 192, is 1.
        std::vector<uint8_t> block(38 * 2, 0);
        std::vector<uint8_t> out(96 * 2);
        uint32_t outBytes = 0;
        ASSERT_EQ(codec.Decode(block.data(), uint32_t(block.size()), out.data(), uint32_t(out.size()), &outBytes, 0x2), QZR_OK);
        EXPECT_EQ(outBytes, 192u);
        int16_t first = 0;
        int16_t last = 0;
        std::memcpy(&first, out.data(), 2);
        std::memcpy(&last, out.data() + 190, 2);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 1);
        ASSERT_EQ(codec.Flush(out.data(), uint32_t(out.size()), &outBytes), QZR_OK);
        // The 3 samples set in flushSamples come out as 3 * 2 = 6 bytes.
        EXPECT_EQ(outBytes, 6u);
    }
    EXPECT_EQ(fake.calls, (Calls{"OpenCodec2", "InitDecoder", "SetFlavor", "GetFlavorProperty 14",
                                 "GetFlavorProperty 2", "Decode", "Flush", "FreeDecoder", "CloseCodec"}));
    EXPECT_EQ(fake.openHandles, 0);
}

// SetFlavor still answers QZR_OK for this row, but the call does not reach the fake and the stored
// flavour stays 0.
TEST(CodecTest, TheFlavourEntriesOfTheAacRowAreNotBound)
{
    FakeCodecEntries fake("ewac");
    CCodec codec("EWAC", nullptr, 0);
    ASSERT_EQ(codec.InitCodec(0), QZR_OK);
    EXPECT_EQ(codec.SetFlavor(2), QZR_OK);
    EXPECT_EQ(codec.Flavor(), 0);
    EXPECT_EQ(fake.calls, Calls{"OpenCodec2"});
}

// Each block causes one failure and checks what remains of it, both in later results and in the
// list of entries called. The fake is declared before the codec so that it still exists when the
// codec's destructor calls into it.
TEST(CodecTest, StickyResults)
{
    {
        SCOPED_TRACE("initialised twice");
        FakeCodecEntries fake;
        CCodec codec("tarv", nullptr, 0);
        ewdecoder_init_params p = Params({});
        ASSERT_EQ(codec.InitDecoder(&p, 0), QZR_OK);
        EXPECT_EQ(codec.InitDecoder(&p, 0), QZR_DEC_INITED);
        // The second call stored QZR_DEC_INITED in m_lastResult, so this one returns at the first
        // check.
        EXPECT_EQ(codec.InitDecoder(&p, 0), QZR_DEC_INITED);
        EXPECT_EQ(fake.calls, (Calls{"OpenCodec2", "InitDecoder"}));
    }
    {
        SCOPED_TRACE("decode before init");
        FakeCodecEntries fake;
        CCodec codec("tarv", nullptr, 0);
        uint8_t out[4];
        uint32_t outBytes = 0;
        // Decode and Flush do not load the codec on demand, so the fake sees no call.
        EXPECT_EQ(codec.Decode(out, 0, out, 4, &outBytes, 0), QZR_DEC_NOT_INITED);
        EXPECT_EQ(codec.Flush(out, 4, &outBytes), QZR_DEC_NOT_INITED);
        EXPECT_TRUE(fake.calls.empty());
    }
    {
        SCOPED_TRACE("open failure");
        FakeCodecEntries fake;
        fake.openResult = QZR_OUTOFMEMORY;
        CCodec codec("tarv", nullptr, 0);
        EXPECT_EQ(codec.InitCodec(0), QZR_OUTOFMEMORY);
        ewdecoder_init_params p = Params({});
        EXPECT_EQ(codec.InitDecoder(&p, 0), QZR_OUTOFMEMORY);
        fake.openResult = QZR_OK;
        // The fake would open now, but the stored failure returns before LoadCodec is reached,
        // hence the single OpenCodec2 below.
        EXPECT_EQ(codec.InitDecoder(&p, 0), QZR_OUTOFMEMORY);
        EXPECT_EQ(fake.calls, Calls{"OpenCodec2"});
        EXPECT_EQ(codec.GetFlavorProperty(0, 0, nullptr), nullptr);
    }
    {
        SCOPED_TRACE("init failure");
        FakeCodecEntries fake;
        fake.initResult = QZR_FAIL;
        CCodec codec("tarv", nullptr, 0);
        ewdecoder_init_params p = Params({});
        EXPECT_EQ(codec.InitDecoder(&p, 0), QZR_FAIL);
        EXPECT_FALSE(codec.IsDecoderInitialized());
        // The half-made decoder is freed while the handle is still open, then the codec is closed;
        // the repeated InitDecoder below adds no fifth call.
        EXPECT_EQ(fake.calls, (Calls{"OpenCodec2", "InitDecoder", "FreeDecoder", "CloseCodec"}));
        EXPECT_EQ(fake.openHandles, 0);
        EXPECT_EQ(codec.InitDecoder(&p, 0), QZR_FAIL);
        EXPECT_EQ(fake.calls.size(), 4u);
    }
    {
        SCOPED_TRACE("set-flavour failure");
        FakeCodecEntries fake;
        fake.setFlavorResult = QZR_INVALID_PARAMETER;
        CCodec codec("tarv", nullptr, 0);
        codec.InitCodec(0);
        // The refusal is returned to the caller, and the flavour is stored only on success.
        EXPECT_EQ(codec.SetFlavor(9), QZR_INVALID_PARAMETER);
        EXPECT_EQ(codec.Flavor(), 0);
    }
}

TEST(CodecTest, ASmallOutputCapacityIsNeverWrittenPast)
{
    FakeCodecEntries fake;
    // These 100 samples are 200 bytes, more than the largest capacity below, so Flush is cut short
    // just as Decode is with its 192 bytes.
    fake.flushSamples = 100;
    CCodec codec("tarv", nullptr, 0);
    ewdecoder_init_params p = Params({});
    ASSERT_EQ(codec.InitDecoder(&p, 0), QZR_OK);
    // Exactly sized heap buffers: the sanitizer build catches any write past them.
    for (uint32_t capacity : {0u, 1u, 10u, 191u}) {
        SCOPED_TRACE(capacity);
        auto out = std::make_unique<uint8_t[]>(capacity ? capacity : 1);
        std::vector<uint8_t> block(38 * 2, 0);
        uint32_t outBytes = 0;
        ASSERT_EQ(codec.Decode(block.data(), uint32_t(block.size()), out.get(), capacity, &outBytes, 3), QZR_OK);
        // Only whole 16-bit samples are written: a capacity of 191 gives 191 / 2 * 2 = 190 bytes,
        // and a capacity of 1 gives none.
        EXPECT_EQ(outBytes, capacity / 2 * 2);
        EXPECT_EQ(fake.decodes.back().capacity, capacity);
        ASSERT_EQ(codec.Flush(out.get(), capacity, &outBytes), QZR_OK);
        EXPECT_EQ(outBytes, capacity / 2 * 2);
    }
}

}  // namespace
