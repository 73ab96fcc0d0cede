/*
 * Passes property changes from the registry to a client's response object, at once or, when they
 * arrive at interrupt time and the client does not accept that, later through the scheduler. The
 * registry's watches are built on an inner response object that can outlive the watch object;
 * Detach cuts the link between them. Changes go through Forward to Notify, which either delivers
 * or queues them, and the scheduled callback or the next direct delivery empties the queue. The
 * inner object's mutex guards the queue, the owner pointer and the pending state, and it stays
 * held while the client is called.
 */
#include "framework/runtime/client_prop_watch.h"

#include <new>

#include "framework/runtime/factory_conveniences.h"

QZClientPropWatch::PropWatchResponse::PropWatchResponse(QZClientPropWatch* pOwner, IQZMutex* pMutex)
    : m_pOwner(pOwner), m_pMutex(pMutex)
{
}

QZClientPropWatch::PropWatchResponse::~PropWatchResponse()
{
    Lock();
    FreePending();
    Unlock();
    if (m_pMutex)
        m_pMutex->Release();
}

QZRESULT QZClientPropWatch::PropWatchResponse::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPropWatchResponse), QZ_QI_ENTRY(IQZPropWatchResponse)};
    return QIFind(entries, iid, out);
}

void QZClientPropWatch::PropWatchResponse::Lock()
{
    if (m_pMutex)
        m_pMutex->Lock();
}

void QZClientPropWatch::PropWatchResponse::Unlock()
{
    if (m_pMutex)
        m_pMutex->Unlock();
}

// Drops queued changes without delivering them. The caller holds the lock.
void QZClientPropWatch::PropWatchResponse::FreePending()
{
    if (!m_pPending)
        return;
    while (!m_pPending->IsEmpty())
        delete static_cast<Pending*>(m_pPending->RemoveHead());
    delete m_pPending;
    m_pPending = nullptr;
}

// Later changes find no owner and are ignored. The destructor of the watch object calls this with
// the lock already held, so the mutex must allow the same thread to lock it again.
void QZClientPropWatch::PropWatchResponse::Detach()
{
    Lock();
    m_pOwner = nullptr;
    FreePending();
    Unlock();
}

QZRESULT QZClientPropWatch::PropWatchResponse::Forward(const Pending& notification)
{
    // Releasing the owner below can destroy it and with it a reference to this object, so this
    // call keeps its own until the end.
    AddRef();
    Lock();
    QZClientPropWatch* owner = m_pOwner;
    bool bRelease = owner && owner->Notify(notification);
    Unlock();
    // Notify has cancelled a scheduled delivery and passed on the reference it held. It is
    // released after Unlock, as it may be the last one and start the owner's destructor.
    if (bRelease)
        owner->Release();
    Release();
    return QZR_OK;
}

QZRESULT QZClientPropWatch::PropWatchResponse::AddedProp(uint32_t ulId, _QZPropType propType, uint32_t ulParentId)
{
    return Forward({LOG_EVENT_ADDED, ulId, propType, ulParentId});
}

QZRESULT QZClientPropWatch::PropWatchResponse::ModifiedProp(uint32_t ulId, _QZPropType propType, uint32_t ulParentId)
{
    return Forward({LOG_EVENT_MODIFIED, ulId, propType, ulParentId});
}

QZRESULT QZClientPropWatch::PropWatchResponse::DeletedProp(uint32_t ulId, uint32_t ulParentId)
{
    // A deletion carries no type, and Deliver does not pass one on.
    return Forward({LOG_EVENT_DELETED, ulId, PROP_TYPE_UNKNOWN, ulParentId});
}

QZClientPropWatch::PropWatchCallback::PropWatchCallback(PropWatchResponse* pInternal) : m_pInternal(pInternal)
{
    // Func locks through this object even when the watch object is already gone.
    m_pInternal->AddRef();
}

QZClientPropWatch::PropWatchCallback::~PropWatchCallback() { m_pInternal->Release(); }

QZRESULT QZClientPropWatch::PropWatchCallback::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
    return QIFind(entries, iid, out);
}

QZRESULT QZClientPropWatch::PropWatchCallback::Func()
{
    m_pInternal->Lock();
    QZClientPropWatch* owner = m_pInternal->owner();
    // The flag tells whether this run still owns the scheduled delivery. If another thread
    // delivered the queue first, it cleared the flag and took over the reference, so this run must
    // neither deliver nor release.
    bool bMine = m_bPending;
    m_bPending = false;
    m_ulHandle = 0;
    if (bMine && owner)
        owner->ProcessPendingResponses();
    m_pInternal->Unlock();
    // The reference the scheduled delivery held on the watch object.
    if (bMine && owner)
        owner->Release();
    return QZR_OK;
}

// The registry pointer is kept without a reference, so the registry has to outlive this object.
// Without a context there is no scheduler, interrupt state or mutex: changes are then delivered
// directly and unlocked.
QZClientPropWatch::QZClientPropWatch(CommonRegistry* pEngine, IUnknown* pContext)
    : m_pEngine(pEngine), m_pContext(pContext)
{
    IQZMutex* mutex = nullptr;
    if (m_pContext) {
        m_pContext->AddRef();
        m_pContext->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler));
        m_pContext->QueryInterface(IID_IQZInterruptState, reinterpret_cast<void**>(&m_pInterruptState));
        CreateInstanceCCF(IID_IQZMutex, reinterpret_cast<void**>(&mutex), m_pContext);
    }
    m_pInternal = new PropWatchResponse(this, mutex);
    m_pInternal->AddRef();
}

QZClientPropWatch::~QZClientPropWatch()
{
    m_pInternal->Lock();
    if (m_pCallback && m_pCallback->m_bPending) {
        // Cleared under the lock, so a callback that is already waiting for it finds nothing to
        // do.
        m_pCallback->m_bPending = false;
        if (m_pScheduler)
            m_pScheduler->Remove(m_pCallback->m_ulHandle);
        m_pCallback->m_ulHandle = 0;
    }
    // Has to come before the releases below: once the owner pointer is null, no change can reach
    // the response through a half-destroyed object.
    m_pInternal->Detach();
    m_pInternal->Unlock();
    QZReleaseAndNull(m_pResponse);
    QZReleaseAndNull(m_pInterruptSafe);
    QZReleaseAndNull(m_pInterruptState);
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pInternal);
    QZReleaseAndNull(m_pCallback);
    QZReleaseAndNull(m_pContext);
}

QZRESULT QZClientPropWatch::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPropWatch), QZ_QI_ENTRY(IQZPropWatch)};
    return QIFind(entries, iid, out);
}

QZRESULT QZClientPropWatch::Init(IQZPropWatchResponse* pResponse)
{
    if (!pResponse)
        return QZR_FAIL;
    // Referenced before the old response is released, so that passing the same one again is fine.
    // A null response fails and leaves the current one in place.
    pResponse->AddRef();
    IQZInterruptSafe* safe = nullptr;
    if (QZ_FAILED(pResponse->QueryInterface(IID_IQZInterruptSafe, reinterpret_cast<void**>(&safe))))
        safe = nullptr;
    m_pInternal->Lock();
    QZReleaseAndNull(m_pResponse);
    QZReleaseAndNull(m_pInterruptSafe);
    m_pResponse = pResponse;
    m_pInterruptSafe = safe;
    m_pInternal->Unlock();
    return QZR_OK;
}

uint32_t QZClientPropWatch::SetWatchOnRoot() { return m_pEngine->SetWatch(new PropWatch(m_pInternal)); }

uint32_t QZClientPropWatch::SetWatchByName(const char* pszName)
{
    // The registry keeps the watch when it returns an id; with 0 it has not taken it, and it is
    // deleted here.
    auto* watch = new PropWatch(m_pInternal);
    uint32_t id = m_pEngine->SetWatch(pszName, watch);
    if (id == 0)
        delete watch;
    return id;
}

uint32_t QZClientPropWatch::SetWatchById(uint32_t ulId)
{
    auto* watch = new PropWatch(m_pInternal);
    uint32_t id = m_pEngine->SetWatch(ulId, watch);
    if (id == 0)
        delete watch;
    return id;
}

// Watches are found again by the inner response object they were created with, so only those of
// this watch object are cleared.
QZRESULT QZClientPropWatch::ClearWatchOnRoot() { return m_pEngine->ClearWatch(m_pInternal); }

QZRESULT QZClientPropWatch::ClearWatchByName(const char* pszName) { return m_pEngine->ClearWatch(pszName, m_pInternal); }

QZRESULT QZClientPropWatch::ClearWatchById(uint32_t ulId) { return m_pEngine->ClearWatch(ulId, m_pInternal); }

// Runs with the lock held. True means that the caller must release one reference on this object
// after unlocking.
bool QZClientPropWatch::Notify(const Pending& notification)
{
    bool bSafe = m_pInterruptSafe && m_pInterruptSafe->IsInterruptSafe();
    if (m_pInterruptState && m_pInterruptState->AtInterruptTime() && !bSafe) {
        ScheduleCallback(notification);
        return false;
    }
    // Older changes go out before the new one, so the client sees them in the order in which they
    // happened.
    bool bRelease = ProcessPendingResponses();
    Deliver(notification);
    return bRelease;
}

// Queues a copy of the change and makes sure that one delivery is scheduled. When memory runs out,
// the change is dropped. Without a scheduler it stays queued until a later change is delivered
// directly.
void QZClientPropWatch::ScheduleCallback(const Pending& notification)
{
    if (!m_pInternal->m_pPending)
        m_pInternal->m_pPending = new (std::nothrow) CQZSimpleList;
    auto* record = new (std::nothrow) Pending(notification);
    if (!m_pInternal->m_pPending || !record || !m_pInternal->m_pPending->AddTail(record)) {
        delete record;
        return;
    }
    if (!m_pCallback) {
        m_pCallback = new (std::nothrow) PropWatchCallback(m_pInternal);
        if (!m_pCallback)
            return;
        m_pCallback->AddRef();
    }
    // One scheduled run serves the whole queue: with three changes before it runs, only the first
    // schedules. The reference taken here keeps the watch object alive until that run, or until
    // ProcessPendingResponses cancels it.
    if (!m_pCallback->m_bPending && m_pScheduler) {
        AddRef();
        m_pCallback->m_bPending = true;
        m_pCallback->m_ulHandle = m_pScheduler->RelativeEnter(m_pCallback, 0);
    }
}

bool QZClientPropWatch::ProcessPendingResponses()
{
    bool bRelease = false;
    // When Func is the caller it has already cleared the flag, so the part below applies only to
    // direct deliveries that overtake the scheduled one. The scheduler is not null here, since the
    // flag is set only with one.
    if (m_pCallback && m_pCallback->m_bPending) {
        m_pCallback->m_bPending = false;
        m_pScheduler->Remove(m_pCallback->m_ulHandle);
        m_pCallback->m_ulHandle = 0;
        bRelease = true;
    }
    CQZSimpleList* pending = m_pInternal->m_pPending;
    while (pending && !pending->IsEmpty()) {
        // Taken off the list before delivery, so that a change reported from within the client's
        // handler does not deliver this record twice.
        auto* record = static_cast<Pending*>(pending->RemoveHead());
        Deliver(*record);
        delete record;
        // Read again because the client's code has run in between.
        pending = m_pInternal->m_pPending;
    }
    return bRelease;
}

void QZClientPropWatch::Deliver(const Pending& notification)
{
    // Before Init has succeeded there is nobody to tell, and changes are discarded.
    if (!m_pResponse)
        return;
    switch (notification.event) {
    case LOG_EVENT_ADDED:
        m_pResponse->AddedProp(notification.id, notification.type, notification.parentId);
        break;
    case LOG_EVENT_MODIFIED:
        m_pResponse->ModifiedProp(notification.id, notification.type, notification.parentId);
        break;
    case LOG_EVENT_DELETED:
        m_pResponse->DeletedProp(notification.id, notification.parentId);
        break;
    }
}
