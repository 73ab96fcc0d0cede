// Rebuffering of a source (renderer reports, accelerated delivery, the underflow and
// initial-preroll checks) and the preroll and buffer-ahead times.
#include "framework/audio/audio_session.h"
#include "framework/engine/buffer_manager.h"
#include "framework/engine/client_preroll_helper.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/source_info.h"
#include "framework/engine/source_log.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/qz_ticks.h"

// m_ulRebufferStatus is 0 when idle, 1 while delivery is accelerated for short audio, and 2 while
// playback is paused to refill. Short audio moves 0 to 1, short video moves 0 or 1 to 2, and a
// filled report returns to 0 once IsRebufferDone agrees.
QZRESULT QZSource::ReportRebufferStatus(uint16_t unStreamNumber, bool bIsAudio, uint8_t unNeeded, uint8_t unAvailable)
{
    QZSOURCE_LOG("TRAN", "(%p) QZSource::ReportRebufferStatus(%u,%lu,%u,%u)", static_cast<void*>(this),
                 unStreamNumber, static_cast<unsigned long>(bIsAudio), unNeeded, unAvailable);
    if (m_ulSourceState & STATE_HELD_BY_DELAY)
        return QZR_OK;

    // Stored before any decision, because IsRebufferDone below compares these numbers for the
    // streams in the table.
    if (STREAM_INFO* record = LookupStreamInfo(unStreamNumber)) {
        record->bufferingNeeded = unNeeded;
        record->bufferingAvailable = unAvailable;
    }

    if (unNeeded > unAvailable) {
        m_bAudioRebuffer = bIsAudio;
        if (m_ulRebufferStatus != 2) {
            if (bIsAudio) {
                // A further short report while already accelerating keeps the first start time;
                // resetting it would shift the times CalcAccelDeliveryTime gives.
                if (m_pPlayer && m_ulRebufferStatus != 1) {
                    m_ulRebufferStatus = 1;
                    m_ulAccelStartTime = PlayerTime();
                    m_ulAccelFactor = 2;
                    m_pPlayer->AccelerateEventsForSource(this);
                }
            } else {
                QZSOURCE_LOG("TRAN", "(%p) QZSource::ReportRebufferStatus: Rebuffering for video stream",
                             static_cast<void*>(this));
                DoRebuffer(0, 0);
            }
        }
    } else if (IsRebufferDone()) {
        if (m_ulRebufferStatus == 1)
            m_ulAccelFactor = 0;
        m_ulRebufferStatus = 0;
        m_bAudioRebuffer = false;
        LogInformation("BUFEND", nullptr);
    }
    // Acceleration may not be enough: with status 1 this check can still turn the report into a
    // full rebuffer.
    DoRebufferIfNeeded();
    return QZR_OK;
}

QZRESULT QZSource::DoRebuffer(uint32_t a, uint32_t b)
{
    // Repeated calls stop here, so one rebuffer logs and pauses once and keeps its start tick.
    if (m_ulRebufferStatus == 2)
        return QZR_OK;
    LogInformation("BUFBEG", nullptr);
    m_ulRebufferStartTick = GetTickCount();
    if (m_ulRebufferStatus == 1)
        m_ulAccelFactor = 0;
    // Set ahead of the pause and ReBuffer, so a call that comes back in from either returns at the
    // top.
    m_ulRebufferStatus = 2;
    if (IsFastStartOn()) {
        LeaveFastStart(3);
        QZSOURCE_LOG("TRAN", "(%p) Zintera OFF ReportRebufferStatus", static_cast<void*>(this));
    }
    if (!m_pPlayer)
        return QZR_OK;
    m_pPlayer->InternalPause();
    return ReBuffer(a, b);
}

// Has a side effect: when a rebuffer is found finished, its length is added to the total. The
// status is left at 2, and both callers in this file then set it to 0.
bool QZSource::IsRebufferDone()
{
    if (m_ulRebufferStatus != 2)
        return true;
    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it) {
        auto* record = static_cast<STREAM_INFO*>(*it);
        if (record->bufferingAvailable >= record->bufferingNeeded)
            continue;
        // One short stream is enough to ask the source info. If that says done, the remaining
        // streams no longer matter; otherwise the rebuffer goes on.
        if (!m_pSourceInfo || !m_pSourceInfo->IsRebufferDone())
            return false;
        break;
    }
    // Unsigned subtraction stays right when the tick counter wraps once.
    m_ulRebufferTotalTime += GetTickCount() - m_ulRebufferStartTick;
    m_ulRebufferStartTick = 0;
    return true;
}

void QZSource::InitialBufferingDone()
{
    m_ulSourceState &= ~STATE_INITIAL_BUFFERING;
    // The test for 2 is needed because IsRebufferDone also answers true while accelerating, and
    // status 1 must survive this call.
    if (m_ulRebufferStatus == 2 && IsRebufferDone())
        m_ulRebufferStatus = 0;
}

// Not for a source that has read everything (as after a seek near its end): it has nothing
// left to buffer, and its done streams are no longer asked for a status that would end the
// rebuffer, so playback would stall.
void QZSource::CheckForInitialPrerollRebuffer(uint32_t ulPlayerTime)
{
    // The start counts as reached 30 ms early: with a delay of 5000, 4970 passes and 4969 does
    // not. Adding to the player time, not subtracting from the delay, keeps a delay below 30 from
    // wrapping.
    if (m_pPlayer && m_pPlayer->IsPlaying() && (m_ulSourceState & STATE_INITIAL_BUFFERING) &&
        !(m_ulSourceState & (STATE_PART_OF_NEXT_GROUP | STATE_DELAY_ONLY)) && m_ulRebufferStatus != 2 &&
        ulPlayerTime + 30 >= m_ulDelay && !IsSourceDone())
        DoRebuffer(0, 0);
}

bool QZSource::DoRebufferIfNeeded()
{
    if (!m_pPlayer || !m_pPlayer->IsPlaying() || m_ulRebufferStatus != 1)
        return false;
    IQZSourcePlayerServices* services = AskPlayerServices();
    CQZAudioPlayer* audioPlayer = services ? services->GetAudioPlayer() : nullptr;
    if (services)
        services->Release();
    if (!audioPlayer)
        return false;
    CQZAudioSession* session = audioPlayer->GetAudioSession();
    // Asked before the audio player is released, since the session was obtained from it.
    const bool underflow = session && session->GoingToUnderflow();
    audioPlayer->Release();
    if (!underflow)
        return false;
    QZSOURCE_LOG("TRAN", "(%p) QZSource::DoRebufferIfNeeded Rebuffering to prevent underflow",
                 static_cast<void*>(this));
    DoRebuffer(0, 0);
    return true;
}

bool QZSource::ShouldRebufferOnOOP(STREAM_INFO* pStreamInfo)
{
    // A needed value of 0 means no shortage was reported for the stream. While m_bAudioRebuffer is
    // set, the last shortage was audio, which acceleration handles.
    return pStreamInfo && pStreamInfo->bufferingNeeded != 0 && pStreamInfo->bufferingNeeded != pStreamInfo->bufferingAvailable &&
           !m_bAudioRebuffer;
}

uint32_t QZSource::CalcAccelDeliveryTime(uint32_t ulTime)
{
    // The signed difference keeps the comparison right across a wrap of the 32-bit time; times up
    // to the start are returned unchanged.
    if (m_ulAccelFactor == 0 || static_cast<int32_t>(ulTime - m_ulAccelStartTime) <= 0)
        return ulTime;
    // The distance from the start is stretched: with start 4000 and factor 2, 4300 becomes 4600.
    return m_ulAccelStartTime + m_ulAccelFactor * (ulTime - m_ulAccelStartTime);
}

QZRESULT QZSource::SetMinimumPreroll()
{
    uint32_t minPreroll = 0;
    if (m_pPlayer)
        m_pPlayer->GetMinimumPreroll(minPreroll);

    m_ulMaxPreroll = 0;
    uint32_t extra = 0;
    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it) {
        IQZValues* header = static_cast<STREAM_INFO*>(*it)->header;
        if (!header)
            continue;
        const uint32_t preroll = ClientPrerollHelper::GetPreroll(header);
        // The extra delay belongs to the stream with the largest preroll, so it is reset with each
        // new maximum; of equal prerolls the first one met decides.
        if (preroll > m_ulMaxPreroll) {
            m_ulMaxPreroll = preroll;
            extra = 0;
            header->GetPropertyULONG32("PostDecodeDelay", extra);
        }
    }
    m_ulMaxLatencyThreshold = ComputeMaxLatencyThreshold(m_ulMaxPreroll, extra);
    if (m_ulMaxPreroll < minPreroll) {
        // The threshold grows by the same gap as the preroll, so this must run before
        // m_ulMaxPreroll is overwritten. Preroll 500 with minimum 1000 gives 1500 + 500 = 2000.
        m_ulMaxLatencyThreshold += minPreroll - m_ulMaxPreroll;
        m_ulMaxPreroll = minPreroll;
    }
    QZSOURCE_LOG("CORE", "QZSource[%p]::SetMinimumPreroll(): Preroll %lu MinPreroll %lu MaxLatencyThreshold %lu",
                 static_cast<void*>(this), static_cast<unsigned long>(m_ulMaxPreroll),
                 static_cast<unsigned long>(minPreroll), static_cast<unsigned long>(m_ulMaxLatencyThreshold));
    return m_pBufferManager ? m_pBufferManager->SetMinimumPreroll(m_bIsPalomir, minPreroll, true) : QZR_OK;
}

uint32_t QZSource::ComputeMaxLatencyThreshold(uint32_t ulPreroll, uint32_t ulExtra)
{
    // At least 300 is added and the result is at least 1500: preroll 1000 without extra gives
    // 1300, raised to 1500.
    const uint32_t threshold = ulPreroll + (ulExtra > 300 ? ulExtra : 300);
    return threshold < 1500 ? 1500 : threshold;
}

// Works in whole seconds and returns milliseconds, at least 10000. The remaining clip, the
// preference and the byte cap each can shorten the time.
uint32_t QZSource::GetPalomirTime()
{
    const uint32_t current = PlayerTime();
    const uint32_t pref = m_bIsPalomir ? m_ulPalomirTime : m_ulBufferedPlayTime;
    uint32_t seconds = 0;
    if (m_ulDuration) {
        // The added 1 covers a started second: 15500 ms left gives 16. At or past the end the
        // result is 1, which avoids an unsigned wrap.
        seconds = m_ulDuration > current ? (m_ulDuration - current) / 1000 + 1 : 1;
        if (!(m_bIsPalomir && m_bPalomirEntireClip) && pref < seconds) {
            if (pref == 0)
                return 10000;
            seconds = pref;
        }
    } else {
        if (pref == 0)
            return 10000;
        seconds = pref;
    }
    const uint32_t bytesPerSecond = m_ulTotalAvgBitRate / 8;
    // Seconds that 500000 bytes last at the summed bit rate; an unknown rate counts as 1 byte per
    // second, which avoids dividing by zero.
    const uint32_t cap = 500000 / (bytesPerSecond ? bytesPerSecond : 1);
    // Set only when the whole clip was wanted and the cap cut it short.
    m_bPalomirLimited = cap < seconds ? m_bPalomirEntireClip : false;
    if (cap < seconds)
        seconds = cap;
    return seconds < 10 ? 10000 : seconds * 1000;
}

void QZSource::OnResumed()
{
    if (m_pBufferManager)
        m_pBufferManager->OnResumed();
}
