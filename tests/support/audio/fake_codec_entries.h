// A codec entry set for tests, bound into a row of the codec table for its life. Its nine
// entries record each call and answer scripted results. Decoding writes, for each coded frame
// of a block, samplesPerBlock / framesPerBlock 16-bit samples of (block number << 1) | the
// frame's loss bit (1 received), the block number counting decode calls from 0; it never
// writes past the capacity it is given. Flavour properties 0 (name), 7 (family text), 13 (frame
// bytes) and 14 (samples per block) are answered; others are not available.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/codecs/audio/codec_entries.h"

class FakeCodecEntries {
public:
    struct DecodeCall {
        std::vector<uint8_t> input;
        uint32_t lossBits = 0;
        uint32_t capacity = 0;
    };

    explicit FakeCodecEntries(const char* pszRow = "tarv") : m_row(pszRow)
    {
        Current() = this;
        const EWCodecTableRow* row = EWFindCodecRow(m_row.c_str());
        m_pPrevious = row ? row->entries : nullptr;
        EWSetCodecEntriesForTesting(m_row.c_str(), &Entries());
    }
    // The row gets back the entries it had (the real codec's, where one is linked).
    ~FakeCodecEntries()
    {
        EWSetCodecEntriesForTesting(m_row.c_str(), m_pPrevious);
        Current() = nullptr;
    }
    FakeCodecEntries(const FakeCodecEntries&) = delete;
    FakeCodecEntries& operator=(const FakeCodecEntries&) = delete;

    // Scripted results and values.
    QZRESULT openResult = QZR_OK;
    QZRESULT initResult = QZR_OK;
    QZRESULT setFlavorResult = QZR_OK;
    QZRESULT decodeResult = QZR_OK;
    QZRESULT flushResult = QZR_OK;
    uint16_t flavorCount = 4;
    uint32_t frameBytes = 38;
    uint32_t samplesPerBlock = 96;
    // Written back into the init record when not 0.
    uint32_t producedSampleRate = 0;
    uint16_t producedChannels = 0;
    // Samples Flush writes, each 0x7FFF.
    uint32_t flushSamples = 0;
    // The first delayedBlocks decodes write nothing (decoder delay).
    uint32_t delayedBlocks = 0;
    // Decodes by block number that write only shortSamples samples (short output).
    std::vector<uint32_t> shortBlocks;
    uint32_t shortSamples = 0;

    // What was seen.
    std::vector<std::string> calls;
    std::vector<DecodeCall> decodes;
    ewdecoder_init_params initParams;
    std::vector<uint8_t> initOpaque;
    uint16_t flavor = 0xFFFF;
    int openHandles = 0;

    static const EWCodecEntries& Entries()
    {
        static const EWCodecEntries entries = [] {
            EWCodecEntries e;
            e.OpenCodec2 = &Open;
            e.CloseCodec = &Close;
            e.GetNumberOfFlavors2 = &NumberOfFlavors;
            e.GetFlavorProperty = &FlavorProperty;
            e.SetFlavor = &SetFlavorEntry;
            e.InitDecoder = &Init;
            e.Decode = &DecodeEntry;
            e.Flush = &FlushEntry;
            e.FreeDecoder = &Free;
            return e;
        }();
        return entries;
    }

private:
    static FakeCodecEntries*& Current()
    {
        static FakeCodecEntries* current = nullptr;
        return current;
    }
    static FakeCodecEntries& Self(void* handle) { return *static_cast<FakeCodecEntries*>(handle); }

    static QZRESULT Open(void** pHandle)
    {
        FakeCodecEntries& self = *Current();
        self.calls.push_back("OpenCodec2");
        if (!pHandle)
            return QZR_INVALID_PARAMETER;
        if (QZ_FAILED(self.openResult))
            return self.openResult;
        *pHandle = &self;
        ++self.openHandles;
        return QZR_OK;
    }
    static QZRESULT Close(void* handle)
    {
        Self(handle).calls.push_back("CloseCodec");
        --Self(handle).openHandles;
        return QZR_OK;
    }
    static uint16_t NumberOfFlavors(void* handle)
    {
        Self(handle).calls.push_back("GetNumberOfFlavors2");
        return Self(handle).flavorCount;
    }
    static const void* FlavorProperty(void* handle, uint16_t flavor, uint16_t property, uint32_t* pSize)
    {
        FakeCodecEntries& self = Self(handle);
        self.calls.push_back("GetFlavorProperty " + std::to_string(property));
        *pSize = 0;
        switch (property) {
        case 0:
            self.m_text = "Fake flavour " + std::to_string(flavor);
            *pSize = uint32_t(self.m_text.size() + 1);
            return self.m_text.c_str();
        case 7:
            self.m_text = "Fake codec 1.0";
            *pSize = uint32_t(self.m_text.size() + 1);
            return self.m_text.c_str();
        case 13:
            self.m_number = self.frameBytes;
            *pSize = 4;
            return &self.m_number;
        case 14:
            self.m_number = self.samplesPerBlock;
            *pSize = 4;
            return &self.m_number;
        default:
            return nullptr;
        }
    }
    static QZRESULT SetFlavorEntry(void* handle, uint16_t flavor)
    {
        FakeCodecEntries& self = Self(handle);
        self.calls.push_back("SetFlavor");
        if (QZ_SUCCEEDED(self.setFlavorResult))
            self.flavor = flavor;
        return self.setFlavorResult;
    }
    static QZRESULT Init(void* handle, ewdecoder_init_params* pParams)
    {
        FakeCodecEntries& self = Self(handle);
        self.calls.push_back("InitDecoder");
        self.initParams = *pParams;
        self.initOpaque.assign(pParams->opaqueData, pParams->opaqueData + pParams->opaqueDataLength);
        if (self.producedSampleRate)
            pParams->sampleRate = self.producedSampleRate;
        if (self.producedChannels)
            pParams->channels = self.producedChannels;
        return self.initResult;
    }
    static QZRESULT DecodeEntry(void* handle, const uint8_t* pIn, uint32_t ulInBytes, uint8_t* pOut,
                                uint32_t ulOutCapacity, uint32_t* pOutBytes, uint32_t ulLossBits)
    {
        FakeCodecEntries& self = Self(handle);
        self.calls.push_back("Decode");
        const auto block = uint32_t(self.decodes.size());
        self.decodes.push_back({std::vector<uint8_t>(pIn, pIn + ulInBytes), ulLossBits, ulOutCapacity});
        *pOutBytes = 0;
        if (QZ_FAILED(self.decodeResult))
            return self.decodeResult;
        if (block < self.delayedBlocks)
            return QZR_OK;
        const uint32_t frames = self.frameBytes ? ulInBytes / self.frameBytes : 0;
        const uint32_t perFrame = frames ? self.samplesPerBlock / frames : 0;
        uint32_t limit = ulOutCapacity;
        for (uint32_t shortBlock : self.shortBlocks)
            if (shortBlock == block)
                limit = std::min(limit, self.shortSamples * 2);
        uint32_t written = 0;
        for (uint32_t f = 0; f < frames; ++f) {
            // Frames past the 32 loss bits count as received.
            const auto sample = int16_t((block << 1) | (f < 32 ? (ulLossBits >> f) & 1 : 0));
            for (uint32_t s = 0; s < perFrame && written + 2 <= limit; ++s, written += 2)
                std::memcpy(pOut + written, &sample, 2);
        }
        *pOutBytes = written;
        return QZR_OK;
    }
    static QZRESULT FlushEntry(void* handle, uint8_t* pOut, uint32_t ulOutCapacity, uint32_t* pOutBytes)
    {
        FakeCodecEntries& self = Self(handle);
        self.calls.push_back("Flush");
        const int16_t sample = 0x7FFF;
        uint32_t written = 0;
        for (uint32_t s = 0; s < self.flushSamples && written + 2 <= ulOutCapacity; ++s, written += 2)
            std::memcpy(pOut + written, &sample, 2);
        *pOutBytes = written;
        return self.flushResult;
    }
    static QZRESULT Free(void* handle)
    {
        Self(handle).calls.push_back("FreeDecoder");
        return QZR_OK;
    }

    std::string m_row;
    std::string m_text;
    const EWCodecEntries* m_pPrevious = nullptr;
    uint32_t m_number = 0;
};
