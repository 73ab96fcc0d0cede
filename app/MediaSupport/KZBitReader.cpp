/*
 * Walks a byte buffer bit by bit behind one position and one sticky overrun flag, through which
 * every failure is reported. Exp-Golomb reading builds on the plain bit reads and inherits their
 * bounds check.
 */
#include "app/MediaSupport/KZBitReader.h"

std::uint32_t KZBitReader::readBits(unsigned count) {
    if (count == 0) return 0;
    // The position never exceeds the size, so the subtraction cannot wrap. A read that does not
    // fit takes nothing and moves to the end.
    if (count > 32 || overrun_ || sizeInBits_ - position_ < count) {
        overrun_ = true;
        position_ = sizeInBits_;
        return 0;
    }
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i, ++position_) {
        const unsigned bit = (data_[position_ / 8] >> (7 - position_ % 8)) & 1u;
        value = (value << 1) | bit;
    }
    return value;
}

std::uint32_t KZBitReader::peekBits(unsigned count) const {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count && i < 32; ++i) {
        const std::size_t at = position_ + i;
        const unsigned bit = !overrun_ && at < sizeInBits_ ? (data_[at / 8] >> (7 - at % 8)) & 1u : 0;
        value = (value << 1) | bit;
    }
    return value;
}

void KZBitReader::skipBits(std::size_t count) {
    if (overrun_ || sizeInBits_ - position_ < count) {
        overrun_ = true;
        position_ = sizeInBits_;
        return;
    }
    position_ += count;
}

std::uint32_t KZBitReader::readUnsignedExpGolomb() {
    unsigned leadingZeros = 0;
    while (!overrun_ && !readBit()) {
        if (++leadingZeros > 31) {
            overrun_ = true;
            position_ = sizeInBits_;
        }
    }
    if (overrun_) return 0;
    // Bits 00111 have two leading zeros and the suffix 11, giving 4 - 1 + 3 = 6.
    const std::uint64_t value = (std::uint64_t{1} << leadingZeros) - 1 + readBits(leadingZeros);
    return overrun_ ? 0 : static_cast<std::uint32_t>(value);
}

std::int32_t KZBitReader::readSignedExpGolomb() {
    const std::uint32_t code = readUnsignedExpGolomb();
    // Odd codes are positive and even ones negative: 5 gives 3, and 6 gives -3.
    const auto magnitude = static_cast<std::int32_t>((code + 1ull) / 2);
    return (code & 1u) ? magnitude : -magnitude;
}
