/*
 * Extends the basic manager with insertion next to a persistent component's group, removal that
 * keeps indices continuous, and a master object refreshed after each successful change of the
 * current group. CreateGroup only makes a group; AddGroup works out its index and inserts it, and
 * RemoveGroup takes it out and releases the list's reference. The list, the current index and its
 * flag are shared with the base class and have to be kept consistent with each other.
 */
#include "framework/engine/advanced_group_manager.h"

#include <new>

#include "framework/engine/advanced_group.h"
#include "framework/engine/basic_track.h"
#include "framework/engine/master_tac.h"

QZAdvancedGroupManager::QZAdvancedGroupManager(IQZGroupPlayerHost* pPlayer, IQZGroupPlayerServices* pServices)
    : QZBasicGroupManager(pPlayer, pServices)
{
}

QZAdvancedGroupManager::~QZAdvancedGroupManager() { QZAdvancedGroupManager::Close(); }

QZRESULT QZAdvancedGroupManager::CreateGroup(IQZGroup*& pGroup)
{
    pGroup = new (std::nothrow) QZAdvancedGroup(this);
    if (!pGroup)
        return QZR_OUTOFMEMORY;
    // This reference belongs to the caller. The group is not in the list until AddGroup is called.
    pGroup->AddRef();
    return QZR_OK;
}

QZRESULT QZAdvancedGroupManager::SetCurrentGroup(uint16_t unGroupIndex)
{
    const QZRESULT result = QZBasicGroupManager::SetCurrentGroup(unGroupIndex);
    if (QZ_SUCCEEDED(result) && m_pMasterTAC) {
        // The reset has to precede the check, or it would wipe what the check has just found in
        // the new group.
        m_pMasterTAC->ResetTAC(true, true);
        m_pMasterTAC->CheckGroupForTACInfo(unGroupIndex);
    }
    return result;
}

QZRESULT QZAdvancedGroupManager::AddGroup(IQZGroup* pGroup)
{
    if (!pGroup)
        return QZR_UNEXPECTED;
    IQZValues* pProperties = pGroup->GetGroupProperties();
    uint32_t ulValue = 0;
    uint32_t ulComponentId = 0;
    // For "LastGroupInEWM20" only its presence counts, not its value.
    const bool bNested = pProperties && QZ_FAILED(pProperties->GetPropertyULONG32("LastGroupInEWM20", ulValue)) &&
                         QZ_SUCCEEDED(pProperties->GetPropertyULONG32("PersistentComponentID", ulComponentId));
    QZReleaseAndNull(pProperties);
    if (!bNested)
        return InsertGroupAt(GetGroupCount(), pGroup);

    IQZGroupPlayerServices* pServices = GetServices();
    IQZNestingComponent* pComponent = pServices ? pServices->GetPersistentComponent(ulComponentId) : nullptr;
    // QZR_OK here does not mean that the group is in the list.
    if (!pComponent)
        return QZR_OK;
    const auto unNested = static_cast<uint16_t>(pComponent->GetNestedGroupCount() + 1);
    pComponent->SetNestedGroupCount(unNested);
    // For a component in group 2 without nested groups the count becomes 1 and the index 1 + 2 =
    // 3; the next one gets 2 + 2 = 4.
    const auto unIndex = static_cast<uint16_t>(unNested + pComponent->GetSourceGroupIndex());
    return InsertGroupAt(unIndex, pGroup);
}

QZRESULT QZAdvancedGroupManager::RemoveGroup(uint16_t unGroupIndex)
{
    QZBasicGroup* pGroup = GroupAt(unGroupIndex);
    if (!pGroup)
        return QZR_UNEXPECTED;
    m_groups.erase(m_groups.begin() + unGroupIndex);
    for (size_t j = unGroupIndex; j < m_groups.size(); ++j)
        m_groups[j]->SetGroupIndex(static_cast<uint16_t>(j));
    // The sinks are handed a pointer that is still valid, because the list's reference is released
    // only at the end.
    TellSinks([&](IQZGroupSink* pSink) { pSink->GroupRemoved(unGroupIndex, pGroup); });
    // Removing the current group keeps the index: with groups 0 to 3 and 2 removed, index 2 now
    // names the former group 3. The decrement cannot wrap, since a smaller index exists only if
    // the current one is at least 1.
    if (unGroupIndex == m_unCurrentGroup)
        m_bCurrentGroupSet = false;
    else if (unGroupIndex < m_unCurrentGroup)
        --m_unCurrentGroup;
    // Must come before the release: it can cost the group the player's reference, and the list's
    // reference keeps it alive meanwhile.
    pGroup->LeftManager();
    pGroup->Release();
    return QZR_OK;
}

QZRESULT QZAdvancedGroupManager::SetMasterTAC(QZMasterTAC* pMasterTAC)
{
    // Taking the new reference first keeps the object alive when the same master is set again.
    // Null simply clears it.
    if (pMasterTAC)
        pMasterTAC->AddRef();
    QZReleaseAndNull(m_pMasterTAC);
    m_pMasterTAC = pMasterTAC;
    return QZR_OK;
}

QZRESULT QZAdvancedGroupManager::PersistentComponentAdded(uint16_t unGroupIndex, uint16_t unTrackIndex)
{
    // An unknown group or track is passed over and still answered with QZR_OK.
    if (QZBasicGroup* pGroup = GroupAt(unGroupIndex)) {
        if (QZBasicTrack* pTrack = pGroup->TrackAt(unTrackIndex))
            pTrack->SetActive(false);
    }
    return QZR_OK;
}

QZRESULT QZAdvancedGroupManager::PersistentComponentRemoved(uint16_t unGroupIndex, uint16_t)
{
    // Only the group's existence is checked; the track's active state is not touched.
    return GroupAt(unGroupIndex) ? QZR_OK : QZR_UNEXPECTED;
}

void QZAdvancedGroupManager::Close()
{
    QZReleaseAndNull(m_pMasterTAC);
    QZBasicGroupManager::Close();
}
