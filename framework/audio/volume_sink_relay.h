// Passes volume and mute changes on to a sink it does not hold, so that a volume object and
// the object it reports to do not keep each other alive. The target detaches before it goes.
// Header-only.
#pragma once

#include <new>

#include "framework/audio/audio_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class QZVolumeSinkRelay final : public IQZVolumeAdviseSink {
public:
    explicit QZVolumeSinkRelay(IQZVolumeAdviseSink* pTarget) : m_pTarget(pTarget) {}

    // A relay to the target with one reference for the caller, or null.
    static QZVolumeSinkRelay* Create(IQZVolumeAdviseSink* pTarget)
    {
        auto* relay = new (std::nothrow) QZVolumeSinkRelay(pTarget);
        if (relay)
            relay->AddRef();
        return relay;
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZVolumeAdviseSink), QZ_QI_ENTRY(IQZVolumeAdviseSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT OnVolumeChange(uint16_t uVolume) override { return m_pTarget ? m_pTarget->OnVolumeChange(uVolume) : QZR_OK; }
    QZRESULT OnMuteChange(bool bMute) override { return m_pTarget ? m_pTarget->OnMuteChange(bMute) : QZR_OK; }
    void Detach() { m_pTarget = nullptr; }

private:
    ~QZVolumeSinkRelay() = default;
    IQZVolumeAdviseSink* m_pTarget;
};
