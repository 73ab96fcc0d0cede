// A fixed-capacity ring of media packets: capacity N in N + 1 slots, with a fill limit (N
// unless lowered) at which it counts as full. One writer moves the write position and one
// reader the read position, each published with release and read with acquire.
#pragma once

#include <atomic>
#include <cstdint>

struct CMediaPacket;

class CQZRingBuffer {
public:
    explicit CQZRingBuffer(uint32_t ulCapacity);
    ~CQZRingBuffer();
    CQZRingBuffer(const CQZRingBuffer&) = delete;
    CQZRingBuffer& operator=(const CQZRingBuffer&) = delete;

    // False when the slots could not be made.
    bool IsValid() const { return m_ppSlots != nullptr; }
    uint32_t Capacity() const { return m_ulCapacity; }
    uint32_t FillLimit() const { return m_ulFillLimit; }
    // Lowered limits only; the capacity stays the ceiling.
    void SetFillLimit(uint32_t ulLimit) { m_ulFillLimit = ulLimit < m_ulCapacity ? ulLimit : m_ulCapacity; }

    uint32_t Count() const;
    bool IsEmpty() const { return Count() == 0; }
    bool IsFull() const { return Count() >= m_ulFillLimit; }
    // False (the packet not taken) when the ring holds its capacity.
    bool Push(CMediaPacket* pPacket);
    // Null when empty.
    CMediaPacket* Pop();
    // The packet at the read position (or that many packets behind it) without taking it; null
    // when the ring holds no packet there.
    CMediaPacket* Peek(uint32_t ulBehind = 0) const;

private:
    uint32_t Next(uint32_t ulPos) const { return ulPos + 1 == m_ulSlots ? 0 : ulPos + 1; }

    uint32_t m_ulCapacity;
    uint32_t m_ulFillLimit;
    uint32_t m_ulSlots;
    CMediaPacket** m_ppSlots;
    std::atomic<uint32_t> m_ulWrite{0};
    std::atomic<uint32_t> m_ulRead{0};
};
