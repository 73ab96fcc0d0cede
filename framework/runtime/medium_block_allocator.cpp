#include "framework/runtime/medium_block_allocator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "framework/runtime/mutex_lock.h"
#include "framework/runtime/qz_ticks.h"

// Holds the mutex around Alloc's and Free's few loads and stores. Threads that make and free
// buffers at a high rate meet on it often; a waiter that went to sleep at once would cost the
// holder a wake-up call on each release, and a waiter that kept trying would take the mutex's
// cache line from the holder each time. So a waiter tries again after pauses that double from
// 64 to 1024 (about 2,000 in all, tens of microseconds) and only then blocks. A mutex that
// cannot be tried is locked at once.
class CMediumBlockAllocator::PoolLock {
public:
    explicit PoolLock(IQZMutex* pMutex) : m_pMutex(pMutex)
    {
        for (uint32_t ulPauses = kFirstPauses; ulPauses <= kLastPauses; ulPauses *= 2) {
            const QZRESULT hr = m_pMutex->TryLock();
            if (hr == QZR_OK)
                return;
            if (hr != QZR_FAIL)
                break;
            for (uint32_t i = 0; i < ulPauses; ++i)
                __builtin_ia32_pause();
        }
        m_pMutex->Lock();
    }
    ~PoolLock() { m_pMutex->Unlock(); }
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;

private:
    static constexpr uint32_t kFirstPauses = 64;
    static constexpr uint32_t kLastPauses = 1024;
    IQZMutex* m_pMutex;
};

CMediumBlockAllocator::CMediumBlockAllocator(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
    m_pMutex = CreateRecursiveMutex(m_pContext);
}

CMediumBlockAllocator::~CMediumBlockAllocator()
{
    HeapMinimize();
    if (m_pScheduler)
        m_pScheduler->Release();
    m_pMutex->Release();
    if (m_pContext)
        m_pContext->Release();
}

QZRESULT CMediumBlockAllocator::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IMalloc), QZ_QI_ENTRY(IMalloc), QZ_QI_ENTRY(IQZCallback)};
    return QIFind(entries, iid, out);
}

void* CMediumBlockAllocator::MakeBlock(uint32_t ulSize)
{
    auto* pHeader = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + ulSize));
    if (!pHeader)
        return nullptr;
    pHeader->pNext = nullptr;
    pHeader->ulSize = ulSize;
    return pHeader + 1;
}

void* CMediumBlockAllocator::Alloc(size_t cb)
{
    if (IsPooledSize(cb)) {
        const auto ulClass = static_cast<uint32_t>(cb / kClassWidth);
        {
            PoolLock lock(m_pMutex);
            BlockHeader* pHeader = m_pClassHead[ulClass];
            if (pHeader) {
                m_pClassHead[ulClass] = pHeader->pNext;
                pHeader->pNext = nullptr;
                --m_ulClassCount[ulClass];
                m_ulClassLastUse[ulClass] = m_ulCurrentTick;
                return pHeader + 1;
            }
        }
        return MakeBlock((ulClass + 1) * kClassWidth - 1);
    }
    if (cb > std::numeric_limits<uint32_t>::max() - sizeof(BlockHeader))
        return nullptr;
    return MakeBlock(static_cast<uint32_t>(cb));
}

void CMediumBlockAllocator::Free(void* pv)
{
    if (!pv)
        return;
    BlockHeader* pHeader = HeaderOf(pv);
    if (!IsPooledSize(pHeader->ulSize)) {
        std::free(pHeader);
        return;
    }
    const uint32_t ulClass = pHeader->ulSize / kClassWidth;
    PoolLock lock(m_pMutex);
    pHeader->pNext = m_pClassHead[ulClass];
    m_pClassHead[ulClass] = pHeader;
    ++m_ulClassCount[ulClass];
    m_ulClassLastUse[ulClass] = m_ulCurrentTick;
}

void* CMediumBlockAllocator::Realloc(void* pv, size_t cb)
{
    if (!pv)
        return Alloc(cb);
    CQZMutexLock lock(m_pMutex);
    void* pNew = Alloc(cb);
    if (!pNew)
        return nullptr;
    std::memcpy(pNew, pv, std::min(HeaderOf(pv)->ulSize, HeaderOf(pNew)->ulSize));
    Free(pv);
    return pNew;
}

size_t CMediumBlockAllocator::GetSize(void* pv)
{
    return pv ? HeaderOf(pv)->ulSize : 0;
}

int32_t CMediumBlockAllocator::DidAlloc(void*)
{
    return 0;
}

void CMediumBlockAllocator::HeapMinimize()
{
    CQZMutexLock lock(m_pMutex);
    for (uint32_t c = 0; c < kNumClasses; ++c) {
        while (BlockHeader* pHeader = m_pClassHead[c]) {
            m_pClassHead[c] = pHeader->pNext;
            std::free(pHeader);
        }
        m_ulClassCount[c] = 0;
        m_ulClassLastUse[c] = 0;
    }
}

void CMediumBlockAllocator::Trim()
{
    for (uint32_t c = 0; c < kNumClasses; ++c) {
        if (m_ulClassCount[c] == 0 || m_ulCurrentTick - m_ulClassLastUse[c] <= kIdleAgeMs)
            continue;
        const uint32_t ulRelease = std::max(m_ulClassCount[c] / kTrimDivisor, 1u);
        for (uint32_t i = 0; i < ulRelease; ++i) {
            BlockHeader* pHeader = m_pClassHead[c];
            m_pClassHead[c] = pHeader->pNext;
            std::free(pHeader);
        }
        m_ulClassCount[c] -= ulRelease;
    }
}

QZRESULT CMediumBlockAllocator::Func()
{
    CQZMutexLock lock(m_pMutex);
    m_ulCurrentTick = GetTickCount();
    if (m_ulCurrentTick - m_ulLastTrimTick > kTrimIntervalMs) {
        m_ulLastTrimTick = m_ulCurrentTick;
        Trim();
    }
    m_ulCallbackHandle = m_pScheduler ? m_pScheduler->RelativeEnter(this, kCallbackPeriodMs) : 0;
    return QZR_OK;
}

void CMediumBlockAllocator::SetScheduler(IUnknown* pObject)
{
    CQZMutexLock lock(m_pMutex);
    if (m_pScheduler) {
        if (m_ulCallbackHandle)
            m_pScheduler->Remove(m_ulCallbackHandle);
        m_ulCallbackHandle = 0;
        m_pScheduler->Release();
        m_pScheduler = nullptr;
    }
    void* pScheduler = nullptr;
    if (pObject && QZ_SUCCEEDED(pObject->QueryInterface(IID_IQZScheduler, &pScheduler)) && pScheduler) {
        m_pScheduler = static_cast<IQZScheduler*>(pScheduler);
        m_ulCallbackHandle = m_pScheduler->RelativeEnter(this, kCallbackPeriodMs);
    }
}

uint32_t CMediumBlockAllocator::GetPooledCount(uint32_t ulClass)
{
    CQZMutexLock lock(m_pMutex);
    return ulClass < kNumClasses ? m_ulClassCount[ulClass] : 0;
}
