// A site manager for the player's presentation-road tests whose one site is a real site of
// the platform, made by the test (after the player, which makes its manager first): every
// site user it is asked to hook gets that site. Header-only.
#pragma once

#include "framework/engine/site_services.h"
#include "framework/engine/site_user_interfaces.h"
#include "framework/site/base_site.h"

namespace video_test {

class OneRealSiteManager final : public CQZSiteManager {
public:
    explicit OneRealSiteManager(CQZBaseSite** ppSite) : m_ppSite(ppSite) {}
    virtual ~OneRealSiteManager() { UnhookAll(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {{&IID_IUnknown, static_cast<IUnknown*>(this)}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT HookupByPlayToFrom(IUnknown*, IQZValues*, bool) override { return QZR_FAIL; }
    QZRESULT HookupSingleSiteByPlayToFrom(IUnknown* pSiteUser, IQZValues*, bool) override
    {
        IQZSiteUser* user = nullptr;
        if (QZ_FAILED(pSiteUser->QueryInterface(IID_IQZSiteUser, reinterpret_cast<void**>(&user))) || !user)
            return QZR_NOINTERFACE;
        const QZRESULT res = (*m_ppSite)->AttachUser(user);
        user->Release();
        if (QZ_SUCCEEDED(res))
            ++m_hooked;
        return res;
    }
    QZRESULT HookupByLSGName(IUnknown*, IQZValues*, bool) override { return QZR_FAIL; }
    QZRESULT HookupSingleSiteByLSGName(IUnknown*, IQZValues*, bool) override { return QZR_FAIL; }
    bool IsSiteAvailableByPlayToFrom(IQZValues*, bool) override { return true; }
    bool IsSiteAvailableByLSGName(IQZValues*, bool) override { return true; }
    QZRESULT RemoveSitesByLSGName(IQZValues*, bool) override { return QZR_OK; }
    void UnhookAll() override
    {
        if (m_hooked)
            (*m_ppSite)->DetachUser();
        m_hooked = 0;
    }
    bool IsSitePresent(IUnknown* pSite) override { return *m_ppSite && pSite == (*m_ppSite)->AsSite(); }
    void NeedFocus(bool) override {}
    int Hooked() const { return m_hooked; }

private:
    CQZBaseSite** m_ppSite;
    int m_hooked = 0;
};

}  // namespace video_test
