// The per-pass work of a source entry: renderer set-up while it is due, buffering, taking
// the source's events for each stream while the timeline needs them into the player's event
// list, stream ends, when the entry is done, and the common start time of live sources.
#include <algorithm>
#include <limits>
#include <string>

#include "framework/engine/event_list.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/qz_stream.h"
#include "framework/engine/shared_wall_clock.h"
#include "framework/engine/source_info.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/runtime/qz_url.h"

namespace {

// Compares millisecond times across the 32-bit wrap: 0xFFFFFFF0 is before 16, because the
// difference of -32 is negative when signed. This holds while the two times are less than half the
// 32-bit range apart.
bool SignedBefore(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b) < 0;
}

} // namespace

// Adapts the untyped callback context to ProcessCallback; the result is dropped, since a callback
// has nobody to return it to.
void SourceInfo::ProcessCallbackFunction(void* pContext)
{
    ProcessCallback(static_cast<SourceInfo*>(pContext));
}

// Gives the source a turn and then sets the renderers up if they are due. ProcessIdle schedules
// this when it runs at interrupt time and finds work it may not do there.
QZRESULT SourceInfo::ProcessCallback(SourceInfo* pEntry)
{
    if (!pEntry || !pEntry->m_pSource)
        return QZR_OK;
    const QZRESULT res = pEntry->m_pSource->ProcessIdle(0, 0);
    if (QZ_FAILED(res))
        return res;
    // Renderers are set up only once the player is initialized; until then the callback just lets
    // the source work.
    if (pEntry->m_pPlayer && pEntry->m_pPlayer->IsPlayerInitialized() && !pEntry->AreRenderersInitialized())
        return pEntry->InitializeAndSetupRendererSites();
    return QZR_OK;
}

void SourceInfo::ScheduleProcessCallback()
{
    // A delay of 0 asks for the callback as soon as the scheduler can run it.
    if (m_pScheduler)
        m_pProcessCallback->ScheduleRelative(m_pScheduler, 0);
}

// For such a source the clip end is not a limit: TakeEvent does not test packets against it and
// ProcessIdle does not end streams by it. The source must not be null.
bool SourceInfo::IsLiveWithOpenEnd() const
{
    return m_pSource->IsLive() && !(m_pSource->GetSourceState() & QZSource::STATE_LIVE_END_FIXED);
}

// Tells the renderer that no more packets come, but only when none of its events are left in the
// player's list. Otherwise OnEndofPackets would overtake packets still to be delivered, so the
// method returns without marking anything.
void SourceInfo::FinishStream(RendererInfo* pInfo)
{
    if (pInfo->queuedEvents != 0)
        return;
    // A seek the renderer has not yet been told is complete is reported first, so that it hears of
    // the seek's end before the end of packets.
    if (m_pPlayer)
        m_pPlayer->SendPostSeekIfNecessary(pInfo);
    if (pInfo->renderer)
        pInfo->renderer->OnEndofPackets();
    pInfo->secondFlags |= RendererInfo::kEndOfPacketsSent;
}

// Marks the stream done and settles the events held back for it. The order matters: held events
// that still belong to the clip are queued first, the rest are dropped, and only then does
// FinishStream look at the number of queued events.
void SourceInfo::EndStream(RendererInfo* pInfo)
{
    STREAM_INFO* streamInfo = pInfo->streamInfo;
    streamInfo->flags |= STREAM_INFO::kStreamDone;
    // A stream that ends before its first packet after a seek will have none: the others no
    // longer wait for it.
    pInfo->firstFlags &= ~RendererInfo::kFirstPacketAfterSeekToNote;
    QueueEventsHeldForTheFirstPackets(pInfo);
    streamInfo->ResetPostEndTimeEventList();
    FinishStream(pInfo);
}

void SourceInfo::QueueEventsHeldForTheFirstPackets(RendererInfo* pInfo)
{
    // Held events up to the clip end wait only until every stream has had its first packet
    // after a seek; the stream's end must not lose them. Those past the clip end are dropped.
    STREAM_INFO* streamInfo = pInfo->streamInfo;
    CQZEventList* held = streamInfo->postEndTimeEvents;
    // Taken from the head, so the events keep their order. The loop stops at the first one past
    // the clip end; that event and those after it stay in the list for EndStream to drop.
    while (held && !held->IsEmpty()) {
        auto* event = static_cast<CQZEvent*>(held->GetHead());
        if (event->packet &&
            streamInfo->bufferingState.CreateINT64Timestamp(event->packet->GetTime()) > ClipEnd(streamInfo))
            return;
        // An event leaves the held list only after it has been queued, so on failure it still has
        // an owner.
        if (QZ_FAILED(QueueEvent(pInfo, event)))
            return;
        held->RemoveHead();
    }
}

// Decides whether this pass asks the source for an event of the stream. While buffering, the
// streams short of their preroll go first; in playback, the fetching goes on until the events
// reach the end of the time to be filled.
bool SourceInfo::ShouldFetch(CQZSimpleList::Position pos, RendererInfo* pInfo, bool bBuffering, bool& bSomeBelow)
{
    STREAM_INFO* streamInfo = pInfo->streamInfo;
    if (bBuffering) {
        // A source whose record control refused a stream header has no renderers to buffer for.
        if (m_pSource->m_ulRecordFailure)
            return true;
        if (streamInfo->bufferingState.GetPercentDone() != 100) {
            bSomeBelow = true;
            return true;
        }
        // A full stream waits while another is below 100 percent. With the first at 100 and the
        // second at 60, the first finds the second in the look ahead and gets no event, and the
        // second is fetched. bSomeBelow carries that finding to the streams after it in the pass.
        if (bSomeBelow)
            return false;
        for (CQZSimpleList::Position later = pos->next; later; later = later->next) {
            if (static_cast<RendererInfo*>(later->item)->streamInfo->bufferingState.GetPercentDone() < 100) {
                bSomeBelow = true;
                return false;
            }
        }
        return true;
    }
    if (!m_pPlayer->IsPlaying())
        return false;
    // Such a renderer sets the pace itself, and the fill time is not considered.
    if (pInfo->drivenDelivery && (pInfo->secondFlags & RendererInfo::kDrivenDeliveryDecidesFetching))
        return pInfo->drivenDelivery->CanAcceptPackets();
    // The time up to which events should be at hand, counted from the current play time. In
    // rebuffer status 1 the source replaces it by its accelerated delivery time.
    uint32_t fillEnd = m_pPlayer->ComputeFillEndTime(m_pPlayer->CurrentPlayTime(), m_pPlayer->GetFillDuration(), 0);
    if (m_pSource->GetRebufferStatus() == 1)
        fillEnd = m_pSource->CalcAccelDeliveryTime(fillEnd);
    // Playing forward with a fill end of 5000, a last event at 4000 asks for more and one at 5001
    // does not. The signed difference keeps this right when the times wrap.
    if (m_pPlayer->GetVelocity() >= 0)
        return pInfo->lastEventTime == -1 || static_cast<int32_t>(fillEnd - static_cast<uint32_t>(pInfo->lastEventTime)) >= 0;
    // Playing backward the earliest event counts: more is wanted as long as it has not gone below
    // the fill end.
    return pInfo->firstEventTime == -1 || static_cast<int32_t>(fillEnd - static_cast<uint32_t>(pInfo->firstEventTime)) < 1;
}

bool SourceInfo::StillWantsData(CQZSimpleList::Position pos, RendererInfo* pInfo, bool bBuffering)
{
    // While buffering only a stream short of its own preroll wants more; one that has it is
    // fetched from just to keep the source moving, an event a pass.
    if (bBuffering)
        return pInfo->streamInfo->bufferingState.GetPercentDone() != 100;
    // A throwaway flag, as the preroll of other streams plays no part when the stream is not
    // buffering.
    bool bSomeBelow = false;
    return ShouldFetch(pos, pInfo, false, bSomeBelow);
}

// Keeps the latest or, playing backward, the earliest event time of the stream and makes the event
// times run one way. A forward event at 480 after one at 500 is moved to 500, so it is not sorted
// ahead of the one before it.
void SourceInfo::NoteEventTime(RendererInfo* pInfo, CQZEvent* pEvent, int64_t llTimestamp)
{
    const auto time = static_cast<int32_t>(pEvent->time);
    if (m_pPlayer->GetVelocity() >= 0) {
        // The entry's own latest time uses the 64-bit timestamp, which ProcessIdle compares with
        // the clip end.
        m_llLatestEventTime = std::max(m_llLatestEventTime, llTimestamp);
        if (pInfo->lastEventTime == -1 || time >= pInfo->lastEventTime)
            pInfo->lastEventTime = time;
        else
            pEvent->time = static_cast<uint32_t>(pInfo->lastEventTime);
    } else {
        m_llEarliestEventTime = std::min(m_llEarliestEventTime, llTimestamp);
        if (pInfo->firstEventTime == -1 || time <= pInfo->firstEventTime)
            pInfo->firstEventTime = time;
        else
            pEvent->time = static_cast<uint32_t>(pInfo->firstEventTime);
    }
}

// Runs once for each stream that has the bit set, at its first packet, and gives the renderers of
// a live source one common start time.
void SourceInfo::NoteLiveStartTime(RendererInfo* pInfo, IQZPacket* pPacket)
{
    pInfo->firstFlags &= ~RendererInfo::kLiveStartTimeToCompute;
    const uint32_t start = CalculateLiveStartTime(pPacket);
    // Once a renderer has begun, the common time is no longer moved here; only the entry's own
    // start time is noted.
    if (!HasSourceRenderingBegun()) {
        uint32_t common = start;
        for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
            auto* info = static_cast<RendererInfo*>(*it);
            // The earliest start wins: with one stream at 5200 and another at 5000, both get 5000.
            // Renderers without a start time yet are left out, as their value means nothing.
            if ((info->secondFlags & RendererInfo::kLiveStartTimeSet) && SignedBefore(info->liveStartTime, common))
                common = info->liveStartTime;
        }
        for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
            auto* info = static_cast<RendererInfo*>(*it);
            info->liveStartTime = common;
            info->secondFlags |= RendererInfo::kLiveStartTimeSet;
            if (info->streamInfo && info->streamInfo->header) {
                // A delay of 1000, a common start of 5000 and a clip start of 0 make an offset of
                // 6000. It goes into the stream header and to the source.
                const uint32_t offset = info->streamInfo->delay + common - m_pSource->GetClipStartTime();
                info->streamInfo->header->SetPropertyULONG32("LiveSyncStartTime", offset);
                m_pSource->SetLiveSyncOffset(offset);
            }
        }
    }
    m_ulLiveStartTime = start;
}

// After a seek, collects the first packet time of each stream and returns false while some stream
// has had none; TakeEvent holds the events back meanwhile. EndStream clears the bit of a stream
// that ends early, or the others would wait for it without end.
bool SourceInfo::NoteFirstPacket(RendererInfo* pInfo, IQZPacket* pPacket)
{
    if (pInfo->firstFlags & RendererInfo::kFirstPacketAfterSeekToNote) {
        pInfo->firstFlags &= ~RendererInfo::kFirstPacketAfterSeekToNote;
        // The latest first packet counts for all: audio starting at 5000 and video at 5200 give
        // both 5200, a time from which each stream has data.
        uint32_t common = pPacket->GetTime();
        for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
            auto* info = static_cast<RendererInfo*>(*it);
            if (info->firstFlags & RendererInfo::kFirstPacketTimeValid)
                common = std::max(common, info->firstPacketTime);
        }
        for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
            auto* info = static_cast<RendererInfo*>(*it);
            info->firstPacketTime = common;
            info->firstFlags |= RendererInfo::kFirstPacketTimeValid;
        }
    }
    if (m_unFirstPacketBits & FIRST_PACKET_ALL_SEEN)
        return true;
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
        if (static_cast<RendererInfo*>(*it)->firstFlags & RendererInfo::kFirstPacketAfterSeekToNote) {
            m_unFirstPacketBits &= ~FIRST_PACKET_ALL_SEEN;
            return false;
        }
    }
    // The skip bit spares later packets this check until a seek resets it.
    m_unFirstPacketBits |= FIRST_PACKET_SKIP | FIRST_PACKET_ALL_SEEN;
    return true;
}

// Hands the event to the player's list and counts it for its renderer. On failure the caller still
// owns the event; FinishStream relies on the count covering only events that were really inserted.
QZRESULT SourceInfo::QueueEvent(RendererInfo* pInfo, CQZEvent* pEvent)
{
    pEvent->rendererInfo = pInfo;
    const QZRESULT res = m_pPlayer->GetEventList().InsertEvent(pEvent);
    if (QZ_SUCCEEDED(res))
        ++pInfo->queuedEvents;
    return res;
}

// Takes over the event whatever the outcome: it is sent, queued, held for later or deleted, so the
// caller must not use it afterwards. The timestamp and past-end results tell ProcessIdle whether
// the stream has run past its clip end.
QZRESULT SourceInfo::TakeEvent(RendererInfo* pInfo, CQZEvent* pEvent, bool bAtInterrupt, bool& bHaveTimestamp,
                               int64_t& llTimestamp, bool& bPastEnd)
{
    STREAM_INFO* streamInfo = pInfo->streamInfo;
    if (m_pSource->GetRebufferStatus() == 1)
        pEvent->isImmediate = 1;
    if (pEvent->isPreSeek) {
        pEvent->rendererInfo = pInfo;
        // Events from before the seek go straight to the renderer without the timeline. At
        // interrupt time only an interrupt-safe renderer may be called, so for the others the
        // event is queued.
        if (!bAtInterrupt || (pInfo->secondFlags & RendererInfo::kInterruptSafe)) {
            m_pPlayer->SendPacket(pEvent);
            delete pEvent;
            return QZR_OK;
        }
        const QZRESULT res = QueueEvent(pInfo, pEvent);
        if (QZ_FAILED(res))
            delete pEvent;
        return res;
    }

    bool insertNow = true;
    IQZPacket* packet = pEvent->packet;
    // Lost packets are queued like the rest but do not set event times, first packet times or the
    // end of the clip.
    if (packet && !packet->IsLost()) {
        bHaveTimestamp = true;
        llTimestamp = streamInfo->bufferingState.CreateINT64Timestamp(packet->GetTime());
        NoteEventTime(pInfo, pEvent, llTimestamp);
        const bool live = m_pSource->IsLive();
        if (live && (pInfo->firstFlags & RendererInfo::kLiveStartTimeToCompute))
            NoteLiveStartTime(pInfo, packet);
        // Waiting for first packets applies only to clips, and only after a seek made without the
        // skip bit.
        if (!live && !(m_unFirstPacketBits & FIRST_PACKET_SKIP))
            insertNow = NoteFirstPacket(pInfo, packet);
        if (!IsLiveWithOpenEnd() && llTimestamp > ClipEnd(streamInfo)) {
            // While the record control serves playback, it owns what lies past the clip end.
            if (m_pSource->m_bRecordControlActive) {
                insertNow = false;
                bPastEnd = true;
            } else if (pInfo->stream) {
                // The stream is asked about a packet past the end, and may have it held instead of
                // queued and report that the end has been reached.
                pInfo->stream->PostEndTimePacket(packet, insertNow, bPastEnd);
            }
        }
    }

    // Held events wait in a list of the stream, made when the first one needs it. The list owns
    // them from here on.
    if (!insertNow) {
        if (!streamInfo->postEndTimeEvents)
            streamInfo->postEndTimeEvents = new CQZEventList;
        streamInfo->postEndTimeEvents->AddTail(pEvent);
        return QZR_OK;
    }
    // What was held is older than this event, so it is queued first. If that fails, the new event
    // is deleted, while the held one stays at the head of its list.
    while (streamInfo->postEndTimeEvents && !streamInfo->postEndTimeEvents->IsEmpty()) {
        auto* held = static_cast<CQZEvent*>(streamInfo->postEndTimeEvents->GetHead());
        const QZRESULT res = QueueEvent(pInfo, held);
        if (QZ_FAILED(res)) {
            delete pEvent;
            return res;
        }
        streamInfo->postEndTimeEvents->RemoveHead();
    }
    const QZRESULT res = QueueEvent(pInfo, pEvent);
    if (QZ_FAILED(res))
        delete pEvent;
    return res;
}

int64_t SourceInfo::ClipEnd(STREAM_INFO* pStreamInfo) const
{
    // A clip end of 0 is none: nothing lies past it.
    if (!m_pSource->m_ulEndTime)
        return std::numeric_limits<int64_t>::max();
    return pStreamInfo->bufferingState.CreateINT64Timestamp(m_pSource->m_ulEndTime);
}

// One pass over the entry's streams, taking at most one event from each. unCount goes up for each
// unfinished stream and comes down again when the stream needs nothing more, so what remains tells
// the player whether another pass is useful. bBuffering and unLowest gather the buffering state
// over the passes of several entries.
QZRESULT SourceInfo::ProcessIdle(uint16_t& unCount, bool& bBuffering, uint16_t& unLowest, uint32_t ulLoopEntryTime,
                                 uint32_t ulBudget)
{
    if (!m_pSource || !m_pPlayer)
        return QZR_OK;
    const bool atInterrupt = m_pPlayer->AtInterruptTime();
    if (m_ulState & STATE_TRACK_STOPPED)
        return QZR_OK;

    // Renderers can't be set up at interrupt time. The entry reports itself as buffering at 0
    // percent and leaves the set-up to the callback.
    if (!AreRenderersInitialized()) {
        if (atInterrupt) {
            bBuffering = true;
            unLowest = 0;
            ScheduleProcessCallback();
            return QZR_OK;
        }
        const QZRESULT res = InitializeAndSetupRendererSites();
        // The set-up can return without an error before it is complete, so the bit is checked as
        // well.
        if (QZ_FAILED(res) || !AreRenderersInitialized())
            return res;
    }

    if (m_unRepeatBits & REPEAT_BEGIN_AFTER_SEEK) {
        // Cleared before Begin is called, which tests the same bit and would otherwise seek again.
        m_unRepeatBits &= ~REPEAT_BEGIN_AFTER_SEEK;
        Pause();
        Seek(m_ulSeekTarget, true);
        m_pSource->DoSeek(m_ulSeekTarget);
        Begin();
    }

    if (!m_pPlayer->IsPlayerInitialized() || m_pPlayer->IsAudioSetupPending() || !m_pSetupOrder)
        return QZR_OK;

    // Shared by the streams of this pass, so the setup order decides which stream learns of
    // another's short preroll first.
    bool someBelow = false;
    for (CQZSimpleList::Position pos = m_pSetupOrder->GetHeadPosition(); pos; pos = pos->next) {
        auto* info = static_cast<RendererInfo*>(pos->item);
        STREAM_INFO* streamInfo = info->streamInfo;
        const bool safe = (info->secondFlags & RendererInfo::kInterruptSafe) != 0;

        if (streamInfo->flags & STREAM_INFO::kStreamDone) {
            // A finished stream takes no more events, but it still drives CheckIfDone: the active
            // count is lowered in a pass after the one that marked the entry done.
            if (IsRebufferDone())
                CheckIfDone();
            else
                bBuffering = true;
            if (m_pSource->IsPacketlessSource())
                NotePendingStatus(bBuffering, unLowest);
            continue;
        }

        streamInfo->flags &= ~STREAM_INFO::kFilled;
        ++unCount;
        const bool buffering = NotePendingStatus(bBuffering, unLowest);
        // Decided before the source is asked, since the answer depends on the buffering state just
        // read.
        const bool fetch = ShouldFetch(pos, info, buffering, someBelow);
        m_pSource->FillRecordControl(ulLoopEntryTime);

        QZRESULT res = QZR_OK;
        bool haveTimestamp = false;
        int64_t timestamp = 0;
        bool pastEnd = false;
        CQZEvent* event = nullptr;
        bool tookEvent = false;
        if (fetch) {
            res = m_pSource->GetEvent(streamInfo->streamNumber, event, ulLoopEntryTime, ulBudget);
            if (QZ_FAILED(res))
                event = nullptr;
        }
        if (event && res == QZR_OK) {
            const bool preSeek = event->isPreSeek != 0;
            const QZRESULT taken = TakeEvent(info, event, atInterrupt, haveTimestamp, timestamp, pastEnd);
            // Running out of memory ends the whole pass; after other failures the remaining
            // streams still get their turn.
            if (taken == QZR_OUTOFMEMORY)
                return taken;
            // The stream stays counted here, so the player passes again to get to the events that
            // follow the seek.
            if (preSeek)
                continue;
            tookEvent = true;
        }

        // A stream that took an event and still wants data stays counted, so that the player
        // passes again for it within its time allowance (a pass takes at most one event per
        // stream).
        const bool stillWanting = tookEvent && StillWantsData(pos, info, buffering);
        // kFilled was cleared at the start of the turn, so it guards the decrement: the stream
        // comes off the count once, even if it also ends further down.
        if (!stillWanting && !(streamInfo->flags & STREAM_INFO::kFilled) && unCount) {
            streamInfo->flags |= STREAM_INFO::kFilled;
            --unCount;
        }

        if (res == QZR_AT_END && !(streamInfo->flags & STREAM_INFO::kStreamDone)) {
            // Ending a stream calls its renderer, which at interrupt time is allowed only if it is
            // interrupt-safe. Otherwise the callback is scheduled and the stream stays unfinished
            // for a later pass.
            if (atInterrupt && !safe) {
                ScheduleProcessCallback();
                continue;
            }
            EndStream(info);
            CheckIfDone();
        }

        // Without a timed packet in this turn, the last buffered time stands in for the timestamp.
        if (!haveTimestamp) {
            timestamp = streamInfo->bufferingState.CreateINT64Timestamp(streamInfo->bufferingState.lastTime);
            // A stream that may stop at any time need not reach the clip end by itself. It ends
            // with the others once they have ended, some event of the entry lay past the clip end,
            // and its own transport is done and empty.
            if ((streamInfo->flags & STREAM_INFO::kCanBeStoppedAnyTime) && !(streamInfo->flags & STREAM_INFO::kStreamDone) &&
                m_llLatestEventTime > ClipEnd(streamInfo) && AllOtherStreamsHaveEnded(streamInfo) &&
                streamInfo->bufferingState.transportBytes == 0 && streamInfo->bufferingState.transportDone) {
                pastEnd = true;
                timestamp = m_llLatestEventTime;
            }
        }

        if (IsLiveWithOpenEnd())
            continue;
        // The timestamp alone does not end a stream: pastEnd must be set too, by TakeEvent or by
        // the case above, since a packet past the end may still be wanted.
        if (timestamp > ClipEnd(streamInfo) && !(streamInfo->flags & STREAM_INFO::kStreamDone) && pastEnd) {
            if (atInterrupt && !safe) {
                ScheduleProcessCallback();
                continue;
            }
            EndStream(info);
            if (!(streamInfo->flags & STREAM_INFO::kFilled)) {
                streamInfo->flags |= STREAM_INFO::kFilled;
                if (unCount)
                    --unCount;
            }
            // For a live source with a fixed end the check is left to the next pass, which finds
            // the stream done.
            if (!(m_pSource->GetSourceState() & QZSource::STATE_LIVE_END_FIXED))
                CheckIfDone();
        }
    }

    const uint32_t now = m_pPlayer->CurrentPlayTime();
    // Bandwidth statistics run while the clip plays: with a delay of 1000 and a longest stream of
    // 9000 they are on for play times 1001 to 9000 and off from 9001. They are switched only when
    // their state differs, so passes in between cost nothing.
    if (AreRenderersInitialized() && m_ulLongestStreamDuration < now && !m_pSource->IsLive()) {
        if (m_pSource->IsClipBandwidthStatsOn()) {
            m_pSource->AdjustClipBandwidthStats(false);
            return QZR_OK;
        }
    } else if (m_pSource->m_ulDelay < now && m_ulLongestStreamDuration >= now && !m_pSource->IsClipBandwidthStatsOn()) {
        m_pSource->AdjustClipBandwidthStats(true);
    }
    return QZR_OK;
}

// Reads the buffering status and merges it into the pass's totals: a stream at 40 percent brings
// unLowest from 100 down to 40. Without a status object or an answer the entry counts as not
// buffering.
bool SourceInfo::NotePendingStatus(bool& bBuffering, uint16_t& unLowest)
{
    uint16_t status = 4;
    uint16_t percent = 100;
    IQZBuffer* text = nullptr;
    if (!m_pPendingStatus || QZ_FAILED(m_pPendingStatus->GetStatus(status, text, percent)))
        status = 4;
    QZReleaseAndNull(text);
    // Status 3, or 2 below 100 percent.
    const bool buffering = status == 3 || (status == 2 && percent < 100);
    if (buffering) {
        bBuffering = true;
        unLowest = std::min(unLowest, percent);
    }
    return buffering;
}

// Moves the entry to done and out of the active count in steps spread over several calls. One call
// sets STATE_DONE, a later one lowers the count, and after that a pending track stop is reported.
void SourceInfo::CheckIfDone()
{
    if (!m_pSource || !m_pPlayer)
        return;
    // STATE_COUNTED_ACTIVE ties each lowering to one raise, and the test for 0 keeps the player's
    // count from wrapping.
    if ((m_ulState & STATE_DONE) && (m_ulState & STATE_COUNTED_ACTIVE) && m_pPlayer->GetActiveSourceCount() != 0 &&
        !KeepSourceActive()) {
        m_pSource->m_ulStopTick = GetTickCount();
        m_ulState &= ~STATE_COUNTED_ACTIVE;
        m_pPlayer->LowerActiveSourceCount();
    }

    if (!(m_ulState & STATE_DONE)) {
        bool done = true;
        for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
            auto* info = static_cast<RendererInfo*>(*it);
            if (info->streamInfo && !(info->streamInfo->flags & STREAM_INFO::kStreamDone)) {
                // The first unfinished stream settles it, since the question is about the source
                // and not the stream: the entry is done only if the source is done or need not be
                // kept active.
                done = m_pSource->IsSourceDone() || !KeepSourceActive();
                break;
            }
        }
        if (done) {
            m_ulState |= STATE_DONE;
            // Unregistering happens once per run; Seek and a persistent Reset clear both bits so
            // that a new run can end in the same way.
            if (!(m_ulState & STATE_DONE_HANDLED)) {
                m_ulState |= STATE_DONE_HANDLED;
                UnRegister();
            }
            if (!m_pSource->IsSourceDone())
                m_pSource->SetEndOfClip(true);
            m_pPlayer->LowerActiveSourcesNotDone();
        }
    }

    // Reported only outside interrupt time and after the entry has left the active count. Clearing
    // the peer's bit keeps the group from being told twice.
    if ((m_ulState & STATE_TRACK_STOPPED_PENDING) && !(m_ulState & STATE_COUNTED_ACTIVE) && !m_pPlayer->AtInterruptTime()) {
        m_ulState &= ~STATE_TRACK_STOPPED_PENDING;
        if (m_pPeer)
            m_pPeer->m_ulState &= ~STATE_TRACK_STOPPED_PENDING;
        m_pPlayer->GroupTrackStopped(m_unGroupIndex, m_unTrackIndex);
    }
}

// Tells whether the entry still has something to play. The tests go from the strongest reason to
// the weakest: finished repeats end it even while paused, and a pause keeps it even past its
// active duration. Player and source must not be null, which CheckIfDone has checked.
bool SourceInfo::KeepSourceActive()
{
    if (AreRepeatsOver())
        return false;
    if (!m_pPlayer->IsAtSourceMap(this))
        return true;
    if (m_pSource->GetSourceState() & QZSource::STATE_PAUSED)
        return true;
    // A live source with an open end has no duration to run out of, so it is not ended by time.
    if (m_pPlayer->CurrentPlayTime() >= GetActiveDuration() && !IsLiveWithOpenEnd())
        return false;
    if (HasEndedEarlyWithAnError())
        return false;
    if (m_pSource->IsLive())
        return !m_pSource->IsSourceDone();
    return true;
}

// True when the player has an error, each stream is done and the last packet has had time to play.
// A single unfinished stream makes it false.
bool SourceInfo::HasEndedEarlyWithAnError()
{
    if (QZ_SUCCEEDED(m_pPlayer->GetLastError()))
        return false;
    int32_t last = -1;
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
        const auto* info = static_cast<RendererInfo*>(*it);
        if (info->streamInfo && !(info->streamInfo->flags & STREAM_INFO::kStreamDone))
            return false;
        // An event's time is its packet's less the stream's preroll, which the renderer still
        // holds: the last packet plays that much later.
        if (info->lastEventTime >= 0)
            last = std::max(last, info->lastEventTime + static_cast<int32_t>(
                                      info->streamInfo ? info->streamInfo->bufferingState.minBufferingMs : 0));
    }
    // If no renderer had an event, there is nothing to wait for.
    return last < 0 || m_pPlayer->CurrentPlayTime() >= static_cast<uint32_t>(last);
}

// In rebuffer status 2, finished streams do not count as the end until each renderer has reached
// its end time. In the other states there is nothing to wait for.
bool SourceInfo::IsRebufferDone() const
{
    if (!m_pSource || m_pSource->GetRebufferStatus() != 2)
        return true;
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
        if (!(static_cast<RendererInfo*>(*it)->secondFlags & RendererInfo::kEndTimeReached))
            return false;
    }
    return true;
}

// Streams that may stop at any time are passed over as well, so two of them do not wait for each
// other.
bool SourceInfo::AllOtherStreamsHaveEnded(STREAM_INFO* pStreamInfo)
{
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
        STREAM_INFO* other = static_cast<RendererInfo*>(*it)->streamInfo;
        if (other && other != pStreamInfo &&
            !(other->flags & (STREAM_INFO::kStreamDone | STREAM_INFO::kCanBeStoppedAnyTime)))
            return false;
    }
    return true;
}

// A renderer leaves the begin list when it begins, so one outside the list is enough. An empty map
// gives false.
bool SourceInfo::HasSourceRenderingBegun()
{
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it) {
        if (!(static_cast<RendererInfo*>(*it)->firstFlags & RendererInfo::kInBeginList))
            return true;
    }
    return false;
}

// Gives the start time of a live source, which is the packet's own time unless the URL has a
// "wallclock" option. Sources that name the same clock share the earliest start among them, so
// they play in step.
uint32_t SourceInfo::CalculateLiveStartTime(IQZPacket* pPacket)
{
    const uint32_t time = pPacket ? pPacket->GetTime() : 0;
    CQZURL* url = m_pSource ? m_pSource->GetURLObject() : nullptr;
    IQZValues* options = url ? url->GetOptions() : nullptr;
    const std::string name = PropertyText(options, "wallclock");
    QZReleaseAndNull(options);
    CQZMapStringToOb* clocks = m_pPlayer ? m_pPlayer->GetWallClockMap() : nullptr;
    if (name.empty() || !clocks)
        return time;

    m_wallClockName = name.c_str();
    void* found = nullptr;
    SharedWallClock* clock = nullptr;
    uint32_t result = time;
    if (clocks->Lookup(name.c_str(), found) && found) {
        clock = static_cast<SharedWallClock*>(found);
        // With the clock at 5000 and a packet at 4800, the clock goes back to 4800 and the sources
        // already using it are told, because they had lined up with the later time.
        if (SignedBefore(time, clock->startTime)) {
            clock->startTime = time;
            for (CQZSimpleList::Position pos = clock->users.GetHeadPosition(); pos; pos = pos->next)
                static_cast<SourceInfo*>(pos->item)->ResetStartTime(time);
        }
        result = clock->startTime;
    } else {
        clock = new SharedWallClock(name.c_str(), time, clocks);
    }
    // An entry that changes clocks leaves the old one's user list first, so that clock no longer
    // calls ResetStartTime on it.
    if (m_pWallClock != clock) {
        if (m_pWallClock)
            m_pWallClock->RemoveUser(this);
        m_pWallClock = clock;
    }
    clock->AddUser(this);
    return result;
}

// Moves the entry to an earlier shared start; a time that is the same or later changes nothing.
void SourceInfo::ResetStartTime(uint32_t ulTime)
{
    const uint32_t start = m_ulLiveStartTime;
    if (!SignedBefore(ulTime, start))
        return;
    m_ulLiveStartTime = ulTime;
    if (HasSourceRenderingBegun()) {
        if (m_pSource)
            m_pSource->UpdateDelay(m_pSource->m_ulDelay + start - ulTime);
        return;
    }
    // Before rendering begins it is enough to correct the start time in the records.
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End(); ++it)
        static_cast<RendererInfo*>(*it)->liveStartTime = ulTime;
}
