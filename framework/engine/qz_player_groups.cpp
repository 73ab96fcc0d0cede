// The player as its group manager's sink: the current group's tracks become source entries,
// tracks added while playing open now or once the presentation is initialised, the renderers
// of all entries are set up together, and at the end of a group the next one is played (or
// the presentation stops, pauses or pauses at 0 by finish mode). The per-track controls of
// the groups go to the track's entry.
#include <memory>

#include "framework/audio/audio_services.h"
#include "framework/engine/master_tac.h"
#include "framework/engine/player_brokers.h"
#include "framework/engine/player_busy_scope.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/source_info.h"

namespace {

// A track whose "Delay" lies further ahead than this waits until the presentation is
// initialised.
constexpr uint32_t kOpenHorizonMs = 2000;

} // namespace

// Takes its own reference to the track values, because the entry can wait in the list long after
// the TrackAdded call has returned. Null values are accepted.
QZPlayer::DelayedTrack::DelayedTrack(uint16_t unGroup, uint16_t unTrack, IQZValues* pValues)
    : unGroupIndex(unGroup), unTrackIndex(unTrack), pTrack(pValues)
{
    if (pTrack)
        pTrack->AddRef();
}

// Gives back the constructor's reference, so deleting the entry is all the clean-up a held track
// needs.
QZPlayer::DelayedTrack::~DelayedTrack() { QZReleaseAndNull(pTrack); }

// Opens the track now or puts it in m_pDelayedTracks, which InitializeRenderers empties once the
// presentation is initialised. QZR_OK therefore also covers a track that has only been queued.
QZRESULT QZPlayer::OpenOrKeepBack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack)
{
    uint32_t ulDelay = 0;
    const bool bHasDelay = pTrack && QZ_SUCCEEDED(pTrack->GetPropertyULONG32("Delay", ulDelay));
    // At play time 5000 a "Delay" of 7000 still opens now and 7001 is kept back. The sum is made
    // in 64 bits because near the top of the 32-bit range it would wrap: 4294966000 + 2000 would
    // become 704 and hold back tracks that are already due.
    if (m_bInitialized || !bHasDelay || uint64_t{m_ulCurrentPlayTime} + kOpenHorizonMs >= ulDelay) {
        const QZRESULT result = OpenTrack(pTrack, unGroupIndex, unTrackIndex);
        if (QZ_FAILED(result))
            ReportError(nullptr, result, nullptr);
        return result;
    }
    if (!m_pDelayedTracks)
        m_pDelayedTracks = new CQZSimpleList;
    m_pDelayedTracks->AddTail(new DelayedTrack(unGroupIndex, unTrackIndex, pTrack));
    return QZR_OK;
}

// Failures to open reach the application through ReportError; the group manager gets QZR_OK in any
// case.
QZRESULT QZPlayer::TrackAdded(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack)
{
    IQZGroup* pGroup = nullptr;
    if (m_pGroupManager)
        m_pGroupManager->GetGroup(unGroupIndex, pGroup);
    // The index alone is not enough: the manager's group at that index must also be the very
    // object the player holds as current. Otherwise the track is opened only if it belongs to a
    // next group that has already been started.
    if (unGroupIndex == m_unCurrentGroup && pGroup && pGroup == m_pCurrentGroupObject) {
        // A track that was prefetched already has its source, so a new one is opened only when
        // there is nothing to take over.
        if (!TakeOverPrefetchedTrack(unGroupIndex, unTrackIndex, pTrack))
            OpenOrKeepBack(unGroupIndex, unTrackIndex, pTrack);
    } else if (pGroup && IsStartedNextGroup(unGroupIndex, pGroup)) {
        // Raised just around OpenTrack, so the track is opened for the next group and not the one
        // playing. It must come down on failure too, which is why the error is reported without
        // returning early.
        m_bOpeningNextGroup = true;
        const QZRESULT result = OpenTrack(pTrack, unGroupIndex, unTrackIndex);
        if (QZ_FAILED(result))
            ReportError(nullptr, result, nullptr);
        m_bOpeningNextGroup = false;
    }
    QZReleaseAndNull(pGroup);
    return QZR_OK;
}

QZRESULT QZPlayer::RemoveTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues*)
{
    if (SourceInfo* pEntry = GetSourceInfo(unGroupIndex, unTrackIndex)) {
        // The entry leaves the player's bookkeeping before it is removed and deleted, so no later
        // walk over the entries can meet a dead pointer. The duration is recomputed afterwards,
        // since the removed track may have been the longest.
        TakeEntryOut(pEntry);
        pEntry->Remove();
        delete pEntry;
        AdjustPresentationTime();
        m_bSourcesChanged = true;
        m_bStatisticsDirty = true;
    } else if (SourceInfo* pAhead = FindNextGroupEntry(unGroupIndex, unTrackIndex)) {
        // An entry opened ahead belongs to the next group's manager. It has no part in the current
        // duration, so nothing is recomputed here.
        m_pNextGroupManager->RemoveSource(pAhead);
        pAhead->Remove();
        delete pAhead;
    }
    return QZR_OK;
}

QZRESULT QZPlayer::UpdateTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pTrack)
{
    uint32_t ulNewIndex = 0;
    // Only a "TrackIndex" property changes the entry itself. The current group's entries and those
    // opened ahead sit under different registry ids, hence the two branches.
    if (pTrack && QZ_SUCCEEDED(pTrack->GetPropertyULONG32("TrackIndex", ulNewIndex))) {
        if (SourceInfo* pEntry = GetSourceInfo(unGroupIndex, unTrackIndex))
            UpdateSourceInfo(pEntry, m_ulRegistryId, static_cast<uint16_t>(ulNewIndex));
        else if (SourceInfo* pAhead = FindNextGroupEntry(unGroupIndex, unTrackIndex))
            UpdateSourceInfo(pAhead, m_ulNextGroupRegistryId, static_cast<uint16_t>(ulNewIndex));
    }
    // Told of every update, with or without a new index, and still under the old track index.
    if (m_pPersistentComponentManager)
        m_pPersistentComponentManager->TrackUpdated(unGroupIndex, unTrackIndex, pTrack);
    return QZR_OK;
}

QZRESULT QZPlayer::RepeatTrackAdded(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues* pRequest)
{
    if (SourceInfo* pEntry = GetSourceInfo(unGroupIndex, unTrackIndex)) {
        const QZRESULT result = pEntry->AppendRepeatRequest(unTrackIndex, pRequest);
        // A repeat can lengthen the track's active duration, so the presentation length is worked
        // out again even if the request failed.
        AdjustPresentationTime();
        return result;
    }
    IQZGroup* pGroup = nullptr;
    QZRESULT result = QZR_OK;
    // Without an entry in the current group the request goes to the next group's manager, provided
    // that group has been started. In all other cases it is dropped and QZR_OK returned.
    if (m_pGroupManager && QZ_SUCCEEDED(m_pGroupManager->GetGroup(unGroupIndex, pGroup)) && pGroup &&
        IsStartedNextGroup(unGroupIndex, pGroup))
        result = m_pNextGroupManager->AddRepeatTrack(unTrackIndex, pRequest);
    QZReleaseAndNull(pGroup);
    return result;
}

// Stops what is playing, resets the per-group state, then takes over the group opened ahead or
// opens this one from scratch. Errors are reported, not returned.
QZRESULT QZPlayer::CurrentGroupSet(uint16_t unGroupIndex, IQZGroup* pGroup)
{
    QZPlayerBusyScope busy(m_pCoreMutex, m_lBusyCount);
    // The flag is down only while the streams stop, so code reached from StopAllStreams sees no
    // open presentation. PlayNextGroup does the same.
    m_bPresentationOpen = false;
    StopAllStreams(END_CODE_STOPPED);
    m_bPresentationOpen = true;
    ResetGroup();
    m_bInitialized = false;
    m_bStopped = false;
    // The group made current plays: the presentation is no longer done (the end of the
    // group before would otherwise keep the timeline loop from running for it).
    m_bDone = false;
    m_unMultiRateSources = 0;
    m_ulFastStartOffReason = 0;
    m_bFastStartChecked = false;
    CloseAllRenderers(unGroupIndex);

    QZRESULT result = QZR_OK;
    QZRESULT heldError = QZR_OK;
    if (!TakeOverNextGroup(unGroupIndex, pGroup, heldError)) {
        // Whatever was opened ahead does not fit this group and is discarded before the group is
        // opened normally.
        if (m_pNextGroupManager)
            m_pNextGroupManager->Cleanup();
        m_unCurrentGroup = unGroupIndex;
        result = DoOpenGroup(unGroupIndex);
    }

    // With three groups, index 2 is the last: 2 + 1 equals the count.
    m_bLastGroup = m_unGroupCount == unGroupIndex + 1;
    // The new reference is taken before the old one is released, because both may be the same
    // object when a group is played again.
    if (pGroup)
        pGroup->AddRef();
    QZReleaseAndNull(m_pCurrentGroupObject);
    m_pCurrentGroupObject = pGroup;
    m_bNextGroupStarted = false;

    SchedulePlayer(0x17);
    // An error from opening comes before one held back during the takeover. Playback resumes only
    // if it had begun before and no earlier error is recorded.
    if (QZ_FAILED(result) || heldError != QZR_OK)
        ReportError(nullptr, QZ_FAILED(result) ? result : heldError, nullptr);
    else if (m_lastError == QZR_OK && m_bBegun)
        Begin();
    return QZR_OK;
}

// The getter hides where the tracks come from, so ordinary and prefetch tracks share this loop. A
// failed track does not stop the rest from opening; the first failure is the one returned.
template <class TrackGetter>
QZRESULT QZPlayer::OpenTracks(uint16_t unGroupIndex, uint16_t unCount, TrackGetter getTrack)
{
    QZRESULT result = QZR_OK;
    for (uint16_t unTrack = 0; unTrack < unCount; ++unTrack) {
        IQZValues* pTrack = nullptr;
        // An index without a track is skipped and does not count as an error.
        if (QZ_SUCCEEDED(getTrack(unTrack, pTrack)) && pTrack) {
            const QZRESULT opened = OpenTrack(pTrack, unGroupIndex, unTrack);
            if (QZ_FAILED(opened) && QZ_SUCCEEDED(result))
                result = opened;
        }
        QZReleaseAndNull(pTrack);
    }
    return result;
}

QZRESULT QZPlayer::DoOpenGroup(uint16_t unGroupIndex)
{
    IQZGroup* pGroup = nullptr;
    QZRESULT result = m_pGroupManager ? m_pGroupManager->GetGroup(unGroupIndex, pGroup) : QZR_UNEXPECTED;
    if (QZ_FAILED(result) || !pGroup)
        return QZ_FAILED(result) ? result : QZR_UNEXPECTED;
    // While the next group is being opened ahead the current one is still playing, so its streams,
    // renderers and flags must be left alone.
    if (!m_bOpeningNextGroup) {
        m_bPresentationOpen = false;
        m_bInitialized = false;
        StopAllStreams(END_CODE_STOPPED);
        ResetGroup();
        CloseAllRenderers(m_unCurrentGroup);
        m_bStopped = false;
    }
    result = OpenTracks(unGroupIndex, pGroup->GetTrackCount(),
                        [pGroup](uint16_t unTrack, IQZValues*& pTrack) { return pGroup->GetTrack(unTrack, pTrack); });
    void* found = nullptr;
    // Prefetch tracks are optional: a group without the interface simply has none.
    if (QZ_SUCCEEDED(pGroup->QueryInterface(IID_IQZPrefetch, &found)) && found) {
        auto* pPrefetch = static_cast<IQZPrefetch*>(found);
        const QZRESULT opened = OpenTracks(unGroupIndex, pPrefetch->GetPrefetchTrackCount(),
                                           [pPrefetch](uint16_t unTrack, IQZValues*& pTrack) {
                                               return pPrefetch->GetPrefetchTrack(unTrack, pTrack);
                                           });
        // A failure among the ordinary tracks takes precedence over the prefetch result.
        if (QZ_SUCCEEDED(result))
            result = opened;
        pPrefetch->Release();
    }
    pGroup->Release();
    return result;
}

// Can be called repeatedly until all entries are ready. QZR_OK does not mean the work is finished;
// m_bInitialized does.
QZRESULT QZPlayer::InitializeRenderers()
{
    QZRESULT result = QZR_OK;
    bool bAllReady = true;
    // Remembered so the loop can notice when setting up an entry adds or removes others.
    const int32_t lEntries = m_pSourceMap ? m_pSourceMap->GetCount() : 0;
    if (m_pSourceMap) {
        for (auto it = m_pSourceMap->Begin(); it != m_pSourceMap->End(); ++it) {
            auto* pEntry = static_cast<SourceInfo*>(*it);
            if (pEntry->AreRenderersInitialized())
                continue;
            const QZRESULT res = pEntry->InitializeAndSetupRendererSites();
            if (QZ_FAILED(res) && QZ_SUCCEEDED(result))
                result = res;
            if (!pEntry->AreRenderersInitialized())
                bAllReady = false;
            // The map changed under the iterator, so the walk cannot go on. Entries already set up
            // are skipped on the next call, which carries on with the rest.
            if (m_pSourceMap->GetCount() != lEntries)
                return QZR_OK;
        }
    }
    // With no entries at all this holds at once, so an empty group counts as initialised.
    if (bAllReady && QZ_SUCCEEDED(result)) {
        m_bInitialized = true;
        SetClientState(QZ_CLIENT_STATE_CONNECTED);
        if (m_pAdviseSinkControl) {
            m_pAdviseSinkControl->OnPosLength(m_ulCurrentPlayTime, m_ulPresentationDuration);
            m_pAdviseSinkControl->OnBegin(m_ulCurrentPlayTime);
        }
    }
    if (QZ_FAILED(result))
        return result;
    if (!m_bInitialized)
        return QZR_OK;
    if (!m_pSourceMap || m_pSourceMap->IsEmpty())
        m_bSourceMapEmpty = true;

    // Each track leaves the list before it is opened, and unique_ptr frees it on the early return
    // as well. After a failure the remaining tracks stay queued.
    while (m_pDelayedTracks && !m_pDelayedTracks->IsEmpty()) {
        std::unique_ptr<DelayedTrack> pDelayed(static_cast<DelayedTrack*>(m_pDelayedTracks->RemoveHead()));
        const QZRESULT opened = OpenTrack(pDelayed->pTrack, pDelayed->unGroupIndex, pDelayed->unTrackIndex);
        if (QZ_FAILED(opened)) {
            ReportError(nullptr, opened, nullptr);
            return opened;
        }
    }
    return QZR_OK;
}

void QZPlayer::PlayNextGroup()
{
    uint16_t unNext = m_unCurrentGroup;
    // When looping, the index stays the same and the current group is set again from the start.
    if (!m_pClientState || !m_pClientState->loopCurrentGroup) {
        unNext = static_cast<uint16_t>(m_unCurrentGroup + 1);
        if (m_pGroupManager)
            m_pGroupManager->GetNextGroup(unNext);
    }

    const uint16_t unFinishMode = m_pClientState ? m_pClientState->finishMode : 0;
    // With three groups and group 2 ending, the next index is 3, so the finish mode decides what
    // happens.
    if (unNext < m_unGroupCount) {
        m_unCurrentGroup = unNext;
        m_bPresentationOpen = false;
        StopAllStreams(END_CODE_PLAYED);
        m_bPresentationOpen = true;
        ResetGroup();
        if (m_pGroupManager)
            m_pGroupManager->SetCurrentGroup(m_unCurrentGroup);
    } else if (unFinishMode != 0) {
        if (m_pAdviseSinkControl) {
            // A live presentation without a known length reports its current time; otherwise the
            // position is put exactly at the end.
            if (m_bLive && m_ulPresentationDuration == 0)
                m_pAdviseSinkControl->OnPosLength(m_ulCurrentPlayTime, 0);
            else
                m_pAdviseSinkControl->OnPosLength(m_ulPresentationDuration, m_ulPresentationDuration);
            m_pAdviseSinkControl->OnStop();
        }
        m_bStopped = false;
        // Marks the pause as silent for this one call, the sinks having just been sent OnStop.
        // Finish mode 1 then seeks to 0, while other non-zero modes stay paused at the end.
        m_bSilentPause = true;
        PausePlayer(true);
        m_bSilentPause = false;
        // Paused at 0 the presentation can play again: the timeline loop keeps running for
        // it. Paused at the end it stays done.
        if (unFinishMode == 1 && QZ_SUCCEEDED(SeekPlayer(0, true)))
            m_bDone = false;
    } else {
        // Finish mode 0 ends the presentation: the streams stop as played, the player is reset and
        // the site supplier is told last.
        m_bStopped = true;
        m_bPresentationOpen = true;
        StopAllStreams(END_CODE_PLAYED);
        ResetPlayer();
        TellSiteSupplierDone();
    }
    m_bStatisticsDirty = true;
}

// The longest active duration counts, unless the group has its own "Duration", which wins even
// when shorter. Entries of 30000 and 45000 give 45000; with a group "Duration" of 40000 the result
// is 40000.
void QZPlayer::AdjustPresentationTime()
{
    uint32_t ulDuration = 0;
    ForEachEntry([&ulDuration](SourceInfo* pEntry) {
        // Sources that are not initialised yet are left out, so this has to run again as they
        // become ready.
        if (pEntry->m_pSource && pEntry->m_pSource->IsInitialized()) {
            const uint32_t ulActive = pEntry->GetActiveDuration();
            if (ulActive > ulDuration)
                ulDuration = ulActive;
        }
    });
    if (m_pCurrentGroupObject) {
        if (IQZValues* pProperties = m_pCurrentGroupObject->GetGroupProperties()) {
            uint32_t ulGroupDuration = 0;
            if (QZ_SUCCEEDED(pProperties->GetPropertyULONG32("Duration", ulGroupDuration)))
                ulDuration = ulGroupDuration;
            pProperties->Release();
        }
    }
    m_ulPresentationDuration = ulDuration;
    if (m_pAdviseSinkControl)
        m_pAdviseSinkControl->OnPosLength(m_ulCurrentPlayTime, m_ulPresentationDuration);
}

bool QZPlayer::IsAtSourceMap(SourceInfo* pEntry)
{
    void* found = nullptr;
    // The map is keyed by source, so the entry found is compared as well: another entry could be
    // stored under the same source.
    return pEntry && m_pSourceMap && m_pSourceMap->Lookup(pEntry->m_pSource, found) && found == pEntry;
}

SourceInfo* QZPlayer::GetSourceInfo(uint16_t unGroupIndex, uint16_t unTrackIndex)
{
    // Tracks of other groups give null even when open ahead; those are found through
    // FindNextGroupEntry.
    if (unGroupIndex != m_unCurrentGroup)
        return nullptr;
    SourceInfo* pFound = nullptr;
    ForEachEntry([&pFound, unTrackIndex](SourceInfo* pEntry) {
        // ForEachEntry offers no early exit here, so the check on pFound keeps the first match.
        if (!pFound && pEntry->m_unTrackIndex == unTrackIndex)
            pFound = pEntry;
    });
    return pFound;
}

QZRESULT QZPlayer::SetGranularity(QZSource* pSource, uint16_t unStreamNumber, uint32_t ulGranularity)
{
    void* found = nullptr;
    if (!m_pSourceMap || !m_pSourceMap->Lookup(pSource, found) || !found)
        return QZR_INVALID_PARAMETER;
    RendererInfo* pRecord = static_cast<SourceInfo*>(found)->LookupRendererInfo(unStreamNumber);
    if (!pRecord)
        return QZR_INVALID_PARAMETER;
    // Values under 20 are raised to 20: 5 becomes 20, while 50 stays 50.
    pRecord->timeSyncGranularity = ulGranularity > 20 ? ulGranularity : 20;
    return QZR_OK;
}

bool QZPlayer::CheckTrackAndSourceOnTrackStarted(uint16_t unGroupIndex, uint16_t unTrackIndex, uint32_t ulSourceId)
{
    // Without a master TAC there is nothing to check against, so the track is accepted.
    if (!m_pMasterTAC)
        return true;
    return m_pMasterTAC->CheckTrackAndSourceOnTrackStarted(unGroupIndex, unTrackIndex, ulSourceId);
}

// Track controls of the current group, done by the track's entry.
QZRESULT QZPlayer::BeginTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues*)
{
    // A track that is still kept back, or that belongs to another group, has no entry here and
    // gives QZR_UNEXPECTED. The other track controls behave the same way.
    SourceInfo* pEntry = GetSourceInfo(unGroupIndex, unTrackIndex);
    return pEntry ? pEntry->BeginTrack() : QZR_UNEXPECTED;
}

QZRESULT QZPlayer::PauseTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues*)
{
    SourceInfo* pEntry = GetSourceInfo(unGroupIndex, unTrackIndex);
    return pEntry ? pEntry->PauseTrack() : QZR_UNEXPECTED;
}

QZRESULT QZPlayer::SeekTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues*, uint32_t ulSeekTime)
{
    SourceInfo* pEntry = GetSourceInfo(unGroupIndex, unTrackIndex);
    return pEntry ? pEntry->SeekTrack(ulSeekTime) : QZR_UNEXPECTED;
}

QZRESULT QZPlayer::StopTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZValues*)
{
    SourceInfo* pEntry = GetSourceInfo(unGroupIndex, unTrackIndex);
    return pEntry ? pEntry->StopTrack() : QZR_UNEXPECTED;
}

QZRESULT QZPlayer::SetSoundLevel(uint16_t unGroupIndex, uint16_t unTrackIndex, uint16_t unLevel, bool bApplyNow)
{
    SourceInfo* pEntry = GetSourceInfo(unGroupIndex, unTrackIndex);
    return pEntry ? pEntry->SetSoundLevel(unLevel, bApplyNow) : QZR_UNEXPECTED;
}

void QZPlayer::CorvantaSourceRegistered(SourceInfo* pEntry)
{
    // Sources opened ahead for the next group are not counted, as their group index differs from
    // the current one.
    if (pEntry && pEntry->m_unGroupIndex == m_unCurrentGroup)
        ++m_unMultiRateSources;
}

void QZPlayer::CorvantaSourceUnRegistered(SourceInfo* pEntry)
{
    // CurrentGroupSet resets the count to 0, so a source may unregister when nothing is counted;
    // the check keeps the count from dropping below zero.
    if (pEntry && pEntry->m_unGroupIndex == m_unCurrentGroup && m_unMultiRateSources > 0)
        --m_unMultiRateSources;
}
