/*
 * Scales the player's times by the velocity, keeps a substitute timeline and manages the outside
 * clock sources. Return adds the scaled distance from m_ulAnchor to m_ulScaledBase; SetVelocity
 * and Seek move that pair so that scaling goes on from a known answer. The fake time advances by
 * differences from m_ulLastTick, so StartFakeTimeline has to set that first. The active pointer
 * and each queued pointer own one reference, which the methods below take, hand over or release.
 */
#include "framework/audio/audio_velocity_clock.h"

#include "framework/runtime/qz_ticks.h"

uint32_t QZVelocityClock::Return(uint32_t ulTime)
{
    if (m_lVelocity == 100 || m_pActiveClock)
        return m_ulLastReturned = ulTime;
    const uint32_t elapsed = ulTime - m_ulAnchor;
    // The signed cast lets a negative velocity step back. At velocity 50, 2000 ms past the anchor
    // add 1000.
    int32_t step = static_cast<int32_t>(static_cast<int32_t>(elapsed * static_cast<uint32_t>(m_lVelocity)) / 100);
    // Backward play stops at 0.
    if (m_lVelocity < 0 && m_ulScaledBase < static_cast<uint32_t>(-step))
        step = -static_cast<int32_t>(m_ulScaledBase);
    const uint32_t scaled = m_ulScaledBase + static_cast<uint32_t>(step);
    // Moving the base and anchor forward keeps elapsed times velocity small enough for 32 bits,
    // provided calls keep coming.
    if (elapsed > 60000) {
        m_ulScaledBase = scaled;
        m_ulAnchor = ulTime;
    }
    return m_ulLastReturned = scaled;
}

void QZVelocityClock::AdvanceFakeTime()
{
    uint32_t now = GetTickCount();
    if (m_pActiveClock) {
        m_pActiveClock->GetClockTime(now);
        m_ulFakeTime = now;
    } else {
        // The unsigned difference stays right when the tick count wraps.
        m_ulFakeTime += now - m_ulLastTick;
    }
    m_ulLastTick = now;
}

void QZVelocityClock::StartFakeTimeline(uint32_t ulTime)
{
    m_ulFakeTime = ulTime;
    if (m_pActiveClock) {
        m_pActiveClock->GetClockTime(m_ulLastTick);
        m_pActiveClock->StartClock();
    } else {
        m_ulLastTick = GetTickCount();
    }
}

void QZVelocityClock::StopActiveClock()
{
    if (m_pActiveClock)
        m_pActiveClock->StopClock();
}

void QZVelocityClock::Seek(uint32_t ulTime)
{
    m_ulLastReturned = ulTime;
    // At velocity 100 the pair is unused, and SetVelocity sets both before scaling begins.
    if (m_lVelocity != 100 && !m_pActiveClock)
        m_ulScaledBase = m_ulAnchor = ulTime;
}

QZRESULT QZVelocityClock::SetVelocity(int32_t lVelocity, bool bKeyFrameMode, uint32_t ulCurrentTime)
{
    if (lVelocity == m_lVelocity && bKeyFrameMode == m_bKeyFrameMode)
        return QZR_OK;
    // The new speed continues from the last answer: if 2000 was answered and the current time is
    // 3000, velocity 200 gives 3000 at time 3500.
    m_ulAnchor = ulCurrentTime;
    m_ulScaledBase = m_ulLastReturned;
    m_lVelocity = lVelocity;
    m_bKeyFrameMode = bKeyFrameMode;
    return QZR_OK;
}

QZRESULT QZVelocityClock::SetKeyFrameMode(bool bKeyFrameMode)
{
    m_bKeyFrameMode = bKeyFrameMode;
    return QZR_OK;
}

QZRESULT QZVelocityClock::CloseVelocityControl()
{
    m_lVelocity = 100;
    return QZR_OK;
}

QZRESULT QZVelocityClock::ActivateClockSource(IQZClockSource* pSource, bool bPlaying, const CurrentTime& now)
{
    // The source is activated before a reference is taken, so a failure leaves nothing to undo.
    const QZRESULT r = pSource->ActivateClock(now ? now() : 0);
    if (QZ_FAILED(r))
        return r;
    pSource->AddRef();
    m_pActiveClock = pSource;
    if (bPlaying)
        m_pActiveClock->StartClock();
    return QZR_OK;
}

QZRESULT QZVelocityClock::RegisterClockSource(IQZClockSource* pSource, bool bHasAudio, bool bPlaying,
                                              const CurrentTime& now)
{
    if (!pSource)
        return QZR_FAIL;
    if (bHasAudio || m_pActiveClock) {
        pSource->AddRef();
        m_clockQueue.push_back(pSource);
        return QZR_OK;
    }
    return ActivateClockSource(pSource, bPlaying, now);
}

QZRESULT QZVelocityClock::UnregisterClockSource(IQZClockSource* pSource, bool bHasAudio, bool bPlaying,
                                                const CurrentTime& now)
{
    if (!pSource)
        return QZR_FAIL;
    // The active source is deactivated before its release, and then a queued one may take its
    // place.
    if (pSource == m_pActiveClock) {
        m_pActiveClock->DeactivateClock();
        QZReleaseAndNull(m_pActiveClock);
        return InstallAnyInactiveClockSource(bHasAudio, bPlaying, now);
    }
    for (auto it = m_clockQueue.begin(); it != m_clockQueue.end(); ++it) {
        if (*it == pSource) {
            // Erasing invalidates the iterator, so the loop must end here. A source that is not
            // found still gives QZR_OK.
            m_clockQueue.erase(it);
            pSource->Release();
            break;
        }
    }
    return QZR_OK;
}

QZRESULT QZVelocityClock::InstallAnyInactiveClockSource(bool bHasAudio, bool bPlaying, const CurrentTime& now)
{
    if (bHasAudio || m_clockQueue.empty())
        return QZR_OK;
    IQZClockSource* source = m_clockQueue.front();
    m_clockQueue.pop_front();
    if (!source)
        return QZR_FAIL;
    const QZRESULT r = ActivateClockSource(source, bPlaying, now);
    // Drops the queue's reference, as activation took its own. A source that fails to activate is
    // not put back.
    source->Release();
    return r;
}

void QZVelocityClock::RequeueActiveClock()
{
    if (!m_pActiveClock)
        return;
    m_pActiveClock->DeactivateClock();
    // The reference moves with the pointer, so no AddRef or Release is needed. At the front, this
    // source is the next one to be installed.
    m_clockQueue.push_front(m_pActiveClock);
    m_pActiveClock = nullptr;
}

void QZVelocityClock::ReleaseClockSources()
{
    if (m_pActiveClock) {
        m_pActiveClock->DeactivateClock();
        QZReleaseAndNull(m_pActiveClock);
    }
    for (IQZClockSource* source : m_clockQueue)
        source->Release();
    m_clockQueue.clear();
}
