// The timing core of the video renderer: the time ahead of a frame against the smoothed
// clock, the one pending display callback, the display pass that shows, waits for or drops
// the head of the decoded queue, and which thread decodes.
#include <cstdlib>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/video/video_format.h"
#include "framework/video/video_renderer.h"

namespace {

// A tick reading that took this long is read again, up to this many times.
constexpr uint32_t kSlowTickReadMs = 3;
// The first reading counts too, so a slow one is repeated at most four times.
constexpr int kTickReadAttempts = 5;
// Bounds how long one scheduler callback can keep its thread: after this many shown frames the
// rest of the work goes to a new callback 1 ms later.
constexpr uint32_t kDisplayPassesPerCallback = 4;
constexpr uint32_t kPacingIntervalMs = 5;

}  // namespace

// Returns media milliseconds until the frame is due, negative when it is late. The unsigned sums
// wrap and the cast makes the difference signed, so the result stays right when a tick or frame
// time passes the 32-bit end. With a scaled tick of 5000 and an offset of 1000 the position is
// 4000, and a frame at 4040 is 40 ahead. For reverse play the operands swap, so a smaller time is
// the one still to come. pBaseTick is written only while playing in timed mode, so callers set it
// to zero first.
int32_t CVideoRenderer::ComputeTimeAhead(uint32_t ulFrameTime, uint32_t ulExtra, uint32_t* pBaseTick)
{
    if (untimed)
        return static_cast<int32_t>(ulFrameTime - lastFrameTime);
    const bool playing = IsPlaying();
    const uint32_t offset = smoother->offset.load(std::memory_order_relaxed);
    const uint32_t lastSync = smoother->lastSyncTime.load(std::memory_order_relaxed);
    const uint32_t packetOffset = smoother->packetTimeOffset.load(std::memory_order_relaxed);
    if (playing) {
        const uint32_t tick = GetTickCount();
        if (pBaseTick)
            *pBaseTick = tick;
        const uint32_t now = smoother->ScaledTick(tick);
        if (velocity >= 0)
            return static_cast<int32_t>(ulFrameTime + ulExtra - now + offset);
        return static_cast<int32_t>(ulExtra - ulFrameTime + now - offset);
    }
    // Outside play the clock does not run: the position is the last sync time plus the packet
    // offset, and ulExtra has no part in it.
    if (velocity >= 0)
        return static_cast<int32_t>(ulFrameTime - lastSync - packetOffset);
    return static_cast<int32_t>(lastSync + packetOffset - ulFrameTime);
}

// Arms the one display callback, and does nothing while callbackHandle is non-zero. With
// bAtFrameTime the due time is absolute, and the time spent since ulBaseTick is taken off the
// delay. The answer is QZR_OK even when the scheduler gives no handle; callbackPending tells that
// case apart.
QZRESULT CVideoRenderer::ScheduleCallback(uint32_t ulDelay, bool bAtFrameTime, uint32_t ulBaseTick)
{
    if (callbackHandle != 0)
        return QZR_OK;
    callbackPending = true;
    // Zero means that nothing is armed, so the sequence steps over it: from 0xFFFFFFFF adding 2
    // gives 1.
    callbackSequence += callbackSequence + 1 == 0 ? 2 : 1;
    const uint32_t provisional = callbackSequence;
    // The provisional value is stored before the scheduler is called, so that a second request
    // made meanwhile finds the callback armed.
    callbackHandle = provisional;
    callbackAtFrameTime = bAtFrameTime;
    // A capped wait ends before the frame is due, so the callback must not force the frame out; it
    // only computes the time again. The due time stays absolute, because bAtFrameTime itself is
    // unchanged.
    if (ulDelay > maxSleepTime) {
        ulDelay = maxSleepTime;
        callbackAtFrameTime = false;
    }
    IQZScheduler* pScheduler = ActiveScheduler();
    uint32_t handle = 0;
    if (!bAtFrameTime) {
        handle = pScheduler->RelativeEnter(this, ulDelay);
    } else {
        QZTimeval now{};
        int32_t remaining = 0;
        for (int attempt = 1;; ++attempt) {
            const uint32_t t0 = GetTickCount();
            now = pScheduler->GetCurrentSchedulerTime();
            const uint32_t t1 = GetTickCount();
            // A delay of 100 with a base tick of 1000, read at 1003, leaves 97. A base tick of
            // zero takes nothing off.
            remaining = static_cast<int32_t>(ulDelay - (t1 - (ulBaseTick ? ulBaseTick : t1)));
            if (t1 - t0 < kSlowTickReadMs || attempt >= kTickReadAttempts || remaining <= 0)
                break;
        }
        // With less than 2 ms left the callback is due at the scheduler time just read. Otherwise
        // microseconds carry into seconds: 990000 plus 97 ms is 1087000, which becomes one more
        // second and 87000.
        if (remaining >= 2) {
            int64_t usec = int64_t{now.tv_usec} + int64_t{remaining} * 1000;
            now.tv_sec += static_cast<int32_t>(usec / 1000000);
            now.tv_usec = static_cast<int32_t>(usec % 1000000);
        }
        handle = pScheduler->AbsoluteEnter(this, now);
    }
    uint32_t expected = provisional;
    // Func may already have run on another thread and cleared or replaced the provisional value.
    // The exchange then fails, and the handle of a spent callback does not overwrite the newer
    // state. A zero handle clears both fields, so the next request can arm again.
    if (callbackHandle.compare_exchange_strong(expected, handle))
        callbackPending = handle != 0;
    return QZR_OK;
}

QZRESULT CVideoRenderer::Func()
{
    // Cleared before the pass, because ScheduleCallback would otherwise refuse to arm the next
    // callback and the chain would end here.
    callbackHandle = 0;
    SchedulerCallback(callbackAtFrameTime, true, false, false);
    return QZR_OK;
}

// Runs display passes under the display lock. Each pass drops late skippable frames from the head
// of the queue, then shows the head, arms a callback for it or polls for more. bForceDisplay keeps
// a late head from being dropped in the first pass, bFromScheduler makes the call responsible for
// arming its successor, and bStopIfOnTime leaves an on-time head in the queue. Leaving the loop by
// break ends in a decode on this thread if one was requested; the returns inside the loop skip
// that.
void CVideoRenderer::SchedulerCallback(bool bForceDisplay, bool bFromScheduler, bool bFromPresenter, bool bStopIfOnTime)
{
    if (!decodeMutex || !displayMutex || !format || !smoother)
        return;
    LockDisplay();
    uint32_t pass = 0;
    bool newPass = true;
    for (;;) {
        if (newPass)
            ++pass;
        newPass = true;
        const uint32_t state = playState;
        const bool canRun = state == VIDEO_PLAYING || (state == VIDEO_STARTING && firstFramePending) ||
                            (state == VIDEO_STOPPED && pushdownUnknown);
        if (!canRun) {
            // A scheduler callback keeps polling every 20 ms while nothing may be shown, so that
            // display resumes once the state changes. The decode runs after the lock is released,
            // and inCallbackDecode keeps it from being entered again.
            if (bFromScheduler) {
                CheckForBufferingStart();
                ScheduleCallback(20, false, 0);
                UnlockDisplay();
                if (format->decodeRequested && !inCallbackDecode) {
                    inCallbackDecode = true;
                    format->DecodeFrame(100);
                    inCallbackDecode = false;
                }
                return;
            }
            callbackPending = false;
            UnlockDisplay();
            return;
        }
        if (surface2Active) {
            // In flip mode only the presenter's passes show frames. A scheduler callback that gets
            // here arms no successor, which ends the timer chain.
            if (!bFromPresenter) {
                callbackPending = false;
                UnlockDisplay();
                return;
            }
            surface2Fresh = false;
        } else if (bFromPresenter) {
            UnlockDisplay();
            return;
        } else {
            videoMemoryBusy = false;
        }

        // Drop loop on the head of the decoded queue.
        CMediaPacket* head = nullptr;
        int32_t ahead = 0;
        bool onTime = false;
        bool waitingForNext = false;
        uint32_t baseTick = 0;
        for (;;) {
            head = format->PeekDecoded();
            if (!head)
                break;
            ahead = ComputeTimeAhead(head->time, 0, &baseTick);
            const int32_t speed = absVelocity;
            // Media time becomes real time: 100 ms ahead at velocity 200 is 50 ms to wait, at 50
            // it is 200 ms.
            if (speed != 0 && speed != 100)
                ahead = static_cast<int32_t>(int64_t{ahead} * 100 / speed);
            const int32_t tolerance = playState == VIDEO_PLAYING ? static_cast<int32_t>(lateFrameTolerance) : 0;
            onTime = ahead + tolerance >= 0;
            // The first picture after a start or a seek is the one whose time came last: a frame
            // that started before the time sought is still the picture of that time until the
            // frame after it is due. Before play runs, the frame after it is waited for.
            if (!onTime && firstFramePending && !untimed && !bForceDisplay) {
                // Only the sign matters here, so the speed is left out. At position 100 with
                // frames 99 and 100 queued, the second is 0 ahead, which is not above zero, and 99
                // is dropped; with 99 and 101 it would be kept.
                if (CMediaPacket* next = format->PeekDecoded(1))
                    onTime = ComputeTimeAhead(next->time, 0, nullptr) > 0;
                else if (playState == VIDEO_STARTING && (!format->rawPacketsEnded || format->InputCount() > 0))
                    waitingForNext = true;
                else
                    onTime = true;
                if (waitingForNext)
                    break;
            }
            if (onTime || bForceDisplay || (videoMemoryBusy && !firstBltPending)) {
                if (onTime) {
                    const bool wasUnknown = pushdownUnknown.exchange(false);
                    // A stopped renderer gets this far only to drop frames up to the first on-time
                    // one. That head stays in the queue, not shown.
                    if (wasUnknown && playState == VIDEO_STOPPED) {
                        UnlockDisplay();
                        return;
                    }
                }
                break;
            }
            // A late frame that may not be skipped stays at the head and goes on to be shown,
            // marked late.
            if (!format->IsFrameSkippable(head))
                break;
            CMediaPacket* dropped = format->Dequeue();
            if (!firstFramePending)
                CountDroppedFrame();
            ReleasePacket(dropped, false);
        }
        if (bStopIfOnTime && head && onTime) {
            UnlockDisplay();
            return;
        }

        bool show = false;
        bool represent = false;
        if (waitingForNext) {
            SignalDecoderThread();
            if (bFromScheduler)
                ScheduleCallback(noFramesPollingInterval, false, 0);
            break;
        }
        if (!videoMemoryBusy) {
            if (!head) {
                CheckForBufferingStart();
                // A decoder that holds pictures until later frames come gives them out when
                // its thread runs again with no frame to decode.
                SignalDecoderThread();
                if (bFromScheduler)
                    ScheduleCallback(noFramesPollingInterval, false, 0);
                break;
            }
            // The tolerance is cast to signed because a late frame has a negative time ahead,
            // which an unsigned comparison would take for a huge one. The first frame and untimed
            // frames are shown however early they are.
            if (ahead <= static_cast<int32_t>(earlyFrameTolerance) || firstFramePending || untimed) {
                show = true;
            } else {
                // The base tick is the one the time ahead was computed from, so the work done
                // since then does not delay the frame.
                if (bFromScheduler)
                    ScheduleCallback(static_cast<uint32_t>(ahead), true, baseTick);
                break;
            }
        } else {
            // Flip mode whose last frame found no video memory.
            show = head && (ahead > static_cast<int32_t>(earlyFrameTolerance) || !onTime);
            represent = !show;
        }

        if (show) {
            CMediaPacket* frame = format->Dequeue();
            represent = !frame;
            if (frame) {
                if (!onTime)
                    frame->flags |= MDPCKT_LATE;
                // With no site or no room in the queue the frame cannot be handed on, so it goes
                // back to the pool and counts as dropped.
                if (!site || !bltQueue || bltQueue->IsFull()) {
                    CountDroppedFrame();
                    ReleasePacket(frame, false);
                } else {
                    bltQueue->Push(frame);
                    if (onTime && frame->data && firstFramePending) {
                        QZLog2(kVideoLogCategory, "Displaying first frame");
                        firstFramePending = false;
                    }
                    if (surface2Active) {
                        ForceDisplayUpdateOnSite(site, false, onTime);
                        if (videoMemoryBusy) {
                            UnlockDisplay();
                            return;
                        }
                    } else if (!onTime) {
                        // A late frame becomes the current one without being drawn.
                        ForceDisplayUpdateOnSite(site, false, false);
                    } else {
                        redrawRequested = true;
                        // Keeps BltIfNeeded from starting another pass while the site redraws with
                        // the display lock free.
                        inForcedRedraw = true;
                        // The site's calls take its tree lock, which its redraw holds while
                        // it waits for the display lock: they are made with that lock free.
                        displayMutex->Unlock();
                        QZxSize size;
                        site->GetSize(size);
                        site->DamageRect(QZxRect{0, 0, size.cx, size.cy});
                        site->ForceRedraw();
                        displayMutex->Lock();
                        inForcedRedraw = false;
                        // A flag still set means that nothing cleared it during the redraw, so the
                        // frame is made current here, without drawing.
                        if (redrawRequested.exchange(false))
                            ForceDisplayUpdateOnSite(site, false, false);
                    }
                }
            }
        }
        if (represent && surface2Active) {
            ForceDisplayUpdateOnSite(site, false, true);
            if (videoMemoryBusy) {
                UnlockDisplay();
                return;
            }
        }

        // The force belonged to the frame the callback was armed for; frames in later passes are
        // judged by their own times.
        bForceDisplay = false;
        if (bFromScheduler) {
            if (pass < kDisplayPassesPerCallback)
                continue;
            ScheduleCallback(1, false, 0);
            UnlockDisplay();
            return;
        }
        if (bFromPresenter) {
            // The presenter has no pass limit: it goes on until the queue is empty, the head is
            // too early or video memory is busy.
            newPass = false;
            continue;
        }
        UnlockDisplay();
        return;
    }
    UnlockDisplay();
    if (format->decodeRequested)
        format->DecodeFrame(100);
}

void CVideoRenderer::BltIfNeeded()
{
    if (singleThreadExecOnly)
        return;
    if (surface2Active) {
        if (IsPlaying()) {
            if (noOSGranuleBoostCopy)
                ForceDisplayUpdateOnSite(site, true, true);
        } else {
            SchedulerCallback(false, false, true, true);
            if (bltPaceMaker)
                bltPaceMaker->Signal();
        }
        return;
    }
    // In blit mode a pass runs only while a callback is armed; untimed mode meets this with its
    // constant handle of 1. The pass does not come from the scheduler, so it shows at most one
    // frame and leaves the armed callback in place.
    if (callbackHandle != 0 && !inForcedRedraw && (noOSGranuleBoost || !IsPlaying()))
        SchedulerCallback(callbackAtFrameTime, false, false, false);
}

void CVideoRenderer::PresentFrame()
{
    if (surface2Active) {
        SchedulerCallback(false, false, true, false);
        return;
    }
    if (bltPaceMaker) {
        if (useSurface2) {
            bltPaceMaker->Suspend(true);
            // A set-up on another thread may have woken the pace maker between the mode check
            // and the suspension: it must not rest then.
            if (surface2Active)
                bltPaceMaker->Suspend(false);
        } else {
            bltPaceMaker->Stop();
        }
        bltPaceMaker->Signal();
    }
}

QZRESULT CVideoRenderer::StartSchedulers()
{
    if (untimed) {
        // No scheduler entry stands behind this value. It makes ScheduleCallback return at once
        // and lets BltIfNeeded run.
        callbackHandle = 1;
        return QZR_OK;
    }
    if (!decodeMutex || !displayMutex)
        return QZR_UNEXPECTED;
    startSchedulersPending = false;
    LockDisplay();
    QZRESULT res = QZR_OK;
    // The callback is armed before the pace makers are created, so a failure to create one is
    // returned but does not stop the timed display.
    if (!callbackPending && !surface2Active) {
        bufferingNeeded = false;
        ScheduleCallback(0, false, 0);
    }
    if (!decoderPaceMaker && ShouldDecodeOnSeparateThread()) {
        res = CreateInstanceCCF(IID_IQZPaceMaker, reinterpret_cast<void**>(&decoderPaceMaker), context);
        if (QZ_SUCCEEDED(res) && decoderPaceMaker) {
            decoderPaceMaker->Suspend(true);
            // Start writes the id before the thread starts, whose first call compares it.
            res = decoderPaceMaker->Start(this, GetDecodePriority(), kPacingIntervalMs, decoderPaceId);
        }
    }
    if (QZ_SUCCEEDED(res) && !bltPaceMaker && useSurface2) {
        res = CreateInstanceCCF(IID_IQZPaceMaker, reinterpret_cast<void**>(&bltPaceMaker), context);
        if (QZ_SUCCEEDED(res) && bltPaceMaker) {
            res = bltPaceMaker->Start(this, 0, kPacingIntervalMs, bltPaceId);
        }
    }
    UnlockDisplay();
    return res;
}

QZRESULT CVideoRenderer::OnPaceStart(uint32_t ulId)
{
    if (ulId == decoderPaceId) {
        // The thread holds its own reference, which keeps the format alive for its decode calls
        // until OnPaceEnd releases it.
        if (format)
            format->AddRef();
        decoderThreadFormat = format;
        decoderThreadRunning = true;
    } else if (ulId == bltPaceId) {
        if (format)
            format->AddRef();
        bltThreadFormat = format;
    }
    return QZR_OK;
}

QZRESULT CVideoRenderer::OnPaceEnd(uint32_t ulId)
{
    if (ulId == decoderPaceId) {
        decoderThreadRunning = false;
        QZReleaseAndNull(decoderThreadFormat);
    } else if (ulId == bltPaceId) {
        QZReleaseAndNull(bltThreadFormat);
    }
    return QZR_OK;
}

QZRESULT CVideoRenderer::OnPace(uint32_t ulId)
{
    if (ulId == bltPaceId) {
        PresentFrame();
    } else if (ulId == decoderPaceId) {
        // A start that was put off is made up for here, on the decoder thread, before it decodes.
        if (startSchedulersPending)
            StartSchedulers();
        while (decoderThreadFormat && decoderThreadFormat->DecodeFrame(100)) {
        }
    }
    return QZR_OK;
}

void CVideoRenderer::SignalDecoderThread()
{
    if (decoderPaceMaker && decoderThreadRunning)
        decoderPaceMaker->Signal();
}

// Hands a frame back to the pool, or deletes it when there is no pool or deletion is forced. The
// format is told even when pFrame is null. Without a decoder thread the release also requests a
// decode, which a later display pass carries out.
void CVideoRenderer::ReleasePacket(CMediaPacket* pFrame, bool bForceDelete)
{
    CQZBufferPool* pPool = nullptr;
    if (format) {
        format->OnDecodedPacketRelease(pFrame);
        pPool = format->BufferPool();
    }
    if (pFrame) {
        if (pPool && !bForceDelete)
            pPool->Put(pFrame);
        else
            CMediaPacket::DeletePacket(pFrame);
    }
    if (!decoderThreadRunning && format)
        format->decodeRequested = true;
}
