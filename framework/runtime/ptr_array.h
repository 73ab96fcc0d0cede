// A growable array of untyped pointers. Slots at or beyond the size hold null; the array
// never owns what the slots point to.
#pragma once

#include <cstdint>

class CQZPtrArray {
public:
    CQZPtrArray() = default;
    ~CQZPtrArray();
    CQZPtrArray(const CQZPtrArray&) = delete;
    CQZPtrArray& operator=(const CQZPtrArray&) = delete;

    // Grows the array when index + 1 exceeds the capacity; raises the size to index + 1.
    void SetAtGrow(int32_t index, void* value);
    // A growBy other than -1 replaces the grow-by (0 and below -1 select the stepped growth).
    // Growing beyond the capacity allocates exactly newSize slots.
    void SetSize(int32_t newSize, int32_t growBy = -1);
    void RemoveAll();

    int32_t Add(void* value)
    {
        SetAtGrow(m_nSize, value);
        return m_nSize - 1;
    }
    void* GetAt(int32_t index) const { return m_pData[index]; }
    void*& operator[](int32_t index) { return m_pData[index]; }
    void* operator[](int32_t index) const { return m_pData[index]; }
    int32_t GetSize() const { return m_nSize; }
    int32_t GetCapacity() const { return m_nCapacity; }
    bool IsEmpty() const { return m_nSize == 0; }

private:
    void Reallocate(int32_t capacity);

    int32_t m_nCapacity = 0;
    int32_t m_nSize = 0;
    int32_t m_nGrowBy = -1;
    int32_t m_nGrowthStep = 16;
    void** m_pData = nullptr;
};
