/*
 * Computes the kzcs1 sum byte by byte, so a part may start or end inside a 32-bit word. A byte's
 * key and shift depend only on its absolute file position, so parts of any length, taken in any
 * order, add up to the whole.
 */
#include "app/HubServer/KZHubUploadChecksum.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/foundation/home_files.h"

std::uint32_t KZHubUploadChecksumPart(const std::uint8_t* bytes, std::size_t count, std::uint64_t position) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = position + i;
        const std::uint32_t key = static_cast<std::uint32_t>(at / 4) * 0x01010101u;
        const unsigned shift = 8 * static_cast<unsigned>(at % 4);
        const std::uint32_t keyByte = (key >> shift) & 0xFF;
        // XOR never carries between bytes, so adding shifted bytes equals adding words: 0x10 at
        // position 5 has k = 1 and shift 8, and adds 0x11 << 8 = 0x1100.
        sum += static_cast<std::uint32_t>(bytes[i] ^ keyByte) << shift;
    }
    return sum;
}

std::uint32_t KZHubUploadChecksumPadding(std::uint64_t size) {
    const std::uint8_t zeros[3] = {0, 0, 0};
    // Size 5 gives 3 zeros at positions 5 to 7, which add 0x01010100; a multiple of 4 gives none.
    const std::size_t padding = static_cast<std::size_t>((4 - size % 4) % 4);
    return KZHubUploadChecksumPart(zeros, padding, size);
}

std::uint32_t KZHubUploadChecksumOfFileRange(const std::string& path, std::uint64_t from, std::uint64_t to) {
    const int fd = openFileBelowHome(path, O_RDONLY);
    if (fd < 0) return 0;
    std::uint32_t sum = 0;
    std::vector<std::uint8_t> buffer(1 << 16);
    for (std::uint64_t at = from; at < to;) {
        const ssize_t got = ::pread(fd, buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - at)),
                                    static_cast<off_t>(at));
        // A short read only advances `at` by what came; the end of the file ends the sum early.
        if (got <= 0) break;
        sum += KZHubUploadChecksumPart(buffer.data(), static_cast<std::size_t>(got), at);
        at += static_cast<std::uint64_t>(got);
    }
    ::close(fd);
    return sum;
}
