/*
 * Walks the nested boxes of an MP4 held in memory down to its one track's data reference and
 * reports where the location text lies. BoxReader turns a range into boxes, firstChild picks one
 * by type, and that box's payload becomes the range of the next step. The result is a position in
 * the buffer, not a copy of the text, so a caller can also write at that place in the file.
 */
#include "app/MediaPlayer/KZPlaybackPreparatorDataReference.h"

#include <cstring>

namespace {

struct Range {
    // Half-open, and counted from the start of the whole buffer, not from the enclosing box.
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct DataReferenceBox {
    char type[4] = {};
    Range payload;
};

std::uint32_t readBE32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

// The boxes one after another in a range; stops at the first that does not fit.
class BoxReader {
public:
    BoxReader(const std::uint8_t* bytes, Range range) : bytes_(bytes), at_(range.begin), end_(range.end) {}

    std::optional<DataReferenceBox> next() {
        // at_ never passes end_, so this subtraction cannot wrap.
        if (end_ - at_ < 8) return std::nullopt;
        const std::uint8_t* p = bytes_ + at_;
        std::uint64_t size = readBE32(p);
        std::size_t header = 8;
        // Size 1 means a 64-bit size follows the type; size 0 means the box runs to the end of the
        // range.
        if (size == 1) {
            if (end_ - at_ < 16) return std::nullopt;
            size = (static_cast<std::uint64_t>(readBE32(p + 8)) << 32) | readBE32(p + 12);
            header = 16;
        } else if (size == 0) {
            size = end_ - at_;
        }
        // A size below the header would make the payload end before it begins. Comparing with the
        // bytes left avoids an overflowing sum: with 20 left, 24 is refused, while 8 gives an
        // empty payload.
        if (size < header || size > end_ - at_) return std::nullopt;
        DataReferenceBox box;
        std::memcpy(box.type, p + 4, 4);
        box.payload = {at_ + header, at_ + static_cast<std::size_t>(size)};
        at_ += static_cast<std::size_t>(size);
        return box;
    }

private:
    const std::uint8_t* bytes_;
    std::size_t at_;
    std::size_t end_;
};

bool isType(const DataReferenceBox& box, const char* type) {
    return std::memcmp(box.type, type, 4) == 0;
}

std::optional<DataReferenceBox> firstChild(const std::uint8_t* bytes, Range range, const char* type) {
    BoxReader reader(bytes, range);
    while (auto box = reader.next()) {
        if (isType(*box, type)) return box;
    }
    return std::nullopt;
}

}  // namespace

std::optional<KZMP4DataReferenceLocation> KZMP4TrackDataReferenceLocation(const std::uint8_t* bytes, std::size_t size) {
    if (!bytes) return std::nullopt;
    const auto moov = firstChild(bytes, {0, size}, "moov");
    if (!moov) return std::nullopt;
    std::optional<DataReferenceBox> trak;
    BoxReader tracks(bytes, moov->payload);
    while (auto box = tracks.next()) {
        if (!isType(*box, "trak")) continue;
        // The search goes on after the first track just to notice a second one.
        if (trak) return std::nullopt;
        trak = box;
    }
    if (!trak) return std::nullopt;
    std::optional<DataReferenceBox> box = trak;
    for (const char* type : {"mdia", "minf", "dinf", "dref"}) {
        box = firstChild(bytes, box->payload, type);
        if (!box) return std::nullopt;
    }
    // dref: version and flags, entry count, then the entries.
    const Range dref = box->payload;
    if (dref.end - dref.begin < 8 || readBE32(bytes + dref.begin + 4) == 0) return std::nullopt;
    BoxReader entries(bytes, {dref.begin + 8, dref.end});
    const auto entry = entries.next();
    if (!entry || !isType(*entry, "url ")) return std::nullopt;
    const Range url = entry->payload;
    // Flag 1 marks the media data as being in the movie's own file: then there is no location.
    if (url.end - url.begin < 4 || (readBE32(bytes + url.begin) & 1) != 0) return std::nullopt;
    const std::size_t text = url.begin + 4;
    const void* nul = std::memchr(bytes + text, 0, url.end - text);
    // Without a NUL the text runs to the payload's end.
    const std::size_t length = nul ? static_cast<const std::uint8_t*>(nul) - (bytes + text) : url.end - text;
    if (length == 0) return std::nullopt;
    return KZMP4DataReferenceLocation{text, length};
}
