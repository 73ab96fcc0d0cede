#include "framework/video/packet_ring_buffer.h"

#include <new>

CQZRingBuffer::CQZRingBuffer(uint32_t ulCapacity)
    : m_ulCapacity(ulCapacity), m_ulFillLimit(ulCapacity), m_ulSlots(ulCapacity + 1),
      m_ppSlots(new (std::nothrow) CMediaPacket*[ulCapacity + 1]())
{
}

CQZRingBuffer::~CQZRingBuffer() { delete[] m_ppSlots; }

uint32_t CQZRingBuffer::Count() const
{
    const int64_t diff = int64_t{m_ulWrite.load(std::memory_order_acquire)} - m_ulRead.load(std::memory_order_acquire);
    return static_cast<uint32_t>(diff < 0 ? diff + m_ulSlots : diff);
}

bool CQZRingBuffer::Push(CMediaPacket* pPacket)
{
    if (!m_ppSlots || Count() >= m_ulCapacity)
        return false;
    const uint32_t write = m_ulWrite.load(std::memory_order_relaxed);
    m_ppSlots[write] = pPacket;
    m_ulWrite.store(Next(write), std::memory_order_release);
    return true;
}

CMediaPacket* CQZRingBuffer::Pop()
{
    const uint32_t read = m_ulRead.load(std::memory_order_relaxed);
    if (!m_ppSlots || read == m_ulWrite.load(std::memory_order_acquire))
        return nullptr;
    CMediaPacket* packet = m_ppSlots[read];
    m_ppSlots[read] = nullptr;
    m_ulRead.store(Next(read), std::memory_order_release);
    return packet;
}

CMediaPacket* CQZRingBuffer::Peek(uint32_t ulBehind) const
{
    if (!m_ppSlots || ulBehind >= Count())
        return nullptr;
    return m_ppSlots[(m_ulRead.load(std::memory_order_relaxed) + ulBehind) % m_ulSlots];
}
