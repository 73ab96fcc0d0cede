// Writer packets through the payload format into whole frames, and those frames through the
// codec library table into TW30 and TW40 streams: on the scripted decoder entries, and on the
// real class-based and procedural decoders with the project's encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "framework/video/vistrel/tw_stream_rig.h"
#include "framework/video/vistrel/twx_payload_format.h"
#include "tests/support/vistrel/vistrel_encoder.h"
#include "tests/support/vistrel_packets.h"

namespace {

using vistrel_writer::VistrelEncodedPicture;
using vistrel_writer::VistrelEncoder;
using vistrel_writer::VistrelEncoderPicture;
using vistrel_writer::VistrelEncoderSettings;
using vistrel_writer::VistrelModelPicture;

struct SentPacket {
    VistrelBytes bytes;
    uint32_t time;
    uint16_t rule;
    bool lost = false;
};

// The payload format over the rig's input allocator, fed with packets; the frames it gives go
// to the rig's stream.
class EndToEnd {
public:
    explicit EndToEnd(VistrelStreamRig& r) : rig(r)
    {
        format = new TWXPayloadFormat(rig.input);
        format->AddRef();
        EXPECT_EQ(format->Init(rig.fixtures.context, 0), QZR_OK);
    }
    ~EndToEnd() { format->Release(); }

    QZRESULT SetHeader(const VistrelHeaderProps& props)
    {
        IQZValues* values = rig.fixtures.Header(props);
        const QZRESULT result = format->SetStreamHeader(values);
        values->Release();
        return result;
    }

    std::vector<uint8_t> Format() const
    {
        return std::vector<uint8_t>(format->UnpackedHeader(), format->UnpackedHeader() + format->UnpackedHeaderSize());
    }

    // Sends the packets and decodes every frame the format hands out.
    void Play(const std::vector<SentPacket>& packets)
    {
        for (const SentPacket& p : packets) {
            IQZPacket* packet = rig.fixtures.Packet(p.bytes, p.time, p.rule, p.lost);
            format->SetPacket(packet);
            packet->Release();
            DecodeReady();
        }
        format->Flush();
        DecodeReady();
        // Only the format and its reassembler hold the packet allocator: no packet memory is lent.
        EXPECT_EQ(ReferenceCount(format->PacketAllocator()), 2u);
    }

    void DecodeReady()
    {
        QZCODEC_DATA* frame = nullptr;
        while (format->CreateQZCodecPacket(frame) == QZR_OK) {
            frames.push_back(frame->timestamp);
            results.push_back(rig.library.QJStream_Input(rig.stream, nullptr, frame));
            format->DisposeQZCodecPacket(frame);
        }
    }

    VistrelStreamRig& rig;
    TWXPayloadFormat* format = nullptr;
    std::vector<uint32_t> frames;
    std::vector<QZRESULT> results;
};

// Four slices of one header byte each, and the frame with one parity segment over them.
std::vector<VistrelBytes> Slices(uint8_t firstByte, uint8_t seed)
{
    std::vector<VistrelBytes> slices;
    for (size_t i = 0; i < 4; ++i) {
        VistrelBytes s(300 + 40 * i);
        std::mt19937 random(seed + uint32_t(i));
        for (uint8_t& b : s) {
            b = uint8_t(random());
        }
        s[0] = firstByte;
        slices.push_back(s);
    }
    return slices;
}

TEST(VistrelEndToEndTest, WriterPacketsBecomePicturesOnBothFamilies)
{
    struct Family {
        uint32_t tag;
        const char* codec;
        uint32_t version;
        uint32_t kind;
        uint8_t marker;
    } families[] = {{kQZTagTW30, "TW30", 0x30000002, 0x20000000, 0x20}, {kQZTagTW40, "TW40", 0x40000000, 0x40000000, 0x80}};
    for (const Family& f : families) {
        VistrelStreamRig rig;
        rig.fake.bitstreamKind = f.kind;
        EndToEnd road(rig);
        // Rule 0 is an old players' sub-stream of another codec; rules 1 and 2 are the family's.
        const KaldorByteVector header = KaldorMultiStreamHeader(
            {0, 1, 2}, {VistrelVido("TW20", 176, 144), VistrelVido(f.codec, 176, 144, std::make_pair(0u, f.version)),
                        VistrelVido(f.codec, 352, 288, std::make_pair(0u, f.version))});
        ASSERT_EQ(road.SetHeader({header, VistrelFlagsTable({0, 2, 2}), "$OldQJMPlayer; a; b"}), QZR_OK) << f.codec;
        ASSERT_EQ(rig.Open(f.tag, road.Format()), QZR_OK) << f.codec;

        const std::vector<VistrelBytes> slices = Slices(0x01, 7);
        const VistrelParityFrame parity = VistrelMakeParityFrame(slices, 1, f.marker);
        std::vector<VistrelBytes> pieces = VistrelSplitFrameAt(parity.bytes, parity.offsets, 0, false);
        const VistrelBytes big(3000, 0x02);
        std::vector<SentPacket> packets = {
            {VistrelWholePacket(9, {0x00, 1, 2}), 0, 0},  // old players only: refused
        };
        for (size_t k = 0; k < pieces.size(); ++k) {
            // Piece 3 (the third slice) is lost on the way.
            packets.push_back({pieces[k], 100, 1, k == 2});
        }
        for (const VistrelBytes& piece : VistrelSplitFrame(big, 3, 1, true)) {
            packets.push_back({piece, 133, 2});
        }
        packets.push_back({VistrelPackedPacket({{{0x00, 5, 5}, 166, 2}, {{0x00, 6}, 200, 3}}), 166, 1});
        packets.push_back({VistrelAggregate({{VistrelWholePacket(4, {0x00, 7}), 67}, {VistrelWholePacket(5, {0x00, 8}), 100}}),
                           166, 1});
        road.Play(packets);

        EXPECT_EQ(road.frames, (std::vector<uint32_t>{100, 133, 166, 200, 233, 266})) << f.codec;
        ASSERT_EQ(rig.pictures.size(), road.frames.size()) << f.codec;
        for (size_t i = 0; i < rig.pictures.size(); ++i) {
            EXPECT_EQ(rig.pictures[i].timestamp, road.frames[i]) << f.codec;
        }
        // The lost slice came back from the parity; the parity never reached the decoder.
        ASSERT_FALSE(rig.fake.transforms.empty());
        VistrelBytes joined;
        for (const VistrelBytes& s : slices) {
            joined.insert(joined.end(), s.begin(), s.end());
        }
        EXPECT_EQ(rig.fake.transforms[0].input, joined) << f.codec;
        EXPECT_EQ(rig.fake.transforms[0].segmentsMinus1, 3u) << f.codec;
        EXPECT_EQ(rig.fake.transforms[1].input, big) << f.codec;
        // The key-frame rules' flags reach the pictures.
        EXPECT_TRUE(rig.pictures[0].flags & kQZFrameKey);
        EXPECT_TRUE(rig.pictures[1].flags & kQZFrameKey);
        EXPECT_FALSE(rig.pictures[3].flags & kQZFrameKey);
        road.format->Reset();
    }
}

using PackedPicture = std::vector<uint8_t>;

PackedPicture Packed(const VistrelModelPicture& picture)
{
    PackedPicture out(picture.y.samples);
    out.insert(out.end(), picture.u.samples.begin(), picture.u.samples.end());
    out.insert(out.end(), picture.v.samples.begin(), picture.v.samples.end());
    return out;
}

TEST(VistrelEndToEndTest, EncoderFramesDecodeThroughBothBuilds)
{
    // TW30 streams (TW8 syntax) through the class build, TW40 streams (TW9/10) through the
    // procedural build, each with its encoder's rules: the pictures come out bit for bit.
    struct Case {
        const char* name;
        uint32_t tag;
        const char* codec;
        uint32_t version;
        bool tw8;
    };
    const Case cases[] = {
        {"TW30, class build", kQZTagTW30, "TW30", 0x30200002u, true},
        {"TW40, procedural build", kQZTagTW40, "TW40", 0x40000000u, false},
    };
    for (const Case& c : cases) {
        VistrelStreamRig rig;
        // The real decoder's builds, not the scripted ones.
        SetVistrelDecoderBuild(VistrelBuild::kClass, &kVistrelClassBuildEntryPoints);
        SetVistrelDecoderBuild(VistrelBuild::kProcedural, &kVistrelProceduralBuildEntryPoints);
        VistrelEncoderSettings settings;
        settings.tw8 = c.tw8;
        settings.procedural = c.tag == kQZTagTW40;
        VistrelEncoder encoder(settings);
        std::mt19937 random(11);
        std::vector<VistrelEncodedPicture> pictures;
        for (uint32_t tr = 0; tr < 4; ++tr) {
            VistrelEncoderPicture script = vistrel_writer::randomPictureScript(settings, tr == 0 ? 0 : 1, tr, random);
            script.sliceStarts = {0, 4, 8};
            pictures.push_back(encoder.encode(script));
        }
        EndToEnd road(rig);
        ASSERT_EQ(road.SetHeader({VistrelVido(c.codec, 64, 48, std::make_pair(0u, c.version))}), QZR_OK) << c.name;
        ASSERT_EQ(rig.Open(c.tag, road.Format()), QZR_OK) << c.name;
        // The decoder's own pictures, without smoothing or interpolation.
        rig.SetProperty(QJ_PROP_POST_FILTER, 0);
        rig.SetProperty(QJ_PROP_UPSAMPLING, 0);
        std::vector<SentPacket> packets;
        for (size_t i = 0; i < pictures.size(); ++i) {
            std::vector<uint32_t> offsets;
            for (const auto& seg : pictures[i].frame.segments) {
                offsets.push_back(seg.offset);
            }
            for (const VistrelBytes& piece : VistrelSplitFrameAt(pictures[i].frame.data, offsets, uint8_t(i), false)) {
                packets.push_back({piece, uint32_t(1000 + 67 * i), 0});
            }
        }
        road.Play(packets);
        EXPECT_EQ(road.results, std::vector<QZRESULT>(pictures.size(), QZR_OK)) << c.name;
        // The end of the stream: the final, empty record the video format sends, which lets the
        // decoder hand out the pictures it still holds (the procedural build's pool holds three).
        EXPECT_EQ(rig.Input({}, uint32_t(1000 + 67 * (pictures.size() - 1)), {{0, 0}}, 1), QZR_OK) << c.name;
        ASSERT_EQ(rig.pictures.size(), pictures.size()) << c.name;
        for (size_t i = 0; i < pictures.size(); ++i) {
            const PackedPicture want = Packed(pictures[i].expected);
            ASSERT_GE(rig.pictures[i].bytes.size(), want.size());
            EXPECT_TRUE(std::equal(want.begin(), want.end(), rig.pictures[i].bytes.begin())) << c.name << " picture " << i;
            EXPECT_EQ(rig.pictures[i].timestamp, 1000 + 67 * i);
        }
    }
}

}  // namespace
