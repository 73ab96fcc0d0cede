// The engine's view-source service, made on the first request for it. For now a shell
// offering what the engine and the players call.
#pragma once

#include "framework/engine/player_navigation_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

// Answered by the view-source service to the client that shows the source.
class IQZClientViewSourceSink : public IUnknown {
protected:
    ~IQZClientViewSourceSink() = default;
};

class QZViewSource final : public IQZClientViewSource, public IQZClientViewSourceSink {
public:
    virtual ~QZViewSource() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Viewing a presentation's source fills these in.
    bool CanViewSource(IQZStreamSource*) override { return false; }
    QZRESULT DoViewSource(IUnknown*, IQZStreamSource*) override { return QZR_NOTIMPL; }
    QZRESULT GetViewSourceURL(IUnknown*, IQZStreamSource*, IQZViewSourceURLResponse*) override { return QZR_NOTIMPL; }
};
