// Whole files through the object model, the packet parser, the seek index and the depacketizer,
// checked against ffprobe, an independent ASF reader: files FFmpeg writes, and one the tests'
// writer makes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "framework/codecs/wm/asf_type_specific_data.h"
#include "framework/formats/asf/asf_depacketizer.h"
#include "framework/formats/asf/asf_description_objects.h"
#include "framework/formats/asf/asf_header_objects.h"
#include "framework/formats/asf/asf_index.h"
#include "framework/formats/asf/asf_index_objects.h"
#include "framework/formats/asf/asf_test_support.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/process_temporary_paths.h"

namespace {

// Reads a whole ASF file into memory and compares what the framework makes of it with what ffprobe
// prints for the same path. FixtureFile walks the objects and works out the packet offsets, and
// FixturePipeline then sends those packets through the parser, the index and the depacketizer,
// collecting the output by ASF stream number. FixtureFile::Read must succeed before a pipeline
// runs, as Run relies on its properties, streams and offsets. The helpers use fatal assertions
// that leave only the helper itself, so the tests wrap Read and Run in ASSERT_NO_FATAL_FAILURE.
std::string FixtureShell(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char chunk[4096];
    size_t n;
    // The chunk is appended by the count read, not as a C string, so its length does not depend on
    // a terminating zero. A count of 0 ends the output.
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        out.append(chunk, n);
    pclose(pipe);
    return out;
}

// key=value lines of one ffprobe section kind, in order.
std::vector<std::map<std::string, std::string>> FixtureProbe(const std::string& path, const std::string& what)
{
    std::istringstream lines(FixtureShell("ffprobe -v error " + what + " -of default '" + path + "'"));
    std::vector<std::map<std::string, std::string>> sections;
    std::string line;
    while (std::getline(lines, line)) {
        // A line such as [STREAM] opens a new section, while [/STREAM] is passed over. The size
        // test comes first so that the second character exists.
        if (line.size() > 2 && line[0] == '[' && line[1] != '/')
            sections.emplace_back();
        // The line is split at the first equals sign, so a value may contain more of them. Pairs
        // ahead of the first section have nowhere to go and are dropped.
        const size_t eq = line.find('=');
        if (eq != std::string::npos && !sections.empty())
            sections.back()[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return sections;
}

// An ffprobe field, "0" when it is not listed.
unsigned long FixtureNumber(const std::map<std::string, std::string>& section, const std::string& key, int base = 10)
{
    const auto found = section.find(key);
    return found == section.end() ? 0 : std::stoul(found->second, nullptr, base);
}

// Owns one reference to an object and gives it back on destruction. It is held by unique_ptr, so
// the reference is released once, also when Make returns early.
struct FixtureObjectRef {
    CQZASFObject* object = nullptr;
    ~FixtureObjectRef()
    {
        if (object)
            object->Release();
    }
};

// What the walk of one file found.
struct FixtureFile {
    AsfByteVector bytes;
    // Keeps every unpacked object alive. The pointers below and those in streams only borrow from
    // here, so they are valid as long as this FixtureFile is.
    std::vector<std::unique_ptr<FixtureObjectRef>> objects;
    CQZASFFilePropertiesObject* properties = nullptr;
    CQZASFDataObject* data = nullptr;
    CQZASFTopLevelSimpleIndexObject* simpleIndex = nullptr;
    std::vector<CQZASFStreamPropertiesObject*> streams;
    uint64_t dataStart = 0;
    std::vector<uint64_t> packetOffsets;

    // Unpacks the object at a file offset and keeps it. A bodyLength of 0 means the whole body as
    // given by the object's size; the Header and Data Objects pass the length of their fixed
    // fields instead, as children or packets follow those. An object type that CreateASFObject
    // ignores gives null.
    CQZASFObject* Make(uint64_t offset, uint32_t bodyLength)
    {
        uint32_t type = 0;
        uint64_t size = 0;
        EXPECT_EQ(UnpackASFObjectHeader(bytes.data() + offset, uint32_t(bytes.size() - offset), &type, &size), QZR_OK);
        auto ref = std::make_unique<FixtureObjectRef>();
        QZRESULT res = CQZASFObject::CreateASFObject(type, size, offset, &ref->object);
        if (res == QZR_IGNORE)
            return nullptr;
        EXPECT_EQ(res, QZR_OK) << "object type " << type << " at " << offset;
        if (!ref->object)
            return nullptr;
        // The size in an object header counts the header itself, so it is taken off to get the
        // body's length.
        const uint32_t body = bodyLength ? bodyLength : uint32_t(size - QZ_ASF_OBJECT_HEADER_SIZE);
        EXPECT_EQ(ref->object->Unpack(bytes.data() + offset + QZ_ASF_OBJECT_HEADER_SIZE, body), QZR_OK)
            << "object type " << type << " at " << offset;
        objects.push_back(std::move(ref));
        return objects.back()->object;
    }

    // The objects of a header or header extension, one after the other.
    void WalkObjects(uint64_t offset, uint64_t end)
    {
        while (offset + QZ_ASF_OBJECT_HEADER_SIZE <= end) {
            CQZASFObject* object = Make(offset, 0);
            uint64_t size = 0;
            uint32_t type = 0;
            // The header is unpacked again because Make gives null for an ignored type, and the
            // walk needs the size to step over that object as well.
            UnpackASFObjectHeader(bytes.data() + offset, 24, &type, &size);
            // The children of a header extension begin after its 24-byte object header, a 16-byte
            // GUID, a 16-bit field and the 32-bit data size: 46 bytes in. The casts here yield
            // null for a null object, so ignored ones fall through.
            if (auto* extension = dynamic_cast<CQZASFHeaderExtensionObject*>(object))
                WalkObjects(offset + 46, offset + 46 + extension->m_ulHeaderExtensionDataSize);
            if (auto* p = dynamic_cast<CQZASFFilePropertiesObject*>(object))
                properties = p;
            if (auto* p = dynamic_cast<CQZASFStreamPropertiesObject*>(object))
                streams.push_back(p);
            // A size of zero would leave the offset where it is and the loop would not end.
            ASSERT_GT(size, 0u);
            offset += size;
        }
    }

    void Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_GT(bytes.size(), 100u);
        // Only the child count and two reserved bytes are unpacked here, 4 + 2 = 6. WalkObjects
        // then takes the children from byte 30.
        auto* header = dynamic_cast<CQZASFTopLevelHeaderObject*>(Make(0, 6));
        ASSERT_NE(header, nullptr);
        const uint64_t headerSize = objects.back()->object->m_ullObjectSize;
        WalkObjects(30, headerSize);
        ASSERT_NE(properties, nullptr);
        // The fixed fields of the Data Object are the 16-byte file id, the 64-bit packet count and
        // two reserved bytes, 26 in all. With the object header that places the first packet 50
        // bytes in.
        data = dynamic_cast<CQZASFDataObject*>(Make(headerSize, 26));
        ASSERT_NE(data, nullptr);
        dataStart = headerSize + 50;
        const uint32_t packetSize = properties->m_ulMaximumDataPacketSize;
        // Checked before the packet size divides the rest of the file below.
        ASSERT_GT(packetSize, 0u);
        // A file written to a pipe counts no packets: they run to the end.
        uint64_t count = data->m_ullTotalDataPackets;
        if (count == 0)
            count = (bytes.size() - dataStart) / packetSize;
        for (uint64_t i = 0; i < count; ++i)
            packetOffsets.push_back(dataStart + i * packetSize);
        // Only the object directly behind the last packet is looked at. If it is of another type,
        // the cast leaves simpleIndex null.
        const uint64_t after = dataStart + count * packetSize;
        if (after < bytes.size()) {
            simpleIndex = dynamic_cast<CQZASFTopLevelSimpleIndexObject*>(Make(after, 0));
        }
    }

    uint32_t PrerollMs() const { return uint32_t(properties->m_ullPreroll); }
};

// One media object as either side reports it. Both the framework's output and ffprobe's packets
// are put into this form so that they can be compared field by field.
struct FixtureObjectOut {
    uint32_t time;
    uint32_t size;
    // A key frame, or any audio object (flags 3).
    bool key;
    bool lost;
};

// Every packet through Parse, the index and the depacketizer, with one group per stream, all
// subscribed.
struct FixturePipeline {
    AsfTestContext context;
    std::vector<std::unique_ptr<CQZStreamInfo>> holders;
    std::unique_ptr<CQZStreamInfo[]> groups;
    // ASF stream numbers have seven bits, so 128 entries cover them. 0xFF marks a number that no
    // stream of the file uses.
    uint8_t streamToGroup[128];
    uint8_t streamToSubStream[128];
    CQZASFIndex index;
    // Keyed by ASF stream number, whereas the depacketizer's packets carry the group number. Run
    // translates between the two.
    std::map<uint16_t, std::vector<FixtureObjectOut>> outputs;
    // Packet offsets at which a media object, and a key frame, of a stream begins.
    std::map<uint16_t, std::set<uint64_t>> objectPackets;
    std::map<uint16_t, std::set<uint64_t>> keyPackets;

    // A broadcast file's play duration holds only the preroll: no index is sized by it.
    void Run(const FixtureFile& file, bool bIndexed)
    {
        std::fill(std::begin(streamToGroup), std::end(streamToGroup), 0xFF);
        std::fill(std::begin(streamToSubStream), std::end(streamToSubStream), 0xFF);
        const size_t count = file.streams.size();
        groups.reset(new CQZStreamInfo[count]);
        std::vector<uint16_t> numbers;
        for (size_t g = 0; g < count; ++g) {
            const CQZASFStreamPropertiesObject* stream = file.streams[g];
            // Groups are created in the order of file.streams with one sub-stream each, so group g
            // is always file.streams[g]. The output loop depends on this.
            ASSERT_EQ(groups[g].Init(uint16_t(g), 1), QZR_OK);
            groups[g].m_pSubStreams[0].m_unASFStreamNumber = stream->m_unStreamNumber;
            groups[g].m_pSubStreams[0].m_ucStreamType = uint8_t(stream->m_ulStreamType);
            streamToGroup[stream->m_unStreamNumber] = uint8_t(g);
            streamToSubStream[stream->m_unStreamNumber] = 0;
            numbers.push_back(stream->m_unStreamNumber);
        }
        // The play duration is in 100 ns units, so 10000 of them make a millisecond. The preroll
        // is still included, and the index gets it as a separate argument.
        const uint32_t duration = uint32_t(file.properties->m_ullPlayDuration / 10000);
        if (bIndexed) {
            ASSERT_EQ(index.Init(uint32_t(count), numbers.data(), duration, file.PrerollMs(), file.dataStart, nullptr),
                      QZR_OK);
            // The stream types are set after Init and before the first packet is added, because
            // video is indexed by key frames and audio by any object.
            for (const CQZASFStreamPropertiesObject* stream : file.streams)
                ASSERT_EQ(index.SetWMStreamType(stream->m_unStreamNumber, stream->m_ulStreamType), QZR_OK);
        }
        CQZASFDepacketizer depacketizer(context.Get(), groups.get(), uint32_t(count), streamToGroup, streamToSubStream, 128);
        const uint32_t packetSize = file.properties->m_ulMaximumDataPacketSize;
        for (size_t i = 0; i < file.packetOffsets.size(); ++i) {
            SCOPED_TRACE(i);
            const uint64_t offset = file.packetOffsets[i];
            AsfByteVector bytes(file.bytes.begin() + offset, file.bytes.begin() + offset + packetSize);
            AsfTestRef<IQZBuffer> buffer(AsfTestBuffer(bytes));
            // The packet is given its number, the preroll and its place in the file. The offset is
            // what an index lookup later has to return.
            CQZASFPacket packet(packetSize, i, file.PrerollMs(), offset);
            ASSERT_EQ(packet.Parse(buffer.Get()), QZR_OK);
            if (bIndexed) {
                ASSERT_EQ(index.AddASFPacketToIndex(&packet), QZR_OK);
            }
            ASSERT_EQ(depacketizer.AddASFPacket(&packet), QZR_OK);
            for (uint32_t p = 0; p < packet.m_ulPayloadCount; ++p) {
                const CQZASFPayload& payload = packet.m_pPayloads[p];
                // Offset 0 marks the first piece of a media object. The later pieces of a split
                // object are left out, as a seek that landed on one would miss the object's
                // beginning.
                if (payload.m_ulOffsetIntoMediaObject == 0)
                    objectPackets[payload.m_ucStreamNumber].insert(offset);
                if (payload.m_ulKeyFrame && payload.m_ulOffsetIntoMediaObject == 0)
                    keyPackets[payload.m_ucStreamNumber].insert(offset);
            }
        }
        IQZPacket* pOut = nullptr;
        // Output is drained once every packet has gone in, and the first status other than QZR_OK
        // ends the loop.
        while (depacketizer.GetNextOutputPacket(pOut) == QZR_OK) {
            IQZBuffer* pBuffer = pOut->GetBuffer();
            const uint16_t number = file.streams[pOut->GetStreamNumber()]->m_unStreamNumber;
            outputs[number].push_back({pOut->GetTime(), pBuffer ? pBuffer->GetSize() : 0,
                                       (pOut->GetASMFlags() & 1) != 0, pOut->IsLost()});
            // GetBuffer hands out a reference of its own, so the buffer and the packet are both
            // released. An output without a buffer is recorded with size 0.
            if (pBuffer)
                pBuffer->Release();
            pOut->Release();
        }
    }
};

// What ffprobe lists of each stream's packets, and what the run yielded, agree.
void FixtureComparePackets(const std::string& path, const FixtureFile& file, const FixturePipeline& run)
{
    const auto probed = FixtureProbe(path, "-show_packets");
    std::map<size_t, std::vector<FixtureObjectOut>> expected;
    // ffprobe's pts is compared directly with the framework's time in milliseconds, and a K in its
    // flags field marks a key packet.
    for (const auto& packet : probed)
        expected[std::stoul(packet.at("stream_index"))].push_back(
            {uint32_t(std::stoul(packet.at("pts"))), uint32_t(std::stoul(packet.at("size"))),
             packet.at("flags").find('K') != std::string::npos, false});
    ASSERT_EQ(expected.size(), file.streams.size());
    for (size_t s = 0; s < file.streams.size(); ++s) {
        SCOPED_TRACE("stream " + std::to_string(s));
        // ffprobe numbers streams by position, the outputs by ASF stream number, and file.streams
        // connects the two.
        const auto found = run.outputs.find(file.streams[s]->m_unStreamNumber);
        ASSERT_NE(found, run.outputs.end());
        const std::vector<FixtureObjectOut>& ours = found->second;
        const std::vector<FixtureObjectOut>& theirs = expected[s];
        ASSERT_EQ(ours.size(), theirs.size());
        for (size_t i = 0; i < ours.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(ours[i].lost);
            EXPECT_EQ(ours[i].time, theirs[i].time);
            EXPECT_EQ(ours[i].size, theirs[i].size);
            EXPECT_EQ(ours[i].key, theirs[i].key);
        }
    }
}

void FixtureCompareStreams(const std::string& path, const FixtureFile& file)
{
    const auto probed = FixtureProbe(path, "-show_streams");
    ASSERT_EQ(probed.size(), file.streams.size());
    for (size_t s = 0; s < probed.size(); ++s) {
        SCOPED_TRACE("stream " + std::to_string(s));
        const CQZASFStreamPropertiesObject* stream = file.streams[s];
        const auto& theirs = probed[s];
        // ffprobe prints the tag in hexadecimal with a 0x prefix, which base 16 accepts. For audio
        // it is the wave format tag, for video the FOURCC of the compression.
        const unsigned long tag = std::stoul(theirs.at("codec_tag"), nullptr, 16);
        if (theirs.at("codec_type") == "audio") {
            ASSERT_EQ(stream->m_ulStreamType, uint32_t(QZ_ASF_Stream_Audio));
            QZWMATypeSpecificData audio = {};
            ASSERT_EQ(ParseAudioTypeSpecificData(stream->m_TypeSpecificData.data(),
                                                 uint32_t(stream->m_TypeSpecificData.size()), &audio),
                      QZR_OK);
            EXPECT_EQ(audio.unFormatTag, tag);
            EXPECT_EQ(audio.unChannels, std::stoul(theirs.at("channels")));
            EXPECT_EQ(audio.ulSamplesPerSecond, std::stoul(theirs.at("sample_rate")));
            // The wave format holds bytes per second and ffprobe reports bits: 8000 becomes 64000.
            EXPECT_EQ(audio.ulAvgBytesPerSecond * 8, std::stoul(theirs.at("bit_rate")));
            EXPECT_EQ(audio.unExtraDataSize, FixtureNumber(theirs, "extradata_size"));
            EXPECT_GT(audio.unBlockAlign, 0);
        } else {
            ASSERT_EQ(theirs.at("codec_type"), "video");
            ASSERT_EQ(stream->m_ulStreamType, uint32_t(QZ_ASF_Stream_Video));
            QZ_ASFVideoTypeSpecificData video = {};
            ASSERT_EQ(ParseVideoTypeSpecificData(stream->m_TypeSpecificData.data(),
                                                 uint32_t(stream->m_TypeSpecificData.size()), &video),
                      QZR_OK);
            EXPECT_EQ(video.ulCompression, tag);
            EXPECT_EQ(video.ulEncodedImageWidth, std::stoul(theirs.at("width")));
            EXPECT_EQ(video.ulBitmapHeight, std::stoul(theirs.at("height")));
            EXPECT_EQ(video.ulCodecDataLength, FixtureNumber(theirs, "extradata_size"));
        }
    }
}

// A streamed file was written to a pipe. It has the broadcast flag and no packet count, and the
// test builds no index for it.
struct FixtureCase {
    MediaFixture fixture;
    size_t streams;
    bool streamed;
};

class AsfFixtures : public testing::TestWithParam<FixtureCase> {};

TEST_P(AsfFixtures, HeadersPacketsIndexAndObjectsAgreeWithFfprobe)
{
    const std::string path = mediaFixturePath(GetParam().fixture);
    ASSERT_FALSE(path.empty());
    FixtureFile file;
    ASSERT_NO_FATAL_FAILURE(file.Read(path));
    ASSERT_EQ(file.streams.size(), GetParam().streams);
    FixtureCompareStreams(path, file);

    const uint32_t flags = file.properties->m_ulFlags;
    if (GetParam().streamed) {
        // Bit 0 of the flags is the broadcast flag.
        EXPECT_EQ(flags & 1, 1u);
        EXPECT_EQ(file.data->m_ullTotalDataPackets, 0u);
        // 50 bytes cover only the Data Object's own fields, so the packets lie beyond its stated
        // end. That is why Read counts them from the length of the file.
        EXPECT_EQ(file.data->m_ullObjectSize, 50u);
    } else {
        EXPECT_EQ(flags & 1, 0u);
        EXPECT_EQ(file.data->m_ullTotalDataPackets, file.packetOffsets.size());
        // The play duration includes the preroll.
        double longest = 0;
        for (const auto& stream : FixtureProbe(path, "-show_streams"))
            longest = std::max(longest, std::stod(stream.at("duration")));
        // The division by 1e7 turns 100 ns units into seconds, and the preroll in milliseconds is
        // taken off in the same unit.
        const double duration = double(file.properties->m_ullPlayDuration) / 1e7 - file.PrerollMs() / 1000.0;
        EXPECT_NEAR(duration, longest, 0.0015);
    }

    FixturePipeline run;
    ASSERT_NO_FATAL_FAILURE(run.Run(file, !GetParam().streamed));
    FixtureComparePackets(path, file, run);
    if (GetParam().streamed)
        return;

    // Seeks through the index land on packets where a video key frame, or an audio object, begins.
    for (const CQZASFStreamPropertiesObject* stream : file.streams) {
        const uint16_t number = stream->m_unStreamNumber;
        const bool video = stream->m_ulStreamType == QZ_ASF_Stream_Video;
        for (uint32_t t : {0u, 250u, 500u, 900u, 5000u}) {
            uint32_t entryTime = 0;
            uint64_t offset = 0;
            // Index times include the preroll: with a preroll of 3000 ms, the target of 250 ms is
            // looked up as 3250.
            ASSERT_TRUE(run.index.LookupIndexEntry(number, t + file.PrerollMs(), true, &entryTime, &offset)) << t;
            // Video has to land where a key frame begins, or decoding could not start there. For
            // audio the beginning of any object will do.
            const std::set<uint64_t>& landings = video ? run.keyPackets[number] : run.objectPackets[number];
            EXPECT_EQ(landings.count(offset), 1u) << "stream " << number << " at " << t;
        }
    }
    // FFmpeg indexes files with video; its simple index names packets of the file.
    if (GetParam().fixture == MediaFixture::WMAV2)
        return;
    ASSERT_NE(file.simpleIndex, nullptr);
    ASSERT_EQ(file.simpleIndex->m_IndexEntries.size(), file.simpleIndex->m_ulIndexEntriesCount);
    ASSERT_GT(file.simpleIndex->m_ulIndexEntriesCount, 0u);
    // 10000000 units of 100 ns, one entry for each second.
    EXPECT_EQ(file.simpleIndex->m_ullIndexEntryTimeInterval, 10000000u);
    for (const CQZASFSimpleIndexEntry& entry : file.simpleIndex->m_IndexEntries)
        EXPECT_LT(entry.m_ulPacketNumber, file.packetOffsets.size());
}

INSTANTIATE_TEST_SUITE_P(FFmpeg, AsfFixtures,
                         testing::Values(FixtureCase{MediaFixture::WMV2WMAV2, 2, false},
                                         FixtureCase{MediaFixture::WMV1WMAV1, 2, false},
                                         FixtureCase{MediaFixture::ASFMSMPEG4V3, 1, false},
                                         FixtureCase{MediaFixture::ASFMSMPEG4V2, 1, false},
                                         FixtureCase{MediaFixture::WMAV2, 1, false},
                                         FixtureCase{MediaFixture::StreamedASF, 2, true}));

}  // namespace

namespace {

// size is that of the whole media object and length that of this piece. The fill byte is cut to
// eight bits and differs between pieces: object 0 at offset 300 gives 300 - 256 = 44, object 1 at
// offset 0 gives 16.
AsfPayloadPlan FixtureWriterPiece(uint8_t stream, bool key, uint32_t object, uint32_t offset, uint32_t size,
                                  uint32_t length, uint32_t time)
{
    AsfPayloadPlan p;
    p.streamNumber = stream;
    p.keyFrame = key;
    p.mediaObjectNumber = object;
    p.offsetIntoMediaObject = offset;
    p.replicatedData = AsfReplicatedData(size, time);
    p.data.assign(length, uint8_t(object * 16 + offset));
    return p;
}

// A file of the tests' writer, read by ffprobe and by the framework: an audio and a video stream,
// multiple payloads, a video frame split over two packets, compressed audio payloads, padding.
TEST(AsfWriterFile, FfprobeAndTheFrameworkReadTheSameObjects)
{
    AsfFilePlan plan;
    // Small enough that the 500-byte video frame cannot share a packet with the 100-byte audio
    // object, so the frame has to be split.
    plan.packetSize = 512;
    plan.prerollMs = 1000;
    plan.playDurationMs = 2000;
    plan.streams = {
        {asfguid::kAudioMedia, 1, AsfWaveFormat(0x0161, 2, 44100, 8000, 100, 16, AsfBytes().U32(2048).U16(1).U32(100).Bytes())},
        {asfguid::kVideoMedia, 2, AsfVideoTypeSpecific(160, 120, "WMV2", {0x5A, 0x5A, 0x5A, 0x5A})},
    };
    AsfPacketPlan first;
    first.multiple = true;
    first.sendTime = 1000;
    // The times include the preroll of 1000 ms, so both objects come out at 0. The video piece
    // holds 300 of its object's 500 bytes, and the second packet brings the other 200.
    first.payloads = {FixtureWriterPiece(1, false, 0, 0, 100, 100, 1000), FixtureWriterPiece(2, true, 0, 0, 500, 300, 1000)};
    // Copied from the first packet to keep its multiple-payload setting. The send time and the
    // payloads are then replaced.
    AsfPacketPlan second = first;
    second.sendTime = 1040;
    second.payloads = {FixtureWriterPiece(2, true, 0, 300, 500, 200, 1000), FixtureWriterPiece(1, false, 1, 0, 100, 100, 1046)};
    AsfPacketPlan third = first;
    third.sendTime = 1090;
    AsfPayloadPlan compressed;
    compressed.streamNumber = 1;
    compressed.mediaObjectNumber = 2;
    // In a compressed payload this field holds the presentation time instead of an offset. The
    // first sub-payload is at 1092 and each next one 46 ms later, so the second is at 1138.
    compressed.offsetIntoMediaObject = 1092;
    compressed.compressed = true;
    compressed.presentationTimeDelta = 46;
    compressed.subPayloads = {AsfByteVector(50, 1), AsfByteVector(60, 2)};
    third.payloads = {FixtureWriterPiece(2, false, 1, 0, 120, 120, 1100), compressed};
    // A fresh plan instead of a copy, which makes this the one packet without the multiple-payload
    // setting.
    AsfPacketPlan fourth;
    fourth.sendTime = 1200;
    fourth.payloads = {FixtureWriterPiece(2, false, 2, 0, 90, 90, 1200)};
    plan.packets = {first, second, third, fourth};
    // One entry a second for the 2 s of play. Both name packet 0 and a span of 2 packets, because
    // the only key frame starts there and ends in packet 1.
    plan.trailingObjects = {AsfObject(asfguid::kSimpleIndex, AsfSimpleIndexBody(10000000, 3, {{0, 2}, {0, 2}}))};

    const std::string path = processTemporaryPath("asf_writer_file", ".asf").string();
    ASSERT_TRUE(AsfWriteFile(path, AsfFile(plan)));
    FixtureFile file;
    ASSERT_NO_FATAL_FAILURE(file.Read(path));
    EXPECT_EQ(file.dataStart, AsfFileDataStart(plan));
    ASSERT_EQ(file.streams.size(), 2u);
    FixtureCompareStreams(path, file);
    FixturePipeline run;
    ASSERT_NO_FATAL_FAILURE(run.Run(file, true));
    FixtureComparePackets(path, file, run);
    // Two whole audio objects and the two sub-payloads of the compressed one.
    ASSERT_EQ(run.outputs[1].size(), 4u);
    // The last sub-payload's 1092 + 46 = 1138 ms, less the preroll of 1000.
    EXPECT_EQ(run.outputs[1][3].time, 138u);
    ASSERT_EQ(run.outputs[2].size(), 3u);
    // The two pieces of 300 and 200 bytes have come out as a single object.
    EXPECT_EQ(run.outputs[2][0].size, 500u);
    ASSERT_NE(file.simpleIndex, nullptr);
    EXPECT_EQ(file.simpleIndex->m_IndexEntries.size(), 2u);
    std::filesystem::remove(path);
}

}  // namespace
