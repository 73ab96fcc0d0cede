#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Where the location text of a movie track's "url " data reference lies in the file's bytes (the text without
// its terminating NUL).
struct KZMP4DataReferenceLocation {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// The location of the first data reference entry of the movie's one track (moov/trak/mdia/minf/dinf/dref) when
// that entry is a "url " entry naming another file; null for anything else, including a movie with more tracks or
// boxes that do not fit in the bytes.
std::optional<KZMP4DataReferenceLocation> KZMP4TrackDataReferenceLocation(const std::uint8_t* bytes, std::size_t size);
