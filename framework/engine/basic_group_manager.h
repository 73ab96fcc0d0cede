// The groups of one presentation: the table of groups in index order, the current and the
// next group, the presentation's properties and the group sinks, which hear of every change
// in the order they registered. Runs on the engine thread.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/engine/group_player_services.h"
#include "framework/engine/player_group_interfaces.h"
#include "framework/engine/player_host_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class QZBasicGroup;
class QZMasterTAC;

class QZBasicGroupManager : public IQZGroupManager, public IQZPreCacheGroupMgr {
public:
    // Holds the player with a reference until Close; pServices is the same player's.
    QZBasicGroupManager(IQZGroupPlayerHost* pPlayer, IQZGroupPlayerServices* pServices);
    virtual ~QZBasicGroupManager();
    QZBasicGroupManager(const QZBasicGroupManager&) = delete;
    QZBasicGroupManager& operator=(const QZBasicGroupManager&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT CreateGroup(IQZGroup*& pGroup) override;
    uint16_t GetGroupCount() override { return static_cast<uint16_t>(m_groups.size()); }
    QZRESULT GetGroup(uint16_t unGroupIndex, IQZGroup*& pGroup) override;
    QZRESULT SetCurrentGroup(uint16_t unGroupIndex) override;
    QZRESULT GetCurrentGroup(uint16_t& unGroupIndex) override;
    QZRESULT AddGroup(IQZGroup* pGroup) override;
    QZRESULT RemoveGroup(uint16_t unGroupIndex) override;
    QZRESULT AddSink(IQZGroupSink* pSink) override;
    QZRESULT RemoveSink(IQZGroupSink* pSink) override;
    IQZValues* GetPresentationProperties() override;
    QZRESULT SetPresentationProperties(IQZValues* pProperties) override;

    QZRESULT SetNextGroup(uint16_t unGroupIndex) override;
    QZRESULT GetNextGroup(uint16_t& unGroupIndex) override;
    QZRESULT DefaultNextGroup() override;

    // What the player and its source entries call.
    virtual QZRESULT SetMasterTAC(QZMasterTAC* pMasterTAC);
    // The track's source started (bIsRepeating 1 for a repeat); "isRepeating" is written into
    // the track's properties before the sinks hear TrackStarted.
    virtual QZRESULT TrackStarted(uint16_t unGroupIndex, uint16_t unTrackIndex, uint32_t bIsRepeating);
    virtual QZRESULT TrackStopped(uint16_t unGroupIndex, uint16_t unTrackIndex);
    virtual QZRESULT PersistentComponentAdded(uint16_t unGroupIndex, uint16_t unTrackIndex);
    virtual QZRESULT PersistentComponentRemoved(uint16_t unGroupIndex, uint16_t unTrackIndex);
    // Places a group made by this manager at the index (not above the count); later groups
    // move up by one. QZR_UNEXPECTED for a group of another kind or an index past the count.
    virtual QZRESULT InsertGroupAt(uint16_t unGroupIndex, IQZGroup* pGroup);
    // Every sink hears TrackAdded (a group in the manager added a track).
    void TrackAdded(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack);
    // Every sink hears TrackRemoved.
    QZRESULT TrackRemoved(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack);
    // Drops every group and the presentation properties; indices back to 0, the next group
    // the default again; the sinks hear AllGroupsRemoved.
    void RemoveAllGroup();
    // Also run by the destructor; releases the groups, the sinks and the player.
    virtual void Close();

    // The player, null once closed (not referenced for the caller).
    IQZGroupPlayerHost* GetPlayer() const { return m_pPlayer; }
    IQZGroupPlayerServices* GetServices() const { return m_pPlayer ? m_pServices : nullptr; }
    int32_t GetSinkCount() const { return static_cast<int32_t>(m_sinks.size()); }
    uint16_t GetCurrentGroupIndex() const { return m_unCurrentGroup; }
    bool IsCurrentGroupSet() const { return m_bCurrentGroupSet; }
    bool IsDefaultNextGroup() const { return m_bDefaultNext; }

protected:
    // The group at the index (not referenced), null without one.
    QZBasicGroup* GroupAt(uint16_t unGroupIndex) const;
    // Tells every sink in registration order; a sink may leave while it is told.
    template <class F>
    void TellSinks(F tell);

    std::vector<QZBasicGroup*> m_groups;
    std::vector<IQZGroupSink*> m_sinks;
    IQZValues* m_pPresentationProperties = nullptr;
    uint16_t m_unCurrentGroup = 0;
    uint16_t m_unNextGroup = 0;
    bool m_bDefaultNext = true;
    bool m_bCurrentGroupSet = false;
    IQZGroupPlayerHost* m_pPlayer;
    IQZGroupPlayerServices* m_pServices;
};

template <class F>
void QZBasicGroupManager::TellSinks(F tell)
{
    const std::vector<IQZGroupSink*> sinks = m_sinks;
    for (IQZGroupSink* pSink : sinks)
        pSink->AddRef();
    for (IQZGroupSink* pSink : sinks)
        tell(pSink);
    for (IQZGroupSink* pSink : sinks)
        pSink->Release();
}
