// CMediumBlockAllocator: an allocator that pools blocks of 401 to 32767 bytes in 256 size
// classes of 128 bytes and trims classes that stay idle, from a periodic scheduler callback.
// Smaller and larger requests go to the C heap directly. One recursive mutex guards it all;
// Alloc and Free, which hold it for a few loads and stores, try it a bounded while before
// they block on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/unknown.h"

class CMediumBlockAllocator : public IMalloc, public IQZCallback {
public:
    static constexpr uint32_t kSmallestPooled = 400;
    static constexpr uint32_t kNumClasses = 256;
    static constexpr uint32_t kClassWidth = 128;
    static constexpr uint32_t kTrimIntervalMs = 5000;
    static constexpr uint32_t kCallbackPeriodMs = 500;
    static constexpr uint32_t kIdleAgeMs = 10000;
    static constexpr uint32_t kTrimDivisor = 10;

    // The mutex comes from the context's class factory (a plain recursive mutex when the
    // context makes none).
    explicit CMediumBlockAllocator(IUnknown* pContext);
    virtual ~CMediumBlockAllocator();
    CMediumBlockAllocator(const CMediumBlockAllocator&) = delete;
    CMediumBlockAllocator& operator=(const CMediumBlockAllocator&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Null when memory cannot be had.
    void* Alloc(size_t cb) override;
    // A new block holding the leading bytes of the old one, which is freed; null (the old
    // block kept) when memory cannot be had. A null address allocates.
    void* Realloc(void* pv, size_t cb) override;
    void Free(void* pv) override;
    // The block's capacity: (class + 1) * 128 - 1 for pooled blocks, else the size asked for.
    size_t GetSize(void* pv) override;
    int32_t DidAlloc(void* pv) override;
    // Releases every pooled block.
    void HeapMinimize() override;

    // The periodic callback: trims idle classes every 5 s and enters itself again for 500 ms.
    QZRESULT Func() override;

    // Removes the pending callback from the current scheduler and, when the object answers
    // IQZScheduler, enters the callback there for 500 ms.
    void SetScheduler(IUnknown* pObject);

    // Blocks waiting in the class (diagnostics).
    uint32_t GetPooledCount(uint32_t ulClass);

private:
    // Precedes every address handed out; 16 bytes keep the addresses 16-byte aligned.
    struct BlockHeader {
        BlockHeader* pNext;
        uint32_t ulSize;
        uint32_t ulReserved;
    };
    static_assert(sizeof(BlockHeader) == 16);

    class PoolLock;

    static bool IsPooledSize(size_t cb) { return cb > kSmallestPooled && cb / kClassWidth < kNumClasses; }
    static BlockHeader* HeaderOf(void* pv) { return static_cast<BlockHeader*>(pv) - 1; }
    static void* MakeBlock(uint32_t ulSize);
    void Trim();

    BlockHeader* m_pClassHead[kNumClasses] = {};
    uint32_t m_ulClassLastUse[kNumClasses] = {};
    uint32_t m_ulClassCount[kNumClasses] = {};
    uint32_t m_ulCurrentTick = 0;
    uint32_t m_ulLastTrimTick = 0;
    uint32_t m_ulCallbackHandle = 0;
    IUnknown* m_pContext = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    IQZMutex* m_pMutex = nullptr;
};
