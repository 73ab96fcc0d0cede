// Cuts an MPEG program stream into its PES packets: pack headers, system headers, padding and
// other streams are skipped; video (E0-EF) and audio (C0-DF) packets are kept whole, in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PesPacket {
    uint8_t streamId = 0;
    std::vector<uint8_t> bytes;  // from the start code to the end of the packet
};

// Empty when the bytes are not a program stream or end inside a packet.
std::vector<PesPacket> splitProgramStream(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFileBytes(const std::string& path);
