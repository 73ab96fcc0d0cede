// Test sinks of groups, tracks and prefetch tracks: each writes what it hears to a log, after
// a name of its own ("a.GroupAdded 0", "a.TrackAdded 0 1" ...). The track sink may be told from
// the audio-mixing thread and guards its log. Header-only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/engine/player_group_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

namespace engine_test {

template <class T>
T* MakeReferenced(T* pObject)
{
    pObject->AddRef();
    return pObject;
}

class RecordingGroupSink final : public IQZGroupSink {
public:
    RecordingGroupSink(std::vector<std::string>* pLog, std::string name) : m_pLog(pLog), m_name(std::move(name)) {}
    virtual ~RecordingGroupSink() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZGroupSink), QZ_QI_UNKNOWN_ENTRY(IQZGroupSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT GroupAdded(uint16_t unGroup, IQZGroup*) override { return Log("GroupAdded", {unGroup}); }
    QZRESULT GroupRemoved(uint16_t unGroup, IQZGroup*) override { return Log("GroupRemoved", {unGroup}); }
    QZRESULT AllGroupsRemoved() override { return Log("AllGroupsRemoved", {}); }
    QZRESULT TrackAdded(uint16_t unGroup, uint16_t unTrack, IQZValues*) override
    {
        return Log("TrackAdded", {unGroup, unTrack});
    }
    QZRESULT TrackRemoved(uint16_t unGroup, uint16_t unTrack, IQZValues*) override
    {
        return Log("TrackRemoved", {unGroup, unTrack});
    }
    QZRESULT TrackStarted(uint16_t unGroup, uint16_t unTrack, IQZValues*) override
    {
        return Log("TrackStarted", {unGroup, unTrack});
    }
    QZRESULT TrackStopped(uint16_t unGroup, uint16_t unTrack, IQZValues*) override
    {
        return Log("TrackStopped", {unGroup, unTrack});
    }
    QZRESULT CurrentGroupSet(uint16_t unGroup, IQZGroup*) override
    {
        if (onCurrentGroupSet)
            onCurrentGroupSet();
        return Log("CurrentGroupSet", {unGroup});
    }

    // Run inside CurrentGroupSet, before it is logged.
    std::function<void()> onCurrentGroupSet;

private:
    QZRESULT Log(const char* pszEvent, std::initializer_list<uint32_t> numbers)
    {
        std::string entry = m_name + "." + pszEvent;
        for (uint32_t number : numbers)
            entry += " " + std::to_string(number);
        m_pLog->push_back(entry);
        return QZR_OK;
    }

    std::vector<std::string>* m_pLog;
    std::string m_name;
};

class RecordingTrackSink final : public IQZTrackSink {
public:
    virtual ~RecordingTrackSink() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZTrackSink), QZ_QI_UNKNOWN_ENTRY(IQZTrackSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT OnTrackBegin(uint16_t unGroup, uint16_t unTrack) override { return Log("OnTrackBegin", unGroup, unTrack); }
    QZRESULT OnTrackSeek(uint16_t unGroup, uint16_t unTrack, uint32_t ulTime) override
    {
        return Log("OnTrackSeek", unGroup, unTrack, " " + std::to_string(ulTime));
    }
    QZRESULT OnTrackPause(uint16_t unGroup, uint16_t unTrack) override { return Log("OnTrackPause", unGroup, unTrack); }
    QZRESULT OnTrackStop(uint16_t unGroup, uint16_t unTrack) override { return Log("OnTrackStop", unGroup, unTrack); }
    QZRESULT OnSoundLevelAnimationTime(uint16_t unGroup, uint16_t unTrack, uint32_t ulTime) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        animationTimes.push_back(ulTime);
        animationTrack = std::to_string(unGroup) + " " + std::to_string(unTrack);
        return QZR_OK;
    }

    std::vector<std::string> Log() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return log;
    }
    std::vector<uint32_t> AnimationTimes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return animationTimes;
    }

    std::vector<std::string> log;
    std::vector<uint32_t> animationTimes;
    // "group track" of the last animation time.
    std::string animationTrack;

private:
    QZRESULT Log(const char* pszEvent, uint16_t unGroup, uint16_t unTrack, const std::string& tail = "")
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        log.push_back(std::string(pszEvent) + " " + std::to_string(unGroup) + " " + std::to_string(unTrack) + tail);
        return QZR_OK;
    }

    mutable std::mutex m_mutex;
};

class RecordingPrefetchSink final : public IQZPrefetchSink {
public:
    virtual ~RecordingPrefetchSink() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZPrefetchSink), QZ_QI_UNKNOWN_ENTRY(IQZPrefetchSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT PrefetchTrackAdded(uint16_t unGroup, uint16_t unTrack, IQZValues*) override
    {
        return Log("PrefetchTrackAdded", unGroup, unTrack);
    }
    QZRESULT PrefetchTrackRemoved(uint16_t unGroup, uint16_t unTrack, IQZValues*) override
    {
        return Log("PrefetchTrackRemoved", unGroup, unTrack);
    }
    QZRESULT PrefetchTrackDone(uint16_t unGroup, uint16_t unTrack, QZRESULT status) override
    {
        char code[16];
        std::snprintf(code, sizeof code, " 0x%08X", static_cast<uint32_t>(status));
        log.push_back("PrefetchTrackDone " + std::to_string(unGroup) + " " + std::to_string(unTrack) + code);
        return QZR_OK;
    }

    std::vector<std::string> log;

private:
    QZRESULT Log(const char* pszEvent, uint16_t unGroup, uint16_t unTrack)
    {
        log.push_back(std::string(pszEvent) + " " + std::to_string(unGroup) + " " + std::to_string(unTrack));
        return QZR_OK;
    }
};

} // namespace engine_test
