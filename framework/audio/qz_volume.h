// A volume (0 to 100, 50 at first) and a mute flag that tell every advise sink, in the order
// the sinks were added, of each change.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/audio/audio_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class CQZVolume : public IQZVolume {
public:
    CQZVolume() = default;
    virtual ~CQZVolume();
    CQZVolume(const CQZVolume&) = delete;
    CQZVolume& operator=(const CQZVolume&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT SetVolume(uint16_t uVolume) override;
    uint16_t GetVolume() override { return m_uVolume; }
    QZRESULT SetMute(bool bMute) override;
    bool GetMute() override { return m_bMute; }
    // QZR_FAIL for none, before Init, or for a sink already listed.
    QZRESULT AddAdviseSink(IQZVolumeAdviseSink* pSink) override;
    // QZR_FAIL for none, before Init, or for a sink not listed.
    QZRESULT RemoveAdviseSink(IQZVolumeAdviseSink* pSink) override;
    // A new, empty sink list (releasing the sinks of an earlier one).
    virtual QZRESULT Init();
    // Makes a volume into rpVolume with a reference for the caller, and inits it; QZR_OUTOFMEMORY when
    // it cannot be had or its Init fails (the volume made is kept in rpVolume).
    static QZRESULT Make(CQZVolume*& rpVolume);

private:
    void ReleaseSinks();

    bool m_bMute = false;
    uint16_t m_uVolume = 50;
    std::unique_ptr<std::vector<IQZVolumeAdviseSink*>> m_pSinks;
};
