// The advise-sink control as a velocity party and as the time regulator of key-frame trick
// play. Anchor i of the media-time ring and anchor i of the warped-time ring, counted from
// the oldest, form one pair. "Before" follows the direction of play: smaller times forward,
// larger times backwards. Interpolations multiply two time differences in 64 bits.
#include <new>

#include "framework/engine/advise_sink_control.h"

QZRESULT CQZAdviseSinkControl::QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps)
{
    // The pointer is cleared although the call fails, so the caller is not left with a stale one.
    pCaps = nullptr;
    return QZR_NOTIMPL;
}

QZRESULT CQZAdviseSinkControl::SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool)
{
    // Anchors already recorded stay in the rings, and no sink is told.
    m_lVelocity = lVelocity;
    m_bKeyFrameMode = bKeyFrameMode;
    return QZR_OK;
}

QZRESULT CQZAdviseSinkControl::SetKeyFrameMode(bool bKeyFrameMode)
{
    m_bKeyFrameMode = bKeyFrameMode;
    return QZR_OK;
}

// Both new rings are complete before the old ones are deleted, so a failure leaves the anchors and
// the capacity as they were. Both current rings must exist.
bool CQZAdviseSinkControl::GrowRings()
{
    // Doubling in 64 bits keeps the check meaningful: a capacity of 2147483648 would wrap to 0 in
    // 32 bits.
    const uint64_t ullCapacity = uint64_t{m_pWarpedTimes->GetCapacity()} * 2;
    if (ullCapacity > UINT32_MAX - 1)
        return false;
    auto* pMedia = new (std::nothrow) CRingBuffer(static_cast<uint32_t>(ullCapacity));
    auto* pWarped = new (std::nothrow) CRingBuffer(static_cast<uint32_t>(ullCapacity));
    if (!pMedia || !pWarped || !pMedia->IsValid() || !pWarped->IsValid()) {
        delete pMedia;
        delete pWarped;
        return false;
    }
    // Copying from the oldest on keeps anchor i at index i in both rings, which is what pairs
    // them.
    for (uint32_t i = 0; i < m_pMediaTimes->GetCount(); ++i)
        pMedia->Push(m_pMediaTimes->At(i));
    for (uint32_t i = 0; i < m_pWarpedTimes->GetCount(); ++i)
        pWarped->Push(m_pWarpedTimes->At(i));
    delete m_pMediaTimes;
    delete m_pWarpedTimes;
    m_pMediaTimes = pMedia;
    m_pWarpedTimes = pWarped;
    return true;
}

QZRESULT CQZAdviseSinkControl::SetCurrentTimeWarp(uint32_t ulMediaTime, uint32_t ulWarpedTime)
{
    if (!IsWarping())
        return QZR_FAIL;
    // Room is made before either push, so a failed growth cannot leave one ring with an anchor the
    // other lacks.
    if (m_pWarpedTimes->IsFull() && !GrowRings())
        return QZR_OUTOFMEMORY;
    // Two neighbouring anchors with the same warped time would make the divisor w1 - w0 in
    // GetOriginalTime zero.
    if (!m_pWarpedTimes->IsEmpty() && m_pWarpedTimes->Newest() == ulWarpedTime)
        return QZR_OK;
    m_pWarpedTimes->Push(ulWarpedTime);
    m_pMediaTimes->Push(ulMediaTime);
    return QZR_OK;
}

QZRESULT CQZAdviseSinkControl::GetLastTimeWarp(uint32_t& ulMediaTime, uint32_t& ulWarpedTime)
{
    // Unlike the conversions, this does not ask IsWarping, so it tests the ring pointers itself.
    // On failure the arguments are left untouched.
    if (!m_pMediaTimes || !m_pWarpedTimes || m_pMediaTimes->IsEmpty() || m_pWarpedTimes->IsEmpty())
        return QZR_FAIL;
    ulMediaTime = m_pMediaTimes->Newest();
    ulWarpedTime = m_pWarpedTimes->Newest();
    return QZR_OK;
}

// Lookups consume the rings: anchors behind the requested time are popped, so a later call for an
// earlier time can get a different answer. Callers should move in the direction of play.
uint32_t CQZAdviseSinkControl::GetOriginalTime(uint32_t ulWarpedTime)
{
    if (!IsWarping())
        return ulWarpedTime;
    const bool bForward = IsForward();
    const uint32_t t = ulWarpedTime;
    auto before = [bForward](uint32_t a, uint32_t b) { return bForward ? a < b : a > b; };
    for (;;) {
        const uint32_t ulCount = m_pWarpedTimes->GetCount();
        if (ulCount == 0)
            return t;
        const uint32_t w0 = m_pWarpedTimes->At(0);
        if (before(t, w0))
            return t;
        const uint32_t o0 = m_pMediaTimes->IsEmpty() ? 0 : m_pMediaTimes->At(0);
        if (ulCount == 1) {
            // Past the only anchor, media time is taken to advance one for one with warped time.
            if (bForward)
                return o0 + (t - w0);
            return o0 > w0 - t ? o0 - (w0 - t) : 0;
        }
        const uint32_t w1 = m_pWarpedTimes->At(1);
        if (before(t, w1)) {
            const uint32_t o1 = m_pMediaTimes->GetCount() > 1 ? m_pMediaTimes->At(1) : 0;
            if (bForward)
                return o0 + static_cast<uint32_t>(uint64_t{o1 - o0} * (t - w0) / (w1 - w0));
            // Backwards both clocks fall, so the sum starts at the newer, smaller anchor to keep
            // each unsigned difference from wrapping: for anchors 8000 at 6000 and 4000 at 5000,
            // time 5500 gives 4000 + 4000 * 500 / 1000 = 6000.
            return o1 + static_cast<uint32_t>(uint64_t{o0 - o1} * (t - w1) / (w0 - w1));
        }
        m_pWarpedTimes->Pop();
        m_pMediaTimes->Pop();
    }
}

uint32_t CQZAdviseSinkControl::GetWarpedTime(uint32_t ulMediaTime)
{
    if (!IsWarping() || m_pMediaTimes->IsEmpty())
        return ulMediaTime;
    const bool bForward = IsForward();
    // Signed 64-bit values let one formula serve both directions, since backwards both differences
    // from g are negative or zero.
    const int64_t t = ulMediaTime;
    const uint32_t ulCount = m_pMediaTimes->GetCount();
    auto warpedAt = [this](uint32_t ulIndex) -> int64_t {
        return ulIndex < m_pWarpedTimes->GetCount() ? m_pWarpedTimes->At(ulIndex) : 0;
    };
    const int64_t newest = m_pMediaTimes->At(ulCount - 1);
    if (bForward ? t >= newest : t <= newest)
        return m_pWarpedTimes->IsEmpty() ? 0 : m_pWarpedTimes->Newest();
    // The search runs from the newest pair, so if media times repeat, the latest matching stretch
    // wins.
    for (uint32_t h = ulCount - 1; h > 0; --h) {
        const int64_t g = m_pMediaTimes->At(h - 1);
        const int64_t hTime = m_pMediaTimes->At(h);
        if (!(bForward ? g <= t && t < hTime : g >= t && t > hTime))
            continue;
        const int64_t wg = warpedAt(h - 1);
        if (g == hTime)
            return static_cast<uint32_t>(wg);
        const int64_t result = wg + (warpedAt(h) - wg) * (t - g) / (hTime - g);
        return result < 0 ? 0 : static_cast<uint32_t>(result);
    }
    // No stretch contained the time, so it lies before the oldest anchor and gets that anchor's
    // warped time.
    return static_cast<uint32_t>(warpedAt(0));
}

void CQZAdviseSinkControl::ClearAllRegulatorTimes()
{
    // The rings are emptied, not deleted, so new anchors can follow at once; a ring that was never
    // made is skipped.
    for (CRingBuffer* pRing : {m_pMediaTimes, m_pWarpedTimes}) {
        while (pRing && pRing->Pop())
            continue;
    }
}
