/*
 * Matches named sites with the site users that draw on them, whichever side arrives first. Hookup
 * looks for a site already registered and otherwise parks a proxy in m_Waiting; AddSite registers
 * a site and then retries the parked requests. Both paths meet in HookupWithString and
 * HookupFromMap, which note hookups in a table that Unhook and UnhookAll later take apart through
 * UnhookEntry. Events reach a user through CQZSiteUserProxy, which lets HandleHookedEvent run the
 * hooks first. Each proxy holds a reference to the manager, so requests still waiting keep it
 * alive until UnhookAll drops them.
 */
#include "framework/site/site_manager.h"

#include <algorithm>
#include <new>
#include <strings.h>

#include "framework/engine/engine_factories.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_values_interfaces.h"

namespace {

// The text of a string property, or false when the set has none.
bool ReadText(IQZValues* pProps, const char* pszName, std::string& text)
{
    IQZBuffer* pBuffer = nullptr;
    if (!pProps || QZ_FAILED(pProps->GetPropertyCString(pszName, pBuffer)) || !pBuffer)
        return false;
    const auto* bytes = reinterpret_cast<const char*>(pBuffer->GetBuffer());
    const uint32_t size = pBuffer->GetSize();
    // The text ends at the first zero byte or at the buffer's size, whichever comes first: six
    // bytes holding "video" and a zero give five characters. A buffer without bytes gives an empty
    // text, which still counts as present.
    text.assign(bytes ? bytes : "", bytes ? strnlen(bytes, size) : 0);
    pBuffer->Release();
    return true;
}

// Only the presence of the interface matters, so the pointer is released at once and never called.
bool AnswersWindowed(IQZSite* pSite)
{
    IUnknown* pWindowed = QZQueryAs<IUnknown>(pSite, IID_IQZSiteWindowed);
    if (!pWindowed)
        return false;
    pWindowed->Release();
    return true;
}

}  // namespace

// A renderer's site user, seen first by the manager's event hooks of its region.
class CQZSiteUserProxy final : public IQZSiteUser {
public:
    CQZSiteUserProxy(CQZPlayerSiteManager* pManager, IQZSiteUser* pUser, std::string name)
        : m_pManager(pManager), m_pUser(pUser), m_name(std::move(name))
    {
        m_pManager->AddRef();
        m_pUser->AddRef();
    }
    virtual ~CQZSiteUserProxy()
    {
        QZReleaseAndNull(m_pSite);
        m_pUser->Release();
        m_pManager->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // IUnknown and IQZSiteUser must lead back to the proxy; passing them on would hand out the
        // bare user, whose events skip the hooks.
        if (IsEqualGUID(iid, IID_IQZSiteUser) || IsEqualGUID(iid, IID_IUnknown)) {
            AddRef();
            *out = static_cast<IQZSiteUser*>(this);
            return QZR_OK;
        }
        return m_pUser->QueryInterface(iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT AttachSite(IQZSite* pSite) override
    {
        // The new site is referenced before the old one is released, so that attaching the same
        // site again cannot drop its last reference in between.
        if (pSite)
            pSite->AddRef();
        QZReleaseAndNull(m_pSite);
        m_pSite = pSite;
        // The region's hooks hear of the site before the user does; DetachSite runs in the reverse
        // order, user first and hooks second.
        m_pManager->HookedSiteAdded(m_name, pSite);
        return m_pUser->AttachSite(pSite);
    }
    QZRESULT DetachSite() override
    {
        const QZRESULT res = m_pUser->DetachSite();
        // m_pSite is still referenced here because the hooks are handed the pointer; it is
        // released only after they return.
        m_pManager->HookedSiteRemoved(m_name, m_pSite);
        QZReleaseAndNull(m_pSite);
        return res;
    }
    QZRESULT HandleEvent(QZxEvent* pEvent) override
    {
        // Both fields are cleared because the hook walk stops at the first hook that leaves
        // handled set; a value left over from earlier would end the walk too soon and keep the
        // event from the user.
        pEvent->result = 0;
        pEvent->handled = 0;
        const QZRESULT res = m_pManager->HandleHookedEvent(m_name, m_pSite, pEvent);
        // A failure from the hooks goes straight back to the caller, and the user does not see the
        // event.
        if (QZ_FAILED(res))
            return res;
        if (pEvent->handled)
            return QZR_OK;
        return m_pUser->HandleEvent(pEvent);
    }
    bool NeedsWindowedSites() override { return m_pUser->NeedsWindowedSites(); }

private:
    CQZPlayerSiteManager* m_pManager;
    IQZSiteUser* m_pUser;
    IQZSite* m_pSite = nullptr;
    std::string m_name;
};

// A renderer that makes its site users: each user it makes is wrapped in a user proxy.
class CQZSiteUserSupplierProxy final : public IQZSiteUserSupplier {
public:
    CQZSiteUserSupplierProxy(CQZPlayerSiteManager* pManager, IQZSiteUserSupplier* pSupplier, std::string name)
        : m_pManager(pManager), m_pSupplier(pSupplier), m_name(std::move(name))
    {
        m_pManager->AddRef();
        m_pSupplier->AddRef();
    }
    virtual ~CQZSiteUserSupplierProxy()
    {
        m_pSupplier->Release();
        m_pManager->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZSiteUserSupplier) || IsEqualGUID(iid, IID_IUnknown)) {
            AddRef();
            *out = static_cast<IQZSiteUserSupplier*>(this);
            return QZR_OK;
        }
        return m_pSupplier->QueryInterface(iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT CreateSiteUser(IQZSiteUser*& pUser) override
    {
        pUser = nullptr;
        IQZSiteUser* pMade = nullptr;
        const QZRESULT res = m_pSupplier->CreateSiteUser(pMade);
        // A supplier that reports success without giving a user is turned into a failure, so a
        // successful return always comes with a user.
        if (QZ_FAILED(res) || !pMade)
            return QZ_FAILED(res) ? res : QZR_FAIL;
        auto* pProxy = new (std::nothrow) CQZSiteUserProxy(m_pManager, pMade, m_name);
        // The proxy takes its own reference to the user, so the one from the supplier is given up
        // here. When the allocation fails, this same release lets the user go.
        pMade->Release();
        if (!pProxy)
            return QZR_OUTOFMEMORY;
        // The caller receives this one reference; HookupSite2SUS releases it after attaching the
        // user.
        pProxy->AddRef();
        pUser = pProxy;
        return QZR_OK;
    }
    QZRESULT DestroySiteUser(IQZSiteUser* pUser) override { return m_pSupplier->DestroySiteUser(pUser); }
    bool NeedsWindowedSites() override { return m_pSupplier->NeedsWindowedSites(); }

private:
    CQZPlayerSiteManager* m_pManager;
    IQZSiteUserSupplier* m_pSupplier;
    std::string m_name;
};

CQZPlayerSiteManager::CQZPlayerSiteManager(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
}

CQZPlayerSiteManager::~CQZPlayerSiteManager()
{
    // Gives back the reference that AddHook took for each entry.
    for (auto* list : {&m_HooksForAllRegions}) {
        for (HookElement& e : *list)
            e.hook->Release();
    }
    for (auto& [name, list] : m_HooksByRegion) {
        for (HookElement& e : list)
            e.hook->Release();
    }
    for (auto& waiting : m_Waiting) {
        for (Waiting& w : waiting)
            w.proxy->Release();
        waiting.clear();
    }
    QZReleaseAndNull(m_pContext);
}

QZRESULT CQZPlayerSiteManager::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZSiteManager),
        QZ_QI_ENTRY(IQZSiteManager),
        QZ_QI_ENTRY(IQZEventHookMgr),
        QZ_QI_ENTRY(IQZSiteManager2),
    };
    return QIFind(entries, iid, out);
}

// Picks one of four member maps. Registered entries keep the address of the returned map, which
// works because the maps live as long as the manager.
CQZPlayerSiteManager::NameMap& CQZPlayerSiteManager::Map(bool bGroup, bool bPersistent)
{
    if (bGroup)
        return bPersistent ? m_PersistentSitesByGroupName : m_SitesByGroupName;
    return bPersistent ? m_PersistentSitesByChannel : m_SitesByChannel;
}

// Registers the site and then serves the requests that were waiting for it. The lists store the
// bare pointer without a reference, so a site has to be taken out with RemoveSite before it is
// destroyed. A site with neither name property is accepted but not registered, and a later
// RemoveSite on it gives QZR_INVALID_PARAMETER.
QZRESULT CQZPlayerSiteManager::AddSite(IQZSite* pSite)
{
    if (!pSite)
        return QZR_POINTER;
    if (m_pContext) {
        if (auto* pContextual = QZQueryAs<RARIdizirIziruridovodi>(pSite, IID_RARIdizirIziruridovodi)) {
            pContextual->SetContext(m_pContext);
            pContextual->Release();
        }
    }
    IQZValues* pProps = QZQueryAs<IQZValues>(pSite, IID_IQZValues);
    if (!pProps)
        return QZR_NOINTERFACE;
    std::string ignored;
    // Only the presence of the property counts; its text is not looked at.
    const bool persistent = ReadText(pProps, "Persistent", ignored);
    std::string name;
    // The layout group wins and the channel is then not read: a site with LayoutGroup "main" and
    // channel "news" is filed under "main" alone, and a lookup by channel does not find it.
    bool group = ReadText(pProps, "LayoutGroup", name);
    bool named = group || ReadText(pProps, "channel", name);
    pProps->Release();
    QZRESULT res = QZR_OK;
    if (named) {
        NameMap& map = Map(group, persistent);
        NameSet& set = map[name];
        if (std::find(set.begin(), set.end(), pSite) != set.end()) {
            res = QZR_INVALID_PARAMETER;
        } else {
            set.push_back(pSite);
            // The map and name are kept with the site so that RemoveSite can find its set without
            // reading the properties again.
            m_AllSites.push_back({pSite, &map, name});
        }
    }
    // Complete the waiting requests, also after a refused registration: layout-group
    // suppliers are tried again by their own names, the others only by the site's name.
    for (Kind kind : {kByGroupSupplier, kByGroupUser, kByChannelSupplier, kByChannelUser}) {
        // The entries stay: a copy is walked, since a hookup may add to the list.
        const std::vector<Waiting> entries = m_Waiting[kind];
        for (const Waiting& w : entries) {
            if (kind != kByGroupSupplier && (!named || strcasecmp(w.name.c_str(), name.c_str()) != 0))
                continue;
            // A name matched ignoring case is looked up as the site has it.
            HookupWithString(kind, w.proxy, kind == kByGroupSupplier ? w.name : name, persistent);
            // A finished single-site request leaves the waiting map: it would otherwise
            // hook the same user to every later site of the name.
            if (!IsSupplier(kind)) {
                // The entry is looked up again by its proxy, since the hookup may have changed the
                // list and a position in the copy no longer says where it is. Supplier entries are
                // left waiting, so they also serve sites of the name added later.
                auto& list = m_Waiting[kind];
                auto it = std::find_if(list.begin(), list.end(), [&](const Waiting& x) { return x.proxy == w.proxy; });
                if (it != list.end()) {
                    it->proxy->Release();
                    list.erase(it);
                }
            }
        }
    }
    return res;
}

QZRESULT CQZPlayerSiteManager::RemoveSite(IQZSite* pSite)
{
    auto it = std::find_if(m_AllSites.begin(), m_AllSites.end(), [&](const Registered& r) { return r.site == pSite; });
    if (it == m_AllSites.end())
        return QZR_INVALID_PARAMETER;
    // While UnhookAll runs, the ordinary hookups have been moved to its local table, and its own
    // loop takes them apart.
    if (!m_bInUnhookAll)
        Unhook(pSite);
    // Only the pointer leaves the set; the name stays in the map even when its set is now empty.
    // That is why lookups test for an empty set as well as for a missing name.
    auto set = it->map->find(it->name);
    if (set != it->map->end())
        std::erase(set->second, pSite);
    m_AllSites.erase(it);
    return QZR_OK;
}

// Wraps the object in a proxy and tries it at once. It returns 1 for a finished request and 0
// otherwise; 0 also covers a request given up for want of a name, the right interface or memory,
// and nothing is left waiting in those cases.
QZRESULT CQZPlayerSiteManager::Hookup(Kind kind, IUnknown* pObject, IQZValues* pProps, bool bIsPersistent)
{
    std::string name;
    // Requests carry the name under other properties than sites do: "name" is matched with a
    // site's "LayoutGroup", and "playto" with its "channel".
    if (!ReadText(pProps, IsGroup(kind) ? "name" : "playto", name))
        return 0;
    // Held as plain IUnknown for both proxy types. HookupFromMap casts it back by kind alone, so
    // kind and proxy type must stay paired, here and in m_Waiting.
    IUnknown* pProxy = nullptr;
    if (IsSupplier(kind)) {
        auto* pSupplier = QZQueryAs<IQZSiteUserSupplier>(pObject, IID_IQZSiteUserSupplier);
        if (!pSupplier)
            return 0;
        pProxy = new (std::nothrow) CQZSiteUserSupplierProxy(this, pSupplier, name);
        pSupplier->Release();
    } else {
        auto* pUser = QZQueryAs<IQZSiteUser>(pObject, IID_IQZSiteUser);
        if (!pUser)
            return 0;
        pProxy = new (std::nothrow) CQZSiteUserProxy(this, pUser, name);
        pUser->Release();
    }
    if (!pProxy)
        return 0;
    // This reference either ends below with a finished request or passes to the m_Waiting entry. A
    // hookup that needs the proxy for longer takes references of its own.
    pProxy->AddRef();
    const int r = HookupWithString(kind, pProxy, name, bIsPersistent);
    if (r == 1)
        pProxy->Release();
    else
        m_Waiting[kind].push_back({name, pProxy});
    return r;
}

// An ordinary request searches only the ordinary sites. A persistent one searches the persistent
// sites first and, if the name is not there, moves the whole name over from the ordinary ones.
int CQZPlayerSiteManager::HookupWithString(Kind kind, IUnknown* pProxy, const std::string& name, bool bIsPersistent)
{
    const bool group = IsGroup(kind);
    if (bIsPersistent) {
        NameMap& persistent = Map(group, true);
        if (persistent.count(name))
            return HookupFromMap(kind, pProxy, persistent, m_PersistentHookedSites, name);
        NameMap& ordinary = Map(group, false);
        auto it = ordinary.find(name);
        if (it == ordinary.end())
            return 0;
        // The name moves to the persistent sites.
        persistent[name] = std::move(it->second);
        ordinary.erase(it);
        // The registry must follow the move. With the old map still noted, RemoveSite would look
        // in the wrong place and leave the removed site's pointer in the persistent set.
        for (Registered& r : m_AllSites) {
            if (r.map == &ordinary && r.name == name)
                r.map = &persistent;
        }
        return HookupFromMap(kind, pProxy, persistent, m_PersistentHookedSites, name);
    }
    return HookupFromMap(kind, pProxy, Map(group, false), m_HookedSites, name);
}

int CQZPlayerSiteManager::HookupFromMap(Kind kind, IUnknown* pProxy, NameMap& map, HookedMap& hooked,
                                        const std::string& name)
{
    auto it = map.find(name);
    if (it == map.end())
        return 0;
    // A copy is walked because the calls on sites and suppliers below may lead to sites being
    // added or removed.
    const NameSet sites = it->second;
    if (IsSupplier(kind)) {
        auto* pSupplier = static_cast<IQZSiteUserSupplier*>(static_cast<CQZSiteUserSupplierProxy*>(pProxy));
        for (IQZSite* pSite : sites) {
            // Sites that already have a user are passed over: with three sites of the name and one
            // taken, the supplier is asked for two users at most.
            IQZSiteUser* pExisting = nullptr;
            if (QZ_SUCCEEDED(pSite->GetUser(pExisting)) && pExisting) {
                pExisting->Release();
                continue;
            }
            HookupSite2SUS(pSite, pSupplier, hooked);
        }
        return 1;
    }
    // A name whose sites were all removed has none to give: the request waits for the next one.
    if (sites.empty())
        return 0;
    // Sets keep the order of registration, so the single user goes to the earliest added site
    // still present.
    IQZSite* pSite = sites.front();
    auto* pUser = static_cast<IQZSiteUser*>(static_cast<CQZSiteUserProxy*>(pProxy));
    if (pUser->NeedsWindowedSites() && !AnswersWindowed(pSite))
        return 1;
    if (QZ_SUCCEEDED(pSite->AttachUser(pUser)) && !hooked.count(pSite)) {
        // The null supplier marks a user that was handed in rather than made, so UnhookEntry has
        // nobody to return it to. The table holds one entry and one site reference per site, hence
        // the check for an existing entry.
        hooked[pSite] = nullptr;
        pSite->AddRef();
    }
    return 1;
}

// Returns 0 when the supplier needs windowed sites and this is not one, or when no user could be
// made; the site is then left as it was.
int CQZPlayerSiteManager::HookupSite2SUS(IQZSite* pSite, IQZSiteUserSupplier* pSupplier, HookedMap& hooked)
{
    if (pSupplier->NeedsWindowedSites() && !AnswersWindowed(pSite))
        return 0;
    IQZSiteUser* pUser = nullptr;
    if (QZ_FAILED(pSupplier->CreateSiteUser(pUser)) || !pUser)
        return 0;
    pSite->AttachUser(pUser);
    if (!hooked.count(pSite)) {
        // The supplier kept here is the proxy, which outlives its finished request through the
        // reference added below. UnhookEntry returns the user through it.
        hooked[pSite] = pSupplier;
        pSite->AddRef();
        pSupplier->AddRef();
    }
    pUser->Release();
    return 1;
}

// Undoes one hookup and releases the references held by its table entry. The caller must have
// taken the entry out of the table beforehand, as Unhook and UnhookAll do.
void CQZPlayerSiteManager::UnhookEntry(IQZSite* pSite, IQZSiteUserSupplier* pSupplier)
{
    // The user is fetched before the detach, while the site can still name it. The reference keeps
    // it alive until the supplier has been told to destroy it.
    IQZSiteUser* pUser = nullptr;
    pSite->GetUser(pUser);
    pSite->DetachUser();
    if (pSupplier) {
        if (pUser)
            pSupplier->DestroySiteUser(pUser);
        pSupplier->Release();
    }
    if (pUser)
        pUser->Release();
    // The site goes last because the detach above still needs it, and this may be its last
    // reference.
    pSite->Release();
}

void CQZPlayerSiteManager::Unhook(IQZSite* pSite)
{
    for (HookedMap* map : {&m_PersistentHookedSites, &m_HookedSites}) {
        auto it = map->find(pSite);
        if (it != map->end()) {
            IQZSiteUserSupplier* pSupplier = it->second;
            // The entry is erased before any outside call, so a nested RemoveSite for the same
            // site finds nothing and cannot release it twice.
            map->erase(it);
            UnhookEntry(pSite, pSupplier);
            return;
        }
    }
}

QZRESULT CQZPlayerSiteManager::HookupByPlayToFrom(IUnknown* pSupplier, IQZValues* pProps, bool bIsPersistent)
{
    return Hookup(kByChannelSupplier, pSupplier, pProps, bIsPersistent);
}

QZRESULT CQZPlayerSiteManager::HookupSingleSiteByPlayToFrom(IUnknown* pUser, IQZValues* pProps, bool bIsPersistent)
{
    return Hookup(kByChannelUser, pUser, pProps, bIsPersistent);
}

QZRESULT CQZPlayerSiteManager::HookupByLSGName(IUnknown* pSupplier, IQZValues* pProps, bool bIsPersistent)
{
    return Hookup(kByGroupSupplier, pSupplier, pProps, bIsPersistent);
}

QZRESULT CQZPlayerSiteManager::HookupSingleSiteByLSGName(IUnknown* pUser, IQZValues* pProps, bool bIsPersistent)
{
    return Hookup(kByGroupUser, pUser, pProps, bIsPersistent);
}

bool CQZPlayerSiteManager::IsSiteAvailableByPlayToFrom(IQZValues* pProps, bool bIsPersistent)
{
    std::string name;
    if (!ReadText(pProps, "playto", name))
        return false;
    // The lookup uses find rather than indexing, so asking about an unknown name does not create
    // an empty set for it.
    const NameMap& map = Map(false, bIsPersistent);
    auto it = map.find(name);
    return it != map.end() && !it->second.empty();
}

bool CQZPlayerSiteManager::IsSiteAvailableByLSGName(IQZValues* pProps, bool bIsPersistent)
{
    std::string name;
    if (!ReadText(pProps, "name", name))
        return false;
    const NameMap& map = Map(true, bIsPersistent);
    auto it = map.find(name);
    return it != map.end() && !it->second.empty();
}

// Works on persistent sites only; without the flag it succeeds and changes nothing. RemoveSite
// also unhooks each site it takes out.
QZRESULT CQZPlayerSiteManager::RemoveSitesByLSGName(IQZValues* pProps, bool bIsPersistent)
{
    std::string name;
    if (!ReadText(pProps, "name", name))
        return QZR_FAIL;
    if (bIsPersistent) {
        auto it = m_PersistentSitesByGroupName.find(name);
        if (it != m_PersistentSitesByGroupName.end()) {
            // RemoveSite changes the set: walk a copy.
            const NameSet sites = it->second;
            for (IQZSite* pSite : sites)
                RemoveSite(pSite);
            // RemoveSite leaves the emptied name behind, so it is dropped here. It is erased by
            // key, which does not depend on the iterator still being valid after the calls above.
            m_PersistentSitesByGroupName.erase(name);
        }
    }
    return QZR_OK;
}

// Ends the ordinary hookups and drops every waiting request. Persistent hookups stay, and so do
// the registered sites.
void CQZPlayerSiteManager::UnhookAll()
{
    m_bInUnhookAll = true;
    HookedMap hooked;
    // The table is emptied first, so that calls made while detaching cannot change the one being
    // walked.
    hooked.swap(m_HookedSites);
    for (auto& [pSite, pSupplier] : hooked)
        UnhookEntry(pSite, pSupplier);
    for (auto& waiting : m_Waiting) {
        // Releasing a waiting proxy also gives back its reference to the manager, which breaks the
        // cycle between the two.
        for (Waiting& w : waiting)
            w.proxy->Release();
        waiting.clear();
    }
    m_bInUnhookAll = false;
}

bool CQZPlayerSiteManager::IsSitePresent(IUnknown* pSite)
{
    // Pointers are compared without a query, so the caller must pass the IUnknown that belongs to
    // the site's IQZSite interface; another IUnknown base of the same object may have a different
    // address.
    return std::any_of(m_AllSites.begin(), m_AllSites.end(),
                       [&](const Registered& r) { return static_cast<IUnknown*>(r.site) == pSite; });
}

QZRESULT CQZPlayerSiteManager::GetNumberOfSites(unsigned long& ulCount)
{
    ulCount = static_cast<unsigned long>(m_AllSites.size());
    return QZR_OK;
}

// Indexes start at 0 and follow the order of registration. They shift on removal: once site 0 is
// removed, the former site 1 answers to 0. No reference is added to the returned site.
QZRESULT CQZPlayerSiteManager::GetSiteAt(unsigned long ulIndex, IQZSite*& pSite)
{
    pSite = nullptr;
    if (ulIndex >= m_AllSites.size())
        return QZR_FAIL;
    pSite = m_AllSites[ulIndex].site;
    return QZR_OK;
}

// A null or empty name stands for all regions. An unknown region gets a new empty list, so callers
// that only search have to check for the name first.
std::list<CQZPlayerSiteManager::HookElement>& CQZPlayerSiteManager::HookList(const char* pszRegionName)
{
    if (!pszRegionName || !*pszRegionName)
        return m_HooksForAllRegions;
    return m_HooksByRegion[pszRegionName];
}

QZRESULT CQZPlayerSiteManager::AddHook(IQZEventHook* pHook, const char* pszRegionName, uint16_t unPriority)
{
    if (!pHook)
        return QZR_POINTER;
    std::list<HookElement>& list = HookList(pszRegionName);
    pHook->AddRef();
    // Higher priorities come first, and a new hook goes ahead of older ones of equal priority:
    // adding a 5 to 10, 5, 1 gives 10, new 5, old 5, 1.
    auto it = std::find_if(list.begin(), list.end(), [&](const HookElement& e) { return e.priority <= unPriority; });
    list.insert(it, {pHook, unPriority});
    return QZR_OK;
}

QZRESULT CQZPlayerSiteManager::RemoveHook(IQZEventHook* pHook, const char* pszRegionName, uint16_t unPriority)
{
    // Returns early for an unknown region, since HookList would create a list for it. Removing a
    // hook that is not there counts as success.
    if (pszRegionName && *pszRegionName && !m_HooksByRegion.count(pszRegionName))
        return QZR_OK;
    std::list<HookElement>& list = HookList(pszRegionName);
    // Hook and priority must both match. A hook added twice has two entries, and one call removes
    // only the first match.
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const HookElement& e) { return e.hook == pHook && e.priority == unPriority; });
    if (it != list.end()) {
        it->hook->Release();
        list.erase(it);
    }
    return QZR_OK;
}

// Runs the region's own hooks, then those for all regions, until one marks the event handled. The
// result is that of the last hook called, so an earlier failure is replaced by a later hook's
// answer; with no hooks it is QZR_OK.
QZRESULT CQZPlayerSiteManager::HandleHookedEvent(const std::string& name, IQZSite* pSite, QZxEvent* pEvent)
{
    QZRESULT res = QZR_OK;
    auto walk = [&](const std::list<HookElement>& list) {
        // A copy: a hook may add or remove hooks.
        const std::vector<HookElement> hooks(list.begin(), list.end());
        for (const HookElement& e : hooks) {
            res = e.hook->HookHandleEvent(pSite, pEvent);
            if (pEvent->handled)
                return true;
        }
        return false;
    };
    auto it = m_HooksByRegion.find(name);
    if (it != m_HooksByRegion.end() && walk(it->second))
        return res;
    walk(m_HooksForAllRegions);
    return res;
}

// Only hooks added under this region's name are told; hooks for all regions receive events but no
// notice of sites coming or going.
void CQZPlayerSiteManager::HookedSiteAdded(const std::string& name, IQZSite* pSite)
{
    auto it = m_HooksByRegion.find(name);
    if (it == m_HooksByRegion.end())
        return;
    const std::vector<HookElement> hooks(it->second.begin(), it->second.end());
    for (const HookElement& e : hooks)
        e.hook->HookSiteAdded(pSite);
}

void CQZPlayerSiteManager::HookedSiteRemoved(const std::string& name, IQZSite* pSite)
{
    auto it = m_HooksByRegion.find(name);
    if (it == m_HooksByRegion.end())
        return;
    const std::vector<HookElement> hooks(it->second.begin(), it->second.end());
    for (const HookElement& e : hooks)
        e.hook->HookSiteRemoved(pSite);
}

// Suppliers stay in the count even after they have served a site, because AddSite leaves them
// waiting.
size_t CQZPlayerSiteManager::WaitingCount() const
{
    size_t count = 0;
    for (const auto& waiting : m_Waiting)
        count += waiting.size();
    return count;
}

void InstallSiteManager()
{
    QZGetEngineFactories().newSiteManager = [](IUnknown* pContext) -> CQZSiteManager* {
        // The manager is returned without a reference added, or as null when memory runs out.
        return new (std::nothrow) CQZPlayerSiteManager(pContext);
    };
}
