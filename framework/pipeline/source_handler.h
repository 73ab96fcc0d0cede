// The base class of the chain's stages: it holds the context, the sink and the options,
// passes every event unchanged to the sink and forwards exactly one termination.
#pragma once

#include <cstdint>

#include "framework/pipeline/source_handler_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class CSourceHandler : public IQZSourceHandler {
public:
    // Holds the context (may be null); the count starts at 0.
    explicit CSourceHandler(IUnknown* pContext);
    virtual ~CSourceHandler();
    CSourceHandler(const CSourceHandler&) = delete;
    CSourceHandler& operator=(const CSourceHandler&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // These three answer 0 whatever the sink answers.
    QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamDone(QZRESULT status, uint16_t unStreamNumber) override;
    // The sink's answer (0 without a sink).
    QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override;
    // Drops the sink before passing the termination on, so every later event is dropped.
    QZRESULT OnTermination(QZRESULT status) override;

    QZRESULT InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions) override;
    QZRESULT Close() override;

protected:
    // Terminates the sink with QZR_CLOSED and releases the options.
    QZRESULT _Close();

    IUnknown* m_pContext = nullptr;
    IQZSourceInput* m_pSink = nullptr;
    IQZValues* m_pOptions = nullptr;
};
