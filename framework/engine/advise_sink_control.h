// A player's fan-out of presentation events to the application's advise sinks, with an event
// mask the player changes to silence events during its compound operations. Events raised at
// interrupt time reach sinks that are not interrupt-safe from a zero-delay scheduler callback,
// in order. Velocity and key-frame-mode changes reach the sinks that answer
// IQZPlaybackVelocityResponse. The control takes part in velocity changes as a timing party
// and keeps the anchor pairs of key-frame trick play (media time, warped time) in two rings,
// so that the positions it reports stay in media time.
#pragma once

#include <cstdint>

#include "framework/engine/deferred_fan_out.h"
#include "framework/engine/ring_buffer.h"
#include "framework/interfaces/client_advise_interfaces.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class CQZAdviseSinkControl final : public IQZClientAdviseSink,
                                   public IQZInterruptSafe,
                                   public IQZPlaybackVelocity,
                                   public IQZPlaybackVelocityTimeRegulator,
                                   public IQZPlaybackVelocityResponse {
public:
    // Both anchor rings start with this capacity and double when full.
    static constexpr uint32_t kInitialRingCapacity = 4096;

    CQZAdviseSinkControl();
    virtual ~CQZAdviseSinkControl();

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

    // Velocity as a timing party: the velocity and key-frame mode are only stored.
    QZRESULT InitVelocityControl(IQZPlaybackVelocityResponse*) override { return QZR_OK; }
    QZRESULT QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps) override;
    QZRESULT SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool bAutoSwitch) override;
    int32_t GetVelocity() override { return m_lVelocity; }
    QZRESULT SetKeyFrameMode(bool bKeyFrameMode) override;
    bool GetKeyFrameMode() override { return m_bKeyFrameMode; }
    uint32_t GetKeyFrameInterval() override { return 0; }
    QZRESULT CloseVelocityControl() override { return QZR_OK; }

    QZRESULT SetCurrentTimeWarp(uint32_t ulMediaTime, uint32_t ulWarpedTime) override;
    QZRESULT GetLastTimeWarp(uint32_t& ulMediaTime, uint32_t& ulWarpedTime) override;
    uint32_t GetOriginalTime(uint32_t ulWarpedTime) override;
    uint32_t GetWarpedTime(uint32_t ulMediaTime) override;
    // Forgets every anchor.
    void ClearAllRegulatorTimes();
    // The capacity of the anchor rings, 0 without them.
    uint32_t GetRingCapacity() const { return m_pWarpedTimes ? m_pWarpedTimes->GetCapacity() : 0; }

    QZRESULT UpdateVelocityCaps(IQZPlaybackVelocityCaps*) override { return QZR_OK; }
    QZRESULT UpdateVelocity(int32_t lVelocity) override;
    QZRESULT UpdateKeyFrameMode(bool bKeyFrameMode) override;

    uint32_t GetEventMask() const { return m_fanOut.GetEventMask(); }
    void SetEventMask(uint32_t ulMask) { m_fanOut.SetEventMask(ulMask); }
    void ClearEventBits(uint32_t ulBits) { m_fanOut.ClearEventBits(ulBits); }
    void SetEventBits(uint32_t ulBits) { m_fanOut.SetEventBits(ulBits); }

private:
    QZRESULT Fan(uint32_t ulEvent, uint32_t ulFirst = 0, uint32_t ulSecond = 0, const char* pszText = nullptr);
    static void Issue(IUnknown* pSink, uint32_t ulEvent, uint32_t ulFirst, uint32_t ulSecond, const char* pszText);
    // Forward play when the velocity is 0 or more.
    bool IsForward() const { return m_lVelocity >= 0; }
    bool IsWarping() const { return m_pMediaTimes && m_pWarpedTimes && m_bKeyFrameMode; }
    // Copies both rings into rings of twice the capacity; false when they cannot be had.
    bool GrowRings();

    CQZDeferredFanOut m_fanOut;
    int32_t m_lVelocity = 100;
    bool m_bKeyFrameMode = false;
    CRingBuffer* m_pMediaTimes = nullptr;
    CRingBuffer* m_pWarpedTimes = nullptr;
};
