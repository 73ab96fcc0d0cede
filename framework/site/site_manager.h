// The player's site manager: the registry of the display sites the client kit makes, each
// named by its "LayoutGroup" or its "channel", and the matchmaker between those sites and the
// renderers that draw. A renderer is hooked either itself to one site of its stream's name
// (single-site hookup) or, as a supplier, through a user it makes for every free site of that
// name. Requests for a name without a site wait and are completed when such a site is added.
// Every hooked user is wrapped in a proxy through which the event hooks see the region's
// events first. Persistent sites, which outlive a presentation, are kept apart.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "framework/engine/site_services.h"
#include "framework/engine/site_user_interfaces.h"
#include "framework/interfaces/site_faces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/site/event_hook_interfaces.h"

class CQZPlayerSiteManager final : public CQZSiteManager,
                                   public IQZSiteManager,
                                   public IQZEventHookMgr,
                                   public IQZSiteManager2 {
public:
    explicit CQZPlayerSiteManager(IUnknown* pContext);
    ~CQZPlayerSiteManager() override;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // IQZSiteManager.
    QZRESULT AddSite(IQZSite* pSite) override;
    QZRESULT RemoveSite(IQZSite* pSite) override;

    // IQZEventHookMgr.
    QZRESULT AddHook(IQZEventHook* pHook, const char* pszRegionName, uint16_t unPriority) override;
    QZRESULT RemoveHook(IQZEventHook* pHook, const char* pszRegionName, uint16_t unPriority) override;

    // IQZSiteManager2.
    QZRESULT GetNumberOfSites(unsigned long& ulCount) override;
    QZRESULT GetSiteAt(unsigned long ulIndex, IQZSite*& pSite) override;

    // The engine's side: 1 (QZR_FALSE's neighbour, a finished request) or 0 (left waiting).
    QZRESULT HookupByPlayToFrom(IUnknown* pSiteUserSupplier, IQZValues* pProps, bool bIsPersistent) override;
    QZRESULT HookupSingleSiteByPlayToFrom(IUnknown* pSiteUser, IQZValues* pProps, bool bIsPersistent) override;
    QZRESULT HookupByLSGName(IUnknown* pSiteUserSupplier, IQZValues* pProps, bool bIsPersistent) override;
    QZRESULT HookupSingleSiteByLSGName(IUnknown* pSiteUser, IQZValues* pProps, bool bIsPersistent) override;
    bool IsSiteAvailableByPlayToFrom(IQZValues* pProps, bool bIsPersistent) override;
    bool IsSiteAvailableByLSGName(IQZValues* pProps, bool bIsPersistent) override;
    QZRESULT RemoveSitesByLSGName(IQZValues* pProps, bool bIsPersistent) override;
    void UnhookAll() override;
    bool IsSitePresent(IUnknown* pSite) override;
    void NeedFocus(bool bNeedFocus) override { m_bNeedFocus = bNeedFocus; }

    // Called by the proxies with their name and site.
    QZRESULT HandleHookedEvent(const std::string& name, IQZSite* pSite, QZxEvent* pEvent);
    void HookedSiteAdded(const std::string& name, IQZSite* pSite);
    void HookedSiteRemoved(const std::string& name, IQZSite* pSite);

    bool NeedsFocus() const { return m_bNeedFocus; }
    // The requests waiting for a site, of each kind.
    size_t WaitingCount() const;

private:
    using NameSet = std::vector<IQZSite*>;
    using NameMap = std::map<std::string, NameSet>;
    // A hooked site (referenced) and the supplier (referenced) that made its user, or null.
    using HookedMap = std::map<IQZSite*, IQZSiteUserSupplier*>;
    struct Waiting {
        std::string name;
        IUnknown* proxy;  // referenced: a supplier proxy or a user proxy
    };
    struct HookElement {
        IQZEventHook* hook;  // referenced
        uint16_t priority;
    };
    enum Kind { kByGroupSupplier = 0, kByChannelSupplier = 1, kByGroupUser = 2, kByChannelUser = 3 };

    QZRESULT Hookup(Kind kind, IUnknown* pObject, IQZValues* pProps, bool bIsPersistent);
    int HookupWithString(Kind kind, IUnknown* pProxy, const std::string& name, bool bIsPersistent);
    int HookupFromMap(Kind kind, IUnknown* pProxy, NameMap& map, HookedMap& hooked, const std::string& name);
    int HookupSite2SUS(IQZSite* pSite, IQZSiteUserSupplier* pSupplier, HookedMap& hooked);
    void Unhook(IQZSite* pSite);
    void UnhookEntry(IQZSite* pSite, IQZSiteUserSupplier* pSupplier);
    NameMap& Map(bool bGroup, bool bPersistent);
    std::list<HookElement>& HookList(const char* pszRegionName);
    static bool IsGroup(Kind kind) { return kind == kByGroupSupplier || kind == kByGroupUser; }
    static bool IsSupplier(Kind kind) { return kind == kByGroupSupplier || kind == kByChannelSupplier; }

    bool m_bInUnhookAll = false;
    bool m_bNeedFocus = false;
    IUnknown* m_pContext = nullptr;
    // Every registered site, in the order added, with the kind of map and name it is under.
    struct Registered {
        IQZSite* site;
        NameMap* map;
        std::string name;
    };
    std::vector<Registered> m_AllSites;
    NameMap m_SitesByChannel;
    NameMap m_SitesByGroupName;
    HookedMap m_HookedSites;
    NameMap m_PersistentSitesByChannel;
    NameMap m_PersistentSitesByGroupName;
    HookedMap m_PersistentHookedSites;
    std::vector<Waiting> m_Waiting[4];
    std::map<std::string, std::list<HookElement>> m_HooksByRegion;
    std::list<HookElement> m_HooksForAllRegions;
};

// The engine makes this site manager for each player from now on.
void InstallSiteManager();
