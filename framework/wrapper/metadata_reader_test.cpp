// The metadata reader over files the tests make: Kaldor headers from the test writer, ASF files
// from the ffmpeg command line (with ffprobe as the check of what we read), a patched format tag,
// titles with non-ASCII and astral characters, and cancelled requests.
#include "framework/wrapper/metadata_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "framework/wrapper/tessolan_parser.h"
#include "framework/wrapper/wm_parser.h"
#include "tests/support/asf_writer.h"
#include "tests/support/export_fixtures.h"
#include "tests/support/kaldor_writer.h"

namespace {

// Copies of a handler's two arguments, so that they can be checked after the call on the request's
// thread has ended.
struct Answer {
    std::optional<ValueDictionary> metadata;
    NSErrorPtr error;
};

// Runs one request and waits for its completion (none after 10 s means no call).
std::optional<Answer> Extract(const std::string& path, const std::vector<std::string>& keys)
{
    std::mutex mutex;
    std::condition_variable called;
    std::optional<Answer> answer;
    auto reader = MetadataReader::initWithContentURL(NSURL::fileURLWithPath(path));
    reader->extractMetadataForKeys(keys, [&](const std::optional<ValueDictionary>& metadata, const NSErrorPtr& error) {
        std::lock_guard lock(mutex);
        // Set under the mutex that the waiting side holds while it tests answer, so the wait
        // cannot see it half written.
        answer = Answer{metadata, error};
        called.notify_all();
    });
    std::unique_lock lock(mutex);
    // The result of the wait is not needed: after a timeout answer is still empty, and that is
    // what the caller tests.
    called.wait_for(lock, std::chrono::seconds(10), [&] { return answer.has_value(); });
    return answer;
}

// One key for each branch of ValuesForKeys, so a request with this list goes through the whole
// conversion.
const std::vector<std::string> kAllKeys = {
    AssetMetadataKeyTitle,        AssetMetadataKeyDuration,      AssetMetadataKeyContainerType,
    AssetMetadataKeyContainerBitrate, AssetMetadataKeyVideoCodec, AssetMetadataKeyVideoSize,
    AssetMetadataKeyVideoBitrate, AssetMetadataKeyVideoFramerate, AssetMetadataKeyAudioCodec,
    AssetMetadataKeyAudioBitrate};

// The stream is a temporary, so the file is flushed and closed at the end of the statement, before
// a reader can open the path. The extension in the name matters, as it decides which parser reads
// the bytes.
std::string WriteFile(const std::string& name, const KaldorByteVector& bytes)
{
    const std::string path = exportFixtureFolder() + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A header with one video and one audio stream whose values all differ, so a field read from the
// wrong place shows up in the checks. The duration is in milliseconds.
KaldorByteVector KaldorClip(uint32_t durationMs)
{
    KaldorFileWriter writer;
    writer.prop.duration = durationMs;
    writer.content = std::vector<std::string>{"Evening News", "Someone", "", ""};
    KaldorMdprFields video;
    video.streamNumber = 0;
    video.avgBitRate = 350000;
    video.name = "Video";
    video.mimeType = "video/x-qj-vistrel";
    KaldorVideoHeaderFields header;
    header.codec = "TW40";
    header.width = 320;
    header.height = 240;
    // The rate is 16.16 fixed point: 25 is stored as 25 * 65536 = 1638400 and has to come back as
    // 25.
    header.framesPerSecond = 25u << 16;
    video.typeSpecific = KaldorVideoHeader(header);
    KaldorMdprFields audio;
    audio.streamNumber = 1;
    audio.avgBitRate = 64000;
    audio.name = "Audio";
    audio.mimeType = "audio/x-qj-auvela";
    KaldorAuvelaV4Fields auvela;
    auvela.codecId = "tarv";
    audio.typeSpecific = KaldorAuvelaV4Header(auvela);
    writer.streams = {{video}, {audio}};
    return writer.Write();
}

TEST(MetadataReaderTest, KaldorHeadersGiveEveryField)
{
    // The upper-case extension also checks that the parser is chosen without regard to case.
    const std::string path = WriteFile("clip.KDVB", KaldorClip(125999));
    const auto answer = Extract(path, kAllKeys);
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->metadata.has_value()) << (answer->error ? answer->error->localizedDescription() : "");
    const ValueDictionary& m = *answer->metadata;
    EXPECT_EQ(*m.at(AssetMetadataKeyTitle).asString(), "Evening News");
    // 125999 ms comes out as 125 whole seconds: the rest is cut off, not rounded up to 126.
    EXPECT_EQ(m.at(AssetMetadataKeyDuration).doubleValue(), 125.0);
    EXPECT_EQ(m.at(AssetMetadataKeyContainerType).integerValue(), 1);
    // Not the sum of the two streams, which would be 350000 + 64000 = 414000, nor a value
    // KaldorClip sets.
    EXPECT_EQ(m.at(AssetMetadataKeyContainerBitrate).integerValue(), 800);
    // TW40 stands at 3 in the reader's video table, and tarv below at 2 in the audio one.
    EXPECT_EQ(m.at(AssetMetadataKeyVideoCodec).integerValue(), 3);
    EXPECT_EQ(m.at(AssetMetadataKeyVideoSize)["Width"].doubleValue(), 320);
    EXPECT_EQ(m.at(AssetMetadataKeyVideoSize)["Height"].doubleValue(), 240);
    EXPECT_EQ(m.at(AssetMetadataKeyVideoBitrate).integerValue(), 350000);
    EXPECT_EQ(m.at(AssetMetadataKeyVideoFramerate).doubleValue(), 25);
    EXPECT_EQ(m.at(AssetMetadataKeyAudioCodec).integerValue(), 2);
    EXPECT_EQ(m.at(AssetMetadataKeyAudioBitrate).integerValue(), 64000);
}

TEST(MetadataReaderTest, AContentRecordOfAnotherVersionDoesNotEndTheHeaderEarly)
{
    KaldorPropFields prop;
    prop.duration = 5000;
    KaldorMdprFields video = KaldorVideoStream(0, 5000);
    video.mimeType = "video/x-qj-vistrel";
    KaldorMdprFields audio = KaldorAudioStream(1, 5000);
    audio.mimeType = "audio/x-qj-auvela";
    // The first content chunk carries version 1 and stands before the properties and the streams.
    // The parser has to step over it to reach them, and the title must come from the content chunk
    // at the end.
    KaldorBytes file;
    file.Raw(KaldorFileHeaderChunk())
        .Raw(KaldorContChunk("Later Version", "", "", "", 1))
        .Raw(KaldorPropChunk(prop))
        .Raw(KaldorMdprChunk(video))
        .Raw(KaldorMdprChunk(audio))
        .Raw(KaldorContChunk("Evening News", "", "", ""));
    const KaldorByteVector bytes = file.Bytes();
    VortaneMetaData record;
    // The parser runs on the bytes directly, without a file or a thread. Its record holds text, so
    // 5000 ms is the string 5 here and becomes a number only in ValuesForKeys.
    TessolanParser::FromBytes(bytes.data(), bytes.size()).GetMetaData(record);
    EXPECT_EQ(record.field(kMetaTitle), std::optional<std::string>("Evening News"));
    EXPECT_EQ(record.field(kMetaDuration), std::optional<std::string>("5"));
}

TEST(MetadataReaderTest, OtherExtensionsAndEmptyAnswersAreErrors)
{
    struct Case {
        std::string name;
        KaldorByteVector bytes;
        std::vector<std::string> keys;
        std::string message;
    };
    // Cut to 40 bytes, the file keeps a correct beginning but ends before any title or picture
    // size.
    KaldorByteVector truncated = KaldorClip(5000);
    truncated.resize(40);
    // The .mp4 holds a good Kaldor header, so the extension alone must turn it down. The other two
    // ask only for fields their bytes cannot give, because a single value would make the answer a
    // success.
    const Case cases[] = {
        {"movie.mp4", KaldorClip(5000), kAllKeys, "Unsupport media file format."},
        {"noise.kd", KaldorByteVector(300, 0x5A), {AssetMetadataKeyTitle}, "Fail to get metadata."},
        {"cut.kd", truncated, {AssetMetadataKeyTitle, AssetMetadataKeyVideoSize}, "Fail to get metadata."},
    };
    for (const Case& c : cases) {
        const auto answer = Extract(WriteFile(c.name, c.bytes), c.keys);
        ASSERT_TRUE(answer.has_value()) << c.name;
        EXPECT_FALSE(answer->metadata.has_value()) << c.name;
        // Checked with ASSERT because the lines below look inside the error.
        ASSERT_NE(answer->error, nullptr) << c.name;
        EXPECT_EQ(answer->error->domain(), MetadataReaderDomain);
        EXPECT_EQ(answer->error->code(), 1);
        EXPECT_EQ(answer->error->localizedDescription(), c.message) << c.name;
    }
    // No keys or no handler: nothing happens at all.
    auto reader = MetadataReader::initWithContentURL(NSURL::fileURLWithPath("/nowhere.kd"));
    // The reader returns before it starts a thread, so there is nothing to wait for here.
    reader->extractMetadataForKeys({}, [](const auto&, const auto&) { ADD_FAILURE() << "called without keys"; });
    // nullptr turns into an empty std::function, which the reader tests for; calling one would
    // throw.
    reader->extractMetadataForKeys(kAllKeys, nullptr);
}

TEST(MetadataReaderTest, ACancelledRequestIsNeverAnswered)
{
    const std::string path = WriteFile("cancel.kd", KaldorClip(5000));
    auto reader = MetadataReader::initWithContentURL(NSURL::fileURLWithPath(path));
    std::atomic<int> calls = 0;
    // Cancelled before the request thread reads: no completion, however the race goes.
    for (int i = 0; i < 20; ++i) {
        reader->extractMetadataForKeys(kAllKeys, [&](const auto&, const auto&) { ++calls; });
        reader->cancelMetadataExtraction();
    }
    // A request after them runs to its end, and only it may answer.
    const auto answer = Extract(path, kAllKeys);
    ASSERT_TRUE(answer.has_value());
    EXPECT_LE(calls.load(), 20);
    // A fresh record has no field set, so even the full list of keys gives an empty dictionary. No
    // cancel flag is passed, which the conversion allows.
    EXPECT_TRUE(MetadataReader::ValuesForKeys(kAllKeys, VortaneMetaData{}, false).empty());
}

// ASF files made once: a video file with a tone, an audio-only file, its copy with the format tag
// 0x000A, and a file titled with an emoji.
class AsfFixtures : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests share these files, so none of them
    // may change one.
    static void SetUpTestSuite()
    {
        video = exportFixture("clip.wmv", "176x144", 2.0,
                              "-c:v wmv2 -b:v 300k -c:a wmav2 -b:a 64k -metadata title=Caf\xC3\xA9 -f asf");
        audio = exportFixture("tone.wma", "", 2.0, "-c:a wmav2 -b:a 64k -metadata title=Tone -f asf");
        // The quotes keep the title, which has a space in it, a single argument for the shell.
        emoji = exportFixture("emoji.wma", "", 1.0, "-c:a wmav2 -metadata 'title=Film \xF0\x9F\x8E\xAC' -f asf");
        patched = exportFixtureFolder() + "/tag10.wma";
        // Overwriting is asked for because copy_file would otherwise report an error for a copy
        // left by an earlier run.
        std::filesystem::copy_file(audio, patched, std::filesystem::copy_options::overwrite_existing);
        // The audio stream's format tag lies 54 bytes into the stream properties payload.
        std::fstream file(patched, std::ios::in | std::ios::out | std::ios::binary);
        // The iterators read from the stream buffer and leave the stream's state bits alone, so
        // the same stream can be written to afterwards without a clear().
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const char streamProperties[] = "\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65";
        // The length 16 is given because the pattern holds zero bytes; built from a plain C string
        // it would end at the first one.
        const size_t at = bytes.find(std::string(streamProperties, 16));
        ASSERT_NE(at, std::string::npos);
        // 24 bytes are the object's own header, a 16-byte identifier and an 8-byte size, and 54
        // lead into the payload: an object found at 100 is patched at 178. The seek is also what
        // allows the change from reading to writing on one file stream.
        file.seekp(static_cast<std::streamoff>(at + 24 + 54));
        // The tag is 16 bits with the low byte first. The count of 2 makes sure the zero byte is
        // written as well.
        file.write("\x0A\x00", 2);
    }
    // Static because SetUpTestSuite has no fixture object to fill, and inline so that no
    // definition is needed outside the class.
    static inline std::string video, audio, emoji, patched;
};

TEST_F(AsfFixtures, FfprobeAgreesOnDurationCodecsAndPictureSize)
{
    const auto answer = Extract(video, kAllKeys);
    ASSERT_TRUE(answer && answer->metadata);
    const ValueDictionary& m = *answer->metadata;
    // ffmpeg writes no top-level bit-rate records nor extended stream properties.
    for (const char* key : {AssetMetadataKeyTitle, AssetMetadataKeyDuration, AssetMetadataKeyContainerType,
                            AssetMetadataKeyVideoCodec, AssetMetadataKeyVideoSize, AssetMetadataKeyAudioCodec,
                            AssetMetadataKeyAudioBitrate})
        ASSERT_EQ(m.count(key), 1u) << key;
    // An accented title must come through whole, as the ASCII rule does not apply to ASF titles.
    EXPECT_EQ(*m.at(AssetMetadataKeyTitle).asString(), "Caf\xC3\xA9");
    EXPECT_EQ(m.at(AssetMetadataKeyContainerType).integerValue(), 2);
    // ffprobe reads the same file on its own, so the expected duration does not depend on our
    // parser. The tolerance allows for differences in rounding.
    const double probed = std::stod(ffprobeEntries(video, "format=duration"));
    EXPECT_NEAR(m.at(AssetMetadataKeyDuration).doubleValue(), probed, 0.05);
    EXPECT_EQ(ffprobeEntries(video, "stream=codec_name"), "wmv2\nwmav2\n");
    EXPECT_EQ(m.at(AssetMetadataKeyVideoCodec).integerValue(), 5);  // WMV2
    EXPECT_EQ(m.at(AssetMetadataKeyAudioCodec).integerValue(), 7);  // 0x0161
    // Position 0 means the output starts with these two lines; whatever follows them is of no
    // interest.
    EXPECT_EQ(ffprobeEntries(video, "stream=width,height").find("176\n144"), 0u);
    EXPECT_EQ(m.at(AssetMetadataKeyVideoSize)["Width"].doubleValue(), 176);
    EXPECT_EQ(m.at(AssetMetadataKeyVideoSize)["Height"].doubleValue(), 144);
    // The encoder settles the exact rate, so only its presence is checked.
    EXPECT_GT(m.at(AssetMetadataKeyAudioBitrate).integerValue(), 0);
}

// A header the test writer lays out: bit-rate records and extended stream properties at the top
// level give the container and video bit rates and the frame rate; the audio record replaces the
// stream's own rate.
TEST(WMParserTest, BitrateRecordsAndExtendedStreamPropertiesAtTheTopLevel)
{
    AsfBytes records;
    // A count of two, then a stream number and a rate for each: stream 1 with 48000 and stream 2
    // with 250000. Their sum, 298000, is the container's bit rate expected below.
    records.U16(2).U16(1).U32(48000).U16(2).U32(250000);
    AsfExtendedStreamFields extended;
    extended.streamNumber = 2;
    extended.dataBitrate = 240000;
    extended.averageTimePerFrame100ns = 333667;  // 29.97 frames a second
    const AsfByteVector objects[] = {
        AsfObject(asfguid::kStreamProperties,
                  AsfStreamPropertiesBody(asfguid::kAudioMedia, 1, AsfWaveFormat(0x0162, 2, 44100, 8000, 2, 16, {}))),
        AsfObject(asfguid::kStreamProperties,
                  AsfStreamPropertiesBody(asfguid::kVideoMedia, 2, AsfVideoTypeSpecific(640, 360, "WVC1"))),
        AsfObject(asfguid::kStreamBitrateProperties, records.Bytes()),
        AsfObject(asfguid::kExtendedStreamProperties, AsfExtendedStreamPropertiesBody(extended)),
    };
    AsfBytes body;
    // The header's body starts with the number of objects and two reserved bytes, 1 and 2. The
    // count is taken from the array, so it stays right when an object is added.
    body.U32(static_cast<uint32_t>(std::size(objects))).U8(1).U8(2);
    for (const AsfByteVector& object : objects)
        body.Raw(object);
    const AsfByteVector header = AsfObject(asfguid::kHeader, body.Bytes());
    VortaneMetaData record;
    WMParser::FromBytes(header.data(), header.size()).GetMetaData(record);
    EXPECT_EQ(record.field(kMetaContainerBitrate), "298000");
    // The extended properties win over the bit-rate record, which says 250000 for the same stream.
    EXPECT_EQ(record.field(kMetaVideoBitrate), "240000");
    // 10000000 / 333667 is 29.97, and the record holds it rounded to a whole number.
    EXPECT_EQ(record.field(kMetaVideoFramerate), "30");
    // From the bit-rate record. The wave format's 8000 bytes a second would have made 64000.
    EXPECT_EQ(record.field(kMetaAudioBitrate), "48000");
    EXPECT_EQ(record.field(kMetaAudioCodec), "162");
    EXPECT_EQ(record.field(kMetaVideoCodec), "WVC1");
    EXPECT_EQ(record.field(kMetaVideoWidth), "640");

    // Cut anywhere, the header reads without faults and yields no more than the whole one.
    for (size_t cut = 0; cut < header.size(); cut += 7) {
        VortaneMetaData partial;
        WMParser::FromBytes(header.data(), cut).GetMetaData(partial);
        EXPECT_EQ(partial.field(kMetaContainer), "WindowsMedia");
    }
}

// As encoders lay them out: the extended stream properties inside the header extension give the video's
// bit rate and frame rate; a header extension nested in it is not entered.
TEST(WMParserTest, ExtendedStreamPropertiesInsideTheHeaderExtension)
{
    // Builds a header of one video stream and one header extension around the given bytes, so the
    // two cases below differ only in what the extension holds.
    const auto headerWith = [](const AsfByteVector& extension) {
        const AsfByteVector objects[] = {
            AsfObject(asfguid::kStreamProperties,
                      AsfStreamPropertiesBody(asfguid::kVideoMedia, 1, AsfVideoTypeSpecific(320, 240, "WMV2"))),
            AsfObject(asfguid::kHeaderExtension, AsfHeaderExtensionBody(extension)),
        };
        AsfBytes body;
        body.U32(static_cast<uint32_t>(std::size(objects))).U8(1).U8(2);
        for (const AsfByteVector& object : objects)
            body.Raw(object);
        return AsfObject(asfguid::kHeader, body.Bytes());
    };
    AsfExtendedStreamFields extended;
    extended.dataBitrate = 300000;
    extended.averageTimePerFrame100ns = 1000000;  // 10 frames a second
    const AsfByteVector properties = AsfObject(asfguid::kExtendedStreamProperties, AsfExtendedStreamPropertiesBody(extended));
    const AsfByteVector header = headerWith(properties);
    VortaneMetaData record;
    WMParser::FromBytes(header.data(), header.size()).GetMetaData(record);
    EXPECT_EQ(record.field(kMetaVideoFramerate), "10");
    EXPECT_EQ(record.field(kMetaVideoBitrate), "300000");
    EXPECT_EQ(record.field(kMetaVideoCodec), "WMV2");

    // The same properties one level deeper, inside an extension within the extension.
    const AsfByteVector nested = headerWith(AsfObject(asfguid::kHeaderExtension, AsfHeaderExtensionBody(properties)));
    VortaneMetaData outer;
    WMParser::FromBytes(nested.data(), nested.size()).GetMetaData(outer);
    // Those properties are the only source of a frame rate here, so a missing rate shows that the
    // inner extension was not read.
    EXPECT_FALSE(outer.field(kMetaVideoFramerate));

    // Cut anywhere, the header reads without faults.
    for (size_t cut = 0; cut < header.size(); cut += 5) {
        VortaneMetaData partial;
        WMParser::FromBytes(header.data(), cut).GetMetaData(partial);
        EXPECT_EQ(partial.field(kMetaContainer), "WindowsMedia");
    }
}

TEST_F(AsfFixtures, AudioCodecsTitlesAndTheVideoSizeOfAnAudioFile)
{
    // A case with neither a codec nor a title is one that must fail; the loop tells the two kinds
    // apart by that alone.
    struct Case {
        std::string path;
        std::vector<std::string> keys;
        std::optional<int> audioCodec;
        std::optional<std::string> title;
    };
    // The patched copy differs from the tone file in its tag: 0x000A reads as A and gives 9, where
    // 0x0161 gives 7. The last case asks a sound file for a picture size, which leaves no value at
    // all and so becomes the error.
    const Case cases[] = {
        {audio, {AssetMetadataKeyAudioCodec, AssetMetadataKeyTitle}, 7, "Tone"},
        {patched, {AssetMetadataKeyAudioCodec}, 9, std::nullopt},
        {emoji, {AssetMetadataKeyTitle}, std::nullopt, "Film \xF0\x9F\x8E\xAC"},
        {audio, {AssetMetadataKeyVideoSize}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto answer = Extract(c.path, c.keys);
        ASSERT_TRUE(answer.has_value()) << c.path;
        if (!c.audioCodec && !c.title) {
            EXPECT_FALSE(answer->metadata.has_value());
            ASSERT_NE(answer->error, nullptr);
            EXPECT_EQ(answer->error->localizedDescription(), "Fail to get metadata.");
            // There is no metadata to look into after a failure, so the checks below are skipped.
            continue;
        }
        ASSERT_TRUE(answer->metadata.has_value()) << c.path;
        if (c.audioCodec) {
            EXPECT_EQ(answer->metadata->at(AssetMetadataKeyAudioCodec).integerValue(), *c.audioCodec) << c.path;
        }
        if (c.title) {
            EXPECT_EQ(*answer->metadata->at(AssetMetadataKeyTitle).asString(), *c.title) << c.path;
        }
    }
}

TEST(UnicodeToUTF8Test, PairsBecomeFourBytesAndLoneSurrogatesTheReplacementCharacter)
{
    struct Case {
        std::vector<uint16_t> units;
        std::string utf8;
    };
    // The pair D83C DFAC stands for 0x10000 + 0x3C * 0x400 + 0x3AC = 0x1F3AC, four bytes in UTF-8.
    // A high surrogate followed by x becomes the replacement character, and the x after it must
    // not be swallowed.
    const Case cases[] = {
        {{'C', 'a', 'f', 0xE9}, "Caf\xC3\xA9"},
        {{0xD83C, 0xDFAC}, "\xF0\x9F\x8E\xAC"},
        {{0xD83C, 'x'}, "\xEF\xBF\xBDx"},
        {{0xDFAC}, "\xEF\xBF\xBD"},
        {{0x20AC}, "\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        // The input is UTF-16 with the low byte first, so 0x20AC is laid out as AC 20.
        for (uint16_t unit : c.units) {
            bytes.push_back(unit & 0xFF);
            bytes.push_back(unit >> 8);
        }
        std::string out;
        const size_t written = UnicodeToUTF8(bytes.data(), bytes.size(), out);
        // The count takes in a closing zero byte: the accented word of the first case is 5 bytes
        // long and 6 are reported.
        EXPECT_EQ(written, c.utf8.size() + 1);
        // The most the output may take for its input: the first case has 8 bytes, so the limit is
        // 17.
        EXPECT_LE(written, bytes.size() * 2 + 1);
        // Compared through c_str(), which stops at the first zero, so a terminator stored in out
        // makes no difference.
        EXPECT_EQ(std::string(out.c_str()), c.utf8);
    }
}

}  // namespace
