/*
 * Keeps the read and write positions in one slot more than the capacity, so equal positions can
 * only mean an empty ring.
 */
#include "framework/engine/ring_buffer.h"

#include <new>

CRingBuffer::CRingBuffer(uint32_t ulCapacity)
    : m_ulCapacity(ulCapacity), m_ulLimit(ulCapacity), m_pulSlots(new (std::nothrow) uint32_t[uint64_t{ulCapacity} + 1]())
{
    // With a zero limit a ring without storage counts as full and empty at once.
    if (!m_pulSlots) {
        m_ulCapacity = 0;
        m_ulLimit = 0;
    }
}

CRingBuffer::~CRingBuffer()
{
    delete[] m_pulSlots;
}

uint32_t CRingBuffer::GetCount() const
{
    if (!m_pulSlots)
        return 0;
    // With 4 slots, write at 1 and read at 3, the count is 1 + 4 - 3 = 2.
    return m_ulWrite >= m_ulRead ? m_ulWrite - m_ulRead : m_ulWrite + SlotCount() - m_ulRead;
}

bool CRingBuffer::Push(uint32_t ulValue)
{
    if (!m_pulSlots || IsFull())
        return false;
    m_pulSlots[m_ulWrite] = ulValue;
    m_ulWrite = m_ulWrite + 1 == SlotCount() ? 0 : m_ulWrite + 1;
    return true;
}

bool CRingBuffer::Pop()
{
    if (IsEmpty())
        return false;
    m_ulRead = m_ulRead + 1 == SlotCount() ? 0 : m_ulRead + 1;
    return true;
}

uint32_t CRingBuffer::At(uint32_t ulIndex) const
{
    // Added in 64 bits so that the sum cannot wrap.
    const uint64_t ullSlot = uint64_t{m_ulRead} + ulIndex;
    return m_pulSlots[ullSlot % SlotCount()];
}
