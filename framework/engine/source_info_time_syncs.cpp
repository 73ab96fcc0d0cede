// Time syncs of a source entry's renderers: from each renderer's own callback at its
// granularity, aligned to multiples of it, and from the player's time syncs.
#include "framework/engine/qz_source.h"
#include "framework/engine/source_info.h"
#include "framework/engine/stream_records.h"
#include "framework/engine/time_sync_callback.h"
#include "framework/runtime/qz_ticks.h"

// Entry point for a renderer's own callback. There is no caller to take a failure, so it goes to
// the player's report.
void SourceInfo::TimeSyncCallback(SourceInfo* pEntry, RendererInfo* pInfo)
{
    const QZRESULT res = pEntry->OnTimeSync(pInfo, false);
    if (QZ_FAILED(res) && pEntry->m_pPlayer)
        pEntry->m_pPlayer->Report(3, res, 0, nullptr, nullptr);
}

QZRESULT SourceInfo::OnTimeSync(RendererInfo* pInfo, bool bFromPlayer)
{
    // A sync arriving while this entry is busy, for example from within a renderer's call, is
    // dropped with QZR_OK.
    if (m_ulState & STATE_BUSY)
        return QZR_OK;
    EnterBusy();
    // The work sits in its own method so that none of its many early returns can skip LeaveBusy.
    const QZRESULT res = TimeSyncLocked(pInfo, bFromPlayer);
    LeaveBusy();
    return res;
}

QZRESULT SourceInfo::TimeSyncLocked(RendererInfo* pInfo, bool bFromPlayer)
{
    if (!m_pSource || !m_pPlayer || (m_pSource->GetSourceState() & QZSource::STATE_PAUSED) || !m_pPlayer->IsPlaying())
        return QZR_OK;
    if (!m_pPlayer->IsPlayerInitialized())
        return QZR_NOT_INITIALIZED;

    const uint32_t now = m_pPlayer->TakeAudioPlayerTime();
    QZRESULT res = QZR_OK;
    // Only a renderer's own callback processes events here; a sync that came from the player does
    // not.
    if (!bFromPlayer)
        res = m_pPlayer->ProcessCurrentEvents(GetTickCount(), false, false);

    STREAM_INFO* streamInfo = pInfo->streamInfo;
    const bool live = m_pSource->IsLive();
    if ((m_pSource->GetSourceState() & QZSource::STATE_LIVE_END_FIXED) && pInfo->endTime < now) {
        // The done flag keeps the event list from being reset again on later syncs, while
        // CheckIfDone runs each time.
        if (streamInfo && !(streamInfo->flags & STREAM_INFO::kStreamDone)) {
            streamInfo->flags |= STREAM_INFO::kStreamDone | STREAM_INFO::kFilled;
            streamInfo->ResetPostEndTimeEventList();
        }
        CheckIfDone();
        return res;
    }

    res = m_pSource->OnTimeSync(now);
    const int32_t velocity = m_pPlayer->GetVelocity();
    const bool firstDue = (pInfo->firstFlags & RendererInfo::kFirstTimeSyncDue) != 0;
    // The comparison turns round with the playing direction; an unchanged time counts as moved
    // either way.
    const bool moved = velocity >= 0 ? pInfo->lastTimeSyncTime <= now : pInfo->lastTimeSyncTime >= now;
    if (firstDue || moved) {
        uint32_t time = now;
        if (live) {
            pInfo->firstFlags &= ~RendererInfo::kNoAlignmentAtLiveResume;
            time += static_cast<uint32_t>(pInfo->beginOffset);
        }
        // A renderer not marked for interrupt time is called again as soon as possible. Returning
        // before lastTimeSyncTime is set leaves the sync due.
        if (m_pPlayer->AtInterruptTime() && !(pInfo->secondFlags & RendererInfo::kInterruptSafe)) {
            if (pInfo->timeSyncCallback && m_pScheduler)
                pInfo->timeSyncCallback->ScheduleRelative(m_pScheduler, 0);
            return res;
        }
        if (!IsPersistent() && !live && time > pInfo->endTime)
            time = pInfo->endTime;
        if (pInfo->renderer) {
            const QZRESULT synced = pInfo->renderer->OnTimeSync(time);
            if (QZ_FAILED(synced)) {
                if (synced == QZR_OUTOFMEMORY)
                    m_pPlayer->Report(3, synced, 0, nullptr, nullptr);
                return synced;
            }
        }
        // Syncing while the peer stands by means this entry has taken over, so the peer is now
        // prepared for the repetition after this one.
        if (!m_pPlayer->AtInterruptTime() && m_pPeer && (m_pPeer->m_unRepeatBits & REPEAT_PEER_STANDING_BY))
            HandOverRepeat();
        if (time >= pInfo->endTime && (pInfo->secondFlags & RendererInfo::kEndOfPacketsSent))
            pInfo->secondFlags |= RendererInfo::kEndTimeReached;
        // Asked again because the renderer's call may have stopped the streams; nothing more is
        // scheduled then.
        if (m_pPlayer->AreStreamsStopped())
            return res;
        pInfo->lastTimeSyncTime = now;
    }

    if (!live && (pInfo->secondFlags & RendererInfo::kEndTimeReached) &&
        !(IsPersistent() && !(m_ulState & STATE_COUNTED_ACTIVE)))
        return res;
    // Away from normal speed no callback is armed; the player's time syncs drive the renderer,
    // since OnTimeSync(uint32_t) drops its due-time check at such speeds.
    if (velocity != 100) {
        pInfo->firstFlags &= ~RendererInfo::kFirstTimeSyncDue;
        return res;
    }
    ScheduleNextTimeSync(pInfo, now);
    return res;
}

// Moves the due time on by one granularity when it is less than that far ahead. With granularity
// 100, a due time of 1000 and now 950, the next is 1100, in 150.
void SourceInfo::ScheduleNextTimeSync(RendererInfo* pInfo, uint32_t ulNow)
{
    const uint32_t granularity = pInfo->timeSyncGranularity;
    uint32_t next = pInfo->nextTimeSyncTime;
    if (next < ulNow + granularity)
        next += granularity;
    if ((pInfo->firstFlags & RendererInfo::kFirstTimeSyncDue) || next < pInfo->lastTimeSyncTime) {
        pInfo->firstFlags &= ~RendererInfo::kFirstTimeSyncDue;
        next = pInfo->lastTimeSyncTime + granularity;
        // A first sync, or a due time behind the last sync, is realigned: last sync 1234 with
        // granularity 100 gives 1334, rounded down to 1300. A granularity of 0 must not reach the
        // modulo.
        if (granularity)
            next -= next % granularity;
    }
    // Shortens the last step so that a sync falls exactly on the end time.
    if (pInfo->endTime < next && (m_ulState & STATE_COUNTED_ACTIVE) && !IsPersistent() && !m_pSource->IsLive())
        next = pInfo->endTime;
    pInfo->nextTimeSyncTime = next;
    if (pInfo->timeSyncCallback && m_pScheduler && !pInfo->timeSyncCallback->IsPending())
        pInfo->timeSyncCallback->ScheduleRelative(m_pScheduler, next > ulNow ? next - ulNow : 0);
}

// The player's path: visits each renderer that is due and stops at the first result other than
// QZR_OK.
QZRESULT SourceInfo::OnTimeSync(uint32_t ulTime)
{
    if (!m_pSource || !m_pPlayer)
        return QZR_OK;
    QZRESULT res = QZR_OK;
    const bool normalSpeed = m_pPlayer->GetVelocity() == 100;
    for (auto it = m_pRendererMap->Begin(); it != m_pRendererMap->End() && res == QZR_OK; ++it) {
        auto* info = static_cast<RendererInfo*>(*it);
        if (info->firstFlags & RendererInfo::kInBeginList)
            continue;
        // At normal speed a renderer due within 60 is served early: at 1000, one due at 1060 is
        // synced and one due at 1061 waits.
        if (normalSpeed && info->nextTimeSyncTime > ulTime + 60)
            continue;
        if (m_pSource->IsLive() || info->endTime >= ulTime || m_pSource->HasSubordinateLifetimeStream() ||
            !(info->secondFlags & RendererInfo::kEndTimeReached) || (IsPersistent() && !(m_ulState & STATE_COUNTED_ACTIVE))) {
            // Cancelled first because this sync replaces the pending one, and ScheduleNextTimeSync
            // arms only a callback that is not pending.
            if (info->timeSyncCallback && m_pScheduler)
                info->timeSyncCallback->Cancel(m_pScheduler);
            res = OnTimeSync(info, true);
            if (m_pPlayer->AreStreamsStopped())
                break;
        }
    }
    return res;
}
