/*
 * Makes top-level sites and site event handlers through one reference-counted plug-in object.
 * RegisterVideoSite installs a hook, and calling the hook makes a factory that starts with one
 * reference. InitPlugin then stores the context that CreateInstance passes on to each object it
 * makes. InitPlugin has to come first for a usable context, since a site made earlier gets a null
 * one.
 */
#include "framework/site/platform/site_surf_factory.h"

#include <new>

#include "framework/clientkit/media_platform_hooks.h"
#include "framework/runtime/qz_guids.h"
#include "framework/site/base_site.h"
#include "framework/site/platform/site_event_handler.h"

SiteSurfFactory::~SiteSurfFactory() { QZReleaseAndNull(m_pContext); }

QZRESULT SiteSurfFactory::QueryInterface(const GUID& iid, void** out)
{
    // Both interface bases lead to IUnknown, so the cast names one of them; a query for IUnknown
    // must give the same pointer each time.
    QZInterfaceEntry entries[] = {
        {&IID_IUnknown, static_cast<IQZCommonClassFactory*>(this)},
        QZ_QI_ENTRY(IQZCommonClassFactory),
        QZ_QI_ENTRY(IQZPlugin),
    };
    return QIFind(entries, iid, out);
}

QZRESULT SiteSurfFactory::GetPluginInfo(bool& /*bLoadMultiple*/, const char*& pszDescription,
                                        const char*& pszCopyright, const char*& pszMoreInfo, uint32_t& ulVersion)
{
    pszDescription = "Surface/Site Window Factory Plugin";
    pszCopyright = "(c) Tessolan. All rights reserved.";
    pszMoreInfo = "Tessolan Mirovo media framework";
    ulVersion = kSiteSurfFactoryVersion;
    return QZR_OK;
}

QZRESULT SiteSurfFactory::InitPlugin(IUnknown* pContext)
{
    // The new context is held before the old one is released, so passing the same context again
    // cannot drop its last reference in between.
    IUnknown* held = QZHeld(pContext);
    QZReleaseAndNull(m_pContext);
    m_pContext = held;
    return QZR_OK;
}

QZRESULT SiteSurfFactory::CreateInstance(const GUID& clsid, void** ppObject)
{
    *ppObject = nullptr;
    if (IsEqualGUID(clsid, IID_IQZSiteWindowed)) {
        CQZBaseSite* site = CQZBaseSite::CreateSite(m_pContext, nullptr, 0);
        if (!site)
            return QZR_OUTOFMEMORY;
        // A temporary reference, so that a failing answer leaves no site behind.
        site->AddRef();
        const QZRESULT result = site->QueryInterface(IID_IQZSiteWindowed, ppObject);
        // On success the reference taken by the query remains, so the caller gets the site with a
        // count of 1.
        site->Release();
        return result;
    }
    if (IsEqualGUID(clsid, IID_IQZSiteEventHandler))
        return CQZSiteEventHandler::CreateInstance(ppObject, m_pContext);
    return QZR_NOINTERFACE;
}

QZRESULT SiteSurfFactory::CreateInstanceAggregatable(const GUID& /*clsid*/, void** ppObject, IUnknown* /*pUnkOuter*/)
{
    if (ppObject)
        *ppObject = nullptr;
    return QZR_FAIL;
}

QZRESULT VIDEOSITE_QZCREATEINSTANCE(IQZPlugin** ppOut)
{
    auto* factory = new (std::nothrow) SiteSurfFactory;
    if (!factory) {
        *ppOut = nullptr;
        return QZR_OUTOFMEMORY;
    }
    *ppOut = factory;
    factory->AddRef();
    return QZR_OK;
}

namespace {

IUnknown* SiteSurfFactoryEntry()
{
    IQZPlugin* plugin = nullptr;
    if (QZ_FAILED(VIDEOSITE_QZCREATEINSTANCE(&plugin)))
        return nullptr;
    // The reference from creation passes to the caller of the hook.
    return plugin;
}

}  // namespace

void RegisterVideoSite() { QZMediaPlatformHooks::SetVideoSiteHook(&SiteSurfFactoryEntry); }
