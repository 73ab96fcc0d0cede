/*
 * Keeps the group table and passes changes in it, and the start and stop of tracks, on to the
 * registered sinks. Groups enter through InsertGroupAt, which numbers them and marks them as
 * belonging here, so that their later tracks come back through TrackAdded. Playback position is
 * two indices and a flag: SetCurrentGroup moves the first, SetNextGroup or DefaultNextGroup
 * decides how GetNextGroup picks its candidate. Groups, sinks, properties and player are held by
 * reference until removal or Close.
 */
#include "framework/engine/basic_group_manager.h"

#include <new>

#include "framework/engine/basic_group.h"
#include "framework/engine/basic_track.h"

QZBasicGroupManager::QZBasicGroupManager(IQZGroupPlayerHost* pPlayer, IQZGroupPlayerServices* pServices)
    : m_pPlayer(pPlayer), m_pServices(pServices)
{
    // The services pointer gets no reference of its own; GetServices stops answering it once the
    // player is gone.
    if (m_pPlayer)
        m_pPlayer->AddRef();
}

QZBasicGroupManager::~QZBasicGroupManager() { QZBasicGroupManager::Close(); }

QZRESULT QZBasicGroupManager::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZGroupManager), QZ_QI_ENTRY(IQZPreCacheGroupMgr),
                                  QZ_QI_UNKNOWN_ENTRY(IQZGroupManager)};
    return QIFind(entries, iid, out);
}

QZRESULT QZBasicGroupManager::CreateGroup(IQZGroup*& pGroup)
{
    // The new group references this manager, so a group still held elsewhere keeps the manager
    // alive. It is not in the table until it is added.
    pGroup = new (std::nothrow) QZBasicGroup(this);
    if (!pGroup)
        return QZR_OUTOFMEMORY;
    pGroup->AddRef();
    return QZR_OK;
}

QZBasicGroup* QZBasicGroupManager::GroupAt(uint16_t unGroupIndex) const
{
    return unGroupIndex < m_groups.size() ? m_groups[unGroupIndex] : nullptr;
}

QZRESULT QZBasicGroupManager::GetGroup(uint16_t unGroupIndex, IQZGroup*& pGroup)
{
    pGroup = GroupAt(unGroupIndex);
    if (!pGroup)
        return QZR_UNEXPECTED;
    pGroup->AddRef();
    return QZR_OK;
}

QZRESULT QZBasicGroupManager::SetCurrentGroup(uint16_t unGroupIndex)
{
    IQZGroup* pGroup = nullptr;
    // The reference taken here keeps the group alive even if a sink empties the table while it is
    // being told.
    if (QZ_FAILED(GetGroup(unGroupIndex, pGroup)))
        return QZR_UNEXPECTED;
    // The sinks still read the previous index while they are told.
    TellSinks([&](IQZGroupSink* pSink) { pSink->CurrentGroupSet(unGroupIndex, pGroup); });
    // The cast holds because InsertGroupAt admits no other kind of group to the table.
    static_cast<QZBasicGroup*>(pGroup)->CurrentGroupSet();
    m_unCurrentGroup = unGroupIndex;
    m_bCurrentGroupSet = true;
    pGroup->Release();
    return QZR_OK;
}

QZRESULT QZBasicGroupManager::GetCurrentGroup(uint16_t& unGroupIndex)
{
    unGroupIndex = m_unCurrentGroup;
    return QZR_OK;
}

QZRESULT QZBasicGroupManager::AddGroup(IQZGroup* pGroup)
{
    if (!pGroup)
        return QZR_UNEXPECTED;
    return InsertGroupAt(GetGroupCount(), pGroup);
}

QZRESULT QZBasicGroupManager::RemoveGroup(uint16_t) { return QZR_NOTIMPL; }

QZRESULT QZBasicGroupManager::AddSink(IQZGroupSink* pSink)
{
    if (!pSink)
        return QZR_UNEXPECTED;
    pSink->AddRef();
    // Duplicates are not filtered: a sink added twice is told twice and needs two removals.
    m_sinks.push_back(pSink);
    return QZR_OK;
}

QZRESULT QZBasicGroupManager::RemoveSink(IQZGroupSink* pSink)
{
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
        if (*it == pSink) {
            // A round of TellSinks already under way works on its own copy, so a sink removed
            // during it may still be told once more.
            m_sinks.erase(it);
            pSink->Release();
            return QZR_OK;
        }
    }
    return QZR_UNEXPECTED;
}

IQZValues* QZBasicGroupManager::GetPresentationProperties()
{
    if (m_pPresentationProperties)
        m_pPresentationProperties->AddRef();
    return m_pPresentationProperties;
}

QZRESULT QZBasicGroupManager::SetPresentationProperties(IQZValues* pProperties)
{
    if (!pProperties)
        return QZR_UNEXPECTED;
    // Referencing the new set before releasing the old one keeps it alive when both are the same
    // object.
    pProperties->AddRef();
    QZReleaseAndNull(m_pPresentationProperties);
    m_pPresentationProperties = pProperties;
    return QZR_OK;
}

QZRESULT QZBasicGroupManager::SetNextGroup(uint16_t unGroupIndex)
{
    // The index is stored unchecked, so it may name a group that is added later; the player hears
    // of it, the sinks do not.
    m_unNextGroup = unGroupIndex;
    m_bDefaultNext = false;
    if (m_pPlayer)
        m_pPlayer->NextGroupSet(unGroupIndex);
    return QZR_OK;
}

QZRESULT QZBasicGroupManager::GetNextGroup(uint16_t& unGroupIndex)
{
    // With track counts 1, 0, 0, 1 and current group 0, the default candidate 1 is empty, 2 is
    // empty too, and 3 is answered.
    uint16_t unCandidate = m_bDefaultNext ? static_cast<uint16_t>(m_unCurrentGroup + 1) : m_unNextGroup;
    for (QZBasicGroup* pGroup = GroupAt(unCandidate); pGroup && pGroup->GetTrackCount() == 0;
         pGroup = GroupAt(unCandidate))
        ++unCandidate;
    // The answer need not exist: the walk also stops at the first index without a group, so
    // callers have to check it against the count.
    unGroupIndex = unCandidate;
    return QZR_OK;
}

QZRESULT QZBasicGroupManager::DefaultNextGroup()
{
    m_bDefaultNext = true;
    return QZR_OK;
}

QZRESULT QZBasicGroupManager::SetMasterTAC(QZMasterTAC*) { return QZR_OK; }

QZRESULT QZBasicGroupManager::TrackStarted(uint16_t unGroupIndex, uint16_t unTrackIndex, uint32_t bIsRepeating)
{
    QZBasicGroup* pGroup = GroupAt(unGroupIndex);
    if (!pGroup)
        return QZR_UNEXPECTED;
    IQZValues* pTrack = nullptr;
    // A failed lookup returns before the sinks hear anything; a successful one brings a reference
    // that is released after they were told.
    if (QZ_FAILED(pGroup->GetTrack(unTrackIndex, pTrack)))
        return QZR_UNEXPECTED;
    if (pTrack)
        pTrack->SetPropertyULONG32("isRepeating", bIsRepeating);
    TellSinks([&](IQZGroupSink* pSink) { pSink->TrackStarted(unGroupIndex, unTrackIndex, pTrack); });
    QZReleaseAndNull(pTrack);
    return QZR_OK;
}

QZRESULT QZBasicGroupManager::TrackStopped(uint16_t unGroupIndex, uint16_t unTrackIndex)
{
    QZBasicGroup* pGroup = GroupAt(unGroupIndex);
    if (!pGroup)
        return QZR_UNEXPECTED;
    IQZValues* pTrack = nullptr;
    if (QZ_FAILED(pGroup->GetTrack(unTrackIndex, pTrack)))
        return QZR_UNEXPECTED;
    TellSinks([&](IQZGroupSink* pSink) { pSink->TrackStopped(unGroupIndex, unTrackIndex, pTrack); });
    QZReleaseAndNull(pTrack);
    return QZR_OK;
}

QZRESULT QZBasicGroupManager::PersistentComponentAdded(uint16_t, uint16_t) { return QZR_OK; }

QZRESULT QZBasicGroupManager::PersistentComponentRemoved(uint16_t, uint16_t) { return QZR_OK; }

QZRESULT QZBasicGroupManager::InsertGroupAt(uint16_t unGroupIndex, IQZGroup* pGroup)
{
    // The cast gives null for a null group as well as for another kind, so both are refused here.
    auto* pBasicGroup = dynamic_cast<QZBasicGroup*>(pGroup);
    if (!pBasicGroup || unGroupIndex > m_groups.size())
        return QZR_UNEXPECTED;
    // Renumbering runs before the insertion, while the old positions still apply: inserting at 1
    // among three groups turns indices 1 and 2 into 2 and 3.
    for (size_t j = unGroupIndex; j < m_groups.size(); ++j)
        m_groups[j]->SetGroupIndex(static_cast<uint16_t>(j + 1));
    // This is the table's own reference; the caller keeps its own and still has to release it.
    pBasicGroup->AddRef();
    pBasicGroup->SetGroupIndex(unGroupIndex);
    m_groups.insert(m_groups.begin() + unGroupIndex, pBasicGroup);
    // Set before the sinks are told, so a track that a sink adds from GroupAdded is already
    // announced.
    pBasicGroup->SetInManager();
    TellSinks([&](IQZGroupSink* pSink) { pSink->GroupAdded(unGroupIndex, pGroup); });
    return QZR_OK;
}

void QZBasicGroupManager::TrackAdded(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack)
{
    TellSinks([&](IQZGroupSink* pSink) { pSink->TrackAdded(unGroupIndex, unTrackIndex, pTrack); });
}

QZRESULT QZBasicGroupManager::TrackRemoved(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack)
{
    TellSinks([&](IQZGroupSink* pSink) { pSink->TrackRemoved(unGroupIndex, unTrackIndex, pTrack); });
    return QZR_OK;
}

void QZBasicGroupManager::RemoveAllGroup()
{
    QZReleaseAndNull(m_pPresentationProperties);
    m_unCurrentGroup = 0;
    m_unNextGroup = 0;
    m_bDefaultNext = true;
    m_bCurrentGroupSet = false;
    std::vector<QZBasicGroup*> groups;
    // The table is empty before a group is told or released, so code run from LeftManager or a
    // group's destructor sees a count of 0.
    groups.swap(m_groups);
    for (QZBasicGroup* pGroup : groups) {
        pGroup->LeftManager();
        pGroup->Release();
    }
    TellSinks([](IQZGroupSink* pSink) { pSink->AllGroupsRemoved(); });
}

void QZBasicGroupManager::Close()
{
    // Runs while sinks and player are still held, so the sinks hear AllGroupsRemoved and groups
    // can reach the player from LeftManager. When the destructor repeats Close, there is nothing
    // left to release.
    RemoveAllGroup();
    std::vector<IQZGroupSink*> sinks;
    sinks.swap(m_sinks);
    for (IQZGroupSink* pSink : sinks)
        pSink->Release();
    QZReleaseAndNull(m_pPlayer);
    // RemoveAllGroup has dropped the set already; this catches one put in since, for instance by a
    // sink during AllGroupsRemoved.
    QZReleaseAndNull(m_pPresentationProperties);
}
