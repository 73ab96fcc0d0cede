/*
 * Tests the AVI reader on a generated file, comparing its frames and audio chunks with the packets
 * of a reference demuxer. Most other cases take that file's bytes, change or shorten them, write
 * them under a new name and open the result. The patches keep the file's length, so positions
 * found in the original remain valid in the variants. Error codes are checked both where the
 * caller receives them and, in some tests, as the thread's last error.
 */
#include "app/MediaPlayer/KZAVIReader.h"
#include "app/MediaPlayer/KZAVITestFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace kz_avi_test;

// Reads from the file's current position to the end of the index. A failure ends the loop just as
// the end does, so callers compare the number of frames with what they expect.
std::vector<Packet> readAllFrames(KZAVIFile& avi) {
    std::vector<Packet> frames;
    // As large as the biggest frame the reader accepts, so the buffer is not what stops the loop.
    Bytes buffer(KZAVIMaximumFrameSize);
    for (;;) {
        int key = -1;
        const long size = KZ_AVI_read_frame(&avi, buffer.data(), buffer.size(), &key, nullptr);
        // An empty frame returns 0 and is kept; only negative values stop the loop.
        if (size < 0) break;
        frames.push_back({Bytes(buffer.begin(), buffer.begin() + size), key == 1});
    }
    return frames;
}

// The frames with data: the demuxer passes over the empty ones, which only keep a time slot.
std::vector<Packet> nonEmpty(const std::vector<Packet>& frames) {
    std::vector<Packet> kept;
    for (const Packet& frame : frames) {
        if (!frame.data.empty()) kept.push_back(frame);
    }
    return kept;
}

// Tries each byte position, not just chunk starts, so it could also match inside data. Returns
// npos when nothing is found.
std::size_t findFourcc(const Bytes& bytes, const char* fourcc, std::size_t from = 0) {
    for (std::size_t i = from; i + 4 <= bytes.size(); ++i) {
        if (std::memcmp(bytes.data() + i, fourcc, 4) == 0) return i;
    }
    return std::string::npos;
}

// Overwrites four bytes in place, lowest first, so the vector must already reach that far.
void putLE32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t getLE32(const Bytes& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// Writes a variant of the source file and opens it.
std::unique_ptr<KZAVIFile> openVariant(const std::string& name, const Bytes& bytes, std::size_t length, int* error) {
    // A variant with the same name replaces the one before it.
    const std::string path = (testFolder() / name).string();
    writeFile(path, bytes, length);
    return KZ_AVI_open_input_file(path, error);
}

TEST(KZAVIReaderTest, CompleteFileGivesHeadersAndTheDemuxersFramesByteForByte) {
    int error = 0;
    auto avi = KZ_AVI_open_input_file(aviPath(), &error);
    ASSERT_NE(avi, nullptr) << error;
    EXPECT_EQ(avi->indexSource, KZAVIIndexSource::Idx1);
    EXPECT_EQ(avi->width, 160u);
    EXPECT_EQ(avi->height, 120u);
    EXPECT_DOUBLE_EQ(avi->framesPerSecond, 10.0);
    EXPECT_EQ(avi->compressor, "FMP4");
    EXPECT_EQ(avi->headerTotalFrames, 11u);
    EXPECT_EQ(avi->totalFramesCount, 0u) << "no extended header";
    EXPECT_EQ(avi->videoStream, 0);
    EXPECT_EQ(avi->audioStream, 1);
    EXPECT_EQ(avi->audioFormatTag, 0x55);

    const auto reference = referencePackets(aviPath(), AVMEDIA_TYPE_VIDEO);
    // The muxer writes an empty chunk after the first frame, so the file holds 11 frame slots.
    const auto all = readAllFrames(*avi);
    ASSERT_EQ(all.size(), 11u);
    EXPECT_TRUE(all[1].data.empty());
    // The empty slot at 1 is not a key frame, although it follows one.
    EXPECT_TRUE(all[0].key && all[6].key && !all[1].key && !all[2].key);
    const auto frames = nonEmpty(all);
    // The demuxer skips empty slots, so the counts agree only after those are removed.
    ASSERT_EQ(frames.size(), reference.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].data, reference[i].data) << "frame " << i;
        EXPECT_EQ(frames[i].key, reference[i].key) << "frame " << i;
    }

    const auto audio = referencePackets(aviPath(), AVMEDIA_TYPE_AUDIO);
    ASSERT_EQ(avi->audioChunks.size(), audio.size());
    const Bytes file = readFile(aviPath());
    for (std::size_t i = 0; i < audio.size(); ++i) {
        const KZAVIChunk& chunk = avi->audioChunks[i];
        // Compares the file's bytes at the indexed place, which checks position and size together.
        EXPECT_EQ(Bytes(file.begin() + chunk.position, file.begin() + chunk.position + chunk.size), audio[i].data);
    }
}

TEST(KZAVIReaderTest, ExtendedHeaderGivesTheTotalFrameCountUnlessRenamed) {
    // The muxer leaves a JUNK chunk at the end of the header list where an "odml" list fits.
    const Bytes source = readFile(aviPath());
    const std::size_t hdrl = findFourcc(source, "hdrl");
    // The list's size stands just before its type and counts from the type, so adding it to the
    // type's position gives the end of the list.
    const std::size_t hdrlEnd = hdrl + getLE32(source, hdrl - 4);
    std::size_t junk = std::string::npos;
    for (std::size_t at = findFourcc(source, "JUNK", hdrl); at < hdrlEnd; at = findFourcc(source, "JUNK", at + 4)) {
        // Takes only a JUNK chunk whose data ends exactly where the header list does, since other
        // JUNK chunks may lie earlier.
        if (at + 8 + getLE32(source, at + 4) == hdrlEnd) junk = at;
    }
    ASSERT_NE(junk, std::string::npos);
    const std::uint32_t junkSize = getLE32(source, junk + 4);
    // The new list needs 4 bytes for its type, 8 for the inner chunk's header and 4 for the count.
    ASSERT_GE(junkSize, 16u);
    // The second case builds the same structure with another inner id, which shows that the count
    // comes from "dmlh" and not from its place in the list.
    struct {
        const char* name;
        const char* tag;
        std::uint32_t expected;
    } const cases[] = {{"with_dmlh.avi", "dmlh", 240}, {"dmlh_renamed.avi", "JUNK", 0}};
    for (const auto& c : cases) {
        Bytes bytes = source;
        // The chunk becomes a list by changing its id alone. Its size field is left as it is, so
        // nothing after it moves.
        std::memcpy(bytes.data() + junk, "LIST", 4);
        std::memcpy(bytes.data() + junk + 8, "odml", 4);
        std::memcpy(bytes.data() + junk + 12, c.tag, 4);
        // The inner chunk fills the rest of the list: the old size less 4 for the type and 8 for
        // the inner header. A size of 260 gives 248.
        putLE32(bytes, junk + 16, junkSize - 12);
        putLE32(bytes, junk + 20, 240);
        int error = 0;
        auto avi = openVariant(c.name, bytes, bytes.size(), &error);
        ASSERT_NE(avi, nullptr) << c.name << " " << error;
        EXPECT_EQ(avi->totalFramesCount, c.expected) << c.name;
        // The patch leaves the index readable, so all frame slots are still there.
        EXPECT_EQ(avi->videoIndex.size(), 11u) << c.name;
    }
}

TEST(KZAVIReaderTest, FileStillBeingWrittenIsScannedToItsFirstIncompleteChunk) {
    const Bytes source = readFile(aviPath());
    const auto reference = referencePackets(aviPath(), AVMEDIA_TYPE_VIDEO);
    int error = 0;
    auto complete = KZ_AVI_open_input_file(aviPath(), &error);
    ASSERT_NE(complete, nullptr);
    const std::size_t idx1 = findFourcc(source, "idx1");
    ASSERT_NE(idx1, std::string::npos);

    // Cut inside frame 3, one byte short of frame 6's end, and just before the index.
    const std::size_t cuts[] = {complete->videoIndex[3].position + 10,
                                complete->videoIndex[6].position + complete->videoIndex[6].size - 1, idx1};
    // A cut inside frame 3 leaves frames 0 to 2, one inside frame 6 leaves 0 to 5, and a cut
    // before the index leaves all 11. The empty slot counts in each.
    const std::size_t expectedFrames[] = {3, 6, 11};
    for (std::size_t i = 0; i < std::size(cuts); ++i) {
        // The same name is written again each time, as a recording would grow.
        auto avi = openVariant("growing.avi", source, cuts[i], &error);
        ASSERT_NE(avi, nullptr) << "cut " << cuts[i] << " error " << error;
        EXPECT_EQ(avi->indexSource, KZAVIIndexSource::Scan);
        const auto all = readAllFrames(*avi);
        ASSERT_EQ(all.size(), expectedFrames[i]) << "cut " << cuts[i];
        const auto frames = nonEmpty(all);
        for (std::size_t f = 0; f < frames.size(); ++f) {
            EXPECT_EQ(frames[f].data, reference[f].data) << "frame " << f;
            // These flags come from looking into the frame data, as there is no index, and must
            // agree with the demuxer's.
            EXPECT_EQ(frames[f].key, reference[f].key) << "frame " << f;
        }
    }
    auto grown = openVariant("growing.avi", source, source.size(), &error);
    ASSERT_NE(grown, nullptr);
    // Once the index is present in full, it is used in place of the scan.
    EXPECT_EQ(grown->indexSource, KZAVIIndexSource::Idx1);
}

TEST(KZAVIReaderTest, IncompleteOrForeignHeadersAreMalformed) {
    const Bytes source = readFile(aviPath());
    const std::size_t movi = findFourcc(source, "movi");
    Bytes notAvi = source;
    // Changes the form type after the RIFF size, leaving a valid RIFF file of another kind.
    std::memcpy(notAvi.data() + 8, "WAVE", 4);
    // The lengths cut inside the header list, just before the movie list's own header, and one
    // byte short of the 12-byte RIFF header. The last case is complete but not an AVI.
    struct {
        const char* name;
        const Bytes* bytes;
        std::size_t length;
    } const cases[] = {{"header_cut.avi", &source, 200}, {"no_movie.avi", &source, movi - 8},
                       {"riff_only.avi", &source, 11}, {"not_avi.avi", &notAvi, notAvi.size()}};
    for (const auto& c : cases) {
        int error = 0;
        EXPECT_EQ(openVariant(c.name, *c.bytes, c.length, &error), nullptr) << c.name;
        EXPECT_EQ(error, KZAVIErrorMalformed) << c.name;
        EXPECT_EQ(KZ_AVI_last_error(), KZAVIErrorMalformed) << c.name;
    }
    int error = 0;
    EXPECT_EQ(KZ_AVI_open_input_file((testFolder() / "absent.avi").string(), &error), nullptr);
    // A path that cannot be opened has its own code, distinct from that of bad content.
    EXPECT_EQ(error, KZAVIErrorOpen);
}

TEST(KZAVIReaderTest, IndexEntriesBeyondTheFileOrTheCapsAreMalformed) {
    const Bytes source = readFile(aviPath());
    const std::size_t idx1 = findFourcc(source, "idx1");
    // The first video entry of the index.
    std::size_t entry = idx1 + 8;
    while (std::memcmp(source.data() + entry, "00dc", 4) != 0) entry += 16;
    // The field is a byte offset within the 16-byte index entry: 12 is the size and 8 the data
    // offset.
    struct {
        const char* name;
        std::size_t field;
        std::uint32_t value;
    } const cases[] = {{"frame_over_cap.avi", 12, KZAVIMaximumFrameSize + 1}, {"offset_past_end.avi", 8, 0x7FFFFFF0}};
    for (const auto& c : cases) {
        Bytes bytes = source;
        // Only one field of one entry changes, and that is enough to fail the whole open.
        putLE32(bytes, entry + c.field, c.value);
        int error = 0;
        EXPECT_EQ(openVariant(c.name, bytes, bytes.size(), &error), nullptr) << c.name;
        EXPECT_EQ(error, KZAVIErrorMalformed) << c.name;
    }
}

TEST(KZAVIReaderTest, FailedReadKeepsThePositionAndSucceedsOnceTheFileHasGrown) {
    const Bytes source = readFile(aviPath());
    const std::string path = (testFolder() / "shrinking.avi").string();
    writeFile(path, source, source.size());
    auto avi = KZ_AVI_open_input_file(path);
    ASSERT_NE(avi, nullptr);
    const KZAVIChunk frame4 = avi->videoIndex[4];
    // The file is cut to half of frame 4 after opening, so the index still describes data that is
    // no longer there.
    writeFile(path, source, frame4.position + frame4.size / 2);

    Bytes buffer(KZAVIMaximumFrameSize);
    int key = -1;
    int code = 0;
    // Frames 0 to 3 lie before the cut and can be read. The empty one returns 0, hence the
    // comparison with -1.
    for (int i = 0; i < 4; ++i) ASSERT_GT(KZ_AVI_read_frame(avi.get(), buffer.data(), buffer.size(), &key, &code), -1);
    // The second attempt shows that the first did not move past the frame.
    for (int attempt = 0; attempt < 2; ++attempt) {
        code = 0;
        // Both records of the code are reset, so each attempt has to set them itself.
        KZ_AVI_clear_error();
        EXPECT_EQ(KZ_AVI_read_frame(avi.get(), buffer.data(), buffer.size(), &key, &code), -1);
        EXPECT_EQ(code, KZAVIErrorRead);
        EXPECT_EQ(KZ_AVI_last_error(), KZAVIErrorRead);
        EXPECT_EQ(avi->videoPosition, 4u);
    }
    writeFile(path, source, source.size());
    // Works with the same object because the reader opens the path again on each call.
    EXPECT_EQ(KZ_AVI_read_frame(avi.get(), buffer.data(), buffer.size(), &key, nullptr), static_cast<long>(frame4.size));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + frame4.size),
              Bytes(source.begin() + frame4.position, source.begin() + frame4.position + frame4.size));

    // Without a buffer a frame is skipped, its key flag still given; past the index there is no code.
    key = -1;
    // Frame 5 is not a key frame and frame 6 is, so the two skips show the flag both ways.
    EXPECT_EQ(KZ_AVI_read_frame(avi.get(), nullptr, 0, &key, nullptr), static_cast<long>(avi->videoIndex[5].size));
    EXPECT_EQ(key, 0);
    EXPECT_EQ(KZ_AVI_read_frame(avi.get(), nullptr, 0, &key, nullptr), static_cast<long>(avi->videoIndex[6].size));
    EXPECT_EQ(key, 1);
    avi->videoPosition = avi->videoIndex.size();
    // A value the reader does not use, so finding it unchanged proves that no code was written at
    // the end of the index.
    code = -5;
    EXPECT_EQ(KZ_AVI_read_frame(avi.get(), buffer.data(), buffer.size(), &key, &code), -1);
    EXPECT_EQ(code, -5);
}

TEST(KZAVIReaderTest, ReadRefusalsCarryTheirCodes) {
    auto avi = KZ_AVI_open_input_file(aviPath());
    ASSERT_NE(avi, nullptr);
    // Four bytes are too few for the first frame.
    Bytes small(4);
    int code = 0;
    EXPECT_EQ(KZ_AVI_read_frame(avi.get(), small.data(), small.size(), nullptr, &code), -1);
    EXPECT_EQ(code, KZAVIErrorBufferTooSmall);
    EXPECT_EQ(avi->videoPosition, 0u);

    // A copy can be changed without touching the original, as the object holds plain values and no
    // open file.
    KZAVIFile writing = *avi;
    writing.openedForWriting = true;
    // The refusal comes before the buffer is looked at, so even skipping a frame is not permitted.
    EXPECT_EQ(KZ_AVI_read_frame(&writing, nullptr, 0, nullptr, &code), -1);
    EXPECT_EQ(code, KZAVIErrorNotPermitted);

    KZAVIFile unindexed = *avi;
    // With an empty index the position 0 is also past its end, so this shows that the missing
    // index is checked first and reported with a code.
    unindexed.videoIndex.clear();
    EXPECT_EQ(KZ_AVI_read_frame(&unindexed, nullptr, 0, nullptr, &code), -1);
    EXPECT_EQ(code, KZAVIErrorNoIndex);
}

}  // namespace
