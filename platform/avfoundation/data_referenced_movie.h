#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVIOContext;

// A movie without media data whose tracks refer (by a "url " data reference) to the samples of another
// file, read as one self-contained movie: the movie's boxes first, with every chunk offset moved past
// them, then the other file's bytes as the media data. Only the one named data file is ever read.
class DataReferencedMovieReader {
public:
    // Null with a reason when the movie cannot be read, has no track, or a track's samples lie anywhere
    // but in `dataPath` (another file, or the movie itself).
    static std::unique_ptr<DataReferencedMovieReader> open(const std::string& moviePath, const std::string& dataPath,
                                                           std::string* reason);
    ~DataReferencedMovieReader();
    DataReferencedMovieReader(const DataReferencedMovieReader&) = delete;
    DataReferencedMovieReader& operator=(const DataReferencedMovieReader&) = delete;

    // The I/O context over the combined bytes, owned by the reader: give it to a format context opened
    // with custom I/O, and close that context before the reader goes.
    AVIOContext* ioContext() const { return io_; }

    // The combined movie's boxes (for tests).
    const std::vector<std::uint8_t>& header() const { return header_; }

private:
    DataReferencedMovieReader(std::vector<std::uint8_t> header, int dataFile);
    static int readPacket(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);
    std::int64_t totalSize() const;

    std::vector<std::uint8_t> header_;
    int dataFile_ = -1;
    std::int64_t position_ = 0;
    AVIOContext* io_ = nullptr;
};
