/*
 * Tests the transport stream writer against real readers and against itself, with checks of the
 * ADTS header and the H.264 converter it works with. The fixture tests demux a media file, send
 * its packets through converter and writer into a .ts file, and compare what ffprobe and ffmpeg
 * read there with what went in. The remaining tests use small hand-made inputs: one resumes a
 * second writer from a copied state and compares bytes, the others feed configs, frames and
 * lengths that must be refused.
 */
#include "app/HLSProxy/KZMpegTSWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

extern "C" {
#include <libavformat/avformat.h>
}

#include "app/HLSProxy/KZADTSHeader.h"
#include "app/HLSProxy/KZH264AnnexBConverter.h"
#include "app/HLSProxy/KZHLSProxyTestSupport.h"
#include "tests/support/adts_writer.h"
#include "tests/support/hls/segmenter_fixtures.h"

namespace {

// stream is the index in the writer, not the one in the source file; both times are in 90 kHz
// ticks and not yet reduced to 33 bits.
struct RemuxedPacket {
    int stream;
    std::int64_t pts;
    std::int64_t dts;
};

// When the source cannot be opened, bytes stays empty, which the calling test asserts against
// before it reads the file.
struct Remuxed {
    std::string path;
    std::vector<RemuxedPacket> packets;
    std::vector<std::uint8_t> bytes;
};

// Demuxes a fixture with libavformat and writes its video and audio through the converter and the
// writer into a .ts file beside the fixture.
Remuxed remuxWithOwnWriter(const std::string& source, const std::string& name) {
    Remuxed result;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, source.c_str(), nullptr, nullptr) < 0) return result;
    // Some containers describe their streams only in the packets, so libavformat reads ahead
    // before the codec parameters are used below.
    avformat_find_stream_info(context, nullptr);
    std::vector<KZMpegTSStreamConfig> configs;
    // Maps source stream indices to writer indices. Skipped streams leave gaps in the former but
    // not in the latter: with subtitles at 0 and video at 1, video becomes 0.
    std::map<int, std::size_t> outputOf;
    std::optional<KZH264AnnexBConverter> converter;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* par = context->streams[i]->codecpar;
        KZMpegTSStreamConfig config;
        if (par->codec_id == AV_CODEC_ID_H264) {
            config.kind = KZMpegTSStreamKind::H264;
            // An avcC record begins with version 1 and means length-prefixed NAL units. Extradata
            // that begins otherwise leaves the converter unset, and the packets go to the writer
            // unchanged.
            if (par->extradata_size > 0 && par->extradata[0] == 1) {
                converter.emplace();
                std::string error;
                EXPECT_TRUE(converter->open(par->extradata, par->extradata_size, &error)) << error;
            }
        } else if (par->codec_id == AV_CODEC_ID_AAC) {
            config.kind = KZMpegTSStreamKind::AAC;
            config.audioSpecificConfig.assign(par->extradata, par->extradata + par->extradata_size);
        } else if (par->codec_id == AV_CODEC_ID_MP3) {
            config.kind = KZMpegTSStreamKind::MP3;
        } else {
            continue;
        }
        // The size before push_back is the index the new config is about to take.
        outputOf[static_cast<int>(i)] = configs.size();
        configs.push_back(config);
    }
    KZMpegTSWriter writer;
    std::string error;
    EXPECT_TRUE(writer.open(configs, &error)) << error;
    writer.setOutput([&](const std::uint8_t* bytes, std::size_t size) { result.bytes.insert(result.bytes.end(), bytes, bytes + size); });
    AVPacket* packet = av_packet_alloc();
    std::vector<std::uint8_t> converted;
    while (av_read_frame(context, packet) >= 0) {
        auto found = outputOf.find(packet->stream_index);
        if (found != outputOf.end()) {
            const AVRational tb = context->streams[packet->stream_index]->time_base;
            // A packet without a DTS uses its PTS, and the next line does the reverse. The
            // demuxer's time base is rescaled to 90 kHz: 40 ms in a millisecond base becomes 3600.
            const std::int64_t dts = av_rescale_q(packet->dts == AV_NOPTS_VALUE ? packet->pts : packet->dts, tb, {1, 90000});
            const std::int64_t pts = packet->pts == AV_NOPTS_VALUE ? dts : av_rescale_q(packet->pts, tb, {1, 90000});
            const std::uint8_t* data = packet->data;
            std::size_t size = static_cast<std::size_t>(packet->size);
            if (configs[found->second].kind == KZMpegTSStreamKind::H264 && converter) {
                EXPECT_TRUE(converter->convert(data, size, converted, &error)) << error;
                // Points into the reused buffer, so the data is valid only until the next convert
                // call; the writer is done with it by then.
                data = converted.data();
                size = converted.size();
            }
            EXPECT_TRUE(writer.writeAccessUnit(found->second, data, size, pts, dts, packet->flags & AV_PKT_FLAG_KEY, &error))
                << error;
            result.packets.push_back({static_cast<int>(found->second), pts, dts});
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    // The name comes from the test case, so cases that share a directory still write separate
    // files.
    result.path = (std::filesystem::path(source).parent_path() / name).string();
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the tools open it.
    std::ofstream(result.path, std::ios::binary).write(reinterpret_cast<const char*>(result.bytes.data()), result.bytes.size());
    return result;
}

nlohmann::json probe(const std::string& path, const std::string& entries) {
    // With exceptions turned off, output that is not JSON gives a discarded value instead of
    // throwing out of the helper.
    return nlohmann::json::parse(runHLSProxyTool("ffprobe -v error -of json " + entries + " '" + path + "'").output,
                                 nullptr, false);
}

// codecs holds one codec name per line in the order of the writer's streams, the form the test
// builds from ffprobe's answer.
struct WriterCase {
    SegmenterFixture fixture;
    const char* name;
    const char* codecs;
};

class KZMpegTSWriterFixtureTest : public testing::TestWithParam<WriterCase> {};

// ffprobe and ffmpeg read what the writer made from each fixture: the stream types, every packet with its
// PTS and DTS in order, the service names, and a decode without a single warning.
TEST_P(KZMpegTSWriterFixtureTest, ReadersSeeTheStreamsAndTimestampsCopiedThrough) {
    const std::string source = segmenterFixturePath(GetParam().fixture);
    ASSERT_FALSE(source.empty());
    const Remuxed remuxed = remuxWithOwnWriter(source, std::string(GetParam().name) + ".ts");
    ASSERT_FALSE(remuxed.bytes.empty());
    // Whole packets only, and the next line expects the sync byte at each packet start; a packet
    // of wrong length would shift all those after it.
    ASSERT_EQ(remuxed.bytes.size() % KZMpegTSWriter::kPacketSize, 0u);
    for (std::size_t at = 0; at < remuxed.bytes.size(); at += KZMpegTSWriter::kPacketSize) ASSERT_EQ(remuxed.bytes[at], 0x47);

    const nlohmann::json streams = probe(remuxed.path, "-show_entries stream=codec_name:program_tags");
    std::string codecs;
    for (const auto& stream : streams["streams"]) codecs += stream["codec_name"].get<std::string>() + "\n";
    EXPECT_EQ(codecs, GetParam().codecs);
    EXPECT_EQ(streams["programs"][0]["tags"]["service_name"], "Mirovo");
    EXPECT_EQ(streams["programs"][0]["tags"]["service_provider"], "Tessolan");
    // Grouped by stream, so order counts within a stream while the interleaving of streams is not
    // compared.
    std::map<int, std::vector<std::pair<std::int64_t, std::int64_t>>> read, written;
    const nlohmann::json packets = probe(remuxed.path, "-show_entries packet=stream_index,pts,dts");
    for (const auto& packet : packets["packets"])
        read[packet["stream_index"].get<int>()].emplace_back(packet["pts"].get<std::int64_t>(), packet["dts"].get<std::int64_t>());
    // The writer stores timestamps modulo 2^33, so the expected values are reduced likewise: -3000
    // becomes 8589931592.
    const std::int64_t mask = (std::int64_t{1} << 33) - 1;
    for (const RemuxedPacket& packet : remuxed.packets) written[packet.stream].emplace_back(packet.pts & mask, packet.dts & mask);
    EXPECT_EQ(read, written);

    const auto decoded = runHLSProxyTool("ffmpeg -nostdin -v warning -i '" + remuxed.path + "' -f null -");
    // At this log level ffmpeg prints warnings and errors only, so empty output on the next lines
    // means that it had nothing to complain about.
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.output, "");
}

// The containers differ in how they store H.264 and timestamps. The audio-only case makes audio
// stream 0, which then has to carry the PCR. The names become part of the test names and may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, KZMpegTSWriterFixtureTest,
                         testing::Values(WriterCase{SegmenterFixture::MKVH264AAC, "mkv", "h264\naac\n"},
                                         WriterCase{SegmenterFixture::FLVH264AAC, "flv", "h264\naac\n"},
                                         WriterCase{SegmenterFixture::AVIH264MP3, "avi", "h264\nmp3\n"},
                                         WriterCase{SegmenterFixture::MKVAACOnly, "aac", "aac\n"}),
                         [](const testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

// A writer given another's state continues with its counters: the bytes match those of the writer that
// wrote on, and a state of another stream layout is refused.
TEST(KZMpegTSWriterTest, AStateCopyReproducesTheBytesAndChecksTheLayout) {
    // Writes 40 rounds spaced 9000 ticks, or 100 ms, apart, starting at round `from`. Video has a
    // PTS 3000 ahead of its DTS and so writes both; audio has equal times and writes one.
    const auto run = [](KZMpegTSWriter& writer, std::int64_t from) {
        std::vector<std::uint8_t> bytes;
        // The callback refers to this call's local buffer, so each run installs its own output
        // before it writes.
        writer.setOutput([&](const std::uint8_t* b, std::size_t n) { bytes.insert(bytes.end(), b, b + n); });
        const std::vector<std::uint8_t> unit = {0, 0, 0, 1, 0x65, 1, 2, 3, 4, 5};
        const std::vector<std::uint8_t> audio(300, 0x11);
        std::string error;
        for (std::int64_t i = from; i < from + 40; ++i) {
            EXPECT_TRUE(writer.writeAccessUnit(0, unit.data(), unit.size(), i * 9000 + 3000, i * 9000, i % 10 == 0, &error));
            EXPECT_TRUE(writer.writeAccessUnit(1, audio.data(), audio.size(), i * 9000, i * 9000, true, &error));
        }
        return bytes;
    };
    const std::vector<KZMpegTSStreamConfig> streams = {{KZMpegTSStreamKind::H264, {}}, {KZMpegTSStreamKind::MP3, {}}};
    KZMpegTSWriter first, second, audioOnly;
    ASSERT_TRUE(first.open(streams, nullptr));
    ASSERT_TRUE(second.open(streams, nullptr));
    ASSERT_TRUE(audioOnly.open({{KZMpegTSStreamKind::MP3, {}}}, nullptr));
    run(first, 0);
    // A copy is needed here: state() returns a reference, which would move on with the next run.
    const KZMpegTSWriterState saved = first.state();
    // Continues at round 40, a DTS of 360000, so the table and PCR times in the saved state matter
    // as well as the counters.
    const auto onwards = run(first, 40);
    ASSERT_TRUE(second.applyState(saved));
    // This writer has written nothing itself. Without the applied state its counters would start
    // at 0 and its first packets would carry discontinuity marks.
    EXPECT_EQ(run(second, 40), onwards);
    // The saved state holds two stream counters and this writer has one stream.
    EXPECT_FALSE(audioOnly.applyState(saved));
}

// Nothing from outside makes the writer emit a broken header: ADTS configs it cannot express and frames
// too large for ADTS are refused with a reason.
TEST(KZMpegTSWriterTest, AudioConfigsAndFramesADTSCannotCarryAreRefused) {
    struct Case {
        std::vector<std::uint8_t> config;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {writeAudioSpecificConfig(2, 4, 2), true},    // LC, 44.1 kHz, stereo
        {{0x2c, 0x11, 0x88}, true},                   // SBR signalled: the header describes the core
        {{0x12}, false},                              // short
        {writeAudioSpecificConfig(42, 4, 2), false},  // escaped object type
        {writeAudioSpecificConfig(2, 4, 0), false},   // channels from a PCE
        {{0x17, 0x80, 0, 0, 0}, false},               // explicit frequency
        {{}, true},                                   // frames carry ADTS already
    };
    for (const Case& c : cases) {
        KZMpegTSWriter writer;
        std::string error;
        EXPECT_EQ(writer.open({{KZMpegTSStreamKind::AAC, c.config}}, &error), c.accepted) << testing::PrintToString(c.config);
        // The reason must be there exactly when the config is refused; an accepted one leaves the
        // string empty.
        EXPECT_EQ(error.empty(), c.accepted) << error;
    }
    KZMpegTSWriter writer;
    ASSERT_TRUE(writer.open({{KZMpegTSStreamKind::AAC, writeAudioSpecificConfig(2, 4, 2)}}, nullptr));
    // One byte over the limit. The fill byte matters: data starting with a sync word would be
    // taken as finished ADTS and skip the size check.
    const std::vector<std::uint8_t> huge(KZADTSHeader::kMaxPayload + 1, 0x21);
    std::string error;
    EXPECT_FALSE(writer.writeAccessUnit(0, huge.data(), huge.size(), 0, 0, true, &error));
    EXPECT_FALSE(error.empty());
    const auto header = KZADTSHeader::fromAudioSpecificConfig(writeAudioSpecificConfig(2, 4, 2).data(), 2, nullptr);
    ASSERT_TRUE(header);
    const auto bytes = header->headerForPayload(100);
    // The frame length in the header includes its own 7 bytes: 100 + 7 = 107. It is spread over
    // three bytes, with 107 >> 3 = 13 in 0x0d and the remainder 3 in the top bits of 0x7f.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
              (std::vector<std::uint8_t>{0xff, 0xf1, 0x50, 0x80, 0x0d, 0x7f, 0xfc}));
}

// Malformed avcC records and NAL lengths from a file fail instead of reading past the data.
TEST(KZH264AnnexBConverterTest, LengthsFromTheFileAreChecked) {
    const std::vector<std::uint8_t> sps = {0x67, 0x42, 0xc0, 0x1e};
    const std::vector<std::uint8_t> pps = {0x68, 0xce, 0x3c};
    // The record up to the SPS: 0xff ends in binary 11, which means four-byte NAL lengths, 0xe1
    // counts one SPS, and 0, 4 is its size. With the SPS, the PPS count and the PPS it comes to 18
    // bytes.
    std::vector<std::uint8_t> avcC = {1, 0x42, 0xc0, 0x1e, 0xff, 0xe1, 0, 4};
    avcC.insert(avcC.end(), sps.begin(), sps.end());
    avcC.insert(avcC.end(), {1, 0, 3});
    avcC.insert(avcC.end(), pps.begin(), pps.end());
    struct Case {
        std::vector<std::uint8_t> avcC;
        bool opens;
    };
    std::vector<std::uint8_t> longSPS = avcC;
    // Raises the SPS size to 40, more than the whole record holds.
    longSPS[7] = 40;
    std::vector<std::uint8_t> lengthThree = avcC;
    // The low two bits are now binary 10, meaning NAL lengths of three bytes, which open must
    // refuse.
    lengthThree[4] = 0xfe;
    // Keeps the 8 leading bytes and the 4 of the SPS, so the record ends just where the PPS count
    // should be.
    std::vector<std::uint8_t> noPPSCount(avcC.begin(), avcC.begin() + 12);
    for (const Case& c : std::vector<Case>{{avcC, true}, {longSPS, false}, {lengthThree, false}, {noPPSCount, false},
                                           {{1, 2, 3}, false}, {{0, 0x42, 0xc0, 0x1e, 0xff, 0xe0, 0}, false}}) {
        KZH264AnnexBConverter converter;
        std::string error;
        EXPECT_EQ(converter.open(c.avcC.data(), c.avcC.size(), &error), c.opens) << testing::PrintToString(c.avcC);
    }

    KZH264AnnexBConverter converter;
    ASSERT_TRUE(converter.open(avcC.data(), avcC.size(), nullptr));
    std::vector<std::uint8_t> out;
    std::string error;
    // An IDR without in-band parameter sets gets the avcC's before it; a later non-IDR does not.
    const std::vector<std::uint8_t> idr = {0, 0, 0, 3, 0x65, 0xaa, 0xbb};
    ASSERT_TRUE(converter.convert(idr.data(), idr.size(), out, &error)) << error;
    std::vector<std::uint8_t> expected = {0, 0, 0, 1};
    expected.insert(expected.end(), sps.begin(), sps.end());
    expected.insert(expected.end(), {0, 0, 0, 1});
    expected.insert(expected.end(), pps.begin(), pps.end());
    expected.insert(expected.end(), {0, 0, 0, 1, 0x65, 0xaa, 0xbb});
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(converter.state().firstIDRSeen);
    const std::vector<std::uint8_t> slice = {0, 0, 0, 2, 0x41, 0x9a};
    ASSERT_TRUE(converter.convert(slice.data(), slice.size(), out, &error));
    // The buffer still held the IDR output, so the exact match also shows that convert replaces
    // the contents and does not append.
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 0, 0, 1, 0x41, 0x9a}));
    // In turn: a length of 9 with 2 bytes behind it, a cut-off length field, a unit of length 0,
    // and a good unit followed by two stray bytes.
    for (const std::vector<std::uint8_t>& bad : std::vector<std::vector<std::uint8_t>>{
             {0, 0, 0, 9, 0x65, 1}, {0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1, 0x41, 0, 0}}) {
        EXPECT_FALSE(converter.convert(bad.data(), bad.size(), out, &error)) << testing::PrintToString(bad);
    }
}

}  // namespace
