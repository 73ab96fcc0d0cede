/*
 * Walks a buffer from start code to start code by the lengths in its headers, and loads the files
 * to be walked.
 */
#include "tests/support/pes_splitter.h"

#include <fstream>
#include <iterator>

std::vector<PesPacket> splitProgramStream(const std::vector<uint8_t>& bytes)
{
    std::vector<PesPacket> packets;
    size_t at = 0;
    // One to three bytes left at the end are too short for a start code and are ignored.
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0 || bytes[at + 1] != 0 || bytes[at + 2] != 1)
            return {};
        const uint8_t code = bytes[at + 3];
        if (code == 0xB9)  // program end
            break;
        if (code == 0xBA) {  // pack header: 14 bytes and its stuffing
            if (at + 14 > bytes.size())
                return {};
            // A byte of 0xFA at offset 13 has low bits 2, so the pack takes 16 bytes.
            at += 14 + (bytes[at + 13] & 0x07);
            continue;
        }
        if (at + 6 > bytes.size())
            return {};
        // The length field counts what follows it: 0x07 0xEC is 2028, so the packet is 2034 bytes.
        const size_t size = 6 + ((size_t{bytes[at + 4]} << 8) | bytes[at + 5]);
        if (at + size > bytes.size())
            return {};
        if ((code & 0xE0) == 0xC0 || (code & 0xF0) == 0xE0)
            packets.push_back({code, std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                          bytes.begin() + static_cast<std::ptrdiff_t>(at + size))});
        at += size;
    }
    return packets;
}

std::vector<uint8_t> readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
