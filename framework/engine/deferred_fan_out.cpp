#include "framework/engine/deferred_fan_out.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

struct CQZDeferredFanOut::PendingEvent {
    uint32_t ulEvent;
    uint32_t ulFirst;
    uint32_t ulSecond;
    char* pszText;
    ~PendingEvent() { delete[] pszText; }
};

struct CQZDeferredFanOut::SinkRecord {
    uint64_t ulId;
    IUnknown* pSink;
    bool bInterruptSafe;
    CQZSimpleList* pPending;
    ~SinkRecord()
    {
        if (pPending) {
            while (!pPending->IsEmpty())
                delete static_cast<PendingEvent*>(pPending->RemoveHead());
            delete pPending;
        }
        pSink->Release();
    }
};

namespace {

char* CopyFanOutText(const char* text)
{
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

} // namespace

CQZDeferredFanOut::CQZDeferredFanOut(IssueFunc pfIssue, uint32_t ulEventMask)
    : m_pfIssue(pfIssue),
      m_ulEventMask(ulEventMask),
      m_pCallback(new (std::nothrow) CQZGenericCallback(this, &CQZDeferredFanOut::DrainCallback))
{
    if (m_pCallback)
        m_pCallback->AddRef();
}

CQZDeferredFanOut::~CQZDeferredFanOut()
{
    Close();
}

void CQZDeferredFanOut::Init(IUnknown* pEngine)
{
    if (!pEngine)
        return;
    QZReleaseAndNull(m_pInterruptState);
    QZReleaseAndNull(m_pScheduler);
    pEngine->QueryInterface(IID_IQZInterruptState, reinterpret_cast<void**>(&m_pInterruptState));
    pEngine->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler));
}

QZRESULT CQZDeferredFanOut::AddSink(IUnknown* pSink)
{
    if (!pSink)
        return QZR_OK;
    bool safe = false;
    IQZInterruptSafe* pSafe = nullptr;
    if (QZ_SUCCEEDED(pSink->QueryInterface(IID_IQZInterruptSafe, reinterpret_cast<void**>(&pSafe))) && pSafe) {
        safe = pSafe->IsInterruptSafe();
        pSafe->Release();
    }
    pSink->AddRef();
    auto* record = new (std::nothrow) SinkRecord{m_ulNextRecordId++, pSink, safe, nullptr};
    if (!record) {
        pSink->Release();
        return QZR_OUTOFMEMORY;
    }
    if (!m_sinks.AddTail(record)) {
        delete record;
        return QZR_OUTOFMEMORY;
    }
    return QZR_OK;
}

QZRESULT CQZDeferredFanOut::RemoveSink(IUnknown* pSink)
{
    for (CQZSimpleList::Position pos = m_sinks.GetHeadPosition(); pos; pos = pos->next) {
        auto* record = static_cast<SinkRecord*>(pos->item);
        if (record->pSink == pSink) {
            m_sinks.RemoveAt(pos);
            delete record;
            return QZR_OK;
        }
    }
    return QZR_FAIL;
}

CQZDeferredFanOut::SinkRecord* CQZDeferredFanOut::FindRecord(uint64_t ulRecordId) const
{
    for (CQZSimpleList::Position pos = m_sinks.GetHeadPosition(); pos; pos = pos->next) {
        auto* record = static_cast<SinkRecord*>(pos->item);
        if (record->ulId == ulRecordId)
            return record;
    }
    return nullptr;
}

void CQZDeferredFanOut::Arm()
{
    if (m_pCallback)
        m_pCallback->ScheduleRelative(m_pScheduler, 0);
}

bool CQZDeferredFanOut::DeliverPending(uint64_t ulRecordId)
{
    for (;;) {
        SinkRecord* record = FindRecord(ulRecordId);
        if (!record)
            return false;
        if (!record->pPending || record->pPending->IsEmpty())
            return true;
        auto* event = static_cast<PendingEvent*>(record->pPending->RemoveHead());
        IUnknown* sink = record->pSink;
        sink->AddRef();
        m_pfIssue(sink, event->ulEvent, event->ulFirst, event->ulSecond, event->pszText);
        sink->Release();
        delete event;
    }
}

void CQZDeferredFanOut::CallAll(uint32_t ulEvent, uint32_t ulFirst, uint32_t ulSecond, const char* pszText)
{
    if (!(m_ulEventMask.load() & ulEvent) || !m_pInterruptState)
        return;
    std::vector<std::pair<uint64_t, IUnknown*>> snapshot;
    for (CQZSimpleList::Position pos = m_sinks.GetHeadPosition(); pos; pos = pos->next) {
        auto* record = static_cast<SinkRecord*>(pos->item);
        record->pSink->AddRef();
        snapshot.emplace_back(record->ulId, record->pSink);
    }
    for (const auto& [id, sink] : snapshot) {
        SinkRecord* record = FindRecord(id);
        if (!record)
            continue;
        if (m_pInterruptState->AtInterruptTime() && !record->bInterruptSafe) {
            if (!record->pPending)
                record->pPending = new (std::nothrow) CQZSimpleList;
            auto* event = new (std::nothrow) PendingEvent{ulEvent, ulFirst, ulSecond, CopyFanOutText(pszText)};
            if (record->pPending && event && record->pPending->AddTail(event))
                Arm();
            else
                delete event;
            continue;
        }
        if (DeliverPending(id))
            m_pfIssue(sink, ulEvent, ulFirst, ulSecond, pszText);
    }
    for (const auto& entry : snapshot)
        entry.second->Release();
}

void CQZDeferredFanOut::DrainCallback(void* pContext)
{
    static_cast<CQZDeferredFanOut*>(pContext)->DrainAll();
}

void CQZDeferredFanOut::DrainAll()
{
    std::vector<uint64_t> ids;
    for (CQZSimpleList::Position pos = m_sinks.GetHeadPosition(); pos; pos = pos->next)
        ids.push_back(static_cast<SinkRecord*>(pos->item)->ulId);
    for (uint64_t id : ids)
        DeliverPending(id);
}

void CQZDeferredFanOut::Close()
{
    while (!m_sinks.IsEmpty())
        delete static_cast<SinkRecord*>(m_sinks.RemoveHead());
    if (m_pCallback) {
        m_pCallback->Cancel(m_pScheduler);
        QZReleaseAndNull(m_pCallback);
    }
    QZReleaseAndNull(m_pInterruptState);
    QZReleaseAndNull(m_pScheduler);
}
