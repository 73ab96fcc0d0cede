/*
 * Turns the encoding library's events into two flags and two waitable events. Init must succeed
 * first, since HandleEvent and the queries do nothing useful without the mutex. HandleEvent sets
 * the flags under that mutex and signals the matching event; other threads poll with Started and
 * Finished or block in the two waits. Nothing resets the flags or events, so one sink serves one
 * encoding.
 */
#include "framework/pipeline/brennic_event_sink.h"

#include "framework/pipeline/encoding_rules.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_log.h"

namespace {

constexpr uint32_t kSinkCategory = QZLogFuncArea("DTDR");

void SinkLog(const char* pszFormat, const char* pszName = nullptr)
{
    QZLog_Set_FileAndLine("cencsrchdlr", __LINE__);
    QZLog2(kSinkCategory, pszFormat, pszName);
}

}  // namespace

CBrennicEventSink::~CBrennicEventSink()
{
    QZReleaseAndNull(m_pMutex);
    QZReleaseAndNull(m_pStartedEvent);
    QZReleaseAndNull(m_pFinishedEvent);
}

QZRESULT CBrennicEventSink::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZTEventSink), QZ_QI_ENTRY(IQZTEventSink)};
    return QIFind(entries, iid, out);
}

QZRESULT CBrennicEventSink::Init(IUnknown* pContext)
{
    if (!pContext)
        return QZR_FAIL;
    QZRESULT res = CreateInstanceCCF(IID_IQZMutex, reinterpret_cast<void**>(&m_pMutex), pContext);
    if (QZ_SUCCEEDED(res))
        res = CreateEventCCF(m_pStartedEvent, pContext, nullptr, true);
    if (QZ_SUCCEEDED(res))
        res = CreateEventCCF(m_pFinishedEvent, pContext, nullptr, true);
    // A creation that reports success but leaves a pointer null counts as a failure too.
    if (QZ_SUCCEEDED(res) && (!m_pMutex || !m_pStartedEvent || !m_pFinishedEvent))
        res = QZR_FAIL;
    // All or nothing: after a failure the mutex is null as well, so HandleEvent's single check of
    // it also covers both events.
    if (QZ_FAILED(res)) {
        QZReleaseAndNull(m_pMutex);
        QZReleaseAndNull(m_pStartedEvent);
        QZReleaseAndNull(m_pFinishedEvent);
    }
    return res;
}

QZRESULT CBrennicEventSink::HandleEvent(EQZTEvent event, const uint32_t*, const char*, IUnknown*)
{
    if (!m_pMutex)
        return QZR_OK;
    m_pMutex->Lock();
    switch (event) {
    case eEventEncodingStarted:
        SinkLog("Brennic SDK: Encode Started");
        m_bStarted = true;
        m_pStartedEvent->SignalEvent();
        break;
    case eEventEncodingFinished:
        SinkLog("Brennic SDK: Encode Finished");
        m_bFinished = true;
        break;
    case eEventEncodeProgress:
        break;
    case eEventDestinationStarted:
        SinkLog("Brennic SDK: Destination Started");
        break;
    case eEventDestinationFinished:
        SinkLog("Brennic SDK: Destination Finished");
        m_bFinished = true;
        break;
    case eEventDestinationCanceled:
        SinkLog("Brennic SDK: Destination Canceled");
        // A cancelled destination counts as finished, so waiting threads wake; the flag does not
        // tell them how it ended.
        m_bFinished = true;
        break;
    default:
        SinkLog("Brennic SDK: %s event received", EncoderEventName(event));
    }
    // m_bFinished stays set, so each later event signals again, which changes nothing for a
    // manual-reset event already signalled.
    if (m_bFinished)
        m_pFinishedEvent->SignalEvent();
    m_pMutex->Unlock();
    return QZR_OK;
}

bool CBrennicEventSink::Started()
{
    if (!m_pMutex)
        return false;
    m_pMutex->Lock();
    const bool bStarted = m_bStarted;
    m_pMutex->Unlock();
    return bStarted;
}

bool CBrennicEventSink::Finished()
{
    if (!m_pMutex)
        return false;
    m_pMutex->Lock();
    const bool bFinished = m_bFinished;
    m_pMutex->Unlock();
    return bFinished;
}

// Returns at once if Init has not succeeded. A start reported before the call is not missed, as
// the event stays signalled.
void CBrennicEventSink::WaitUntilStarted()
{
    if (m_pStartedEvent)
        m_pStartedEvent->Wait(QZ_INFINITE);
}

void CBrennicEventSink::WaitUntilFinished()
{
    if (m_pFinishedEvent)
        m_pFinishedEvent->Wait(QZ_INFINITE);
}
