/*
 * Hands out equal-sized blocks by address and takes them back for reuse. GetPacketBuffer takes a
 * free block or makes one, enters it in the in-use map and adds a reference to the allocator. The
 * block's last Release calls HandBack, which undoes both and keeps or destroys the block. The
 * mutex must be recursive, because AddRefPacketPtr calls FindInUse while already holding it.
 * SetProperties has to come first, since a block size of 0 yields no memory.
 */
#include "framework/runtime/memory_allocator.h"

#include <algorithm>
#include <new>

#include "framework/runtime/mutex_lock.h"
#include "framework/runtime/qz_ticks.h"

namespace {

constexpr uint32_t kThreadSafeFlag = 1;
constexpr uint32_t kBlockFlag = 2;

}  // namespace

// The allocator pointer is not counted here; GetPacketBuffer adds a reference for as long as the
// block is in use.
CQZMemoryBlock::CQZMemoryBlock(CQZMemoryAllocator* pAllocator, bool bBlockFlag)
    : m_bBlockFlag(bBlockFlag), m_pAllocator(pAllocator)
{
}

CQZMemoryBlock::~CQZMemoryBlock()
{
    Free();
}

QZRESULT CQZMemoryBlock::QueryInterface(uint32_t ulId, void** ppOut)
{
    if (ulId == kQZUnknownId) {
        AddRef();
        *ppOut = static_cast<IQZUnknown*>(this);
        return QZR_OK;
    }
    *ppOut = nullptr;
    return QZR_NUMBERED_NOINTERFACE;
}

uint32_t CQZMemoryBlock::AddRef()
{
    return static_cast<uint32_t>(m_lRefCount.fetch_add(1) + 1);
}

uint32_t CQZMemoryBlock::Release()
{
    const int32_t lRemaining = m_lRefCount.fetch_sub(1) - 1;
    if (lRemaining != 0)
        return static_cast<uint32_t>(lRemaining);
    // May delete this block and even the allocator, so no member is read afterwards and 0 is
    // returned as a constant.
    m_pAllocator->HandBack(this);
    return 0;
}

bool CQZMemoryBlock::Allocate(uint32_t ulSize)
{
    // Freed first, so a failed call leaves the block with null memory and length 0.
    Free();
    if (ulSize == 0)
        return false;
    m_pMemory = new (std::nothrow) uint8_t[ulSize];
    if (!m_pMemory)
        return false;
    m_ulLength = ulSize;
    return true;
}

void CQZMemoryBlock::Free()
{
    delete[] m_pMemory;
    m_pMemory = nullptr;
    m_ulLength = 0;
}

CQZMemoryAllocator::CQZMemoryAllocator(IUnknown* pContext, bool bThreadSafe, bool bBlockFlag,
                                       uint32_t ulUsageHistory, uint32_t ulHistoryLength)
    : m_pContext(pContext),
      m_ulFlags((bThreadSafe ? kThreadSafeFlag : 0) | (bBlockFlag ? kBlockFlag : 0)),
      m_ulUsageHistory(ulUsageHistory),
      m_ulHistoryLength(ulHistoryLength)
{
    if (m_pContext)
        m_pContext->AddRef();
    if (bThreadSafe)
        m_pMutex = CreateRecursiveMutex(m_pContext);
    // Zeroed, because HistoryPeak reads all entries, including those not yet written.
    if (m_ulUsageHistory && m_ulHistoryLength)
        m_pHistory = new uint32_t[m_ulHistoryLength]();
}

CQZMemoryAllocator::~CQZMemoryAllocator()
{
    // Blocks in use hold a reference, so none is left here.
    DestroyFreeBlocks();
    if (m_pMutex)
        m_pMutex->Release();
    delete[] m_pHistory;
    if (m_pContext)
        m_pContext->Release();
}

QZRESULT CQZMemoryAllocator::QueryInterface(uint32_t ulId, void** ppOut)
{
    if (ulId == kQZUnknownId || ulId == kQZ20MemoryAllocatorId) {
        AddRef();
        *ppOut = static_cast<IQZ20MemoryAllocator*>(this);
        return QZR_OK;
    }
    *ppOut = nullptr;
    return QZR_NUMBERED_NOINTERFACE;
}

uint8_t* CQZMemoryAllocator::GetPacketBuffer(void** ppBlock)
{
    CQZMutexLock lock(m_pMutex);
    if (m_ulBlockSize == 0)
        return nullptr;
    CQZMemoryBlock* pBlock = nullptr;
    if (!m_freeList.IsEmpty()) {
        // An odd tick takes from the head here and adds at the tail in HandBack; an even tick does
        // the opposite at both places.
        pBlock = static_cast<CQZMemoryBlock*>((GetTickCount() & 1) ? m_freeList.RemoveHead() : m_freeList.RemoveTail());
    } else {
        pBlock = new (std::nothrow) CQZMemoryBlock(this, (m_ulFlags & kBlockFlag) != 0);
        if (!pBlock)
            return nullptr;
        if (!pBlock->Allocate(m_ulBlockSize)) {
            delete pBlock;
            return nullptr;
        }
        ++m_ulNumBlocks;
    }
    pBlock->AddRef();
    AddRef();
    m_inUse.SetAt(pBlock->GetSampleBase(), pBlock);
    if (m_pHistory) {
        // The history is a ring: with a length of 4 the positions written are 1, 2, 3, 0, 1. The
        // stored count includes this block, which is already in the map.
        m_ulHistoryPosition = (m_ulHistoryPosition + 1) % m_ulHistoryLength;
        m_pHistory[m_ulHistoryPosition] = static_cast<uint32_t>(m_inUse.GetCount());
    }
    if (ppBlock)
        *ppBlock = static_cast<IQZUnknown*>(pBlock);
    return pBlock->GetSampleBase();
}

QZRESULT CQZMemoryAllocator::SetProperties(allocatorProps* pRequest, allocatorProps* pActual)
{
    if (!pRequest || !pActual)
        return QZR_POINTER;
    CQZMutexLock lock(m_pMutex);
    // Blocks in use are left alone, as their holders still use the memory. Lowering only the count
    // destroys nothing here; surplus blocks go when they are next handed out and returned.
    if (m_ulNumBlocks && pRequest->uBufferSize != m_ulBlockSize)
        DestroyFreeBlocks();
    m_ulBlockSize = pRequest->uBufferSize;
    m_ulFreeToKeep = pRequest->nNumBuffers;
    pActual->uBufferSize = m_ulBlockSize;
    pActual->nNumBuffers = m_ulFreeToKeep;
    return QZR_OK;
}

QZRESULT CQZMemoryAllocator::GetProperties(allocatorProps* pProps)
{
    if (!pProps)
        return QZR_POINTER;
    CQZMutexLock lock(m_pMutex);
    pProps->uBufferSize = m_ulBlockSize;
    pProps->nNumBuffers = m_ulFreeToKeep;
    return QZR_OK;
}

CQZMemoryBlock* CQZMemoryAllocator::FindInUse(uint8_t* pAddress)
{
    void* pBlock = nullptr;
    CQZMutexLock lock(m_pMutex);
    if (!pAddress || !m_inUse.Lookup(pAddress, pBlock))
        return nullptr;
    return static_cast<CQZMemoryBlock*>(pBlock);
}

uint16_t CQZMemoryAllocator::AddRefPacketPtr(uint8_t* pAddress)
{
    CQZMutexLock lock(m_pMutex);
    CQZMemoryBlock* pBlock = FindInUse(pAddress);
    return pBlock ? static_cast<uint16_t>(pBlock->AddRef()) : 0;
}

uint16_t CQZMemoryAllocator::ReleasePacketPtr(uint8_t* pAddress)
{
    // The caller owns the use it drops, so the block stays in use until this Release; the
    // lock is not held across it because the hand-back may release this allocator.
    CQZMemoryBlock* pBlock = FindInUse(pAddress);
    return pBlock ? static_cast<uint16_t>(pBlock->Release()) : 0;
}

uint32_t CQZMemoryAllocator::HistoryPeak() const
{
    return *std::max_element(m_pHistory, m_pHistory + m_ulHistoryLength);
}

void CQZMemoryAllocator::HandBack(CQZMemoryBlock* pBlock)
{
    {
        // The inner scope ends the lock before the Release below, which may delete the allocator
        // and its mutex.
        CQZMutexLock lock(m_pMutex);
        m_inUse.RemoveKey(pBlock->GetSampleBase());
        // m_ulNumBlocks still includes this block. With a recent peak of 1, a third block is
        // destroyed (3 > 2) and a second one is kept.
        const bool bDestroy = pBlock->GetLength() != m_ulBlockSize ||
                              static_cast<uint32_t>(m_freeList.GetCount()) >= m_ulFreeToKeep ||
                              (m_pHistory && m_ulNumBlocks > HistoryPeak() + 1);
        if (bDestroy) {
            delete pBlock;
            --m_ulNumBlocks;
        } else if (GetTickCount() & 1) {
            m_freeList.AddTail(pBlock);
        } else {
            m_freeList.AddHead(pBlock);
        }
    }
    // The reference the block held while in use; may be the allocator's last.
    Release();
}

// Takes no lock itself: SetProperties already holds it, and the destructor runs when no reference
// is left.
void CQZMemoryAllocator::DestroyFreeBlocks()
{
    while (!m_freeList.IsEmpty()) {
        delete static_cast<CQZMemoryBlock*>(m_freeList.RemoveHead());
        --m_ulNumBlocks;
    }
}
