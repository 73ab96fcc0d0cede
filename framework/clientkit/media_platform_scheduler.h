// CQZMediaPlatformScheduler: the scheduler the media platform hands out, a thin front over
// the framework scheduler that registers with the platform's kicker.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_scheduler.h"
#include "framework/runtime/unknown.h"

class CQZMediaPlatformKicker;

// Init and AttachKicker are separate steps. Without Init there is nothing to forward to, and
// without AttachKicker no kicker is told about this scheduler.
class CQZMediaPlatformScheduler final : public CUnknownIMP, public IQZScheduler, public IQZScheduler2 {
public:
    QZ_UNKNOWN_IMPL(CQZMediaPlatformScheduler)
    CQZMediaPlatformScheduler() = default;
    ~CQZMediaPlatformScheduler() override;

    QZRESULT _ActualQI(const GUID& iid, void** out) override;

    uint32_t RelativeEnter(IQZCallback* pCallback, uint32_t ulMs) override;
    uint32_t AbsoluteEnter(IQZCallback* pCallback, QZTimeval tVal) override;
    QZRESULT Remove(uint32_t ulHandle) override;
    QZTimeval GetCurrentSchedulerTime() override;

    QZRESULT StartScheduler() override;
    QZRESULT StopScheduler() override;
    QZRESULT OnTimeSync(bool bAtInterrupt) override;
    QZRESULT SetInterrupt(bool bEnable) override;
    bool IsAtInterruptTime() override;
    QZRESULT SetMutex(IQZMutex* pMutex) override;
    QZRESULT GetMutex(IQZMutex*& pMutex) override;
    QZRESULT NotifyPlayState(bool bPlaying) override;
    bool GetNextEventDueTimeDiff(uint32_t& ulMs) override;
    QZRESULT WaitForNextEvent(uint32_t ulMaxMs) override;
    uint32_t GetThreadID() override;
    bool AreImmediatesPending() override;

    // Makes the inner scheduler; the calling thread becomes its thread.
    QZRESULT Init(IUnknown* pContext);
    // Refuses null with QZR_INVALID_PARAMETER; otherwise the result is the kicker's own answer to
    // AddScheduler.
    QZRESULT AttachKicker(CQZMediaPlatformKicker* pKicker);
    // Only forgets the pointer and does not call the kicker, so it suits a kicker that is going
    // away first. The destructor then skips RemoveScheduer.
    void DetachKicker() { m_pKicker = nullptr; }
    QZRESULT SetWaitEvent(IQZEvent* pEvent);
    uint32_t GetCBDueTimeInMs();
    bool IsEmpty();

private:
    // Owned through one reference, taken in Init and given back by the destructor or the next
    // Init.
    QZScheduler* m_pInner = nullptr;
    // Borrowed: no reference is counted for it.
    CQZMediaPlatformKicker* m_pKicker = nullptr;
};
