// The Tarvel codec behind the codec table's "tarv" row: the codec handle of its entry set,
// which drives a decoder shim, drops the decoder's start delay and runs the flush frames. The
// key bytes of the frames' scrambling come from the framework preference "TarvelKeyBytes"
// (eight hex digits), read when the codec is given its context; they are never logged.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/codecs/audio/codec_entries.h"
#include "framework/codecs/audio/tarvel_codec_properties.h"
#include "framework/codecs/audio/tarvel_decoder_shims.h"
#include "framework/runtime/unknown.h"

inline constexpr const char* kTarvelKeyBytesPreference = "TarvelKeyBytes";

class CEWTarvel2 {
public:
    CEWTarvel2();
    ~CEWTarvel2();
    CEWTarvel2(const CEWTarvel2&) = delete;
    CEWTarvel2& operator=(const CEWTarvel2&) = delete;

    uint16_t GetNumberOfFlavors2() const { return kTarvelFlavorCount; }
    QZRESULT SetFlavor(uint16_t unFlavor);
    const void* GetProperty(uint16_t unFlavor, uint16_t unProperty, uint32_t* pSize);
    // Reads the key preference through the context; an absent or malformed one keeps the default.
    void SetContext(IUnknown* pContext);
    QZRESULT InitDecoder(const ewdecoder_init_params* pParams);
    QZRESULT Decode(const uint8_t* pIn, uint32_t ulInBytes, uint8_t* pOut, uint32_t ulOutCapacity, uint32_t* pOutBytes,
                    uint32_t ulLossBits);
    QZRESULT SetFlush(uint8_t* pOut, uint32_t ulOutCapacity, uint32_t* pOutBytes);
    QZRESULT FreeDecoder();

    uint16_t Flavor() const { return m_unFlavor; }
    uint32_t SamplesPerFrame() const { return m_ulSamplesPerFrame; }
    uint32_t BytesToDrop() const { return m_ulBytesToDrop; }
    uint32_t DelaySamples() const { return m_ulDelay; }
    CTarvel2DecoderShim* Shim() const { return m_pShim.get(); }

private:
    void DropStartDelay(uint8_t* pOut, uint32_t& ulBytes);

    std::unique_ptr<CTarvel2DecoderShim> m_pShim;
    std::unique_ptr<CTarvelCodecProperties> m_pProperties;
    uint32_t m_ulFrameBytes = 0;
    uint16_t m_unChannels = 0;
    uint32_t m_ulSamplesPerFrame = 0;
    uint32_t m_ulDelay = 0;
    uint32_t m_ulBytesToDrop = 0;
    uint32_t m_ulFlushFrames = 3;
    uint16_t m_unFlavor = 0;
    uint8_t m_key[4] = {};
    std::vector<int16_t> m_frame;
    std::vector<uint8_t> m_silentFrame;
};

// The nine entries of the "tarv" row.
const EWCodecEntries& TarvelCodecEntries();
// Parses eight hex digits into four key bytes; false for any other text.
bool ParseTarvelKeyBytes(const char* pszText, uint8_t key[4]);
