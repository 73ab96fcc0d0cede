// Groups of a presentation as the player sees them: the group manager's sink, groups, the
// manager's own operations, and a group's prefetch sink.
#pragma once

#include <cstdint>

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
    // The group's properties with one reference for the caller.
    virtual IQZValues* GetGroupProperties() = 0;
    virtual uint16_t GetTrackCount() = 0;

protected:
    ~IQZGroup() = default;
};

class IQZGroupManager : public IUnknown {
public:
    virtual uint16_t GetGroupCount() = 0;
    // The group with one reference for the caller; a failure for an index without one.
    virtual QZRESULT GetGroup(uint16_t unGroupIndex, IQZGroup*& pGroup) = 0;
    virtual QZRESULT AddSink(IQZGroupSink* pSink) = 0;
    virtual QZRESULT RemoveSink(IQZGroupSink* pSink) = 0;

protected:
    ~IQZGroupManager() = default;
};

// Told when a track of the group has left prefetch.
class IQZPrefetchSink : public IUnknown {
public:
    virtual QZRESULT PrefetchTrackDone(uint16_t unGroupIndex, uint16_t unTrackIndex, QZRESULT status) = 0;

protected:
    ~IQZPrefetchSink() = default;
};
