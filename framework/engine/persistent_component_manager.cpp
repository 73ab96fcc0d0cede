#include "framework/engine/persistent_component_manager.h"

#include <algorithm>
#include <new>

#include "framework/engine/advanced_group_manager.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/site_services.h"
#include "framework/engine/site_user_interfaces.h"
#include "framework/engine/source_info.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"

namespace {

// Whether the set holds the property, of whatever kind.
bool HasProperty(IQZValues* pValues, const char* pszName)
{
    uint32_t ulValue = 0;
    if (!pValues)
        return false;
    if (QZ_SUCCEEDED(pValues->GetPropertyULONG32(pszName, ulValue)))
        return true;
    for (auto get : {&IQZValues::GetPropertyCString, &IQZValues::GetPropertyBuffer}) {
        IQZBuffer* pBuffer = nullptr;
        if (QZ_SUCCEEDED((pValues->*get)(pszName, pBuffer)) && pBuffer) {
            pBuffer->Release();
            return true;
        }
    }
    return false;
}

} // namespace

QZPersistentComponentManager::~QZPersistentComponentManager() { Close(); }

QZRESULT QZPersistentComponentManager::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPersistentComponentManager),
                                  QZ_QI_ENTRY(IQZPersistentComponentManager), QZ_QI_ENTRY(IQZGroupSink)};
    return QIFind(entries, iid, out);
}

QZRESULT QZPersistentComponentManager::CreatePersistentComponent(IQZPersistentComponent*& pComponent)
{
    pComponent = new (std::nothrow) QZPersistentComponent(this);
    return pComponent ? QZR_OK : QZR_OUTOFMEMORY;
}

QZRESULT QZPersistentComponentManager::AddPersistentComponent(IQZPersistentComponent* pAdded)
{
    auto* pComponent = dynamic_cast<QZPersistentComponent*>(pAdded);
    if (!pComponent || !pComponent->IsInitialized() || !m_pPlayer)
        return QZR_FAIL;
    IQZPersistentRenderer* pRenderer = pComponent->GetRenderer();
    IQZRenderer* pAsRenderer = nullptr;
    if (!pRenderer || QZ_FAILED(pRenderer->QueryInterface(IID_IQZRenderer, reinterpret_cast<void**>(&pAsRenderer))) ||
        !pAsRenderer)
        return QZR_INVALID_PARAMETER;
    SourceInfo* pEntry = m_pPlayer->FindEntryWithRenderer(pAsRenderer);
    pAsRenderer->Release();
    if (!pEntry)
        return QZR_FAIL;

    QZPersistentComponent* pParent = nullptr;
    if (!m_pRoot) {
        m_ulNextId = 0;
        pComponent->AddRef();
        m_pRoot = pComponent;
        // The root's source plays unclipped.
        IQZValues* pTimes = nullptr;
        if (pEntry->m_pSource && QZ_SUCCEEDED(CreateValuesCCF(pTimes, static_cast<IQZPlayer*>(m_pPlayer))) && pTimes) {
            for (const char* pszName : {"Start", "End", "Delay", "Duration"})
                pTimes->SetPropertyULONG32(pszName, 0);
            pEntry->m_pSource->UpdatePlayTimes(pTimes);
        }
        QZReleaseAndNull(pTimes);
    } else {
        pParent = Find(pEntry->m_ulPersistentComponentId);
        if (pParent) {
            if (pEntry->m_bOpenedFromAltURL && !pParent->IsLayoutCleaned()) {
                m_pPlayer->CleanupLayout();
                pParent->SetLayoutCleaned();
            }
            pParent->AddChild(pComponent);
        } else {
            // Reachable from no root: kept here so that it is found, reset and closed.
            pComponent->AddRef();
            m_orphans.push_back(pComponent);
        }
    }
    pEntry->m_ulState |= SourceInfo::STATE_PERSISTENT;

    IQZValues* pRendererProperties = nullptr;
    if (QZ_SUCCEEDED(pRenderer->GetPersistentProperties(pRendererProperties)) && pRendererProperties) {
        uint32_t ulType = 0;
        if (QZ_SUCCEEDED(pRendererProperties->GetPropertyULONG32("PersistentType", ulType)))
            pComponent->SetPersistentType(ulType);
    }
    QZReleaseAndNull(pRendererProperties);

    pEntry->m_ulPersistentComponentSelfId = m_ulNextId;
    pComponent->SetEntry(pEntry);
    pComponent->SetId(m_ulNextId);

    QZAdvancedGroupManager* pGroups = m_pPlayer->GetGroupManager();
    IQZGroup* pGroup = nullptr;
    if (pGroups && QZ_SUCCEEDED(pGroups->GetGroup(pEntry->m_unGroupIndex, pGroup)) && pGroup) {
        IQZValues* pTrack = nullptr;
        if (QZ_SUCCEEDED(pGroup->GetTrack(pEntry->m_unTrackIndex, pTrack)) && pTrack)
            pComponent->SetPersistentProperties(pTrack);
        QZReleaseAndNull(pTrack);
    }
    QZReleaseAndNull(pGroup);

    pRenderer->BindPersistentComponent(m_ulNextId, pEntry->m_unGroupIndex, pEntry->m_unTrackIndex,
                                       pParent ? pParent->GetRenderer() : nullptr);
    ++m_ulNextId;
    if (pGroups)
        pGroups->PersistentComponentAdded(pEntry->m_unGroupIndex, pEntry->m_unTrackIndex);
    return QZR_OK;
}

QZPersistentComponent* QZPersistentComponentManager::Find(uint32_t ulComponentId)
{
    if (m_pRoot) {
        if (QZPersistentComponent* pFound = m_pRoot->Find(ulComponentId))
            return pFound;
    }
    for (QZPersistentComponent* pOrphan : m_orphans) {
        if (QZPersistentComponent* pFound = pOrphan->Find(ulComponentId))
            return pFound;
    }
    return nullptr;
}

QZRESULT QZPersistentComponentManager::GetPersistentComponent(uint32_t ulComponentId,
                                                              IQZPersistentComponent*& pComponent)
{
    pComponent = nullptr;
    QZPersistentComponent* pFound = Find(ulComponentId);
    if (!pFound)
        return QZR_FAIL;
    return pFound->QueryInterface(IID_IQZPersistentComponent, reinterpret_cast<void**>(&pComponent));
}

QZRESULT QZPersistentComponentManager::RemovePersistentComponent(uint32_t ulComponentId)
{
    QZPersistentComponent* pFound = Find(ulComponentId);
    if (!pFound)
        return QZR_OK;
    pFound->AddRef();
    if (QZPersistentComponent* pParent = pFound->GetParent()) {
        pFound->Remove();
        pParent->RemoveChild(pFound);
    } else if (auto it = std::find(m_orphans.begin(), m_orphans.end(), pFound); it != m_orphans.end()) {
        m_orphans.erase(it);
        pFound->Remove();
        pFound->Release();
    }
    pFound->Release();
    // The root takes its subtree with it: nothing is left that no root reaches.
    if (m_pRoot && m_pRoot->GetId() == ulComponentId)
        Drop(m_pRoot);
    return QZR_OK;
}

QZRESULT QZPersistentComponentManager::AttachPersistentComponentLayout(IUnknown* pSiteUserObject,
                                                                       IQZValues* pProperties)
{
    if (!m_pPlayer || !pSiteUserObject)
        return QZR_OK;
    void* found = nullptr;
    if (QZ_FAILED(pSiteUserObject->QueryInterface(IID_IQZSiteUser, &found)) || !found)
        return QZR_OK;
    auto* pSiteUser = static_cast<IUnknown*>(found);
    CQZSiteManager* pSites = m_pPlayer->GetSiteManager();
    const QZRESULT result = pSites ? pSites->HookupSingleSiteByPlayToFrom(pSiteUser, pProperties, false) : QZR_OK;
    pSiteUser->Release();
    return result;
}

IQZGroupSink* QZPersistentComponentManager::SinkNamedBy(IQZValues* pProperties)
{
    uint32_t ulComponentId = 0;
    if (!pProperties || QZ_FAILED(pProperties->GetPropertyULONG32("PersistentComponentID", ulComponentId)))
        return nullptr;
    QZPersistentComponent* pComponent = Find(ulComponentId);
    return pComponent ? pComponent->GetGroupSink() : nullptr;
}

QZRESULT QZPersistentComponentManager::GroupAdded(uint16_t unGroupIndex, IQZGroup* pGroup)
{
    IQZValues* pProperties = pGroup ? pGroup->GetGroupProperties() : nullptr;
    if (IQZGroupSink* pSink = SinkNamedBy(pProperties))
        pSink->GroupAdded(unGroupIndex, pGroup);
    QZReleaseAndNull(pProperties);
    return QZR_OK;
}

QZRESULT QZPersistentComponentManager::GroupRemoved(uint16_t unGroupIndex, IQZGroup* pGroup)
{
    IQZValues* pProperties = pGroup ? pGroup->GetGroupProperties() : nullptr;
    if (IQZGroupSink* pSink = SinkNamedBy(pProperties))
        pSink->GroupRemoved(unGroupIndex, pGroup);
    QZReleaseAndNull(pProperties);
    return QZR_OK;
}

template <class F>
QZRESULT QZPersistentComponentManager::ForwardTrackEvent(IQZValues* pTrack, F call)
{
    if (IQZGroupSink* pSink = SinkNamedBy(pTrack))
        call(pSink);
    return QZR_OK;
}

QZRESULT QZPersistentComponentManager::TrackAdded(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack)
{
    if (HasProperty(pTrack, "NoGroupsPresent"))
        return QZR_OK;
    return ForwardTrackEvent(pTrack, [&](IQZGroupSink* pSink) { pSink->TrackAdded(unGroupIndex, unTrackIndex, pTrack); });
}

QZRESULT QZPersistentComponentManager::TrackRemoved(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack)
{
    return ForwardTrackEvent(pTrack,
                             [&](IQZGroupSink* pSink) { pSink->TrackRemoved(unGroupIndex, unTrackIndex, pTrack); });
}

QZRESULT QZPersistentComponentManager::TrackStarted(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack)
{
    return ForwardTrackEvent(pTrack,
                             [&](IQZGroupSink* pSink) { pSink->TrackStarted(unGroupIndex, unTrackIndex, pTrack); });
}

QZRESULT QZPersistentComponentManager::TrackStopped(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack)
{
    return ForwardTrackEvent(pTrack,
                             [&](IQZGroupSink* pSink) { pSink->TrackStopped(unGroupIndex, unTrackIndex, pTrack); });
}

QZRESULT QZPersistentComponentManager::CurrentGroupSet(uint16_t unGroupIndex, IQZGroup* pGroup)
{
    m_unCurrentGroup = unGroupIndex;
    return m_pRoot ? m_pRoot->CurrentGroupSet(unGroupIndex, pGroup) : QZR_OK;
}

IUnknown* QZPersistentComponentManager::GetRootComponentSource()
{
    SourceInfo* pEntry = m_pRoot ? m_pRoot->GetEntry() : nullptr;
    if (!pEntry || !pEntry->m_pSource)
        return nullptr;
    void* found = nullptr;
    if (QZ_FAILED(pEntry->m_pSource->QueryInterface(IID_IUnknown, &found)))
        return nullptr;
    return static_cast<IUnknown*>(found);
}

void QZPersistentComponentManager::Reset()
{
    if (m_pRoot)
        m_pRoot->Reset();
    for (QZPersistentComponent* pOrphan : m_orphans)
        pOrphan->Reset();
    m_ulNextId = 0;
}

void QZPersistentComponentManager::Drop(QZPersistentComponent*& pComponent)
{
    pComponent->Remove();
    QZReleaseAndNull(pComponent);
}

void QZPersistentComponentManager::CloseAllRenderers(uint16_t unGroupSwitchedTo)
{
    for (auto it = m_orphans.begin(); it != m_orphans.end();) {
        if ((*it)->IsToBeClosed()) {
            Drop(*it);
            it = m_orphans.erase(it);
        } else {
            (*it)->AllRenderersClosed();
            ++it;
        }
    }
    if (!m_pRoot) {
        if (m_pPlayer)
            m_pPlayer->CleanupLayout();
    } else if (m_pRoot->IsToBeClosed()) {
        if (m_pPlayer)
            m_pPlayer->CleanupLayout();
        Drop(m_pRoot);
    } else {
        m_pRoot->AllRenderersClosed();
        if (m_pPlayer && IsCleanupLayoutNeeded(m_unCurrentGroup, unGroupSwitchedTo))
            m_pPlayer->CleanupLayout();
    }
}

bool QZPersistentComponentManager::IsCleanupLayoutNeeded(uint16_t unCurrentGroup, uint16_t unNextGroup)
{
    QZAdvancedGroupManager* pGroups = m_pPlayer ? m_pPlayer->GetGroupManager() : nullptr;
    if (!pGroups)
        return false;
    IQZGroup* pNext = nullptr;
    uint32_t ulComponentId = 0;
    bool bNamed = false;
    if (QZ_SUCCEEDED(pGroups->GetGroup(unNextGroup, pNext)) && pNext) {
        IQZValues* pProperties = pNext->GetGroupProperties();
        bNamed = pProperties && QZ_SUCCEEDED(pProperties->GetPropertyULONG32("PersistentComponentID", ulComponentId));
        QZReleaseAndNull(pProperties);
    }
    QZReleaseAndNull(pNext);
    if (!bNamed)
        return false;

    IQZGroup* pCurrent = nullptr;
    IQZGroup2* pCurrent2 = nullptr;
    if (QZ_SUCCEEDED(pGroups->GetGroup(unCurrentGroup, pCurrent)) && pCurrent)
        pCurrent->QueryInterface(IID_IQZGroup2, reinterpret_cast<void**>(&pCurrent2));
    QZReleaseAndNull(pCurrent);
    if (!pCurrent2)
        return false;
    IQZValues* pComponentProperties = nullptr;
    const bool bShared = QZ_SUCCEEDED(pCurrent2->GetPersistentComponentProperties(ulComponentId, pComponentProperties));
    QZReleaseAndNull(pComponentProperties);
    pCurrent2->Release();
    if (!bShared)
        return true;
    QZPersistentComponent* pComponent = Find(ulComponentId);
    if (!pComponent)
        return false;
    return pComponent->GetPersistentType() == 1 || !m_pPlayer->HasLayoutSiteGroup();
}

void QZPersistentComponentManager::OnTimeSync(uint32_t ulTime)
{
    if (m_pRoot)
        m_pRoot->OnTimeSync(ulTime);
}

void QZPersistentComponentManager::TrackUpdated(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack)
{
    if (m_pRoot)
        m_pRoot->TrackUpdated(unGroupIndex, unTrackIndex, pTrack);
}

void QZPersistentComponentManager::Close()
{
    // Whatever is still held is closed with its entries; the player's own close has reset
    // and dropped the tree already in the usual order.
    Reset();
    if (m_pRoot)
        Drop(m_pRoot);
    for (QZPersistentComponent*& pOrphan : m_orphans)
        Drop(pOrphan);
    m_orphans.clear();
    m_pPlayer = nullptr;
}
