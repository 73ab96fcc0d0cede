/*
 * Keeps used frames for reuse and moves their ownership: Put gives a frame to the pool, Get gives
 * it to the caller, and frames left over are discarded by Flush, which the destructor also runs.
 */
#include "framework/video/buffer_pool.h"

#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_guids.h"

CQZBufferPool::CQZBufferPool(IQZCommonClassFactory* pClassFactory, SizeFunc pfSize, DiscardFunc pfDiscard)
    : m_pfSize(pfSize), m_pfDiscard(pfDiscard)
{
    if (pClassFactory)
        pClassFactory->CreateInstance(IID_IQZMutex, reinterpret_cast<void**>(&m_pMutex));
}

CQZBufferPool::~CQZBufferPool()
{
    // Flush takes the lock, so it has to run before the mutex is released.
    Flush();
    if (m_pMutex)
        m_pMutex->Release();
}

void CQZBufferPool::Lock()
{
    if (m_pMutex)
        m_pMutex->Lock();
}

void CQZBufferPool::Unlock()
{
    if (m_pMutex)
        m_pMutex->Unlock();
}

CMediaPacket* CQZBufferPool::Get(uint32_t ulMinSize)
{
    Lock();
    CMediaPacket* found = nullptr;
    // A frame that is too small is destroyed, not put back; the result is null once the list runs
    // empty.
    while (!found && !m_freeList.IsEmpty()) {
        void* frame = m_freeList.RemoveHead();
        if (m_pfSize(frame) >= ulMinSize)
            found = static_cast<CMediaPacket*>(frame);
        else
            m_pfDiscard(frame);
    }
    Unlock();
    return found;
}

void CQZBufferPool::Put(CMediaPacket* pFrame)
{
    Lock();
    m_freeList.AddHead(pFrame);
    Unlock();
}

void CQZBufferPool::Flush()
{
    Lock();
    while (!m_freeList.IsEmpty())
        m_pfDiscard(m_freeList.RemoveHead());
    Unlock();
}

uint32_t CQZBufferPool::Count()
{
    Lock();
    const auto count = static_cast<uint32_t>(m_freeList.GetCount());
    // The number may be out of date as soon as the lock is released.
    Unlock();
    return count;
}
