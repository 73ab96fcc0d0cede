/*
 * Tests the search for a track's data reference and the validation built on it, using movies
 * generated in memory. The fixture supplies a temporary home, the source path in it and a path of
 * equal length in a sibling folder; tests alter the movie's bytes, write them to the prepared path
 * and compare the file afterwards. Expected positions come from a plain text search, independent
 * of the box reader under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/MediaPlayer/KZAVITestFixture.h"
#include "app/MediaPlayer/KZMP4DrefWriter.h"
#include "app/MediaPlayer/KZPlaybackPreparator.h"
#include "app/MediaPlayer/KZPlaybackPreparatorDataReference.h"
#include "platform/foundation/ns_path_utilities.h"
#include "tests/support/temporary_home.h"

namespace {

using namespace kz_avi_test;
namespace fs = std::filesystem;

// A movie of two frames referring to the given path; no AVI needs to exist for it.
Bytes movieReferringTo(const std::string& path) {
    // The tests vary only the path; the other values are the same in each movie.
    KZAVIVideoTrack track;
    track.sourcePath = path;
    track.timescale = 10;
    track.sampleDuration = 1;
    track.width = 64;
    track.height = 48;
    track.decoderConfiguration = {0, 0, 1, 0xB0, 1};
    track.samples = {{100, 20, true, 0}, {120, 10, false, 1}};
    return KZMP4DrefMovieBytes(track);
}

std::string referenceOf(const Bytes& movie) {
    const auto location = KZMP4TrackDataReferenceLocation(movie.data(), movie.size());
    if (!location) return "(none)";
    return std::string(movie.begin() + location->offset, movie.begin() + location->offset + location->length);
}

std::size_t find(const Bytes& bytes, const std::string& text) {
    // Text that does not occur gives bytes.size(), not npos.
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) - bytes.begin();
}

class KZPlaybackPreparatorValidationTest : public testing::Test {
protected:
    // The home's parent is the folder of the app containers; a sibling of the home with a name of the same
    // length is "the same app in another container".
    std::string home() const { return fs::path(home_.path()).lexically_normal().string(); }
    std::string containers() const { return fs::path(home()).parent_path().string(); }
    std::string source() const { return home() + "/Documents/Movies/clip.avi"; }
    // Changes the first character of the home folder's own name: for a home "/tmp/home1" the index
    // is 4 + 1, and the path starts with "/tmp/xome1". A name already starting with 'x' gets 'y',
    // so the result always differs from source().
    std::string sameLengthElsewhere() const {
        std::string other = source();
        const std::size_t name = containers().size() + 1;
        other[name] = other[name] == 'x' ? 'y' : 'x';
        return other;
    }
    std::string prepared() const { return home() + "/Library/Caches/Movies/clip.mp4"; }

    // Also puts the file back after a validation has deleted it.
    void writeMovie(const Bytes& movie) {
        fs::create_directories(fs::path(prepared()).parent_path());
        writeFile(prepared(), movie, movie.size());
    }

    // Each test gets a fixture object of its own, and so a home of its own.
    TemporaryHome home_{"preparator-validation"};
};

TEST_F(KZPlaybackPreparatorValidationTest, FindsTheTracksUrlEntry) {
    const Bytes movie = movieReferringTo(source());
    const auto location = KZMP4TrackDataReferenceLocation(movie.data(), movie.size());
    ASSERT_TRUE(location);
    EXPECT_EQ(location->offset, find(movie, source()));
    EXPECT_EQ(location->length, source().size());

    // Cut anywhere inside the movie box, the movie has no reference that fits.
    const std::size_t moov = find(movie, "moov") - 4;
    // The cuts leave nothing, all before the movie box, its header alone, everything up to the
    // text, and all but the last byte. In the last three the movie box claims more bytes than are
    // left, so the reader refuses it.
    for (std::size_t length : {std::size_t{0}, moov, moov + 8, location->offset, movie.size() - 1}) {
        EXPECT_FALSE(KZMP4TrackDataReferenceLocation(movie.data(), length)) << "cut at " << length;
    }

    // A self-contained entry (flag 1) names no other file.
    Bytes selfContained = movie;
    // The type takes four bytes and the big-endian version and flags word the next four, so offset
    // 7 is its lowest byte, where flag 1 lies.
    selfContained[find(movie, "url ") + 7] = 1;
    EXPECT_FALSE(KZMP4TrackDataReferenceLocation(selfContained.data(), selfContained.size()));

    // A second track makes the reference ambiguous.
    Bytes twoTracks = movie;
    const std::size_t trak = find(movie, "trak") - 4;
    const std::uint32_t trakSize = (movie[trak] << 24) | (movie[trak + 1] << 16) | (movie[trak + 2] << 8) | movie[trak + 3];
    // The inserted bytes come from the untouched movie, since a vector cannot take a range of
    // itself. The movie box must grow by the same amount, or the second track could fall outside
    // it and go unnoticed.
    twoTracks.insert(twoTracks.begin() + trak, movie.begin() + trak, movie.begin() + trak + trakSize);
    const std::uint32_t moovSize = ((movie[moov] << 24) | (movie[moov + 1] << 16) | (movie[moov + 2] << 8) | movie[moov + 3]) + trakSize;
    // Big-endian, highest byte first: 0x00000312 is stored as 0, 0, 3, 0x12.
    for (int i = 0; i < 4; ++i) twoTracks[moov + i] = static_cast<std::uint8_t>(moovSize >> (24 - 8 * i));
    EXPECT_FALSE(KZMP4TrackDataReferenceLocation(twoTracks.data(), twoTracks.size()));
}

TEST_F(KZPlaybackPreparatorValidationTest, ReferenceToTheSourceIsValidAndLeftAsItIs) {
    const Bytes movie = movieReferringTo(source());
    writeMovie(movie);
    // Both permissions are given, so a needless rewrite or deletion would show.
    EXPECT_TRUE(KZPlaybackPreparator::validatePreparedVideoFilePath(prepared(), source(), true, true));
    EXPECT_EQ(readFile(prepared()), movie);
}

TEST_F(KZPlaybackPreparatorValidationTest, SameFileInAnotherContainerIsRewrittenInTheUrlEntryOnly) {
    // A free box before the movie holds the old path first: only the entry's own bytes may change.
    const Bytes plain = movieReferringTo(sameLengthElsewhere());
    const std::string old = sameLengthElsewhere();
    // Reads only the lowest byte of the first box's size, which is enough while that box is
    // shorter than 256 bytes.
    const std::size_t ftypSize = plain[3];
    // The size is written in one byte, so the old path may have at most 247 characters.
    Bytes free{0, 0, 0, static_cast<std::uint8_t>(8 + old.size()), 'f', 'r', 'e', 'e'};
    free.insert(free.end(), old.begin(), old.end());
    Bytes movie(plain.begin(), plain.begin() + ftypSize);
    movie.insert(movie.end(), free.begin(), free.end());
    movie.insert(movie.end(), plain.begin() + ftypSize, plain.end());
    writeMovie(movie);

    ASSERT_TRUE(KZPlaybackPreparator::validatePreparedVideoFilePath(prepared(), source(), true, true));
    const auto location = KZMP4TrackDataReferenceLocation(movie.data(), movie.size());
    ASSERT_TRUE(location);
    // The first occurrence of the old path is the one in the free box, so a rewrite guided by a
    // text search would change the wrong bytes.
    ASSERT_GT(location->offset, find(movie, old));
    Bytes expected = movie;
    const std::string current = source();
    std::copy(current.begin(), current.end(), expected.begin() + location->offset);
    EXPECT_EQ(readFile(prepared()), expected);
    EXPECT_EQ(referenceOf(readFile(prepared())), source());
    // No update is allowed this time: the rewritten reference has to match by itself.
    EXPECT_TRUE(KZPlaybackPreparator::validatePreparedVideoFilePath(prepared(), source(), false, false));
}

TEST_F(KZPlaybackPreparatorValidationTest, InvalidFilesAreKeptOrDeletedAsAsked) {
    // One slash and then only 'q', as long as the source path, so that the folder check alone can
    // refuse it.
    const std::string outsideContainers = "/" + std::string(source().size() - 1, 'q');
    // Each case fails for a reason of its own. In the last, the first size field reads 0x41414141,
    // far more than the 200 bytes there are, so no box fits.
    struct {
        const char* name;
        Bytes movie;
        bool allowUpdate;
    } const cases[] = {
        {"other length", movieReferringTo(source() + "x"), true},
        {"same length outside the containers folder", movieReferringTo(outsideContainers), true},
        {"same length but no update allowed", movieReferringTo(sameLengthElsewhere()), false},
        {"empty file", Bytes{}, true},
        {"not a movie", Bytes(200, 0x41), true},
    };
    for (const auto& c : cases) {
        // The file is written anew for each pass, as the deleting pass removes it.
        for (bool deleteInvalid : {false, true}) {
            writeMovie(c.movie);
            EXPECT_FALSE(KZPlaybackPreparator::validatePreparedVideoFilePath(prepared(), source(), c.allowUpdate,
                                                                             deleteInvalid))
                << c.name;
            EXPECT_EQ(fs::exists(prepared()), !deleteInvalid) << c.name;
            if (!deleteInvalid) {
                EXPECT_EQ(readFile(prepared()), c.movie) << c.name << ": left unchanged";
            }
        }
    }
    // The last pass has already deleted the file; removing a missing one is no error, and this
    // keeps the check independent of the loop.
    fs::remove(prepared());
    EXPECT_FALSE(KZPlaybackPreparator::validatePreparedVideoFilePath(prepared(), source(), true, true)) << "missing file";
}

}  // namespace
