// The part of an audio player's timeline that does not come from a device: the playback
// velocity and the scaling of times by it, the fake timeline on the tick count, and the queue of
// outside clock sources of which at most one is active and drives the fake timeline. Both audio
// players keep one; engine thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "framework/audio/audio_clock_source.h"
#include "framework/runtime/qz_result.h"

class QZVelocityClock {
public:
    QZVelocityClock() = default;
    QZVelocityClock(const QZVelocityClock&) = delete;
    QZVelocityClock& operator=(const QZVelocityClock&) = delete;

    // The player's current time, asked when a clock source becomes active.
    using CurrentTime = std::function<uint32_t()>;

    int32_t Velocity() const { return m_lVelocity; }
    bool KeyFrameMode() const { return m_bKeyFrameMode; }
    IQZClockSource* ActiveClock() const { return m_pActiveClock; }
    uint32_t FakeTime() const { return m_ulFakeTime; }
    uint32_t LastReturned() const { return m_ulLastReturned; }

    // The time the player answers for ulTime: scaled by the velocity, and remembered.
    uint32_t Return(uint32_t ulTime);
    // The fake time moves on by the ticks since the last look, or follows the active source.
    void AdvanceFakeTime();
    // The fake timeline goes on from ulTime: from the active source (which starts) or the ticks.
    void StartFakeTimeline(uint32_t ulTime);
    void ForgetLastTick() { m_ulLastTick = 0; }
    void StopActiveClock();
    // A seek to ulTime: the answer is ulTime, and scaling starts again from there.
    void Seek(uint32_t ulTime);

    QZRESULT SetVelocity(int32_t lVelocity, bool bKeyFrameMode, uint32_t ulCurrentTime);
    QZRESULT SetKeyFrameMode(bool bKeyFrameMode);
    QZRESULT CloseVelocityControl();

    // With audio (or an active source) a new source waits in the queue; otherwise it becomes active.
    QZRESULT RegisterClockSource(IQZClockSource* pSource, bool bHasAudio, bool bPlaying, const CurrentTime& now);
    QZRESULT UnregisterClockSource(IQZClockSource* pSource, bool bHasAudio, bool bPlaying, const CurrentTime& now);
    // Without audio, the first queued source becomes active.
    QZRESULT InstallAnyInactiveClockSource(bool bHasAudio, bool bPlaying, const CurrentTime& now);
    // The active source is deactivated and goes back to the queue's front.
    void RequeueActiveClock();
    // Deactivates the active source and lets go of every source.
    void ReleaseClockSources();

private:
    QZRESULT ActivateClockSource(IQZClockSource* pSource, bool bPlaying, const CurrentTime& now);

    int32_t m_lVelocity = 100;
    bool m_bKeyFrameMode = false;
    uint32_t m_ulScaledBase = 0;
    uint32_t m_ulAnchor = 0;
    uint32_t m_ulLastReturned = 0;
    uint32_t m_ulLastTick = 0;
    uint32_t m_ulFakeTime = 0;
    std::deque<IQZClockSource*> m_clockQueue;
    IQZClockSource* m_pActiveClock = nullptr;
};
