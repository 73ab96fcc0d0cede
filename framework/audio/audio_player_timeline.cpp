// The audio player's timeline: the device clock since the last resume plus the time sought to,
// mapped through one stream and never backwards between seeks; without audio or at another
// velocity a fake timeline on scheduler ticks (or a clock source); velocity scaling.
#include <cstdint>

#include "framework/audio/audio_player.h"
#include "framework/audio/audio_session.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_ticks.h"

namespace {

int32_t TimelineDiff(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b);
}

} // namespace

void QZAudioPlayer::AdvanceFakeTime()
{
    uint32_t now = GetTickCount();
    if (m_pActiveClock) {
        m_pActiveClock->GetClockTime(now);
        m_ulFakeTime = now;
    } else {
        m_ulFakeTime += now - m_ulLastTick;
    }
    m_ulLastTick = now;
}

uint32_t QZAudioPlayer::GetCurrentPlayBackTime()
{
    if (m_state != E_PLAYER_PLAYING)
        return m_ulCurrentTime;
    if (m_bHasAudio && m_lVelocity == 100 && m_pSession) {
        m_ulCurrentTime = m_pSession->GetCurrentPlayBackTime() - m_ulSessionTimeAtResume + m_ulSeekBase;
        QZLog_Set_FileAndLine("qzaudply", __LINE__);
        QZLog2(0x41444556, "CQZAudioPlayer[%p]::GetCurrentPlayBackTime() %i = (%i - %i) + %i", static_cast<void*>(this),
               static_cast<int>(m_ulCurrentTime), static_cast<int>(m_pSession->GetCurrentPlayBackTime()),
               static_cast<int>(m_ulSessionTimeAtResume), static_cast<int>(m_ulSeekBase));
    } else {
        AdvanceFakeTime();
        m_ulCurrentTime = m_ulFakeTime;
    }
    m_ulLastSyncTime = m_ulCurrentTime;
    AdjustTimelineForMappedStreams();
    m_ulLastReturned = ScaleForVelocity(m_ulCurrentTime);
    return m_ulLastReturned;
}

QZRESULT QZAudioPlayer::OnTimeSync(uint32_t ulTime)
{
    if (m_bHasAudio && m_lVelocity == 100 && m_pSession)
        ulTime = m_pSession->GetCurrentPlayBackTime() + m_ulSeekBase - m_ulSessionTimeAtResume;
    m_ulLastSyncTime = m_ulCurrentTime = ulTime;
    AdjustTimelineForMappedStreams();
    m_ulLastReturned = ScaleForVelocity(m_ulCurrentTime);
    return m_pResponse ? m_pResponse->OnTimeSync(m_ulLastReturned) : QZR_OK;
}

uint32_t QZAudioPlayer::ScaleForVelocity(uint32_t ulTime)
{
    if (m_lVelocity == 100 || m_pActiveClock)
        return ulTime;
    const uint32_t elapsed = ulTime - m_ulAnchor;
    int32_t step = static_cast<int32_t>(static_cast<int32_t>(elapsed * static_cast<uint32_t>(m_lVelocity)) / 100);
    // Backward play stops at 0.
    if (m_lVelocity < 0 && m_ulScaledBase < static_cast<uint32_t>(-step))
        step = -static_cast<int32_t>(m_ulScaledBase);
    const uint32_t scaled = m_ulScaledBase + static_cast<uint32_t>(step);
    if (elapsed > 60000) {
        m_ulScaledBase = scaled;
        m_ulAnchor = ulTime;
    }
    return scaled;
}

QZAudioStream* QZAudioPlayer::GetProperFudgeMap()
{
    QZAudioStream* choice = nullptr;
    for (QZAudioStream* s : m_streams) {
        if (!choice) {
            choice = s;
            continue;
        }
        const bool sPlaying = s->GetStreamState() == E_PLAYER_PLAYING;
        const bool cPlaying = choice->GetStreamState() == E_PLAYER_PLAYING;
        if (sPlaying != cPlaying) {
            choice = sPlaying ? s : choice;
        } else if (s->IsAudible() != choice->IsAudible()) {
            choice = s->IsAudible() ? s : choice;
        } else if (s->IsAuvelaStream() != choice->IsAuvelaStream()) {
            choice = s->IsAuvelaStream() ? s : choice;
        } else if (s == m_pMappingStream) {
            choice = s;
        }
    }
    m_bMappingChanged = choice != m_pMappingStream;
    m_pMappingStream = choice;
    return choice;
}

void QZAudioPlayer::AdjustTimelineForMappedStreams()
{
    const uint32_t raw = m_ulCurrentTime;
    QZAudioStream* stream = GetProperFudgeMap();
    uint32_t mapped = 0;
    const double played = m_pSession ? m_pSession->NumberOfBytesPlayed() : 0;
    if (stream && QZ_SUCCEEDED(stream->ConvertCurrentTime(played, m_ulCurrentTime, mapped))) {
        if (m_bHaveLast && !m_bMappingChanged && TimelineDiff(mapped, m_ulLastReported) <= 0 &&
            TimelineDiff(raw, m_ulRawAtReport) >= 101) {
            // The mapping has not moved for a while: go on with the raw time.
            m_ulCurrentTime = m_ulLastReported + (raw - m_ulRawAtReport);
            m_ulRawAtReport = raw;
        } else {
            m_lAdjustedDifference = TimelineDiff(m_ulCurrentTime, mapped) <= 0 ? TimelineDiff(mapped, m_ulCurrentTime) : 0;
            m_ulCurrentTime = mapped;
        }
    }
    if (!m_bHaveLast) {
        m_ulLastReported = m_ulCurrentTime;
        m_ulRawAtReport = raw;
        m_bHaveLast = true;
    } else if (TimelineDiff(m_ulCurrentTime, m_ulLastReported) > 0) {
        m_ulLastReported = m_ulCurrentTime;
        m_ulRawAtReport = raw;
    } else {
        m_ulCurrentTime = m_ulLastReported;
    }
}

void QZAudioPlayer::ScheduleTick()
{
    m_due.tv_usec += static_cast<int32_t>(m_ulGranularity * 1000);
    m_due.tv_sec += m_due.tv_usec / 1000000;
    m_due.tv_usec %= 1000000;
    if (m_pScheduler)
        m_ulCallbackHandle = m_pScheduler->AbsoluteEnter(this, m_due);
}

QZRESULT QZAudioPlayer::ResumeFakeTimeline()
{
    if (!m_pScheduler)
        return QZR_OK;
    CancelFakeTimeline();
    m_due = m_pScheduler->GetCurrentSchedulerTime();
    m_ulFakeTime = m_ulCurrentTime;
    if (m_pActiveClock) {
        m_pActiveClock->GetClockTime(m_ulLastTick);
        m_pActiveClock->StartClock();
    } else {
        m_ulLastTick = GetTickCount();
    }
    ScheduleTick();
    return QZR_OK;
}

QZRESULT QZAudioPlayer::Func()
{
    m_ulCallbackHandle = 0;
    AdvanceFakeTime();
    const QZRESULT r = OnTimeSync(m_ulFakeTime);
    // Due times step by one granularity from the first: a late tick leaves the schedule alone.
    if (m_bSetup && m_state == E_PLAYER_PLAYING && m_ulCallbackHandle == 0)
        ScheduleTick();
    return r;
}

void QZAudioPlayer::CancelFakeTimeline()
{
    if (m_ulCallbackHandle && m_pScheduler)
        m_pScheduler->Remove(m_ulCallbackHandle);
    m_ulCallbackHandle = 0;
}

QZRESULT QZAudioPlayer::QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps)
{
    pCaps = nullptr;
    return QZR_NOTIMPL;
}

QZRESULT QZAudioPlayer::SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool)
{
    if (lVelocity == m_lVelocity && bKeyFrameMode == m_bKeyFrameMode)
        return QZR_OK;
    m_ulAnchor = m_ulCurrentTime;
    m_ulScaledBase = m_ulLastReturned;
    m_lVelocity = lVelocity;
    m_bKeyFrameMode = bKeyFrameMode;
    return QZR_OK;
}

QZRESULT QZAudioPlayer::SetKeyFrameMode(bool bKeyFrameMode)
{
    m_bKeyFrameMode = bKeyFrameMode;
    return QZR_OK;
}

QZRESULT QZAudioPlayer::CloseVelocityControl()
{
    m_lVelocity = 100;
    return QZR_OK;
}

QZRESULT QZAudioPlayer::ActivateClockSource(IQZClockSource* pSource)
{
    const QZRESULT r = pSource->ActivateClock(GetCurrentPlayBackTime());
    if (QZ_FAILED(r))
        return r;
    pSource->AddRef();
    m_pActiveClock = pSource;
    if (m_state == E_PLAYER_PLAYING)
        m_pActiveClock->StartClock();
    return QZR_OK;
}

QZRESULT QZAudioPlayer::RegisterClockSource(IQZClockSource* pSource)
{
    if (!pSource)
        return QZR_FAIL;
    if (m_bHasAudio || m_pActiveClock) {
        pSource->AddRef();
        m_clockQueue.push_back(pSource);
        return QZR_OK;
    }
    return ActivateClockSource(pSource);
}

QZRESULT QZAudioPlayer::UnregisterClockSource(IQZClockSource* pSource)
{
    if (!pSource)
        return QZR_FAIL;
    if (pSource == m_pActiveClock) {
        m_pActiveClock->DeactivateClock();
        QZReleaseAndNull(m_pActiveClock);
        return InstallAnyInactiveClockSource();
    }
    for (auto it = m_clockQueue.begin(); it != m_clockQueue.end(); ++it) {
        if (*it == pSource) {
            m_clockQueue.erase(it);
            pSource->Release();
            break;
        }
    }
    return QZR_OK;
}

QZRESULT QZAudioPlayer::InstallAnyInactiveClockSource()
{
    if (m_bHasAudio || m_clockQueue.empty())
        return QZR_OK;
    IQZClockSource* source = m_clockQueue.front();
    m_clockQueue.pop_front();
    if (!source)
        return QZR_FAIL;
    const QZRESULT r = ActivateClockSource(source);
    source->Release();
    return r;
}

void QZAudioPlayer::RequeueActiveClock()
{
    if (!m_pActiveClock)
        return;
    m_pActiveClock->DeactivateClock();
    m_clockQueue.push_front(m_pActiveClock);
    m_pActiveClock = nullptr;
}
