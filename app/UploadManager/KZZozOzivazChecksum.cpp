#include "app/UploadManager/KZZozOzivazChecksum.h"

#include <emmintrin.h>

#include <bit>
#include <cstring>

namespace {

std::uint32_t keyOfWord(std::uint64_t word) {
    return static_cast<std::uint32_t>(word) * 0x01010101u;
}

// A byte at position q adds (byte XOR key byte) in its place within word q / 4.
std::uint32_t bytePart(std::uint8_t byte, std::uint64_t position) {
    const unsigned shift = 8 * static_cast<unsigned>(position % 4);
    const std::uint8_t keyByte = static_cast<std::uint8_t>(keyOfWord(position / 4) >> shift);
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(byte ^ keyByte)) << shift;
}

constexpr std::uint32_t kKeyStep = 0x01010101u;

// The part of `count` whole little-endian words from word index `word` on, four words a step: the
// keys of neighbouring words differ by one key step (modulo 2^32), so four keys advance together.
std::uint32_t wordsPart(const std::uint8_t* bytes, std::size_t count, std::uint64_t word) {
    const std::uint32_t key = keyOfWord(word);
    __m128i keys = _mm_set_epi32(static_cast<int>(key + 3 * kKeyStep), static_cast<int>(key + 2 * kKeyStep),
                                 static_cast<int>(key + kKeyStep), static_cast<int>(key));
    const __m128i step = _mm_set1_epi32(static_cast<int>(4 * kKeyStep));
    __m128i sums = _mm_setzero_si128();
    std::size_t n = 0;
    for (; n + 4 <= count; n += 4) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 4 * n));
        sums = _mm_add_epi32(sums, _mm_xor_si128(words, keys));
        keys = _mm_add_epi32(keys, step);
    }
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
    std::uint32_t sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    for (; n < count; ++n) {
        std::uint32_t value;
        std::memcpy(&value, bytes + 4 * n, 4);
        sum += value ^ keyOfWord(word + n);
    }
    return sum;
}

}  // namespace

std::uint32_t KZZozOzivazChecksumPart(const std::uint8_t* bytes, std::size_t length, std::uint64_t position) {
    std::uint32_t sum = 0;
    std::size_t i = 0;
    // Bytes before the first whole word, one by one.
    for (; i < length && (position + i) % 4 != 0; ++i) sum += bytePart(bytes[i], position + i);
    // Whole words: the bytes of one word never carry into each other, so a word adds as one value.
    static_assert(std::endian::native == std::endian::little, "the words are summed as they lie in memory");
    const std::size_t words = (length - i) / 4;
    sum += wordsPart(bytes + i, words, (position + i) / 4);
    i += 4 * words;
    for (; i < length; ++i) sum += bytePart(bytes[i], position + i);
    return sum;
}

std::uint32_t KZZozOzivazChecksumPadding(std::uint64_t fileLength) {
    std::uint32_t sum = 0;
    for (std::uint64_t position = fileLength; position % 4 != 0; ++position) sum += bytePart(0, position);
    return sum;
}

std::uint32_t KZZozOzivazChecksum(const NSData& bytes) {
    return KZZozOzivazChecksumPart(bytes.data(), bytes.size(), 0) + KZZozOzivazChecksumPadding(bytes.size());
}
