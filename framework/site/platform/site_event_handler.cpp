/*
 * Keeps a set of windowless sites and passes each platform event on to them. A site is held by one
 * reference from Register until UnRegister or the handler's destruction. EventOccurred walks a
 * separately referenced copy of the set, so changes made during delivery take effect from the next
 * event.
 */
#include "framework/site/platform/site_event_handler.h"

#include <new>
#include <vector>

#include "framework/runtime/qz_guids.h"

QZRESULT CQZSiteEventHandler::CreateInstance(void** ppOut, IUnknown* pContext)
{
    if (!ppOut)
        return QZR_POINTER;
    *ppOut = nullptr;
    auto* handler = new (std::nothrow) CQZSiteEventHandler(pContext);
    if (!handler)
        return QZR_OUTOFMEMORY;
    // This temporary reference lets the Release below destroy the handler if QueryInterface fails.
    // On success only the caller's reference remains.
    handler->AddRef();
    const QZRESULT result = handler->QueryInterface(IID_IQZSiteEventHandler, ppOut);
    handler->Release();
    return result;
}

CQZSiteEventHandler::CQZSiteEventHandler(IUnknown* pContext) : m_pContext(QZHeld(pContext)) {}

CQZSiteEventHandler::~CQZSiteEventHandler()
{
    // Keys were stored as IQZSiteWindowless pointers, so they must be cast back to exactly that
    // type.
    for (auto it = m_sites.Begin(); it != m_sites.End(); ++it)
        static_cast<IQZSiteWindowless*>(it.get_key())->Release();
    m_sites.RemoveAll();
    QZReleaseAndNull(m_pContext);
}

QZRESULT CQZSiteEventHandler::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSiteEventHandler), QZ_QI_ENTRY(IQZSiteEventHandler),
                                  QZ_QI_ENTRY(IQZSiteEventRegistration)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZSiteEventHandler::Register(IQZSiteWindowless* pSite)
{
    void* found = nullptr;
    // Registering a site twice takes no second reference, so one UnRegister is enough to let it
    // go.
    if (pSite && !m_sites.Lookup(pSite, found)) {
        pSite->AddRef();
        m_sites.SetAt(pSite, pSite);
    }
    return QZR_OK;
}

QZRESULT CQZSiteEventHandler::UnRegister(IQZSiteWindowless* pSite)
{
    void* found = nullptr;
    if (pSite && m_sites.Lookup(pSite, found)) {
        // The key goes first, because Release may destroy the site and the map must not name it
        // then.
        m_sites.RemoveKey(pSite);
        pSite->Release();
    }
    return QZR_OK;
}

QZRESULT CQZSiteEventHandler::EventOccurred(const QZPlatformEvent* pEvent)
{
    if (!pEvent)
        return QZR_OK;
    // A site may register or leave while it handles the event: the fan-out walks a held copy.
    std::vector<IQZSiteWindowless*> sites;
    for (auto it = m_sites.Begin(); it != m_sites.End(); ++it)
        sites.push_back(QZHeld(static_cast<IQZSiteWindowless*>(it.get_key())));
    for (IQZSiteWindowless* site : sites) {
        // A new record for each site keeps one site's changes to it from reaching the next.
        QZxEvent event;
        event.event = pEvent->event;
        event.param1 = pEvent->param1;
        event.param2 = pEvent->param2;
        site->EventOccurred(&event);
        site->Release();
    }
    return QZR_OK;
}
