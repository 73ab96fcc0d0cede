// The engine's list of player-creation sinks: told, in registration order, of every player
// the engine creates and closes.
#pragma once

#include "framework/interfaces/engine_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/simple_list.h"

class CQZPlayerSinkControl final : public IQZPlayerSinkControl {
public:
    CQZPlayerSinkControl() = default;
    CQZPlayerSinkControl(const CQZPlayerSinkControl&) = delete;
    CQZPlayerSinkControl& operator=(const CQZPlayerSinkControl&) = delete;
    virtual ~CQZPlayerSinkControl();

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Null is accepted and ignored; each sink is held with a reference.
    QZRESULT AddSink(IQZPlayerCreationSink* pSink) override;
    // QZR_FAIL for a sink that is not registered.
    QZRESULT RemoveSink(IQZPlayerCreationSink* pSink) override;

    // Each notification walks a referenced copy of the list, so sinks may add or remove
    // sinks from inside the call; an added one starts with the next notification. A sink
    // removed while a creation is told hears nothing more of it; one removed while a closing
    // is told stays listed until that pass has reached every sink, and then leaves.
    void PlayerCreated(IUnknown* pPlayer);
    void PlayerClosed(IUnknown* pPlayer);

    // Releases every sink and drops the list.
    void Terminate();

    int32_t GetSinkCount() const { return m_pSinkList ? m_pSinkList->GetCount() : 0; }

private:
    enum class Notification { Created, Closed };
    void Notify(Notification which, IUnknown* pPlayer);

    CQZSimpleList* m_pSinkList = nullptr;
    // Removals asked for while a closing is told; their entries hold no reference.
    CQZSimpleList m_deferredRemovals;
    bool m_bNotifyingClosed = false;
};
