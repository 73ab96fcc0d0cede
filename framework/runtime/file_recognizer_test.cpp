/*
 * Checks the recognizer and its content tests against byte patterns built in memory. Small helpers
 * assemble the data: text, boxes, RIFF headers and transport packets are joined, then filled up
 * with 0x11, a byte that scores nothing for any type. The table of cases goes through
 * CQZFileRecognizer::Score, which combines content and file name, and fixes the exact score, so a
 * changed weight in a content test shows up here. The remaining tests call the content tests
 * directly, run every table entry on very short data, or go through GetMimeType with
 * reference-counted buffers.
 */
#include "framework/runtime/file_recognizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "framework/runtime/file_type_tests.h"
#include "framework/runtime/qz_buffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes an explicit size so that literals with NUL bytes inside survive, such as the 12 bytes of
// "FORM\0\0\0\0AIFF". The string overload would stop such a literal at its first NUL.
Bytes FromText(const char* text, size_t size)
{
    return Bytes(text, text + size);
}

Bytes FromText(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Never shortens: data already longer than size comes back whole. The filler is not zero because
// IsMP3File skips leading zeros and IsSDPFile ends at one.
Bytes Padded(Bytes bytes, size_t size)
{
    bytes.resize(std::max(bytes.size(), size), 0x11);
    return bytes;
}

// The pattern must fit: offset plus its length may not exceed size, as the copy does not check.
Bytes At(size_t offset, const Bytes& pattern, size_t size)
{
    Bytes bytes(size, 0x11);
    std::copy(pattern.begin(), pattern.end(), bytes.begin() + offset);
    return bytes;
}

// An empty string stands for "no entry scored", which is how the cases write that expectation. The
// score is written in both outcomes when asked for.
std::string MimeOf(const Bytes& data, const char* name, uint32_t* score = nullptr)
{
    CQZFileRecognizer::Result result = CQZFileRecognizer::Score(name, data.data(), uint32_t(data.size()));
    if (score)
        *score = result.ulScore;
    return result.lEntry < 0 ? std::string() : CQZFileRecognizer::Table()[result.lEntry].pszMimeType;
}

// Writes only the eight header bytes, a big-endian size and the type. The size is a claim and adds
// no payload, so a case must append the rest itself or may lie on purpose, as with sizes 0 and 4.
Bytes Box(const char* type, uint32_t size)
{
    Bytes box = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
    for (int i = 0; i < 4; ++i)
        box.push_back(uint8_t(type[i]));
    return box;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The label becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct Case {
    const char* label;
    Bytes data;
    const char* name;
    const char* mime; // empty: nothing scores
    uint32_t score;
};

class FileRecognizerScoring : public testing::TestWithParam<Case> {};

TEST_P(FileRecognizerScoring, AnswersTypeAndScore)
{
    const Case& c = GetParam();
    uint32_t score = 0;
    // MimeOf answers a std::string, so this compares text and not pointers.
    EXPECT_EQ(MimeOf(c.data, c.name, &score), c.mime);
    EXPECT_EQ(score, c.score);
}

const Bytes kPack = {0x00, 0x00, 0x01, 0xBA};
// The size byte 0x8C announces 12 bytes, of which 11 are listed here. The array alone therefore
// scores 50 as a header running past the data, and a case needs padding to reach 100.
const Bytes kWebmHeader = {0x1A, 0x45, 0xDF, 0xA3, 0x8C, 0x42, 0x82, 0x84, 'w', 'e', 'b', 'm', 0x42, 0x87, 0x81, 0x02};

// 64 bytes in all, which clears the 32 that IsWAVEFile asks for.
Bytes Riff(const char* form)
{
    return Padded(Concat({FromText("RIFF"), Bytes{0x24, 0, 0, 0}, FromText(form)}), 64);
}

// Writes a header at each packet start: sync byte 0x47, error bit clear, and 0x10 for "payload
// only". The 0xFF filler forms neither an MPEG audio nor an ADTS header. With five packets of 188
// the first start finds its three followers at 188, 376 and 564, while two packets give it just
// one.
Bytes TransportStream(uint32_t packet, uint32_t count)
{
    Bytes bytes(packet * count, 0xFF);
    for (uint32_t i = 0; i < count; ++i) {
        bytes[i * packet] = 0x47;
        bytes[i * packet + 1] = 0x01;
        bytes[i * packet + 3] = 0x10;
    }
    return bytes;
}

// A matching extension adds 25 to the content score, up to 100: 52 becomes 77 for a late pack
// header, 26 becomes 51 for an ID3 tag, and 99 becomes 100 for a wave file. Case does not matter,
// as "sound.WAV" and "file.Flac" show. In the short skip box, size 4 moves the walk to offset 4,
// where the type field now holds "moov".
INSTANTIATE_TEST_SUITE_P(
    Cases, FileRecognizerScoring,
    testing::Values(
        Case{"FtypEndsSearch", Padded(Concat({Box("ftyp", 20), FromText("isom")}), 40), "x.mp3", "video/mp4", 100},
        Case{"SkippedBoxThenMoov", Padded(Concat({Box("skip", 16), Bytes(8, 0), Box("moov", 8)}), 40), "clip",
             "video/mp4", 100},
        Case{"OnlySkipBoxes", Concat({Box("uuid", 12), Bytes(4, 0x11), Box("zzzz", 8)}), "clip", "video/mp4", 25},
        Case{"SkipBoxShorterThanItsHeaderIsSteppedOver", Padded(Concat({Box("skip", 4), FromText("moov")}), 40),
             "clip", "video/mp4", 100},
        Case{"ZeroSizedSkipBoxEndsWalk", Padded(Box("skip", 0), 64), "clip", "video/mp4", 25},
        Case{"WaveWithoutExtension", Riff("WAVE"), "sound", "audio/x-wav", 99},
        Case{"WaveWithExtension", Riff("WAVE"), "sound.WAV", "audio/x-wav", 100},
        Case{"RF64Wave", Padded(Concat({FromText("RF64"), Bytes(4, 0xFF), FromText("WAVEds64")}), 40), "s",
             "audio/x-wav", 100},
        Case{"PackHeaderLater", At(5, kPack, 64), "movie", "video/x-mpeg", 52},
        Case{"PackHeaderLaterWithExtension", At(5, kPack, 64), "movie.mpg", "video/x-mpeg", 77},
        Case{"PackHeaderFirst", Padded(kPack, 64), "movie", "video/x-mpeg", 100},
        Case{"ID3Only", Padded(FromText("ID3\x04"), 64), "tune", "audio/mp3", 26},
        Case{"ID3WithExtension", Padded(FromText("ID3\x04"), 64), "tune.mp3", "audio/mp3", 51},
        Case{"MP3Frame", Padded(Bytes{0xFF, 0xFB, 0x90, 0x64}, 64), "tune", "audio/mp3", 51},
        Case{"Webm", Padded(kWebmHeader, 64), "clip", "video/x-matroska", 100},
        Case{"EBMLWithoutDocType", Padded(Bytes{0x1A, 0x45, 0xDF, 0xA3, 0x84, 1, 2, 3, 4}, 64), "clip",
             "video/x-matroska", 50},
        Case{"EBMLHeaderPastData", Bytes{0x1A, 0x45, 0xDF, 0xA3, 0x88, 'w', 'e', 'b', 'm'}, "clip",
             "video/x-matroska", 50},
        Case{"Ogg", Padded(FromText("OggS"), 64), "a", "application/ogg", 100},
        Case{"Flac", Padded(FromText("fLaC"), 64), "a", "audio/flac", 100},
        Case{"KaldorStream", Padded(Bytes{'.', 'e', 'w', 0xFD}, 64), "a", "application/x-qj-kaldor", 100},
        Case{"KaldorFile", Padded(FromText(".KDF"), 64), "a", "application/x-qj-kaldor", 100},
        Case{"Avi", Riff("AVI "), "a", "application/x-qj-avi-plugin", 100},
        Case{"Cdxa", Riff("CDXA"), "a", "video/x-mpeg", 100},
        Case{"Asf", Bytes{0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE,
                          0x6C},
             "a", "application/vnd.ms-asf", 100},
        Case{"Ape", At(7, FromText("MAC "), 64), "a", "audio/x-ape", 100},
        Case{"Amr", Padded(FromText("#!AMR\n"), 64), "a", "audio/amr", 100},
        Case{"Flv", Padded(FromText("FLV\x01"), 64), "a", "video/x-flv", 100},
        Case{"Midi", Padded(FromText("MThd"), 64), "a", "application/x-midi", 100},
        Case{"Au", Padded(FromText(".snd"), 64), "a", "audio/x-qj-au", 100},
        Case{"Aiff", Padded(FromText("FORM\0\0\0\0AIFF", 12), 64), "a", "audio/x-qj-aiff", 100},
        Case{"Aifc", Padded(FromText("FORM\0\0\0\0AIFC", 12), 64), "a", "audio/x-qj-aiff", 100},
        Case{"Adif", Padded(FromText("ADIF"), 64), "a", "audio/aac", 100},
        Case{"Latm", Padded(Bytes{0x56, 0xE0}, 64), "a", "audio/aac", 100},
        Case{"TransportStream188", TransportStream(188, 5), "a", "video/MP2T", 100},
        Case{"TransportStream204", TransportStream(204, 5), "a", "video/MP2T", 100},
        Case{"TransportStreamTooFewPackets", TransportStream(188, 2), "a", "", 0},
        Case{"Sdp", FromText("v=0\no=- 0 0 IN IP4 1.2.3.4\n\rc=IN IP4 1.2.3.4\n"), "a", "application/sdp", 50},
        Case{"SdpStopsAtNulInsideALine", FromText(std::string("v=0\0x\nc=IN IP4 1.2.3.4\n", 23)), "a", "", 0},
        Case{"SdpStopsAtNul", FromText(std::string("v=0\n\0c=IN IP4 1.2.3.4\n", 22)), "a", "", 0},
        Case{"NothingMatches", Bytes(64, 0x11), "file", "", 0},
        Case{"NameWithoutDotGetsNoBonus", Bytes(64, 0x11), "mp3", "", 0},
        Case{"NameEndingInDotGetsNoBonus", Bytes(64, 0x11), "file.", "", 0},
        Case{"ExtensionAloneScores", Bytes(64, 0x11), "file.Flac", "audio/flac", 25}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

TEST(FileRecognizerADTS, SyncNeedsASecondFrameHeader)
{
    // The length field of this header reads 16: byte 4 gives 0x02 << 3, and bytes 3 and 5 add
    // nothing. The frame is therefore filled to 16 bytes so that the second header lies exactly
    // where the first one points.
    Bytes frame = {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC};
    frame.resize(16, 0x11);
    Bytes two = Concat({frame, frame, Bytes{0x11, 0x11}});
    EXPECT_EQ(qz_file_type::IsAACFile(two.data(), uint32_t(two.size())), 50u);
    // Offset 16 now holds filler instead of a header, so the lone sync counts for nothing.
    Bytes one = Concat({frame, Bytes(8, 0x11)});
    EXPECT_EQ(qz_file_type::IsAACFile(one.data(), uint32_t(one.size())), 0u);
}

// Every test on every prefix of short data: nothing may read past it (checked under ASan,
// where each prefix lives in a heap block of exactly its length).
TEST(FileRecognizerShortData, NoTestReadsPastTheData)
{
    // Each pattern leads a test deep into its checks before the data runs out. The one with three
    // leading zeros puts an MPEG audio header at offset 3, which only the zero-skipping branch of
    // IsMP3File reaches. The last one has an eight-byte size field, so the field itself is cut off
    // by most prefixes.
    const Bytes signatures[] = {
        Padded(Concat({Box("skip", 8), Box("skip", 8)}), 16), Riff("WAVE"), Padded(kWebmHeader, 16),
        Padded(FromText("ID3"), 16), Bytes(16, 0xFF), Bytes{0, 0, 0, 0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        Padded(FromText("FORM\0\0\0\0AIF", 11), 16), Padded(kPack, 16), Padded(FromText("RIFF\0\0\0\0CDXA", 12), 16),
        FromText("c=IN IP4 1.2.3.4"), Bytes{0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC, 0xFF, 0xF1, 0x50, 0x80, 0x02,
                                            0x1F, 0xFC, 0, 0},
        Bytes{0x47, 0x01, 0x00, 0x10, 0x47, 0x01, 0x00, 0x10, 0x47, 0x01, 0x00, 0x10, 0x47, 0x01, 0x00, 0x10},
        Padded(Bytes{0x1A, 0x45, 0xDF, 0xA3, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 16)};
    for (const Bytes& signature : signatures) {
        for (size_t length = 0; length <= 15 && length <= signature.size(); ++length) {
            std::unique_ptr<uint8_t[]> exact(new uint8_t[length ? length : 1]);
            std::memcpy(exact.get(), signature.data(), length);
            // The table ends at the entry whose pTest is null.
            for (int32_t i = 0; CQZFileRecognizer::Table()[i].pTest; ++i) {
                uint32_t score = CQZFileRecognizer::Table()[i].pTest(exact.get(), uint32_t(length));
                EXPECT_LE(score, 100u);
            }
        }
    }
    // Short data does not match the fixed-size tests.
    Bytes riff = Riff("AVI ");
    // One byte short of the 12 that the AVI test needs, and below it one short of the 32 for WAVE,
    // though the signatures themselves are complete.
    EXPECT_EQ(qz_file_type::IsAVIFile(riff.data(), 11), 0u);
    EXPECT_EQ(qz_file_type::IsWAVEFile(Riff("WAVE").data(), 31), 0u);
}

TEST(FileRecognizerGetMimeType, AnswersABufferWithTheTypeAndItsNul)
{
    CQZFileRecognizer recognizer;
    Bytes ogg = Padded(FromText("OggS"), 32);
    IQZBuffer* data = nullptr;
    ASSERT_EQ(CQZBuffer::FromCharArray("", &data), QZR_OK);
    data->Set(ogg.data(), uint32_t(ogg.size()));
    IQZBuffer* mime = nullptr;
    ASSERT_EQ(recognizer.GetMimeType("song.ogg", data, &mime), QZR_OK);
    ASSERT_NE(mime, nullptr);
    // sizeof counts the closing NUL, so the buffer must hold it too.
    EXPECT_EQ(mime->GetSize(), sizeof("application/ogg"));
    EXPECT_STREQ(reinterpret_cast<const char*>(mime->GetBuffer()), "application/ogg");
    mime->Release();

    EXPECT_EQ(recognizer.GetMimeType("", data, &mime), QZR_INVALID_PARAMETER);
    EXPECT_EQ(recognizer.GetMimeType(nullptr, data, &mime), QZR_INVALID_PARAMETER);
    EXPECT_EQ(recognizer.GetMimeType("song.ogg", nullptr, &mime), QZR_INVALID_PARAMETER);

    Bytes nothing(32, 0x11);
    data->Set(nothing.data(), uint32_t(nothing.size()));
    // A non-null value that is never dereferenced. It proves that the failing call sets the out
    // parameter to null, where a null left from before would prove nothing.
    mime = reinterpret_cast<IQZBuffer*>(&recognizer);
    EXPECT_EQ(recognizer.GetMimeType("song", data, &mime), QZR_FAIL);
    EXPECT_EQ(mime, nullptr);
    data->Release();
}

} // namespace
