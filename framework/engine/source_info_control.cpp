// Playback control of a source entry: begin, pause, seek, stop, removal, clean-up and reset,
// the per-track variants the groups use, resumption, the entry's active duration and the
// changes of its delay and duration.
#include <strings.h>

#include <string>

#include "framework/engine/event_list.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/qz_stream.h"
#include "framework/engine/source_info.h"
#include "framework/engine/stream_records.h"
#include "framework/engine/time_sync_callback.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"

// Resumes the source, then calls OnBegin on the renderers that are no longer in the player's begin
// list. An entry without an initialized source returns QZR_OK, so a caller can't tell from the
// result that nothing was begun.
QZRESULT SourceInfo::Begin()
{
    if (!m_pSource || !m_pSource->IsInitialized())
        return QZR_OK;
    QZRESULT res = QZR_OK;
    if (m_pPlayer && m_pPlayer->IsPlayerInitialized()) {
        // BeginTrack leaves this bit for a stopped track, whose new renderers first have to be
        // brought to the time it was begun at. The bit is cleared before the seek so that a later
        // Begin or ProcessIdle does not seek a second time.
        if (m_unRepeatBits & REPEAT_BEGIN_AFTER_SEEK) {
            m_unRepeatBits &= ~REPEAT_BEGIN_AFTER_SEEK;
            Pause();
            // The renderers are prepared by Seek before the source itself moves with DoSeek, so
            // the records are already reset when events for the new position arrive.
            Seek(m_ulSeekTarget, true);
            m_pSource->DoSeek(m_ulSeekTarget);
        }
        res = m_pSource->DoResume(0, 0);
    }
    if (!AreRenderersInitialized() || QZ_FAILED(res) || !m_pPlayer)
        return res;
    // Until the player has started its sources, and while it is seeking, only the source is
    // resumed and no renderer hears OnBegin.
    if (!m_pPlayer->HaveSourcesStarted() || m_pPlayer->IsSeekInProgress())
        return res;
    // The loop ends at the first result other than QZR_OK, and that result is returned.
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End() && res == QZR_OK; ++it) {
        auto* info = static_cast<RendererInfo*>(*it);
        if (info->firstFlags & RendererInfo::kInBeginList)
            continue;
        uint32_t time = m_pPlayer->CurrentPlayTime();
        m_pPlayer->CheckForPacketTimeOffsetUpdate(info);
        res = m_pPlayer->CalculateOnBeginTime(info, time);
        if (info->renderer)
            info->renderer->OnBegin(time);
    }
    return res;
}

QZRESULT SourceInfo::Pause()
{
    if (!m_pSource)
        return QZR_OK;
    const QZRESULT res = m_pSource->DoPause();
    // While the player seeks, only the source is paused; the renderers get neither OnPause nor a
    // cancelled time sync from here.
    if ((m_pPlayer && m_pPlayer->IsSeekInProgress()) || !AreRenderersInitialized() || QZ_FAILED(res))
        return res;
    const uint32_t now = m_pPlayer ? m_pPlayer->CurrentPlayTime() : 0;
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
        auto* info = static_cast<RendererInfo*>(*it);
        if (info->timeSyncCallback && m_pScheduler)
            info->timeSyncCallback->Cancel(m_pScheduler);
        // The next time sync after the pause counts as a first one again.
        info->firstFlags |= RendererInfo::kFirstTimeSyncDue;
        if (info->renderer)
            info->renderer->OnPause(now);
    }
    return QZR_OK;
}

// Tells whether a seek to ulTime lands where the clip's last frame stays shown. With a clip end of
// 8000 and a delay of 500, a seek to 8499 is still inside the clip, while 8500 can hold. The
// source must not be null; Seek checks that first.
bool SourceInfo::HoldsAfterSeek(uint32_t ulTime)
{
    const uint32_t clipEnd = m_pSource->m_ulEndTime;
    // Holding shows the last frame at the clip's end, which needs a clip end.
    if (m_pSource->IsLive() || !clipEnd || ulTime < clipEnd + m_pSource->m_ulDelay)
        return false;
    // Fill mode 2 holds unconditionally, while mode 1 holds only if the player says the persistent
    // component's element is shown at that time. Other modes do not hold.
    bool hold = false;
    if (m_ulFillMode == 1 && m_pPlayer)
        hold = m_pPlayer->IsComponentElementShown(m_ulPersistentComponentId, m_unGroupIndex, m_unTrackIndex, ulTime);
    else if (m_ulFillMode == 2)
        hold = true;
    if (!hold)
        return false;
    // A hold also needs at least one renderer that has not yet reached its end time; with none
    // left, or with an empty map, the answer is false.
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
        if (!(static_cast<RendererInfo*>(*it)->secondFlags & RendererInfo::kEndTimeReached))
            return true;
    }
    return false;
}

// Brings the entry's and renderers' records to the state before a first packet and announces the
// old and new times with OnPreSeek. It does not move the source: callers such as Begin follow it
// with DoSeek.
QZRESULT SourceInfo::Seek(uint32_t ulTime, bool bSkipFirstPacket)
{
    if (!m_pSource || !AreRenderersInitialized())
        return QZR_OK;
    // With a delay of 8000 and no clip start time, a seek to 1000 leaves a held-back source as it
    // is, because its playback has not been reached at that time.
    if ((m_pSource->GetSourceState() & QZSource::STATE_HELD_BY_DELAY) && ulTime < m_pSource->m_ulDelay &&
        !m_pSource->GetClipStartTime())
        return QZR_OK;

    // An entry that had finished can finish again after the seek, so both done bits go. If it had
    // left the active count it is counted once more, and the state bit keeps that to one raise.
    m_ulState &= ~(STATE_DONE | STATE_DONE_HANDLED);
    if (!(m_ulState & STATE_COUNTED_ACTIVE)) {
        m_ulState |= STATE_COUNTED_ACTIVE;
        if (m_pPlayer)
            m_pPlayer->RaiseActiveSourceCount();
    }

    // Asked before the loop, since the loop clears the kEndTimeReached bits that the answer
    // depends on.
    const bool hold = HoldsAfterSeek(ulTime);
    const bool live = m_pSource->IsLive();
    const uint32_t now = m_pPlayer ? m_pPlayer->CurrentPlayTime() : 0;
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
        auto* info = static_cast<RendererInfo*>(*it);
        STREAM_INFO* streamInfo = info->streamInfo;
        if (streamInfo) {
            streamInfo->flags &= ~STREAM_INFO::kStreamDone;
            streamInfo->ResetPostEndTimeEventList();
        }
        // The first packet time is noted afresh after each seek; NoteFirstPacket uses these two
        // bits to tell which streams are still awaited.
        info->firstPacketTime = 0;
        info->firstFlags &= ~RendererInfo::kFirstPacketTimeValid;
        info->firstFlags |= RendererInfo::kFirstPacketAfterSeekToNote;
        if (info->stream)
            info->stream->ResetASMRuleState();

        uint32_t oldTime = 0;
        uint32_t newTime = 0;
        if (m_pPlayer && !live) {
            // A hold replaces the seek target by the last millisecond of the clip: an end of 8000
            // with a delay of 500 gives 8499, even for a seek to 12000.
            oldTime = m_pPlayer->GetSeekFromTime();
            newTime = hold ? m_pSource->m_ulEndTime - 1 + m_pSource->m_ulDelay : m_pPlayer->GetSeekToTime();
        } else if (m_pPlayer && m_pSource->m_bRecordControlActive) {
            // The recording plays the live presentation back: it seeks like a clip.
            oldTime = m_pPlayer->GetSeekFromTime() + static_cast<uint32_t>(info->beginOffset);
            newTime = m_pPlayer->GetSeekToTime() + static_cast<uint32_t>(info->beginOffset);
        } else if (m_pPlayer) {
            // Without a recording, a live source goes on from its pause point: paused at 1000 for
            // 300 with a begin offset of 250, the times are 1250 and 1550.
            oldTime = m_pPlayer->GetLivePausePlaybackTime() + static_cast<uint32_t>(info->beginOffset);
            newTime = oldTime + m_pPlayer->GetLivePauseDuration();
        }
        if (streamInfo) {
            streamInfo->preSeekOldTime = oldTime;
            streamInfo->preSeekNewTime = newTime;
        }
        if (info->renderer)
            info->renderer->OnPreSeek(oldTime, newTime);

        if (info->stream)
            info->stream->postSeekMark |= 1;
        // -1 stands for no event yet, so ShouldFetch asks for data at once and NoteEventTime
        // accepts whatever time comes first.
        info->lastEventTime = -1;
        info->firstEventTime = -1;
        info->firstFlags |= RendererInfo::kFirstTimeSyncDue;
        info->lastTimeSyncTime = 0;
        info->nextTimeSyncTime = now;
        // A renderer whose end time lies before the current play time stays marked as ended,
        // unless the last frame is held.
        if (hold || info->endTime >= now)
            info->secondFlags &= ~(RendererInfo::kEndTimeReached | RendererInfo::kEndOfPacketsSent);
        else
            info->secondFlags |= RendererInfo::kEndTimeReached;

        if (info->timeSyncCallback && m_pScheduler)
            info->timeSyncCallback->Cancel(m_pScheduler);
        // Begin passes over renderers in the begin list, so after the seek a renderer is not begun
        // here until it has left that list.
        if (!(info->firstFlags & RendererInfo::kInBeginList) && m_pPlayer)
            m_pPlayer->EnterToBeginList(info);
        info->seekState = live ? 3 : 1;
    }

    // The hold bit is replaced, not just added, so an earlier hold does not outlive a seek back
    // into the clip.
    m_unRepeatBits = static_cast<uint8_t>((m_unRepeatBits & ~REPEAT_HOLD_AFTER_SEEK) | (hold ? REPEAT_HOLD_AFTER_SEEK : 0));
    // These are the starting values for the maximum and minimum that NoteEventTime keeps.
    m_llLatestEventTime = 0;
    m_llEarliestEventTime = 0xFFFFFFFF;
    // With the skip bit, TakeEvent queues events without waiting for a first packet of each
    // stream. The assignment also drops FIRST_PACKET_ALL_SEEN from before the seek, so the wait
    // starts over when the bit is not set.
    m_unFirstPacketBits = bSkipFirstPacket ? FIRST_PACKET_SKIP : 0;
    return QZR_OK;
}

// Cleans the entry up, stops its source and reports a pending track stop to the group. For a
// persistent entry, any end code but END_CODE_REMOVED only cancels the process callback.
QZRESULT SourceInfo::Stop(uint32_t ulEndCode)
{
    if (!m_pSource)
        return QZR_OK;
    DoCleanup(ulEndCode);
    if (IsPersistent() && ulEndCode != END_CODE_REMOVED)
        return QZR_OK;
    EnterBusy();
    m_pSource->Stop();
    // The bit is shared with the peer entry and is cleared on both, so the group hears of the
    // track's stop once and not once per entry.
    if (m_ulState & STATE_TRACK_STOPPED_PENDING) {
        if (m_pPlayer)
            m_pPlayer->GroupTrackStopped(m_unGroupIndex, m_unTrackIndex);
        m_ulState &= ~STATE_TRACK_STOPPED_PENDING;
        if (m_pPeer)
            m_pPeer->m_ulState &= ~STATE_TRACK_STOPPED_PENDING;
    }
    LeaveBusy();
    return QZR_OK;
}

// Ends the entry for good, persistent or not, since END_CODE_REMOVED gets past the persistence
// checks in Stop and DoCleanup.
QZRESULT SourceInfo::Remove()
{
    if (m_pSource)
        m_pSource->RemoveAudioStreams();
    m_ulState |= STATE_DONE;
    Stop(END_CODE_REMOVED);
    // Read before CloseRenderers and used after it, so the component is removed from the player
    // only once the renderers are closed.
    const bool persistent = IsPersistent();
    CloseRenderers();
    if (persistent && m_pPlayer)
        m_pPlayer->RemovePersistentComponent(m_ulPersistentComponentSelfId);
    return QZR_OK;
}

// Undoes the renderers' stream set-up and the registration, while the renderer records themselves
// stay in the map. Reset removes those afterwards with RenderersCleanup.
QZRESULT SourceInfo::DoCleanup(uint32_t ulEndCode)
{
    if (m_pScheduler)
        m_pProcessCallback->Cancel(m_pScheduler);
    if (IsPersistent() && ulEndCode != END_CODE_REMOVED)
        return QZR_OK;

    EnterBusy();
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
        auto* info = static_cast<RendererInfo*>(*it);
        // Clearing the mark along with the count keeps a second clean-up from lowering the object
        // stream count again.
        if (info->countedObjectStream) {
            info->countedObjectStream = false;
            if (m_pPlayer)
                m_pPlayer->ChangeObjectStreamCount(-1);
        }
        if (info->renderer)
            info->renderer->EndStream();
        if ((info->firstFlags & RendererInfo::kInBeginList) && m_pPlayer)
            m_pPlayer->RemoveFromPendingList(info);
        if (info->timeSyncCallback && m_pScheduler)
            info->timeSyncCallback->Cancel(m_pScheduler);
        // The callback is cancelled before it is released, so the scheduler does not keep it
        // pending for a renderer that is being ended.
        QZReleaseAndNull(info->timeSyncCallback);
        QZReleaseAndNull(info->stream);
    }
    // Unregistered while the stream records are there: the source's clean-up deletes them,
    // so the renderer records no longer point at them afterwards.
    UnRegister();
    if (m_pSource)
        m_pSource->DoCleanup(ulEndCode);
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it)
        static_cast<RendererInfo*>(*it)->streamInfo = nullptr;
    m_initializationError = QZR_OK;
    // With the initialized bit gone, ProcessIdle and ProcessCallback set the renderers up again
    // when they next run.
    m_ulState &= ~(STATE_DONE | STATE_RENDERERS_INITIALIZED | STATE_STREAMS_SET_UP);
    m_unRepeatBits &= ~(REPEAT_BEGIN_AFTER_SEEK | REPEAT_HOLD_AFTER_SEEK);
    LeaveBusy();
    return QZR_OK;
}

// An ordinary entry loses its renderers. A persistent one keeps them and has their timing records
// put back to the start, so it can play again with the same renderers.
QZRESULT SourceInfo::Reset()
{
    if (!m_pSource)
        return QZR_OK;
    if (!IsPersistent()) {
        DoCleanup(END_CODE_STOPPED);
        RenderersCleanup();
        return QZR_OK;
    }
    m_ulState &= ~(STATE_DONE | STATE_DONE_HANDLED);
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
        auto* info = static_cast<RendererInfo*>(*it);
        if (info->streamInfo)
            info->streamInfo->flags &= ~STREAM_INFO::kStreamDone;
        info->lastEventTime = -1;
        info->firstEventTime = -1;
        if (info->timeSyncCallback && m_pScheduler)
            info->timeSyncCallback->Cancel(m_pScheduler);
        info->firstFlags |= RendererInfo::kFirstTimeSyncDue;
        info->lastTimeSyncTime = 0;
        info->nextTimeSyncTime = 0;
        info->queuedEvents = 0;
        // A renderer already in the list is not entered twice.
        if (!(info->firstFlags & RendererInfo::kInBeginList) && info->renderer && m_pPlayer)
            m_pPlayer->EnterToBeginList(info);
    }
    return QZR_OK;
}

QZRESULT SourceInfo::PauseTrack()
{
    if (m_pSource)
        m_pSource->PauseAudioStreams();
    // BeginTrack subtracts this time to find how long the track was paused.
    m_ulPausedTrackTime = m_pPlayer ? m_pPlayer->CurrentPlayTime() : 0;
    return Pause();
}

// Stops one track of a group so that BeginTrack can set it up again. LeaveActiveSources has to
// come after Reset, because Reset clears STATE_DONE and the stopped entry must end up done.
QZRESULT SourceInfo::StopTrack()
{
    m_ulState |= STATE_TRACK_STOPPED;
    if (m_pSource)
        m_pSource->RemoveAudioStreams();
    Reset();
    LeaveActiveSources();
    return QZR_OK;
}

void SourceInfo::LeaveActiveSources()
{
    m_ulState |= STATE_DONE;
    // Only an entry counted among the active sources leaves the count.
    if (m_ulState & STATE_COUNTED_ACTIVE) {
        m_ulState &= ~STATE_COUNTED_ACTIVE;
        if (m_pPlayer)
            m_pPlayer->LowerActiveSourceCount();
    }
}

// A paused track goes on where it was, later by the length of the pause. A stopped one is set up
// anew and seeks to the current time once its renderers exist. A track in neither state gives
// QZR_FAIL.
QZRESULT SourceInfo::BeginTrack()
{
    if (!m_pSource)
        return QZR_UNEXPECTED;
    const uint32_t now = m_pPlayer ? m_pPlayer->CurrentPlayTime() : 0;
    if (m_pSource->GetSourceState() & QZSource::STATE_PAUSED) {
        // Paused at 1000 and begun at 2500 with a delay of 0, the track gets a delay of 1500. This
        // must precede Begin, which resumes the source.
        m_pSource->UpdateDelay(now - m_ulPausedTrackTime + m_pSource->m_ulDelay);
        m_pSource->ResumeAudioStreams();
        return Begin();
    }
    if (!(m_ulState & STATE_TRACK_STOPPED))
        return QZR_FAIL;
    m_ulState &= ~STATE_TRACK_STOPPED;
    // The seek can't be done yet, as the source is only now being set up; Begin or ProcessIdle
    // carries it out later.
    m_unRepeatBits |= REPEAT_BEGIN_AFTER_SEEK;
    m_ulSeekTarget = now;
    m_pSource->ReSetup();
    return QZR_OK;
}

QZRESULT SourceInfo::SeekTrack(uint32_t)
{
    return QZR_NOTIMPL;
}

// The waiting bit makes repeated calls harmless to the player's count: only the first call after
// it was set lowers it.
void SourceInfo::Resumed()
{
    if (!(m_ulState & STATE_WAITING_FOR_RESUME))
        return;
    m_ulState &= ~STATE_WAITING_FOR_RESUME;
    if (m_pPlayer)
        m_pPlayer->LowerSourcesToResume();
}

uint32_t SourceInfo::SourceEnd() const
{
    return m_pSource ? m_pSource->m_ulDelay + m_pSource->m_ulClipDuration : 0;
}

// Passes a new delay on to the queued events, the renderers and the stream records of this entry,
// then has the player adjust its presentation time.
void SourceInfo::UpdateDelay(uint32_t ulDelay)
{
    const uint32_t activeDuration = GetActiveDuration();
    CQZEventList* events = m_pPlayer ? &m_pPlayer->GetEventList() : nullptr;
    const uint32_t clipStart = m_pSource ? m_pSource->GetClipStartTime() : 0;
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
        auto* info = static_cast<RendererInfo*>(*it);
        for (CQZSimpleList::Position pos = events ? events->GetHeadPosition() : nullptr; pos; pos = pos->next) {
            auto* event = static_cast<CQZEvent*>(pos->item);
            // Queued events keep an offset of their own, so they are rewritten too: a clip start
            // of 0 and a delay of 3000 give -3000.
            if (event->rendererInfo == info)
                event->timeOffset = static_cast<int32_t>(clipStart - ulDelay);
        }
        STREAM_INFO* streamInfo = info->streamInfo;
        IQZUpdateProperties* update = nullptr;
        if (info->renderer &&
            QZ_SUCCEEDED(info->renderer->QueryInterface(IID_IQZUpdateProperties, reinterpret_cast<void**>(&update))) &&
            update) {
            // The renderer gets the change and not the new delay: from 1000 to 3000 it is 2000.
            // The stream record must therefore keep the old delay until after this call.
            update->UpdatePacketTimeOffset(static_cast<int32_t>(ulDelay - (streamInfo ? streamInfo->delay : 0)));
            update->Release();
        }
        if (streamInfo) {
            streamInfo->delay = ulDelay;
            streamInfo->durationEnd = activeDuration;
        }
        info->endTime = activeDuration;
    }
    if (m_pPlayer)
        m_pPlayer->AdjustPresentationTime();
}

// Makes ulDuration the duration of the entry, overriding the peer's as well, and tells the
// renderers that support IQZUpdateProperties.
void SourceInfo::UpdateDuration(uint32_t ulDuration)
{
    m_ulLongestStreamDuration = ulDuration;
    m_ulAdvisedDuration = ulDuration;
    m_ulDurationOverride = ulDuration;
    if (m_pPeer)
        m_pPeer->m_ulDurationOverride = ulDuration;
    IQZValues* times = nullptr;
    // Without a player or the values object the renderers are not told, but the end times in their
    // records still change below.
    if (m_pPlayer && QZ_SUCCEEDED(CreateValuesCCF(times, m_pPlayer)) && times) {
        times->SetPropertyULONG32("End", m_pSource ? m_pSource->m_ulEndTime : 0);
        times->SetPropertyULONG32("Duration", ulDuration);
    }
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
        auto* info = static_cast<RendererInfo*>(*it);
        IQZUpdateProperties* update = nullptr;
        if (times && info->renderer &&
            QZ_SUCCEEDED(info->renderer->QueryInterface(IID_IQZUpdateProperties, reinterpret_cast<void**>(&update))) &&
            update) {
            update->UpdatePlayTimes(times);
            update->Release();
        }
        if (info->streamInfo)
            info->streamInfo->durationEnd = ulDuration;
        info->endTime = ulDuration;
    }
    QZReleaseAndNull(times);
    if (m_pPlayer)
        m_pPlayer->AdjustPresentationTime();
}
