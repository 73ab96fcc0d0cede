// The group a player uses: the basic group plus its properties (the current group's
// "duration" becomes the presentation's length), removal of tracks, control of single tracks
// with the track sinks that hear of it, repeat requests handed to the player when the group
// becomes current, prefetch tracks with their sinks, and per-component properties.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "framework/engine/basic_group.h"

class QZAdvancedGroup final : public QZBasicGroup, public IQZGroup2, public IQZPrefetch, public IQZPrefetchSink {
public:
    explicit QZAdvancedGroup(QZBasicGroupManager* pManager);
    ~QZAdvancedGroup() override;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override { return QZBasicGroup::AddRef(); }
    uint32_t Release() override { return QZBasicGroup::Release(); }

    QZRESULT SetGroupProperties(IQZValues* pProperties) override;
    IQZValues* GetGroupProperties() override;
    QZRESULT AddTrack(IQZValues* pTrack) override;
    QZRESULT RemoveTrack(uint16_t unTrackIndex) override;
    QZRESULT CurrentGroupSet() override;
    void Close() override;
    // Unregisters from the player's prefetch, whose reference on the group would otherwise
    // keep it (and through it the manager and the player) alive.
    void LeftManager() override;

    QZRESULT GetIQZTrack(uint16_t unTrackIndex, IQZTrack*& pTrack) override;
    QZRESULT AddTrackSink(IQZTrackSink* pSink) override;
    QZRESULT RemoveTrackSink(IQZTrackSink* pSink) override;
    QZRESULT AddTrack2(IQZValues* pTrack, IQZValues* pSecond) override;
    QZRESULT GetTrack2(uint16_t unTrackIndex, IQZValues*& pTrack, IQZValues*& pSecond) override;
    QZRESULT SetPersistentComponentProperties(uint32_t ulComponentId, IQZValues* pProperties) override;
    QZRESULT GetPersistentComponentProperties(uint32_t ulComponentId, IQZValues*& pProperties) override;

    // Tells the player first (its answer is returned), then "GroupIndex" and "TrackIndex"
    // are set on the track and the prefetch sinks hear PrefetchTrackAdded.
    QZRESULT AddPrefetchTrack(IQZValues* pTrack) override;
    // A removal the player refuses leaves the entry in place: QZR_FAIL, no sink told.
    QZRESULT RemovePrefetchTrack(uint16_t unTrackIndex) override;
    uint16_t GetPrefetchTrackCount() override { return static_cast<uint16_t>(m_prefetchTracks.size()); }
    QZRESULT GetPrefetchTrack(uint16_t unTrackIndex, IQZValues*& pTrack) override;
    QZRESULT AddPrefetchSink(IQZPrefetchSink* pSink) override;
    QZRESULT RemovePrefetchSink(IQZPrefetchSink* pSink) override;

    QZRESULT PrefetchTrackAdded(uint16_t, uint16_t, IQZValues*) override { return QZR_OK; }
    QZRESULT PrefetchTrackRemoved(uint16_t, uint16_t, IQZValues*) override { return QZR_OK; }
    // Passed on to every prefetch sink of the group.
    QZRESULT PrefetchTrackDone(uint16_t unGroupIndex, uint16_t unTrackIndex, QZRESULT status) override;

    // The player acts first, then the track sinks hear of it whatever the player answered;
    // the player's answer is returned.
    QZRESULT BeginTrack(uint16_t unTrackIndex, IQZValues* pTrack);
    QZRESULT PauseTrack(uint16_t unTrackIndex, IQZValues* pTrack);
    QZRESULT SeekTrack(uint16_t unTrackIndex, IQZValues* pTrack, uint32_t ulSeekTime);
    QZRESULT StopTrack(uint16_t unTrackIndex, IQZValues* pTrack);

    // The track sinks as they are now, each with a reference for the caller; safe to call
    // from the audio thread while the engine thread adds and removes sinks.
    std::vector<IQZTrackSink*> SnapshotTrackSinks();

private:
    template <class F>
    void TellTrackSinks(F tell);

    IQZValues* m_pGroupProperties = nullptr;
    bool m_bRegisteredWithPlayer = false;
    std::vector<IQZValues*> m_prefetchTracks;
    std::map<uint32_t, IQZValues*> m_componentProperties;
    std::mutex m_trackSinkMutex;
    std::vector<IQZTrackSink*> m_trackSinks;
    std::vector<IQZPrefetchSink*> m_prefetchSinks;
};
