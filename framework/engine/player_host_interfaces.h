// What the groups and tracks of a presentation, and the sources of a player, call on the
// player that plays them. QZPlayer implements both; groups and sources hold the player
// through these (with a reference) and are tested on fakes of them.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_request_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

struct CQZEvent;
class QZSource;
class SourceInfo;

// Track operations arrive with the group index and the track's index in that group.
class IQZGroupPlayerHost : public IUnknown {
public:
    virtual QZRESULT BeginTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) = 0;
    virtual QZRESULT PauseTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) = 0;
    virtual QZRESULT SeekTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack,
                               uint32_t ulSeekTime) = 0;
    virtual QZRESULT StopTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) = 0;
    // Closes the track's source, or the next group's entry for it.
    virtual QZRESULT RemoveTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) = 0;
    // Renumbers a track after a removal ("TrackIndex" in the set).
    virtual QZRESULT UpdateTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack) = 0;
    virtual QZRESULT RepeatTrackAdded(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pRequest) = 0;
    // bApplyNow is false while a sound-level animation runs.
    virtual QZRESULT SetSoundLevel(uint16_t unGroupIndex, uint16_t unTrackIndex, uint16_t unLevel,
                                   bool bApplyNow) = 0;
    virtual QZRESULT AddPrefetchTrack(uint16_t unGroupIndex, uint16_t unPrefetchIndex, IQZValues* pTrack) = 0;
    virtual QZRESULT UpdatePrefetchTrack(uint16_t unGroupIndex, uint16_t unPrefetchIndex, IQZValues* pTrack) = 0;
    virtual QZRESULT RemovePrefetchTrack(uint16_t unGroupIndex, uint16_t unPrefetchIndex, IQZValues* pTrack) = 0;
    virtual QZRESULT PrefetchTrackDone(uint16_t unGroupIndex, uint16_t unTrackIndex, QZRESULT status) = 0;
    virtual QZRESULT NextGroupSet(uint16_t unGroupIndex) = 0;
    // The presentation's duration in ms, from a group's "Duration".
    virtual QZRESULT SetPresentationTime(uint32_t ulDuration) = 0;
    // The source entry of a track of the current or next group, or null (not referenced).
    virtual SourceInfo* GetSourceInfo(uint16_t unGroupIndex, uint16_t unTrackIndex) = 0;
    // The presentation time in ms.
    virtual uint32_t GetCurrentPlayTime() = 0;

protected:
    ~IQZGroupPlayerHost() = default;
};

// The services of the player that a source uses besides the player's interfaces.
class IQZSourcePlayerHost : public IUnknown {
public:
    virtual uint32_t GetCurrentPlayTime() = 0;
    virtual QZRESULT GetMinimumPreroll(uint32_t& ulMinPreroll) = 0;
    virtual bool IsPlaying() = 0;
    virtual int32_t GetVelocity() = 0;
    // The source's error, with an optional text.
    virtual QZRESULT ReportError(QZSource* pSource, QZRESULT code, const char* pszUserString) = 0;
    virtual QZRESULT Report(uint8_t unSeverity, QZRESULT code, uint32_t ulUserCode, const char* pszUserString,
                            const char* pszMoreInfoURL) = 0;
    // A packet event of the source is ready for the timeline.
    virtual QZRESULT EventReady(QZSource* pSource, CQZEvent* pEvent) = 0;
    virtual QZRESULT SetGranularity(QZSource* pSource, uint16_t unStreamNumber, uint32_t ulGranularity) = 0;
    virtual QZRESULT PrefetchTrackDone(uint16_t unGroupIndex, uint16_t unTrackIndex, QZRESULT status) = 0;
    // Pauses the presentation for the source's rebuffer.
    virtual QZRESULT InternalPause() = 0;
    virtual bool CanBeStarted(QZSource* pSource, SourceInfo* pSourceInfo, bool bPartOfNextGroup) = 0;
    virtual bool CanBeFastStarted(SourceInfo* pSourceInfo) = 0;
    // Why the player last refused fast start (the source takes it as its own reason).
    virtual uint32_t GetFastStartOffReason() = 0;
    virtual QZRESULT AccelerateEventsForSource(QZSource* pSource) = 0;
    // The player's request with one reference for the caller, or null.
    virtual IQZRequest* GetPresentationRequest() = 0;
    // The request came from the client: the first source to take it clears the mark.
    virtual bool IsOpenedByClient() = 0;
    virtual void ClearOpenedByClient() = 0;
    // The registry id of the player's "Repeat" composite, 0 without one.
    virtual uint32_t GetRepeatRegistryId() = 0;

protected:
    ~IQZSourcePlayerHost() = default;
};
