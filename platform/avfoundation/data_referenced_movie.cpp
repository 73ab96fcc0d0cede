/*
 * Presents a small movie file and the separate data file its tracks point to as one continuous
 * byte stream for libavformat. Opening parses the movie's boxes in memory, checks the data
 * references, and builds a header whose chunk offsets are moved to where the data file's bytes
 * begin in the stream. The reader then owns that header, the open descriptor and an AVIO context,
 * whose callbacks serve the header first and the data file after it. Both callbacks share one read
 * position and reach the reader through a plain pointer, so the reader must outlive every use of
 * the context.
 */
#include "platform/avfoundation/data_referenced_movie.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace {

// Movies without media data are small; anything larger is not one.
constexpr std::uintmax_t kMovieSizeLimit = 64u << 20;
constexpr int kIOBufferSize = 64 * 1024;

using Bytes = std::vector<std::uint8_t>;

// Box fields are big-endian whatever the machine: the bytes 00 00 01 2C read as 300. The caller
// must have checked that four bytes are there.
std::uint32_t readU32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint64_t readU64(const std::uint8_t* p) { return (std::uint64_t{readU32(p)} << 32) | readU32(p + 4); }

void appendU32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}
void appendU64(Bytes& out, std::uint64_t value) {
    appendU32(out, static_cast<std::uint32_t>(value >> 32));
    appendU32(out, static_cast<std::uint32_t>(value));
}

// A view of one box, with and without its header. Only the type is copied; the pointers lead into
// the parsed bytes, which must outlive the Box.
struct Box {
    std::string type;
    const std::uint8_t* payload;
    std::size_t payloadSize;
    const std::uint8_t* whole;
    std::size_t wholeSize;
};

// The boxes of a byte range; none when a box runs past the range.
std::optional<std::vector<Box>> boxesOf(const std::uint8_t* data, std::size_t size) {
    std::vector<Box> boxes;
    std::size_t at = 0;
    // An empty range gives an empty list, not a failure; one to seven bytes left over after the
    // last box are a failure.
    while (at < size) {
        if (size - at < 8) return std::nullopt;
        std::uint64_t boxSize = readU32(data + at);
        std::size_t header = 8;
        // A size field of 1 means that the real size follows the type as 64 bits, making the
        // header 16 bytes long; 0 means that the box runs to the end of the range.
        if (boxSize == 1) {
            if (size - at < 16) return std::nullopt;
            boxSize = readU64(data + at + 8);
            header = 16;
        } else if (boxSize == 0) {
            boxSize = size - at;
        }
        // A box at least as long as its header moves the loop forward, so a size of 5, say, is
        // refused. Comparing with the bytes left, not with at + boxSize, keeps a huge 64-bit size
        // from wrapping around.
        if (boxSize < header || boxSize > size - at) return std::nullopt;
        boxes.push_back(Box{std::string(reinterpret_cast<const char*>(data + at + 4), 4), data + at + header,
                            static_cast<std::size_t>(boxSize) - header, data + at, static_cast<std::size_t>(boxSize)});
        at += static_cast<std::size_t>(boxSize);
    }
    return boxes;
}

// Writes the short 8-byte header only, so a box read with a 16-byte header comes out 8 bytes
// shorter. The size must fit in 32 bits, which the limit on the movie's size sees to.
Bytes boxBytes(const std::string& type, const Bytes& payload) {
    Bytes out;
    appendU32(out, static_cast<std::uint32_t>(payload.size() + 8));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::string normalPath(const std::string& path) {
    const std::string plain = path.rfind("file://", 0) == 0 ? path.substr(7) : path;
    return std::filesystem::path(plain).lexically_normal().string();
}

// Rewrites the movie box: chunk offsets become 64-bit and move by `shift`; every data reference must
// name the data file.
class MovieRewriter {
public:
    // The data path must already have gone through normalPath, since each reference is normalised
    // before it is compared with it.
    MovieRewriter(std::string dataPath, std::uint64_t shift) : dataPath_(std::move(dataPath)), shift_(shift) {}

    std::optional<Bytes> rewrite(const Box& box, std::string* reason) {
        static const std::set<std::string> containers = {"moov", "trak", "mdia", "minf", "stbl", "dinf"};
        // Containers are rebuilt from their rewritten children, from the inside out, because a
        // longer offset table changes the size of every box around it. Boxes that are neither
        // containers, references nor offset tables are copied byte for byte.
        if (containers.count(box.type)) {
            auto children = boxesOf(box.payload, box.payloadSize);
            if (!children) return fail(reason, "The movie's boxes are damaged");
            Bytes payload;
            for (const Box& child : *children) {
                auto rewritten = rewrite(child, reason);
                if (!rewritten) return std::nullopt;
                payload.insert(payload.end(), rewritten->begin(), rewritten->end());
            }
            if (box.type == "trak") ++tracks_;
            return boxBytes(box.type, payload);
        }
        if (box.type == "dref") return checkedReferences(box, reason);
        if (box.type == "stco" || box.type == "co64") return movedOffsets(box, reason);
        return Bytes(box.whole, box.whole + box.wholeSize);
    }

    int tracks() const { return tracks_; }
    // Data reference boxes checked: each track needs its own.
    int references() const { return references_; }

private:
    std::nullopt_t fail(std::string* reason, const char* text) {
        if (reason) *reason = text;
        return std::nullopt;
    }

    std::optional<Bytes> checkedReferences(const Box& box, std::string* reason) {
        // The payload starts with four bytes of version and flags and a four-byte entry count; the
        // entries follow as boxes of their own, and their number has to agree with the count.
        if (box.payloadSize < 8) return fail(reason, "The movie's data references are damaged");
        const std::uint32_t count = readU32(box.payload + 4);
        auto entries = boxesOf(box.payload + 8, box.payloadSize - 8);
        if (!entries || entries->size() != count || count == 0) return fail(reason, "The movie's data references are damaged");
        for (const Box& entry : *entries) {
            // Five bytes are the least an entry can have: four of version and flags, and one of
            // location text.
            if (entry.type != "url " || entry.payloadSize < 5)
                return fail(reason, "The movie's samples lie in a file it may not refer to");
            const std::uint32_t flags = readU32(entry.payload) & 0xFFFFFF;
            const char* text = reinterpret_cast<const char*>(entry.payload + 4);
            // The location ends at its first zero byte or at the end of the entry, so text without
            // a terminator is not read past the box.
            const std::string location(text, strnlen(text, entry.payloadSize - 4));
            // Flag 1 says that the samples are in the movie file itself, so it is refused whatever
            // the location says.
            if ((flags & 1) || normalPath(location) != dataPath_)
                return fail(reason, "The movie's samples lie in a file it may not refer to");
        }
        ++references_;
        return Bytes(box.whole, box.whole + box.wholeSize);
    }

    std::optional<Bytes> movedOffsets(const Box& box, std::string* reason) {
        const bool wide = box.type == "co64";
        if (box.payloadSize < 8) return fail(reason, "The movie's chunk offsets are damaged");
        const std::uint32_t count = readU32(box.payload + 4);
        const std::size_t width = wide ? 8 : 4;
        // Dividing the bytes present by the entry width avoids a product that could overflow.
        // Bytes left over after the last entry are accepted and dropped.
        if ((box.payloadSize - 8) / width < count) return fail(reason, "The movie's chunk offsets are damaged");
        Bytes payload;
        appendU32(payload, 0);
        appendU32(payload, count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = box.payload + 8 + i * width;
            const std::uint64_t offset = wide ? readU64(entry) : readU32(entry);
            // With a shift of 0 this cannot fail, so an offset too large to move is found only in
            // the second pass of combinedHeader.
            if (offset > UINT64_MAX - shift_) return fail(reason, "The movie's chunk offsets are damaged");
            appendU64(payload, offset + shift_);
        }
        // The table becomes co64 even if it was stco: two 32-bit offsets take 24 bytes with the
        // header, and 32 afterwards.
        return boxBytes("co64", payload);
    }

    const std::string dataPath_;
    const std::uint64_t shift_;
    int tracks_ = 0;
    int references_ = 0;
};

// The combined movie's boxes: the movie's other top-level boxes, the rewritten movie box, and the
// header of a media-data box whose payload is the data file.
std::optional<Bytes> combinedHeader(const Bytes& movie, const std::string& dataPath, std::uint64_t dataSize,
                                    std::string* reason) {
    auto boxes = boxesOf(movie.data(), movie.size());
    if (!boxes) {
        if (reason) *reason = "The movie's boxes are damaged";
        return std::nullopt;
    }
    Bytes leading;
    const Box* moov = nullptr;
    for (const Box& box : *boxes) {
        if (box.type == "moov") {
            if (moov) {
                if (reason) *reason = "The movie has two movie boxes";
                return std::nullopt;
            }
            // Points into the list of boxes, which is not changed after this, so the pointer stays
            // valid for both passes below.
            moov = &box;
        } else if (box.type == "ftyp") {
            // Of the boxes beside the movie box only ftyp is carried over. It goes in front of the
            // movie box even if it followed it in the file.
            leading.insert(leading.end(), box.whole, box.whole + box.wholeSize);
        }
    }
    if (!moov) {
        if (reason) *reason = "The movie has no movie box";
        return std::nullopt;
    }
    constexpr std::size_t kMediaDataHeader = 16;
    // The movie box's size does not depend on the shift (offsets are always written 64-bit).
    MovieRewriter sizing(dataPath, 0);
    auto sized = sizing.rewrite(*moov, reason);
    if (!sized) return std::nullopt;
    if (sizing.tracks() == 0) {
        if (reason) *reason = "The movie has no track";
        return std::nullopt;
    }
    // A track without a data reference box would otherwise pass unnoticed, as checkedReferences
    // sees only the boxes that are there.
    if (sizing.references() < sizing.tracks()) {
        if (reason) *reason = "The movie's samples lie in a file it may not refer to";
        return std::nullopt;
    }
    // With 16 bytes of ftyp, a movie box of 200 and the 16-byte media-data header, the data file
    // starts at 232, and a chunk at offset 100 moves to 332.
    const std::uint64_t shift = leading.size() + sized->size() + kMediaDataHeader;
    MovieRewriter moving(dataPath, shift);
    auto moved = moving.rewrite(*moov, reason);
    if (!moved) return std::nullopt;
    Bytes header = std::move(leading);
    header.insert(header.end(), moved->begin(), moved->end());
    // The size field of 1 announces the 64-bit size written after the type, so a data file over 4
    // GB fits. These 16 bytes are the ones counted in the shift, which therefore equals the
    // finished header's size.
    appendU32(header, 1);
    header.insert(header.end(), {'m', 'd', 'a', 't'});
    appendU64(header, kMediaDataHeader + dataSize);
    return header;
}

}  // namespace

std::unique_ptr<DataReferencedMovieReader> DataReferencedMovieReader::open(const std::string& moviePath,
                                                                           const std::string& dataPath,
                                                                           std::string* reason) {
    std::error_code error;
    const auto movieSize = std::filesystem::file_size(moviePath, error);
    if (error || movieSize > kMovieSizeLimit) {
        if (reason) *reason = "The movie cannot be read";
        return nullptr;
    }
    std::ifstream file(moviePath, std::ios::binary);
    const Bytes movie((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that could not be opened shows up here, as a stream that has failed without reaching
    // its end.
    if (!file.good() && !file.eof()) {
        if (reason) *reason = "The movie cannot be read";
        return nullptr;
    }
    const int dataFile = ::open(normalPath(dataPath).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    // Only a regular file will do: its size goes into the header, and it is read at arbitrary
    // positions.
    if (dataFile < 0 || fstat(dataFile, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (dataFile >= 0) ::close(dataFile);
        if (reason) *reason = "The file the movie refers to cannot be read";
        return nullptr;
    }
    auto header = combinedHeader(movie, normalPath(dataPath), static_cast<std::uint64_t>(status.st_size), reason);
    if (!header) {
        ::close(dataFile);
        return nullptr;
    }
    // From here the reader owns the descriptor, so the failure path below does not close it; the
    // reader's destructor does.
    std::unique_ptr<DataReferencedMovieReader> reader(new DataReferencedMovieReader(std::move(*header), dataFile));
    if (!reader->io_) {
        if (reason) *reason = "Out of memory";
        return nullptr;
    }
    return reader;
}

DataReferencedMovieReader::DataReferencedMovieReader(std::vector<std::uint8_t> header, int dataFile)
    : header_(std::move(header)), dataFile_(dataFile) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIOBufferSize));
    if (!buffer) return;
    // The 0 and the null write callback make the context read-only. It keeps `this` as its opaque
    // pointer, so the reader has to stay at one address.
    io_ = avio_alloc_context(buffer, kIOBufferSize, 0, this, readPacket, nullptr, seek);
    if (!io_) av_free(buffer);
}

DataReferencedMovieReader::~DataReferencedMovieReader() {
    if (io_) {
        // libavformat may have replaced the buffer given at construction, so the context's current
        // one is freed, and before the context, which does not free it itself.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (dataFile_ >= 0) ::close(dataFile_);
}

std::int64_t DataReferencedMovieReader::totalSize() const {
    struct stat status {};
    const std::int64_t dataSize = fstat(dataFile_, &status) == 0 ? status.st_size : 0;
    return static_cast<std::int64_t>(header_.size()) + dataSize;
}

int DataReferencedMovieReader::readPacket(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<DataReferencedMovieReader*>(opaque);
    const auto headerSize = static_cast<std::int64_t>(self->header_.size());
    // A read that meets the end of the header stops there: at position 990 of a 1000-byte header
    // it returns 10 bytes, and the next call starts at byte 0 of the data file.
    if (self->position_ < headerSize) {
        const auto count = static_cast<int>(std::min<std::int64_t>(size, headerSize - self->position_));
        std::memcpy(buffer, self->header_.data() + self->position_, static_cast<std::size_t>(count));
        self->position_ += count;
        return count;
    }
    // pread takes the offset with each call, so position_ alone says where reading goes on.
    const ssize_t count = pread(self->dataFile_, buffer, static_cast<std::size_t>(size), self->position_ - headerSize);
    if (count < 0) return AVERROR(errno);
    // libavformat expects the end of the stream as AVERROR_EOF, not as a count of 0.
    if (count == 0) return AVERROR_EOF;
    self->position_ += count;
    return static_cast<int>(count);
}

std::int64_t DataReferencedMovieReader::seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<DataReferencedMovieReader*>(opaque);
    // AVSEEK_FORCE is a flag that may be added to any mode, so it is removed before the modes are
    // compared. AVSEEK_SIZE asks for the size and leaves the position alone.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return self->totalSize();
    std::int64_t target = offset;
    if (whence == SEEK_CUR) target = self->position_ + offset;
    else if (whence == SEEK_END) target = self->totalSize() + offset;
    else if (whence != SEEK_SET) return AVERROR(EINVAL);
    if (target < 0) return AVERROR(EINVAL);
    // A target past the end is accepted; the next read there reports the end of the stream.
    self->position_ = target;
    return target;
}
