// CQZFlatArray: a growable array of fixed-size records copied in and out by value. Every
// change allocates a block of the exact new size, so the array serves short lists only.
#pragma once

#include <cstdint>

class CQZFlatArray {
public:
    using Comparison = bool (*)(const void* pRecord, const void* pKey);

    explicit CQZFlatArray(uint32_t ulRecordSize) : m_ulRecordSize(ulRecordSize) {}
    ~CQZFlatArray();
    CQZFlatArray(const CQZFlatArray&) = delete;
    CQZFlatArray& operator=(const CQZFlatArray&) = delete;

    // Grows to index + 1 records when needed (the added records zeroed) and copies the
    // record, when given, to the index.
    bool SetAt(uint32_t ulIndex, const void* pRecord);
    bool Push(const void* pRecord) { return SetAt(m_ulCount, pRecord); }
    bool Pop(void* pRecord);
    bool GetAt(uint32_t ulIndex, void* pRecord) const;
    bool Remove(uint32_t ulIndex);
    // The first record from ulStart on for which the comparison answers true.
    bool FindRecord(const void* pKey, Comparison pfCompare, uint32_t ulStart, uint32_t* pulIndex,
                    void* pRecord) const;

    uint32_t GetCount() const { return m_ulCount; }

private:
    bool RemoveBytes(uint32_t ulOffset, uint32_t ulLength);

    uint32_t m_ulRecordSize;
    uint32_t m_ulCount = 0;
    uint8_t* m_pData = nullptr;
    uint32_t m_ulDataSize = 0;
};
