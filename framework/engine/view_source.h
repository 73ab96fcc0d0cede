// The engine's view-source service, made on the first request for it: the application
// registers its view-source handler here, and the engine and its players reach the handler
// through this object, which answers for it while none is registered.
#pragma once

#include "framework/engine/player_navigation_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_ref_count.h"


// Where the application registers its view-source handler.
class IQZClientViewSourceSink : public IUnknown {
public:
    virtual QZRESULT RegisterViewSourceHdlr(IQZClientViewSource* pHandler) = 0;

protected:
    ~IQZClientViewSourceSink() = default;
};

class QZViewSource final : public IQZClientViewSource, public IQZClientViewSourceSink {
public:
    QZViewSource() = default;
    virtual ~QZViewSource();
    QZViewSource(const QZViewSource&) = delete;
    QZViewSource& operator=(const QZViewSource&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // The registered handler's answers: false and QZR_NOT_INITIALIZED without one.
    bool CanViewSource(IQZStreamSource* pSource) override;
    QZRESULT DoViewSource(IUnknown* pPlayer, IQZStreamSource* pSource) override;
    QZRESULT GetViewSourceURL(IUnknown* pPlayer, IQZStreamSource* pSource,
                              IQZViewSourceURLResponse* pResponse) override;
    // A missing handler is ignored; another replaces the held one.
    QZRESULT RegisterViewSourceHdlr(IQZClientViewSource* pHandler) override;

private:
    IQZClientViewSource* m_pHandler = nullptr;
};
