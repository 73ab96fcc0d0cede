/*
 * FireEvent wraps its arguments in a CRendererEvent, appends it to m_pQueue and enters one
 * scheduler callback; that callback runs Deliver, and Func moves the queue into a local batch and
 * offers each event to the sinks through ShouldGet. m_pSinks gives the order of delivery, while
 * m_pFilters maps a sink to its rule list and also tells whether it is registered, so the two must
 * change together. The mutex covers the queue, the pending handle and the scheduler lookup, and
 * Func does not hold it while it calls sinks. Close may be called again, as the destructor does.
 */
#include "framework/engine/renderer_event_manager.h"

#include <iterator>
#include <vector>

#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/generic_callback.h"

namespace {

// Passes pairs these keys by index with the event's buffers, so the order here must match its
// eventParts array.
constexpr const char* kRuleKeys[] = {"url", "fragment", "eventName"};

// The rule's text under the key, with one reference; null when it has none.
IQZBuffer* RuleText(IQZValues* pRule, const char* pszKey)
{
    IQZBuffer* pText = nullptr;
    if (QZ_FAILED(pRule->GetPropertyCString(pszKey, pText)))
        return nullptr;
    return pText;
}

} // namespace

CRendererEvent::CRendererEvent(IQZBuffer* pURL, IQZBuffer* pFragment, IQZBuffer* pEventName, IQZValues* pProperties)
    : m_pURL(QZHeld(pURL)), m_pFragment(QZHeld(pFragment)), m_pEventName(QZHeld(pEventName)), m_pProperties(QZHeld(pProperties))
{
}

CRendererEvent::~CRendererEvent()
{
    QZReleaseAndNull(m_pURL);
    QZReleaseAndNull(m_pFragment);
    QZReleaseAndNull(m_pEventName);
    QZReleaseAndNull(m_pProperties);
}

CEventSinkFilterRule::CEventSinkFilterRule(IQZValues* pRule) : m_pRule(QZHeld(pRule)) {}

CEventSinkFilterRule::~CEventSinkFilterRule() { QZReleaseAndNull(m_pRule); }

bool CEventSinkFilterRule::IsSame(const CEventSinkFilterRule& other) const
{
    for (const char* key : kRuleKeys) {
        // Both texts come with a reference, so they are released before the early return. {url
        // "u"} against {url "u", eventName "e"} agrees on url and on the absent fragment, then
        // differs at eventName, where only one side has a text.
        IQZBuffer* mine = RuleText(m_pRule, key);
        IQZBuffer* theirs = RuleText(other.m_pRule, key);
        const bool same = (!mine && !theirs) || (mine && theirs && BufferTextView(mine) == BufferTextView(theirs));
        QZReleaseAndNull(mine);
        QZReleaseAndNull(theirs);
        if (!same)
            return false;
    }
    return true;
}

bool CEventSinkFilterRule::Passes(const CRendererEvent& event) const
{
    IQZBuffer* const eventParts[] = {event.m_pURL, event.m_pFragment, event.m_pEventName};
    for (size_t i = 0; i < std::size(kRuleKeys); ++i) {
        IQZBuffer* wanted = RuleText(m_pRule, kRuleKeys[i]);
        if (!wanted)
            continue;
        // A part the event lacks fails a rule that names it: {fragment "f", eventName "play"}
        // rejects an event "play" without a fragment at the second key. A rule with none of the
        // three keys passes every event.
        const bool matches = eventParts[i] && BufferTextView(eventParts[i]) == BufferTextView(wanted);
        wanted->Release();
        if (!matches)
            return false;
    }
    return true;
}

CRendererEventManager::CRendererEventManager(IUnknown* pContext) : m_pContext(QZHeld(pContext))
{
    void* mutex = nullptr;
    // With a null context, or one that cannot create a mutex, m_pMutex stays null and Lock and
    // Unlock do nothing.
    if (m_pContext && QZ_SUCCEEDED(CreateInstanceCCF(IID_IQZMutex, &mutex, m_pContext)))
        m_pMutex = static_cast<IQZMutex*>(mutex);
}

CRendererEventManager::~CRendererEventManager() { Close(); }

QZRESULT CRendererEventManager::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_FAIL;
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZEventManager), QZ_QI_ENTRY(IQZEventManager),
                                  QZ_QI_ENTRY(IQZCallback)};
    return QIFind(entries, iid, out);
}

void CRendererEventManager::Lock()
{
    if (m_pMutex)
        m_pMutex->Lock();
}

void CRendererEventManager::Unlock()
{
    if (m_pMutex)
        m_pMutex->Unlock();
}

QZRESULT CRendererEventManager::AddEventSink(IQZEventSink* pSink)
{
    if (!pSink)
        return QZR_FAIL;
    if (!m_pSinks)
        m_pSinks = new CQZSimpleList;
    if (!m_pFilters)
        m_pFilters = new CQZMapPtrToPtr;
    if (m_pSinks->Find(pSink))
        return QZR_OK;
    pSink->AddRef();
    m_pSinks->AddTail(pSink);
    // The null entry marks the sink as registered without rules, which ShouldGet reads as wanting
    // every event. A missing key means not registered, and an empty list lets nothing through.
    m_pFilters->SetAt(pSink, nullptr);
    return QZR_OK;
}

QZRESULT CRendererEventManager::RemoveEventSink(IQZEventSink* pSink)
{
    if (!pSink || !m_pSinks || m_pSinks->IsEmpty())
        return QZR_OK;
    if (m_pFilters) {
        void* rules = nullptr;
        if (m_pFilters->Lookup(pSink, rules)) {
            // The key goes together with its list: it is a bare address, and a later sink at the
            // same address would otherwise find the deleted rules.
            DeleteRules(static_cast<CQZSimpleList*>(rules));
            m_pFilters->RemoveKey(pSink);
        }
    }
    if (CQZSimpleList::Position pos = m_pSinks->Find(pSink)) {
        m_pSinks->RemoveAt(pos);
        pSink->Release();
    }
    return QZR_OK;
}

CQZSimpleList* CRendererEventManager::RulesOf(IQZEventSink* pSink, bool& bRegistered) const
{
    void* rules = nullptr;
    // A null result alone is ambiguous, as a sink without rules has a null list too; bRegistered
    // tells the two apart.
    bRegistered = m_pFilters && m_pFilters->Lookup(pSink, rules);
    return bRegistered ? static_cast<CQZSimpleList*>(rules) : nullptr;
}

QZRESULT CRendererEventManager::AddEventSinkFilterRule(IQZEventSink* pSink, IQZValues* pRule)
{
    bool bRegistered = false;
    if (!pSink || !pRule)
        return QZR_FAIL;
    CQZSimpleList* pRules = RulesOf(pSink, bRegistered);
    if (!bRegistered)
        return QZR_FAIL;
    if (!pRules) {
        pRules = new CQZSimpleList;
        m_pFilters->SetAt(pSink, pRules);
    }
    auto* pNew = new CEventSinkFilterRule(pRule);
    for (CQZSimpleList::Position pos = pRules->GetHeadPosition(); pos;) {
        if (static_cast<CEventSinkFilterRule*>(pRules->GetNext(pos))->IsSame(*pNew)) {
            delete pNew;
            return QZR_OK;
        }
    }
    pRules->AddTail(pNew);
    return QZR_OK;
}

QZRESULT CRendererEventManager::RemoveEventSinkFilterRule(IQZEventSink* pSink, IQZValues* pRule)
{
    bool bRegistered = false;
    if (!pSink || !pRule)
        return QZR_FAIL;
    CQZSimpleList* pRules = RulesOf(pSink, bRegistered);
    if (!pRules)
        return QZR_FAIL;
    const CEventSinkFilterRule given(pRule);
    for (CQZSimpleList::Position pos = pRules->GetHeadPosition(); pos; pRules->GetNext(pos)) {
        auto* pKept = static_cast<CEventSinkFilterRule*>(pRules->GetAt(pos));
        if (pKept->IsSame(given)) {
            // RemoveAt ends the use of pos, so the loop has to stop here. One match is enough,
            // since AddEventSinkFilterRule drops a rule equal to a kept one.
            pRules->RemoveAt(pos);
            delete pKept;
            break;
        }
    }
    return QZR_OK;
}

bool CRendererEventManager::ShouldGet(IQZEventSink* pSink, const CRendererEvent& event) const
{
    bool bRegistered = false;
    CQZSimpleList* pRules = RulesOf(pSink, bRegistered);
    if (!bRegistered)
        return false;
    if (!pRules)
        return true;
    for (CQZSimpleList::Position pos = pRules->GetHeadPosition(); pos;) {
        if (static_cast<CEventSinkFilterRule*>(pRules->GetNext(pos))->Passes(event))
            return true;
    }
    return false;
}

QZRESULT CRendererEventManager::FireEvent(IQZBuffer* pURL, IQZBuffer* pFragment, IQZBuffer* pEventName,
                                          IQZValues* pProperties)
{
    if (!pURL || !pEventName)
        return QZR_FAIL;
    Lock();
    // The scheduler is looked up on the first event and kept until Close. After Close both
    // pointers are null, so the event is refused.
    if (!m_pScheduler && m_pContext) {
        void* scheduler = nullptr;
        if (QZ_SUCCEEDED(m_pContext->QueryInterface(IID_IQZScheduler, &scheduler)))
            m_pScheduler = static_cast<IQZScheduler*>(scheduler);
    }
    if (!m_pScheduler) {
        Unlock();
        return QZR_FAIL;
    }
    if (!m_pCallback)
        m_pCallback = QZHeld(new CQZGenericCallback(this, &CRendererEventManager::Deliver));
    if (!m_pQueue)
        m_pQueue = new CQZSimpleList;
    m_pQueue->AddTail(new CRendererEvent(pURL, pFragment, pEventName, pProperties));
    // Zero means nothing is pending. Ten events fired before the scheduler runs thus make ten
    // queue entries but one callback.
    if (m_ulPendingHandle == 0)
        m_ulPendingHandle = m_pScheduler->RelativeEnter(m_pCallback, 0);
    Unlock();
    return QZR_OK;
}

void CRendererEventManager::Deliver(void* pContext) { static_cast<CRendererEventManager*>(pContext)->Func(); }

QZRESULT CRendererEventManager::Func()
{
    CQZSimpleList batch;
    Lock();
    // The handle is cleared under the same lock that empties the queue: an event added afterwards
    // sees zero and enters a new callback, so it is not left in the queue without one.
    m_ulPendingHandle = 0;
    while (m_pQueue && !m_pQueue->IsEmpty())
        batch.AddTail(m_pQueue->RemoveHead());
    Unlock();

    while (!batch.IsEmpty()) {
        auto* pEvent = static_cast<CRendererEvent*>(batch.RemoveHead());
        // A held copy of the sinks: a sink's callback may remove sinks, add them or close the manager,
        // so each is asked at its turn whether it is still registered and wants the event.
        std::vector<IQZEventSink*> sinks;
        // The list is read anew for each event, so a sink added during one event gets the next;
        // m_pSinks is null once a callback has closed the manager.
        for (CQZSimpleList::Position pos = m_pSinks ? m_pSinks->GetHeadPosition() : nullptr; pos;)
            sinks.push_back(QZHeld(static_cast<IQZEventSink*>(m_pSinks->GetNext(pos))));
        for (IQZEventSink* pSink : sinks) {
            if (ShouldGet(pSink, *pEvent))
                pSink->EventFired(pEvent->m_pURL, pEvent->m_pFragment, pEvent->m_pEventName, pEvent->m_pProperties);
        }
        // The references are kept until all sinks had their turn, since a sink removed during the
        // loop may have no other.
        for (IQZEventSink* pSink : sinks)
            pSink->Release();
        delete pEvent;
    }
    return QZR_OK;
}

void CRendererEventManager::DeleteRules(CQZSimpleList* pRules)
{
    if (!pRules)
        return;
    while (!pRules->IsEmpty())
        delete static_cast<CEventSinkFilterRule*>(pRules->RemoveHead());
    delete pRules;
}

QZRESULT CRendererEventManager::Close()
{
    Lock();
    // The callback is cancelled first, so that the scheduler does not call Deliver on a manager
    // that is going away.
    if (m_ulPendingHandle && m_pScheduler)
        m_pScheduler->Remove(m_ulPendingHandle);
    m_ulPendingHandle = 0;
    QZReleaseAndNull(m_pCallback);
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pContext);
    if (m_pSinks) {
        while (!m_pSinks->IsEmpty()) {
            auto* pSink = static_cast<IQZEventSink*>(m_pSinks->RemoveHead());
            // The map stores bare pointers, so the rule lists are freed through it before it is
            // deleted below.
            void* rules = nullptr;
            if (m_pFilters && m_pFilters->Lookup(pSink, rules))
                DeleteRules(static_cast<CQZSimpleList*>(rules));
            pSink->Release();
        }
        delete m_pSinks;
        m_pSinks = nullptr;
    }
    delete m_pFilters;
    m_pFilters = nullptr;
    if (m_pQueue) {
        while (!m_pQueue->IsEmpty())
            delete static_cast<CRendererEvent*>(m_pQueue->RemoveHead());
        delete m_pQueue;
        m_pQueue = nullptr;
    }
    // The mutex locked above has to be unlocked before its release, through a local copy since the
    // member is cleared first. With the member null, a second Close skips the locking.
    IQZMutex* pMutex = m_pMutex;
    m_pMutex = nullptr;
    if (pMutex) {
        pMutex->Unlock();
        pMutex->Release();
    }
    return QZR_OK;
}
