// Groups and tracks of a presentation: the group manager with its next-group choice, groups
// with their tracks, track control, prefetch tracks, and the sinks that hear of changes to
// groups, tracks and prefetch tracks. Group and track indices are dense 16-bit numbers.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_result.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZGroupSink = {0x0088F399, 0x270F, 0x4896, {0xA0, 0x8E, 0x42, 0xC2, 0x4E, 0x18, 0x23, 0x01}};
inline constexpr GUID IID_IQZGroup = {0xDEA10C8B, 0xCA8C, 0x4F7D, {0x89, 0x2D, 0xE7, 0xD7, 0xD8, 0x0F, 0x1A, 0xD6}};
inline constexpr GUID IID_IQZGroupManager = {0xFC16C29A, 0x85CC, 0x4E36, {0x82, 0x2C, 0xE4, 0x1C, 0xE0, 0x92, 0x3F, 0xAA}};
inline constexpr GUID IID_IQZPrefetchSink = {0xEF8F123B, 0x10CA, 0x4FA8, {0x94, 0xD6, 0x36, 0xF7, 0x81, 0xAE, 0xDE, 0x87}};

class IQZGroup;

class IQZGroupSink : public IUnknown {
public:
    virtual QZRESULT GroupAdded(uint16_t unGroupIndex, IQZGroup* pGroup) = 0;
    virtual QZRESULT GroupRemoved(uint16_t unGroupIndex, IQZGroup* pGroup) = 0;
    virtual QZRESULT AllGroupsRemoved() = 0;
    virtual QZRESULT TrackAdded(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) = 0;
    virtual QZRESULT TrackRemoved(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) = 0;
    virtual QZRESULT TrackStarted(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) = 0;
    virtual QZRESULT TrackStopped(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) = 0;
    virtual QZRESULT CurrentGroupSet(uint16_t unGroupIndex, IQZGroup* pGroup) = 0;

protected:
    ~IQZGroupSink() = default;
};

class IQZGroup : public IUnknown {
public:
    // Accepted once; QZR_UNEXPECTED for null or a second set.
    virtual QZRESULT SetGroupProperties(IQZValues* pProperties) = 0;
    // The group's properties with one reference for the caller, or null.
    virtual IQZValues* GetGroupProperties() = 0;
    virtual uint16_t GetTrackCount() = 0;
    // The track's properties with one reference; QZR_UNEXPECTED for no such track, QZR_IGNORE
    // for a hidden one.
    virtual QZRESULT GetTrack(uint16_t unTrackIndex, IQZValues*& pTrack) = 0;
    virtual QZRESULT AddTrack(IQZValues* pTrack) = 0;
    // Later tracks move down by one.
    virtual QZRESULT RemoveTrack(uint16_t unTrackIndex) = 0;

protected:
    ~IQZGroup() = default;
};

class IQZGroupManager : public IUnknown {
public:
    // A new group, not yet in the manager, with one reference for the caller.
    virtual QZRESULT CreateGroup(IQZGroup*& pGroup) = 0;
    virtual uint16_t GetGroupCount() = 0;
    // The group with one reference for the caller; QZR_UNEXPECTED and null for an index without one.
    virtual QZRESULT GetGroup(uint16_t unGroupIndex, IQZGroup*& pGroup) = 0;
    virtual QZRESULT SetCurrentGroup(uint16_t unGroupIndex) = 0;
    virtual QZRESULT GetCurrentGroup(uint16_t& unGroupIndex) = 0;
    virtual QZRESULT AddGroup(IQZGroup* pGroup) = 0;
    // Later groups move down by one.
    virtual QZRESULT RemoveGroup(uint16_t unGroupIndex) = 0;
    // Null: QZR_UNEXPECTED; else appended with a reference.
    virtual QZRESULT AddSink(IQZGroupSink* pSink) = 0;
    // Removes and releases the first entry of the sink; QZR_UNEXPECTED when it is not there.
    virtual QZRESULT RemoveSink(IQZGroupSink* pSink) = 0;
    // With one reference for the caller, or null.
    virtual IQZValues* GetPresentationProperties() = 0;
    virtual QZRESULT SetPresentationProperties(IQZValues* pProperties) = 0;

protected:
    ~IQZGroupManager() = default;
};

// Which group plays after the current one.
class IQZPreCacheGroupMgr : public IUnknown {
public:
    virtual QZRESULT SetNextGroup(uint16_t unGroupIndex) = 0;
    // Skips groups without tracks; may name no group (at or past the count).
    virtual QZRESULT GetNextGroup(uint16_t& unGroupIndex) = 0;
    // The next group is the one after the current group again.
    virtual QZRESULT DefaultNextGroup() = 0;

protected:
    ~IQZPreCacheGroupMgr() = default;
};

// Hears of the control of single tracks and of a running sound-level animation.
class IQZTrackSink : public IUnknown {
public:
    virtual QZRESULT OnTrackBegin(uint16_t unGroupIndex, uint16_t unTrackIndex) = 0;
    virtual QZRESULT OnTrackSeek(uint16_t unGroupIndex, uint16_t unTrackIndex, uint32_t ulSeekTime) = 0;
    virtual QZRESULT OnTrackPause(uint16_t unGroupIndex, uint16_t unTrackIndex) = 0;
    virtual QZRESULT OnTrackStop(uint16_t unGroupIndex, uint16_t unTrackIndex) = 0;
    // Called on the audio-mixing thread, once per mixed block.
    virtual QZRESULT OnSoundLevelAnimationTime(uint16_t unGroupIndex, uint16_t unTrackIndex, uint32_t ulTime) = 0;

protected:
    ~IQZTrackSink() = default;
};

class IQZTrack : public IUnknown {
public:
    virtual QZRESULT Begin() = 0;
    virtual QZRESULT Pause() = 0;
    virtual QZRESULT Seek(uint32_t ulSeekTime) = 0;
    virtual QZRESULT Stop() = 0;
    virtual QZRESULT AddRepeat(IQZValues* pRequest) = 0;
    // Both sets with a reference each (either may be null).
    virtual QZRESULT GetTrackProperties(IQZValues*& pProperties, IQZValues*& pSecond) = 0;
    // The source playing the track, with a reference.
    virtual QZRESULT GetSource(IQZStreamSource*& pSource) = 0;
    virtual QZRESULT SetSoundLevel(uint16_t unLevel) = 0;
    virtual uint16_t GetSoundLevel() = 0;
    virtual QZRESULT BeginSoundLevelAnimation(uint16_t unLevel) = 0;
    virtual QZRESULT EndSoundLevelAnimation(uint16_t unLevel) = 0;

protected:
    ~IQZTrack() = default;
};

class IQZGroup2 : public IUnknown {
public:
    // The track with a reference, or null when there is none; always QZR_OK.
    virtual QZRESULT GetIQZTrack(uint16_t unTrackIndex, IQZTrack*& pTrack) = 0;
    virtual QZRESULT AddTrackSink(IQZTrackSink* pSink) = 0;
    virtual QZRESULT RemoveTrackSink(IQZTrackSink* pSink) = 0;
    virtual QZRESULT AddTrack2(IQZValues* pTrack, IQZValues* pSecond) = 0;
    virtual QZRESULT GetTrack2(uint16_t unTrackIndex, IQZValues*& pTrack, IQZValues*& pSecond) = 0;
    // The first set given for an id stays.
    virtual QZRESULT SetPersistentComponentProperties(uint32_t ulComponentId, IQZValues* pProperties) = 0;
    virtual QZRESULT GetPersistentComponentProperties(uint32_t ulComponentId, IQZValues*& pProperties) = 0;

protected:
    ~IQZGroup2() = default;
};

// Told of a group's prefetch tracks; PrefetchTrackDone when one has left prefetch.
class IQZPrefetchSink : public IUnknown {
public:
    virtual QZRESULT PrefetchTrackAdded(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) = 0;
    virtual QZRESULT PrefetchTrackRemoved(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) = 0;
    virtual QZRESULT PrefetchTrackDone(uint16_t unGroupIndex, uint16_t unTrackIndex, QZRESULT status) = 0;

protected:
    ~IQZPrefetchSink() = default;
};

// Tracks opened ahead of their use.
class IQZPrefetch : public IUnknown {
public:
    virtual QZRESULT AddPrefetchTrack(IQZValues* pTrack) = 0;
    virtual QZRESULT RemovePrefetchTrack(uint16_t unTrackIndex) = 0;
    virtual uint16_t GetPrefetchTrackCount() = 0;
    // With a reference for the caller; QZR_FAIL and null for no such entry.
    virtual QZRESULT GetPrefetchTrack(uint16_t unTrackIndex, IQZValues*& pTrack) = 0;
    virtual QZRESULT AddPrefetchSink(IQZPrefetchSink* pSink) = 0;
    virtual QZRESULT RemovePrefetchSink(IQZPrefetchSink* pSink) = 0;

protected:
    ~IQZPrefetch() = default;
};
