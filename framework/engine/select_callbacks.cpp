/*
 * Keeps a list of callbacks registered per descriptor and waits for all of them in one call to
 * select. A pass merges the caller's sets, the network layer's descriptors and the registered
 * ones, shortens the timeout to the scheduler's next due time, and waits. Afterwards the network
 * layer sees the result first, then the ready callbacks run, and last the platform is kicked if a
 * scheduler event is due. The list owns its records, and each record holds one reference to its
 * callback.
 */
#include "framework/engine/select_callbacks.h"

#include <sys/select.h>

#include <new>
#include <vector>

#include "framework/runtime/qz_thread.h"

CQZSelectCallback::CQZSelectCallback(IQZCallback* pCallback, int32_t lFileDescriptor, uint32_t ulFlags)
    : m_pCallback(pCallback), m_lFileDescriptor(lFileDescriptor), m_ulFlags(ulFlags)
{
    // There is no null check here; Add refuses a null callback before it builds a record.
    m_pCallback->AddRef();
}

CQZSelectCallback::~CQZSelectCallback()
{
    m_pCallback->Release();
}

CQZSelectCallbackList::~CQZSelectCallbackList()
{
    RemoveAll();
}

void CQZSelectCallbackList::RemoveAll()
{
    // The cast is needed for the record's destructor to run and release the callback.
    while (!m_list.IsEmpty())
        delete static_cast<CQZSelectCallback*>(m_list.RemoveHead());
}

namespace {

bool FitsInSet(int32_t fd)
{
    // FD_SET on a number outside this range would write outside the set.
    return fd >= 0 && fd < FD_SETSIZE;
}

struct ReadyCall {
    IQZCallback* callback;
    int32_t fd;
    uint32_t flags;
};

} // namespace

QZRESULT CQZSelectCallbackList::Add(IQZCallback* pCallback, int32_t lFileDescriptor, uint32_t ulFlags)
{
    if (!pCallback || !FitsInSet(lFileDescriptor))
        return QZR_INVALID_PARAMETER;
    auto* record = new (std::nothrow) CQZSelectCallback(pCallback, lFileDescriptor, ulFlags);
    if (!record)
        return QZR_OUTOFMEMORY;
    if (!m_list.AddTail(record)) {
        // The list did not take the record, so it is deleted here, which also drops the callback
        // reference.
        delete record;
        return QZR_OUTOFMEMORY;
    }
    return QZR_OK;
}

QZRESULT CQZSelectCallbackList::Remove(int32_t lFileDescriptor, uint32_t ulFlags)
{
    for (CQZSimpleList::Position pos = m_list.GetHeadPosition(); pos; pos = pos->next) {
        auto* record = static_cast<CQZSelectCallback*>(pos->item);
        if (record->m_lFileDescriptor == lFileDescriptor && record->m_ulFlags == ulFlags) {
            // The position is gone after this, so the loop must not advance; of two equal records
            // the second stays.
            m_list.RemoveAt(pos);
            delete record;
            return QZR_OK;
        }
    }
    return QZR_FAIL;
}

int32_t CQZSelectCallbackList::Select(int32_t nfds, const fd_set* readfds, const fd_set* writefds,
                                      const fd_set* exceptfds, const timeval* timeout,
                                      const QZSelectServices& services)
{
    // select overwrites the sets it is given, so the wait works on local copies and the caller's
    // stay as they were.
    fd_set readSet;
    fd_set writeSet;
    fd_set exceptSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&exceptSet);
    if (readfds)
        readSet = *readfds;
    if (writefds)
        writeSet = *writefds;
    if (exceptfds)
        exceptSet = *exceptfds;
    timeval local{-1, -1};
    if (timeout)
        local = *timeout;

    if (services.pNetwork)
        services.pNetwork->add_select(&nfds, &readSet, &writeSet, &exceptSet);

    for (CQZSimpleList::Position pos = m_list.GetHeadPosition(); pos; pos = pos->next) {
        auto* record = static_cast<CQZSelectCallback*>(pos->item);
        const int32_t fd = record->m_lFileDescriptor;
        if (record->m_ulFlags & QZ_SELECT_READ)
            FD_SET(fd, &readSet);
        if (record->m_ulFlags & QZ_SELECT_WRITE)
            FD_SET(fd, &writeSet);
        if (record->m_ulFlags & QZ_SELECT_EXCEPT)
            FD_SET(fd, &exceptSet);
        // select looks only at descriptors below nfds, so watching descriptor 7 needs an nfds of
        // at least 8.
        if (fd >= nfds)
            nfds = fd + 1;
    }

    uint32_t dueMs = 0;
    if (services.pSchedulerControl && services.pSchedulerControl->GetNextEventDueTimeDiff(dueMs)) {
        // A negative or absent timeout compares as unbounded.
        const auto timeoutMs = static_cast<uint32_t>(static_cast<int64_t>(local.tv_sec) * 1000 + local.tv_usec / 1000);
        // The -1 of an absent timeout gives -1000 ms, which is 4294966296 unsigned, so practically
        // any due time is shorter. A due time of 2500 ms becomes 2 s and 500000 us.
        if (dueMs < timeoutMs) {
            local.tv_sec = static_cast<time_t>(dueMs / 1000);
            local.tv_usec = static_cast<suseconds_t>((dueMs % 1000) * 1000);
        }
    }
    // Once the due time has replaced the -1 values the wait is bounded, even though the caller
    // gave no timeout.
    const bool unbounded = !timeout && (local.tv_sec < 0 || local.tv_usec < 0);

    // The kernel reads nfds bits of each set; more than an fd_set holds would read past it.
    if (nfds > FD_SETSIZE)
        nfds = FD_SETSIZE;
    if (nfds < 0)
        nfds = 0;
    const int32_t count = ::select(nfds, &readSet, &writeSet, &exceptSet, unbounded ? nullptr : &local);

    if (services.pNetwork)
        services.pNetwork->process_select(nfds, &readSet, &writeSet, &exceptSet);

    if (count > 0) {
        // A callback may add or remove records; the ready ones are collected first and
        // their callbacks held until every call has returned.
        std::vector<ReadyCall> ready;
        for (CQZSimpleList::Position pos = m_list.GetHeadPosition(); pos; pos = pos->next) {
            auto* record = static_cast<CQZSelectCallback*>(pos->item);
            // Every record is copied, ready or not, and the set tests below choose the calls. The
            // extra reference keeps a callback alive when its record is removed during the loop.
            record->m_pCallback->AddRef();
            ready.push_back({record->m_pCallback, record->m_lFileDescriptor, record->m_ulFlags});
        }
        for (const ReadyCall& call : ready) {
            if ((call.flags & QZ_SELECT_READ) && FD_ISSET(call.fd, &readSet))
                call.callback->Func();
            if ((call.flags & QZ_SELECT_WRITE) && FD_ISSET(call.fd, &writeSet))
                call.callback->Func();
            if ((call.flags & QZ_SELECT_EXCEPT) && FD_ISSET(call.fd, &exceptSet))
                call.callback->Func();
        }
        for (const ReadyCall& call : ready)
            call.callback->Release();
    }

    // Asked again after the callbacks, since the wait and their work may have made an event due.
    if (services.pKicker && services.pSchedulerControl &&
        services.pSchedulerControl->GetNextEventDueTimeDiff(dueMs) && dueMs == 0)
        services.pKicker->Kick(QZGetCurrentThreadID(), nullptr);
    return count;
}
