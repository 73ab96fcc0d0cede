// The AMR and AMR-WB frame tables: speech bits per frame type, the largest frame and the frame
// duration, and the storage form's frame sizes.
#pragma once

#include <cstdint>

enum AMRFlavor : uint32_t { AMR_NARROW_BAND = 0, AMR_WIDE_BAND = 1 };

class CAMRFrameInfo {
public:
    static constexpr uint32_t kInvalid = 0xFFFFFFFFu;

    // Speech bits by flavour and frame type; kInvalid for a type without frames.
    static const uint32_t zm_frameBits[2][16];
    static const uint32_t zm_maxFrameBits[2];
    static constexpr uint32_t zm_frameDuration = 20;  // ms

    // Bytes of a frame in the storage form (header byte and speech bytes); the header byte alone
    // for an invalid type.
    static uint32_t StorageFrameSize(uint32_t ulFlavor, uint32_t ulType)
    {
        const uint32_t bits = zm_frameBits[ulFlavor & 1][ulType & 15];
        return bits == kInvalid ? 1 : (bits + 7) / 8 + 1;
    }
};
