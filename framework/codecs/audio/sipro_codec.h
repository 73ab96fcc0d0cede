// The ACELP speech codec behind the codec table's "sipr" row: the process-wide flavour table and
// the codec that owns the speech kit's decoder.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/codecs/audio/codec_entries.h"
#include "framework/codecs/audio/sipro_kit.h"

inline constexpr uint16_t kSiprFlavorCount = 4;

class CSiprProp {
public:
    struct Flavor {
        const char* name;
        uint32_t sampleRate;
        uint32_t blockBytes;
        uint32_t bitRate;
        uint32_t bandwidth;
        uint32_t samplesPerBlock;
        uint32_t bitsPerFrame;
        const char* family;
        const char* description;
    };
    static CSiprProp& Instance();
    static const Flavor* FlavorRow(uint16_t unFlavor);

    // The value of a property and its size; null with size 0 for a flavour above 3 or a property
    // the flavours do not have. The answer stays valid until the next request.
    const void* GetProperty(uint16_t unFlavor, uint16_t unProperty, uint32_t* pSize);

private:
    std::vector<uint8_t> m_answer;
};

class CSiproCodec {
public:
    // The kit's decoder, made on first use; null when it cannot be made.
    CSiproDecoder* Decoder();
    CSiproDecoder* ExistingDecoder() const { return m_pDecoder.get(); }

private:
    std::unique_ptr<CSiproDecoder> m_pDecoder;
};

// The nine entries of the "sipr" row.
const EWCodecEntries& SiprCodecEntries();
