// A player's fan-out of presentation events to the application's advise sinks, with an event
// mask the player changes to silence events during its compound operations. Events raised at
// interrupt time reach sinks that are not interrupt-safe from a zero-delay scheduler callback,
// in order. Velocity and key-frame-mode changes reach the sinks that answer
// IQZPlaybackVelocityResponse.
#pragma once

#include <cstdint>

#include "framework/engine/client_advise_interfaces.h"
#include "framework/engine/deferred_fan_out.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class CQZAdviseSinkControl final : public IQZClientAdviseSink,
                                   public IQZInterruptSafe,
                                   public IQZPlaybackVelocityResponse {
public:
    CQZAdviseSinkControl();
    virtual ~CQZAdviseSinkControl() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Takes the engine's interrupt state and scheduler; events before it are lost.
    void Init(IUnknown* pEngine) { m_fanOut.Init(pEngine); }
    QZRESULT AddAdviseSink(IQZClientAdviseSink* pSink) { return m_fanOut.AddSink(pSink); }
    // QZR_FAIL when the sink is not registered; its pending events are dropped.
    QZRESULT RemoveAdviseSink(IQZClientAdviseSink* pSink) { return m_fanOut.RemoveSink(pSink); }

    QZRESULT OnPosLength(uint32_t ulPosition, uint32_t ulLength) override;
    QZRESULT OnPresentationOpened() override;
    QZRESULT OnPresentationClosed() override;
    QZRESULT OnStatisticsChanged() override;
    QZRESULT OnPreSeek(uint32_t ulOldTime, uint32_t ulNewTime) override;
    QZRESULT OnPostSeek(uint32_t ulOldTime, uint32_t ulNewTime) override;
    QZRESULT OnStop() override;
    QZRESULT OnPause(uint32_t ulTime) override;
    QZRESULT OnBegin(uint32_t ulTime) override;
    QZRESULT OnBuffering(uint32_t ulFlags, uint16_t unPercentComplete) override;
    QZRESULT OnContacting(const char* pszHostName) override;

    bool IsInterruptSafe() override { return false; }

    QZRESULT UpdateVelocityCaps(IQZPlaybackVelocityCaps*) override { return QZR_OK; }
    QZRESULT UpdateVelocity(int32_t lVelocity) override;
    QZRESULT UpdateKeyFrameMode(bool bKeyFrameMode) override;

    uint32_t GetEventMask() const { return m_fanOut.GetEventMask(); }
    void SetEventMask(uint32_t ulMask) { m_fanOut.SetEventMask(ulMask); }

private:
    QZRESULT Fan(uint32_t ulEvent, uint32_t ulFirst = 0, uint32_t ulSecond = 0, const char* pszText = nullptr);
    static void Issue(IUnknown* pSink, uint32_t ulEvent, uint32_t ulFirst, uint32_t ulSecond, const char* pszText);

    CQZDeferredFanOut m_fanOut;
};
