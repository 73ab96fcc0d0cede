// The AMR payload formats: RFC 3267 payloads written here (both modes, CRCs, robust sorting,
// interleaving, channels, refused frame types), AMR and AMR-WB storage files sent by ffmpeg's RTP
// muxer, the preroll each header asks for, and the framework's own storage-form streams.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "framework/renderers/audio/payload/amr_payload_format.h"
#include "framework/renderers/audio/payload/payload_test_rig.h"
#include "tests/support/amr_payload_writer.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/rtp_capture.h"

namespace amr_payload_test {

using payload_test::PayloadRig;
using payload_test::Unit;
using Bytes = std::vector<uint8_t>;
using Numbers = std::vector<std::pair<const char*, uint32_t>>;

// Drives a format through its public interface: Open builds and configures it, Send and Lose feed
// it, and Drain collects the media packets. The format lives until the next Open or the end of the
// test, so state such as the last delivered time carries over between sends.
class AmrPayloadTest : public ::testing::Test {
protected:
    ~AmrPayloadTest() override
    {
        // The destructor body runs before the members are destroyed, so the format is released
        // while the rig still exists.
        if (format)
            format->Release();
    }
    // Returns the header's result instead of asserting it, so that tests can expect a refusal. The
    // previous format is released first because Build overwrites the pointer.
    QZRESULT Open(const Numbers& fmtp, const char* mime = "audio/AMR", uint32_t ulRate = 8000)
    {
        if (format)
            format->Release();
        CAMRPayloadFormat::Build(format);
        EXPECT_EQ(format->Init(rig.platform, 0), QZR_OK);
        // PayloadParameters is the same for every case and just has to be present; whether the
        // payload is octet-aligned depends on the numbers in fmtp.
        header = rig.Header({{"MimeType", mime}, {"PayloadParameters", "octet-align=1"}}, fmtp);
        const QZRESULT res = format->SetStreamHeader(header);
        format->SetSamplingRate(ulRate);
        format->SetTimeAnchor(0);
        return res;
    }
    QZRESULT Send(const std::vector<AmrTestFrame>& frames, const AmrPayloadLayout& layout, uint32_t ulMs)
    {
        IQZPacket* packet = rig.PlainPacket(amrRtpPayload(frames, layout), ulMs);
        const QZRESULT res = format->SetPacket(packet);
        // Drops the test's own reference; what the format still needs must be held by the format
        // itself.
        packet->Release();
        return res;
    }
    void Lose()
    {
        IQZPacket* lost = rig.LostPacket(0);
        EXPECT_EQ(format->SetPacket(lost), QZR_OK);
        lost->Release();
    }
    std::vector<Unit> Drain() { return PayloadRig::Drain(format); }
    // Each frame gets its own seed, so that a test comparing bytes can tell frames of the same
    // type apart.
    static std::vector<AmrTestFrame> Frames(const std::vector<uint8_t>& types, bool bWide = false, uint32_t seed = 1)
    {
        std::vector<AmrTestFrame> frames;
        for (uint8_t type : types)
            frames.push_back(amrTestFrame(bWide, type, seed++));
        return frames;
    }
    // Joins the storage forms in order, which is the expected content of a block with one frame
    // per channel.
    static Bytes Block(const std::vector<AmrTestFrame>& frames)
    {
        Bytes out;
        for (const AmrTestFrame& frame : frames) {
            const Bytes stored = amrStorageFrame(frame);
            out.insert(out.end(), stored.begin(), stored.end());
        }
        return out;
    }

    PayloadRig rig;
    IMP4APayloadFormat* format = nullptr;
    // Kept so that a test can read back what SetStreamHeader wrote into it.
    IQZValues* header = nullptr;
};

TEST_F(AmrPayloadTest, FramesComeOutInTheStorageForm)
{
    // Bandwidth-efficient, one 12.2 frame: header 0x3C, 31 speech bytes, the last holding 4 bits.
    ASSERT_EQ(Open({}), QZR_OK);
    const auto one = Frames({7});
    ASSERT_EQ(Send(one, {}, 0), QZR_OK);
    auto units = Drain();
    ASSERT_EQ(units.size(), 1u);
    ASSERT_EQ(units[0].bytes.size(), 32u);
    EXPECT_EQ(units[0].bytes[0], 0x3C);
    EXPECT_EQ(units[0].bytes, Block(one));
    // 244 bits are 30 full bytes and 4 bits more, so the low half of the last byte must be zero.
    EXPECT_EQ(units[0].bytes[31] & 0x0F, 0);
    EXPECT_EQ(units[0].flags, MDPCKT_USES_IQZBUFFER_FLAG);
    EXPECT_TRUE(units[0].ownBuffer);
    uint8_t* header8 = nullptr;
    EXPECT_EQ(format->GetBitstreamHeaderSize(), 1u);
    EXPECT_EQ(*format->GetBitstreamHeader(), 0);
    (void)header8;

    // Octet-aligned: TOC bytes 0xBC 0x3C, two frames 160 apart.
    ASSERT_EQ(Open({{"FMTPoctet-align", 1}}), QZR_OK);
    const auto two = Frames({7, 7});
    const Bytes payload = amrRtpPayload(two, {.octetAligned = true});
    // Octet 0 holds the mode request, so the two table entries are octets 1 and 2. They differ
    // just in the top bit, which says that another entry follows.
    EXPECT_EQ(Bytes(payload.begin() + 1, payload.begin() + 3), (Bytes{0xBC, 0x3C}));
    ASSERT_EQ(Send(two, {.octetAligned = true}, 1000), QZR_OK);
    units = Drain();
    ASSERT_EQ(units.size(), 2u);
    // 1000 ms at 8000 per second is 8000, and the second frame lies 20 ms, or 160 units, later.
    EXPECT_EQ(units[0].time, 8000u);
    EXPECT_EQ(units[1].time, 8160u);
    EXPECT_EQ(units[1].bytes, Block({two[1]}));

    // Every mode, SID and NO_DATA in both modes, with and without CRCs and robust sorting.
    const struct {
        const char* name;
        Numbers fmtp;
        AmrPayloadLayout layout;
    } layouts[] = {
        {"bandwidth-efficient", {}, {}},
        {"octet-aligned", {{"FMTPoctet-align", 1}}, {.octetAligned = true}},
        {"CRC", {{"FMTPcrc", 1}}, {.crc = true}},
        {"robust sorting", {{"FMTProbust-sorting", 1}}, {.robustSorting = true}},
        {"CRC and robust sorting", {{"FMTPcrc", 1}, {"FMTProbust-sorting", 1}}, {.crc = true, .robustSorting = true}},
    };
    for (bool wide : {false, true}) {
        for (const auto& c : layouts) {
            SCOPED_TRACE(std::string(c.name) + (wide ? " wide band" : ""));
            // The CRC and robust sorting cases do not ask for octet alignment, so they also show
            // that Init turns it on by itself. The lower-case MIME type shows that case is
            // ignored.
            ASSERT_EQ(Open(c.fmtp, wide ? "audio/AMR-WB" : "audio/amr", wide ? 16000 : 8000), QZR_OK);
            // Frames of many lengths in one payload make an error in any size or padding shift all
            // the frames behind it. For robust sorting, the short frames drop out of the rounds
            // early.
            const auto frames = wide ? Frames({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 14}, true)
                                     : Frames({0, 1, 2, 3, 4, 5, 6, 7, 8, 15});
            AmrPayloadLayout layout = c.layout;
            layout.wideBand = wide;
            ASSERT_EQ(Send(frames, layout, 0), QZR_OK);
            units = Drain();
            ASSERT_EQ(units.size(), frames.size());
            for (size_t k = 0; k < frames.size(); ++k) {
                EXPECT_EQ(units[k].bytes, Block({frames[k]})) << k;
                // A frame lasts 20 ms, which is 320 units at 16000 and 160 at 8000. Frames without
                // speech take up time as well.
                EXPECT_EQ(units[k].time, uint32_t(k) * (wide ? 320 : 160)) << k;
            }
        }
    }
    // NO_DATA with Q = 1 is the byte 0x7C.
    EXPECT_EQ(Block(Frames({15})), (Bytes{0x7C}));
}

TEST_F(AmrPayloadTest, ReservedFrameTypesRefuseThePayload)
{
    // Narrow band 9 to 11 have a size in the frame table and are refused all the same; the other
    // types listed have no valid size.
    const struct {
        bool wide;
        uint8_t type;
    } cases[] = {{false, 9}, {false, 10}, {false, 11}, {false, 12}, {false, 13}, {false, 14},
                 {true, 10}, {true, 11}, {true, 12}, {true, 13}};
    for (const auto& c : cases) {
        // Adding 100 marks the wide band cases in the trace, so 110 is wide band type 10.
        SCOPED_TRACE(int(c.type) + (c.wide ? 100 : 0));
        ASSERT_EQ(Open({}, c.wide ? "audio/AMR-WB" : "audio/AMR"), QZR_OK);
        AmrTestFrame reserved;
        reserved.type = c.type;
        reserved.speech.assign(6, 0);
        // The valid frame comes first and is already rebuilt when the reserved one is met. It must
        // not come out either, since blocks are dispatched just after the whole payload is
        // accepted.
        EXPECT_EQ(Send({amrTestFrame(c.wide, 7, 1), reserved}, {.wideBand = c.wide}, 0), QZR_UNEXPECTED);
        EXPECT_TRUE(Drain().empty());
    }
    // Payloads cut short are refused too.
    ASSERT_EQ(Open({{"FMTPcrc", 1}}), QZR_OK);
    const Bytes whole = amrRtpPayload(Frames({7, 7}), {.crc = true});
    // The payload needs 1 octet of mode request, 2 table entries, 2 CRCs and 2 * 31 speech octets,
    // 67 in all. Cutting at each length makes every reading step run short in turn, starting with
    // no octets at all.
    for (size_t n = 0; n < whole.size(); ++n) {
        IQZPacket* packet = rig.PlainPacket(Bytes(whole.begin(), whole.begin() + long(n)), 0);
        EXPECT_EQ(format->SetPacket(packet), QZR_UNEXPECTED) << n;
        packet->Release();
    }
    EXPECT_TRUE(Drain().empty());
}

TEST_F(AmrPayloadTest, ChannelsShareOneFrameBlock)
{
    ASSERT_EQ(Open({{"FMTPchannels", 2}}), QZR_OK);
    const auto frames = Frames({7, 7, 7, 7});
    ASSERT_EQ(Send(frames, {}, 0), QZR_OK);
    auto units = Drain();
    // Four table entries over two channels make two blocks of 2 * 32 = 64 bytes. Time advances per
    // block and not per frame, so the second one is at 160.
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].bytes.size(), 64u);
    EXPECT_EQ(units[0].bytes, Block({frames[0], frames[1]}));
    EXPECT_EQ(units[1].bytes, Block({frames[2], frames[3]}));
    EXPECT_EQ(units[1].time, 160u);

    ASSERT_EQ(Open({{"FMTPchannels", 6}, {"FMTPoctet-align", 1}}, "audio/AMR-WB", 16000), QZR_OK);
    const auto six = Frames({8, 8, 8, 8, 8, 8}, true);
    ASSERT_EQ(Send(six, {.wideBand = true, .octetAligned = true}, 0), QZR_OK);
    units = Drain();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].bytes, Block(six));
    // Type 8 is the largest wide band frame: 477 bits make 60 bytes, 61 with the header. Six of
    // them fill the block buffer's block exactly.
    EXPECT_EQ(units[0].bytes.size(), 6u * 61);

    // One channel more than kMaxChannels, so Init refuses and the header fails.
    EXPECT_EQ(Open({{"FMTPchannels", 7}}), QZR_UNEXPECTED);
}

TEST_F(AmrPayloadTest, InterleavedGroupsComeOutInFrameOrder)
{
    // ill is the last index of the group and ilp the packet's own: ill 1 means two packets. With
    // three blocks each, the first fills blocks 0, 2 and 4 and the second 1, 3 and 5.
    const AmrPayloadLayout even{.interleaved = true, .ill = 1, .ilp = 0};
    const AmrPayloadLayout odd{.interleaved = true, .ill = 1, .ilp = 1};
    const auto a = Frames({7, 7, 7}, false, 10);
    const auto b = Frames({7, 7, 7}, false, 20);
    ASSERT_EQ(Open({{"FMTPinterleaving", 2}}), QZR_OK);
    ASSERT_EQ(Send(a, even, 1000), QZR_OK);
    // Nothing may come out while the group is open, because block 1 is still missing.
    EXPECT_TRUE(Drain().empty());
    ASSERT_EQ(Send(b, odd, 1020), QZR_OK);
    auto units = Drain();
    ASSERT_EQ(units.size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(units[k].bytes, Block({(k % 2 ? b : a)[k / 2]})) << k;
        // Times count from the group's base, 1000 ms or 8000, in steps of 160; the second packet's
        // own time is not used.
        EXPECT_EQ(units[k].time, 8000u + uint32_t(k) * 160) << k;
        EXPECT_EQ(units[k].flags, MDPCKT_USES_IQZBUFFER_FLAG) << k;
    }

    // The second packet lost: the odd blocks stay empty and the block after each gap follows a loss.
    ASSERT_EQ(Send(a, even, 2000), QZR_OK);
    // One place is left in the group, so a loss of one ends it and the three blocks that arrived
    // are sent out at once.
    Lose();
    units = Drain();
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].flags, MDPCKT_USES_IQZBUFFER_FLAG);
    // Blocks 1 and 3 are empty, which flags blocks 2 and 4. The first unit has no gap before it.
    EXPECT_EQ(units[1].flags, MDPCKT_USES_IQZBUFFER_FLAG | MP4A_FOLLOWS_LOSS);
    EXPECT_EQ(units[2].flags, MDPCKT_USES_IQZBUFFER_FLAG | MP4A_FOLLOWS_LOSS);
    // The second unit is block 2, two frames after the base of 16000.
    EXPECT_EQ(units[1].time, 16000u + 320);

    // A packet out of its place in the group is refused; the group goes on with the right one.
    ASSERT_EQ(Send(a, even, 3000), QZR_OK);
    // Index 0 is sent again where 1 is expected. The next one has index 2, beyond the group's last
    // index of 1.
    EXPECT_EQ(Send(a, even, 3020), QZR_UNEXPECTED);
    EXPECT_EQ(Send(b, {.interleaved = true, .ill = 1, .ilp = 2}, 3020), QZR_UNEXPECTED);
    ASSERT_EQ(Send(b, odd, 3020), QZR_OK);
    // Neither refusal moved the position or emptied the first packet's blocks, so the group is
    // complete.
    EXPECT_EQ(Drain().size(), 6u);
    // Joining a group late: its first packet is taken where it belongs; Flush gives what came.
    ASSERT_EQ(Send(b, odd, 4020), QZR_OK);
    format->Flush();
    units = Drain();
    ASSERT_EQ(units.size(), 3u);
    // Block 0 never arrived, so the first unit is block 1, at its own time and not at the group's
    // base.
    EXPECT_EQ(units[0].time, 32000u + 160);
    EXPECT_EQ(units[0].bytes, Block({b[0]}));
}

TEST_F(AmrPayloadTest, ARefusedPayloadLeavesNoHalfWrittenFrameInItsGroup)
{
    const struct {
        const char* name;
        Numbers fmtp;
        bool robust;
    } cases[] = {{"linear", {{"FMTPinterleaving", 2}}, false},
                 {"robust sorting", {{"FMTPinterleaving", 2}, {"FMTProbust-sorting", 1}}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Open(c.fmtp), QZR_OK);
        // Block 0 takes a NO_DATA frame, then the payload runs out in its second frame.
        const AmrPayloadLayout layout{.robustSorting = c.robust, .interleaved = true, .ill = 1, .ilp = 0};
        Bytes first = amrRtpPayload(Frames({15, 7}), layout);
        // In linear order the missing octet belongs to the type 7 frame, so block 0 is already
        // complete when block 2 fails. With robust sorting no block gets a size, because the
        // octets run out first.
        first.pop_back();
        IQZPacket* packet = rig.PlainPacket(first, 0);
        EXPECT_EQ(format->SetPacket(packet), QZR_UNEXPECTED);
        packet->Release();
        // The group still waits for its first packet: one whose frame is cut short writes block 0 again.
        Bytes second = amrRtpPayload(Frames({7}), layout);
        // In linear order block 0 had a size of 1 from the NO_DATA frame, and this payload
        // overwrites its header with type 7. Had the old size remained, Flush would hand out a
        // single byte claiming a 32-byte frame.
        second.pop_back();
        packet = rig.PlainPacket(second, 0);
        EXPECT_EQ(format->SetPacket(packet), QZR_UNEXPECTED);
        packet->Release();
        format->Flush();
        // Checks whatever comes out: a unit must be as long as its own header byte says. No unit
        // at all is fine too, since each block may be empty.
        for (const Unit& unit : Drain())
            EXPECT_EQ(unit.bytes.size(), CAMRFrameInfo::StorageFrameSize(AMR_NARROW_BAND, (unit.bytes[0] >> 3) & 15));
    }
}

TEST_F(AmrPayloadTest, ALostPacketFlagsTheNextBlock)
{
    ASSERT_EQ(Open({}), QZR_OK);
    ASSERT_EQ(Send(Frames({7}), {}, 0), QZR_OK);
    // Without interleaving a loss just sets the pending flag. No empty block is made, and the next
    // packet's time shows the gap.
    Lose();
    ASSERT_EQ(Send(Frames({7}), {}, 40), QZR_OK);
    ASSERT_EQ(Send(Frames({7}), {}, 60), QZR_OK);
    const auto units = Drain();
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[1].flags & MP4A_FOLLOWS_LOSS, MP4A_FOLLOWS_LOSS);
    // The flag is used up by the first block after the loss.
    EXPECT_EQ(units[2].flags & MP4A_FOLLOWS_LOSS, 0u);
    // A block at or before one already delivered is dropped.
    ASSERT_EQ(Send(Frames({7}), {}, 60), QZR_OK);
    EXPECT_TRUE(Drain().empty());
    // Reset forgets the last delivered time, so the same packet is taken again.
    format->Reset();
    ASSERT_EQ(Send(Frames({7}), {}, 60), QZR_OK);
    EXPECT_EQ(Drain().size(), 1u);
}

TEST_F(AmrPayloadTest, HeadersGiveThePrerollAndMustBeComplete)
{
    const struct {
        Numbers fmtp;
        // Interleaving 4 gives 4 * 20 ms; maxptime and ptime are doubled. When both are given
        // maxptime wins, and with none of them the default of 100 applies.
        uint32_t preroll;
    } cases[] = {{{{"FMTPinterleaving", 4}}, 80}, {{{"FMTPmaxptime", 200}}, 400}, {{{"FMTPptime", 60}}, 120},
                 {{{"FMTPmaxptime", 200}, {"FMTPptime", 60}}, 400}, {{}, 100}};
    for (const auto& c : cases) {
        ASSERT_EQ(Open(c.fmtp), QZR_OK);
        uint32_t preroll = 0;
        EXPECT_EQ(header->GetPropertyULONG32("Preroll", preroll), QZR_OK);
        EXPECT_EQ(preroll, c.preroll);
    }
    IMP4APayloadFormat* other = nullptr;
    CAMRPayloadFormat::Build(other);
    EXPECT_EQ(other->Init(rig.platform, 1), QZR_UNEXPECTED);
    ASSERT_EQ(other->Init(rig.platform, 0), QZR_OK);
    // Has a valid MIME type but no PayloadParameters, which is enough to refuse it. The next
    // header has both but names another codec.
    EXPECT_EQ(other->SetStreamHeader(rig.Header({{"MimeType", "audio/AMR"}})), QZR_UNEXPECTED);
    EXPECT_EQ(other->SetStreamHeader(rig.Header({{"MimeType", "audio/QCELP"}, {"PayloadParameters", ""}})),
              QZR_UNEXPECTED);
    EXPECT_EQ(other->SetStreamHeader(rig.Header({{"MimeType", "audio/AMR-WB"}, {"PayloadParameters", ""}})), QZR_OK);
    other->Release();
}

// ffmpeg's RTP muxer sends a storage file octet-aligned; the frames come back as they were stored.
TEST_F(AmrPayloadTest, StorageFilesSentByFFmpegComeBackFrameForFrame)
{
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "AMR-WB" : "AMR");
        std::vector<AmrTestFrame> frames;
        // Runs through the speech modes and SID, types 0 to 8 or 0 to 9, so that neighbouring
        // frames differ in length.
        for (uint32_t k = 0; k < 150; ++k)
            frames.push_back(amrTestFrame(wide, uint8_t(k % (wide ? 10 : 9)), k));
        const std::string path = processTemporaryPath("amr_payload", wide ? ".awb" : ".amr").string();
        ASSERT_TRUE(writeAmrStorageFile(path, wide, frames));
        const RtpCapture& capture = CaptureRtp(path);
        // More than one packet is needed to show that times join up from one packet to the next.
        ASSERT_GT(capture.packets.size(), 1u);
        const uint32_t rate = wide ? 16000 : 8000;
        EXPECT_EQ(capture.ClockRate(), rate);
        EXPECT_NE(capture.FormatParameters().find("octet-align=1"), std::string::npos);
        ASSERT_EQ(Open({{"FMTPoctet-align", 1}}, wide ? "audio/AMR-WB" : "audio/AMR", rate), QZR_OK);
        std::vector<Unit> units;
        const uint32_t start = capture.packets.front().timestamp;
        for (const RtpCapturedPacket& packet : capture.packets) {
            // SetPacket takes milliseconds, so the RTP timestamp is converted back, counted from
            // the first packet to make the times start at 0.
            IQZPacket* sent = rig.PlainPacket(packet.payload, (packet.timestamp - start) * 1000 / rate);
            EXPECT_EQ(format->SetPacket(sent), QZR_OK);
            sent->Release();
            for (Unit& unit : Drain())
                units.push_back(std::move(unit));
        }
        unlink(path.c_str());
        // Up to 19 frames may be missing at the end of the capture. A frame lost earlier would
        // still be found, because unit k is compared with frame k.
        ASSERT_GT(units.size(), frames.size() - 20);
        ASSERT_LE(units.size(), frames.size());
        for (size_t k = 0; k < units.size(); ++k) {
            EXPECT_EQ(units[k].bytes, amrStorageFrame(frames[k])) << k;
            // 50 frames make a second, so frame k is at k * 160 for 8000 and k * 320 for 16000.
            EXPECT_EQ(units[k].time, uint32_t(k) * rate / 50) << k;
        }
    }
}

// Reuses the helpers and the clean-up of the fixture above for the storage-form streams, which
// need no payload parameters.
class QzAmrPayloadTest : public AmrPayloadTest {
protected:
    void OpenQz(const char* mime = "audio/X-TQ-3GPP-AMR")
    {
        // Build overwrites the pointer without a release, so a test that opens twice must release
        // the first format and clear the pointer itself.
        CQZAMRPayloadFormat::Build(format);
        ASSERT_EQ(format->Init(rig.platform, 0), QZR_OK);
        ASSERT_EQ(format->SetStreamHeader(rig.Header({{"MimeType", mime}})), QZR_OK);
        format->SetSamplingRate(8000);
        format->SetTimeAnchor(0);
        // Frame times advance by this value; at 8000 per second, 160 is one 20 ms frame.
        format->SetAUDuration(160);
    }
    // Named for what follows: the format keeps the packet until its frames have been drained, even
    // though the test gives up its own reference here.
    QZRESULT Hold(const Bytes& bytes, uint32_t ulMs)
    {
        IQZPacket* packet = rig.PlainPacket(bytes, ulMs);
        const QZRESULT res = format->SetPacket(packet);
        packet->Release();
        return res;
    }
};

TEST_F(QzAmrPayloadTest, FramesOfAPacketShareItsBuffer)
{
    OpenQz();
    const auto frames = Frames({7, 7, 7});
    ASSERT_EQ(Hold(Block(frames), 500), QZR_OK);
    // The first packet has not been drained, so a second is refused and must not disturb it.
    EXPECT_EQ(Hold(Block(frames), 520), QZR_UNEXPECTED);
    QZRESULT end = QZR_OK;
    auto units = PayloadRig::Drain(format, &end);
    // No data is the normal end of a packet, as opposed to QZR_FAIL for a frame cut short.
    EXPECT_EQ(end, QZR_NO_DATA);
    ASSERT_EQ(units.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(units[k].bytes, Block({frames[k]}));
        // 500 ms is 4000, and the three frames lie at 4000, 4160 and 4320.
        EXPECT_EQ(units[k].time, 4000u + uint32_t(k) * 160);
        // The frames point into the packet's buffer instead of having buffers of their own.
        EXPECT_FALSE(units[k].ownBuffer);
    }
    // The running time goes on across packets; a loss re-anchors it and flags the next frame.
    ASSERT_EQ(Hold(Block({frames[0]}), 9999), QZR_OK);
    units = PayloadRig::Drain(format);
    ASSERT_EQ(units.size(), 1u);
    // The packet says 9999 ms, but without a loss or a reset the time continues from the last
    // frame: 4320 + 160.
    EXPECT_EQ(units[0].time, 4480u);
    IQZPacket* lost = rig.LostPacket(0);
    // Accepted because nothing is held any more: the packet was released along with its last
    // frame.
    EXPECT_EQ(format->SetPacket(lost), QZR_OK);
    lost->Release();
    ASSERT_EQ(Hold(Block({frames[0], frames[1]}), 1000), QZR_OK);
    units = PayloadRig::Drain(format);
    ASSERT_EQ(units.size(), 2u);
    // After the loss the packet's own time counts again, and 1000 ms gives 8000.
    EXPECT_EQ(units[0].time, 8000u);
    EXPECT_EQ(units[0].flags, MDPCKT_USES_IQZBUFFER_FLAG | MP4A_FOLLOWS_LOSS);
    // Both frames come from the packet after the loss, but just the first is flagged.
    EXPECT_EQ(units[1].flags, MDPCKT_USES_IQZBUFFER_FLAG);

    // 40 bytes: one frame, then the rest is too short.
    Bytes forty = Block({frames[0]});
    // The filler looks like another type 7 header that asks for 32 bytes, while 8 are left.
    forty.resize(40, 0x3C);
    ASSERT_EQ(Hold(forty, 2000), QZR_OK);
    units = PayloadRig::Drain(format, &end);
    EXPECT_EQ(units.size(), 1u);
    EXPECT_EQ(end, QZR_FAIL);
    // An empty packet gives nothing; a wide-band stream sizes frames by its own table.
    ASSERT_EQ(Hold({}, 3000), QZR_OK);
    EXPECT_TRUE(PayloadRig::Drain(format, &end).empty());
    EXPECT_EQ(end, QZR_NO_DATA);
    // OpenQz does not release an earlier format, so it is done here.
    format->Release();
    format = nullptr;
    OpenQz("audio/x-tq-3gpp-amr-wb");
    const auto wide = Frames({8, 9, 14, 12}, true);
    ASSERT_EQ(Hold(Block(wide), 0), QZR_OK);
    units = PayloadRig::Drain(format);
    ASSERT_EQ(units.size(), 4u);
    // Type 8 takes 60 + 1 bytes and type 9, with 40 bits, takes 5 + 1. Type 14 has no speech and
    // type 12 is invalid, so both are a header byte alone.
    EXPECT_EQ(units[0].bytes.size(), 61u);
    EXPECT_EQ(units[1].bytes.size(), 6u);
    EXPECT_EQ(units[2].bytes.size(), 1u);
    EXPECT_EQ(units[3].bytes.size(), 1u);
}

// The storage-form format must leave the standard RTP type to the other class, since that type's
// payload begins with a mode request and a table of contents.
TEST_F(QzAmrPayloadTest, OnlyItsOwnTypesAreTaken)
{
    CQZAMRPayloadFormat::Build(format);
    EXPECT_EQ(format->Init(rig.platform, 1), QZR_UNEXPECTED);
    ASSERT_EQ(format->Init(rig.platform, 0), QZR_OK);
    EXPECT_EQ(format->SetStreamHeader(rig.Header({{"MimeType", "audio/AMR"}})), QZR_UNEXPECTED);
    // A header without a MIME type is refused as well, so there is no default flavour to fall back
    // on.
    EXPECT_EQ(format->SetStreamHeader(rig.Header({})), QZR_UNEXPECTED);
    EXPECT_EQ(format->GetBitstreamType(), 2);
    EXPECT_EQ(format->GetObjectProfileIndication(), 0);
}

} // namespace amr_payload_test
