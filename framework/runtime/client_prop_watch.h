// The registry's watch object: a client gives it one response and sets watches on the
// root, on names or on ids. Notifications reach the response at once, or, when they happen
// at interrupt time and the response is not interrupt-safe, later on the scheduler's thread,
// always in the order the engine produced them.
//
// Every registration holds a reference to the watch object's internal response, not to the
// watch object: a watch object released before it clears its watches detaches the internal
// response, whose remaining registrations then drop their notifications.
#pragma once

#include <cstdint>

#include "framework/runtime/common_registry.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/simple_list.h"

class QZClientPropWatch final : public IQZPropWatch {
public:
    // The engine must outlive the watch object. The context gives the mutex (through its
    // class factory), and may give a scheduler and an interrupt state.
    QZClientPropWatch(CommonRegistry* pEngine, IUnknown* pContext);
    virtual ~QZClientPropWatch();
    QZClientPropWatch(const QZClientPropWatch&) = delete;
    QZClientPropWatch& operator=(const QZClientPropWatch&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Init(IQZPropWatchResponse* pResponse) override;
    uint32_t SetWatchOnRoot() override;
    uint32_t SetWatchByName(const char* pszName) override;
    uint32_t SetWatchById(uint32_t ulId) override;
    QZRESULT ClearWatchOnRoot() override;
    QZRESULT ClearWatchByName(const char* pszName) override;
    QZRESULT ClearWatchById(uint32_t ulId) override;

    class PropWatchResponse;
    class PropWatchCallback;

private:
    struct Pending {
        log_event event;
        uint32_t id;
        _QZPropType type;
        uint32_t parentId;
    };

    // The following run with the internal response's mutex held. Notify and
    // ProcessPendingResponses answer true when they took over the scheduled delivery's
    // reference on this object, which the caller releases after unlocking.
    bool Notify(const Pending& notification);
    void ScheduleCallback(const Pending& notification);
    bool ProcessPendingResponses();
    void Deliver(const Pending& notification);

    IQZPropWatchResponse* m_pResponse = nullptr;
    CommonRegistry* m_pEngine;
    IQZInterruptSafe* m_pInterruptSafe = nullptr;
    IQZInterruptState* m_pInterruptState = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    IUnknown* m_pContext;
    PropWatchResponse* m_pInternal = nullptr;
    PropWatchCallback* m_pCallback = nullptr;
};

// What the engine's registrations tell; forwards to its watch object until detached.
class QZClientPropWatch::PropWatchResponse final : public IQZPropWatchResponse {
public:
    PropWatchResponse(QZClientPropWatch* pOwner, IQZMutex* pMutex);
    virtual ~PropWatchResponse();
    PropWatchResponse(const PropWatchResponse&) = delete;
    PropWatchResponse& operator=(const PropWatchResponse&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT AddedProp(uint32_t ulId, _QZPropType propType, uint32_t ulParentId) override;
    QZRESULT ModifiedProp(uint32_t ulId, _QZPropType propType, uint32_t ulParentId) override;
    QZRESULT DeletedProp(uint32_t ulId, uint32_t ulParentId) override;

    void Lock();
    void Unlock();
    // Under the mutex: forgets the owner and frees the queued notifications.
    void Detach();
    QZClientPropWatch* owner() const { return m_pOwner; }

private:
    friend class QZClientPropWatch;
    QZRESULT Forward(const Pending& notification);
    void FreePending();

    QZClientPropWatch* m_pOwner;
    CQZSimpleList* m_pPending = nullptr;
    IQZMutex* m_pMutex;
};

// The scheduled delivery of queued notifications; holds the internal response for its
// mutex, under which its handle and pending flag are read and written.
class QZClientPropWatch::PropWatchCallback final : public IQZCallback {
public:
    explicit PropWatchCallback(PropWatchResponse* pInternal);
    virtual ~PropWatchCallback();
    PropWatchCallback(const PropWatchCallback&) = delete;
    PropWatchCallback& operator=(const PropWatchCallback&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Func() override;

private:
    friend class QZClientPropWatch;
    PropWatchResponse* m_pInternal;
    uint32_t m_ulHandle = 0;
    bool m_bPending = false;
};
