// The audio player's timeline: the device clock since the last resume plus the time sought to,
// mapped through one stream and never backwards between seeks; without audio or at another
// velocity a fake timeline on scheduler ticks (or a clock source); velocity scaling.
#include <cstdint>

#include "framework/audio/audio_player.h"
#include "framework/audio/audio_session.h"
#include "framework/runtime/qz_log.h"

namespace {

// Subtracting unsigned and reading the result as signed keeps the order right when the 32-bit time
// wraps: 5 against 0xFFFFFFFB gives 10. This holds while the two times are less than 2^31 ms
// apart.
int32_t TimelineDiff(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b);
}

} // namespace

uint32_t QZAudioPlayer::GetCurrentPlayBackTime()
{
    // Outside playback the stored time is returned as it stands, so neither the mapping nor the
    // last report moves.
    if (m_state != E_PLAYER_PLAYING)
        return m_ulCurrentTime;
    if (m_bHasAudio && m_clock.Velocity() == 100 && m_pSession) {
        // With the session at 1090, 1000 at the resume and a seek to 3000, this gives 3090.
        m_ulCurrentTime = m_pSession->GetCurrentPlayBackTime() - m_ulSessionTimeAtResume + m_ulSeekBase;
        QZLog_Set_FileAndLine("qzaudply", __LINE__);
        QZLog2(0x41444556, "CQZAudioPlayer[%p]::GetCurrentPlayBackTime() %i = (%i - %i) + %i", static_cast<void*>(this),
               static_cast<int>(m_ulCurrentTime), static_cast<int>(m_pSession->GetCurrentPlayBackTime()),
               static_cast<int>(m_ulSessionTimeAtResume), static_cast<int>(m_ulSeekBase));
    } else {
        m_clock.AdvanceFakeTime();
        m_ulCurrentTime = m_clock.FakeTime();
    }
    // Keeps the unmapped time; the next call may overwrite m_ulCurrentTime with a mapped or held
    // one.
    m_ulLastSyncTime = m_ulCurrentTime;
    AdjustTimelineForMappedStreams();
    return m_clock.Return(m_ulCurrentTime);
}

QZRESULT QZAudioPlayer::OnTimeSync(uint32_t ulTime)
{
    // With audio at normal velocity the session's clock replaces the time passed in; otherwise the
    // caller's value stands, as with the fake time from Func().
    if (m_bHasAudio && m_clock.Velocity() == 100 && m_pSession)
        ulTime = m_pSession->GetCurrentPlayBackTime() + m_ulSeekBase - m_ulSessionTimeAtResume;
    m_ulLastSyncTime = m_ulCurrentTime = ulTime;
    AdjustTimelineForMappedStreams();
    const uint32_t ulReturned = m_clock.Return(m_ulCurrentTime);
    return m_pResponse ? m_pResponse->OnTimeSync(ulReturned) : QZR_OK;
}

// One pass compares each stream with the best so far, and the first criterion on which they differ
// decides. On a full tie the earlier stream stays unless the later one is already mapping, which
// avoids needless switches. An empty list gives null.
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
    // Compared before the old mapping stream is overwritten. The flag describes this call alone,
    // and keeps a switch to another stream from being taken for a stalled mapping.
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
        // If 5300 was last reported at raw time 475 and the mapping still gives 5300, raw 575
        // holds it, while raw 576 gives 5300 + 101 = 5401.
        if (m_bHaveLast && !m_bMappingChanged && TimelineDiff(mapped, m_ulLastReported) <= 0 &&
            TimelineDiff(raw, m_ulRawAtReport) >= 101) {
            // The mapping has not moved for a while: go on with the raw time.
            m_ulCurrentTime = m_ulLastReported + (raw - m_ulRawAtReport);
            m_ulRawAtReport = raw;
        } else {
            // Must precede the overwrite below: raw 200 mapped to 5049 stores 4849, and a mapping
            // behind the raw time stores 0.
            m_lAdjustedDifference = TimelineDiff(m_ulCurrentTime, mapped) <= 0 ? TimelineDiff(mapped, m_ulCurrentTime) : 0;
            m_ulCurrentTime = mapped;
        }
    }
    // With no earlier report to compare against, any time is accepted, even a lower one.
    if (!m_bHaveLast) {
        m_ulLastReported = m_ulCurrentTime;
        m_ulRawAtReport = raw;
        m_bHaveLast = true;
    } else if (TimelineDiff(m_ulCurrentTime, m_ulLastReported) > 0) {
        m_ulLastReported = m_ulCurrentTime;
        m_ulRawAtReport = raw;
    } else {
        // m_ulRawAtReport stays put here, so the length of a hold counts from the last advance.
        m_ulCurrentTime = m_ulLastReported;
    }
}

void QZAudioPlayer::ScheduleTick()
{
    // Microseconds carry into seconds: with a granularity of 50, 980000 becomes 1030000, then one
    // more second and 30000.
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
    // Drops a pending tick first, so that a repeated resume does not leave two callbacks running.
    CancelFakeTimeline();
    m_due = m_pScheduler->GetCurrentSchedulerTime();
    m_clock.StartFakeTimeline(m_ulCurrentTime);
    ScheduleTick();
    return QZR_OK;
}

QZRESULT QZAudioPlayer::Func()
{
    // This callback has already fired, so its handle is cleared before the response runs. If the
    // response restarts the timeline, the handle is set again and the check below does not
    // schedule a second tick.
    m_ulCallbackHandle = 0;
    m_clock.AdvanceFakeTime();
    const QZRESULT r = OnTimeSync(m_clock.FakeTime());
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
    return m_clock.SetVelocity(lVelocity, bKeyFrameMode, m_ulCurrentTime);
}

QZRESULT QZAudioPlayer::SetKeyFrameMode(bool bKeyFrameMode)
{
    return m_clock.SetKeyFrameMode(bKeyFrameMode);
}

QZRESULT QZAudioPlayer::CloseVelocityControl()
{
    return m_clock.CloseVelocityControl();
}

QZVelocityClock::CurrentTime QZAudioPlayer::CurrentTimeGetter()
{
    // The callable holds a bare pointer to the player, so it must not be called once the player is
    // gone. Calling it also updates the mapping and the last report during playback.
    return [this] { return GetCurrentPlayBackTime(); };
}

QZRESULT QZAudioPlayer::RegisterClockSource(IQZClockSource* pSource)
{
    return m_clock.RegisterClockSource(pSource, m_bHasAudio, m_state == E_PLAYER_PLAYING, CurrentTimeGetter());
}

QZRESULT QZAudioPlayer::UnregisterClockSource(IQZClockSource* pSource)
{
    return m_clock.UnregisterClockSource(pSource, m_bHasAudio, m_state == E_PLAYER_PLAYING, CurrentTimeGetter());
}
