/*
 * Turns an AudioSpecificConfig into the three values an ADTS header needs, and packs those values
 * with a frame's size into the 7 header bytes. Parsing shares one bit reader that only moves
 * forward, so the fields must be read in bitstream order. A failed read ends the parse with no
 * header and a reason for the caller.
 */
#include "app/HLSProxy/KZADTSHeader.h"

namespace {

// MSB-first bit reader that reports reads past the end instead of making bits up.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), bits_(size * 8) {}
    // Checks the whole field before touching anything, so a failed read leaves both the position
    // and `value` as they were.
    bool read(int count, std::uint32_t& value) {
        if (position_ + static_cast<std::size_t>(count) > bits_) return false;
        value = 0;
        // Bit 0 is the top bit of a byte: at position 5 the shift is 7 - 5 = 2.
        for (int i = 0; i < count; ++i, ++position_)
            value = (value << 1) | ((data_[position_ / 8] >> (7 - position_ % 8)) & 1u);
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t bits_;
    std::size_t position_ = 0;
};

// The value 31 is an escape, with the type in the next 6 bits: 31 followed by 1 gives 33. Escaped
// types therefore run from 32 to 95.
bool readObjectType(BitReader& bits, std::uint32_t& type) {
    if (!bits.read(5, type)) return false;
    if (type != 31) return true;
    std::uint32_t escape = 0;
    if (!bits.read(6, escape)) return false;
    type = 32 + escape;
    return true;
}

// False with `error` untouched means the bits ran out. The refusals below set their own reason,
// which `fail` in the caller keeps because it only fills an empty string.
bool readSamplingIndex(BitReader& bits, std::uint32_t& index, std::string* error) {
    if (!bits.read(4, index)) return false;
    if (index == 15) {
        if (error) *error = "AudioSpecificConfig with an explicit sampling frequency";
        return false;
    }
    if (index > 12) {
        if (error) *error = "AudioSpecificConfig with a reserved sampling frequency index";
        return false;
    }
    return true;
}

}  // namespace

// For example, 0x12 0x10 splits into 00010, 0100 and 0010: object type 2, sampling index 4 and 2
// channels, which gives profile 1.
std::optional<KZADTSHeader> KZADTSHeader::fromAudioSpecificConfig(const std::uint8_t* config, std::size_t size,
                                                                  std::string* error) {
    const auto fail = [&](const char* reason) -> std::optional<KZADTSHeader> {
        if (error && error->empty()) *error = reason;
        return std::nullopt;
    };
    if (!config || size < 2) return fail("AudioSpecificConfig too short");
    BitReader bits(config, size);
    std::uint32_t objectType = 0, samplingIndex = 0, channels = 0;
    if (!readObjectType(bits, objectType)) return fail("AudioSpecificConfig too short");
    if (!readSamplingIndex(bits, samplingIndex, error)) return fail("AudioSpecificConfig too short");
    if (!bits.read(4, channels)) return fail("AudioSpecificConfig too short");
    // Explicitly signalled SBR or PS: the header describes the core that follows.
    if (objectType == 5 || objectType == 29) {
        // Read only to step over it; the header keeps the first sampling index. The object type is
        // then overwritten with the core's, which must pass the range check below.
        std::uint32_t extensionIndex = 0;
        if (!readSamplingIndex(bits, extensionIndex, error)) return fail("AudioSpecificConfig too short");
        if (!readObjectType(bits, objectType)) return fail("AudioSpecificConfig too short");
    }
    // The header's profile field has two bits, so types 1 to 4 become 0 to 3.
    if (objectType < 1 || objectType > 4) return fail("AAC object type not expressible in ADTS");
    if (channels == 0 || channels > 7) return fail("AAC channel configuration not expressible in ADTS");
    KZADTSHeader header;
    header.profile = static_cast<int>(objectType) - 1;
    header.samplingIndex = static_cast<int>(samplingIndex);
    header.channelConfiguration = static_cast<int>(channels);
    return header;
}

// The length field counts the header too. With the default members, a payload of 100 gives length
// 107 and the bytes ff f1 50 80 0d 7f fc. Above kMaxPayload the length no longer fits its 13 bits
// and the masks would cut it.
std::array<std::uint8_t, KZADTSHeader::kSize> KZADTSHeader::headerForPayload(std::size_t payloadSize) const {
    const std::uint32_t length = static_cast<std::uint32_t>(payloadSize + kSize);
    const std::uint32_t fullness = 0x7ff;  // variable bit rate
    return {0xff,
            0xf1,  // MPEG-4, layer 0, no CRC
            static_cast<std::uint8_t>((profile << 6) | (samplingIndex << 2) | ((channelConfiguration >> 2) & 1)),
            static_cast<std::uint8_t>(((channelConfiguration & 3) << 6) | ((length >> 11) & 3)),
            static_cast<std::uint8_t>((length >> 3) & 0xff),
            static_cast<std::uint8_t>(((length & 7) << 5) | (fullness >> 6)),
            static_cast<std::uint8_t>(((fullness & 0x3f) << 2))};  // one raw data block
}
