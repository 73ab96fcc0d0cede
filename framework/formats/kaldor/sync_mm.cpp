/*
 * Turns packets of timed events into actions at their playback time. OnPacket decodes what arrives
 * outside a seek, skips sequence numbers already listed, resolves markers at once and lists the
 * rest through AddEventToList, which shortens the older event that a new one replaces. OnTimeSync
 * walks that list, deleting events that are over and passing ready ones to Render, which sets
 * registry strings, fires renderer events or queues URLs. Queued URLs are opened later from a
 * scheduler callback that points back to its CSyncMM, so the destructor has to detach it. Text
 * events reach the registry only after InitializeStatistics has found one.
 */
#include "framework/formats/kaldor/sync_mm.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/runtime/big_endian.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/multi_log.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_guids.h"

namespace {

constexpr uint32_t kSyncEventLog = 27;
constexpr uint32_t kSyncEventDetailLog = 28;

// "%s.<field>" of a registry name, cut at 255 characters.
std::string SyncRegistryName(IQZBuffer* pName, const char* pszField)
{
    char name[256];
    // The buffer need not hold a terminator, so strnlen bounds the read by its size and the
    // precision stops snprintf there. "Player.Source0" with the field "Title" gives
    // "Player.Source0.Title".
    snprintf(name, sizeof name, "%.*s.%s", int(strnlen(reinterpret_cast<const char*>(pName->GetBuffer()), pName->GetSize())),
             reinterpret_cast<const char*>(pName->GetBuffer()), pszField);
    return name;
}

}  // namespace

CSyncMM::CSyncMM(SyncRenderer* pRenderer) : CSync(pRenderer)
{
    m_pRenderer->GetContext(m_pContext);
    // This and the three services below may be null when the player lacks them; their users test
    // the pointer first, so a missing one disables its feature alone.
    m_pErrorMessages = QZQueryAs<IQZErrorMessages>(m_pContext, IID_IQZErrorMessages);
    IQZPlugin* pOwner = m_pRenderer;
    m_pHyperNavigate = QZQueryAs<IQZHyperNavigate>(pOwner, IID_IQZHyperNavigate);
    m_pScheduler = QZQueryAs<IQZScheduler>(pOwner, IID_IQZScheduler);
    m_pMarkerManager = QZQueryAs<IQZMediaMarkerManager>(pOwner, IID_IQZMediaMarkerManager);
    if (IQZBuffer* pURL = SyncSourceURL(m_pRenderer->Stream(), m_pContext)) {
        SetSourceURL(pURL);
        pURL->Release();
    }
}

CSyncMM::~CSyncMM()
{
    // A running Func holds its own reference, so the callback can outlive this object. Clearing
    // its owner makes that Func leave its loop instead of calling into a destroyed CSyncMM. The
    // pending call has to be removed while m_pScheduler is still held.
    if (m_pCallback) {
        if (m_pScheduler && m_pCallback->m_ulPendingHandle)
            m_pScheduler->Remove(m_pCallback->m_ulPendingHandle);
        m_pCallback->m_ulPendingHandle = 0;
        m_pCallback->m_pOwner = nullptr;
        QZReleaseAndNull(m_pCallback);
    }
    QZReleaseAndNull(m_pRegistry);
    QZReleaseAndNull(m_pHyperNavigate);
    QZReleaseAndNull(m_pErrorMessages);
    QZReleaseAndNull(m_pMarkerManager);
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pContext);
    m_events.clear();
}

void CSyncMM::Log(uint32_t ulUserCode, const char* pszFormat, ...)
{
    if (!m_pErrorMessages)
        return;
    va_list args;
    va_start(args, pszFormat);
    MultiLog(false, false, true, nullptr, m_pErrorMessages, ulUserCode, nullptr, pszFormat, args);
    va_end(args);
}

void CSyncMM::LogEvent(const char* pszWhat, const CSyncMMEvent& event)
{
    char format[96];
    // Builds the format in two steps: the doubled percent signs survive this call, so "Rendering
    // event" becomes "Rendering event (%u,%u,%lu,%lu,%s)". pszWhat must therefore hold no percent
    // sign of its own. The event's text is passed as an argument, not as part of the format.
    snprintf(format, sizeof format, "%s (%%u,%%u,%%lu,%%lu,%%s)\n", pszWhat);
    Log(kSyncEventLog, format, unsigned(event.GetSequenceNumber()), unsigned(event.GetEventType()),
        static_cast<unsigned long>(event.GetStartTime()), static_cast<unsigned long>(event.GetEndTime()),
        event.GetText().c_str());
}

QZRESULT CSyncMM::OnPacket(IQZPacket* pPacket, int32_t lTimeOffset)
{
    if (!pPacket)
        return QZR_OK;
    Log(kSyncEventDetailLog, "CSyncMM::OnPacket(0x%08x,%ld) ts=%lu\n", unsigned(reinterpret_cast<uintptr_t>(pPacket)),
        long(lTimeOffset), static_cast<unsigned long>(pPacket->GetTime()));
    if (m_bSeeking || pPacket->IsLost())
        return QZR_OK;
    IQZBuffer* pBuffer = pPacket->GetBuffer();
    if (!pBuffer)
        return QZR_OK;
    const uint8_t* p = pBuffer->GetBuffer();
    const uint32_t n = pBuffer->GetSize();
    // Ten bytes cover the sequence number, start and end; the event's own OnPacket checks the rest
    // of the record.
    if (!p || n < 10) {
        pBuffer->Release();
        return QZR_OK;
    }
    const uint16_t unSequence = QZReadBE16(p);
    // Only events still listed count as duplicates. Once an event is deleted, its sequence number
    // can be used again.
    for (const auto& pListed : m_events) {
        if (pListed->GetSequenceNumber() == unSequence) {
            pBuffer->Release();
            return QZR_OK;
        }
    }
    auto pEvent = std::make_unique<CSyncMMEvent>(m_pContext);
    const bool bValid = pEvent->OnPacket(p, n, lTimeOffset);
    // The decoder reads straight from this buffer, so the reference is given up only after it has
    // returned.
    pBuffer->Release();
    // A record whose payload is missing or runs past the packet holds no event.
    if (!bValid)
        return QZR_OK;
    LogEvent("Event Inserted", *pEvent);
    // A marker is resolved on arrival, with its start time, instead of waiting for a time sync.
    // The return lies outside the manager test, so without a manager the marker is still neither
    // listed nor treated as a URL to open.
    if (pEvent->GetEventType() == kSyncURLEvent && pEvent->GetText().compare(0, 9, "marker://") == 0) {
        IQZBuffer* pName = nullptr;
        if (m_pMarkerManager && QZ_SUCCEEDED(CreateStringBufferCCF(pName, pEvent->GetText().c_str() + 9, m_pContext)))
            m_pMarkerManager->ResolveMarker(m_pSourceURL, pName, pEvent->GetStartTime(), nullptr);
        QZReleaseAndNull(pName);
        return QZR_OK;
    }
    AddEventToList(std::move(pEvent));
    return QZR_OK;
}

void CSyncMM::AddEventToList(std::unique_ptr<CSyncMMEvent> pEvent)
{
    std::string url;
    std::string target;
    if (pEvent->GetEventType() == kSyncURLEvent)
        SyncParseURL(pEvent->GetText(), url, target);
    // Searches from the newest event back and stops at the first of the same kind. With a title
    // listed from 1000 on and a new one starting at 3000, the first now ends at 3000.
    for (auto it = m_events.rbegin(); it != m_events.rend(); ++it) {
        CSyncMMEvent& listed = **it;
        if (listed.GetEventType() != pEvent->GetEventType())
            continue;
        // URL events replace each other only within one target, so pages for different frames keep
        // their full spans.
        if (listed.GetEventType() == kSyncURLEvent) {
            std::string listedURL;
            std::string listedTarget;
            SyncParseURL(listed.GetText(), listedURL, listedTarget);
            if (listedTarget != target)
                continue;
        }
        // The end is only ever moved earlier; an event that ends before the new one starts keeps
        // its span.
        if (pEvent->GetStartTime() < listed.GetEndTime())
            listed.SetEndTime(pEvent->GetStartTime());
        break;
    }
    m_events.push_back(std::move(pEvent));
}

QZRESULT CSyncMM::OnTimeSync(uint32_t ulTime)
{
    Log(kSyncEventDetailLog, "CSyncMM::OnTimeSync(%lu)\n", static_cast<unsigned long>(ulTime));
    // Limits the walk to the number of events listed at its start, so one appended while an event
    // is being rendered waits for the next sync.
    size_t unLeft = m_events.size();
    for (auto it = m_events.begin(); it != m_events.end() && unLeft > 0; --unLeft) {
        CSyncMMEvent& event = **it;
        // This test comes before the ready test, so an event whose whole span fell between two
        // syncs is deleted without being rendered.
        if (event.IsEventOver(ulTime)) {
            LogEvent("Event over - Deleting event", event);
            it = m_events.erase(it);
            continue;
        }
        if (event.IsEventReadyAtTime(ulTime) && !event.WasEventRendered()) {
            LogEvent("Rendering event", event);
            // Marked before Render runs, so that a time sync reached from inside it would not
            // carry out the same event twice.
            event.SetEventRendered();
            Render(event);
        }
        ++it;
    }
    m_ulLastTime = ulTime;
    return QZR_OK;
}

void CSyncMM::SetSourceString(const char* pszField, const std::string& text)
{
    IQZBuffer* pName = nullptr;
    if (!m_pRegistry || QZ_FAILED(m_pRegistry->GetPropName(m_ulStatisticsId, pName)) || !pName)
        return;
    const std::string name = SyncRegistryName(pName, pszField);
    pName->Release();
    IQZBuffer* pValue = nullptr;
    if (QZ_SUCCEEDED(CreateStringBufferCCF(pValue, text.c_str(), m_pContext)) && pValue) {
        m_pRegistry->SetStrByName(name.c_str(), pValue);
        pValue->Release();
    }
}

void CSyncMM::Render(CSyncMMEvent& event)
{
    switch (event.GetEventType()) {
    case kSyncTitleEvent:
        SetSourceString("Title", event.GetText());
        break;
    case kSyncAuthorEvent:
        SetSourceString("Author", event.GetText());
        break;
    case kSyncCopyrightEvent:
        SetSourceString("Copyright", event.GetText());
        break;
    case kSyncURLEvent:
        // The callback is made with the first URL and then kept; AddRef takes the reference that
        // the destructor gives back.
        if (!m_pCallback) {
            m_pCallback = new (std::nothrow) QZGoToURLCallback(this);
            if (!m_pCallback)
                return;
            m_pCallback->AddRef();
        }
        m_pCallback->m_queue.push_back(event.GetText());
        // One pending call serves the whole queue: three URLs rendered in one sync lead to a
        // single Func. Without a scheduler the texts stay queued and nothing is opened.
        if (m_pScheduler && !m_pCallback->m_ulPendingHandle)
            m_pCallback->m_ulPendingHandle = m_pScheduler->RelativeEnter(m_pCallback, 0);
        break;
    case kSyncCustomEvent: {
        IQZValues* pValues = nullptr;
        // For an event without properties this fails and leaves pValues null, and the event is
        // fired with its name alone.
        event.GetCustomEventValues(pValues);
        HandleRendererEvent(event.GetCustomEventName(), pValues);
        QZReleaseAndNull(pValues);
        break;
    }
    default:
        break;
    }
}

void CSyncMM::HandleRendererEvent(const std::string& url)
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!SyncParseEventString(url, name, pairs))
        return;
    IQZValues* pValues = nullptr;
    // If the property set can't be made, pValues stays null and the event is still fired.
    if (!pairs.empty() && QZ_SUCCEEDED(CreateValuesCCF(pValues, m_pContext)) && pValues)
        for (const auto& [key, value] : pairs)
            SetCStringPropertyCCF(pValues, key.c_str(), value.c_str(), m_pContext);
    HandleRendererEvent(name, pValues);
    QZReleaseAndNull(pValues);
}

void CSyncMM::HandleRendererEvent(const std::string& name, IQZValues* pValues)
{
    IQZPlugin* pOwner = m_pRenderer;
    IQZEventManager* pEvents = QZQueryAs<IQZEventManager>(pOwner, IID_IQZEventManager);
    IQZBuffer* pName = nullptr;
    // An empty name fires nothing. A custom event whose payload has no NUL after its name ends
    // here.
    if (pEvents && !name.empty() && QZ_SUCCEEDED(CreateStringBufferCCF(pName, name.c_str(), m_pContext)))
        pEvents->FireEvent(m_pSourceURL, nullptr, pName, pValues);
    QZReleaseAndNull(pName);
    QZReleaseAndNull(pEvents);
}

void CSyncMM::OpenURL(const std::string& text)
{
    std::string url;
    std::string target;
    SyncParseURL(text, url, target);
    // The prefix has nine characters, so ten means at least one character of name. A bare
    // "tq-event:" falls through to the scheme test and is dropped.
    if (url.size() >= 10 && url.compare(0, 9, "tq-event:") == 0) {
        HandleRendererEvent(url);
        return;
    }
    if (!SyncNavigableURL(url)) {
        Log(kSyncEventLog, "URL event dropped: only http and https URLs are opened (%s)\n", url.c_str());
        return;
    }
    if (!m_pHyperNavigate)
        return;
    IQZHyperNavigate2* pNavigate2 = QZQueryAs<IQZHyperNavigate2>(m_pHyperNavigate, IID_IQZHyperNavigate2);
    IQZValues* pParams = nullptr;
    // The newer interface is preferred because it can carry the AutoActivated property; otherwise
    // GoToURL gets just the URL and target.
    if (pNavigate2 && QZ_SUCCEEDED(CreateValuesCCF(pParams, m_pContext)) && pParams) {
        pParams->SetPropertyULONG32("AutoActivated", 1);
        pNavigate2->Execute(url.c_str(), target.c_str(), nullptr, nullptr, pParams);
    } else {
        m_pHyperNavigate->GoToURL(url.c_str(), target.c_str());
    }
    QZReleaseAndNull(pParams);
    QZReleaseAndNull(pNavigate2);
}

QZRESULT CSyncMM::OnPreSeek(uint32_t, uint32_t)
{
    // Emptying the list also forgets its sequence numbers, so events sent again after the seek are
    // accepted and rendered anew.
    m_events.clear();
    m_bSeeking = true;
    return QZR_OK;
}

QZRESULT CSyncMM::OnPostSeek(uint32_t, uint32_t)
{
    m_bSeeking = false;
    return QZR_OK;
}

QZRESULT CSyncMM::InitializeStatistics(uint32_t ulRegistryId)
{
    // Holds the renderer's own id until the end of this method, where the id two levels up
    // replaces it; SetSourceString builds its names from that one.
    m_ulStatisticsId = ulRegistryId;
    QZReleaseAndNull(m_pRegistry);
    IQZPlugin* pOwner = m_pRenderer;
    m_pRegistry = QZQueryAs<IQZRegistry>(pOwner, IID_IQZRegistry);
    if (!m_pRegistry)
        return QZR_OK;
    IQZBuffer* pName = nullptr;
    if (QZ_SUCCEEDED(m_pRegistry->GetPropName(ulRegistryId, pName)) && pName) {
        IQZBuffer* pValue = nullptr;
        if (QZ_SUCCEEDED(CreateStringBufferCCF(pValue, "Tallivos", m_pContext)) && pValue) {
            m_pRegistry->AddStr(SyncRegistryName(pName, "name").c_str(), pValue);
            pValue->Release();
        }
        pName->Release();
    }
    // The renderer's entry lies under the stream's, which lies under the source's.
    m_ulStatisticsId = m_pRegistry->FindParentIdById(m_pRegistry->FindParentIdById(ulRegistryId));
    return QZR_OK;
}

QZRESULT CSyncMM::QZGoToURLCallback::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback),
                                        QZ_QI_ENTRY(IQZInterruptSafe)};
    return QIFind(entries, iid, out);
}

QZRESULT CSyncMM::QZGoToURLCallback::Func()
{
    // Opening a URL may destroy the owner, whose destructor releases its reference. This extra one
    // keeps the callback and its queue alive until the loop has ended.
    AddRef();
    // Cleared before any URL is opened, so a URL event rendered meanwhile can schedule a new call.
    m_ulPendingHandle = 0;
    // The owner is tested again on each pass because OpenURL may have led to its destruction.
    while (m_pOwner && !m_queue.empty()) {
        const std::string text = std::move(m_queue.front());
        m_queue.pop_front();
        m_pOwner->OpenURL(text);
    }
    Release();
    return QZR_OK;
}
