/*
 * Stores closed speed ranges in two parallel arrays, with a range's low and high ends at the same
 * index and one count and one capacity for both. The static creators build a set through AddRange,
 * which refuses overlaps. Growing and intersecting both fill new arrays first and swap them in
 * only once nothing can fail, so an allocation failure there leaves the set as it was.
 */
#include "framework/runtime/playback_velocity_caps.h"

#include <algorithm>
#include <new>

// m_ulCapacity is declared before both pointers, so its default of 4 is already set when the
// arrays are sized.
CQZPlaybackVelocityCaps::CQZPlaybackVelocityCaps()
    : m_plLow(new int32_t[m_ulCapacity]), m_plHigh(new int32_t[m_ulCapacity])
{
}

CQZPlaybackVelocityCaps::~CQZPlaybackVelocityCaps()
{
    delete[] m_plLow;
    delete[] m_plHigh;
}

QZRESULT CQZPlaybackVelocityCaps::CreateCaps(int32_t lLow, int32_t lHigh, IQZPlaybackVelocityCaps*& pCaps)
{
    auto* caps = new (std::nothrow) CQZPlaybackVelocityCaps;
    if (!caps)
        return QZR_OUTOFMEMORY;
    QZRESULT result = caps->AddRange(lLow, lHigh);
    if (QZ_FAILED(result)) {
        // Nobody holds a reference yet, so the set is deleted directly; the caller's pointer is
        // still untouched.
        delete caps;
        return result;
    }
    QZReleaseAndNull(pCaps);
    pCaps = caps;
    caps->AddRef();
    return QZR_OK;
}

QZRESULT CQZPlaybackVelocityCaps::CreateFullRangeCaps(IQZPlaybackVelocityCaps*& pCaps)
{
    return CreateCaps(-10000, 10000, pCaps);
}

QZRESULT CQZPlaybackVelocityCaps::Create1xOnlyCaps(IQZPlaybackVelocityCaps*& pCaps)
{
    return CreateCaps(100, 100, pCaps);
}

QZRESULT CQZPlaybackVelocityCaps::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_NOINTERFACE;
    const QZInterfaceEntry entries[] = {
        QZ_QI_ENTRY(IQZPlaybackVelocityCaps),
        QZ_QI_UNKNOWN_ENTRY(IQZPlaybackVelocityCaps),
    };
    return QIFind(entries, iid, out);
}

QZRESULT CQZPlaybackVelocityCaps::GetRange(uint32_t ulIndex, int32_t& lLow, int32_t& lHigh)
{
    if (ulIndex >= m_ulNumRanges)
        return QZR_FAIL;
    lLow = m_plLow[ulIndex];
    lHigh = m_plHigh[ulIndex];
    return QZR_OK;
}

QZRESULT CQZPlaybackVelocityCaps::AddRange(int32_t lLow, int32_t lHigh)
{
    if (lHigh < lLow)
        return QZR_FAIL;
    for (uint32_t i = 0; i < m_ulNumRanges; ++i) {
        // Two closed ranges overlap when each starts no later than the other ends. Against a
        // stored 100..100, the range 100..200 is refused for the shared 100, while 101..200 is
        // accepted.
        if (m_plLow[i] <= m_plHigh[i] && m_plLow[i] <= lHigh && lLow <= m_plHigh[i])
            return QZR_FAIL;
    }
    if (m_ulNumRanges == m_ulCapacity) {
        uint32_t capacity = m_ulCapacity * 2;
        auto* low = new (std::nothrow) int32_t[capacity];
        auto* high = new (std::nothrow) int32_t[capacity];
        if (!low || !high) {
            delete[] low;
            delete[] high;
            return QZR_OUTOFMEMORY;
        }
        std::copy(m_plLow, m_plLow + m_ulNumRanges, low);
        std::copy(m_plHigh, m_plHigh + m_ulNumRanges, high);
        delete[] m_plLow;
        delete[] m_plHigh;
        m_plLow = low;
        m_plHigh = high;
        m_ulCapacity = capacity;
    }
    m_plLow[m_ulNumRanges] = lLow;
    m_plHigh[m_ulNumRanges] = lHigh;
    ++m_ulNumRanges;
    return QZR_OK;
}

QZRESULT CQZPlaybackVelocityCaps::CombineCapsLogicalAnd(IQZPlaybackVelocityCaps* pOther)
{
    if (!pOther)
        return QZR_FAIL;
    uint32_t otherCount = pOther->GetNumRanges();
    if (m_ulNumRanges == 0 || otherCount == 0) {
        // An empty side leaves nothing in common: this set is emptied as well as the call failing.
        // The arrays stay for later additions.
        m_ulNumRanges = 0;
        return QZR_FAIL;
    }
    // Each pair of ranges gives at most one intersection, so the product is enough room: 2 ranges
    // against 3 need at most 6 slots. Both counts are nonzero here, so the capacity never becomes
    // 0, which AddRange could not double.
    uint32_t capacity = m_ulNumRanges * otherCount;
    auto* low = new (std::nothrow) int32_t[capacity];
    auto* high = new (std::nothrow) int32_t[capacity];
    if (!low || !high) {
        delete[] low;
        delete[] high;
        return QZR_OUTOFMEMORY;
    }
    uint32_t count = 0;
    QZRESULT failure = QZR_OK;
    for (uint32_t i = 0; i < m_ulNumRanges; ++i) {
        for (uint32_t j = 0; j < otherCount; ++j) {
            int32_t otherLow = 0;
            int32_t otherHigh = 0;
            QZRESULT result = pOther->GetRange(j, otherLow, otherHigh);
            if (QZ_FAILED(result)) {
                failure = result;
                // This leaves only the inner loop. Later rows may still run, but failure is never
                // reset, so the result is discarded below.
                break;
            }
            if (m_plLow[i] <= m_plHigh[i] && otherLow <= otherHigh && m_plLow[i] <= otherHigh &&
                otherLow <= m_plHigh[i]) {
                // The overlap runs from the higher low end to the lower high end: 200..400 with
                // 300..1000 gives 300..400.
                low[count] = std::max(m_plLow[i], otherLow);
                high[count] = std::min(m_plHigh[i], otherHigh);
                ++count;
            }
        }
    }
    if (QZ_FAILED(failure)) {
        delete[] low;
        delete[] high;
        return failure;
    }
    delete[] m_plLow;
    delete[] m_plHigh;
    m_plLow = low;
    m_plHigh = high;
    // The count may be 0 when no ranges meet, and that still returns QZR_OK, unlike the case of an
    // empty input.
    m_ulNumRanges = count;
    m_ulCapacity = capacity;
    return QZR_OK;
}

bool CQZPlaybackVelocityCaps::IsCapable(int32_t lVelocity)
{
    for (uint32_t i = 0; i < m_ulNumRanges; ++i) {
        if (m_plLow[i] <= lVelocity && lVelocity <= m_plHigh[i])
            return true;
    }
    return false;
}
