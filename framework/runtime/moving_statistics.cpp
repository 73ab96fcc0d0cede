/*
 * Keeps the latest n samples in a ring whose write position wraps to 0 and marks the window full.
 * The average maintains a running sum, so adding and reading take constant time; the median sorts
 * a copy when asked and remembers the result until the next sample. Both need a successful Init
 * before samples are stored.
 */
#include "framework/runtime/moving_statistics.h"

#include <algorithm>
#include <new>

bool QZMovingAverage::Init(uint32_t n)
{
    delete[] m_pSamples;
    m_pSamples = nullptr;
    m_ulCount = 0;
    m_ulPosition = 0;
    m_llSum = 0;
    m_bFull = false;
    if (n == 0)
        return false;
    // The parentheses zero the array, which AddSample relies on: it subtracts a slot's old value
    // even when no sample has been written there yet.
    m_pSamples = new (std::nothrow) uint32_t[n]();
    if (!m_pSamples)
        return false;
    m_ulCount = n;
    return true;
}

QZRESULT QZMovingAverage::AddSample(uint32_t ulSample)
{
    if (!m_pSamples)
        return QZR_OK;
    // Replaces the oldest sample in the sum. With 1, 2, 3 in a window of three, adding 10 gives 6
    // + 10 - 1 = 15, an average of 5.
    m_llSum = m_llSum + ulSample - m_pSamples[m_ulPosition];
    m_pSamples[m_ulPosition] = ulSample;
    if (++m_ulPosition == m_ulCount) {
        m_ulPosition = 0;
        m_bFull = true;
    }
    return QZR_OK;
}

uint32_t QZMovingAverage::Average() const
{
    if (!m_pSamples)
        return 0;
    // Before the first wrap the position equals the number of samples added, so 1 and 2 in a
    // window of three average to 3 / 2 = 1.
    int64_t divisor = m_bFull ? m_ulCount : m_ulPosition;
    if (divisor == 0)
        return 0;
    return static_cast<uint32_t>(m_llSum / divisor);
}

void QZMovingAverage::Reset()
{
    // The zeros are needed along with the cleared sum, or AddSample would later subtract samples
    // the sum no longer contains.
    if (m_pSamples)
        std::fill(m_pSamples, m_pSamples + m_ulCount, 0u);
    m_ulPosition = 0;
    m_llSum = 0;
    m_bFull = false;
}

QZMovingMedian::~QZMovingMedian()
{
    Free();
}

void QZMovingMedian::Free()
{
    delete[] m_pSamples;
    delete[] m_pSorted;
    m_pSamples = nullptr;
    m_pSorted = nullptr;
    m_ulCount = 0;
}

bool QZMovingMedian::Init(uint32_t n)
{
    Free();
    m_ulPosition = 0;
    m_bFull = false;
    m_ulMedian = 0;
    m_bValid = false;
    if (n == 0)
        return false;
    m_pSamples = new (std::nothrow) uint32_t[n]();
    m_pSorted = new (std::nothrow) uint32_t[n]();
    // If either allocation fails both arrays go, so a non-null m_pSamples means that m_pSorted
    // exists too.
    if (!m_pSamples || !m_pSorted) {
        Free();
        return false;
    }
    m_ulCount = n;
    return true;
}

bool QZMovingMedian::AddSample(uint32_t ulSample)
{
    if (!m_pSamples)
        return false;
    m_pSamples[m_ulPosition] = ulSample;
    if (++m_ulPosition == m_ulCount) {
        m_ulPosition = 0;
        m_bFull = true;
    }
    m_bValid = false;
    return true;
}

uint32_t QZMovingMedian::Median()
{
    if (m_bValid)
        return m_ulMedian;
    if (!m_pSamples)
        return 0;
    uint32_t count = m_bFull ? m_ulCount : m_ulPosition;
    if (count == 0)
        return 0;
    // Sorts a copy because the order in m_pSamples tells which sample is the oldest and gets
    // overwritten next.
    std::copy(m_pSamples, m_pSamples + count, m_pSorted);
    std::sort(m_pSorted, m_pSorted + count);
    // The middle pair is added in 64 bits, since two large samples can exceed 32 bits.
    if (count % 2)
        m_ulMedian = m_pSorted[count / 2];
    else
        m_ulMedian = static_cast<uint32_t>((static_cast<uint64_t>(m_pSorted[count / 2 - 1]) + m_pSorted[count / 2]) / 2);
    m_bValid = true;
    return m_ulMedian;
}

void QZMovingMedian::Reset()
{
    if (m_pSamples)
        std::fill(m_pSamples, m_pSamples + m_ulCount, 0u);
    m_ulPosition = 0;
    m_bFull = false;
    m_ulMedian = 0;
    m_bValid = false;
}
