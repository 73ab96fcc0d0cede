#include "framework/runtime/buffer_memory_allocator.h"

#include <new>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mutex_lock.h"

CQZBufferMemoryAllocator::CQZBufferMemoryAllocator(IUnknown* pContext, bool bThreadSafe) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
    if (bThreadSafe)
        m_pMutex = CreateRecursiveMutex(m_pContext);
}

CQZBufferMemoryAllocator::~CQZBufferMemoryAllocator()
{
    // Destroyed only with nothing lent (Release and ReleasePacketPtr see to it).
    if (m_pMutex)
        m_pMutex->Release();
    if (m_pContext)
        m_pContext->Release();
}

uint32_t CQZBufferMemoryAllocator::Release()
{
    const int32_t lRemaining = m_lRefCount.fetch_sub(1) - 1;
    if (lRemaining != 0)
        return static_cast<uint32_t>(lRemaining);
    {
        CQZMutexLock lock(m_pMutex);
        if (!m_uses.empty()) {
            m_bUnowned = true;
            return 1;
        }
    }
    delete this;
    return 0;
}

QZRESULT CQZBufferMemoryAllocator::QueryInterface(uint32_t ulId, void** ppOut)
{
    if (ulId == kQZUnknownId || ulId == kQZ20MemoryAllocatorId) {
        AddRef();
        *ppOut = static_cast<IQZ20MemoryAllocator*>(this);
        return QZR_OK;
    }
    *ppOut = nullptr;
    return QZR_NUMBERED_NOINTERFACE;
}

CQZBufferMemoryAllocator::UseRecord* CQZBufferMemoryAllocator::Find(const uint8_t* pAddress)
{
    for (auto it = m_uses.rbegin(); it != m_uses.rend(); ++it) {
        if (it->pAddress == pAddress)
            return &*it;
    }
    return nullptr;
}

// Inline: every lent packet passes here.
[[gnu::always_inline]] inline uint8_t* CQZBufferMemoryAllocator::Register(IQZBuffer* pBuffer)
{
    uint8_t* pAddress = pBuffer->GetBuffer();
    if (!pAddress)
        return nullptr;
    if (UseRecord* pRecord = Find(pAddress)) {
        ++pRecord->ulUses;
        return pAddress;
    }
    try {
        m_uses.push_back({pAddress, pBuffer, 1});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    pBuffer->AddRef();
    return pAddress;
}

uint8_t* CQZBufferMemoryAllocator::GetPacketBuffer(void** ppBlock)
{
    CQZMutexLock lock(m_pMutex);
    if (m_ulBlockSize == 0)
        return nullptr;
    IQZBuffer* pBuffer = nullptr;
    if (QZ_FAILED(CreateBufferCCF(pBuffer, m_pContext)) || !pBuffer)
        return nullptr;
    uint8_t* pAddress = nullptr;
    if (QZ_SUCCEEDED(pBuffer->SetSize(m_ulBlockSize)))
        pAddress = Register(pBuffer);
    pBuffer->Release();
    if (pAddress && ppBlock)
        *ppBlock = pBuffer;
    return pAddress;
}

uint8_t* CQZBufferMemoryAllocator::AddBuffer(IQZBuffer* pBuffer)
{
    if (!pBuffer)
        return nullptr;
    CQZMutexLock lock(m_pMutex);
    return Register(pBuffer);
}

QZRESULT CQZBufferMemoryAllocator::SetProperties(allocatorProps* pRequest, allocatorProps* pActual)
{
    if (!pRequest || !pActual)
        return QZR_POINTER;
    CQZMutexLock lock(m_pMutex);
    m_ulBlockSize = pRequest->uBufferSize;
    m_ulCount = pRequest->nNumBuffers;
    *pActual = *pRequest;
    return QZR_OK;
}

QZRESULT CQZBufferMemoryAllocator::GetProperties(allocatorProps* pProps)
{
    if (!pProps)
        return QZR_POINTER;
    CQZMutexLock lock(m_pMutex);
    pProps->uBufferSize = m_ulBlockSize;
    pProps->nNumBuffers = m_ulCount;
    return QZR_OK;
}

uint16_t CQZBufferMemoryAllocator::AddRefPacketPtr(uint8_t* pAddress)
{
    CQZMutexLock lock(m_pMutex);
    UseRecord* pRecord = pAddress ? Find(pAddress) : nullptr;
    if (!pRecord)
        return 0;
    return static_cast<uint16_t>(++pRecord->ulUses);
}

uint16_t CQZBufferMemoryAllocator::ReleasePacketPtr(uint8_t* pAddress)
{
    bool bDestroy = false;
    {
        CQZMutexLock lock(m_pMutex);
        UseRecord* pRecord = pAddress ? Find(pAddress) : nullptr;
        if (!pRecord)
            return 0;
        if (--pRecord->ulUses != 0)
            return static_cast<uint16_t>(pRecord->ulUses);
        IQZBuffer* pBuffer = pRecord->pBuffer;
        // The order of the others does not matter: the last record takes this one's place.
        if (pRecord != &m_uses.back())
            *pRecord = m_uses.back();
        m_uses.pop_back();
        pBuffer->Release();
        bDestroy = m_bUnowned && m_uses.empty();
    }
    if (bDestroy)
        delete this;
    return 0;
}
