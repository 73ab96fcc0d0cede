/*
 * Moves bytes through ring buffers whose head and tail index the byte before the first queued byte
 * and the last queued byte. The public calls turn element counts into byte counts, check them
 * against the free or queued bytes, and leave the copying to shared helpers that split a copy at
 * the buffer's end. The helpers check nothing themselves, so the callers' checks must come first.
 * Growing copies the queued bytes into a larger buffer and restarts the indexes there.
 */
#include "framework/runtime/byte_queues.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Adding size before subtracting keeps the difference from going below zero once the tail has
// wrapped: head 5, tail 3, size 11 gives 9. A queue without storage has size 0 and must not reach
// the modulo.
uint32_t Queued(uint32_t head, uint32_t tail, uint32_t size)
{
    return size ? (tail + size - head) % size : 0;
}

// The caller must have checked that n bytes are free. With size 11, tail 7 and n 7, three bytes go
// to indexes 8 to 10, four to indexes 0 to 3, and the tail becomes 3.
void RingWrite(uint8_t* buffer, uint32_t size, uint32_t& tail, const uint8_t* src, uint32_t n)
{
    const uint32_t start = (tail + 1) % size;
    const uint32_t first = std::min(n, size - start);
    std::memcpy(buffer + start, src, first);
    std::memcpy(buffer, src + first, n - first);
    tail = (tail + n) % size;
}

// Takes head by value and leaves it alone, so a peek and a dequeue can share this copy.
void RingRead(const uint8_t* buffer, uint32_t size, uint32_t head, uint8_t* dst, uint32_t n)
{
    const uint32_t start = (head + 1) % size;
    const uint32_t first = std::min(n, size - start);
    std::memcpy(dst, buffer + start, first);
    std::memcpy(dst + first, buffer, n - first);
}

// Moves the queued bytes into a new buffer of newSize from its second byte on.
bool Regrow(uint8_t*& buffer, uint32_t size, uint32_t& head, uint32_t& tail, uint32_t newSize)
{
    // A failed allocation returns before anything changes, so the old buffer and its contents stay
    // usable.
    auto* grown = new (std::nothrow) uint8_t[newSize];
    if (!grown)
        return false;
    const uint32_t queued = Queued(head, tail, size);
    // The bytes start at index 1 because the new head is 0, the index before the first queued
    // byte. The caller stores the new size afterwards.
    if (queued)
        RingRead(buffer, size, head, grown + 1, queued);
    delete[] buffer;
    buffer = grown;
    head = 0;
    tail = queued;
    return true;
}

// An element size of 0 or 1 skips the rounding and so the division. The 64-bit sum keeps the spare
// byte from wrapping before the cap: 10 bytes of 8-byte elements give 16 + 1 = 17.
uint32_t RoundedSize(uint64_t size, uint64_t elementSize)
{
    if (elementSize > 1)
        size = (size + elementSize - 1) / elementSize * elementSize;
    return static_cast<uint32_t>(std::min<uint64_t>(size + 1, UINT32_MAX));
}

} // namespace

CByteQueue::CByteQueue(uint16_t size, uint16_t elementSize) : m_elementSize(elementSize)
{
    const uint32_t rounded = std::min<uint32_t>(RoundedSize(size, elementSize), 0xFFFF);
    m_pBuffer = new (std::nothrow) uint8_t[rounded];
    if (!m_pBuffer)
        return;
    m_size = static_cast<uint16_t>(rounded);
    // Equal indexes mean empty; starting both at the last index puts the first byte at index 0.
    m_head = m_tail = m_size - 1u;
}

CByteQueue::~CByteQueue()
{
    delete[] m_pBuffer;
}

bool CByteQueue::IsQueueValid() const
{
    return m_pBuffer && m_size != 0 && m_elementSize != 0 && m_head < m_size && m_tail < m_size;
}

uint16_t CByteQueue::GetQueuedBytes() const
{
    return static_cast<uint16_t>(Queued(m_head, m_tail, m_size));
}

// The spare byte is never offered, so a full ring cannot end with its tail on its head.
uint16_t CByteQueue::GetFreeBytes() const
{
    return m_size ? static_cast<uint16_t>(m_size - 1u - GetQueuedBytes()) : 0;
}

// n is 32 bits wide so that a large element product is refused here instead of wrapping to a small
// count. A queue without storage has no free bytes and is refused too.
uint16_t CByteQueue::Base_EnQueueBytes(const void* src, uint32_t n)
{
    if (n == 0 || n > GetFreeBytes())
        return 0;
    RingWrite(m_pBuffer, m_size, m_tail, static_cast<const uint8_t*>(src), n);
    return static_cast<uint16_t>(n);
}

uint16_t CByteQueue::Base_PeekBuff(void* dst, uint32_t n) const
{
    const uint32_t count = std::min<uint32_t>(n, GetQueuedBytes());
    if (count)
        RingRead(m_pBuffer, m_size, m_head, static_cast<uint8_t*>(dst), count);
    return static_cast<uint16_t>(count);
}

uint16_t CByteQueue::Base_DeQueueBytes(void* dst, uint32_t n)
{
    const uint16_t count = Base_PeekBuff(dst, n);
    // A queue of size 0 takes the modulus 1, which avoids a division by zero.
    m_head = (m_head + count) % (m_size ? m_size : 1u);
    return count;
}

uint16_t CByteQueue::EnQueue(const void* src, uint16_t count)
{
    // The element size comes from the virtual getter, so a subclass sets the unit. The result is
    // still in bytes.
    return Base_EnQueueBytes(src, uint32_t{count} * GetElementSize());
}

uint16_t CByteQueue::DeQueue(void* dst, uint16_t count)
{
    return Base_DeQueueBytes(dst, uint32_t{count} * GetElementSize());
}

bool CByteQueue::Grow(uint16_t count)
{
    if (m_size == m_maxSize)
        return false;
    const uint32_t needed = GetQueuedBytes() + uint32_t{count} * GetElementSize() + 1;
    if (m_size > needed || needed > 0xFFFF)
        return false;
    if (m_maxSize && m_maxSize < needed)
        return false;
    // Halving from 65535 gives sizes of the form 2^k - 1 and stops at the smallest that holds the
    // need: 10 queued bytes, 5 more and the spare need 16, so the size is 31.
    uint32_t newSize = 0xFFFF;
    while (newSize / 2 >= needed)
        newSize /= 2;
    // The cut still leaves enough room, because a maximum below the need was refused above.
    if (m_maxSize && m_maxSize < newSize)
        newSize = m_maxSize;
    if (!Regrow(m_pBuffer, m_size, m_head, m_tail, newSize))
        return false;
    m_size = static_cast<uint16_t>(newSize);
    return true;
}

uint16_t CByteGrowingQueue::EnQueue(const void* src, uint16_t count)
{
    // Grow's result can be ignored: the enqueue checks the free bytes again and returns 0 if they
    // are still too few.
    if (GetAvailableElements() < count)
        Grow(count);
    return Base_EnQueueBytes(src, uint32_t{count} * GetElementSize());
}

CBigByteQueue::CBigByteQueue(uint32_t size, uint32_t elementSize) : m_elementSize(elementSize)
{
    const uint32_t rounded = RoundedSize(size, elementSize);
    m_pBuffer = new (std::nothrow) uint8_t[rounded];
    if (!m_pBuffer)
        return;
    m_size = rounded;
    m_head = m_tail = m_size - 1;
}

CBigByteQueue::~CBigByteQueue()
{
    delete[] m_pBuffer;
}

bool CBigByteQueue::IsQueueValid() const
{
    return m_pBuffer && m_size != 0 && m_elementSize != 0 && m_head < m_size && m_tail < m_size;
}

uint32_t CBigByteQueue::GetQueuedBytes() const
{
    return Queued(m_head, m_tail, m_size);
}

uint32_t CBigByteQueue::GetFreeBytes() const
{
    return m_size ? m_size - 1 - GetQueuedBytes() : 0;
}

uint32_t CBigByteQueue::Base_EnQueueBytes(const void* src, uint64_t n)
{
    if (n == 0 || n > GetFreeBytes())
        return 0;
    RingWrite(m_pBuffer, m_size, m_tail, static_cast<const uint8_t*>(src), static_cast<uint32_t>(n));
    return static_cast<uint32_t>(n);
}

uint32_t CBigByteQueue::Base_DeQueueBytes(void* dst, uint64_t n)
{
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(n, GetQueuedBytes()));
    // An empty queue skips the copy and the modulo, which also covers size 0.
    if (count) {
        RingRead(m_pBuffer, m_size, m_head, static_cast<uint8_t*>(dst), count);
        m_head = (m_head + count) % m_size;
    }
    return count;
}

uint32_t CBigByteQueue::EnQueue(const void* src, uint32_t count)
{
    return Base_EnQueueBytes(src, uint64_t{count} * m_elementSize);
}

uint32_t CBigByteQueue::DeQueue(void* dst, uint32_t count)
{
    return Base_DeQueueBytes(dst, uint64_t{count} * m_elementSize);
}

bool CBigByteQueue::Grow(uint32_t count)
{
    if (m_size == m_maxSize)
        return false;
    const uint64_t needed = uint64_t{GetQueuedBytes()} + uint64_t{count} * m_elementSize + 1;
    if (needed > UINT32_MAX || (m_maxSize && m_maxSize < needed))
        return false;
    // Doubles from the present size: size 4 with 8 bytes to add needs 9, so it goes through 8 to
    // 16, or to 12 under a maximum of 12.
    uint64_t newSize = m_size ? m_size : 1;
    while (newSize < needed)
        newSize *= 2;
    // The doubling runs in 64 bits and can pass the 32-bit range, so it is capped before the cast.
    newSize = std::min<uint64_t>(newSize, UINT32_MAX);
    if (m_maxSize && m_maxSize < newSize)
        newSize = m_maxSize;
    if (!Regrow(m_pBuffer, m_size, m_head, m_tail, static_cast<uint32_t>(newSize)))
        return false;
    m_size = static_cast<uint32_t>(newSize);
    return true;
}

uint32_t CBigByteGrowingQueue::EnQueue(const void* src, uint32_t count)
{
    if (GetAvailableElements() < count)
        Grow(count);
    return Base_EnQueueBytes(src, uint64_t{count} * m_elementSize);
}
