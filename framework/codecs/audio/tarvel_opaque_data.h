// One record of the Tarvel initialisation data (big-endian, one record per decoder unit, back to
// back): 8 bytes for versions 0x01000001 and 0x01000002, 16 for 0x01000003, 20 for 0x02000000.
#pragma once

#include <cstdint>

struct TarvelOpaqueData {
    static constexpr uint32_t kVersionOld1 = 0x01000001;
    static constexpr uint32_t kVersionOld2 = 0x01000002;
    static constexpr uint32_t kVersionJoint = 0x01000003;
    static constexpr uint32_t kVersionMultichannel = 0x02000000;

    uint32_t version = 0;
    uint16_t samples = 0;  // samples per frame times the unit's channels
    uint16_t regions = 0;
    uint32_t delay = 0;
    uint16_t cplStart = 0;
    uint16_t cplBits = 0;
    uint32_t channelMask = 0;

    // The length of a record of this version (8 for a version outside the table).
    static uint32_t RecordSize(uint32_t ulVersion);
    // Reads the record at p (no further than end) and returns the position behind it; null for
    // an empty input or a record that runs past end.
    const uint8_t* unpack(const uint8_t* p, const uint8_t* end);
};
