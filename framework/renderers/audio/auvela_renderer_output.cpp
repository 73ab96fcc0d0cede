// CAuvelaRenderer's output side: the decode-and-write step, the writes into the sub-streams'
// audio streams with their recovery, the latest written times, the dry notification and the
// time-sync registration that move between sub-streams, time syncs and the end of packets.
#include <cmath>

#include "framework/renderers/audio/auvela_renderer.h"
#include "framework/renderers/audio/auvela_renderer_log.h"
#include "framework/renderers/audio/release_held.h"
#include "framework/engine/qz_stream.h"
#include "framework/runtime/qz_guids.h"

namespace {

// The longest stretch without packets that is filled with concealment, block by block. A longer one (a
// damaged time stamp, a jump of days) is stepped over: filling it would write hours of concealment first.
constexpr int32_t kMaximumConcealedGap = 10000;

// Rounds in a row that may write without moving the latest written time (blocks that give no sound) before a dry
// request counts as one no data can satisfy now.
constexpr int kMaximumRoundsWithoutProgress = 64;

}  // namespace

// Looks for the active sub-stream whose next audio starts earliest. Without any, the outputs stay
// at EW_NO_SUBSTREAM and EW_NO_TIME. unActive also counts active sub-streams that have no data
// yet, so it can be above 0 with no lowest one.
void CAuvelaRenderer::FindLowestStartTime(uint16_t& unLowest, uint32_t& ulStart, uint32_t& ulEnd, uint16_t& unActive)
{
    unLowest = EW_NO_SUBSTREAM;
    ulStart = ulEnd = EW_NO_TIME;
    unActive = 0;
    for (uint16_t i = 0; i < m_formats.size(); ++i) {
        CEwFormat* format = m_formats[i];
        if (!format || !format->IsActive())
            continue;
        ++unActive;
        uint32_t start = 0;
        uint32_t end = 0;
        if (format->GetNextAudioDataTime(start, end) != QZR_OK || start == EW_NO_TIME)
            continue;
        // The first candidate is taken without a comparison, since ulStart holds no real time yet.
        // On equal starts the lower index stays.
        if (unLowest == EW_NO_SUBSTREAM || EWTimeDiff(start, ulStart) < 0) {
            unLowest = i;
            ulStart = start;
            ulEnd = end;
        }
    }
}

uint16_t CAuvelaRenderer::FindLongestOverlap(uint16_t, uint32_t, uint16_t, uint32_t&)
{
    return EW_NO_SUBSTREAM;
}

// The latest written times are kept once for the whole renderer, so the sub-stream number does not
// matter here.
void CAuvelaRenderer::GetLatestTimesForStream(uint16_t, uint32_t& ulActual, uint32_t& ulStream)
{
    ulActual = m_ulLatestActualTime;
    ulStream = m_ulLatestStreamTime;
}

// Shifts both latest times by the same amount, so their distance is kept; nothing happens before
// the first write. With 1000 written and a delta of -40, both move back by 40.
void CAuvelaRenderer::OffsetLatestTime(uint16_t, int32_t lDelta)
{
    if (m_ulLatestStreamTime == EW_NO_TIME)
        return;
    m_dLatestPrecise += lDelta;
    if (m_dLatestPrecise < 0)
        m_dLatestPrecise = 0;
    m_ulLatestStreamTime = uint32_t(m_dLatestPrecise);
    // The unsigned addition wraps, which makes a negative delta a subtraction.
    if (m_ulLatestActualTime != EW_NO_TIME)
        m_ulLatestActualTime += uint32_t(lDelta);
}

QZRESULT CAuvelaRenderer::AttemptCrossfade(uint16_t, uint16_t, uint32_t, uint32_t, uint32_t&, uint32_t&, uint32_t)
{
    return QZR_NO_DATA;
}

// With no crossfade to end, this only turns bStreamDone back into the result that DoAudio passes
// on.
QZRESULT CAuvelaRenderer::AttemptCrossfadeTermination(uint16_t&, uint32_t, bool bStreamDone)
{
    return bStreamDone ? QZR_STREAM_DONE : QZR_OK;
}

// One output step, writing at most one record: either concealment for a gap or the next audio of
// the earliest sub-stream. QZR_NO_DATA means that nothing could be written. OnTimeSync and
// OnDryNotification call it while holding the lock.
QZRESULT CAuvelaRenderer::DoAudio(uint32_t& ulValue, uint32_t ulAudioState)
{
    ++m_ulDoAudioRuns;
    ulValue = 0;
    // A failed write has parked the dry notification. Nothing more is written until
    // OnDryNotification has sorted out the hand-over.
    if (m_unPending != EW_NO_SUBSTREAM)
        return QZR_OK;
    if (IsCrossfadeInProgress() && ulAudioState == AUVELA_STATE_TIME_SYNC)
        ulAudioState = AUVELA_STATE_CROSSFADE;
    uint16_t lowest = EW_NO_SUBSTREAM;
    uint32_t start = EW_NO_TIME;
    uint32_t end = EW_NO_TIME;
    uint16_t active = 0;
    FindLowestStartTime(lowest, start, end, active);
    uint32_t latestActual = EW_NO_TIME;
    uint32_t latestStream = EW_NO_TIME;
    GetLatestTimesForStream(lowest, latestActual, latestStream);
    QZRESULT result = QZR_NO_DATA;
    // Done needs both: no audio left to start and the end of packets seen. Running dry earlier
    // clears the flag, because more packets can still come.
    if (start == EW_NO_TIME)
        m_ulFlags = (m_ulFlags & kEndOfPackets) ? (m_ulFlags | kDone) : (m_ulFlags & ~kDone);
    QZAudioData record;
    uint32_t actual = 0;
    if (latestActual != EW_NO_TIME && start != EW_NO_TIME && EWTimeDiff(start, latestActual) > kMaximumConcealedGap &&
        (lowest == m_unCurrent || IsCrossfadeInProgress())) {
        Log(5, "Gap from %lu on %d to %lu too long to conceal -- stepping over it", static_cast<unsigned long>(start),
            int(lowest), static_cast<unsigned long>(latestActual));
        // With 5000 written and audio starting at 20000, the gap is 15000. Setting the latest time
        // to 20000 makes the concealment test below fail, and the real audio is written in this
        // same run.
        m_ulLatestActualTime = start;
        latestActual = start;
    }
    // The tolerance is 5 ms: with 1000 written, audio at 1005 follows on directly and audio at
    // 1006 is a gap. A sub-stream that is not current is left alone unless a crossfade is running.
    if (latestActual != EW_NO_TIME && start != EW_NO_TIME && EWTimeDiff(start - latestActual - 5, 0) >= 1 &&
        (lowest == m_unCurrent || IsCrossfadeInProgress())) {
        Log(5, "Gap from %lu on %d(%d) to %lu on %d -- write loss", static_cast<unsigned long>(start), int(lowest),
            int(ulAudioState), static_cast<unsigned long>(latestActual), int(int16_t(m_unCurrent)));
        const QZRESULT lost = m_formats[lowest]->GenerateLostAudioData(start, record, actual, latestActual, latestStream);
        if (QZ_SUCCEEDED(lost) && lost != QZR_NO_DATA) {
            result = WriteToAudioServices(lowest, record, actual);
            // The concealment was this step's record. Clearing these two skips the decoding below,
            // and a later run writes the real audio once the gap is closed.
            lowest = EW_NO_SUBSTREAM;
            active = 0;
        }
        // The same record is filled again below when no concealment was made, so its buffer goes
        // first.
        ReleaseHeld(record.pData);
    }
    uint16_t target = EW_NO_SUBSTREAM;
    if (active >= 2 && lowest != EW_NO_SUBSTREAM && !IsCrossfadeInProgress())
        target = FindLongestOverlap(lowest, end, active, ulAudioState);
    if (latestActual == EW_NO_TIME) {
        latestActual = m_ulLatestActualTime;
        latestStream = m_ulLatestStreamTime;
    }
    if (target != EW_NO_SUBSTREAM) {
        result = AttemptCrossfade(lowest, target, latestActual, latestStream, ulValue, actual, ulAudioState);
    } else if (lowest != EW_NO_SUBSTREAM) {
        // After the last packet the format is told so whatever the caller's state was.
        const uint32_t state = (m_ulFlags & kEndOfPackets) ? uint32_t(AUVELA_STATE_END_OF_PACKETS) : ulAudioState;
        result = m_formats[lowest]->GetAudioData(record, actual, state, latestActual, latestStream);
        // Returned at once and unchanged, because OnTimeSync reports this result to the player.
        if (result == QZR_OUTOFMEMORY) {
            ReleaseHeld(record.pData);
            return result;
        }
        if (result == QZR_OK)
            result = WriteToAudioServices(lowest, record, actual);
    }
    ReleaseHeld(record.pData);
    if (QZ_SUCCEEDED(result) && result != QZR_NO_DATA && lowest != EW_NO_SUBSTREAM && IsCrossfadeInProgress())
        result = AttemptCrossfadeTermination(lowest, actual, result == QZR_STREAM_DONE);
    // Sound now comes from another sub-stream than the one that holds the dry notification, so the
    // notification follows it.
    if (result == QZR_OK && lowest != EW_NO_SUBSTREAM && !IsCrossfadeInProgress() && lowest != m_unCurrent)
        AddDryNotification(lowest);
    return result;
}

// Tries a write up to three times. A retry follows only when the record was changed first, by
// setting type 2 or clipping its start; otherwise the failed result is returned. The record's
// buffer stays with the caller, which releases it.
QZRESULT CAuvelaRenderer::WriteToAudioServices(uint16_t unSubStream, QZAudioData& record, uint32_t& ulActualTime)
{
    IQZAudioStream* stream = AudioStream(unSubStream);
    CEwFormat* format = Format(unSubStream);
    if (!stream || !format)
        return QZR_FAIL;
    QZRESULT res = QZR_FAIL;
    for (int attempt = 0; attempt < 3; ++attempt) {
        res = stream->Write(&record);
        if (QZ_SUCCEEDED(res)) {
            // Only a registered time sync is told the actual time of the audio just written.
            if (format->m_pTimeSync && format->m_bTimeSyncRegistered)
                format->m_pTimeSync->FudgeTimestamp(0, ulActualTime);
            // The latest times move only after a successful write, so refused audio is not counted
            // as written.
            CalculateMaxTimeStamp(unSubStream, record, ulActualTime);
            Log(6, "w\t%u\t%lu\t%lu\t%lu\t0x%X\t%d", unsigned(unSubStream), static_cast<unsigned long>(record.ulAudioTime),
                static_cast<unsigned long>(m_ulCurrentTime), static_cast<unsigned long>(ulActualTime), unsigned(res),
                int(record.ulType));
            return res;
        }
        // This branch serves streams that gave no class factory; it decides from the error code
        // alone and does not probe for the expected time.
        if (m_ulFlags & kNoStreamFactory) {
            if (res == QZR_NONCONTIGUOUS_PACKET) {
                // Type 2 is how this method writes a record that starts after a gap.
                record.ulType = 2;
                Log(6, "skipping AS stream %u's time ahead to %lu\t0x%X", unsigned(unSubStream),
                    static_cast<unsigned long>(record.ulAudioTime), unsigned(res));
                continue;
            }
            // The current sub-stream is remembered as pending and the notification moves to the
            // refusing one. If that works, m_unPending stays set and holds DoAudio back until the
            // next dry notification.
            m_unPending = m_unCurrent;
            if (QZ_SUCCEEDED(AddDryNotification(unSubStream)))
                return res;
            Log(6, "Behind Unknown ms on %u's jumping ahead to %lu\t0x%X", unsigned(unSubStream),
                static_cast<unsigned long>(record.ulAudioTime + 1000), unsigned(res));
            // The notification could not move, so the next second of audio after the refused
            // record is dropped and the old sub-stream takes over again.
            format->DiscardTillEndOfCrossFade(record.ulAudioTime + 1000);
            AddDryNotification(m_unPending);
            m_unPending = EW_NO_SUBSTREAM;
            return res;
        }
        // The stream answers a write without data with the time it expects next.
        QZAudioData probe;
        stream->Write(&probe);
        const uint32_t expected = probe.ulAudioTime;
        uint32_t latestActual = EW_NO_TIME;
        uint32_t latestStream = EW_NO_TIME;
        GetLatestTimesForStream(unSubStream, latestActual, latestStream);
        // Brings the renderer's clock in line with the stream's. With 1000 as the latest stream
        // time and 1040 expected, both latest times move on by 40.
        if (latestStream != EW_NO_TIME)
            OffsetLatestTime(unSubStream, EWTimeDiff(expected, latestStream));
        Log(6, "Failed AS->Write\t%u\t%lu\t%lu\t%d\t0x%X", unsigned(unSubStream),
            static_cast<unsigned long>(record.ulAudioTime), static_cast<unsigned long>(expected), int(record.ulType),
            unsigned(res));
        // Negative when the record starts after the expected time, which is a gap; positive when
        // the record is late.
        const int32_t d = EWTimeDiff(expected, record.ulAudioTime);
        if (d < 0) {
            record.ulType = 2;
            Log(6, "skipping AS stream %u's time ahead to %lu\t0x%X", unsigned(unSubStream),
                static_cast<unsigned long>(record.ulAudioTime), unsigned(res));
            continue;
        }
        const auto duration = int32_t(format->ConvertBytesToMs(record.pData ? record.pData->GetSize() : 0));
        // Take a 40 ms record at 1000. If 1100 is expected, 100 - 40 = 60 and the whole record is
        // too late; if 1010 is expected, the result is -30 and only the first 10 ms must go. At 0
        // the times agree, so there is nothing to adjust and no point in trying again.
        if (d == 0 || d - duration >= 1) {
            Log(6, "A lot behind on stream %u's skipping ahead to %lu\t0x%X", unsigned(unSubStream),
                static_cast<unsigned long>(expected), unsigned(res));
            // Read again because OffsetLatestTime may have moved them since.
            GetLatestTimesForStream(unSubStream, latestActual, latestStream);
            if (latestActual != EW_NO_TIME)
                format->DiscardTillEndOfCrossFade(latestActual);
            return res;
        }
        const bool clipped = format->ClipAudioBuffer(record, ulActualTime, expected, true);
        Log(6, "A little bit behind on stream %u's clip buffer to %lu\t0x%X", unsigned(unSubStream),
            static_cast<unsigned long>(expected), unsigned(res));
        // Nothing usable is left of the record, so another attempt has no purpose.
        if (!clipped)
            return res;
    }
    return res;
}

// Moves the latest times to the end of a written record. The precise time keeps fractions of a
// millisecond, so rounding errors do not add up over many blocks.
void CAuvelaRenderer::AdvanceLatestTime(uint32_t ulRecordTime, uint32_t ulActualTime, uint32_t ulRounded,
                                        double dDuration, uint32_t& ulLatestStream, double& dPrecise,
                                        uint32_t& ulLatestActual)
{
    // A record that ends at or before the latest time changes nothing: 1000 + 40 against a latest
    // time of 1040 returns here.
    if (ulLatestStream != EW_NO_TIME && EWTimeDiff(ulLatestStream - ulRecordTime - ulRounded, 0) >= 0)
        return;
    // Contiguous records go on from the precise sum, while a jump starts again at the record's
    // time. The subtraction is unsigned, so a record that starts before the latest time gives a
    // huge number and also starts again.
    if (ulLatestStream == EW_NO_TIME || ulRecordTime - ulLatestStream > 5)
        dPrecise = ulRecordTime;
    dPrecise += dDuration;
    // Wraps like a 32-bit clock. 4294967295.5 becomes -0.5 here, which the next check lifts to 0.
    if (dPrecise > 4294967295.0)
        dPrecise -= 4294967296.0;
    if (dPrecise < 0)
        dPrecise = 0;
    ulLatestStream = uint32_t(dPrecise);
    // EW_NO_TIME stands for "nothing written yet", so a real time that lands on it is moved to 0.
    if (ulLatestStream == EW_NO_TIME)
        ulLatestStream = 0;
    ulLatestActual = ulActualTime + ulRounded;
    if (ulLatestActual == EW_NO_TIME)
        ulLatestActual = 0;
}

void CAuvelaRenderer::CalculateMaxTimeStamp(uint16_t unSubStream, QZAudioData& record, uint32_t ulActualTime,
                                            uint32_t* pDuration, double* pPreciseDuration)
{
    CEwFormat* format = Format(unSubStream);
    // A record without data counts as 0 ms long.
    const double duration = format && record.pData ? format->ConvertBytesToMs(record.pData->GetSize()) : 0;
    const auto rounded = uint32_t(duration + 0.5);
    AdvanceLatestTime(record.ulAudioTime, ulActualTime, rounded, duration, m_ulLatestStreamTime, m_dLatestPrecise,
                      m_ulLatestActualTime);
    if (pDuration)
        *pDuration = rounded;
    if (pPreciseDuration)
        *pPreciseDuration = duration;
}

// Moves the dry notification, and with it m_unCurrent, to unSubStream. For the sub-stream that
// already has it, only the time sync is registered. It fails when the sub-stream has no audio
// stream, and the current one then stays as it was.
QZRESULT CAuvelaRenderer::AddDryNotification(uint16_t unSubStream)
{
    if (m_audioStreams.empty() || !AudioStream(unSubStream))
        return QZR_FAIL;
    if (unSubStream == m_unCurrent) {
        DoSyncRegister(unSubStream);
        return QZR_OK;
    }
    if (m_unCurrent != EW_NO_SUBSTREAM) {
        // What was already written to the old stream is still to be played, so its time sync goes
        // only when playback reaches the latest actual time.
        QueueUnregisterSync(m_unCurrent, m_ulLatestActualTime);
        IQZAudioStream2* stream2 = nullptr;
        IQZAudioStream* current = AudioStream(m_unCurrent);
        if (current && QZ_SUCCEEDED(current->QueryInterface(IID_IQZAudioStream2, reinterpret_cast<void**>(&stream2))) &&
            stream2) {
            stream2->RemoveDryNotification(this);
            stream2->Release();
        }
        Log(5, "Switching FROM: %u - Removing DryNotification", unsigned(m_unCurrent));
    }
    const QZRESULT res = m_audioStreams[unSubStream]->AddDryNotification(this);
    // Changed even when the stream refused the notification; the failure is returned below, before
    // the time sync is registered.
    m_unCurrent = unSubStream;
    Log(5, "Switching TO: %u - Adding DryNotification", unsigned(unSubStream));
    // A 40 ms block gives a granularity of 20.
    const auto granularity = uint32_t(m_formats[unSubStream]->BlockDuration() / 2);
    if (granularity != m_ulGranularity) {
        m_ulGranularity = granularity;
        if (m_pStream)
            m_pStream->SetGranularity(granularity);
    }
    if (QZ_FAILED(res))
        return res;
    DoSyncRegister(unSubStream);
    return QZR_OK;
}

// The audio stream needs ulDurationRequired more from ulStreamTime on. The answer is QZR_OK unless
// data is missing in the middle of playback; then it is QZR_WOULD_BLOCK and buffering begins.
QZRESULT CAuvelaRenderer::OnDryNotification(uint32_t ulStreamTime, uint32_t ulDurationRequired)
{
    Log(6, "CAuvelaRenderer(%p)::OnDryNotification(StreamTime=%lu DurationRequired=%lu)", static_cast<void*>(this),
        static_cast<unsigned long>(ulStreamTime), static_cast<unsigned long>(ulDurationRequired));
    if (m_lVelocity != 100)
        return QZR_OK;
    if (!Lock())
        return QZR_OK;
    QZRESULT answer = QZR_OK;
    const uint32_t s = ulStreamTime;
    if (m_ulFlags & kDone) {
        Unlock();
        return QZR_OK;
    }
    if (m_unPending != EW_NO_SUBSTREAM) {
        uint32_t next = EW_NO_TIME;
        uint32_t end = 0;
        CEwFormat* current = Format(m_unCurrent);
        if (current)
            current->GetNextAudioDataTime(next, end);
        Log(6, "PreviousDryNot(%u):  Behind on stream %u's skipping ahead to %lu", unsigned(m_unPending),
            unsigned(m_unCurrent), static_cast<unsigned long>(s));
        // Audio before the stream's present time is too late to be heard, so it is dropped before
        // the notification goes back to the pending sub-stream.
        if (current && next != EW_NO_TIME && EWTimeDiff(next, s) < 0)
            current->DiscardTillEndOfCrossFade(s);
        const uint16_t pending = m_unPending;
        m_unPending = EW_NO_SUBSTREAM;
        AddDryNotification(pending);
    } else if (m_ulLatestStreamTime != EW_NO_TIME && EWTimeDiff(s - m_ulLatestStreamTime - 5, 0) > 0) {
        // The stream has run more than 5 ms past what was written. With 1000 written and a request
        // at 1050, both latest times jump by 50, so that new audio is placed at the present time.
        const uint32_t jump = s - m_ulLatestStreamTime;
        if (m_ulLatestActualTime != EW_NO_TIME)
            m_ulLatestActualTime += jump;
        m_ulLatestStreamTime = s;
        m_dLatestPrecise = s;
        Log(6, "Behind on stream %u's skipping ahead to %lu", unsigned(m_unCurrent), static_cast<unsigned long>(s));
    }
    // Three reasons to write nothing: the first packet will do it, the stream is still inside the
    // delay, or enough is written already. With a preroll of 160 and a delay of 1000, time 500
    // gives -340 and waits; with 1005 written, a request at 1000 needs nothing.
    if ((m_ulFlags & kDryOnFirstPacket) || EWTimeDiff(m_ulPreroll + s - m_ulDelay, 0) < 1 ||
        (m_ulLatestStreamTime != EW_NO_TIME && EWTimeDiff(s + 5 - m_ulLatestStreamTime, 0) < 1)) {
        Unlock();
        return QZR_OK;
    }
    Log(6, "OnDryNotification\t%lu\t%lu\t%lu", static_cast<unsigned long>(s),
        static_cast<unsigned long>(ulDurationRequired), static_cast<unsigned long>(m_ulLatestStreamTime));
    const QZRESULT x = AttemptToSatisfyDryRequest(s + ulDurationRequired);
    // QZR_NO_DATA is tested by itself because it does not count as a failure code. Buffering makes
    // sense only while more packets can come and once the delay is over.
    if ((x == QZR_NO_DATA || QZ_FAILED(x)) && !(m_ulFlags & kEndOfPackets) && EWTimeDiff(s, m_ulDelay) >= 0) {
        m_ulFlags |= kBuffering;
        ReportRebuffer(0);
        Log(5, "Entering Buffering on stream %u", unsigned(m_unCurrent));
        answer = QZR_WOULD_BLOCK;
    }
    if (QZ_FAILED(x) && !(m_ulFlags & kBuffering)) {
        // The missing time is given up: writing goes on after it.
        m_ulLatestStreamTime = s + ulDurationRequired;
        m_dLatestPrecise = m_ulLatestStreamTime;
        if (m_ulLatestActualTime != EW_NO_TIME)
            m_ulLatestActualTime += ulDurationRequired;
    }
    Unlock();
    return answer;
}

// Runs DoAudio until the latest stream time has gone past ulTarget; reaching it exactly is not
// enough. A late packet does not end the loop. A parked dry notification counts as satisfied,
// since DoAudio would write nothing anyway.
QZRESULT CAuvelaRenderer::AttemptToSatisfyDryRequest(uint32_t ulTarget)
{
    QZRESULT res = QZR_OK;
    int roundsWithoutProgress = 0;
    for (;;) {
        uint32_t v = 0;
        const uint32_t before = m_ulLatestStreamTime;
        res = DoAudio(v, AUVELA_STATE_DRY);
        Log(6, "AttemptToSatisfyDryRequest\t%lu\t%lu\t%u\t0x%X", static_cast<unsigned long>(m_ulLatestStreamTime),
            static_cast<unsigned long>(ulTarget), unsigned(m_unCurrent), unsigned(res));
        if (res != QZR_OK && res != QZR_LATE_PACKET)
            return res;
        if (m_unPending != EW_NO_SUBSTREAM ||
            (m_ulLatestStreamTime != EW_NO_TIME && EWTimeDiff(m_ulLatestStreamTime, ulTarget) > 0))
            return QZR_OK;
        // A write that moves nothing on would be made again and again: the request waits for data instead.
        roundsWithoutProgress = res == QZR_OK && m_ulLatestStreamTime == before ? roundsWithoutProgress + 1 : 0;
        if (roundsWithoutProgress >= kMaximumRoundsWithoutProgress) {
            Log(5, "AttemptToSatisfyDryRequest\t%lu\t%lu\tno progress", static_cast<unsigned long>(m_ulLatestStreamTime),
                static_cast<unsigned long>(ulTarget));
            // OnDryNotification treats this like missing data and can start buffering. A late
            // packet or a moved time sets the count back to 0.
            return QZR_NO_DATA;
        }
    }
}

// The flag pairs each Register with one UnRegister in UnregisterNow, so repeated calls do no harm.
void CAuvelaRenderer::DoSyncRegister(uint16_t unSubStream)
{
    CEwFormat* format = Format(unSubStream);
    if (format && format->m_pTimeSync && !format->m_bTimeSyncRegistered) {
        format->m_pTimeSync->Register();
        format->m_bTimeSyncRegistered = true;
    }
}

void CAuvelaRenderer::UnregisterNow(uint16_t unSubStream)
{
    CEwFormat* format = Format(unSubStream);
    if (format && format->m_pTimeSync && format->m_bTimeSyncRegistered) {
        format->m_pTimeSync->UnRegister();
        format->m_bTimeSyncRegistered = false;
    }
}

// There is room for one waiting sub-stream. If another one is waiting, it is unregistered at once
// to make room.
void CAuvelaRenderer::QueueUnregisterSync(uint16_t unSubStream, uint32_t ulTime)
{
    if (m_unQueuedSync != EW_NO_SUBSTREAM && m_unQueuedSync != unSubStream)
        UnregisterNow(m_unQueuedSync);
    // Without a time there is nothing to wait for, so the sync goes immediately and the queue is
    // left empty.
    if (ulTime == EW_NO_TIME) {
        UnregisterNow(unSubStream);
        m_unQueuedSync = EW_NO_SUBSTREAM;
        m_ulQueuedSyncTime = EW_NO_TIME;
        return;
    }
    m_unQueuedSync = unSubStream;
    m_ulQueuedSyncTime = ulTime;
}

// Unregisters the queued time sync once playback has reached its time. Queued for 5000, it
// survives a sync at 4990 and goes at 5000.
void CAuvelaRenderer::UnregisterTimeSyncs(uint32_t ulTime)
{
    const uint16_t q = m_unQueuedSync;
    if (q == EW_NO_SUBSTREAM)
        return;
    CEwFormat* format = Format(q);
    // After the last packet the queued time may not be reached any more, so the end of the
    // duration or a finished format also releases it.
    const bool atEnd = (m_ulFlags & kEndOfPacketsHandled) &&
                       (EWTimeDiff(ulTime, m_ulDuration) >= 0 || (format && format->IsStreamDone()));
    const bool due = m_ulQueuedSyncTime != EW_NO_TIME && EWTimeDiff(ulTime, m_ulQueuedSyncTime) >= 0;
    if (atEnd || due) {
        UnregisterNow(q);
        m_unQueuedSync = EW_NO_SUBSTREAM;
        m_ulQueuedSyncTime = EW_NO_TIME;
    }
}

// Empties the queue without waiting for the queued time.
void CAuvelaRenderer::FlushUnregisterQueue(bool)
{
    if (m_unQueuedSync != EW_NO_SUBSTREAM)
        UnregisterNow(m_unQueuedSync);
    m_unQueuedSync = EW_NO_SUBSTREAM;
    m_ulQueuedSyncTime = EW_NO_TIME;
}

// Each time sync records the playing time, releases a queued sync that is due and writes ahead. At
// a velocity other than 100 the state and time still move, but nothing is written.
QZRESULT CAuvelaRenderer::OnTimeSync(uint32_t ulTime)
{
    if (!Lock())
        return QZR_OK;
    Log(6, "CAuvelaRenderer(%p)::OnTimeSync(ulTime=%lu)", static_cast<void*>(this), static_cast<unsigned long>(ulTime));
    m_state = STATE_PLAYING;
    m_ulCurrentTime = ulTime;
    UnregisterTimeSyncs(ulTime);
    QZRESULT res = QZR_OK;
    if (m_lVelocity == 100) {
        uint32_t v = 0;
        res = DoAudio(v, AUVELA_STATE_TIME_SYNC);
        // Blocks shorter than 40 ms give a granularity below 20, for example 15 for 30 ms; a
        // second run then writes another block for the same sync.
        if (m_ulGranularity < 20)
            res = DoAudio(v, AUVELA_STATE_TIME_SYNC);
    }
    // Lack of data is normal here and is not an error for the caller, so only running out of
    // memory gets through.
    if (res == QZR_OUTOFMEMORY) {
        if (m_pErrorMessages)
            m_pErrorMessages->Report(3, res, 0, nullptr, nullptr);
    } else {
        res = QZR_OK;
    }
    Unlock();
    return res;
}

// Does nothing without a mutex, which exists only after a header was read successfully. From here
// on DoAudio may mark the renderer as done.
QZRESULT CAuvelaRenderer::OnEndofPackets()
{
    if (!m_pMutex)
        return QZR_OK;
    m_ulFlags |= kEndOfPackets;
    Log(6, "CAuvelaRenderer(%p)::OnEndofPackets()", static_cast<void*>(this));
    // No further packets will fill the buffer, so waiting for them ends now and what is left gets
    // played.
    if (m_ulFlags & kBuffering) {
        m_ulFlags &= ~kBuffering;
        ReportRebuffer(1);
    }
    Lock();
    for (CEwFormat* format : m_formats)
        if (format)
            format->OnEndofPackets();
    // Set after each format has been told; UnregisterTimeSyncs relies on it before it asks a
    // format whether its stream is done.
    m_ulFlags |= kEndOfPacketsHandled;
    Unlock();
    return QZR_OK;
}
