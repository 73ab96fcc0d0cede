// Clip times of a source (start, end, delay, duration limit) applied to its streams, the
// conversion of packet times into event times, and resuming a source held back by its delay.
#include "framework/engine/qz_buffering_state.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/source_info.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/qz_url.h"

namespace {

// a - b, or 0 when b is larger.
uint32_t SubtractOrZero(uint32_t a, uint32_t b)
{
    return a > b ? a - b : 0;
}

} // namespace

QZRESULT QZSource::SetPlayTimes(uint32_t ulStart, uint32_t ulEnd, uint32_t ulDelay, uint32_t ulDuration)
{
    m_ulStartTime = ulStart;
    m_ulEndTime = ulEnd;
    m_ulDelay = ulDelay;
    m_ulDurationLimit = ulDuration;
    if (ulEnd)
        m_ulSourceState |= STATE_END_TIME_GIVEN;
    else
        m_ulSourceState &= ~STATE_END_TIME_GIVEN;
    return QZR_OK;
}

QZRESULT QZSource::UpdatePlayTimes(IQZValues* pValues)
{
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t delay = 0;
    uint32_t duration = 0;
    if (pValues) {
        pValues->GetPropertyULONG32("Start", start);
        pValues->GetPropertyULONG32("End", end);
        pValues->GetPropertyULONG32("Delay", delay);
        pValues->GetPropertyULONG32("Duration", duration);
    }
    if (start == m_ulStartTime && end == m_ulEndTime && delay == m_ulDelay && duration == m_ulDurationLimit)
        return QZR_OK;
    SetPlayTimes(start, end, delay, duration);
    return AdjustClipTime(false);
}

QZRESULT QZSource::AdjustClipTime(bool bDelayChangedWhilePaused)
{
    const uint32_t entryDuration = m_ulDuration;

    if (m_ulSourceState & STATE_DELAY_ONLY) {
        if (m_ulDelay) {
            m_ulSavedDelay = m_ulDelay;
            m_ulSourceState |= STATE_HELD_BY_DELAY;
            AdjustClipBandwidthStats(false);
            DoPause();
        }
        m_ulEndTime = 0;
        m_ulSourceState &= ~STATE_END_TIME_GIVEN;
        m_ulSourceState |= STATE_CLIP_TIMES_APPLIED;
        return QZR_OK;
    }

    const bool live = (m_ulSourceState & STATE_LIVE) != 0;
    if (live) {
        m_ulStartTime = 0;
        if (!(m_ulSourceState & STATE_LIVE_END_FIXED))
            m_ulEndTime = 0;
    }

    bool streamGotEndTime = false;
    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it) {
        auto* record = static_cast<STREAM_INFO*>(*it);
        IQZValues* header = record->header;
        if (!header)
            continue;
        uint32_t streamEnd = 0;
        const bool present = QZ_SUCCEEDED(header->GetPropertyULONG32("EndTime", streamEnd));
        if (!(m_ulSourceState & STATE_END_TIME_GIVEN)) {
            if (present) {
                if (streamEnd > m_ulEndTime)
                    m_ulEndTime = streamEnd;
                record->flags |= STREAM_INFO::kEndTimeSet;
            }
        } else {
            streamEnd = m_ulEndTime;
            record->flags |= STREAM_INFO::kEndTimeSet;
        }
        if (streamEnd && !live) {
            header->SetPropertyULONG32("TrackEndTime", streamEnd);
            streamGotEndTime = true;
        }
    }

    if (m_pSourceInfo && m_pSourceInfo->m_ulMaxDuration) {
        const uint32_t limit = m_ulDurationLimit ? m_ulDurationLimit : m_ulDuration;
        if (limit && limit > m_pSourceInfo->m_ulMaxDuration)
            m_ulDurationLimit = m_pSourceInfo->m_ulMaxDuration;
    }

    if (!streamGotEndTime && !live)
        m_ulEndTime = m_ulDuration;
    if (m_ulEndTime < m_ulDuration || (m_ulSourceState & STATE_LIVE_END_FIXED))
        m_ulDuration = m_ulEndTime;

    if (m_ulDelay) {
        m_ulDuration += m_ulDelay;
        if (!IsPersistentSource() && PlayerTime() < SubtractOrZero(m_ulDelay, m_ulMaxPreroll + 2000)) {
            m_ulSourceState |= STATE_HELD_BY_DELAY;
            AdjustClipBandwidthStats(false);
            DoPause();
        }
    }

    if (m_ulStartTime)
        m_ulDuration = SubtractOrZero(m_ulDuration, m_ulStartTime);

    uint32_t length = 0;
    if (bDelayChangedWhilePaused) {
        m_ulDuration += m_ulDelay - m_ulOriginalDelay;
        length = m_ulClipDuration;
    }

    const uint32_t limitOrLength = m_ulDurationLimit ? m_ulDurationLimit : length;
    if (limitOrLength) {
        m_ulDuration = m_ulDelay + limitOrLength;
        if (m_ulDurationLimit && !live && !streamGotEndTime)
            m_ulEndTime = m_ulStartTime + m_ulDurationLimit;
        if (live && !(m_ulSourceState & STATE_LIVE_END_FIXED)) {
            m_ulSourceState |= STATE_LIVE_END_FIXED;
            m_ulEndTime = m_ulStartTime + limitOrLength;
        } else if (m_ulStartTime + limitOrLength < m_ulEndTime) {
            m_ulEndTime = m_ulStartTime + limitOrLength;
        }
    }

    m_ulClipDuration = SubtractOrZero(m_ulDuration, m_ulDelay);

    if (m_pURL && m_pURL->GetProtocol() == QZ_PROTOCOL_RTSP &&
        (m_bEndTimeChangedPending || m_ulEndTime != m_ulPreviousEndTime) && !(m_ulSourceState & STATE_NOT_RESUMED))
        m_ulSourceFlags1 |= FLAGS1_CLIP_TIMES_CHANGED;
    m_ulPreviousEndTime = m_ulEndTime;
    m_bEndTimeChangedPending = false;

    QZRESULT res = QZR_OK;
    if ((m_ulSourceState & STATE_NOT_RESUMED) && (m_ulStartTime || (m_pSourceInfo && m_pSourceInfo->m_bCatchUp)))
        res = DoSeek(0);

    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it) {
        auto* record = static_cast<STREAM_INFO*>(*it);
        IQZValues* header = record->header;
        if (!header)
            continue;
        if (m_ulStartTime)
            header->SetPropertyULONG32("TrackStartTime", m_ulStartTime);
        if (m_ulEndTime && !live) {
            uint32_t trackEnd = 0;
            if (QZ_FAILED(header->GetPropertyULONG32("TrackEndTime", trackEnd)) || trackEnd > m_ulEndTime)
                header->SetPropertyULONG32("TrackEndTime", m_ulEndTime);
        }
        if (m_ulDuration != entryDuration) {
            record->durationEnd = m_ulDuration;
            header->SetPropertyULONG32("Duration", m_ulDuration);
        }
        if (m_ulDelay)
            header->SetPropertyULONG32("Delay", m_ulDelay);
    }

    m_ulSourceState |= STATE_CLIP_TIMES_APPLIED;
    return res;
}

QZRESULT QZSource::UpdateDelay(uint32_t ulDelay)
{
    m_ulDelay = ulDelay;
    const QZRESULT res = AdjustClipTime((m_ulSourceState & STATE_PAUSED) != 0);
    if (m_pSourceInfo)
        m_pSourceInfo->UpdateDelay(ulDelay);
    return res;
}

QZRESULT QZSource::UpdateDuration(uint32_t ulDuration)
{
    SourceInfo* primary = m_pSourceInfo ? m_pSourceInfo->PrimaryEntry() : nullptr;
    if (primary && primary->HasRepeatList() && ulDuration >= m_ulDuration - m_ulDelay) {
        m_pSourceInfo->m_ulEndTime = ulDuration + m_ulDelay;
        if (m_pSourceInfo->m_pPeer)
            m_pSourceInfo->m_pPeer->m_ulEndTime = m_pSourceInfo->m_ulEndTime;
        return QZR_OK;
    }
    m_ulDurationLimit = ulDuration;
    m_ulClipDuration = ulDuration;
    const QZRESULT res = AdjustClipTime(false);
    if (m_pSourceInfo)
        m_pSourceInfo->UpdateDuration(m_ulDuration);
    return res;
}

uint32_t QZSource::CalcEventTime(STREAM_INFO* pStreamInfo, uint32_t ulPacketTime, bool bAdjustLive, int32_t lVelocity)
{
    uint32_t t = ulPacketTime > m_ulStartTime ? m_ulDelay + (ulPacketTime - m_ulStartTime) : m_ulDelay;
    // A live offset above t gives 0 rather than a time wrapped about 49 days ahead.
    if (bAdjustLive && (m_ulSourceState & (STATE_LIVE | STATE_LIVE_END_FIXED)))
        t = SubtractOrZero(t, m_ulLiveOffset);
    const uint32_t b = pStreamInfo ? pStreamInfo->bufferingState.minBufferingMs : 0;
    if (lVelocity < 0)
        return t + b;
    return SubtractOrZero(t, b);
}

bool QZSource::IsPassedResumeTime(uint32_t ulTime)
{
    return PlayerTime() >= SubtractOrZero(m_ulDelay, m_ulMaxPreroll + ulTime);
}

bool QZSource::TryResume()
{
    bool result = false;
    const bool prefetching = (m_ulSourceState & STATE_PREFETCHING) != 0;
    if (IsPersistentSource()) {
        m_ulSourceState &= ~STATE_HELD_BY_DELAY;
        result = true;
    } else if ((m_ulSourceState & STATE_PAUSED) && (m_ulSourceState & STATE_HELD_BY_DELAY) && m_pPlayer) {
        if (m_pPlayer->CanBeStarted(this, m_pSourceInfo, (m_ulSourceState & STATE_PART_OF_NEXT_GROUP) != 0)) {
            if (IsPassedResumeTime(2000)) {
                result = true;
                m_ulSourceState &= ~STATE_HELD_BY_DELAY;
            }
            if (!(m_ulSourceState & STATE_FIRST_TRY_RESUME_DONE)) {
                m_ulSourceState |= STATE_FIRST_TRY_RESUME_DONE;
                result = true;
            }
        } else {
            result = prefetching;
        }
    } else {
        result = prefetching;
    }
    if (!result)
        return false;
    if (CanBeResumed()) {
        if (m_pSourceInfo)
            m_pSourceInfo->Register();
        m_ulSourceState |= STATE_RESUME_REGISTERED;
    }
    return result;
}
