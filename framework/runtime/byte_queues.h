// Ring byte queues between a producer and a consumer: CByteQueue with 16-bit sizes and
// CBigByteQueue with 32-bit sizes, each with a variant that grows when an enqueue does not
// fit. One spare byte keeps a full ring distinguishable from an empty one. Nothing locks.
#pragma once

#include <cstdint>

class CByteQueue {
public:
    // The size is rounded up to whole elements; one spare byte is added. A size the 16-bit
    // queue cannot hold is cut to 65535 bytes; a failed allocation leaves size 0.
    CByteQueue(uint16_t size, uint16_t elementSize = 1);
    CByteQueue(const CByteQueue&) = delete;
    CByteQueue& operator=(const CByteQueue&) = delete;

    virtual uint16_t GetElementSize() const { return 1; }
    virtual ~CByteQueue();
    virtual bool IsQueueValid() const;
    // count elements; returns the bytes moved.
    virtual uint16_t DeQueue(void* dst, uint16_t count);
    // All or nothing: count elements, or 0 when they do not fit.
    virtual uint16_t EnQueue(const void* src, uint16_t count);

    void SetMaxSize(uint16_t max) { m_maxSize = max; }
    uint16_t Base_EnQueueBytes(const void* src, uint32_t n);
    uint16_t Base_PeekBuff(void* dst, uint32_t n) const;
    uint16_t Base_DeQueueBytes(void* dst, uint32_t n);
    bool Grow(uint16_t count);

    uint16_t GetSize() const { return m_size; }
    uint16_t GetQueuedBytes() const;
    uint16_t GetFreeBytes() const;
    uint16_t GetQueuedItemCount() const { return static_cast<uint16_t>(GetQueuedBytes() / GetElementSize()); }
    uint16_t GetAvailableElements() const { return static_cast<uint16_t>(GetFreeBytes() / GetElementSize()); }
    bool IsEmpty() const { return m_head == m_tail; }
    void FlushQueue() { m_head = m_tail; }

protected:
    uint8_t* m_pBuffer = nullptr;
    uint32_t m_head = 0; // index of the byte before the first queued byte
    uint32_t m_tail = 0; // index of the last queued byte
    uint16_t m_size = 0;
    uint16_t m_elementSize;
    uint16_t m_maxSize = 0;
};

class CByteGrowingQueue : public CByteQueue {
public:
    using CByteQueue::CByteQueue;
    ~CByteGrowingQueue() override = default;
    // Grows first when the elements do not fit; still 0 when growing is refused.
    uint16_t EnQueue(const void* src, uint16_t count) override;
};

class CBigByteQueue {
public:
    CBigByteQueue(uint32_t size, uint32_t elementSize = 1);
    CBigByteQueue(const CBigByteQueue&) = delete;
    CBigByteQueue& operator=(const CBigByteQueue&) = delete;

    virtual ~CBigByteQueue();
    virtual bool IsQueueValid() const;
    // count elements of the element size; returns the bytes moved.
    virtual uint32_t DeQueue(void* dst, uint32_t count);
    virtual uint32_t EnQueue(const void* src, uint32_t count);

    void SetMaxSize(uint32_t max) { m_maxSize = max; }
    uint32_t Base_EnQueueBytes(const void* src, uint64_t n);
    uint32_t Base_DeQueueBytes(void* dst, uint64_t n);
    bool Grow(uint32_t count);

    uint32_t GetSize() const { return m_size; }
    uint32_t GetElementSize() const { return m_elementSize; }
    uint32_t GetQueuedBytes() const;
    uint32_t GetFreeBytes() const;
    uint32_t GetQueuedItemCount() const { return GetQueuedBytes() / m_elementSize; }
    uint32_t GetAvailableElements() const { return GetFreeBytes() / m_elementSize; }
    bool IsEmpty() const { return m_head == m_tail; }
    void FlushQueue() { m_head = m_tail; }

protected:
    uint8_t* m_pBuffer = nullptr;
    uint32_t m_head = 0;
    uint32_t m_tail = 0;
    uint32_t m_size = 0;
    uint32_t m_elementSize;
    uint32_t m_maxSize = 0;
};

class CBigByteGrowingQueue : public CBigByteQueue {
public:
    using CBigByteQueue::CBigByteQueue;
    ~CBigByteGrowingQueue() override = default;
    uint32_t EnQueue(const void* src, uint32_t count) override;
};
