// The video renderer's pacing thread (IQZPaceMaker): one thread that calls its response back
// every interval or whenever signalled, that can be suspended (paced by signals only),
// hibernated (parked until woken) and stopped. The requests are written by the caller's
// thread and acknowledged by the pacing thread, each an atomic word; the handshakes poll the
// acknowledgements every 5 ms. The thread holds a reference on the object while it runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/runtime/qz_pace_maker_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_thread_interfaces.h"

class CVideoPaceMaker final : public IQZPaceMaker {
public:
    explicit CVideoPaceMaker(IUnknown* pContext);
    virtual ~CVideoPaceMaker();
    CVideoPaceMaker(const CVideoPaceMaker&) = delete;
    CVideoPaceMaker& operator=(const CVideoPaceMaker&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Start(IQZPaceMakerResponse* pResponse, uint32_t ulPriority, uint32_t ulInterval, uint32_t& ulId) override;
    QZRESULT Stop() override;
    QZRESULT Suspend(bool bSuspend) override;
    QZRESULT Hibernate(bool bHibernate) override;
    QZRESULT Signal() override;
    QZRESULT WaitForStop() override;
    QZRESULT WaitForSuspend() override;
    QZRESULT WaitForHibernate() override;
    QZRESULT SetPriority(uint32_t ulPriority) override;
    QZRESULT SetInterval(uint32_t ulInterval) override;

private:
    static void* ThreadRoutine(void* pArg);
    void Run();
    // Waits 5 ms at a time while the thread runs and the acknowledgement is clear.
    QZRESULT WaitWhileRunningUntil(const std::atomic<bool>* pAcknowledged);

    IUnknown* m_pContext;
    IQZPaceMakerResponse* m_pResponse = nullptr;
    IQZThread* m_pThread = nullptr;
    std::atomic<bool> m_bActive{false};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bSuspendRequested{false};
    std::atomic<bool> m_bSuspended{false};
    std::atomic<bool> m_bHibernateRequested{false};
    std::atomic<bool> m_bHibernating{false};
    std::atomic<uint32_t> m_ulInterval{0};
    uint32_t m_ulPaceId = 0;
    IQZEvent* m_pWakeEvent = nullptr;
    IQZEvent* m_pHibernateEvent = nullptr;
};

// Makes a CVideoPaceMaker for IID_IQZPaceMaker with the context (the media platform's
// create-hook signature).
QZRESULT CreateVideoPaceMaker(const GUID& clsid, IUnknown* pContext, void** ppObject);

// Makes the media platform create video pace makers for IID_IQZPaceMaker.
void RegisterVideoPaceMaker();
