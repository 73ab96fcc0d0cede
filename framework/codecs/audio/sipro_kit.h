// The ACELP speech decoder kit the "sipr" codec drives: a decoder object that takes a flavour,
// is initialised, decodes blocks of frames (one loss bit per frame, set when it arrived) and
// frees its state. Its decoder is FFmpeg's ACELP decoder; lost frames give silence. Results
// are statuses whose low 16 bits are 0 on success. Tests may make other decoders in its place.
#pragma once

#include <cstdint>
#include <memory>

class CFFmpegAudioDecoder;

class CSiproDecoder {
public:
    static constexpr uint32_t kFailed = 1;

    CSiproDecoder();
    virtual ~CSiproDecoder();
    CSiproDecoder(const CSiproDecoder&) = delete;
    CSiproDecoder& operator=(const CSiproDecoder&) = delete;

    // Flavours 0 to 3; until one is set, flavour 0.
    virtual uint32_t mSetFlavor(uint16_t unFlavor);
    virtual uint32_t mInitDecoder();
    // Decodes the whole frames of the input into at most ulOutCapacity bytes.
    virtual uint32_t mDecode(const uint8_t* pIn, uint32_t ulInBytes, uint8_t* pOut, uint32_t ulOutCapacity,
                             uint32_t* pOutBytes, uint32_t ulLossBits);
    virtual uint32_t mFreeDecoder();

private:
    uint16_t m_flavor = 0;
    std::unique_ptr<CFFmpegAudioDecoder> m_pDecoder;
};

// The decoder of a new speech codec; tests put a maker of their own in place (null restores it).
using SiproDecoderMaker = CSiproDecoder* (*)();
CSiproDecoder* MakeSiproDecoder();
void SetSiproDecoderMakerForTesting(SiproDecoderMaker maker);
