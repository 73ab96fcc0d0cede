// The group manager a player uses: the basic manager plus removal of groups, nesting of a
// persistent component's groups right after the component's own group, hiding the tracks a
// component is bound to, and the title/author/copyright master refreshed whenever the
// current group changes.
#pragma once

#include <cstdint>

#include "framework/engine/basic_group_manager.h"

class QZAdvancedGroupManager final : public QZBasicGroupManager {
public:
    QZAdvancedGroupManager(IQZGroupPlayerHost* pPlayer, IQZGroupPlayerServices* pServices);
    ~QZAdvancedGroupManager() override;

    QZRESULT CreateGroup(IQZGroup*& pGroup) override;
    QZRESULT SetCurrentGroup(uint16_t unGroupIndex) override;
    // A group whose properties hold a 32-bit "PersistentComponentID" (and no
    // "LastGroupInEWM20") goes right after the component's earlier nested groups; it is
    // silently left out when no component has that id.
    QZRESULT AddGroup(IQZGroup* pGroup) override;
    // Later groups move down by one; removing a group below the current one moves the
    // current index down with it, removing the current one clears the current-group-set flag.
    QZRESULT RemoveGroup(uint16_t unGroupIndex) override;
    // Keeps the master with a reference.
    QZRESULT SetMasterTAC(QZMasterTAC* pMasterTAC) override;
    // The track is hidden from GetTrack from now on.
    QZRESULT PersistentComponentAdded(uint16_t unGroupIndex, uint16_t unTrackIndex) override;
    QZRESULT PersistentComponentRemoved(uint16_t unGroupIndex, uint16_t unTrackIndex) override;
    void Close() override;

    QZMasterTAC* GetMasterTAC() const { return m_pMasterTAC; }

private:
    QZMasterTAC* m_pMasterTAC = nullptr;
};
