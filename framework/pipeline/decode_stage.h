// What the decode-only stages share: the class factory and error sink taken from the context,
// the option bits every one of them reads, the input file header and the one-stream header
// made of it, the stream's MIME type, and the hand-over of the termination.
#pragma once

#include <cstdint>
#include <new>

#include "framework/pipeline/source_handler.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_renderer_interfaces.h"

class CDecodeStage : public virtual CSourceHandler {
public:
    // The stage's set-up for the stream; a failure status, no header or a failed set-up goes
    // downstream as a termination, into the status, and is returned.
    QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader) override;

protected:
    // The context's class factory and error sink are taken when it answers them.
    explicit CDecodeStage(IUnknown* pContext);
    ~CDecodeStage() override;

    // QZR_FAIL for a null out pointer, QZR_OUTOFMEMORY; else the new stage's IQZSourceHandler
    // face, held. The stage's constructor takes the context.
    template <class Stage>
    static QZRESULT CreateStage(IQZSourceHandler** ppHandler, IUnknown* pContext)
    {
        if (!ppHandler)
            return QZR_FAIL;
        *ppHandler = nullptr;
        auto* pStage = new (std::nothrow) Stage(pContext);
        if (!pStage)
            return QZR_OUTOFMEMORY;
        *ppHandler = pStage;
        pStage->AddRef();
        return QZR_OK;
    }

    // Takes the stream header and sets the stage up for it.
    virtual QZRESULT SetUpStream(IQZValues* pHeader) = 0;
    // IUnknown gives the primary face; then the base's interfaces; then whatever the context
    // answers.
    QZRESULT QueryStageInterface(const GUID& iid, void** out, IUnknown* pPrimary);
    // "ProcessHeadersOnly", "MaxSpeed" and "SetSrcProperties" set their bits when present and
    // non-zero and clear them otherwise; "StartTime" is kept when absent. Nothing without
    // options; true when a start time was read.
    bool RefreshCommonOptions();
    // Keeps the header and sends the one-stream header made of it (0 whatever the sink
    // answers); a failure status, no header or no new header: a failed file header goes
    // downstream, into the status, and is returned.
    QZRESULT SendOneStreamFileHeader(QZRESULT status, IQZValues* pHeader);
    // The stream's "MimeType" into m_pMimeType; the read's failure, or QZR_FAIL without one.
    QZRESULT ReadMimeType(IQZValues* pHeader);
    // The renderer plug-in for the header's MIME type, found through the context's plug-in
    // handler and started (see FindPluginForMime; the start word also reports a plug-in that is
    // no renderer), given out held.
    QZRESULT FindRenderer(IQZValues* pHeader, const char* pszStartWord, IQZRenderer*& pRenderer);
    // Hands the termination to the sink and lets the sink go; the sink's answer.
    QZRESULT TerminateSink(QZRESULT status);
    // Releases what this part holds.
    void ReleaseStageFields();

    QZRESULT m_status = QZR_OK;
    IQZValues* m_pFileHeader = nullptr;
    IQZValues* m_pOutFileHeader = nullptr;
    IQZBuffer* m_pMimeType = nullptr;
    IQZCommonClassFactory* m_pFactory = nullptr;
    IQZErrorMessages* m_pErrors = nullptr;
    uint32_t m_ulStartTime = 0;
    bool m_bMaxSpeed = false;
    bool m_bHeadersOnly = false;
    bool m_bSrcProperties = false;
};
