// The Auvela renderer's header, routing and packet road.
#include "framework/renderers/audio/auvela_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/codecs/audio/codec_entries.h"
#include "tests/support/audio/auvela_renderer_rig.h"

namespace {

using audio_test::AuvelaMonoFields;
using audio_test::AuvelaRendererRig;

// Drives a renderer inside a rig that stands in for the player and engine, and checks the results
// from outside: return codes, header properties, recorded audio writes and each format's last
// packet time. Each test builds fresh rigs, feeds opaque data made by the header builders through
// Start or StartMono, and then sends packets or notices. HeaderNumber reads back what the renderer
// wrote into the header, starting from a value that none of the tests expects. A last packet time
// of 0xFFFFFFFF means that no packet has been taken.
uint32_t HeaderNumber(IQZValues* pHeader, const char* pszName)
{
    uint32_t value = 0xDEAD;
    pHeader->GetPropertyULONG32(pszName, value);
    return value;
}

// Covers what the renderer answers before it has a header: its plug-in data, refused starts, and
// notices that must return QZR_OK without side effects.
TEST(AuvelaRendererHeaderTest, PluginAndStreamSetUp)
{
    AuvelaRendererRig rig;
    bool multiple = false;
    const char* description = nullptr;
    const char* rights = nullptr;
    const char* more = nullptr;
    uint32_t version = 0;
    rig.renderer->GetPluginInfo(multiple, description, rights, more, version);
    EXPECT_TRUE(multiple);
    EXPECT_STREQ(description, "Tessolan Auvela Renderer Plugin");
    EXPECT_EQ(version, 0xA00048E9u);
    const char** types = nullptr;
    uint32_t granularity = 0;
    rig.renderer->GetRendererInfo(types, granularity);
    EXPECT_STREQ(types[2], "audio/x-qj-multirate-auvela-live");
    // The type list ends with a null pointer, here after three entries.
    EXPECT_EQ(types[3], nullptr);
    EXPECT_EQ(granularity, 100u);
    EXPECT_EQ(rig.renderer->InitPlugin(nullptr), QZR_FAIL);
    // A player without error messages or audio player is refused.
    auto* errors = new audio_test::RecordingErrorMessages;
    // The test keeps its own reference across the refused StartStream and gives it up afterwards.
    errors->AddRef();
    EXPECT_EQ(rig.renderer->StartStream(rig.engineStream, errors), QZR_FAIL);
    errors->Release();
    // Notices before a header do nothing.
    EXPECT_EQ(rig.Feed(0, 0), QZR_OK);
    EXPECT_EQ(rig.renderer->OnTimeSync(0), QZR_OK);
    EXPECT_EQ(rig.renderer->OnDryNotification(0, 40), QZR_OK);
    EXPECT_EQ(rig.renderer->OnEndofPackets(), QZR_OK);
    EXPECT_EQ(rig.renderer->UpdatePacketTimeOffset(10), QZR_OK);
    EXPECT_EQ(rig.renderer->UpdatePlayTimes(nullptr), QZR_OK);
    // The notices above must not have changed the flags a new renderer starts with.
    EXPECT_EQ(rig.renderer->Flags(), 0x140u);
}

// Follows one mono header to the end of OnHeader: one sub-stream, one registered audio stream, and
// a preroll cut from 5000 to the length of the super block.
TEST(AuvelaRendererHeaderTest, SingleRateHeaderMakesOneSubStream)
{
    AuvelaRendererRig rig;
    ASSERT_EQ(rig.StartMono({{"Preroll", 5000}, {"SimpleCore", 1}}), QZR_OK);
    EXPECT_EQ(rig.renderer->SubStreamCount(), 1);
    EXPECT_EQ(rig.streams.size(), 1u);
    EXPECT_EQ(rig.Stream().format.ulSamplesPerSec, 8000u);
    EXPECT_EQ(rig.renderer->CurrentSubStream(), 0);
    EXPECT_TRUE(rig.Stream().registered);
    // Half of the 40 ms block. AddDryNotification tells the engine stream only when the value
    // changes, so exactly one entry is recorded.
    EXPECT_EQ(rig.renderer->Granularity(), 20u);
    EXPECT_EQ(rig.engineStream->granularities, (std::vector<uint32_t>{20}));
    // SimpleCore is 1 in this header, which removes the limit; without it the limit would be 100.
    EXPECT_EQ(rig.renderer->WriteAheadLimit(), 0xFFFFFFFFu);
    // The preroll becomes the largest super block, also when that is smaller.
    EXPECT_EQ(rig.renderer->Preroll(), 160u);
    EXPECT_EQ(HeaderNumber(rig.header, "Preroll"), 160u);
    EXPECT_EQ(HeaderNumber(rig.header, "MaxDecodedSamplesPerSecond"), 8000u);
    EXPECT_EQ(HeaderNumber(rig.header, "MaxDecodedChannels"), 1u);
    // The audio stream's factory makes the decoded buffers: no priming write.
    EXPECT_EQ(rig.renderer->Flags() & CAuvelaRenderer::kNoStreamFactory, 0u);
    EXPECT_EQ(rig.renderer->UpdateHeader(nullptr), QZR_FAIL);
}

// Three places where a header can stop: no opaque data, an unknown magic, and a sub-header that
// its format refuses.
TEST(AuvelaRendererHeaderTest, HeaderFailures)
{
    {
        AuvelaRendererRig rig;
        EXPECT_EQ(rig.Start({}), QZR_UNEXPECTED);
    }
    {
        AuvelaRendererRig rig;
        // Six bytes pass the size check, so it is the magic that fails here.
        EXPECT_EQ(rig.Start({'R', 'I', 'F', 'F', 0, 0}), QZR_FAIL);
        // Without a successful header the renderer still takes nothing.
        EXPECT_EQ(rig.Feed(0, 0), QZR_OK);
        EXPECT_TRUE(rig.streams.empty());
    }
    {
        AuvelaRendererRig rig;
        AuvelaV5Fields fields = AuvelaMonoFields();
        // The format's own error reaches the caller unchanged; only a missing decoder gets special
        // treatment in ReadSubStreams.
        fields.sampleRate = fields.actualSampleRate = 7999;
        EXPECT_EQ(rig.Start(AuvelaHeaderV5(fields)), QZR_CORRUPT_FILE);
    }
}

// The counts, the rule map and the sub-header lengths all come from the stream, so each is made
// wrong in turn while a good header serves as the reference.
TEST(AuvelaRendererHeaderTest, MultiStreamHeadersAreCheckedAgainstTheirData)
{
    const AuvelaBytes first = AuvelaHeaderV5(AuvelaMonoFields(8000));
    const AuvelaBytes second = AuvelaHeaderV5(AuvelaMonoFields(16000));
    const AuvelaBytes good = AuvelaMultiStreamHeader({0, 0, 1, 1}, {first, second});
    {
        AuvelaRendererRig rig;
        // The last argument holds the rule flags, one entry for each of the four rules.
        ASSERT_EQ(rig.Start(good, {}, {2, 0, 2, 0}), QZR_OK);
        EXPECT_EQ(rig.renderer->SubStreamCount(), 2);
        EXPECT_EQ(rig.renderer->RuleMap(), (std::vector<uint16_t>{0, 0, 1, 1}));
        EXPECT_EQ(rig.streams.size(), 2u);
    }
    // Every truncation of the opaque data fails, none reads past it.
    for (size_t length = 4; length < good.size(); ++length) {
        AuvelaRendererRig rig;
        const QZRESULT res = rig.Start(AuvelaBytes(good.begin(), good.begin() + long(length)), {}, {2, 0, 2, 0});
        EXPECT_TRUE(QZ_FAILED(res)) << length;
        EXPECT_EQ(rig.Feed(0, 0), QZR_OK);
    }
    const std::vector<std::pair<const char*, AuvelaBytes>> bad = {
        {"a rule mapped past the count", AuvelaMultiStreamHeader({0, 2}, {first, second})},
        {"no sub-streams", AuvelaMultiStreamHeader({}, {})},
    };
    for (const auto& [name, opaque] : bad) {
        AuvelaRendererRig rig;
        EXPECT_EQ(rig.Start(opaque), QZR_FAIL) << name;
    }
    // A sub-header length past the end of the data.
    AuvelaBytes longLength = good;
    // Comes to 16: the four-byte magic, four two-byte rule entries and two more two-byte fields
    // lie before the first length. The changed byte makes that length far larger than the data.
    const size_t at = 4 + 2 + 2 * 4 + 2;
    longLength[at] = 0x7F;
    AuvelaRendererRig rig;
    EXPECT_EQ(rig.Start(longLength), QZR_FAIL);
}

// The last packet time of each format shows which sub-stream took a packet and whether it was
// taken at all.
TEST(AuvelaRendererHeaderTest, PacketsAreRoutedByRule)
{
    {
        AuvelaRendererRig rig;
        ASSERT_EQ(rig.StartMono(), QZR_OK);
        // A single-rate stream has no rule map, so all three rules land on sub-stream 0. The last
        // packet has time 40 * 7 = 280.
        for (uint16_t rule : {0, 1, 7})
            EXPECT_EQ(rig.Feed(40u * rule, rule), QZR_OK);
        EXPECT_EQ(rig.renderer->Format(0)->m_ulLastPacketTime, 280u);
    }
    AuvelaRendererRig rig;
    const AuvelaBytes opaque = AuvelaMultiStreamHeader(
        {0, 0, 1, 1}, {AuvelaHeaderV5(AuvelaMonoFields(8000)), AuvelaHeaderV5(AuvelaMonoFields(16000))});
    ASSERT_EQ(rig.Start(opaque, {}, {2, 0, 2, 0}), QZR_OK);
    // Rule 2 maps to sub-stream 1 in {0, 0, 1, 1}.
    EXPECT_EQ(rig.Feed(400, 2), QZR_OK);
    EXPECT_EQ(rig.renderer->Format(1)->m_ulLastPacketTime, 400u);
    // A rule past the rule count goes to sub-stream 0.
    EXPECT_EQ(rig.Feed(80, 9), QZR_OK);
    EXPECT_EQ(rig.renderer->Format(0)->m_ulLastPacketTime, 80u);
    // An older packet of a sub-stream is dropped; after a seek the first is always taken.
    EXPECT_EQ(rig.Feed(40, 1), QZR_OK);
    EXPECT_EQ(rig.renderer->Format(0)->m_ulLastPacketTime, 80u);
    // OnPreSeek clears the last packet time, and packets are refused until OnPostSeek. The packet
    // at 0 is then taken, although 80 had been reached before the seek.
    rig.renderer->OnPreSeek(80, 0);
    EXPECT_EQ(rig.Feed(0, 0), QZR_OK);
    EXPECT_EQ(rig.renderer->Format(0)->m_ulLastPacketTime, 0xFFFFFFFFu);
    rig.renderer->OnPostSeek(80, 0);
    EXPECT_EQ(rig.Feed(0, 0), QZR_OK);
    EXPECT_EQ(rig.renderer->Format(0)->m_ulLastPacketTime, 0u);
}

// Bounds the work done per packet: the counter that DoAudio raises on each call may grow by no
// more than 2, with the write-ahead limit at 100 and with none.
TEST(AuvelaRendererHeaderTest, AtMostTwoDecodeRunsPerPacketBeforePlayback)
{
    for (uint32_t simpleCore : {0u, 1u}) {
        AuvelaRendererRig rig;
        ASSERT_EQ(rig.StartMono({{"SimpleCore", simpleCore}}), QZR_OK);
        uint32_t runs = rig.renderer->DoAudioRuns();
        for (uint32_t k = 0; k < 16; ++k) {
            // Groups of four packets make a super block; the first of each group carries rule 0
            // and the others rule 1.
            rig.Feed(40 * k, k % 4 == 0 ? 0 : 1);
            EXPECT_LE(rig.renderer->DoAudioRuns() - runs, 2u) << k;
            runs = rig.renderer->DoAudioRuns();
        }
        // Each full super block is decoded as it arrives, two blocks a packet.
        EXPECT_EQ(rig.Stream().writes.size(), 14u);
    }
}

// Only a velocity of 100 produces sound. At 150 the packets are dropped, and both the dry
// notification and the time sync return without a DoAudio run.
TEST(AuvelaRendererHeaderTest, OtherVelocitiesDropPacketsAndWriteNothing)
{
    AuvelaRendererRig rig;
    ASSERT_EQ(rig.StartMono(), QZR_OK);
    rig.renderer->SetVelocity(150, false, false);
    rig.FeedSuperBlocks(0, 3);
    EXPECT_EQ(rig.renderer->Format(0)->m_ulLastPacketTime, 0xFFFFFFFFu);
    EXPECT_EQ(rig.renderer->OnDryNotification(0, 100), QZR_OK);
    EXPECT_EQ(rig.renderer->OnTimeSync(0), QZR_OK);
    EXPECT_TRUE(rig.Stream().writes.empty());
    rig.renderer->SetVelocity(100, false, false);
    rig.FeedSuperBlocks(0, 2);
    EXPECT_EQ(rig.renderer->OnTimeSync(0), QZR_OK);
    // One time sync gives one write, because a granularity of 20 is not below the 20 that would
    // add a second run.
    EXPECT_EQ(rig.Stream().writes.size(), 1u);
}

// Each row gives a quality, the sub-streams as rate and channels, and what the first opened stream
// and the reported maximum rate must be.
TEST(AuvelaRendererHeaderTest, TheFirstAudioStreamFollowsTheQuality)
{
    struct Case {
        uint16_t quality;
        std::vector<std::pair<uint32_t, uint16_t>> subStreams;
        uint32_t firstRate;
        uint16_t firstChannels;
        uint32_t maxRate;
    };
    const std::vector<Case> cases = {
        {1, {{22050, 1}, {11025, 1}}, 11025, 1, 22050},
        {4, {{22050, 1}, {11025, 1}}, 22050, 1, 22050},
        {4, {{22050, 1}, {22050, 2}, {22050, 2}}, 22050, 2, 22050},
        {1, {{48000, 1}}, 48000, 1, 44000},
    };
    for (const Case& c : cases) {
        AuvelaRendererRig rig;
        rig.platform->Preferences()->SetText("Quality", std::to_string(c.quality));
        std::vector<AuvelaBytes> headers;
        std::vector<uint16_t> map;
        for (const auto& [rate, channels] : c.subStreams) {
            // One rule per sub-stream, mapped to the index its header is about to get.
            map.push_back(uint16_t(headers.size()));
            headers.push_back(AuvelaHeaderV5(AuvelaMonoFields(rate, channels)));
        }
        ASSERT_EQ(rig.Start(AuvelaMultiStreamHeader(map, headers), {}, {}), QZR_OK);
        ASSERT_EQ(rig.streams.size(), c.subStreams.size());
        // The rig lists streams in the order they were opened, so Stream(0) is the chosen
        // sub-stream and not necessarily sub-stream 0.
        EXPECT_EQ(rig.Stream(0).format.ulSamplesPerSec, c.firstRate) << c.quality;
        EXPECT_EQ(rig.Stream(0).format.uChannels, c.firstChannels) << c.quality;
        EXPECT_EQ(HeaderNumber(rig.header, "MaxDecodedSamplesPerSecond"), c.maxRate) << c.quality;
        // The dry notification still starts on sub-stream 0.
        EXPECT_EQ(rig.renderer->CurrentSubStream(), 0);
    }
    // High quality with a codec that gives 6000 Hz: the floor is 8000.
    AuvelaRendererRig rig;
    // 6000 does not beat the starting 8000, so the reported rate is the bound and not the codec's
    // rate.
    rig.codec.producedSampleRate = 6000;
    ASSERT_EQ(rig.StartMono(), QZR_OK);
    EXPECT_EQ(HeaderNumber(rig.header, "MaxDecodedSamplesPerSecond"), 8000u);
}

// A sub-stream without a decoder may be left out as long as some rule stays playable; these cases
// walk the border between leaving it out and failing the header.
TEST(AuvelaRendererHeaderTest, SubStreamsWithoutADecoderAreSkippedWhenTheyMayBe)
{
    AuvelaV5Fields skippable = AuvelaMonoFields(16000);
    skippable.codecId = "dnet";
    const AuvelaBytes mixed =
        AuvelaMultiStreamHeader({0, 0, 1, 1}, {AuvelaHeaderV5(AuvelaMonoFields()), AuvelaHeaderV5(skippable)});
    {
        AuvelaRendererRig rig;
        ASSERT_EQ(rig.Start(mixed, {}, {2, 0, 2, 0}), QZR_OK);
        // Rules 2 and 3 map to the undecodable sub-stream 1. Two of four rules remain, so the
        // header succeeds with a single audio stream.
        EXPECT_EQ(rig.engineStream->disabled, (std::vector<uint16_t>{2, 3}));
        EXPECT_EQ(rig.engineStream->recomputes, 1);
        EXPECT_EQ(rig.streams.size(), 1u);
    }
    {
        // No rule left subscribed: a decoder is missing.
        AuvelaRendererRig rig;
        // Rules 0 and 1 are still enabled here, but a failed recompute overrides that.
        rig.engineStream->recomputeResult = QZR_FAIL;
        EXPECT_EQ(rig.Start(mixed, {}, {2, 0, 2, 0}), QZR_DEC_NOT_FOUND);
    }
    {
        AuvelaRendererRig rig;
        // The first sub-stream disables rule 0 and the second rule 1, which makes 2 of 2.
        EXPECT_EQ(rig.Start(AuvelaMultiStreamHeader({0, 1}, {AuvelaHeaderV5(skippable), AuvelaHeaderV5(skippable)})),
                  QZR_DEC_NOT_FOUND);
    }
    {
        AuvelaRendererRig rig;
        // A single-rate header has no rule to disable, so being skippable does not help it.
        EXPECT_EQ(rig.Start(AuvelaHeaderV5(skippable)), QZR_DEC_NOT_FOUND);
        EXPECT_TRUE(rig.engineStream->disabled.empty());
    }
    {
        // A codec that is not skippable (a row of the table with no codec linked) fails the header.
        const EWCodecEntries* linked = EWFindCodecRow("sipr")->entries;
        // The codec table is shared by the whole process, so the entry is put back below. The
        // check in between is an EXPECT, which lets the test go on to that line when it fails.
        EWSetCodecEntriesForTesting("sipr", nullptr);
        AuvelaV5Fields missing = AuvelaMonoFields(16000);
        missing.codecId = "sipr";
        AuvelaRendererRig rig;
        EXPECT_EQ(rig.Start(AuvelaMultiStreamHeader({0, 1}, {AuvelaHeaderV5(AuvelaMonoFields()), AuvelaHeaderV5(missing)})),
                  QZR_DEC_NOT_FOUND);
        EWSetCodecEntriesForTesting("sipr", linked);
    }
}

// A VBR sub-stream is given a depacketizer, which splits one packet into several timed frames.
TEST(AuvelaRendererHeaderTest, VBRSubStreamsGoThroughTheDepacketizer)
{
    AuvelaRendererRig rig;
    AuvelaV5Fields fields = AuvelaMonoFields();
    fields.interleaverId = "vbrs";
    // With a factor of 1 the super block is one 40 ms block, so it is the stored 900 that wins.
    fields.interleaveFactor = 1;
    ASSERT_EQ(rig.Start(AuvelaHeaderV5(fields), {{"Preroll", 900}, {"StreamNumber", 2}}), QZR_OK);
    ASSERT_NE(rig.renderer->Depacketizer(0), nullptr);
    // A VBR stream keeps at least its stored preroll.
    EXPECT_EQ(rig.renderer->Preroll(), 900u);
    // Two frames in one packet at time 0: the second lies one block later, which is why the last
    // packet time becomes 40.
    IQZPacket* packet = rig.Packet(0, 0, false, AuvelaVBRPayload({AuvelaBytes(10, 1), AuvelaBytes(10, 2)}));
    EXPECT_EQ(rig.renderer->OnPacket(packet, 0), QZR_OK);
    packet->Release();
    EXPECT_EQ(rig.renderer->Format(0)->m_ulLastPacketTime, 40u);
    EXPECT_EQ(rig.Stream().Writes(), (std::vector<std::string>{"0/2", "40/0"}));
}

}  // namespace
