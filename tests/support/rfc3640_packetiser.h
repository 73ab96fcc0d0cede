// Builds mpeg4-generic (RFC 3640) payloads for tests: an AU header section with the chosen
// field widths, an optional auxiliary section, then the access units' bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rfc3640Layout {
    int sizeLength = 13;
    int indexLength = 3;
    int indexDeltaLength = 3;
    int ctsDeltaLength = 0;
    int dtsDeltaLength = 0;
    int auxDataSizeLength = 0;
};

struct Rfc3640Unit {
    std::vector<uint8_t> bytes;
    // The AU-size written; 0: the bytes' size (a fragment states the whole unit's size).
    uint32_t statedSize = 0;
    // AU-Index for the first unit, AU-Index-delta for the others.
    uint32_t indexField = 0;
    bool hasCtsDelta = false;
    uint32_t ctsDelta = 0;
    bool hasDtsDelta = false;
    int32_t dtsDelta = 0;
};

// One payload carrying the units; auxBits of zero auxiliary data when the layout has its size.
std::vector<uint8_t> rfc3640Payload(const std::vector<Rfc3640Unit>& units, const Rfc3640Layout& layout,
                                    uint32_t auxBits = 0);
// The fmtp parameter text of the layout (no "config", "mode" or "profile-level-id").
std::string rfc3640Parameters(const Rfc3640Layout& layout);
