// The persistent components of one player, kept as a tree: the first component added is the
// root; every later one is the child of the component its source entry names. The manager
// gives the player the steps a group switch, a reset, a time sync and a track update need,
// and as a group sink of the group manager passes group and track events on to the
// component that owns the group or track. A component whose entry names no component is
// kept, parentless, in a list of its own, so that it is still found, reset and closed.
// Engine thread; reference counts are atomic.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/engine/persistent_component.h"
#include "framework/engine/persistent_component_interfaces.h"
#include "framework/engine/player_group_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class QZPlayer;

class QZPersistentComponentManager final : public IQZPersistentComponentManager, public IQZGroupSink {
public:
    // The player is not held: it owns the manager and closes it.
    explicit QZPersistentComponentManager(QZPlayer* pPlayer) : m_pPlayer(pPlayer) {}
    virtual ~QZPersistentComponentManager();
    QZPersistentComponentManager(const QZPersistentComponentManager&) = delete;
    QZPersistentComponentManager& operator=(const QZPersistentComponentManager&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT CreatePersistentComponent(IQZPersistentComponent*& pComponent) override;
    QZRESULT AddPersistentComponent(IQZPersistentComponent* pComponent) override;
    QZRESULT RemovePersistentComponent(uint32_t ulComponentId) override;
    QZRESULT GetPersistentComponent(uint32_t ulComponentId, IQZPersistentComponent*& pComponent) override;
    QZRESULT AttachPersistentComponentLayout(IUnknown* pSiteUserObject, IQZValues* pProperties) override;

    // Group events for the component that owns the group or track.
    QZRESULT GroupAdded(uint16_t unGroupIndex, IQZGroup* pGroup) override;
    QZRESULT GroupRemoved(uint16_t unGroupIndex, IQZGroup* pGroup) override;
    QZRESULT AllGroupsRemoved() override { return QZR_OK; }
    QZRESULT TrackAdded(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) override;
    QZRESULT TrackRemoved(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) override;
    QZRESULT TrackStarted(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) override;
    QZRESULT TrackStopped(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) override;
    QZRESULT CurrentGroupSet(uint16_t unGroupIndex, IQZGroup* pGroup) override;

    // What the player calls.
    // The component with the id (not referenced), null when there is none.
    QZPersistentComponent* Find(uint32_t ulComponentId);
    // The root component's source answering IUnknown, with a reference; null without one.
    IUnknown* GetRootComponentSource();
    bool HasComponents() const { return m_pRoot || !m_orphans.empty(); }
    // A root that is not marked to be closed.
    bool HasOpenRoot() const { return m_pRoot && !m_pRoot->IsToBeClosed(); }
    QZPersistentComponent* GetRoot() const { return m_pRoot; }
    // Marks every component to be closed and takes its source out of the player; ids count
    // from 0 again.
    void Reset();
    // At a group switch, after the player closed its own renderers.
    void CloseAllRenderers(uint16_t unGroupSwitchedTo);
    bool IsCleanupLayoutNeeded(uint16_t unCurrentGroup, uint16_t unNextGroup);
    void OnTimeSync(uint32_t ulTime);
    void TrackUpdated(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack);
    // Resets and drops every component still held, and forgets the player.
    void Close();
    QZPlayer* GetPlayer() const { return m_pPlayer; }

private:
    // The component that the properties' "PersistentComponentID" names, when it has a
    // group sink; null otherwise.
    IQZGroupSink* SinkNamedBy(IQZValues* pProperties);
    template <class F>
    QZRESULT ForwardTrackEvent(IQZValues* pTrack, F call);
    // Removes and releases a component that leaves the manager's own holdings.
    static void Drop(QZPersistentComponent*& pComponent);

    QZPlayer* m_pPlayer;
    uint32_t m_ulNextId = 0;
    uint16_t m_unCurrentGroup = 0;
    QZPersistentComponent* m_pRoot = nullptr;
    std::vector<QZPersistentComponent*> m_orphans;
};
