// A fixed ring of unsigned 32-bit values: capacity N in N+1 slots, at most its limit (N)
// held. Pushes write at the write position, pops advance the read position; entries are
// counted from the oldest.
#pragma once

#include <cstdint>

class CRingBuffer {
public:
    // The storage is empty (IsValid false) when it cannot be had.
    explicit CRingBuffer(uint32_t ulCapacity);
    ~CRingBuffer();
    CRingBuffer(const CRingBuffer&) = delete;
    CRingBuffer& operator=(const CRingBuffer&) = delete;

    bool IsValid() const { return m_pulSlots != nullptr; }
    uint32_t GetCapacity() const { return m_ulCapacity; }
    uint32_t GetLimit() const { return m_ulLimit; }
    uint32_t GetCount() const;
    bool IsEmpty() const { return GetCount() == 0; }
    bool IsFull() const { return GetCount() >= m_ulLimit; }
    // False when the ring is full (nothing written).
    bool Push(uint32_t ulValue);
    // False when the ring is empty.
    bool Pop();
    // The entry at the index counted from the oldest (0); the index must be below the count.
    uint32_t At(uint32_t ulIndex) const;
    uint32_t Oldest() const { return At(0); }
    uint32_t Newest() const { return At(GetCount() - 1); }

private:
    uint32_t SlotCount() const { return m_ulCapacity + 1; }

    uint32_t m_ulCapacity;
    uint32_t m_ulLimit;
    uint32_t* m_pulSlots;
    uint32_t m_ulWrite = 0;
    uint32_t m_ulRead = 0;
};
