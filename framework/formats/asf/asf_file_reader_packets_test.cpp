// The reader's packet delivery and seeks: FFmpeg's files played and sought against ffprobe, and
// writer-made files for the order across groups, subscriptions, faults and the seek paths.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "framework/formats/asf/asf_reader_test_fakes.h"
#include "tests/support/media_fixtures.h"

namespace {

// Runs ffprobe on the file and splits its default output into one map per section. A line such as
// "[PACKET]" opens a new map, "pts=46" then stores "46" under "pts", and "[/PACKET]" adds nothing.
// If the command cannot be started the result is empty, which callers notice through their size
// checks or a throwing at().
std::vector<std::map<std::string, std::string>> ReaderProbe(const std::string& path, const std::string& what)
{
    std::string out;
    if (FILE* pipe = popen(("ffprobe -v error " + what + " -of default '" + path + "'").c_str(), "r")) {
        char chunk[4096];
        size_t n;
        // A pipe may hand over fewer bytes than asked for, and the chunk has no terminating zero,
        // so exactly n bytes are appended until a read yields none.
        while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
            out.append(chunk, n);
        pclose(pipe);
    }
    std::istringstream lines(out);
    std::vector<std::map<std::string, std::string>> sections;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() > 2 && line[0] == '[' && line[1] != '/')
            sections.emplace_back();
        // The split is at the first equals sign only, so a value may itself contain one. Pairs
        // printed before the first section have no map to go to and are dropped.
        const size_t eq = line.find('=');
        if (eq != std::string::npos && !sections.empty())
            sections.back()[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return sections;
}

// Reads the whole file unformatted into memory. A file that cannot be opened gives an empty
// vector, not an exception.
AsfByteVector ReaderFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return AsfByteVector(std::istreambuf_iterator<char>(in), {});
}

// What ffprobe says of one packet, reduced to what the reader also reports. The time is ffprobe's
// pts, compared with the reader's packet time without any scaling.
struct ReaderProbedPacket {
    uint32_t time;
    uint32_t size;
    bool key;
};

// Sorts ffprobe's packets by stream index and keeps their order within each stream. A stream
// without packets gets no entry. A packet lacking one of the fields, or with a pts that is not a
// number, throws and so fails the test.
std::map<size_t, std::vector<ReaderProbedPacket>> ReaderProbedPackets(const std::string& path)
{
    std::map<size_t, std::vector<ReaderProbedPacket>> packets;
    for (const auto& packet : ReaderProbe(path, "-show_packets"))
        packets[std::stoul(packet.at("stream_index"))].push_back(
            {uint32_t(std::stoul(packet.at("pts"))), uint32_t(std::stoul(packet.at("size"))),
             packet.at("flags").find('K') != std::string::npos});
    return packets;
}

// One run of the fixture test. With deferred false the fake file object answers inside the read
// call; with true the answers come later, so the reader is exercised with both kinds of
// completion.
struct ReaderFixtureCase {
    MediaFixture fixture;
    bool deferred;
};

class AsfReaderFixtureTest : public ::testing::TestWithParam<ReaderFixtureCase> {};

// Checks the headers first, then plays the file to its end and compares the packets stream by
// stream, since ffprobe's order across streams need not match the reader's.
TEST_P(AsfReaderFixtureTest, HeadersAndEveryPacketAgreeWithFFprobe)
{
    const std::string path = mediaFixturePath(GetParam().fixture);
    ASSERT_FALSE(path.empty());
    AsfReaderTestRun run(ReaderFileBytes(path), GetParam().deferred);
    ASSERT_EQ(run.Headers(), QZR_OK);
    const auto streams = ReaderProbe(path, "-show_streams");
    // Fatal on a mismatch, because from here on index s means both ffprobe's stream s and the
    // reader's group s.
    ASSERT_EQ(run.m_pReader->GetGroupCount(), streams.size());
    const auto format = ReaderProbe(path, "-show_format");
    ASSERT_EQ(format.size(), 1u);
    if (GetParam().fixture == MediaFixture::StreamedASF) {
        EXPECT_EQ(AsfReaderTestNumber(run.m_pResponse->m_pFileHeader, "Duration"), 0u);
    } else {
        // The longest stream: the format's duration also counts the first packet's time.
        double seconds = 0;
        for (const auto& stream : streams)
            seconds = std::max(seconds, std::stod(stream.at("duration")));
        // ffprobe prints seconds and the header holds milliseconds: a longest stream of 1.024 s
        // must give 1024, with one millisecond allowed for rounding.
        EXPECT_NEAR(double(AsfReaderTestNumber(run.m_pResponse->m_pFileHeader, "Duration")), seconds * 1000, 1.0);
    }
    for (size_t s = 0; s < streams.size(); ++s) {
        SCOPED_TRACE("stream " + std::to_string(s));
        IQZValues* pHeader = run.StreamHeader(s);
        ASSERT_NE(pHeader, nullptr);
        // Every stream that is not video is taken for audio here; a fixture with another stream
        // type would throw at the missing "channels" field.
        if (streams[s].at("codec_type") == "video") {
            EXPECT_EQ(AsfReaderTestNumber(pHeader, "Width"), std::stoul(streams[s].at("width")));
            EXPECT_EQ(AsfReaderTestNumber(pHeader, "Height"), std::stoul(streams[s].at("height")));
        } else {
            EXPECT_EQ(AsfReaderTestNumber(pHeader, "Channels"), std::stoul(streams[s].at("channels")));
            EXPECT_EQ(AsfReaderTestNumber(pHeader, "SamplesPerSecond"), std::stoul(streams[s].at("sample_rate")));
        }
    }
    run.Play();
    auto expected = ReaderProbedPackets(path);
    std::map<size_t, std::vector<ReaderProbedPacket>> ours;
    for (const AsfReaderTestPacket& packet : run.m_pResponse->m_packets) {
        EXPECT_FALSE(packet.lost);
        // Bit 0 of the packet flags marks a key frame; the other bits are masked off before the
        // comparison.
        ours[packet.group].push_back({packet.time, packet.size, (packet.flags & 1) != 0});
    }
    ASSERT_EQ(ours.size(), expected.size());
    for (size_t s = 0; s < expected.size(); ++s) {
        SCOPED_TRACE("stream " + std::to_string(s));
        // The sizes must match before the loop below, which indexes both vectors with the same i.
        ASSERT_EQ(ours[s].size(), expected[s].size());
        for (size_t i = 0; i < ours[s].size(); ++i) {
            EXPECT_EQ(ours[s][i].time, expected[s][i].time) << i;
            EXPECT_EQ(ours[s][i].size, expected[s][i].size) << i;
            EXPECT_EQ(ours[s][i].key, expected[s][i].key) << i;
        }
    }
    // Streams may end in any order, so the list is sorted first. Comparing it with 0, 1, 2 and so
    // on then catches a stream that never ended as well as one that ended twice.
    std::vector<uint16_t> done = run.m_pResponse->m_streamDone;
    std::sort(done.begin(), done.end());
    std::vector<uint16_t> all(streams.size());
    for (size_t s = 0; s < all.size(); ++s)
        all[s] = uint16_t(s);
    EXPECT_EQ(done, all);
}

// WMV2WMAV2 and StreamedASF run with both kinds of completion, the other fixtures with one each.
INSTANTIATE_TEST_SUITE_P(Fixtures, AsfReaderFixtureTest,
                         ::testing::Values(ReaderFixtureCase{MediaFixture::WMV2WMAV2, false},
                                           ReaderFixtureCase{MediaFixture::WMV2WMAV2, true},
                                           ReaderFixtureCase{MediaFixture::WMV1WMAV1, false},
                                           ReaderFixtureCase{MediaFixture::ASFMSMPEG4V3, true},
                                           ReaderFixtureCase{MediaFixture::ASFMSMPEG4V2, false},
                                           ReaderFixtureCase{MediaFixture::WMAV2, true},
                                           ReaderFixtureCase{MediaFixture::StreamedASF, false},
                                           ReaderFixtureCase{MediaFixture::StreamedASF, true}));

// The parameter is the deferred flag handed to the test run, so every seek test runs with
// immediate and with deferred answers.
class AsfReaderSeekTest : public ::testing::TestWithParam<bool> {};

// The file is played to its end before the seek, so the reader has already met all packets and
// ended both streams. The next test covers a seek made before any packet is read.
TEST_P(AsfReaderSeekTest, ASeekToTheMiddleStartsVideoAtTheKeyFrameBeforeIt)
{
    const std::string path = mediaFixturePath(MediaFixture::WMV2WMAV2);
    AsfReaderTestRun run(ReaderFileBytes(path), GetParam());
    ASSERT_EQ(run.Headers(), QZR_OK);
    run.Play();
    // The fixture has two groups, so if group 0 is not the video then group 1 is.
    const size_t video = AsfReaderTestText(run.StreamHeader(0), "MimeType") == "video/x-qz-wmv" ? 0 : 1;
    constexpr uint32_t kTarget = 550;
    uint32_t keyBefore = 0;
    auto probed = ReaderProbedPackets(path);
    // Times rise through the file, so the last match wins: with key frames at 0, 480 and 960, a
    // target of 550 would leave 480.
    for (const ReaderProbedPacket& packet : probed[video]) {
        if (packet.key && packet.time <= kTarget)
            keyBefore = packet.time;
    }
    // Forgets the first playback, so that the checks below see only what follows the seek.
    run.m_pResponse->m_packets.clear();
    run.m_pResponse->m_streamDone.clear();
    run.m_pReader->Seek(kTarget);
    // A deferred answer has not arrived when Seek returns, so the file object is pumped before the
    // result is checked.
    run.m_pFile->Pump();
    ASSERT_EQ(run.m_pResponse->m_seekDone, std::vector<QZRESULT>{QZR_OK});
    run.Play();
    bool bSeen = false;
    // Only the first video packet after the seek matters; audio packets ahead of it are skipped.
    // The bSeen flag keeps the test from passing when no video arrives at all.
    for (const AsfReaderTestPacket& packet : run.m_pResponse->m_packets) {
        if (packet.group != video)
            continue;
        EXPECT_EQ(packet.time, keyBefore);
        EXPECT_EQ(packet.flags & 1, 1);
        bSeen = true;
        break;
    }
    EXPECT_TRUE(bSeen);
    // Both streams had already ended once, so the seek must have made them active again for them
    // to end a second time.
    EXPECT_EQ(run.m_pResponse->m_streamDone.size(), 2u);
}

TEST_P(AsfReaderSeekTest, IndexObjectsAreReadAtSeekTimeUnlessTheFileObjectPrefersLinear)
{
    const std::string path = mediaFixturePath(MediaFixture::WMV2WMAV2);
    const AsfByteVector bytes = ReaderFileBytes(path);
    for (bool bLinear : {false, true}) {
        SCOPED_TRACE(bLinear ? "linear" : "indexed");
        AsfReaderTestRun run(bytes, GetParam());
        run.m_pFile->m_bPreferLinear = bLinear;
        ASSERT_EQ(run.Headers(), QZR_OK);
        // No packet was read yet: the index knows nothing of the data.
        const size_t readsBefore = run.m_pFile->m_reads.size();
        run.m_pReader->Seek(700);
        run.m_pFile->Pump();
        ASSERT_EQ(run.m_pResponse->m_seekDone, std::vector<QZRESULT>{QZR_OK});
        // Must be checked before Play, which reads the later part of the file in either mode.
        bool bReadBehindData = false;
        // This is the offset of the file's last byte, not the end of the packet data. A read
        // counts when it starts in the second half: in a file of 100001 bytes, at an offset above
        // 50000 and below 100001.
        const uint64_t dataEnd = bytes.size() - 1;
        for (size_t i = readsBefore; i < run.m_pFile->m_reads.size(); ++i)
            bReadBehindData |= run.m_pFile->m_reads[i] > dataEnd / 2 && run.m_pFile->m_reads[i] < bytes.size();
        EXPECT_EQ(bReadBehindData, !bLinear);
        run.Play();
        EXPECT_FALSE(run.m_pResponse->m_packets.empty());
        EXPECT_EQ(run.m_pResponse->m_streamDone.size(), 2u);
    }
}

TEST_P(AsfReaderSeekTest, AnAudioOnlyFileWithoutIndexSeeksByProportion)
{
    const std::string path = mediaFixturePath(MediaFixture::WMAV2);
    const AsfByteVector bytes = ReaderFileBytes(path);
    AsfReaderTestRun run(bytes, GetParam());
    ASSERT_EQ(run.Headers(), QZR_OK);
    // Having no index does not make a file unseekable.
    EXPECT_EQ(AsfReaderTestNumber(run.m_pResponse->m_pFileHeader, "NonSeekable"), 0u);
    run.m_pReader->Seek(500);
    run.m_pFile->Pump();
    ASSERT_EQ(run.m_pResponse->m_seekDone, std::vector<QZRESULT>{QZR_OK});
    ASSERT_FALSE(run.m_pFile->m_seeks.empty());
    // The last file seek is where reading will resume. Its place is only an estimate, so it may
    // lie anywhere in the middle half: between 25000 and 75000 for a file of 100000 bytes.
    const uint64_t target = run.m_pFile->m_seeks.back();
    EXPECT_GT(target, bytes.size() / 4);
    EXPECT_LT(target, bytes.size() * 3 / 4);
    run.Play();
    ASSERT_FALSE(run.m_pResponse->m_packets.empty());
    // The estimate may land somewhat before 500, but a first packet at 300 or earlier would mean
    // the position was not really used.
    EXPECT_GT(run.m_pResponse->m_packets.front().time, 300u);
}

TEST_P(AsfReaderSeekTest, ABroadcastFileIsNotSeekableAndACancelledReadEndsNothing)
{
    AsfReaderTestRun run(ReaderFileBytes(mediaFixturePath(MediaFixture::StreamedASF)), GetParam());
    ASSERT_EQ(run.Headers(), QZR_OK);
    EXPECT_EQ(AsfReaderTestNumber(run.m_pResponse->m_pFileHeader, "NonSeekable"), 1u);
    run.m_pReader->Seek(300);
    run.m_pFile->Pump();
    // The refusal arrives through the seek-done callback, so the caller still gets exactly one
    // answer to its request.
    EXPECT_EQ(run.m_pResponse->m_seekDone, std::vector<QZRESULT>{QZR_UNEXPECTED});
    // Picks the very next read to fail: after 7 reads, this is the 8th.
    run.m_pFile->m_ulFailingRead = run.m_pFile->m_reads.size() + 1;
    run.m_pFile->m_failingStatus = QZR_CANCELLED;
    run.Play();
    // A cancelled read is not the end of the data: no stream is reported done and the reader stays
    // in its packet-reading state.
    EXPECT_TRUE(run.m_pResponse->m_packets.empty());
    EXPECT_TRUE(run.m_pResponse->m_streamDone.empty());
    EXPECT_EQ(run.m_pReader->GetState(), CASFFileFormatFile::kPacketRead);
}

TEST_P(AsfReaderSeekTest, ATruncatedFileEndsEveryStreamAndStoresTheLastTime)
{
    AsfByteVector bytes = ReaderFileBytes(mediaFixturePath(MediaFixture::WMV2WMAV2));
    // Half the file still holds the complete headers, so only the packet data is cut short.
    bytes.resize(bytes.size() / 2);
    AsfReaderTestRun run(bytes, GetParam());
    ASSERT_EQ(run.Headers(), QZR_OK);
    run.Play();
    // Fatal when empty, because back() below needs at least one packet.
    ASSERT_FALSE(run.m_pResponse->m_packets.empty());
    EXPECT_EQ(run.m_pResponse->m_streamDone.size(), 2u);
    // The stored duration is the time of the last packet delivered, not the duration the header
    // promises.
    EXPECT_EQ(run.m_pContext->StoredDuration(), int64_t(run.m_pResponse->m_packets.back().time));
}

// The name generator makes the cases show up as Immediate and Deferred instead of by index.
INSTANTIATE_TEST_SUITE_P(Completions, AsfReaderSeekTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Deferred" : "Immediate"; });

// Builds a payload that holds one whole media object: the size in the replicated data equals the
// length of the data, so nothing needs reassembling. Every data byte is the stream number.
AsfPayloadPlan ReaderPayload(uint8_t stream, uint32_t object, uint32_t time, uint32_t size, bool key = true)
{
    AsfPayloadPlan payload;
    payload.streamNumber = stream;
    payload.keyFrame = key;
    payload.mediaObjectNumber = object;
    payload.replicatedData = AsfReplicatedData(size, time);
    payload.data = AsfByteVector(size, uint8_t(stream));
    return payload;
}

// Both streams of the two-stream plan share this format, so tests tell them apart by group, time
// and payload size.
AsfByteVector ReaderWaveFormat()
{
    return AsfWaveFormat(0x161, 2, 44100, 16000, 1487, 16, AsfByteVector(10, 0));
}

// Two audio streams; each data packet holds one payload of each, stream 2 ahead in time.
AsfFilePlan ReaderTwoStreamPlan(uint32_t packets)
{
    AsfFilePlan plan;
    // A fixed value that does not follow the number of packets.
    plan.playDurationMs = 10000;
    plan.streams = {{asfguid::kAudioMedia, 1, ReaderWaveFormat()}, {asfguid::kAudioMedia, 2, ReaderWaveFormat()}};
    for (uint32_t i = 0; i < packets; ++i) {
        AsfPacketPlan packet;
        // Needed because each data packet carries two payloads.
        packet.multiple = true;
        // For i = 1 this gives stream 1 an object of 50 bytes at time 100 and stream 2 one of 60
        // bytes at 150.
        packet.payloads = {ReaderPayload(1, i, 100 * i, 50), ReaderPayload(2, i, 100 * i + 50, 60)};
        plan.packets.push_back(packet);
    }
    return plan;
}

TEST(AsfReaderDeliveryTest, PacketsGoOutInTimeOrderAndNothingIsReadAhead)
{
    for (bool bDeferred : {false, true}) {
        SCOPED_TRACE(bDeferred);
        AsfReaderTestRun run(AsfFile(ReaderTwoStreamPlan(3)), bDeferred);
        // The response no longer asks for the next packet by itself, so each request below is made
        // by hand and its effect can be seen alone.
        run.m_pResponse->m_bAskAgain = false;
        ASSERT_EQ(run.Headers(), QZR_OK);
        const size_t readsBefore = run.m_pFile->m_reads.size();
        // Group 1 asks: one packet is read, group 0's earlier packet waits for group 0.
        run.m_pReader->GetPacket(1);
        run.m_pFile->Pump();
        EXPECT_TRUE(run.m_pResponse->m_packets.empty());
        EXPECT_EQ(run.m_pFile->m_reads.size(), readsBefore + 1);
        run.m_pReader->GetPacket(1);
        // Group 1 still has an unanswered request, so another is refused, and the unchanged read
        // count below shows that it causes no reading either.
        EXPECT_EQ(run.m_pReader->GetPacket(1), QZR_UNEXPECTED);
        run.m_pFile->Pump();
        EXPECT_EQ(run.m_pFile->m_reads.size(), readsBefore + 1);
        // This request releases both waiting packets: group 0's at time 0 goes out first, then
        // group 1's at 50, which its earlier request was waiting for.
        run.m_pReader->GetPacket(0);
        run.m_pFile->Pump();
        ASSERT_EQ(run.m_pResponse->m_packets.size(), 2u);
        EXPECT_EQ(run.m_pResponse->m_packets[0].group, 0);
        EXPECT_EQ(run.m_pResponse->m_packets[1].group, 1);
        run.m_pResponse->m_bAskAgain = true;
        run.Play();
        std::vector<uint32_t> times;
        for (const AsfReaderTestPacket& packet : run.m_pResponse->m_packets)
            times.push_back(packet.time);
        // Three data packets with two payloads each give six times, including the two delivered by
        // hand above.
        EXPECT_EQ(times, (std::vector<uint32_t>{0, 50, 100, 150, 200, 250}));
        // Not sorted here, so the order of ending is checked too: group 0 before group 1.
        EXPECT_EQ(run.m_pResponse->m_streamDone, (std::vector<uint16_t>{0, 1}));
        // A group that has ended refuses further requests.
        EXPECT_EQ(run.m_pReader->GetPacket(0), QZR_UNEXPECTED);
    }
}

// If each answer led to the next read from within the previous one, the call stack would grow with
// the length of the file. The reader must return from one read before it starts the next.
TEST(AsfReaderDeliveryTest, AFileObjectAnsweringInsideReadDoesNotNestOneCallPerPacket)
{
    AsfReaderTestRun run(AsfFile(ReaderTwoStreamPlan(80)), false);
    ASSERT_EQ(run.Headers(), QZR_OK);
    // Cleared after the headers, so only the reads made during playback are measured.
    run.m_pFile->m_ulDeepestRead = 0;
    run.Play();
    // 80 data packets with two payloads each.
    EXPECT_EQ(run.m_pResponse->m_packets.size(), 160u);
    EXPECT_EQ(run.m_pResponse->m_streamDone.size(), 2u);
    EXPECT_EQ(run.m_pFile->m_ulDeepestRead, 1u);
}

// A file whose data stops before the packets its data object counts is damaged: the streams end
// where the data does, with the error.
TEST(AsfReaderDeliveryTest, DataThatEndsBeforeItsPacketCountIsReportedAndEndsTheStreams)
{
    auto bytes = AsfFile(ReaderTwoStreamPlan(4));
    // Cuts off the last quarter, so 1000 bytes would become 750, while the headers still count
    // four packets.
    bytes.resize(bytes.size() - bytes.size() / 4);
    AsfReaderTestRun run(bytes);
    ASSERT_EQ(run.Headers(), QZR_OK);
    run.Play();
    // Exactly one report, although two streams are ended by the same damage.
    ASSERT_EQ(run.m_pContext->m_reports.size(), 1u);
    EXPECT_EQ(run.m_pContext->m_reports[0].code, QZR_CORRUPT_FILE);
    EXPECT_EQ(run.m_pResponse->m_streamDone.size(), 2u);
    // Four data packets with two payloads each would give 8.
    EXPECT_LT(run.m_pResponse->m_packets.size(), 8u);
    // The whole file ends without a report.
    AsfReaderTestRun whole(AsfFile(ReaderTwoStreamPlan(4)));
    ASSERT_EQ(whole.Headers(), QZR_OK);
    whole.Play();
    EXPECT_TRUE(whole.m_pContext->m_reports.empty());
    EXPECT_EQ(whole.m_pResponse->m_packets.size(), 8u);
}

TEST(AsfReaderDeliveryTest, APayloadOfAnUnknownStreamIsReportedAndEndsTheStreams)
{
    AsfFilePlan plan = ReaderTwoStreamPlan(2);
    // The second payload of the second data packet now names stream 5, which the headers do not
    // declare.
    plan.packets[1].payloads[1].streamNumber = 5;
    AsfReaderTestRun run(AsfFile(plan));
    ASSERT_EQ(run.Headers(), QZR_OK);
    run.Play();
    ASSERT_EQ(run.m_pContext->m_reports.size(), 1u);
    EXPECT_EQ(run.m_pContext->m_reports[0].severity, 3);
    EXPECT_EQ(run.m_pContext->m_reports[0].code, QZR_CORRUPT_FILE);
    EXPECT_EQ(run.m_pResponse->m_streamDone.size(), 2u);
    // Only the first data packet's two payloads are delivered. The second one's valid payload for
    // stream 1 is not, although it precedes the bad one.
    EXPECT_EQ(run.m_pResponse->m_packets.size(), 2u);
}

TEST(AsfReaderDeliveryTest, OnlyTheSubscribedSubStreamOfAGroupIsDelivered)
{
    AsfFilePlan plan = ReaderTwoStreamPlan(3);
    AsfBytes exclusion;
    // Declares streams 1 and 2 mutually exclusive, which makes the reader offer them as two
    // sub-streams of a single group.
    exclusion.Guid(asfguid::kMutexBitrate).U16(2).U16(1).U16(2);
    // The bitrate object lists two streams: stream 1 with 32000 and stream 2 with 64000.
    plan.extraHeaderObjects = {AsfObject(asfguid::kBitrateMutualExclusion, exclusion.Bytes()),
                               AsfObject(asfguid::kStreamBitrateProperties,
                                         AsfBytes().U16(2).U16(1).U32(32000).U16(2).U32(64000).Bytes())};
    AsfReaderTestRun run(AsfFile(plan));
    ASSERT_EQ(run.Headers(), QZR_OK);
    ASSERT_EQ(run.m_pReader->GetGroupCount(), 1u);
    // Sub-stream 1 (stream 2) by its rules 2 and 3; rule 4 is beyond the book.
    EXPECT_EQ(run.m_pReader->Subscribe(0, 2), QZR_OK);
    EXPECT_EQ(run.m_pReader->Subscribe(0, 3), QZR_OK);
    EXPECT_EQ(run.m_pReader->Subscribe(0, 4), QZR_FAIL);
    // With the streams merged only group 0 exists, and an unknown group is refused with a
    // different code than an unknown rule.
    EXPECT_EQ(run.m_pReader->Subscribe(1, 0), QZR_UNEXPECTED);
    run.Play();
    // The file holds six payloads, but stream 1's three must be left out.
    ASSERT_EQ(run.m_pResponse->m_packets.size(), 3u);
    for (const AsfReaderTestPacket& packet : run.m_pResponse->m_packets) {
        // Only stream 2's payloads are 60 bytes long, so the size proves which stream was
        // delivered.
        EXPECT_EQ(packet.size, 60u);
        // Each sub-stream owns two consecutive rules, so rules 2 and 3 both divide to sub-stream
        // 1.
        EXPECT_EQ(packet.rule / 2, 1);
    }
}

}  // namespace
