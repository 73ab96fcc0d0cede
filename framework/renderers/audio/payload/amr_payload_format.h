// The AMR payload formats: AMR and AMR-WB RTP payloads through the depacketizer, and the
// framework's own AMR stream types whose packets carry storage-form frames back to back. Each
// media packet holds one frame block in the storage form.
#pragma once

#include <cstdint>

#include "framework/renderers/audio/payload/amr_depack.h"
#include "framework/renderers/audio/payload/frame_queue_payload_format.h"
#include "framework/renderers/audio/payload/mp4a_payload_format.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/timestamp_converter_fxp.h"

// Frames pass through the depacketizer into the queue of the base class, so one SetPacket can
// yield no media packet, as inside an open interleave group, or several.
class CAMRPayloadFormat : public CFrameQueuePayloadFormat {
public:
    static QZRESULT Build(IMP4APayloadFormat*& pOut);

    CAMRPayloadFormat() : CFrameQueuePayloadFormat(0) {}
    CAMRPayloadFormat(const CAMRPayloadFormat&) = delete;
    CAMRPayloadFormat& operator=(const CAMRPayloadFormat&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Close() override { return QZR_NOTIMPL; }
    QZRESULT Reset() override;
    QZRESULT SetStreamHeader(IQZValues* pHeader) override;
    QZRESULT GetStreamHeader(IQZValues*&) override { return QZR_NOTIMPL; }
    QZRESULT SetPacket(IQZPacket* pPacket) override;
    QZRESULT GetPacket(IQZPacket*&) override { return QZR_NOTIMPL; }
    QZRESULT Flush() override;
    // The bitstream header is the single byte m_ucBitstreamHeader, which stays zero.
    uint32_t GetBitstreamHeaderSize() override { return 1; }
    const uint8_t* GetBitstreamHeader() override { return &m_ucBitstreamHeader; }
    QZRESULT SetSamplingRate(uint32_t ulRate) override;

private:
    QZRESULT ReadHeader(IQZValues* pHeader);

    uint8_t m_ucBitstreamHeader = 0;
    AMRDepack m_depack;
};

// Works without a queue: SetPacket keeps a reference to one packet, and each CreateMediaPacket
// call cuts the next frame from it until nothing is left. Unlike the class above it takes no
// packet while one is held.
class CQZAMRPayloadFormat : public IMP4APayloadFormat {
public:
    static QZRESULT Build(IMP4APayloadFormat*& pOut);

    CQZAMRPayloadFormat() = default;
    CQZAMRPayloadFormat(const CQZAMRPayloadFormat&) = delete;
    CQZAMRPayloadFormat& operator=(const CQZAMRPayloadFormat&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Init(IUnknown* pContext, int packetizeMode) override;
    QZRESULT Close() override { return QZR_OK; }
    QZRESULT Reset() override;
    QZRESULT SetStreamHeader(IQZValues* pHeader) override;
    QZRESULT GetStreamHeader(IQZValues*&) override { return QZR_NOTIMPL; }
    QZRESULT SetPacket(IQZPacket* pPacket) override;
    QZRESULT GetPacket(IQZPacket*&) override { return QZR_OK; }
    QZRESULT Flush() override { return QZR_OK; }
    uint32_t GetBitstreamHeaderSize() override { return 1; }
    const uint8_t* GetBitstreamHeader() override { return &m_ucBitstreamHeader; }
    QZRESULT CreateMediaPacket(CMediaPacket*& pOut) override;
    QZRESULT SetSamplingRate(uint32_t ulRate) override;
    QZRESULT SetAUDuration(uint32_t ulDuration) override;
    QZRESULT SetTimeAnchor(uint32_t ulMs) override;
    uint32_t GetTimeBase() override { return m_ulTimeBase; }

private:
    // Private, so outside code can neither delete the object nor put it on the stack; it ends
    // through its reference count.
    virtual ~CQZAMRPayloadFormat();
    void ReleaseHeld();

    uint8_t m_ucBitstreamHeader = 0;
    uint32_t m_ulTimeBase = 0;
    // In sampling clock units. While it is 0, the frames of a packet all get the same time, so
    // SetAUDuration must be called first.
    uint32_t m_ulAUDuration = 0;
    // This and the buffer below are references owned by the object and given back in ReleaseHeld.
    // The buffer is fetched at the first CreateMediaPacket call, not in SetPacket.
    IQZPacket* m_pHeld = nullptr;
    IQZBuffer* m_pHeldBuffer = nullptr;
    // Once reading has started, the read position and the bytes left add up to the buffer's size.
    uint32_t m_ulReadPos = 0;
    uint32_t m_ulBytesLeft = 0;
    bool m_bStarted = false;
    uint32_t m_ulRunningTime = 0;
    uint32_t m_ulFlavor = AMR_NARROW_BAND;
    CQZTimestampConverterFXP m_converter;
    // Starts true so that the first packet sets the running time.
    bool m_bReAnchor = true;
    // Set by a lost packet and cleared by the next frame handed out, so one loss flags one frame.
    bool m_bFollowsLoss = false;
};
