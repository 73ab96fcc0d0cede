// The LATM depacketizer of MP4A-LATM RTP streams (RFC 3016): packets up to the one with the
// marker bit form one audioMuxElement; its StreamMuxConfig (given out of band, or in band when
// the stream says so), PayloadLengthInfo and PayloadMux are read for every sub-frame, and each
// payload of the first stream goes to a callback with its time.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/codecs/audio/mpeg4/bitstream.h"

// One AudioSpecificConfig inside a StreamMuxConfig: its bits are counted on a copy of the reader,
// then copied into whole bytes (the last one padded with zero bits).
class MP4AAudioSpec {
public:
    bool Unpack(Bitstream& bs);

    std::vector<uint8_t> bytes;
    uint32_t bitCount = 0;
    bool sbrSignalled = false;
    bool sbrPresent = false;
};

struct MP4AStreamInfo {
    uint32_t program = 0;
    uint32_t layer = 0;
    std::vector<uint8_t> audioSpecificConfig;
    uint32_t frameLengthType = 0;
    uint32_t frameLength = 0;
    uint32_t celpFrameLengthTableIndex = 0;
    uint32_t hvxcFrameLengthTableIndex = 0;
};

class MP4AMuxConfig {
public:
    static constexpr uint32_t kMaxPrograms = 16;
    static constexpr uint32_t kMaxLayers = 8;

    // Replaces the configuration with the one at the reader; false (and emptied) when it fails.
    bool Unpack(Bitstream& bs);
    void Clear();

    bool allStreamsSameTimeFraming = false;
    uint32_t numSubFrames = 0;  // numSubFrames + 1
    uint32_t numProgram = 0;    // numProgram + 1
    uint32_t numLayer[kMaxPrograms] = {};
    uint32_t streamIndex[kMaxPrograms][kMaxLayers] = {};
    std::vector<MP4AStreamInfo> streams;

private:
    bool UnpackStreams(Bitstream& bs, uint32_t audioMuxVersion);

    // The configuration ended inside the last stream's buffer fullness.
    bool m_bTailCut = false;
};

class MP4LATMDepack {
public:
    using PayloadCallback = void (*)(void* pUser, uint32_t ulTime, const uint8_t* pPayload, uint32_t ulLength,
                                     bool bFollowsLoss);
    // The most bytes one element may stage; a larger one is handled as lost data.
    static constexpr uint32_t kMaxElementBytes = 1u << 20;

    MP4LATMDepack();

    bool Init(uint32_t ulProfileLevelId, uint32_t ulObject, uint32_t ulBitrate, bool bConfigPresent,
              const uint8_t* pConfig, uint32_t ulConfigLength, PayloadCallback callback, void* pUser);
    bool OnPacket(uint32_t ulTime, const uint8_t* pPayload, uint32_t ulSize, bool bMarker);
    bool OnLoss(uint32_t ulCount);
    void Reset();
    void Flush() {}
    // Stream 0's AudioSpecificConfig; false when the configuration has no stream.
    bool GetCodecConfig(const uint8_t*& pConfig, uint32_t& ulLength) const;
    bool SetFrameDuration(uint32_t ulStep)
    {
        m_ulFrameDuration = ulStep;
        return true;
    }
    // Set when an in-band configuration changed stream 0's AudioSpecificConfig; cleared by the
    // caller once it took the new one.
    bool ConfigChanged() const { return m_bConfigChanged; }
    void AcknowledgeConfig() { m_bConfigChanged = false; }

private:
    bool ProcessElement(const uint8_t* pData, uint32_t ulSize);
    bool ApplyConfig(Bitstream& bs);
    bool ReadPayloadLengthInfo(Bitstream& bs);
    bool ReadPayloadMux(Bitstream& bs, uint32_t ulTime);
    void ClearElement();

    PayloadCallback m_callback = nullptr;
    void* m_pUser = nullptr;
    uint32_t m_ulFrameDuration = 0;
    bool m_bConfigPresent = false;
    MP4AMuxConfig m_config;
    bool m_bNewElement = true;
    uint32_t m_ulBaseTime = 0;
    std::vector<uint8_t> m_staging;
    uint32_t m_ulStaged = 0;
    std::vector<uint32_t> m_lengths;
    std::vector<uint8_t> m_payload;
    bool m_bLoss = false;
    bool m_bSkipToMarker = false;
    bool m_bConfigChanged = false;
};
