#include "framework/engine/error_sink_control.h"

#include <cstring>
#include <new>
#include <vector>

struct CQZErrorSinkControl::SinkRecord {
    IQZErrorSink* pSink;
    uint8_t unLowSeverity;
    uint8_t unHighSeverity;
};

struct CQZErrorSinkControl::QueuedError {
    uint8_t unSeverity;
    uint32_t ulCode;
    uint32_t ulUserCode;
    char* pszUserString;
    char* pszMoreInfoURL;
    ~QueuedError()
    {
        delete[] pszUserString;
        delete[] pszMoreInfoURL;
    }
};

namespace {

// A copy of a non-empty text; null for null or empty.
char* CopySinkText(const char* text)
{
    if (!text || !*text)
        return nullptr;
    const size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

} // namespace

CQZErrorSinkControl::CQZErrorSinkControl()
    : m_pCallback(new (std::nothrow) CQZGenericCallback(this, &CQZErrorSinkControl::ErrorCallback))
{
    if (m_pCallback)
        m_pCallback->AddRef();
}

CQZErrorSinkControl::~CQZErrorSinkControl()
{
    Close();
}

QZRESULT CQZErrorSinkControl::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZErrorSinkControl),
        QZ_QI_ENTRY(IQZErrorSinkControl),
    };
    return QIFind(entries, iid, out);
}

QZRESULT CQZErrorSinkControl::AddErrorSink(IQZErrorSink* pSink, uint8_t unLowSeverity, uint8_t unHighSeverity)
{
    if (!pSink)
        return QZR_OK;
    auto* record = new (std::nothrow) SinkRecord{pSink, unLowSeverity, unHighSeverity};
    if (!record || !m_sinks.AddTail(record)) {
        delete record;
        return QZR_OUTOFMEMORY;
    }
    pSink->AddRef();
    return QZR_OK;
}

QZRESULT CQZErrorSinkControl::RemoveErrorSink(IQZErrorSink* pSink)
{
    for (CQZSimpleList::Position pos = m_sinks.GetHeadPosition(); pos; pos = pos->next) {
        auto* record = static_cast<SinkRecord*>(pos->item);
        if (record->pSink == pSink) {
            m_sinks.RemoveAt(pos);
            pSink->Release();
            delete record;
            return QZR_OK;
        }
    }
    return QZR_FAIL;
}

void CQZErrorSinkControl::Init(IUnknown* pEngine)
{
    if (!pEngine)
        return;
    QZReleaseAndNull(m_pInterruptState);
    QZReleaseAndNull(m_pScheduler);
    pEngine->QueryInterface(IID_IQZInterruptState, reinterpret_cast<void**>(&m_pInterruptState));
    pEngine->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler));
}

QZRESULT CQZErrorSinkControl::ErrorOccurred(uint8_t unSeverity, uint32_t ulCode, uint32_t ulUserCode,
                                            const char* pszUserString, const char* pszMoreInfoURL)
{
    if (m_pInterruptState && m_pInterruptState->AtInterruptTime()) {
        if (!m_pQueue)
            m_pQueue = new (std::nothrow) CQZSimpleList;
        auto* error = new (std::nothrow)
            QueuedError{unSeverity, ulCode, ulUserCode, CopySinkText(pszUserString), CopySinkText(pszMoreInfoURL)};
        if (m_pQueue && error && m_pQueue->AddTail(error)) {
            if (m_pCallback)
                m_pCallback->ScheduleRelative(m_pScheduler, 0);
        } else {
            delete error;
        }
        return QZR_OK;
    }
    ReportPendingErrors();
    CallReport(unSeverity, ulCode, ulUserCode, pszUserString, pszMoreInfoURL);
    return QZR_OK;
}

void CQZErrorSinkControl::ErrorCallback(void* pContext)
{
    static_cast<CQZErrorSinkControl*>(pContext)->ReportPendingErrors();
}

void CQZErrorSinkControl::ReportPendingErrors()
{
    if (m_pCallback)
        m_pCallback->Cancel(m_pScheduler);
    // One at a time off the head, so that a sink reporting again from its call still finds
    // the older errors delivered first.
    while (m_pQueue && !m_pQueue->IsEmpty()) {
        auto* error = static_cast<QueuedError*>(m_pQueue->RemoveHead());
        CallReport(error->unSeverity, error->ulCode, error->ulUserCode, error->pszUserString, error->pszMoreInfoURL);
        delete error;
    }
}

bool CQZErrorSinkControl::IsRegistered(IQZErrorSink* pSink) const
{
    for (CQZSimpleList::Position pos = m_sinks.GetHeadPosition(); pos; pos = pos->next) {
        if (static_cast<SinkRecord*>(pos->item)->pSink == pSink)
            return true;
    }
    return false;
}

void CQZErrorSinkControl::CallReport(uint8_t unSeverity, uint32_t ulCode, uint32_t ulUserCode,
                                     const char* pszUserString, const char* pszMoreInfoURL)
{
    std::vector<IQZErrorSink*> due;
    for (CQZSimpleList::Position pos = m_sinks.GetHeadPosition(); pos; pos = pos->next) {
        auto* record = static_cast<SinkRecord*>(pos->item);
        if (record->unLowSeverity <= unSeverity && unSeverity <= record->unHighSeverity) {
            record->pSink->AddRef();
            due.push_back(record->pSink);
        }
    }
    for (IQZErrorSink* sink : due) {
        if (IsRegistered(sink))
            sink->ErrorOccurred(unSeverity, ulCode, ulUserCode, pszUserString, pszMoreInfoURL);
    }
    for (IQZErrorSink* sink : due)
        sink->Release();
}

void CQZErrorSinkControl::Close()
{
    while (!m_sinks.IsEmpty()) {
        auto* record = static_cast<SinkRecord*>(m_sinks.RemoveHead());
        record->pSink->Release();
        delete record;
    }
    if (m_pQueue) {
        while (!m_pQueue->IsEmpty())
            delete static_cast<QueuedError*>(m_pQueue->RemoveHead());
        delete m_pQueue;
        m_pQueue = nullptr;
    }
    if (m_pCallback) {
        m_pCallback->Cancel(m_pScheduler);
        QZReleaseAndNull(m_pCallback);
    }
    QZReleaseAndNull(m_pInterruptState);
    QZReleaseAndNull(m_pScheduler);
}
