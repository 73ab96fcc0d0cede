// The ATRAC3 codec behind the codec table's "atrc" row: its flavour table, and the codec that
// reads the initialisation record, sizes blocks, drops the decoder's start delay and drives the
// ATRAC3 kit frame by frame.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/codecs/audio/codec_entries.h"
#include "framework/codecs/audio/tarvel_codec_properties.h"

inline constexpr uint16_t kTokyoFlavorCount = 13;

class CTokyoProp {
public:
    struct Flavor {
        const char* name;
        uint32_t frameBytes;
        uint32_t bandwidth;
        int description;
    };
    static const Flavor* FlavorRow(uint16_t unFlavor);
    static uint32_t FramesPerBlock(uint32_t ulFrameBytes);
    static uint32_t InterleaveFactor(uint32_t ulFrameBytes);
    static uint32_t BitRate(uint16_t unFlavor);
    static uint16_t CodingMode(uint16_t unFlavor);

    // The value of a property and its size; null with size 0 for a flavour above 12 or a
    // property the flavours do not have. The answer stays valid until the next request.
    const void* GetProperty(uint16_t unFlavor, uint16_t unProperty, uint32_t* pSize);

private:
    std::vector<uint8_t> m_answer;
};

class CTokyoCodec {
public:
    CTokyoCodec() = default;
    ~CTokyoCodec();
    CTokyoCodec(const CTokyoCodec&) = delete;
    CTokyoCodec& operator=(const CTokyoCodec&) = delete;

    uint16_t mGetNumberOfFlavors2() const { return kTokyoFlavorCount; }
    QZRESULT mSetFlavor(uint16_t unFlavor);
    const void* mGetFlavorProperty(uint16_t unFlavor, uint16_t unProperty, uint32_t* pSize)
    {
        return m_properties.GetProperty(unFlavor, unProperty, pSize);
    }
    QZRESULT mInitDecoder(const ewdecoder_init_params* pParams);
    QZRESULT mDecode(const uint8_t* pIn, uint32_t ulInBytes, uint8_t* pOut, uint32_t ulOutCapacity,
                     uint32_t* pOutBytes, uint32_t ulLossBits);
    QZRESULT SetFlush(uint8_t* pOut, uint32_t ulOutCapacity, uint32_t* pOutBytes);
    QZRESULT mFreeDecoder();

    uint32_t BytesToDrop() const { return m_ulBytesToDrop; }

private:
    void DropStartDelay(uint8_t* pOut, uint32_t& ulBytes);
    uint32_t FrameOutputBytes() const { return m_ulFramesPerBlock ? m_ulSamplesPerBlock / m_ulFramesPerBlock * 2 : 0; }

    uint16_t m_unFlavor = 0;
    uint32_t m_ulSamplesPerBlock = 0;
    uint32_t m_ulGranularity = 0;
    uint32_t m_ulBytesToDrop = 0;
    uint32_t m_ulDelay = 0;
    uint32_t m_ulFlushFrames = 3;
    uint32_t m_ulFramesPerBlock = 0;
    uint32_t m_ulFrameSize = 0;
    uint16_t m_unChannels = 0;
    void* m_pKit = nullptr;
    CTokyoProp m_properties;
};

// The nine entries of the "atrc" row.
const EWCodecEntries& AtracCodecEntries();
