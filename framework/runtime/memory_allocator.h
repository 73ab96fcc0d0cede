// CQZMemoryAllocator: a pool of equal-sized memory blocks (CQZMemoryBlock) handed out by
// address for video frames. A block returns to the pool when its last use goes; the pool
// keeps at most the set number of free blocks and, with a usage history, shrinks to the
// recent peak of blocks in use plus one.
//
// A block in use keeps its allocator alive, so memory handed out stays valid until its last
// use goes even when the pool's owner has released the pool.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/runtime/frame_allocator_interfaces.h"
#include "framework/runtime/hash_maps.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/simple_list.h"
#include "framework/runtime/unknown.h"

class CQZMemoryAllocator;

class CQZMemoryBlock : public IQZUnknown {
public:
    CQZMemoryBlock(CQZMemoryAllocator* pAllocator, bool bBlockFlag);
    CQZMemoryBlock(const CQZMemoryBlock&) = delete;
    CQZMemoryBlock& operator=(const CQZMemoryBlock&) = delete;

    QZRESULT QueryInterface(uint32_t ulId, void** ppOut) override;
    uint32_t AddRef() override;
    // The last release hands the block back to its allocator.
    uint32_t Release() override;

    // Frees earlier memory, then makes ulSize bytes; false for 0 or when memory cannot be had.
    bool Allocate(uint32_t ulSize);
    void Free();
    uint32_t GetLength() const { return m_ulLength; }
    uint8_t* GetSampleBase() const { return m_pMemory; }
    bool IsFree() const { return m_lRefCount.load() == 0; }
    bool GetBlockFlag() const { return m_bBlockFlag; }

private:
    friend class CQZMemoryAllocator;
    virtual ~CQZMemoryBlock();

    uint8_t* m_pMemory = nullptr;
    uint32_t m_ulLength = 0;
    std::atomic<int32_t> m_lRefCount{0};
    bool m_bBlockFlag;
    CQZMemoryAllocator* m_pAllocator;
};

class CQZMemoryAllocator : public IQZ20MemoryAllocator {
public:
    // With bThreadSafe every operation runs under a mutex from the context's factory. The
    // block flag is carried into every new block. The usage history (the blocks in use at
    // each of the latest ulHistoryLength hand-outs) exists when both history arguments are
    // non-zero.
    CQZMemoryAllocator(IUnknown* pContext, bool bThreadSafe, bool bBlockFlag, uint32_t ulUsageHistory,
                       uint32_t ulHistoryLength);
    virtual ~CQZMemoryAllocator();
    CQZMemoryAllocator(const CQZMemoryAllocator&) = delete;
    CQZMemoryAllocator& operator=(const CQZMemoryAllocator&) = delete;

    QZRESULT QueryInterface(uint32_t ulId, void** ppOut) override;
    QZ_REFCOUNT_IMPL

    // *ppBlock receives the CQZMemoryBlock (an IQZUnknown) carrying the caller's use.
    uint8_t* GetPacketBuffer(void** ppBlock) override;
    // A changed size destroys the free blocks; blocks in use of the old size are destroyed
    // when they come back.
    QZRESULT SetProperties(allocatorProps* pRequest, allocatorProps* pActual) override;
    QZRESULT GetProperties(allocatorProps* pProps) override;
    uint16_t AddRefPacketPtr(uint8_t* pAddress) override;
    uint16_t ReleasePacketPtr(uint8_t* pAddress) override;

    // Blocks that exist, in use or free (diagnostics).
    uint32_t GetBlockCount() const { return m_ulNumBlocks; }
    uint32_t GetFreeCount() const { return static_cast<uint32_t>(m_freeList.GetCount()); }

private:
    friend class CQZMemoryBlock;
    // A block whose last use went: out of the map, then destroyed or kept free.
    void HandBack(CQZMemoryBlock* pBlock);
    CQZMemoryBlock* FindInUse(uint8_t* pAddress);
    void DestroyFreeBlocks();
    uint32_t HistoryPeak() const;

    IUnknown* m_pContext;
    CQZMapPtrToPtr m_inUse;
    uint32_t m_ulNumBlocks = 0;
    uint32_t m_ulBlockSize = 0;
    uint32_t m_ulFreeToKeep = 0;
    CQZSimpleList m_freeList;
    uint32_t m_ulFlags;
    IQZMutex* m_pMutex = nullptr;
    uint32_t m_ulUsageHistory;
    uint32_t m_ulHistoryLength;
    uint32_t* m_pHistory = nullptr;
    uint32_t m_ulHistoryPosition = 0;
};
