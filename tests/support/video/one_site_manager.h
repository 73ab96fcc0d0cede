// A site manager with one recording site for the player's presentation-road tests. Header-only.
#pragma once

#include <vector>

#include "framework/engine/site_services.h"
#include "framework/engine/site_user_interfaces.h"
#include "framework/video/video_renderer.h"
#include "tests/support/video/video_renderer_rig.h"

namespace video_test {

// A site manager with one site: each site user the player hooks up gets it, and is unhooked
// again with the rest.
class OneSiteManager final : public CQZSiteManager {
public:
    // Holds its own reference until the destructor, so the test may release the site first.
    explicit OneSiteManager(RecordingSite* pSite) : m_pSite(pSite) { m_pSite->AddRef(); }
    virtual ~OneSiteManager()
    {
        // Must come before the Release: it still writes to the site, and the users must let go of
        // it while it exists.
        UnhookAll();
        m_pSite->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {{&IID_IUnknown, static_cast<IUnknown*>(this)}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT HookupByPlayToFrom(IUnknown*, IQZValues*, bool) override { return QZR_FAIL; }
    // QueryInterface gives a reference to the user; it is kept in m_users on success and given
    // back at once when the attach fails.
    QZRESULT HookupSingleSiteByPlayToFrom(IUnknown* pSiteUser, IQZValues*, bool) override
    {
        IQZSiteUser* user = nullptr;
        if (QZ_FAILED(pSiteUser->QueryInterface(IID_IQZSiteUser, reinterpret_cast<void**>(&user))) || !user)
            return QZR_NOINTERFACE;
        const QZRESULT res = user->AttachSite(m_pSite);
        if (QZ_FAILED(res)) {
            user->Release();
            return res;
        }
        // Null when the user is not a CVideoRenderer; with several users the last one hooked
        // stands here.
        m_pSite->user = dynamic_cast<CVideoRenderer*>(user);
        m_users.push_back(user);
        return QZR_OK;
    }
    QZRESULT HookupByLSGName(IUnknown*, IQZValues*, bool) override { return QZR_FAIL; }
    QZRESULT HookupSingleSiteByLSGName(IUnknown*, IQZValues*, bool) override { return QZR_FAIL; }
    bool IsSiteAvailableByPlayToFrom(IQZValues*, bool) override { return true; }
    bool IsSiteAvailableByLSGName(IQZValues*, bool) override { return true; }
    QZRESULT RemoveSitesByLSGName(IQZValues*, bool) override { return QZR_OK; }
    void UnhookAll() override
    {
        for (IQZSiteUser* user : m_users) {
            // Detached first, as the Release may drop the user's last reference.
            user->DetachSite();
            user->Release();
        }
        // Emptied so that the destructor's call after an explicit one detaches and releases nobody
        // twice.
        m_users.clear();
        m_pSite->user = nullptr;
    }
    // Compares addresses without QueryInterface, so the caller must pass the site's IQZSite
    // pointer.
    bool IsSitePresent(IUnknown* pSite) override { return pSite == static_cast<IQZSite*>(m_pSite); }
    void NeedFocus(bool) override {}

    size_t Hooked() const { return m_users.size(); }

private:
    RecordingSite* m_pSite;
    std::vector<IQZSiteUser*> m_users;
};

}  // namespace video_test
