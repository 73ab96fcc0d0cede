// Event delivery: due events of the sources wait in the player's pending list and reach their
// renderers in list order; the audio clock is aligned at a live resume and at the start of
// buffering after a seek; the renderers hear the pre-seek and post-seek notices, the time
// syncs of the audio player, and OnBegin once the timeline reaches their stream's start.
#include <algorithm>
#include <vector>

#include "framework/audio/audio_services.h"
#include "framework/engine/player_brokers.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/qz_stream.h"
#include "framework/engine/source_info.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/mutex_lock.h"
#include "framework/runtime/qz_ticks.h"

namespace {

// Carries events from the player's pending list to the renderers and keeps seek, begin and end
// notices in order around them. EventReady queues a source's event or sends it at once;
// ProcessCurrentEvents drains the list, while SendPreSeekEvents and DeleteAllEvents empty it for a
// seek or a flush. A renderer may call back into the player during a send, so ProcessCurrentEvents
// checks two flags afterwards before it trusts its list position. The queuedEvents count of a
// record has to follow the list, since reaching zero on a finished stream triggers OnEndofPackets.
// At interrupt time, records not marked interrupt safe have to wait.
bool IsInterruptSafeRecord(const RendererInfo* pRecord)
{
    return (pRecord->secondFlags & RendererInfo::kInterruptSafe) != 0;
}

// The source of the record's stream (not referenced), null without one.
QZSource* SourceOf(const RendererInfo* pRecord)
{
    // GetQZSource hands over a reference that is given back at once, so the result is valid only
    // while something else holds the source.
    QZStreamSourceLink* pLink = pRecord->stream ? pRecord->stream->GetQZSource() : nullptr;
    if (!pLink)
        return nullptr;
    pLink->Release();
    return static_cast<QZSource*>(pLink);
}

} // namespace

// Takes ownership of the event only when it returns QZR_OK: it is then queued or already deleted.
// On a failure the caller still owns it.
QZRESULT QZPlayer::EventReady(QZSource* pSource, CQZEvent* pEvent)
{
    void* found = nullptr;
    if (!pEvent || !pEvent->packet || !m_pSourceMap || !m_pSourceMap->Lookup(pSource, found) || !found)
        return QZR_INVALID_PARAMETER;
    RendererInfo* pRecord = static_cast<SourceInfo*>(found)->LookupRendererInfo(pEvent->packet->GetStreamNumber());
    if (!pRecord)
        return QZR_INVALID_PARAMETER;
    pEvent->rendererInfo = pRecord;
    // Ordinary events wait in the list. A pre-seek event is sent at once, unless this is interrupt
    // time and its renderer cannot be called then.
    if (!pEvent->isPreSeek || (AtInterruptTime() && !IsInterruptSafeRecord(pRecord))) {
        const QZRESULT result = m_eventList.InsertEvent(pEvent);
        if (QZ_FAILED(result))
            return result;
        // Counted only after the insertion succeeded, because the count is lowered once for an
        // event leaving the list.
        ++pRecord->queuedEvents;
        return QZR_OK;
    }
    SendPacket(pEvent);
    delete pEvent;
    return QZR_OK;
}

// Does not delete the event; that stays with the caller. A record without a renderer counts as
// success, so its events are used up silently.
QZRESULT QZPlayer::SendPacket(CQZEvent* pEvent)
{
    RendererInfo* pRecord = pEvent ? pEvent->rendererInfo : nullptr;
    if (!pRecord || !pRecord->renderer)
        return QZR_OK;
    // In quick seek mode audio packets are dropped and reported as delivered.
    if (m_bQuickSeekMode && (pRecord->secondFlags & RendererInfo::kAudioStream))
        return QZR_OK;
    const QZRESULT result = pRecord->renderer->OnPacket(pEvent->packet, pEvent->timeOffset);
    if (result == QZR_OUTOFMEMORY) {
        // Report delivers this error at once and ends the presentation before it returns, so the
        // player's state has changed by the time the caller goes on.
        Report(3, QZR_OUTOFMEMORY, 0, "Ran out of memory in SendPacket", nullptr);
        return QZR_OUTOFMEMORY;
    }
    return result;
}

// A loop entry time of 0 means no time limit. The result is that of the last packet sent, and a
// failure ends the delivery.
QZRESULT QZPlayer::ProcessCurrentEvents(uint32_t ulLoopEntryTime, bool bAtInterrupt, bool bFromInterruptChain)
{
    // The first test stops a renderer's callback from starting a second delivery inside this one.
    if (m_bInsideEventDelivery || (m_bLiveResumeAlignPending && m_bPaused) || m_eventList.IsEmpty())
        return QZR_OK;
    m_bInsideEventDelivery = true;
    m_bAllEventsDeleted = false;
    m_bEventListChanged = false;
    const uint32_t ulAllowance = ulLoopEntryTime ? ComputeProcessingAllowance(bFromInterruptChain) : 0;

    QZRESULT result = QZR_OK;
    CQZSimpleList::Position pos = m_eventList.GetHeadPosition();
    while (pos) {
        auto* pEvent = static_cast<CQZEvent*>(pos->item);
        RendererInfo* pRecord = pEvent->rendererInfo;
        STREAM_INFO* pStream = pRecord->streamInfo;
        bool bDeliverNow = false;

        if (m_bLiveResumeAlignPending && !pEvent->isPreSeek) {
            m_bLiveResumeAlignPending = false;
            const uint32_t ulNow = AudioPlayerTime();
            const uint32_t ulPacketTime = pEvent->packet ? pEvent->packet->GetTime() : pEvent->time;
            const uint32_t ulPostSeek = pStream ? pStream->preSeekNewTime : m_ulSeekToTime;
            // A packet at or before the post-seek time needs no shift, and a record can opt out by
            // its flag.
            if (!(pRecord->firstFlags & RendererInfo::kNoAlignmentAtLiveResume) && ulPacketTime > ulPostSeek) {
                if (bAtInterrupt) {
                    // Delivery ends here until the next tick; the delivery bits are cleared
                    // so that it can run again.
                    SchedulePlayer(19);
                    break;
                }
                // Keeps the distance between the seek target and the first packet. With the clock
                // at 5000, a post-seek time of 12000 and a packet at 12400, the audio player is
                // moved to 5400.
                if (IQZAudioPlayer* pAudioPlayer = GetActiveAudioPlayer())
                    pAudioPlayer->Seek(ulNow + (ulPacketTime - ulPostSeek));
                bDeliverNow = true;
            }
        } else if (!m_bBufferingStartAligned && !pEvent->isPreSeek && m_pClientState &&
                   m_pClientState->GetState() == QZ_CLIENT_STATE_PREFETCHING && m_ulBufferingReason == 1) {
            // Set whether or not the clock moves, so that only the first such event is used for
            // the alignment.
            m_bBufferingStartAligned = true;
            const uint32_t ulStart =
                (pRecord->firstFlags & RendererInfo::kFirstPacketTimeValid) ? pRecord->firstPacketTime : 0;
            // The timeline moves on to where the media after a seek begins, never back before the
            // time sought: a file read from the key frame before it plays from the time sought.
            if (static_cast<int32_t>(ulStart - m_ulSeekToTime) > 0) {
                m_ulCurrentPlayTime = ulStart;
                // Taken before m_ulSeekToTime is overwritten below. With 12000 sought and a first
                // packet at 12500, the sources are told of a gap of 500 and the sought time
                // becomes 12500.
                const uint32_t ulGap = ulStart - m_ulSeekToTime;
                ForEachEntry([ulGap](SourceInfo* pEntry) {
                    if (pEntry->m_pSource)
                        pEntry->m_pSource->AddSeekGap(ulGap);
                });
                m_ulSeekToTime = ulStart;
                if (IQZAudioPlayer* pAudioPlayer = GetActiveAudioPlayer())
                    pAudioPlayer->Seek(ulStart);
            }
        }

        // The event keeps its place in the list for a later call outside interrupt time, while
        // events of interrupt-safe records behind it may overtake it.
        if (!bDeliverNow && bAtInterrupt && !IsInterruptSafeRecord(pRecord)) {
            pos = pos->next;
            continue;
        }

        // The renderer has to hear OnPostSeek before its first packet from after the seek.
        if (!pEvent->isPreSeek)
            SendPostSeekIfNecessary(pRecord);
        CQZSimpleList::Position next = pos->next;
        m_eventList.RemoveAt(pos);
        result = SendPacket(pEvent);
        // The send led to DeleteAllEvents, so the saved position is no longer usable. This event
        // had already left the list and still has to be deleted here.
        if (m_bAllEventsDeleted) {
            delete pEvent;
            break;
        }

        --pRecord->queuedEvents;
        // The stream is finished and its last queued event is out. The post-seek notice goes
        // first, in case no event since the seek has brought it, so that it precedes
        // OnEndofPackets.
        if (pRecord->queuedEvents == 0 && pStream && (pStream->flags & STREAM_INFO::kStreamDone)) {
            SendPostSeekIfNecessary(pRecord);
            pRecord->secondFlags |= RendererInfo::kEndOfPacketsSent;
            if (pRecord->renderer)
                pRecord->renderer->OnEndofPackets();
            // A live presentation without a known duration takes the end of the first stream that
            // finishes with one.
            if (m_bLive && m_ulPresentationDuration == 0 && pStream->durationEnd != 0) {
                m_ulPresentationDuration = pStream->durationEnd;
                m_bEndTimePending = false;
                if (m_pAdviseSinkControl)
                    m_pAdviseSinkControl->OnPosLength(m_ulCurrentPlayTime, m_ulPresentationDuration);
            }
        }
        delete pEvent;
        // The list was changed during the send, so the saved position may be stale and the walk
        // restarts at the head.
        if (m_bEventListChanged) {
            m_bEventListChanged = false;
            next = m_eventList.GetHeadPosition();
        }
        pos = next;

        // Tested after a delivery, so a small allowance still lets one event through. The unsigned
        // difference survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 is 32.
        if (ulLoopEntryTime && GetTickCount() - ulLoopEntryTime > ulAllowance)
            break;
        if (QZ_FAILED(result) || m_eventList.IsEmpty())
            break;
    }

    m_bInsideEventDelivery = false;
    m_bAllEventsDeleted = false;
    m_bEventListChanged = false;
    return result;
}

QZRESULT QZPlayer::DeleteAllEvents()
{
    const bool bAtInterrupt = AtInterruptTime();
    while (!m_eventList.IsEmpty()) {
        auto* pEvent = static_cast<CQZEvent*>(m_eventList.RemoveHead());
        RendererInfo* pRecord = pEvent->rendererInfo;
        if (pRecord) {
            // Some renderers are still given their queued packets before these are thrown away,
            // except where interrupt time forbids the call.
            if ((pRecord->firstFlags & RendererInfo::kDeliverQueuedOnDeleteAll) &&
                (!bAtInterrupt || IsInterruptSafeRecord(pRecord)))
                SendPacket(pEvent);
            if (pRecord->queuedEvents > 0)
                --pRecord->queuedEvents;
        }
        delete pEvent;
    }
    ForEachEntry([](SourceInfo* pEntry) {
        if (pEntry->m_pSource)
            pEntry->m_pSource->DeleteAllEvents();
    });
    // Tells a ProcessCurrentEvents further up the call stack to stop; if none is running, the next
    // one clears the flag as it starts.
    m_bAllEventsDeleted = true;
    return QZR_OK;
}

QZRESULT QZPlayer::AccelerateEventsForSource(QZSource* pSource)
{
    // Makes a delivery loop in progress start again from the head, since the events of this source
    // may no longer be where it expects them.
    m_bEventListChanged = true;
    return m_eventList.MakeSourceEventsImmediate(pSource);
}

// Sends everything pending, whatever its time. One failure does not stop the rest, and the first
// failure is the one returned.
QZRESULT QZPlayer::SendPreSeekEvents()
{
    const bool bAtInterrupt = AtInterruptTime();
    QZRESULT result = QZR_OK;
    m_bEventListChanged = false;
    CQZSimpleList::Position pos = m_eventList.GetHeadPosition();
    while (pos) {
        auto* pEvent = static_cast<CQZEvent*>(pos->item);
        RendererInfo* pRecord = pEvent->rendererInfo;
        if (bAtInterrupt && pRecord && !IsInterruptSafeRecord(pRecord)) {
            // Left in the list but marked, so that later delivery treats it as belonging to the
            // time before the seek: no alignment and no post-seek notice.
            pEvent->isPreSeek = 1;
            pos = pos->next;
            continue;
        }
        CQZSimpleList::Position next = pos->next;
        m_eventList.RemoveAt(pos);
        const QZRESULT res = SendPacket(pEvent);
        if (QZ_FAILED(res) && QZ_SUCCEEDED(result))
            result = res;
        if (pRecord && pRecord->queuedEvents > 0)
            --pRecord->queuedEvents;
        delete pEvent;
        if (m_bEventListChanged) {
            m_bEventListChanged = false;
            next = m_eventList.GetHeadPosition();
        }
        pos = next;
    }
    m_bEventListChanged = false;
    SendPreSeekEventsExt();
    if (QZ_FAILED(result))
        return result;
    ForEachEntry([](SourceInfo* pEntry) {
        if (!pEntry->m_pSource)
            return;
        // Events still held by the sources are marked too, so that EventReady later passes them on
        // without the usual queueing.
        CQZSimpleList& queued = pEntry->m_pSource->GetEventList();
        for (CQZSimpleList::Position p = queued.GetHeadPosition(); p; p = p->next)
            static_cast<CQZEvent*>(p->item)->isPreSeek = 1;
    });
    return QZR_OK;
}

void QZPlayer::SendPostSeekIfNecessary(RendererInfo* pRecord)
{
    if (!pRecord || (pRecord->seekState != 1 && pRecord->seekState != 3))
        return;
    // Changed before the renderer is called, so that a nested call does not send the notice twice.
    pRecord->seekState = 2;
    STREAM_INFO* pStream = pRecord->streamInfo;
    if (pRecord->renderer && pStream) {
        // The sought time may have been moved forward by the alignment in ProcessCurrentEvents,
        // and the renderer has to hear the final value.
        if (m_ulSeekToTime != pStream->preSeekNewTime) {
            pStream->preSeekNewTime = m_ulSeekToTime;
            pRecord->nextTimeSyncTime = m_ulSeekToTime;
        }
        pRecord->renderer->OnPostSeek(pStream->preSeekOldTime, pStream->preSeekNewTime);
        if (m_pAdviseSinkControl)
            m_pAdviseSinkControl->OnPostSeek(pStream->preSeekOldTime, pStream->preSeekNewTime);
    }
    if (pRecord->stream)
        pRecord->stream->postSeekMark &= ~1u;
}

QZRESULT QZPlayer::OnTimeSync(uint32_t ulCurrentTime)
{
    // Every change of the player's state happens under the core mutex: the audio side calls
    // this from its own thread while the timeline loop runs.
    CQZMutexLock lock(m_pCoreMutex);
    m_bStreamsStoppedMarker = false;
    if (!m_bInitialized)
        return QZR_NOT_INITIALIZED;
    m_bInsideOnTimeSync = true;
    m_ulCurrentPlayTime = ulCurrentTime;
    // Only the first sync after the flag was set records its time.
    if (m_bFirstTimeSyncPending) {
        m_bFirstTimeSyncPending = false;
        m_ulFirstTimeSyncTime = ulCurrentTime;
    }

    if (!m_bStreamsStoppedMarker && m_bPlaying) {
        if (m_pPersistentComponentManager)
            m_pPersistentComponentManager->OnTimeSync(m_ulCurrentPlayTime);
        bool bComplete = true;
        if (m_pSourceMap) {
            for (auto it = m_pSourceMap->Begin(); it != m_pSourceMap->End(); ++it) {
                auto* pEntry = static_cast<SourceInfo*>(*it);
                pEntry->OnTimeSync(m_ulCurrentPlayTime);
                if (pEntry->m_pPeer && (pEntry->m_pPeer->m_unRepeatBits & SourceInfo::REPEAT_PEER_STANDING_BY))
                    pEntry->m_pPeer->OnTimeSync(m_ulCurrentPlayTime);
                // A sync can stop the streams, after which the map may have changed, so the walk
                // ends and the closing steps below are skipped.
                if (m_bStreamsStoppedMarker) {
                    bComplete = false;
                    break;
                }
            }
        }
        if (bComplete) {
            if (m_ulBufferingReason == 1 || m_ulBufferingReason == 3) {
                // Moving on to 2 makes this notice go out once and not at each sync.
                m_ulBufferingReason = 2;
                if (m_pAdviseSinkControl)
                    m_pAdviseSinkControl->OnPostSeek(m_ulSeekFromTime, m_ulSeekToTime);
            }
            UnmuteAfterVelocityChange();
            if (m_pAdviseSinkControl) {
                // With a duration of 60000 and a play time of 60040, the sinks are told 60000.
                // Live presentations and those of unknown duration (0) are not capped.
                const bool bPastEnd =
                    m_ulPresentationDuration != 0 && !m_bLive && m_ulCurrentPlayTime > m_ulPresentationDuration;
                m_pAdviseSinkControl->OnPosLength(bPastEnd ? m_ulPresentationDuration : m_ulCurrentPlayTime,
                                                  m_ulPresentationDuration);
            }
        }
    }
    m_bInsideOnTimeSync = false;
    return QZR_OK;
}

// An entry without renderers counts as done.
bool QZPlayer::DurationTimeSyncAllSent(SourceInfo* pEntry)
{
    CQZMapLongToObj* pRenderers = pEntry->GetRendererMap();
    for (auto it = pRenderers->Begin(); it != pRenderers->End(); ++it) {
        if (!(static_cast<RendererInfo*>(*it)->secondFlags & RendererInfo::kEndTimeReached))
            return false;
    }
    return true;
}

// Returns true when an entry still lacks its end sync after this one. The state bit lets an entry
// ask for this only once, so a renderer that never reaches its end cannot hold things up forever.
bool QZPlayer::ScheduleOnTimeSync()
{
    const uint32_t ulTime = GetActiveAudioPlayer() ? AudioPlayerTime() : 0;
    if (m_pPersistentComponentManager)
        m_pPersistentComponentManager->OnTimeSync(ulTime);
    bool bSyncsLeft = false;
    if (m_pSourceMap) {
        for (auto it = m_pSourceMap->Begin(); it != m_pSourceMap->End() && !bSyncsLeft; ++it) {
            auto* pEntry = static_cast<SourceInfo*>(*it);
            if (DurationTimeSyncAllSent(pEntry))
                continue;
            pEntry->OnTimeSync(ulTime);
            if (!DurationTimeSyncAllSent(pEntry) && !(pEntry->m_ulState & SourceInfo::STATE_DURATION_TIME_SYNC_SENT)) {
                pEntry->m_ulState |= SourceInfo::STATE_DURATION_TIME_SYNC_SENT;
                bSyncsLeft = true;
            }
        }
    }
    return bSyncsLeft;
}

void QZPlayer::EnterToBeginList(RendererInfo* pRecord)
{
    if (!pRecord)
        return;
    const uint32_t ulStart = pRecord->streamInfo ? pRecord->streamInfo->delay : 0;
    pRecord->firstFlags |= RendererInfo::kInBeginList;
    // Keeps the list sorted by start time, with equal starts in order of entry: adding 500 to 0,
    // 500, 1000 puts it after the existing 500.
    for (CQZSimpleList::Position pos = m_beginList.GetTailPosition(); pos; pos = pos->prev) {
        auto* pOther = static_cast<RendererInfo*>(pos->item);
        const uint32_t ulOtherStart = pOther->streamInfo ? pOther->streamInfo->delay : 0;
        if (ulOtherStart <= ulStart) {
            m_beginList.InsertAfter(pos, pRecord);
            return;
        }
    }
    m_beginList.AddHead(pRecord);
}

void QZPlayer::RemoveFromPendingList(RendererInfo* pRecord)
{
    if (CQZSimpleList::Position pos = m_beginList.Find(pRecord)) {
        m_beginList.RemoveAt(pos);
        pRecord->firstFlags &= ~RendererInfo::kInBeginList;
    }
}

// Also moves the player's current play time to the audio clock. While a live stream has no start
// time it returns QZR_NO_DATA and changes neither.
QZRESULT QZPlayer::CalculateOnBeginTime(RendererInfo* pRecord, uint32_t& ulTime)
{
    QZSource* pSource = SourceOf(pRecord);
    const bool bLive = pSource && pSource->IsLive();
    if (bLive && !(pRecord->secondFlags & RendererInfo::kLiveStartTimeSet))
        return QZR_NO_DATA;
    ulTime = AudioPlayerTime();
    m_ulCurrentPlayTime = ulTime;
    // Depends on the begin-list flag, so the flag must not be cleared before this call.
    if (bLive && (pRecord->firstFlags & RendererInfo::kInBeginList))
        pRecord->beginOffset = static_cast<int32_t>(pRecord->liveStartTime);
    // The unsigned addition also works for a negative offset: 5000 with an offset of -2000 gives
    // 3000.
    ulTime += static_cast<uint32_t>(pRecord->beginOffset);
    return QZR_OK;
}

QZRESULT QZPlayer::CheckBeginList()
{
    const bool bAtInterrupt = AtInterruptTime();
    std::vector<QZSource*> begun;
    CQZSimpleList::Position pos = m_beginList.GetHeadPosition();
    while (pos) {
        auto* pRecord = static_cast<RendererInfo*>(pos->item);
        if (bAtInterrupt && !IsInterruptSafeRecord(pRecord))
            break;
        const uint32_t ulNow = m_ulCurrentPlayTime;
        const uint32_t ulStart = pRecord->streamInfo ? pRecord->streamInfo->delay : 0;
        // A stream begins up to one update interval early: with an interval of 20 and a start at
        // 1000 it begins at 985 but not at 980. The list is sorted, so the first stream not yet
        // due ends the walk.
        if (ulNow < ulStart && ulStart - ulNow >= m_ulPlayerUpdateInterval)
            break;
        CQZSimpleList::Position next = pos->next;
        uint32_t ulTime = ulNow;
        // A live record without its start time stays in the list and is tried again at the next
        // call.
        if (CalculateOnBeginTime(pRecord, ulTime) == QZR_OK) {
            pRecord->firstFlags &= ~RendererInfo::kInBeginList;
            if (pRecord->renderer)
                pRecord->renderer->OnBegin(ulTime);
            m_beginList.RemoveAt(pos);
            QZSource* pSource = SourceOf(pRecord);
            if (pSource && std::find(begun.begin(), begun.end(), pSource) == begun.end())
                begun.push_back(pSource);
        }
        pos = next;
    }
    // Audio resumes only after the walk, once per source, even if several of its streams began
    // together.
    for (QZSource* pSource : begun)
        pSource->ResumeAudioStreams();
    return QZR_OK;
}

void QZPlayer::CheckForPacketTimeOffsetUpdate(RendererInfo* pRecord)
{
    if (!pRecord->stream || !pRecord->renderer)
        return;
    QZSource* pSource = SourceOf(pRecord);
    // Nothing to correct when the clip starts exactly at the source's delay.
    if (!pSource || !pSource->IsPacketlessSource() || pSource->GetClipStartTime() == pSource->m_ulDelay)
        return;
    void* found = nullptr;
    if (QZ_FAILED(pRecord->renderer->QueryInterface(IID_IQZUpdateProperties, &found)) || !found)
        return;
    auto* pUpdate = static_cast<IQZUpdateProperties*>(found);
    // The difference is passed signed: a clip start of 3000 with a delay of 5000 gives -2000.
    pUpdate->UpdatePacketTimeOffset(static_cast<int32_t>(pSource->GetClipStartTime() - pSource->m_ulDelay));
    pUpdate->Release();
}
