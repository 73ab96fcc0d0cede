// The QCELP payload format for "audio/QCELP" RTP streams: payloads go through the depacketizer,
// and each frame it delivers becomes a media packet in the sampling clock.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/renderers/audio/payload/frame_queue_payload_format.h"
#include "framework/renderers/audio/payload/qcelp_depack.h"
#include "framework/runtime/qz_ref_count.h"

class CQCELPPayloadFormat : public CFrameQueuePayloadFormat {
public:
    static QZRESULT Build(IMP4APayloadFormat*& pOut);

    CQCELPPayloadFormat();
    // The depacketizer holds this object's address as its callback argument, so a copied one would
    // still deliver its frames to the source object.
    CQCELPPayloadFormat(const CQCELPPayloadFormat&) = delete;
    CQCELPPayloadFormat& operator=(const CQCELPPayloadFormat&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Close() override { return QZR_NOTIMPL; }
    QZRESULT Reset() override;
    QZRESULT SetStreamHeader(IQZValues* pHeader) override;
    QZRESULT GetStreamHeader(IQZValues*&) override { return QZR_NOTIMPL; }
    QZRESULT SetPacket(IQZPacket* pPacket) override;
    // Frames are not fetched here; the depacketizer's callback passes them to the base class
    // during SetPacket or Flush.
    QZRESULT GetPacket(IQZPacket*&) override { return QZR_NOTIMPL; }
    QZRESULT Flush() override;
    uint32_t GetBitstreamHeaderSize() override { return uint32_t(m_header.size()); }
    // Null goes with a size of 0. The pointer leads into m_header, so a later SetStreamHeader that
    // assigns new bytes can invalidate it.
    const uint8_t* GetBitstreamHeader() override { return m_header.empty() ? nullptr : m_header.data(); }
    uint8_t GetObjectProfileIndication() override { return m_ucObjectProfile; }
    QZRESULT SetSamplingRate(uint32_t ulRate) override;

private:
    // Stays 0 until a stream header brings a descriptor with a decoder configuration.
    uint8_t m_ucObjectProfile = 0;
    std::vector<uint8_t> m_header;
    QcelpDepack m_depack;
};
