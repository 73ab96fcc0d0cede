// Test stand-in for the player as groups and tracks call it: the group-host interface and the
// group services, every call written in order to one log ("BeginTrack 0 1", "UpdateTrack 0 2
// TrackIndex=1", "RepeatTrackAdded 0 1 Id=7" ...), answers the test sets per operation name.
// It may offer a player prefetch (IQZPrefetch), an audio player, a granularity and persistent
// components. Header-only; reference counted like the player.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/audio/audio_services.h"
#include "framework/engine/group_player_services.h"
#include "framework/engine/player_group_interfaces.h"
#include "framework/engine/player_host_interfaces.h"
#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/engine/fake_persistent_components.h"

namespace engine_test {

// A new property set with one reference; with the 32-bit "Id" when ulId is not 0.
inline IQZValues* NewValues(uint32_t ulId = 0)
{
    // CreateInstance hands back one reference and QueryInterface adds a second, so releasing
    // pUnknown leaves the caller exactly one, which it must release.
    IUnknown* pUnknown = nullptr;
    CQZHeader::CreateInstance(nullptr, &pUnknown);
    void* pValues = nullptr;
    pUnknown->QueryInterface(IID_IQZValues, &pValues);
    pUnknown->Release();
    auto* pSet = static_cast<IQZValues*>(pValues);
    // 0 means "no Id" here, so a set that must hold an Id of 0 has to get it from the test itself.
    if (ulId)
        pSet->SetPropertyULONG32("Id", ulId);
    return pSet;
}

// Appends " Name=value" for the 32-bit property when the set holds it.
inline std::string LoggedProperty(IQZValues* pValues, const char* pszName)
{
    // A null set or a missing property gives an empty string, while a stored 0 is still written,
    // as " TrackIndex=0". The leading space lets results be chained or passed to the host's Log as
    // a tail.
    uint32_t ulValue = 0;
    if (!pValues || QZ_FAILED(pValues->GetPropertyULONG32(pszName, ulValue)))
        return "";
    return std::string(" ") + pszName + "=" + std::to_string(ulValue);
}

// The player's own prefetch: logs into the host's log with "prefetch." before each call,
// answers AddPrefetchTrack with addResult, holds its sinks.
class FakePlayerPrefetch final : public IQZPrefetch {
public:
    // The log is borrowed, not copied: it must outlive every call made on this prefetch.
    // OfferPrefetch passes the host's own log member.
    explicit FakePlayerPrefetch(std::vector<std::string>* pLog) : m_pLog(pLog) {}
    virtual ~FakePlayerPrefetch()
    {
        // Sinks that were never removed still hold the reference taken in AddPrefetchSink.
        for (IQZPrefetchSink* pSink : sinks)
            pSink->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZPrefetch), QZ_QI_UNKNOWN_ENTRY(IQZPrefetch)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT AddPrefetchTrack(IQZValues* pTrack) override
    {
        // With GroupIndex 0 and TrackIndex 2 the entry is "prefetch.AddPrefetchTrack GroupIndex=0
        // TrackIndex=2". It goes straight into the vector, so the host's answers map has no say in
        // the result; addResult does.
        m_pLog->push_back("prefetch.AddPrefetchTrack" + LoggedProperty(pTrack, "GroupIndex") +
                          LoggedProperty(pTrack, "TrackIndex"));
        return addResult;
    }
    QZRESULT RemovePrefetchTrack(uint16_t) override { return QZR_NOTIMPL; }
    uint16_t GetPrefetchTrackCount() override { return 0; }
    QZRESULT GetPrefetchTrack(uint16_t, IQZValues*& pTrack) override
    {
        // The out pointer is cleared so that a caller who ignores the result does not release a
        // stale pointer.
        pTrack = nullptr;
        return QZR_NOTIMPL;
    }
    QZRESULT AddPrefetchSink(IQZPrefetchSink* pSink) override
    {
        m_pLog->push_back("prefetch.AddPrefetchSink");
        // One reference per entry: a sink added twice is listed twice and needs two removals.
        pSink->AddRef();
        sinks.push_back(pSink);
        return QZR_OK;
    }
    QZRESULT RemovePrefetchSink(IQZPrefetchSink* pSink) override
    {
        m_pLog->push_back("prefetch.RemovePrefetchSink");
        // Removes the first match only. The return right after the erase matters, since erase
        // invalidates the iterator and the loop could not go on with it.
        for (auto it = sinks.begin(); it != sinks.end(); ++it) {
            if (*it == pSink) {
                sinks.erase(it);
                pSink->Release();
                return QZR_OK;
            }
        }
        // An unknown sink fails, but the call has already been logged.
        return QZR_FAIL;
    }

    QZRESULT addResult = QZR_OK;
    std::vector<IQZPrefetchSink*> sinks;

private:
    std::vector<std::string>* m_pLog;
};

class FakeGroupHost final : public IQZGroupPlayerHost, public IQZGroupPlayerServices {
public:
    // The constructor is private, so hosts come from here with one reference, which the caller
    // gives back with Release.
    static FakeGroupHost* Make()
    {
        auto* host = new FakeGroupHost;
        host->AddRef();
        return host;
    }
    // Runs before the members are destroyed, so the log is still there while the prefetch lets go
    // of its sinks.
    virtual ~FakeGroupHost() { QZReleaseAndNull(m_pPrefetch); }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The prefetch is a separate object: further queries on the returned pointer go to its own
        // table, not back to the host. Until OfferPrefetch is called, the request falls through to
        // the table below.
        if (m_pPrefetch && IsEqualGUID(iid, IID_IQZPrefetch))
            return m_pPrefetch->QueryInterface(iid, out);
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZGroupPlayerHost)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT BeginTrack(uint16_t unGroup, uint16_t unTrack, IQZValues*) override
    {
        return Log("BeginTrack", unGroup, unTrack);
    }
    QZRESULT PauseTrack(uint16_t unGroup, uint16_t unTrack, IQZValues*) override
    {
        return Log("PauseTrack", unGroup, unTrack);
    }
    QZRESULT SeekTrack(uint16_t unGroup, uint16_t unTrack, IQZValues*, uint32_t ulTime) override
    {
        // The time becomes the tail, as in "SeekTrack 0 1 5000".
        return Log("SeekTrack", unGroup, unTrack, std::to_string(ulTime));
    }
    QZRESULT StopTrack(uint16_t unGroup, uint16_t unTrack, IQZValues*) override
    {
        return Log("StopTrack", unGroup, unTrack);
    }
    QZRESULT RemoveTrack(uint16_t unGroup, uint16_t unTrack, IQZValues* pTrack) override
    {
        return Log("RemoveTrack", unGroup, unTrack, LoggedProperty(pTrack, "Id"));
    }
    QZRESULT UpdateTrack(uint16_t unGroup, uint16_t unTrack, IQZValues* pTrack) override
    {
        return Log("UpdateTrack", unGroup, unTrack, LoggedProperty(pTrack, "TrackIndex"));
    }
    QZRESULT RepeatTrackAdded(uint16_t unGroup, uint16_t unTrack, IQZValues* pRequest) override
    {
        return Log("RepeatTrackAdded", unGroup, unTrack, LoggedProperty(pRequest, "Id"));
    }
    QZRESULT SetSoundLevel(uint16_t unGroup, uint16_t unTrack, uint16_t unLevel, bool bApplyNow) override
    {
        // Level 80 applied at once on group 0, track 1 reads "SetSoundLevel 0 1 80 now".
        return Log("SetSoundLevel", unGroup, unTrack, std::to_string(unLevel) + (bApplyNow ? " now" : " later"));
    }
    QZRESULT AddPrefetchTrack(uint16_t unGroup, uint16_t unIndex, IQZValues*) override
    {
        // The host's own prefetch calls carry no "prefetch." prefix, which tells them apart from
        // the player prefetch in the shared log.
        return Log("AddPrefetchTrack", unGroup, unIndex);
    }
    QZRESULT UpdatePrefetchTrack(uint16_t unGroup, uint16_t unIndex, IQZValues* pTrack) override
    {
        return Log("UpdatePrefetchTrack", unGroup, unIndex, LoggedProperty(pTrack, "TrackIndex"));
    }
    QZRESULT RemovePrefetchTrack(uint16_t unGroup, uint16_t unIndex, IQZValues*) override
    {
        return Log("RemovePrefetchTrack", unGroup, unIndex);
    }
    QZRESULT PrefetchTrackDone(uint16_t unGroup, uint16_t unTrack, QZRESULT) override
    {
        // The status passed in is not written to the log.
        return Log("PrefetchTrackDone", unGroup, unTrack);
    }
    QZRESULT NextGroupSet(uint16_t unGroup) override { return Log("NextGroupSet " + std::to_string(unGroup)); }
    QZRESULT SetPresentationTime(uint32_t ulDuration) override
    {
        return Log("SetPresentationTime " + std::to_string(ulDuration));
    }
    SourceInfo* GetSourceInfo(uint16_t unGroup, uint16_t unTrack) override
    {
        // The answer from Log is dropped here; what the caller gets is set through sourceInfo,
        // null by default.
        Log("GetSourceInfo", unGroup, unTrack);
        return sourceInfo;
    }
    uint32_t GetCurrentPlayTime() override { return 0; }

    CQZAudioPlayer* GetGroupAudioPlayer() override { return audioPlayer; }
    uint32_t GetAudioGranularity() override { return granularityMs; }
    IQZNestingComponent* GetPersistentComponent(uint32_t ulComponentId) override
    {
        return components.Find(ulComponentId);
    }
    QZRESULT GetEntryStreamSource(SourceInfo*, IQZStreamSource*& pSource) override
    {
        // Without a configured source the caller gets null and QZR_FAIL; otherwise it receives a
        // reference of its own to release.
        pSource = streamSource;
        if (!pSource)
            return QZR_FAIL;
        pSource->AddRef();
        return QZR_OK;
    }

    // Makes the host answer IQZPrefetch with a player prefetch of its own.
    FakePlayerPrefetch* OfferPrefetch()
    {
        // Later calls return the same object. The host keeps the one reference, so the caller must
        // not release the returned pointer unless it adds its own.
        if (!m_pPrefetch) {
            m_pPrefetch = new FakePlayerPrefetch(&log);
            m_pPrefetch->AddRef();
        }
        return m_pPrefetch;
    }

    std::vector<std::string> log;
    // Answers by operation name ("RemovePrefetchTrack" ...); QZR_OK for the others.
    std::map<std::string, QZRESULT> answers;
    // None is held.
    CQZAudioPlayer* audioPlayer = nullptr;
    SourceInfo* sourceInfo = nullptr;
    IQZStreamSource* streamSource = nullptr;
    uint32_t granularityMs = 50;
    FakePersistentComponentManager components;

private:
    FakeGroupHost() = default;

    QZRESULT Log(const std::string& entry)
    {
        // Logged before the answer is looked up, so calls told to fail appear too.
        log.push_back(entry);
        // The key is the text before the first space: "NextGroupSet 2" looks up "NextGroupSet". An
        // entry without a space is used whole.
        const std::string name = entry.substr(0, entry.find(' '));
        auto it = answers.find(name);
        return it == answers.end() ? QZR_OK : it->second;
    }
    QZRESULT Log(const char* pszName, uint16_t unGroup, uint16_t unTrack, const std::string& tail = "")
    {
        std::string entry = std::string(pszName) + " " + std::to_string(unGroup) + " " + std::to_string(unTrack);
        // Tails from LoggedProperty bring their own space and plain numbers do not, so one is
        // added only where needed; an empty tail leaves no trailing space.
        if (!tail.empty())
            entry += tail[0] == ' ' ? tail : " " + tail;
        return Log(entry);
    }

    FakePlayerPrefetch* m_pPrefetch = nullptr;
};

} // namespace engine_test
