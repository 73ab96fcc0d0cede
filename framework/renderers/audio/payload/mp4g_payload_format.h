// The mpeg4-generic payload format (RFC 3640): RTP payloads with an AU header section, an
// auxiliary section and one or more access units (or a fragment of one) become one media packet
// per access unit, de-interleaved into presentation order. Media packets point into the RTP
// packets' buffers; only fragmented units are joined into a new buffer.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "framework/renderers/audio/payload/packet_clock_payload_format.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_ref_count.h"

class MP4GPayloadFormat : public CPacketClockPayloadFormat {
public:
    // Packets of one group, and access units of one group, at most.
    static constexpr uint32_t kMaxGroupEntries = 256;

    struct CFormatConfig {
        uint32_t streamType = 0;
        uint32_t profileLevelId = 0;
        std::vector<uint8_t> config;
        uint32_t mode = 0;
        uint32_t constantSize = 0;
        uint32_t constantDuration = 0;
        uint32_t sizeLength = 0;
        uint32_t indexLength = 0;
        uint32_t indexDeltaLength = 0;
        uint32_t ctsDeltaLength = 0;
        uint32_t dtsDeltaLength = 0;
        uint32_t auxDataSizeLength = 0;
        uint32_t profile = 0;
        bool hasAUHeaders = false;

        QZRESULT Init(IQZValues* pFmtp, const char* pszMimeType);
    };

    struct CAUPacket {
        uint32_t cts = 0;
        uint32_t dts = 0;
        uint32_t index = 0;
        IQZBuffer* buffer = nullptr;
        uint8_t* data = nullptr;
        uint32_t size = 0;
        bool noTime = false;
    };

    static QZRESULT Build(IMP4APayloadFormat*& pOut);

    MP4GPayloadFormat() = default;
    MP4GPayloadFormat(const MP4GPayloadFormat&) = delete;
    MP4GPayloadFormat& operator=(const MP4GPayloadFormat&) = delete;

    QZ_REFCOUNT_IMPL

    QZRESULT Init(IUnknown* pContext, int packetizeMode) override;
    QZRESULT Close() override { return QZR_NOTIMPL; }
    QZRESULT Reset() override;
    QZRESULT SetStreamHeader(IQZValues* pHeader) override;
    QZRESULT SetPacket(IQZPacket* pPacket) override;
    QZRESULT GetPacket(IQZPacket*&) override { return QZR_NOTIMPL; }
    QZRESULT Flush() override;
    uint32_t GetBitstreamHeaderSize() override { return uint32_t(m_config.config.size()); }
    const uint8_t* GetBitstreamHeader() override { return m_config.config.empty() ? nullptr : m_config.config.data(); }
    QZRESULT CreateMediaPacket(CMediaPacket*& pOut) override;
    QZRESULT SetSamplingRate(uint32_t ulRate) override;
    QZRESULT SetAUDuration(uint32_t ulDuration) override;

    const CFormatConfig& Config() const { return m_config; }

private:
    virtual ~MP4GPayloadFormat();

    QZRESULT ReadConfig(IQZValues* pHeader, const char* pszMimeType);
    QZRESULT ProduceGroup();
    QZRESULT ParsePacketFragment(IQZPacket* pPacket, std::vector<CAUPacket>& units);
    QZRESULT AggregateFragments(std::vector<CAUPacket>& units);
    void DeinterleaveAUPacket(const CAUPacket& unit);
    QZRESULT ReapMediaPacket();
    bool FindWaitTime();
    uint32_t AUTimeStep() const;
    static bool ComesAfter(const CAUPacket& a, const CAUPacket& b);
    void FreeQueues();

    std::deque<CAUPacket> m_deinterleave;
    bool m_bNewGroup = true;
    uint32_t m_ulNewestTime = 0;
    uint32_t m_ulCompleteGroups = 0;
    bool m_bWaiting = false;
    uint32_t m_ulWaitTime = 0;
    bool m_bDelivered = false;
    bool m_bLastNoTime = false;
    uint32_t m_ulLastCTS = 0;
    uint32_t m_ulLastIndex = 0;
    uint32_t m_ulAUDuration = 0;
    CFormatConfig m_config;
};
