/*
 * Builds tiny movies box by box, writes them to a temporary folder beside a 300-byte data file,
 * and opens them with the reader. The helpers nest, each wrapping the bytes of the one inside, so
 * a test can change a single reference and keep the rest of the movie well formed. The tests check
 * the moved offsets and the bytes read through the I/O context, the refusal of movies that do not
 * point to the data file, and the spellings of its path that are accepted.
 */
#include "platform/avfoundation/data_referenced_movie.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" {
#include <libavformat/avio.h>

#include "tests/support/process_temporary_paths.h"
}

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The size counts the 8-byte header too, so an empty payload gives a box of size 8.
Bytes box(const std::string& type, const Bytes& payload) {
    Bytes out;
    put32(out, static_cast<std::uint32_t>(payload.size() + 8));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The flags take the low 24 bits of the first word, leaving the version byte 0. The closing zero
// byte means that even an empty location gives five payload bytes, enough to pass the reader's
// length check.
Bytes urlEntry(const std::string& location, std::uint32_t flags) {
    Bytes payload;
    put32(payload, flags);
    payload.insert(payload.end(), location.begin(), location.end());
    payload.push_back(0);
    return box("url ", payload);
}

// The first word is version and flags, the second the number of entries, here one.
Bytes dref(const Bytes& entry) {
    Bytes payload;
    put32(payload, 0);
    put32(payload, 1);
    return box("dref", join({payload, entry}));
}

// Offsets are written in 32 bits, so the reader has to widen the table as well as move its
// entries.
Bytes stco(const std::vector<std::uint32_t>& offsets) {
    Bytes payload;
    put32(payload, 0);
    put32(payload, static_cast<std::uint32_t>(offsets.size()));
    for (auto offset : offsets) put32(payload, offset);
    return box("stco", payload);
}

// A movie of one track whose chunks lie at the offsets, with the data reference given (none: no dinf).
Bytes movie(const std::optional<Bytes>& reference, const std::vector<std::uint32_t>& offsets) {
    // Without a reference the dinf box is left out altogether, which leaves a track whose samples
    // are in no named file.
    Bytes minf = reference ? join({box("dinf", dref(*reference)), box("stbl", stco(offsets))}) : box("stbl", stco(offsets));
    return join({box("ftyp", {'i', 's', 'o', 'm', 0, 0, 2, 0}),
                 box("moov", box("trak", box("mdia", box("minf", minf))))});
}

class DataReferencedMovieTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = processTemporaryFolder("dref_movie");
        dataPath_ = (folder_ / "source.avi").string();
        Bytes data(300);
        // Since 7 is odd, the values repeat only after 256 bytes, so a read that is off by less
        // than that gives different bytes. Byte 100 is 700 modulo 256, which is 188.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
        write(dataPath_, data);
        data_ = data;
    }
    std::string writeMovie(const Bytes& bytes) {
        // Every movie of a test goes to the same path. A later one may overwrite an earlier one
        // because open reads the whole movie into memory.
        const std::string path = (folder_ / "shadow.mp4").string();
        write(path, bytes);
        return path;
    }
    static void write(const std::string& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    fs::path folder_;
    std::string dataPath_;
    Bytes data_;
};

TEST_F(DataReferencedMovieTest, ChunksReadFromTheReferencedFileAtTheirOffsets) {
    std::string reason;
    auto reader = DataReferencedMovieReader::open(writeMovie(movie(urlEntry(dataPath_, 0), {0, 100})), dataPath_, &reason);
    ASSERT_TRUE(reader) << reason;
    const Bytes& header = reader->header();
    // The chunk offsets are 64-bit now and point past the combined boxes.
    const std::string text(header.begin(), header.end());
    ASSERT_NE(text.find("co64"), std::string::npos);
    EXPECT_EQ(text.find("stco"), std::string::npos);
    // Skips the type, then four bytes of version and flags and four of count, to reach the first
    // offset.
    const std::size_t table = text.find("co64") + 4 + 8;
    auto offsetAt = [&](std::size_t at) {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value = (value << 8) | header[at + i];
        return value;
    };
    // Chunk 0 lay at the start of the data file, which now begins right after the header.
    EXPECT_EQ(offsetAt(table), header.size());
    EXPECT_EQ(offsetAt(table + 8), header.size() + 100);
    // The header ends with the 16 bytes that open the media data: four of size, four of type and
    // eight of 64-bit size. The type thus starts 12 bytes before the end.
    EXPECT_EQ(text.substr(header.size() - 12, 4), "mdat");

    AVIOContext* io = reader->ioContext();
    EXPECT_EQ(avio_size(io), static_cast<std::int64_t>(header.size() + data_.size()));
    ASSERT_EQ(avio_seek(io, static_cast<std::int64_t>(header.size() + 100), SEEK_SET), static_cast<std::int64_t>(header.size() + 100));
    std::uint8_t chunk[50];
    ASSERT_EQ(avio_read(io, chunk, sizeof chunk), 50);
    EXPECT_EQ(Bytes(chunk, chunk + 50), Bytes(data_.begin() + 100, data_.begin() + 150));
    // Reading across the end of the boxes runs on into the data file.
    ASSERT_EQ(avio_seek(io, static_cast<std::int64_t>(header.size() - 4), SEEK_SET), static_cast<std::int64_t>(header.size() - 4));
    std::uint8_t across[8];
    ASSERT_EQ(avio_read(io, across, sizeof across), 8);
    // The first four bytes still belong to the header, so the last four must be the start of the
    // data file, although the reader's callback stops at the border.
    EXPECT_EQ(Bytes(across + 4, across + 8), Bytes(data_.begin(), data_.begin() + 4));
}

TEST_F(DataReferencedMovieTest, MoviesWhoseSamplesLieElsewhereAreRefused) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Bytes noMovieBox = box("ftyp", {'i', 's', 'o', 'm'});
    Bytes cut = movie(urlEntry(dataPath_, 0), {0});
    // Only the end of the file is missing, so the movie box claims three bytes more than there
    // are.
    cut.resize(cut.size() - 3);
    const Case cases[] = {
        {"another file", movie(urlEntry((folder_ / "other.avi").string(), 0), {0})},
        {"the movie itself", movie(urlEntry("", 1), {0})},
        {"not a url entry", movie(box("alis", {0, 0, 0, 0}), {0})},
        {"no data reference", movie(std::nullopt, {0})},
        {"no movie box", noMovieBox},
        {"a box cut short", cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new string for each case, so that a reason left by an earlier one cannot pass for this
        // one's.
        std::string reason;
        EXPECT_FALSE(DataReferencedMovieReader::open(writeMovie(c.bytes), dataPath_, &reason));
        EXPECT_FALSE(reason.empty());
    }
}

TEST_F(DataReferencedMovieTest, AReferenceWrittenWithDotsOrAsAFileURLNamesTheSameFile) {
    const std::string dotted = (folder_ / "." / "source.avi").string();
    std::string reason;
    // The reference has "/./" in it and the data path has not, so they match only once both are
    // normalised.
    EXPECT_TRUE(DataReferencedMovieReader::open(writeMovie(movie(urlEntry(dotted, 0), {0})), dataPath_, &reason)) << reason;
    EXPECT_TRUE(DataReferencedMovieReader::open(writeMovie(movie(urlEntry("file://" + dataPath_, 0), {0})), dataPath_, &reason))
        << reason;
}

}  // namespace
