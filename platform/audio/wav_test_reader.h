/*
 * Loads the whole file into memory, checks the outer RIFF header, then walks the chunks one after
 * another and copies out the format, fact and data fields. Other chunks are skipped. A result
 * needs both a format and a data chunk; the fact chunk stays optional.
 */
#pragma once

// Reads back the WAV files the sinks write, for tests: the header fields and the sample data.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

struct WavContents {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t byteRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::optional<std::uint32_t> factFrames;
    std::vector<unsigned char> data;

    // A partial frame at the end is not counted: 10 bytes with a block size of 4 are 2 frames. A
    // zero block size gives 0 instead of a division by zero.
    std::size_t frames() const { return blockAlign ? data.size() / blockAlign : 0; }
    // The caller picks a T that matches the format tag and bit depth, as neither is checked here.
    // Bytes are copied in host order, and leftovers smaller than a T are dropped.
    template <typename T>
    std::vector<T> samples() const {
        std::vector<T> out(data.size() / sizeof(T));
        std::memcpy(out.data(), data.data(), out.size() * sizeof(T));
        return out;
    }
};

// The top byte is widened to unsigned first, because shifting a value of 128 or more by 24 would
// overflow a signed int.
inline std::uint32_t wavRead32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint16_t wavRead16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Nothing when the file is not a well-formed RIFF/WAVE file whose RIFF size matches the file and
// whose chunks (each padded to an even size) fill it exactly.
inline std::optional<WavContents> readWavFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened yields no bytes and ends here; the length test comes first so
    // the comparisons stay within the buffer.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    // The stored size excludes the first 8 bytes, so a 48-byte file must say 40.
    if (wavRead32(bytes.data() + 4) + 8ull != bytes.size()) return std::nullopt;
    WavContents wav;
    bool sawFormat = false, sawData = false;
    std::size_t at = 12;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8) return std::nullopt;
        const std::uint32_t size = wavRead32(bytes.data() + at + 4);
        const std::size_t padded = size + (size % 2);
        if (bytes.size() - at - 8 < padded) return std::nullopt;
        const unsigned char* body = bytes.data() + at + 8;
        // A format chunk under 16 bytes is skipped like an unknown one, which leaves the file
        // without a format.
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            wav.formatTag = wavRead16(body);
            wav.channels = wavRead16(body + 2);
            wav.sampleRate = wavRead32(body + 4);
            wav.byteRate = wavRead32(body + 8);
            wav.blockAlign = wavRead16(body + 12);
            wav.bitsPerSample = wavRead16(body + 14);
            sawFormat = true;
        } else if (std::memcmp(bytes.data() + at, "fact", 4) == 0 && size >= 4) {
            wav.factFrames = wavRead32(body);
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            wav.data.assign(body, body + size);
            sawData = true;
        }
        at += 8 + padded;
    }
    if (!sawFormat || !sawData) return std::nullopt;
    return wav;
}
