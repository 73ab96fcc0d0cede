/*
 * Parses an AVI file into a list of video frames and a list of audio chunks, then reads frames one
 * at a time by that list. Opening walks the top-level chunks, takes the streams from the header
 * list, and fills the lists from the "idx1" index or, when that yields no video, from a scan of
 * the movie data. The headers have to be parsed before either, because chunks are matched to
 * streams by number. The result keeps a path and not an open descriptor, so each frame read opens
 * the file again. Failures go through one helper that records the code for the thread.
 */
#include "app/MediaPlayer/KZAVIReader.h"

#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Success does not reset this, so a caller who wants to tell a new failure from an old one clears
// it before the call.
thread_local int lastError = 0;

// A read-only file descriptor with positioned reads.
class InputFile {
public:
    explicit InputFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat status {};
        // When the size cannot be found it stays 0, the parser's walk then finds no chunks, and
        // the file counts as malformed.
        if (fd_ >= 0 && ::fstat(fd_, &status) == 0) size_ = static_cast<std::uint64_t>(status.st_size);
    }
    ~InputFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    std::uint64_t size() const { return size_; }

    // The number of bytes read at the position, fewer at the end of the file.
    std::size_t readAt(std::uint64_t position, void* buffer, std::size_t length) const {
        std::size_t done = 0;
        // One pread may return less than was asked, so the loop goes on until the buffer is full.
        // End of file and an error both end it and show up as a short count.
        while (done < length) {
            const ssize_t got = ::pread(fd_, static_cast<char*>(buffer) + done, length - done,
                                        static_cast<off_t>(position + done));
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    bool readExactly(std::uint64_t position, void* buffer, std::size_t length) const {
        return readAt(position, buffer, length) == length;
    }

private:
    int fd_;
    std::uint64_t size_ = 0;
};

std::uint32_t le32(const std::uint8_t* bytes) {
    // The top byte is widened to unsigned first, because a value of 0x80 or more shifted by 24
    // does not fit a signed int. Bytes 78 56 34 12 give 0x12345678.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::uint16_t le16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)); }

// Compares exactly four bytes, so shorter codes need their trailing space, as in "AVI ".
bool isFourcc(const std::uint8_t* bytes, const char* code) { return std::memcmp(bytes, code, 4) == 0; }

// Positions are 64 bits wide, so adding a 32-bit size to one inside a file cannot wrap.
struct ChunkHeader {
    std::uint8_t fourcc[4];
    std::uint32_t size;
    std::uint64_t dataStart;
    std::uint64_t dataEnd() const { return dataStart + size; }
    // Chunks start at even distances, so odd data is followed by a padding byte: data at 108 with
    // size 5 ends at 113 and the next chunk starts at 114.
    std::uint64_t next() const { return dataEnd() + (size & 1); }
};

// Reads just the eight header bytes. Nothing here checks that the data lies within the file, so
// callers compare dataEnd() with their own limit.
std::optional<ChunkHeader> chunkAt(const InputFile& file, std::uint64_t position) {
    std::uint8_t bytes[8];
    if (!file.readExactly(position, bytes, sizeof bytes)) return std::nullopt;
    ChunkHeader header{};
    std::memcpy(header.fourcc, bytes, 4);
    header.size = le32(bytes + 4);
    header.dataStart = position + 8;
    return header;
}

// The stream number of a movie chunk id ("00dc", "01wb"), or -1.
int streamNumber(const std::uint8_t* fourcc) {
    if (fourcc[0] < '0' || fourcc[0] > '9' || fourcc[1] < '0' || fourcc[1] > '9') return -1;
    return (fourcc[0] - '0') * 10 + (fourcc[1] - '0');
}

bool isVideoChunk(const std::uint8_t* fourcc) {
    return (fourcc[2] == 'd' && fourcc[3] == 'c') || (fourcc[2] == 'd' && fourcc[3] == 'b');
}

bool isAudioChunk(const std::uint8_t* fourcc) { return fourcc[2] == 'w' && fourcc[3] == 'b'; }

// Fills the caller's KZAVIFile in place and holds references to it and to the input, so both must
// outlive the parser. After a failure the object may be half filled and is to be thrown away.
class Parser {
public:
    Parser(const InputFile& file, KZAVIFile& avi) : file_(file), avi_(avi) {}

    // The walk over the top level only notes where the movie list and the index lie. They are read
    // after it, because index offsets depend on the position of "movi" and chunks can be sorted
    // only once the stream numbers are known.
    int parse() {
        std::uint8_t riff[12];
        if (!file_.readExactly(0, riff, sizeof riff) || !isFourcc(riff, "RIFF") || !isFourcc(riff + 8, "AVI ")) {
            return KZAVIErrorMalformed;
        }
        bool headerRead = false;
        std::optional<ChunkHeader> idx1;
        // Starts after the 12-byte RIFF header. The walk is bounded by the file's real length, not
        // by the size that header states.
        for (std::uint64_t position = 12; position + 8 <= file_.size();) {
            const auto chunk = chunkAt(file_, position);
            if (!chunk) break;
            if (isFourcc(chunk->fourcc, "LIST") && chunk->size >= 4) {
                std::uint8_t type[4];
                if (!file_.readExactly(chunk->dataStart, type, 4)) break;
                if (isFourcc(type, "hdrl")) {
                    // The header list must be present in full, unlike the movie list, which may be
                    // cut short.
                    if (chunk->dataEnd() > file_.size() || !parseHeaderList(chunk->dataStart + 4, chunk->dataEnd())) {
                        return KZAVIErrorMalformed;
                    }
                    headerRead = true;
                } else if (isFourcc(type, "movi")) {
                    moviFourcc_ = chunk->dataStart;
                    // A movie list may state more data than the file holds so far, so its end is
                    // limited to the file's.
                    moviEnd_ = std::min<std::uint64_t>(chunk->dataEnd(), file_.size());
                    sawMovi_ = true;
                }
            } else if (isFourcc(chunk->fourcc, "idx1") && chunk->dataEnd() <= file_.size()) {
                idx1 = chunk;
            }
            position = chunk->next();
        }
        // Audio is optional, but a file without a usable video stream is refused.
        if (!headerRead || !sawMovi_ || avi_.videoStream < 0) return KZAVIErrorMalformed;
        if (idx1) {
            const int indexed = readIdx1(*idx1);
            if (indexed != 0) return indexed;
        }
        if (avi_.videoIndex.empty()) {
            // An index may have listed audio but no video. The scan finds that audio again, so
            // keeping the entries would double them.
            avi_.audioChunks.clear();
            avi_.indexSource = KZAVIIndexSource::Scan;
            return scanMovie();
        }
        avi_.indexSource = KZAVIIndexSource::Idx1;
        return 0;
    }

private:
    // Streams are numbered by the order of their "strl" lists, counting kinds that are not used
    // here, because the two digits in a movie chunk's id refer to that order.
    bool parseHeaderList(std::uint64_t start, std::uint64_t end) {
        int streams = 0;
        for (std::uint64_t position = start; position + 8 <= end;) {
            const auto chunk = chunkAt(file_, position);
            if (!chunk || chunk->dataEnd() > end) return false;
            if (isFourcc(chunk->fourcc, "avih")) {
                std::uint8_t header[20];
                if (chunk->size < sizeof header || !file_.readExactly(chunk->dataStart, header, sizeof header)) {
                    return false;
                }
                avi_.headerTotalFrames = le32(header + 16);
            } else if (isFourcc(chunk->fourcc, "LIST") && chunk->size >= 4) {
                std::uint8_t type[4];
                if (!file_.readExactly(chunk->dataStart, type, 4)) return false;
                if (isFourcc(type, "strl")) {
                    if (!parseStreamList(chunk->dataStart + 4, chunk->dataEnd(), streams++)) return false;
                } else if (isFourcc(type, "odml")) {
                    parseOpenDMLList(chunk->dataStart + 4, chunk->dataEnd());
                }
            }
            position = chunk->next();
        }
        return true;
    }

    // The stream header has to come before the format, since the format's layout depends on the
    // type read from it. A format met first matches neither type and is skipped.
    bool parseStreamList(std::uint64_t start, std::uint64_t end, int number) {
        std::uint8_t type[4] = {};
        std::uint32_t scale = 0;
        std::uint32_t rate = 0;
        for (std::uint64_t position = start; position + 8 <= end;) {
            const auto chunk = chunkAt(file_, position);
            if (!chunk || chunk->dataEnd() > end) return false;
            if (isFourcc(chunk->fourcc, "strh")) {
                std::uint8_t header[28];
                if (chunk->size < sizeof header || !file_.readExactly(chunk->dataStart, header, sizeof header)) {
                    return false;
                }
                std::memcpy(type, header, 4);
                scale = le32(header + 20);
                rate = le32(header + 24);
            } else if (isFourcc(chunk->fourcc, "strf")) {
                // Later video streams are ignored, as the number is set only while still negative.
                // Audio follows the same rule.
                if (isFourcc(type, "vids") && avi_.videoStream < 0) {
                    std::uint8_t format[20];
                    if (chunk->size < sizeof format || !file_.readExactly(chunk->dataStart, format, sizeof format)) {
                        return false;
                    }
                    avi_.videoStream = number;
                    avi_.width = le32(format + 4);
                    avi_.height = le32(format + 8);
                    avi_.compressor.assign(reinterpret_cast<const char*>(format + 16), 4);
                    avi_.scale = scale;
                    avi_.rate = rate;
                    // A rate of 30000 with a scale of 1001 gives about 29.97. A scale of zero
                    // gives 0 instead of a division by zero.
                    avi_.framesPerSecond = scale != 0 ? static_cast<double>(rate) / scale : 0;
                } else if (isFourcc(type, "auds") && avi_.audioStream < 0) {
                    std::uint8_t format[2];
                    if (chunk->size < sizeof format || !file_.readExactly(chunk->dataStart, format, sizeof format)) {
                        return false;
                    }
                    avi_.audioStream = number;
                    avi_.audioFormatTag = le16(format);
                }
            }
            position = chunk->next();
        }
        return true;
    }

    // The extended header is optional, so a damaged list is dropped without failing the open, and
    // the count keeps the value it had.
    void parseOpenDMLList(std::uint64_t start, std::uint64_t end) {
        for (std::uint64_t position = start; position + 8 <= end;) {
            const auto chunk = chunkAt(file_, position);
            if (!chunk || chunk->dataEnd() > end) return;
            std::uint8_t total[4];
            if (isFourcc(chunk->fourcc, "dmlh") && chunk->size >= 4 &&
                file_.readExactly(chunk->dataStart, total, 4)) {
                avi_.totalFramesCount = le32(total);
            }
            position = chunk->next();
        }
    }

    // Adds a movie chunk to the stream it belongs to; false when it is larger than the caps allow.
    bool addChunk(const std::uint8_t* fourcc, std::uint64_t position, std::uint32_t size, std::optional<bool> key) {
        const int stream = streamNumber(fourcc);
        if (stream == avi_.videoStream && isVideoChunk(fourcc)) {
            if (size > KZAVIMaximumFrameSize) return false;
            // The index states whether a frame is a key frame. The scan has no such flag and
            // passes none, which costs an extra read of the frame's first bytes.
            avi_.videoIndex.push_back({position, size, key ? *key : sniffKeyFrame(position, size)});
        } else if (stream == avi_.audioStream && isAudioChunk(fourcc)) {
            if (size > KZAVIMaximumAudioChunkSize) return false;
            avi_.audioChunks.push_back({position, size, true});
        }
        // Chunks of other streams or kinds are passed over and count as success.
        return true;
    }

    int readIdx1(const ChunkHeader& idx1) {
        // Entries are 16 bytes: id, flags, offset and size, four bytes each. A trailing partial
        // entry is dropped, so a size of 40 gives two entries.
        std::vector<std::uint8_t> entries(idx1.size - idx1.size % 16);
        if (!file_.readExactly(idx1.dataStart, entries.data(), entries.size())) return KZAVIErrorMalformed;
        // Offsets count from the "movi" type field, or from the start of the file in some writers.
        std::optional<std::uint64_t> base;
        for (std::size_t at = 0; at < entries.size(); at += 16) {
            const std::uint8_t* entry = entries.data() + at;
            if (isFourcc(entry, "rec ")) continue;
            const std::uint64_t offset = le32(entry + 8);
            const std::uint32_t size = le32(entry + 12);
            // Decided once, by the first entry that is not a "rec " list, and then used for the
            // rest. With "movi" at 2000, a first offset of 4 is relative and gives data at 2000 +
            // 4 + 8 = 2012. A first offset of 2004 is absolute and gives 2012 as well.
            if (!base) base = offset < moviFourcc_ ? moviFourcc_ : 0;
            const std::uint64_t position = *base + offset + 8;
            if (position + size > file_.size()) return KZAVIErrorMalformed;
            // Bit 0x10 of the flags marks a key frame. A bad entry fails the whole open; there is
            // no fallback to the scan.
            if (!addChunk(entry, position, size, (le32(entry + 4) & 0x10) != 0)) return KZAVIErrorMalformed;
        }
        return 0;
    }

    int scanMovie() {
        for (std::uint64_t position = moviFourcc_ + 4; position + 8 <= moviEnd_;) {
            const auto chunk = chunkAt(file_, position);
            if (!chunk) break;
            if (isFourcc(chunk->fourcc, "LIST")) {
                // Steps over the list's id, size and type only, so the chunks inside it are
                // visited next as if they stood directly in the movie list.
                position += 12;
                continue;
            }
            // The last chunk of a file still being written may be incomplete. The scan ends there
            // and keeps what it has found.
            if (chunk->dataEnd() > file_.size()) break;
            if (!addChunk(chunk->fourcc, chunk->dataStart, chunk->size, std::nullopt)) return KZAVIErrorMalformed;
            position = chunk->next();
        }
        return 0;
    }

    // Without an index flag: an MPEG-4 Visual frame is a key frame when its picture is intra coded; a frame of
    // another format, intra only, always is; an empty frame never.
    bool sniffKeyFrame(std::uint64_t position, std::uint32_t size) const {
        if (size == 0) return false;
        // Looks at no more than the first 4096 bytes of the frame.
        std::vector<std::uint8_t> head(std::min<std::uint32_t>(size, 4096));
        const std::size_t got = file_.readAt(position, head.data(), head.size());
        for (std::size_t i = 0; i + 4 < got; ++i) {
            if (head[i] == 0 && head[i + 1] == 0 && head[i + 2] == 1 && head[i + 3] == 0xB6) {
                // The two bits after the start code give the coding type, where 0 is intra: 0x10
                // gives 0, a key frame, and 0x50 gives 1, a predicted one.
                return (head[i + 4] >> 6) == 0;
            }
        }
        return true;
    }

    const InputFile& file_;
    KZAVIFile& avi_;
    // Position of the "movi" type itself, four bytes before the first movie chunk.
    std::uint64_t moviFourcc_ = 0;
    std::uint64_t moviEnd_ = 0;
    bool sawMovi_ = false;
};

// Returns -1 so that the frame reader can record an error and leave in one statement.
long fail(int code, int* errorCode) {
    lastError = code;
    if (errorCode != nullptr) *errorCode = code;
    return -1;
}

}  // namespace

int KZ_AVI_last_error() { return lastError; }

void KZ_AVI_clear_error() { lastError = 0; }

std::unique_ptr<KZAVIFile> KZ_AVI_open_input_file(const std::string& path, int* errorCode) {
    const InputFile file(path);
    if (!file.isOpen()) {
        fail(KZAVIErrorOpen, errorCode);
        return nullptr;
    }
    auto avi = std::make_unique<KZAVIFile>();
    avi->path = path;
    const int parsed = Parser(file, *avi).parse();
    if (parsed != 0) {
        fail(parsed, errorCode);
        return nullptr;
    }
    return avi;
}

long KZ_AVI_read_frame(KZAVIFile* avi, std::uint8_t* buffer, std::size_t capacity, int* keyFrame, int* errorCode) {
    if (avi->openedForWriting) return fail(KZAVIErrorNotPermitted, errorCode);
    if (avi->videoIndex.empty()) return fail(KZAVIErrorNoIndex, errorCode);
    if (avi->videoPosition >= avi->videoIndex.size()) return -1;
    const KZAVIChunk& frame = avi->videoIndex[avi->videoPosition];
    // Set before the buffer is checked, so a caller whose buffer is too small still learns the
    // flag.
    if (keyFrame != nullptr) *keyFrame = frame.keyFrame ? 1 : 0;
    if (buffer != nullptr) {
        if (capacity < frame.size) return fail(KZAVIErrorBufferTooSmall, errorCode);
        // Opened by path on each call, so data added to the file since the index was built can be
        // read. The index itself is not refreshed.
        const InputFile file(avi->path);
        if (!file.isOpen() || !file.readExactly(frame.position, buffer, frame.size)) {
            return fail(KZAVIErrorRead, errorCode);
        }
    }
    ++avi->videoPosition;
    return static_cast<long>(frame.size);
}
