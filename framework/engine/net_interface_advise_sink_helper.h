// A reusable link to the network-interface change notices of a context: it registers a small
// advise sink with the context's IQZNetInterfaces that calls a function of its user's data
// when the interfaces change, and takes it off again when re-initialised or destroyed.
#pragma once

#include <cstdint>

#include "framework/engine/player_service_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class QZNetInterfaceAdviseSinkHelper {
public:
    using Callback = QZRESULT (*)(void* pUserData);

    QZNetInterfaceAdviseSinkHelper() = default;
    ~QZNetInterfaceAdviseSinkHelper();
    QZNetInterfaceAdviseSinkHelper(const QZNetInterfaceAdviseSinkHelper&) = delete;
    QZNetInterfaceAdviseSinkHelper& operator=(const QZNetInterfaceAdviseSinkHelper&) = delete;

    // Leaves an earlier link, then advises the context's network interfaces. QZR_INVALID_PARAMETER
    // for a missing argument; the context's answer when it has no IQZNetInterfaces; the add
    // failure (or QZR_OUTOFMEMORY) with nothing held.
    QZRESULT Init(IUnknown* pContext, void* pUserData, Callback callback);
    // True while no network interfaces are held.
    bool NeedsInit() const { return m_pNetInterfaces == nullptr; }

private:
    class AdviseSink final : public IQZNetInterfacesAdviseSink {
    public:
        AdviseSink(void* pUserData, Callback callback) : m_pUserData(pUserData), m_callback(callback) {}
        QZRESULT QueryInterface(const GUID& iid, void** out) override;
        QZ_REFCOUNT_IMPL
        // The callback's answer; QZR_OK without one.
        QZRESULT NetInterfacesUpdated() override;
        // A sink still held elsewhere calls nobody any more.
        void Detach() { m_callback = nullptr; }

    private:
        ~AdviseSink() = default;
        void* m_pUserData;
        Callback m_callback;
    };

    void Leave();

    IQZNetInterfaces* m_pNetInterfaces = nullptr;
    AdviseSink* m_pAdviseSink = nullptr;
};
