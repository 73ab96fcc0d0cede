// The payload format of MPEG-4 audio access units: MP4A-LATM over RTP (through the LATM
// depacketizer), raw access units of MP4 and QuickTime files, AAC generic and ADTS streams.
// Every media packet it makes owns a copy of one access unit.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "framework/renderers/audio/payload/latm_depack.h"
#include "framework/renderers/audio/payload/mp4a_payload_format.h"
#include "framework/renderers/audio/payload/packet_clock_payload_format.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_ref_count.h"

class CQZMP4PayloadUtil {
public:
    // The "config" format parameter as bytes (empty for text shorter than two digits). A config
    // the SDP reader stored as a number is taken from the format parameter text instead, so its
    // leading zeros and digits beyond 32 bits are kept.
    static QZRESULT GetFMTPConfig(IQZValues* pHeader, std::vector<uint8_t>& out);
};

class MP4APayloadFormat : public CPacketClockPayloadFormat {
public:
    enum Kind : uint32_t {
        kRawAUMP4 = 0,
        kRawAUQuickTime = 1,
        kSimpleA2 = 2,
        kLATM = 3,
        kAACGeneric = 4,
        kADTS = 5,
        kQCELP = 6,
    };

    static QZRESULT Build(IMP4APayloadFormat*& pOut);

    MP4APayloadFormat() = default;
    MP4APayloadFormat(const MP4APayloadFormat&) = delete;
    MP4APayloadFormat& operator=(const MP4APayloadFormat&) = delete;

    QZ_REFCOUNT_IMPL

    QZRESULT Close() override { return QZR_NOTIMPL; }
    QZRESULT Reset() override;
    QZRESULT SetStreamHeader(IQZValues* pHeader) override;
    QZRESULT SetPacket(IQZPacket* pPacket) override;
    QZRESULT GetPacket(IQZPacket*& pPacket) override;
    QZRESULT Flush() override;
    uint32_t GetBitstreamHeaderSize() override { return uint32_t(m_header.size()); }
    const uint8_t* GetBitstreamHeader() override { return m_header.empty() ? nullptr : m_header.data(); }
    uint8_t GetBitstreamType() override { return m_ucBitstreamType; }
    QZRESULT CreateMediaPacket(CMediaPacket*& pOut) override;
    QZRESULT SetSamplingRate(uint32_t ulRate) override;
    QZRESULT SetAUDuration(uint32_t ulDuration) override;
    uint8_t GetObjectProfileIndication() override { return m_ucObjectProfile; }

    uint32_t GetKind() const { return m_ulKind; }

private:
    ~MP4APayloadFormat() override = default;

    QZRESULT SetAssemblerHeader(IQZValues* pHeader, uint32_t ulKind);
    QZRESULT SetRawAUHeader(IQZValues* pHeader);
    QZRESULT SetLATMHeader(IQZValues* pHeader);
    QZRESULT SetAACGenericHeader(IQZValues* pHeader);
    QZRESULT SetADTSHeader(IQZValues* pHeader);
    QZRESULT NothingToGive() const { return m_bFlushed ? QZR_STREAM_DONE : QZR_INCOMPLETE; }
    QZRESULT CreateRawAUPacket(CMediaPacket*& pOut);
    QZRESULT CreateADTSPacket(CMediaPacket*& pOut);
    // Drops the oldest input packet as damaged: the next media packet follows a loss.
    QZRESULT DropDamagedPacket();
    static CMediaPacket* CopyPacket(const uint8_t* pData, uint32_t ulSize, uint32_t ulTime, uint32_t ulFlags);
    static void OnLATMPayload(void* pUser, uint32_t ulTime, const uint8_t* pPayload, uint32_t ulLength,
                              bool bFollowsLoss);

    bool m_bFollowsLoss = false;
    std::unique_ptr<MP4LATMDepack> m_pDepack;
    std::vector<uint8_t> m_header;
    uint8_t m_ucBitstreamType = 2;
    uint8_t m_ucObjectProfile = 0;
    uint16_t m_unProfile = 0;
    uint16_t m_unFrequencyIndex = 0;
    uint16_t m_unChannelConfiguration = 0;
    bool m_bFirstADTSHeader = true;
    uint32_t m_ulReadOffset = 0;
    uint32_t m_ulKind = kRawAUMP4;
};
