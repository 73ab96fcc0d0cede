// CQZBufferMemoryAllocator: lends out the memory of IQZBuffer objects by address and counts
// its uses; a buffer is released when its last use goes. While any memory is lent out the
// allocator stays alive: when its last reference goes with memory still lent, the return of the
// last use destroys it, so lent memory stays valid until its last use goes. Only a few
// buffers are lent at a time (a packet and the copies made of it), so the uses are kept in a
// short list searched from its newest end: no allocation per packet once the list has grown.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/runtime/frame_allocator_interfaces.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/unknown.h"

// Final, so calls through the concrete type (and its own reference counting) bind directly.
class CQZBufferMemoryAllocator final : public IQZ20MemoryAllocator {
public:
    // With bThreadSafe every operation runs under a mutex from the context's factory; the
    // context's factory makes the buffers.
    CQZBufferMemoryAllocator(IUnknown* pContext, bool bThreadSafe);
    virtual ~CQZBufferMemoryAllocator();
    CQZBufferMemoryAllocator(const CQZBufferMemoryAllocator&) = delete;
    CQZBufferMemoryAllocator& operator=(const CQZBufferMemoryAllocator&) = delete;

    QZRESULT QueryInterface(uint32_t ulId, void** ppOut) override;
    uint32_t AddRef() override { return static_cast<uint32_t>(m_lRefCount.fetch_add(1) + 1); }
    // The last reference destroys the allocator unless memory is still lent; it then answers 1
    // (the hold of the lent memory) and the last ReleasePacketPtr destroys it.
    uint32_t Release() override;

    // A new buffer of the set size; *ppBlock receives the IQZBuffer without a reference for
    // the caller (the allocator's own).
    uint8_t* GetPacketBuffer(void** ppBlock) override;
    QZRESULT SetProperties(allocatorProps* pRequest, allocatorProps* pActual) override;
    QZRESULT GetProperties(allocatorProps* pProps) override;
    uint16_t AddRefPacketPtr(uint8_t* pAddress) override;
    uint16_t ReleasePacketPtr(uint8_t* pAddress) override;

    // Registers the buffer's memory with use count 1 (the buffer referenced); its address, or
    // null for a null buffer. Memory already lent out gains one use.
    uint8_t* AddBuffer(IQZBuffer* pBuffer);

private:
    struct UseRecord {
        uint8_t* pAddress;
        IQZBuffer* pBuffer;
        uint32_t ulUses;
    };

    uint8_t* Register(IQZBuffer* pBuffer);
    // The record of the address, or null.
    UseRecord* Find(const uint8_t* pAddress);

    IUnknown* m_pContext;
    IQZMutex* m_pMutex = nullptr;
    std::vector<UseRecord> m_uses;
    uint32_t m_ulBlockSize = 0;
    uint32_t m_ulCount = 0;
    std::atomic<int32_t> m_lRefCount{0};
    // Set when the last reference went while memory was lent.
    bool m_bUnowned = false;
};
