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
    // Every lent buffer holds a reference to the allocator, so none is left here.
    for (auto it = m_uses.Begin(); it != m_uses.End(); ++it) {
        auto* pRecord = static_cast<UseRecord*>(*it);
        pRecord->pBuffer->Release();
        delete pRecord;
    }
    if (m_pMutex)
        m_pMutex->Release();
    if (m_pContext)
        m_pContext->Release();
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

uint8_t* CQZBufferMemoryAllocator::Register(IQZBuffer* pBuffer)
{
    auto* pRecord = new (std::nothrow) UseRecord{pBuffer, 1};
    if (!pRecord)
        return nullptr;
    uint8_t* pAddress = pBuffer->GetBuffer();
    pBuffer->AddRef();
    AddRef();
    m_uses.SetAt(pAddress, pRecord);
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
    void* pRecord = nullptr;
    if (!pAddress || !m_uses.Lookup(pAddress, pRecord))
        return 0;
    return static_cast<uint16_t>(++static_cast<UseRecord*>(pRecord)->ulUses);
}

uint16_t CQZBufferMemoryAllocator::ReleasePacketPtr(uint8_t* pAddress)
{
    uint32_t ulRemaining = 0;
    {
        CQZMutexLock lock(m_pMutex);
        void* pFound = nullptr;
        if (!pAddress || !m_uses.Lookup(pAddress, pFound))
            return 0;
        auto* pRecord = static_cast<UseRecord*>(pFound);
        ulRemaining = --pRecord->ulUses;
        if (ulRemaining != 0)
            return static_cast<uint16_t>(ulRemaining);
        m_uses.RemoveKey(pAddress);
        pRecord->pBuffer->Release();
        delete pRecord;
    }
    // The reference the record held; may be the allocator's last.
    Release();
    return 0;
}
