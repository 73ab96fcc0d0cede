// Test stand-ins for the site manager and the overlay manager: sites are names the test adds,
// and every call is recorded in a log. Header-only.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "framework/engine/site_services.h"
#include "framework/runtime/qz_ref_count.h"

namespace engine_test {

class FakeSiteManager final : public CQZSiteManager {
public:
    explicit FakeSiteManager(std::vector<std::string>* pLog) : m_pLog(pLog) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {{&IID_IUnknown, static_cast<IUnknown*>(this)}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT HookupByPlayToFrom(IUnknown*, IQZValues*, bool) override { return Record("HookupByPlayToFrom"); }
    QZRESULT HookupSingleSiteByPlayToFrom(IUnknown*, IQZValues*, bool) override
    {
        return Record("HookupSingleSiteByPlayToFrom");
    }
    QZRESULT HookupByLSGName(IUnknown*, IQZValues*, bool) override { return Record("HookupByLSGName"); }
    QZRESULT HookupSingleSiteByLSGName(IUnknown*, IQZValues*, bool) override
    {
        return Record("HookupSingleSiteByLSGName");
    }
    bool IsSiteAvailableByPlayToFrom(IQZValues*, bool) override { return siteAvailable; }
    bool IsSiteAvailableByLSGName(IQZValues*, bool) override { return siteAvailable; }
    QZRESULT RemoveSitesByLSGName(IQZValues*, bool) override { return Record("RemoveSitesByLSGName"); }
    void UnhookAll() override { Record("UnhookAll"); }
    bool IsSitePresent(IUnknown* pSite) override { return sites.count(pSite) != 0; }
    void NeedFocus(bool bNeedFocus) override { needFocus = bNeedFocus; }

    QZRESULT hookupResult = QZR_OK;
    bool siteAvailable = false;
    bool needFocus = false;
    std::set<IUnknown*> sites;

private:
    QZRESULT Record(const char* pszCall)
    {
        m_pLog->push_back(std::string("sites.") + pszCall);
        return hookupResult;
    }

    std::vector<std::string>* m_pLog;
};

class FakeOverlayManager final : public QZOverlayManager {
public:
    explicit FakeOverlayManager(std::vector<std::string>* pLog) : m_pLog(pLog) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {{&IID_IUnknown, static_cast<IUnknown*>(this)}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Initialize() override { return m_pLog->push_back("overlay.Initialize"), QZR_OK; }
    void Close() override { m_pLog->push_back("overlay.Close"); }

private:
    std::vector<std::string>* m_pLog;
};

} // namespace engine_test
