// AMR and AMR-WB fixtures for tests: storage-form frames of random speech bits, storage files
// (".amr", ".awb"), and RTP payloads (RFC 3267) in both modes, with CRC octets, robust sorting,
// interleaving headers and several channels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AmrTestFrame {
    uint8_t type = 7;
    uint8_t quality = 1;
    // ceil(bits / 8) bytes, the speech bits left-aligned and the rest zero.
    std::vector<uint8_t> speech;
};

struct AmrPayloadLayout {
    bool wideBand = false;
    bool octetAligned = false;
    bool crc = false;
    bool robustSorting = false;
    bool interleaved = false;
    uint8_t ill = 0;
    uint8_t ilp = 0;
    uint8_t cmr = 15;
};

// Speech bits of a frame type (0 for types without speech).
uint32_t amrTestSpeechBits(bool wideBand, uint8_t type);
// A frame of the type with random speech bits from the seed.
AmrTestFrame amrTestFrame(bool wideBand, uint8_t type, uint32_t seed);
// The frame's storage form: header byte, then the speech bytes.
std::vector<uint8_t> amrStorageFrame(const AmrTestFrame& frame);
// The payload of the frames in TOC order (frame blocks of several channels in channel order).
std::vector<uint8_t> amrRtpPayload(const std::vector<AmrTestFrame>& frames, const AmrPayloadLayout& layout);
// A storage file ("#!AMR\n" or "#!AMR-WB\n" and the frames); false when it cannot be written.
bool writeAmrStorageFile(const std::string& path, bool wideBand, const std::vector<AmrTestFrame>& frames);
