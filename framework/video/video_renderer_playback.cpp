// How the video renderer follows the engine's timeline: begin, pause, seek, buffering and
// the end of packets, the time syncs that move its clock, the rebuffering it asks of the
// stream when displayed video lags, trick play, untimed rendering, pushdown and time line.
#include <cstdlib>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mutex_lock.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/video/video_format.h"
#include "framework/video/video_renderer.h"

namespace {

bool IsDecodeStoppingError(QZRESULT res) { return res == QZR_OUTOFMEMORY || res == QZR_UNSUPPORTED_VIDEO; }

}  // namespace

// Runs one decode pass on the calling thread and returns whether it produced a frame. res is
// written only for the two errors that must stop playback, so the caller sets it to QZR_OK
// beforehand and other decode failures do not reach it.
bool CVideoRenderer::DecodeOnEngineThread(uint32_t ulMaxPackets, QZRESULT& res)
{
    const bool produced = format->DecodeFrame(ulMaxPackets);
    if (!produced && IsDecodeStoppingError(format->GetLastError()))
        res = format->GetLastError();
    return produced;
}

// Queues a packet and, where the decode thread does not cover it, decodes at once. During a seek
// the packet is dropped with QZR_OK, because OnPostSeek resets the format anyway.
QZRESULT CVideoRenderer::OnPacket(IQZPacket* pPacket, int32_t lTimeOffset)
{
    if (playState == VIDEO_SEEKING || !format || !smoother)
        return QZR_OK;
    smoother->packetTimeOffset = static_cast<uint32_t>(lTimeOffset);
    if (startSchedulersPending)
        StartSchedulers();
    // Only running out of memory is passed on. Other enqueue failures are ignored, so one rejected
    // packet does not end the stream.
    if (!format->Enqueue(pPacket) && format->GetLastError() == QZR_OUTOFMEMORY)
        return QZR_OUTOFMEMORY;
    QZRESULT res = QZR_OK;
    if (IsPlaying()) {
        // A running decode thread with frames still waiting needs no help from the engine thread.
        if (decoderThreadRunning && !format->IsDecodedQueueEmpty())
            return QZR_OK;
        DecodeOnEngineThread(decoderThreadRunning ? 0 : 100, res);
    } else {
        // A packet can come before a begin or sync has set the clock. Its time less the offset
        // then serves as the base: time 5000 with offset 200 starts the clock at 4800.
        if (!smoother->timeBaseValid && pPacket) {
            CQZMutexLock lock(stateMutex);
            // Asked again under the lock, since playback may have started after the first test and
            // the clock must then be left alone.
            if (!IsPlaying()) {
                const uint32_t base = pPacket->GetTime() - static_cast<uint32_t>(lTimeOffset);
                smoother->lastSyncTime = base;
                lastFrameTime = base;
                smoother->timeBaseValid = true;
            }
        }
        DecodeOnEngineThread(100, res);
    }
    // Only the flag is cleared here; OnBuffering or the next time sync ends the state. With the
    // clock at 600 and a preroll of 3000, a packet at 2600 is 2000 ahead and keeps the flag, while
    // one at 3601 is 3001 ahead and clears it.
    if (playState == VIDEO_REBUFFERING) {
        CQZMutexLock lock(stateMutex);
        if (!rebufferOnVideo) {
            bufferingNeeded = false;
        } else if (bufferingNeeded && pPacket) {
            const int32_t ahead = ComputeTimeAhead(pPacket->GetTime(), 0, nullptr);
            if (ahead > static_cast<int32_t>(preroll) || GetTickCount() - rebufferStartTick > rebufferTimeout)
                bufferingNeeded = false;
        }
    }
    return res;
}

// Ends a rebuffer and tells the stream. Callers hold stateMutex and may then replace
// VIDEO_STARTING with their own state. The end tick is what OnTimeSync measures from before it
// allows another rebuffer.
void CVideoRenderer::ReportRebufferSatisfied()
{
    playState = VIDEO_STARTING;
    rebufferEnded = true;
    rebufferEndTick = GetTickCount();
    if (stream)
        stream->ReportRebufferStatus(1, 1);
}

// Feeds the sync to the smoother, then acts on the play state: while playing it may start a
// rebuffer, and from starting or rebuffering it goes to playing. When paused, seeking or stopped,
// the state stays as it is.
QZRESULT CVideoRenderer::OnTimeSync(uint32_t ulTime)
{
    if (!smoother || !stateMutex)
        return QZR_OK;
    smoother->OnTimeSync(ulTime);
    if (startSchedulersPending)
        StartSchedulers();
    if (statistics && smoother->lastRawTick - statistics->lastSyncStatsTick >= 1000)
        statistics->SyncStats(smoother->lastRawTick);
    const uint32_t state = playState;
    if (state == VIDEO_PLAYING) {
        QZRESULT res = QZR_OK;
        if (!decoderThreadRunning && format)
            DecodeOnEngineThread(100, res);
        if (QZ_FAILED(res))
            return res;
        if (bufferingNeeded) {
            CQZMutexLock lock(stateMutex);
            // Tested again under the lock, as a pause or seek may have come in since the state was
            // read.
            if (IsPlaying() && rebufferOnVideo) {
                const uint32_t now = GetTickCount();
                rebufferStartTick = now;
                // Within one preroll of the last rebuffer's end no new one starts. bufferingNeeded
                // stays set, so a later sync can still start it.
                if (!(rebufferEnded && now - rebufferEndTick <= preroll)) {
                    // Preroll in milliseconds times bits per second, over 8000, gives bytes: 3000
                    // * 200000 / 8000 = 75000. Working in double keeps the product from
                    // overflowing 32 bits.
                    rebufferBytes = static_cast<uint32_t>(static_cast<double>(preroll) * avgBitRate / 8000.0);
                    rebufferTimeout = 2 * preroll;
                    // A preroll of zero gives a zero timeout, and then rebuffering is not entered
                    // at all.
                    if (rebufferTimeout != 0) {
                        playState = VIDEO_REBUFFERING;
                        if (stream)
                            stream->ReportRebufferStatus(1, 0);
                    }
                }
            }
        }
        return QZR_OK;
    }
    if (state == VIDEO_REBUFFERING || state == VIDEO_STARTING) {
        CQZMutexLock lock(stateMutex);
        smoother->timeBaseValid = true;
        if (smoother->lastSampleAccepted)
            smoother->ResetOffset();
        // A sync ends the rebuffer even if bufferingNeeded is still set. The report goes out
        // before the state becomes playing, so the stream gets a closing report for its opening
        // one.
        if (playState == VIDEO_REBUFFERING && rebufferOnVideo)
            ReportRebufferSatisfied();
        playState = VIDEO_PLAYING;
        BltIfNeeded();
        StartSchedulers();
        if (bltPaceMaker)
            bltPaceMaker->Signal();
    }
    return QZR_OK;
}

// Raises bufferingNeeded when the last frame is too late; OnTimeSync acts on it. Once the raw
// packets have ended, waiting could bring no more video, so the flag is not raised.
void CVideoRenderer::CheckForBufferingStart()
{
    if (!rebufferOnVideo || !IsPlaying() || !format || format->rawPacketsEnded)
        return;
    int32_t ahead = ComputeTimeAhead(lastFrameTime, 0, nullptr);
    const int32_t speed = absVelocity;
    // Turns media time into real time. At speed 200, a frame 1000 ms behind is 500 ms late: -1000
    // * 100 / 200 = -500. The 64-bit product cannot overflow, and speed 0 is kept out of the
    // division.
    if (speed != 0 && speed != 100)
        ahead = static_cast<int32_t>(int64_t{ahead} * 100 / speed);
    // A negative lead means lateness. Mode 2 asks for rebuffering only when no audio plays
    // alongside.
    if (ahead + static_cast<int32_t>(GetLateFrameRebufferingTolerance()) < 0 &&
        (rebufferOnVideo != 2 || IsVideoOnlyPlayback()))
        bufferingNeeded = true;
}

QZRESULT CVideoRenderer::OnBuffering(uint32_t /*ulReason*/, uint16_t /*unPercent*/)
{
    if (!stateMutex)
        return QZR_OK;
    CQZMutexLock lock(stateMutex);
    if (IsPlaying()) {
        if (smoother)
            smoother->ResetSampleCounts();
        playState = VIDEO_STARTING;
    } else if (playState == VIDEO_REBUFFERING && rebufferOnVideo) {
        // Checks the timeout here as well as in OnPacket, so a rebuffer also ends when packets
        // have stopped coming.
        if (!(bufferingNeeded && GetTickCount() - rebufferStartTick <= rebufferTimeout))
            ReportRebufferSatisfied();
    }
    return QZR_OK;
}

// Sets the clock and the last frame to the same time, so playback starts with no apparent lag. A
// begin during a seek leaves VIDEO_SEEKING in place, since only OnPostSeek finishes the seek.
QZRESULT CVideoRenderer::OnBegin(uint32_t ulTime)
{
    if (!stateMutex)
        return QZR_UNEXPECTED;
    CQZMutexLock lock(stateMutex);
    // Forgets the last rebuffer, so its waiting period does not carry over into the new start.
    rebufferEnded = false;
    if (playState != VIDEO_SEEKING)
        playState = VIDEO_STARTING;
    if (smoother) {
        smoother->ResetSampleCounts();
        smoother->lastSyncTime = ulTime;
        smoother->timeBaseValid = true;
    }
    lastFrameTime = ulTime;
    callbackAtFrameTime = false;
    videoMemoryBusy = false;
    return StartSchedulers();
}

QZRESULT CVideoRenderer::OnPause(uint32_t /*ulTime*/)
{
    if (!stateMutex)
        return QZR_OK;
    CQZMutexLock lock(stateMutex);
    playState = VIDEO_PAUSED;
    return QZR_OK;
}

// First half of a seek: stops packets and decoding, then empties the format. OnPostSeek must
// follow to wake the decode thread and leave VIDEO_SEEKING.
QZRESULT CVideoRenderer::OnPreSeek(uint32_t /*ulOldTime*/, uint32_t ulNewTime)
{
    if (!stateMutex)
        return QZR_OK;
    {
        CQZMutexLock lock(stateMutex);
        // Reported before the state is overwritten; afterwards nothing would show that a rebuffer
        // was still open.
        if (playState == VIDEO_REBUFFERING && rebufferOnVideo)
            ReportRebufferSatisfied();
        // From here OnPacket drops its input. The lock is released before the waits below, so they
        // do not hold up other users of stateMutex.
        playState = VIDEO_SEEKING;
    }
    if (format)
        format->decodingSuspended = true;
    // The thread is first brought to a suspended point, then told to hibernate and signalled again
    // so that it sees the request. Only after the last wait may the format be reset, with no
    // decode running on that thread.
    if (decoderPaceMaker) {
        decoderPaceMaker->Signal();
        decoderPaceMaker->WaitForSuspend();
        decoderPaceMaker->Hibernate(true);
        decoderPaceMaker->Signal();
        decoderPaceMaker->WaitForHibernate();
    }
    LockDisplay();
    if (format) {
        format->seekTime = ulNewTime;
        format->Reset();
    }
    if (statistics)
        statistics->ClearHistory();
    firstBltPending = true;
    firstFramePending = true;
    pushdownUnknown = true;
    bltPending = false;
    if (smoother)
        smoother->timeBaseValid = false;
    UnlockDisplay();
    return QZR_OK;
}

// Second half of a seek. The format is reset again, which discards input queued since OnPreSeek,
// and this comes before the decode thread is woken so that it starts on an empty format.
QZRESULT CVideoRenderer::OnPostSeek(uint32_t /*ulOldTime*/, uint32_t ulNewTime)
{
    if (!stateMutex)
        return QZR_OK;
    LockDisplay();
    if (format) {
        format->decodingSuspended = false;
        format->seekTime = ulNewTime;
        format->Reset();
    }
    if (decoderPaceMaker) {
        decoderPaceMaker->Hibernate(false);
        decoderPaceMaker->Signal();
    }
    if (surface2Active && site)
        FlushVideoSurface2(site);
    if (statistics)
        statistics->ClearHistory();
    firstBltPending = true;
    firstFramePending = true;
    pushdownUnknown = true;
    bltPending = false;
    if (smoother) {
        smoother->lastSyncTime = ulNewTime;
        smoother->timeBaseValid = true;
    }
    lastFrameTime = ulNewTime;
    videoMemoryBusy = false;
    UnlockDisplay();
    // The state changes last, so packets are refused until the clock and the format are ready. The
    // next time sync starts playback.
    CQZMutexLock lock(stateMutex);
    playState = VIDEO_STARTING;
    return QZR_OK;
}

QZRESULT CVideoRenderer::OnEndofPackets()
{
    if (format)
        format->OnRawPacketsEnded();
    if (!stateMutex)
        return QZR_OK;
    CQZMutexLock lock(stateMutex);
    // No further packet can fill the preroll, so an open rebuffer ends now and does not wait for
    // its timeout.
    if (playState == VIDEO_REBUFFERING && rebufferOnVideo)
        ReportRebufferSatisfied();
    return QZR_OK;
}

// Passes speed and key frame mode to the smoother and the format. If both are unchanged it returns
// early, which keeps the smoother's samples and the record of a key frame request already sent.
QZRESULT CVideoRenderer::SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool bAllowKeyFrameRequest)
{
    QZLog1(kVideoLogCategory, "CVideoRenderer::SetVelocity(%ld)", static_cast<long>(lVelocity));
    if (lVelocity == velocity && bKeyFrameMode == keyFrameMode)
        return QZR_OK;
    velocity = lVelocity;
    absVelocity = std::abs(lVelocity);
    keyFrameMode = bKeyFrameMode;
    keyFrameRequestAllowed = bAllowKeyFrameRequest;
    if (smoother)
        smoother->SetVelocity(lVelocity);
    if (format) {
        format->SetVelocity(lVelocity);
        format->SetKeyFrameMode(bKeyFrameMode);
    }
    // Each real change allows one new request from SendKeyFrameModeRequest.
    keyFrameRequestSent = false;
    return QZR_OK;
}

QZRESULT CVideoRenderer::SetKeyFrameMode(bool bKeyFrameMode)
{
    keyFrameMode = bKeyFrameMode;
    if (format)
        format->SetKeyFrameMode(bKeyFrameMode);
    return QZR_OK;
}

// Asks the source, through the back channel, to send key frames only. A request that is not
// allowed or was already sent counts as success.
QZRESULT CVideoRenderer::SendKeyFrameModeRequest()
{
    if (!keyFrameRequestAllowed || keyFrameRequestSent)
        return QZR_OK;
    QZLog1(kTrickPlayLogCategory, "Sending request to go to keyframe mode");
    if (!backChannel || !context || !classFactory)
        return QZR_FAIL;
    IQZBuffer* pBuffer = nullptr;
    IQZPacket* pPacket = nullptr;
    QZRESULT res = CreateStringBufferCCF(pBuffer, "SetKeyFrameMode: TRUE", context);
    if (QZ_SUCCEEDED(res))
        res = classFactory->CreateInstance(IID_IQZPacket, reinterpret_cast<void**>(&pPacket));
    if (QZ_SUCCEEDED(res) && pPacket)
        res = pPacket->Set(pBuffer, 0, 0, 0, 0);
    if (QZ_SUCCEEDED(res) && pPacket) {
        // Marked before sending, so a failed send is not repeated until SetVelocity changes
        // something.
        keyFrameRequestSent = true;
        res = backChannel->PacketReady(pPacket);
    }
    QZReleaseAndNull(pBuffer);
    QZReleaseAndNull(pPacket);
    return res;
}

// Switching is accepted only while stopped or starting, so the timing mode cannot change under
// frames already playing.
QZRESULT CVideoRenderer::SetUntimedRendering(bool bUntimed)
{
    const uint32_t state = playState;
    if (state != VIDEO_STOPPED && state != VIDEO_STARTING)
        return QZR_UNEXPECTED;
    if (untimed && !bUntimed)
        callbackHandle = 0;
    untimed = bUntimed;
    return UntimedModeNotice(bUntimed);
}

// Reports how many frames are held and how far the last decoded one leads the clock. The outputs
// are filled in even when the result says that the time line is suspended.
QZRESULT CVideoRenderer::GetCurrentPushdown(uint32_t& ulPushdownMs, uint32_t& ulNumFrames)
{
    ulPushdownMs = 0;
    ulNumFrames = 0;
    if (!format)
        return QZR_FAIL;
    if (!pushdownUnknown) {
        // Counts the frame on display, the blt queue and the decoded queue. After a seek this is
        // skipped and both outputs stay 0.
        ulNumFrames = (firstFramePending ? 0 : 1) + (bltQueue ? bltQueue->Count() : 0) + format->DecodedCount();
        const int32_t ahead = smoother ? ComputeTimeAhead(format->lastDecodedTime, 0, nullptr) : 0;
        ulPushdownMs = ahead > 0 ? static_cast<uint32_t>(ahead) : 0;
    }
    return IsPlaying() ? QZR_OK : QZR_TIMELINE_SUSPENDED;
}

// The lead of time 0 is minus the clock, so negating it gives the clock: at 1250 the lead is
// -1250. The state affects only the result code.
QZRESULT CVideoRenderer::GetTimeLineValue(uint32_t& ulTime)
{
    ulTime = smoother ? static_cast<uint32_t>(-ComputeTimeAhead(0, 0, nullptr)) : 0;
    switch (playState) {
    case VIDEO_PLAYING:
        return QZR_OK;
    case VIDEO_STOPPED:
        return QZR_VIDEO_TIMELINE_STOPPED;
    default:
        return QZR_TIMELINE_SUSPENDED;
    }
}
