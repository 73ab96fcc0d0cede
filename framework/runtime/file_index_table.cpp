/*
 * Keeps an append-only table of (time, offset) points for each stream and finds a point from
 * either key. Recording needs Init first and then strictly rising times; lookups guess an array
 * position by arithmetic and correct it with linear scans. Beside the entries, a covered time,
 * raised by new entries and by UpdateTimeRange, decides whether a time lookup answers QZR_AT_END.
 * The file-level table owns the stream tables and hands calls on to them after checking the stream
 * number.
 */
#include "framework/runtime/file_index_table.h"

#include <new>

CStreamIndexTable::~CStreamIndexTable()
{
    Close();
}

QZRESULT CStreamIndexTable::Init(uint32_t ulGranularity, uint32_t ulCapacity, bool bWithData)
{
    // Close leaves the count and the times standing, so they are reset here; otherwise the first
    // new entry would be measured against the old last time.
    m_ulCount = 0;
    m_ulLastTime = 0;
    m_ulCoveredTime = 0;
    Close();
    m_ulGranularity = ulGranularity;
    if (ulCapacity == 0)
        return QZR_OK;
    m_pEntries = new (std::nothrow) Entry[ulCapacity];
    if (!m_pEntries)
        return QZR_OUTOFMEMORY;
    if (bWithData) {
        m_ppData = new (std::nothrow) void*[ulCapacity]();
        if (!m_ppData) {
            Close();
            return QZR_OUTOFMEMORY;
        }
    }
    // Set only after the allocations have succeeded: on a failure the capacity is still the 0 from
    // Close, and SetIndex refuses entries.
    m_ulCapacity = ulCapacity;
    return QZR_OK;
}

QZRESULT CStreamIndexTable::SetIndex(uint32_t ulTime, uint32_t ulOffset, void* pData)
{
    if (m_ulCount >= m_ulCapacity)
        return QZR_FAIL;
    // The order test comes first because the unsigned difference wraps for an earlier time: 2000 -
    // 2500 gives a huge number that would pass the granularity test. With granularity 0 the times
    // must still rise strictly.
    if (m_ulCount > 0 && (ulTime <= m_ulLastTime || ulTime - m_ulLastTime < m_ulGranularity))
        return QZR_FAIL;
    m_pEntries[m_ulCount] = {ulTime, ulOffset};
    if (m_ppData)
        m_ppData[m_ulCount] = pData;
    m_ulLastTime = ulTime;
    if (ulTime > m_ulCoveredTime)
        m_ulCoveredTime = ulTime;
    ++m_ulCount;
    return QZR_OK;
}

QZRESULT CStreamIndexTable::GetIndex(uint32_t& ulTime, uint32_t& ulOffset, void** pData)
{
    if (m_ulCount == 0 || !m_pEntries)
        return QZR_FAIL;
    // Entries lie at least the granularity apart, so the guess is at or after the answer's
    // index; the forward scan goes on to the last entry at or before the time (an entry exactly
    // at the time, and the last entry, included).
    uint32_t i = m_ulGranularity ? ulTime / m_ulGranularity : m_ulCount - 1;
    // A time far past the last entry guesses beyond the array: 5000 / 1000 = 5 with three entries
    // becomes 2.
    if (i >= m_ulCount)
        i = m_ulCount - 1;
    while (i + 1 < m_ulCount && m_pEntries[i + 1].ulTime <= ulTime)
        ++i;
    // Gaps wider than the granularity make the guess too high: with entries at 0, 1000 and 2500
    // and granularity 1000, time 2400 guesses 2 and ends at 1.
    while (m_pEntries[i].ulTime > ulTime) {
        if (i == 0)
            return QZR_FAIL;
        --i;
    }
    const uint32_t ulAsked = ulTime;
    ulTime = m_pEntries[i].ulTime;
    ulOffset = m_pEntries[i].ulOffset;
    if (pData && m_ppData)
        *pData = m_ppData[i];
    // The outputs are filled in for QZR_AT_END too.
    return m_ulCoveredTime < ulAsked ? QZR_AT_END : QZR_OK;
}

bool CStreamIndexTable::HasIndex(uint32_t ulTime)
{
    return m_ulCount > 0 && m_ulLastTime >= ulTime;
}

QZRESULT CStreamIndexTable::ConvertOffsetToTime(uint32_t ulOffset, uint32_t ulLimit, uint32_t& ulTime,
                                                uint32_t& ulEntryOffset, bool& bPastEnd)
{
    bPastEnd = false;
    if (m_ulCount == 0 || !m_pEntries) {
        bPastEnd = true;
        ulTime = 0;
        ulEntryOffset = 0;
        return QZR_FAIL;
    }
    // A refusal here leaves ulTime and ulEntryOffset untouched.
    if (ulOffset > ulLimit)
        return QZR_INVALID_PARAMETER;
    const uint32_t ulLast = m_ulCount - 1;
    const uint32_t ulFirstOffset = m_pEntries[0].ulOffset;
    const uint32_t ulLastOffset = m_pEntries[ulLast].ulOffset;
    uint32_t i = ulLast;
    if (ulLastOffset >= ulOffset) {
        // Linear interpolation between the first and the last entry; 0 when they share their
        // offset or the offset lies before the first entry.
        const double dSpan = static_cast<double>(ulLastOffset) - static_cast<double>(ulFirstOffset);
        const double dGuess =
            dSpan == 0 ? 0 : (static_cast<double>(ulOffset) - static_cast<double>(ulFirstOffset)) / dSpan * ulLast;
        // Clamped before the cast, since converting a double of -1 or less to uint32_t is
        // undefined.
        i = dGuess < 0 ? 0 : dGuess >= ulLast ? ulLast : static_cast<uint32_t>(dGuess);
    }
    // The guess fits evenly spread offsets only. With offsets 0, 10, 20, 1000 and 500 asked it is
    // 1.5, cut to 1, and this scan moves on to 2.
    while (i + 1 < ulLast && m_pEntries[i + 1].ulOffset < ulOffset)
        ++i;
    // Stops at entry 0 whatever its offset, so an offset before the first entry answers the first
    // entry instead of failing.
    while (i > 0 && m_pEntries[i].ulOffset > ulOffset)
        --i;
    ulTime = m_pEntries[i].ulTime;
    ulEntryOffset = m_pEntries[i].ulOffset;
    if (i == ulLast && m_pEntries[i].ulOffset < ulOffset)
        bPastEnd = true;
    return QZR_OK;
}

void CStreamIndexTable::UpdateGranularity(uint32_t ulGranularity)
{
    // Stored entries are not checked again; the new value governs the spacing of later entries and
    // the first guess in GetIndex.
    m_ulGranularity = ulGranularity;
}

void CStreamIndexTable::UpdateTimeRange(uint32_t ulTime)
{
    if (ulTime > m_ulCoveredTime)
        m_ulCoveredTime = ulTime;
}

void CStreamIndexTable::Close()
{
    // Frees the array of data pointers but not what they point to. Nulling both members lets Close
    // run again, as it does from the destructor.
    delete[] m_pEntries;
    delete[] m_ppData;
    m_pEntries = nullptr;
    m_ppData = nullptr;
    m_ulCapacity = 0;
}

CFileIndexTable::~CFileIndexTable()
{
    Close();
}

QZRESULT CFileIndexTable::Init(uint16_t unStreamCount, uint32_t ulGranularity, uint32_t ulCapacity, bool bWithData)
{
    Close();
    if (unStreamCount == 0)
        return QZR_OK;
    m_pStreams = new (std::nothrow) CStreamIndexTable[unStreamCount];
    if (!m_pStreams)
        return QZR_OUTOFMEMORY;
    // Set before the loop, so after a failed stream the tables stay addressable; those without
    // room refuse entries.
    m_unStreamCount = unStreamCount;
    for (uint16_t i = 0; i < unStreamCount; ++i) {
        QZRESULT res = m_pStreams[i].Init(ulGranularity, ulCapacity, bWithData);
        if (QZ_FAILED(res))
            return res;
    }
    return QZR_OK;
}

QZRESULT CFileIndexTable::SetIndex(uint16_t unStream, uint32_t ulTime, uint32_t ulOffset, void* pData)
{
    // The count is 0 whenever m_pStreams is null, so this test also covers the time before Init
    // and after Close.
    return unStream < m_unStreamCount ? m_pStreams[unStream].SetIndex(ulTime, ulOffset, pData) : QZR_FAIL;
}

QZRESULT CFileIndexTable::GetIndex(uint16_t unStream, uint32_t& ulTime, uint32_t& ulOffset, void** pData)
{
    return unStream < m_unStreamCount ? m_pStreams[unStream].GetIndex(ulTime, ulOffset, pData) : QZR_FAIL;
}

bool CFileIndexTable::HasIndex(uint16_t unStream, uint32_t ulTime)
{
    return unStream < m_unStreamCount && m_pStreams[unStream].HasIndex(ulTime);
}

QZRESULT CFileIndexTable::ConvertOffsetToTime(uint16_t unStream, uint32_t ulOffset, uint32_t ulLimit,
                                              uint32_t& ulTime, uint32_t& ulEntryOffset, bool& bPastEnd)
{
    // The outputs stay untouched here, whereas an empty stream sets them to 0 and bPastEnd to
    // true.
    if (unStream >= m_unStreamCount)
        return QZR_FAIL;
    return m_pStreams[unStream].ConvertOffsetToTime(ulOffset, ulLimit, ulTime, ulEntryOffset, bPastEnd);
}

void CFileIndexTable::UpdateGranularity(uint32_t ulGranularity)
{
    for (uint16_t i = 0; i < m_unStreamCount; ++i)
        m_pStreams[i].UpdateGranularity(ulGranularity);
}

void CFileIndexTable::UpdateTimeRange(uint16_t unStream, uint32_t ulTime)
{
    if (unStream < m_unStreamCount)
        m_pStreams[unStream].UpdateTimeRange(ulTime);
}

void CFileIndexTable::Close()
{
    delete[] m_pStreams;
    m_pStreams = nullptr;
    m_unStreamCount = 0;
}
