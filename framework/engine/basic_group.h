// One group of a presentation: its tracks in index order. The group holds its manager for
// its whole life; tracks added while it is in the manager are announced to the group sinks.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/engine/player_group_interfaces.h"
#include "framework/engine/player_host_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class QZBasicGroupManager;
class QZBasicTrack;

class QZBasicGroup : public IQZGroup {
public:
    explicit QZBasicGroup(QZBasicGroupManager* pManager);
    virtual ~QZBasicGroup();
    QZBasicGroup(const QZBasicGroup&) = delete;
    QZBasicGroup& operator=(const QZBasicGroup&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT SetGroupProperties(IQZValues* pProperties) override;
    IQZValues* GetGroupProperties() override;
    uint16_t GetTrackCount() override { return static_cast<uint16_t>(m_tracks.size()); }
    QZRESULT GetTrack(uint16_t unTrackIndex, IQZValues*& pTrack) override;
    QZRESULT AddTrack(IQZValues* pTrack) override;
    QZRESULT RemoveTrack(uint16_t unTrackIndex) override;

    // The manager made this group the current one.
    virtual QZRESULT CurrentGroupSet();
    // Closes and drops every track; also run by the destructor.
    virtual void Close();
    // The manager dropped the group from its table (removal or RemoveAllGroup).
    virtual void LeftManager() {}

    // Both sets of an active track, with a reference each.
    QZRESULT DoGetTrack(uint16_t unTrackIndex, IQZValues*& pTrack, IQZValues*& pSecond);
    // Stores the track (taking over the caller's reference) at the next index.
    QZRESULT DoAddTrack(IQZValues* pTrack, IQZValues* pSecond, QZBasicTrack* pTrackObject);

    uint16_t GetGroupIndex() const { return m_unGroupIndex.load(); }
    void SetGroupIndex(uint16_t unGroupIndex) { m_unGroupIndex.store(unGroupIndex); }
    bool IsInManager() const { return m_bInManager; }
    void SetInManager() { m_bInManager = true; }
    QZBasicGroupManager* GetManager() const { return m_pManager; }
    // The manager's player, null once the manager closed.
    IQZGroupPlayerHost* GetPlayer() const;
    // The track at the index (not referenced), null without one.
    QZBasicTrack* TrackAt(uint16_t unTrackIndex) const;

protected:
    QZBasicGroupManager* m_pManager;
    bool m_bInManager = false;
    std::vector<QZBasicTrack*> m_tracks;
    // Read by the sound-level hook on the audio thread.
    std::atomic<uint16_t> m_unGroupIndex{0};
};
