// The stage for a video stream that is only depacketized: its packets run through the
// depacketizer plug-in found for the stream's MIME type, and the packets and stream header
// that the depacketizer writes go downstream. Nothing is decoded.
#pragma once

#include <cstdint>

#include "framework/pipeline/decode_stage.h"
#include "framework/runtime/qz_payload_format_interface.h"

class CVideoSourceDepacketizer final : public CDecodeStage {
public:
    // QZR_FAIL for a null out pointer; the new stage's IQZSourceHandler face, held.
    static QZRESULT Create(IQZSourceHandler** ppHandler, IUnknown* pContext);

    QZRESULT QueryInterface(const GUID& iid, void** out) override;

    QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamDone(QZRESULT status, uint16_t unStreamNumber) override;
    QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT OnTermination(QZRESULT status) override;
    // Releases everything the stage holds; the sink is not told.
    QZRESULT Close() override;
    QZRESULT InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions) override;

    uint32_t PacketsIn() const { return m_ulPacketsIn; }

private:
    friend class CDecodeStage;
    explicit CVideoSourceDepacketizer(IUnknown* pContext);
    ~CVideoSourceDepacketizer() override;

    QZRESULT LoadDepackerForStreamHeader(IQZValues* pHeader, IQZPayloadFormatObject*& pDepacker);
    QZRESULT SetUpStream(IQZValues* pHeader) override;
    void ReportFailure(QZRESULT code, const char* pszWord);

    IQZValues* m_pStreamHeader = nullptr;
    IQZValues* m_pOutStreamHeader = nullptr;
    IQZPayloadFormatObject* m_pDepacker = nullptr;
    uint32_t m_ulPacketsIn = 0;
};
