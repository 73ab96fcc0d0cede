// The QCELP payload format for "audio/QCELP" RTP streams: payloads go through the depacketizer,
// and each frame it delivers becomes a media packet in the sampling clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "framework/codecs/audio/mpeg4/payload/mp4a_payload_format.h"
#include "framework/codecs/audio/mpeg4/payload/qcelp_depack.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/timestamp_converter_fxp.h"

class CQCELPPayloadFormat : public IMP4APayloadFormat {
public:
    static QZRESULT Build(IMP4APayloadFormat*& pOut);

    CQCELPPayloadFormat();
    CQCELPPayloadFormat(const CQCELPPayloadFormat&) = delete;
    CQCELPPayloadFormat& operator=(const CQCELPPayloadFormat&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Init(IUnknown* pContext, int packetizeMode) override;
    QZRESULT Close() override { return QZR_NOTIMPL; }
    QZRESULT Reset() override;
    QZRESULT SetStreamHeader(IQZValues* pHeader) override;
    QZRESULT GetStreamHeader(IQZValues*&) override { return QZR_NOTIMPL; }
    QZRESULT SetPacket(IQZPacket* pPacket) override;
    QZRESULT GetPacket(IQZPacket*&) override { return QZR_NOTIMPL; }
    QZRESULT Flush() override;
    uint32_t GetBitstreamHeaderSize() override { return uint32_t(m_header.size()); }
    const uint8_t* GetBitstreamHeader() override { return m_header.empty() ? nullptr : m_header.data(); }
    uint8_t GetObjectProfileIndication() override { return m_ucObjectProfile; }
    QZRESULT CreateMediaPacket(CMediaPacket*& pOut) override;
    QZRESULT SetSamplingRate(uint32_t ulRate) override;
    QZRESULT SetAUDuration(uint32_t ulDuration) override;
    QZRESULT SetTimeAnchor(uint32_t ulMs) override;
    uint32_t GetTimeBase() override { return m_ulTimeBase; }

private:
    virtual ~CQCELPPayloadFormat();
    static void OnFrame(void* pUser, uint32_t ulTime, const uint8_t* pFrame, uint32_t ulSize, bool bFollowsLoss);

    uint8_t m_ucObjectProfile = 0;
    std::vector<uint8_t> m_header;
    uint32_t m_ulTimeBase = 8000;
    uint32_t m_ulAUDuration = 0;
    QcelpDepack m_depack;
    std::deque<CMediaPacket*> m_queue;
    CQZTimestampConverterFXP m_converter;
    IQZCommonClassFactory* m_pFactory = nullptr;
};
