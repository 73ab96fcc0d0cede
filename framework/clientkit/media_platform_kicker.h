// CQZMediaPlatformKicker: groups schedulers by the thread that owns them and drives all
// schedulers of one thread from a loop on that thread. The kicker mutex guards the lists; a
// pass runs its callbacks, and the sleep waits, without holding it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/interfaces/media_platform_interfaces.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/scheduler_timer.h"

class CQZMediaPlatformScheduler;

class CQZMediaPlatformKicker final : public CUnknownIMP,
                                     public IQZContextUser,
                                     public IQZMediaPlatformKicker,
                                     public IQZMediaPlatformKicker2 {
public:
    QZ_UNKNOWN_IMPL(CQZMediaPlatformKicker)
    CQZMediaPlatformKicker() = default;
    ~CQZMediaPlatformKicker() override;

    QZRESULT _ActualQI(const GUID& iid, void** out) override;

    // Once: makes the kicker mutex and the automatic-reset wait event through the context.
    QZRESULT RegisterContext(IUnknown* pContext) override;
    // The older single pass: OnTimeSync(FALSE) on each scheduler of the thread, and the sleep
    // the thread's pass timer suggests.
    QZRESULT Kick(uint32_t ulThreadId, uint32_t* pulSleepMs) override;
    QZRESULT StartOnDemandKick(uint32_t ulThreadId) override;
    QZRESULT Kick2(uint32_t ulThreadId, uint32_t& ulSleepMs) override;
    QZRESULT Wait2(uint32_t ulThreadId, uint32_t ulTimeoutMs) override;

    QZRESULT AddScheduler(CQZMediaPlatformScheduler* pScheduler);
    QZRESULT RemoveScheduer(CQZMediaPlatformScheduler* pScheduler);
    // Detaches every scheduler and releases what RegisterContext made.
    void Close();

private:
    struct ThreadSchedulers {
        std::vector<CQZMediaPlatformScheduler*> schedulers;
        std::unique_ptr<QZSchedulerTimer> timer;
    };

    // The smallest due time of the thread's non-empty schedulers (0 counts), 0xFFFFFFFF when
    // all are empty. Under the kicker mutex.
    uint32_t NextDueTime(const ThreadSchedulers& thread);
    ThreadSchedulers* Find(uint32_t ulThreadId);
    // Tells every scheduler of the thread OnTimeSync(FALSE); false for an unknown thread.
    bool RunPass(uint32_t ulThreadId);
    void Lock();
    void Unlock();

    IUnknown* m_pContext = nullptr;
    IQZMutex* m_pMutex = nullptr;
    IQZEvent* m_pWaitEvent = nullptr;
    std::unique_ptr<std::map<uint32_t, ThreadSchedulers>> m_pThreads;
    bool m_bClosed = false;
};
