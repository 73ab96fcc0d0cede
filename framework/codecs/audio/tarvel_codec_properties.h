// The Tarvel flavour table: 34 flavours over 31 coding modes, and the flavour properties the
// codec entries answer (names, rates, sizes, the initialisation records of property 18).
#pragma once

#include <cstdint>

inline constexpr uint16_t kTarvelFlavorCount = 34;

// The format record of properties 2 and 3.
#pragma pack(push, 1)
struct TarvelFormatRecord {
    uint16_t formatTag;
    uint32_t sampleRate;
    uint16_t bitsPerSample;
    uint16_t channels;
};
#pragma pack(pop)
static_assert(sizeof(TarvelFormatRecord) == 10);

class CTarvelCodecProperties {
public:
    static constexpr int kModeCount = 31;
    struct Mode {
        int samples;  // per frame per channel
        int channels;
        int regions;
        int frameBits;
        int sampleRate;
        int cplStart;
        int cplBits;
    };
    struct Unit {
        uint32_t channelMask;
        int mode;
    };
    struct Flavor {
        const char* name;
        int units;
        Unit unit[4];
        uint32_t framesPerBlock;
        uint32_t interleaveFactor;
        uint32_t bandwidth;
        const char* family;
        int description;
    };

    static const Mode parms[kModeCount];
    static const uint32_t mContentType;

    static const Flavor* FlavorRow(uint16_t unFlavor);
    // The initialisation record version of a flavour.
    static uint32_t OpaqueVersion(uint16_t unFlavor);

    // The value of a property and its size; null with size 0 for a flavour above 33, a
    // property above 20 or one the flavour does not have.
    const void* GetProperty(uint16_t unFlavor, uint16_t unProperty, uint32_t* pSize);

private:
    uint32_t m_ulNumber = 0;
    TarvelFormatRecord m_format = {};
    uint8_t m_opaque[80] = {};
};
