// Seek index tables: per stream, the index points (time, byte offset) a file reader records
// while it reads, used to seek from a time to the last index point at or before it and from
// a byte offset back to a time.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_result.h"

class CStreamIndexTable {
public:
    CStreamIndexTable() = default;
    virtual ~CStreamIndexTable();
    CStreamIndexTable(const CStreamIndexTable&) = delete;
    CStreamIndexTable& operator=(const CStreamIndexTable&) = delete;

    // Clears the table and makes room for ulCapacity entries (and as many data pointers with
    // bWithData); QZR_OUTOFMEMORY when the room cannot be had.
    virtual QZRESULT Init(uint32_t ulGranularity, uint32_t ulCapacity, bool bWithData);
    // Appends an entry; QZR_FAIL when the table is full or the time is not at least the
    // granularity after the last one.
    virtual QZRESULT SetIndex(uint32_t ulTime, uint32_t ulOffset, void* pData);
    // The entry at or before ulTime (written back) with its offset and data (pData may be
    // null); QZR_AT_END when the covered time is below the time asked, QZR_FAIL when there is
    // no such entry.
    virtual QZRESULT GetIndex(uint32_t& ulTime, uint32_t& ulOffset, void** pData);
    // True when the last entry's time is at or after the time.
    virtual bool HasIndex(uint32_t ulTime);
    // The entry at or before a byte offset; bPastEnd is set when that is the last entry and
    // the offset lies beyond it. QZR_INVALID_PARAMETER for an offset above the limit.
    virtual QZRESULT ConvertOffsetToTime(uint32_t ulOffset, uint32_t ulLimit, uint32_t& ulTime,
                                         uint32_t& ulEntryOffset, bool& bPastEnd);
    virtual void UpdateGranularity(uint32_t ulGranularity);
    // Raises the covered time to the time when it is larger.
    virtual void UpdateTimeRange(uint32_t ulTime);
    // Frees the entries; count and times stay, lookups and additions then fail.
    virtual void Close();

    uint32_t GetCount() const { return m_ulCount; }

private:
    struct Entry {
        uint32_t ulTime;
        uint32_t ulOffset;
    };

    Entry* m_pEntries = nullptr;
    void** m_ppData = nullptr;
    uint32_t m_ulCapacity = 0;
    uint32_t m_ulGranularity = 0;
    uint32_t m_ulCount = 0;
    uint32_t m_ulLastTime = 0;
    uint32_t m_ulCoveredTime = 0;
};

// One stream table per stream of a file; a stream number at or beyond the stream count
// answers QZR_FAIL.
class CFileIndexTable {
public:
    CFileIndexTable() = default;
    virtual ~CFileIndexTable();
    CFileIndexTable(const CFileIndexTable&) = delete;
    CFileIndexTable& operator=(const CFileIndexTable&) = delete;

    // Makes unStreamCount tables, each initialised alike; the first failure is returned.
    virtual QZRESULT Init(uint16_t unStreamCount, uint32_t ulGranularity, uint32_t ulCapacity, bool bWithData);
    virtual QZRESULT SetIndex(uint16_t unStream, uint32_t ulTime, uint32_t ulOffset, void* pData);
    virtual QZRESULT GetIndex(uint16_t unStream, uint32_t& ulTime, uint32_t& ulOffset, void** pData);
    virtual bool HasIndex(uint16_t unStream, uint32_t ulTime);
    virtual QZRESULT ConvertOffsetToTime(uint16_t unStream, uint32_t ulOffset, uint32_t ulLimit, uint32_t& ulTime,
                                         uint32_t& ulEntryOffset, bool& bPastEnd);
    // Applies to every stream.
    virtual void UpdateGranularity(uint32_t ulGranularity);
    virtual void UpdateTimeRange(uint16_t unStream, uint32_t ulTime);
    virtual void Close();

    uint16_t GetStreamCount() const { return m_unStreamCount; }

private:
    uint16_t m_unStreamCount = 0;
    CStreamIndexTable* m_pStreams = nullptr;
};
