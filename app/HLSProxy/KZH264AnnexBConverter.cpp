/*
 * Opening turns the avcC into one ready-made block of parameter sets behind start codes; each
 * conversion then walks a packet's NAL units and puts that block before an IDR slice that needs
 * it. A successful open has to come first, because it supplies the length size that splits
 * packets. Failures return false, with the reason stored if the caller passed a string.
 */
#include "app/HLSProxy/KZH264AnnexBConverter.h"

namespace {

constexpr std::uint8_t kStartCode[] = {0, 0, 0, 1};

bool fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return false;
}

}  // namespace

bool KZH264AnnexBConverter::open(const std::uint8_t* avcC, std::size_t size, std::string* error) {
    state_ = KZH264AnnexBState{};
    parameterSets_.clear();
    if (!avcC || size < 7) return fail(error, "avcC too short");
    if (avcC[0] != 1) return fail(error, "avcC of an unknown version");
    // The low two bits hold the size minus one: 0xFF gives 4 bytes, 0xFD gives 2.
    const std::uint8_t lengthSize = (avcC[4] & 3) + 1;
    if (lengthSize == 3) return fail(error, "avcC with a NAL length size of 3");
    std::size_t at = 5;
    std::vector<std::uint8_t> sets;
    // The first pass reads sequence sets, whose count shares its byte with reserved bits (0xE1
    // means one); the second reads picture sets, counted by a whole byte.
    for (int kind = 0; kind < 2; ++kind) {
        if (at >= size) return fail(error, "avcC too short");
        const unsigned count = kind == 0 ? (avcC[at] & 0x1f) : avcC[at];
        ++at;
        for (unsigned i = 0; i < count; ++i) {
            // The subtraction cannot wrap, since at never passes size.
            if (size - at < 2) return fail(error, "avcC parameter set length past its end");
            const std::size_t length = (std::size_t{avcC[at]} << 8) | avcC[at + 1];
            at += 2;
            if (length == 0 || size - at < length) return fail(error, "avcC parameter set length past its end");
            sets.insert(sets.end(), std::begin(kStartCode), std::end(kStartCode));
            sets.insert(sets.end(), avcC + at, avcC + at + length);
            at += length;
        }
    }
    // Stored only after the whole avcC has parsed, so a failed open leaves the converter unopened
    // and without sets.
    parameterSets_ = std::move(sets);
    state_.lengthSize = lengthSize;
    state_.extradataParsed = true;
    return true;
}

bool KZH264AnnexBConverter::convert(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                                    std::string* error) {
    out.clear();
    if (!state_.extradataParsed) return fail(error, "H.264 converter without an avcC");
    if (!data && size) return fail(error, "H.264 packet without data");
    bool sawSPS = false, sawPPS = false, insertedSets = false;
    std::size_t at = 0;
    while (at < size) {
        if (size - at < state_.lengthSize) return fail(error, "H.264 NAL length past the packet's end");
        std::size_t length = 0;
        // Big-endian: with a length size of 4, bytes 00 00 01 02 give 258.
        for (std::uint8_t i = 0; i < state_.lengthSize; ++i) length = (length << 8) | data[at + i];
        at += state_.lengthSize;
        // On failure, out may already hold earlier NAL units of this packet, so the return value
        // decides whether it is usable.
        if (length == 0 || size - at < length) return fail(error, "H.264 NAL length past the packet's end");
        const std::uint8_t type = data[at] & 0x1f;
        // Only sets placed before the IDR slice count, and one kind alone is not enough: the whole
        // avcC block still goes in.
        if (type == 7) sawSPS = true;
        if (type == 8) sawPPS = true;
        // An IDR picture whose access unit brought no parameter sets of its own gets the avcC's, once.
        if (type == 5 && !insertedSets && !(sawSPS && sawPPS)) {
            out.insert(out.end(), parameterSets_.begin(), parameterSets_.end());
            insertedSets = true;
        }
        if (type == 5) state_.firstIDRSeen = true;
        out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
        out.insert(out.end(), data + at, data + at + length);
        at += length;
    }
    return true;
}
