#include "framework/runtime/qz_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Guards swaps of the process-wide allocator against a buffer referencing it.
std::mutex& AllocatorSlotMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

CQZBuffer::CQZBuffer(uint8_t* pData, uint32_t ulLength, bool bAdopt)
{
    if (bAdopt)
        SetWithoutAlloc(pData, ulLength);
    else
        Set(pData, ulLength);
}

CQZBuffer::~CQZBuffer()
{
    GiveBackBlock();
}

QZRESULT CQZBuffer::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZBuffer), QZ_QI_ENTRY(IQZBuffer), QZ_QI_ENTRY(IQZBuffer2)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZBuffer::Set(const uint8_t* pData, uint32_t ulLength)
{
    // Contents that fit the present storage without a move: only the size changes.
    if (m_lRefCount.load(std::memory_order_relaxed) <= 1) {
        if (!IsHeap()) {
            if (ulLength <= kInlineCapacity) {
                m_ucSize = static_cast<uint8_t>(ulLength);
                if (ulLength)
                    std::memcpy(m_storage.inlineBytes, pData, ulLength);
                return QZR_OK;
            }
        } else if (ulLength <= m_ulCapacity && (ulLength > kInlineCapacity || ulLength <= m_storage.heap.ulSize) &&
                   !m_bAdopted) {
            m_storage.heap.ulSize = ulLength;
            if (ulLength)
                std::memcpy(m_storage.heap.pData, pData, ulLength);
            return QZR_OK;
        }
    }
    return SetWithNewStorage(pData, ulLength);
}

QZRESULT CQZBuffer::SetWithNewStorage(const uint8_t* pData, uint32_t ulLength)
{
    if (!IsHeap() && m_lRefCount.load(std::memory_order_relaxed) <= 1) {
        // Inline bytes need not be kept: a block of exactly the length takes the bytes.
        IMalloc* pFrom = nullptr;
        uint8_t* pBlock = ObtainBlock(ulLength, pFrom);
        if (!pBlock)
            return QZR_OUTOFMEMORY;
        UseBlock(pBlock, pFrom, ulLength);
        if (pData)
            std::memcpy(pBlock, pData, ulLength);
        return QZR_OK;
    }
    QZRESULT res = Resize(ulLength, false);
    if (QZ_FAILED(res))
        return res;
    if (pData && ulLength)
        std::memcpy(Data(), pData, std::min(ulLength, Size()));
    return QZR_OK;
}

QZRESULT CQZBuffer::SetSize(uint32_t ulLength)
{
    return Resize(ulLength, true);
}

QZRESULT CQZBuffer::SetWithoutAlloc(uint8_t* pData, uint32_t ulLength)
{
    // Adopting changes the contents, so a shared buffer refuses it like Set.
    if (m_lRefCount.load() > 1)
        return QZR_UNEXPECTED;
    GiveBackBlock();
    m_ulCapacity = 0;
    m_bAdopted = 1;
    m_storage.heap.pData = pData;
    m_storage.heap.ulSize = ulLength;
    m_ucSize = kHeapMarker;
    return QZR_OK;
}

inline uint8_t* CQZBuffer::ObtainBlock(uint32_t ulLength, IMalloc*& pFrom)
{
    pFrom = nullptr;
    if (m_zMallocInterface.load()) {
        // Taken under the slot's lock so a concurrent ReleaseAllocator cannot drop the last
        // reference between reading the slot and referencing it.
        std::lock_guard<std::mutex> lock(AllocatorSlotMutex());
        pFrom = m_zMallocInterface.load();
        if (pFrom)
            pFrom->AddRef();
    }
    if (pFrom) {
        // Held until the block is given back, so the block never outlives its allocator.
        auto* pBlock = static_cast<uint8_t*>(pFrom->Alloc(ulLength));
        if (!pBlock) {
            pFrom->Release();
            pFrom = nullptr;
        }
        return pBlock;
    }
    return static_cast<uint8_t*>(std::malloc(ulLength));
}

inline void CQZBuffer::GiveBackBlock()
{
    if (!IsHeap() || m_bAdopted || m_ulCapacity == 0)
        return;
    if (m_pBlockAllocator) {
        m_pBlockAllocator->Free(m_storage.heap.pData);
        m_pBlockAllocator->Release();
        m_pBlockAllocator = nullptr;
    } else {
        std::free(m_storage.heap.pData);
    }
    m_storage.heap.pData = nullptr;
    m_ulCapacity = 0;
}

inline void CQZBuffer::UseBlock(uint8_t* pBlock, IMalloc* pFrom, uint32_t ulLength)
{
    m_storage.heap.pData = pBlock;
    m_storage.heap.ulSize = ulLength;
    m_ucSize = kHeapMarker;
    m_pBlockAllocator = pFrom;
    m_ulCapacity = ulLength;
    m_bAdopted = 0;
}

QZRESULT CQZBuffer::Resize(uint32_t ulLength, bool bKeep)
{
    if (m_lRefCount.load() > 1)
        return QZR_UNEXPECTED;
    const uint32_t ulOld = Size();

    if (m_bAdopted) {
        // The first change of adopted contents takes a copy; the caller's memory is left alone.
        uint8_t* pAdopted = m_storage.heap.pData;
        const uint32_t ulKeep = bKeep ? std::min(ulOld, ulLength) : 0;
        if (ulLength <= kInlineCapacity) {
            if (ulKeep)
                std::memcpy(m_storage.inlineBytes, pAdopted, ulKeep);
            m_ucSize = static_cast<uint8_t>(ulLength);
            m_ulCapacity = 0;
            m_bAdopted = 0;
            return QZR_OK;
        }
        IMalloc* pFrom = nullptr;
        uint8_t* pBlock = ObtainBlock(ulLength, pFrom);
        if (!pBlock)
            return QZR_OUTOFMEMORY;
        if (ulKeep)
            std::memcpy(pBlock, pAdopted, ulKeep);
        UseBlock(pBlock, pFrom, ulLength);
        return QZR_OK;
    }

    if (ulOld >= ulLength) {
        // Shrinking never moves or frees storage.
        if (IsHeap())
            m_storage.heap.ulSize = ulLength;
        else
            m_ucSize = static_cast<uint8_t>(ulLength);
        return QZR_OK;
    }

    if (ulLength <= kInlineCapacity) {
        if (IsHeap()) {
            uint8_t bytes[kInlineCapacity];
            std::memcpy(bytes, m_storage.heap.pData, ulLength);
            GiveBackBlock();
            std::memcpy(m_storage.inlineBytes, bytes, ulLength);
        }
        m_ucSize = static_cast<uint8_t>(ulLength);
        return QZR_OK;
    }

    if (IsHeap() && m_ulCapacity >= ulLength) {
        m_storage.heap.ulSize = ulLength;
        return QZR_OK;
    }

    IMalloc* pFrom = nullptr;
    uint8_t* pBlock = ObtainBlock(ulLength, pFrom);
    if (!pBlock)
        return QZR_OUTOFMEMORY;
    if (bKeep && ulOld)
        std::memcpy(pBlock, Data(), ulOld);
    GiveBackBlock();
    UseBlock(pBlock, pFrom, ulLength);
    return QZR_OK;
}

void CQZBuffer::SetAllocator(IMalloc* pMalloc)
{
    if (!pMalloc)
        return;
    pMalloc->AddRef();
    IMalloc* pPrevious = nullptr;
    {
        std::lock_guard<std::mutex> lock(AllocatorSlotMutex());
        pPrevious = m_zMallocInterface.exchange(pMalloc);
    }
    if (pPrevious)
        pPrevious->Release();
}

void CQZBuffer::ReleaseAllocator()
{
    IMalloc* pPrevious = nullptr;
    {
        std::lock_guard<std::mutex> lock(AllocatorSlotMutex());
        pPrevious = m_zMallocInterface.exchange(nullptr);
    }
    if (pPrevious)
        pPrevious->Release();
}

QZRESULT CQZBuffer::FromCharArray(const char* pszString, IQZBuffer** ppBuffer)
{
    if (!ppBuffer)
        return QZR_POINTER;
    *ppBuffer = nullptr;
    if (!pszString)
        return QZR_FAIL;
    auto* pBuffer = new (std::nothrow) CQZBuffer;
    if (!pBuffer)
        return QZR_OUTOFMEMORY;
    pBuffer->AddRef();
    QZRESULT res = pBuffer->Set(reinterpret_cast<const uint8_t*>(pszString),
                                static_cast<uint32_t>(std::strlen(pszString) + 1));
    if (QZ_FAILED(res)) {
        pBuffer->Release();
        return res;
    }
    *ppBuffer = pBuffer;
    return QZR_OK;
}

CQZNestedBuffer::~CQZNestedBuffer()
{
    QZReleaseAndNull(m_pParent);
}

QZRESULT CQZNestedBuffer::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZBuffer), QZ_QI_ENTRY(IQZBuffer)};
    return QIFind(entries, iid, out);
}

namespace {

bool FitsIn(IQZBuffer* pParent, uint32_t ulOffset, uint32_t ulLength)
{
    return uint64_t{ulOffset} + ulLength <= pParent->GetSize();
}

}  // namespace

QZRESULT CQZNestedBuffer::Init(IQZBuffer* pParent, uint32_t ulOffset, uint32_t ulLength)
{
    if (!pParent || !FitsIn(pParent, ulOffset, ulLength))
        return QZR_FAIL;
    pParent->AddRef();
    QZReleaseAndNull(m_pParent);
    m_pParent = pParent;
    m_ulOffset = ulOffset;
    m_ulLength = ulLength;
    return QZR_OK;
}

QZRESULT CQZNestedBuffer::Get(uint8_t*& pData, uint32_t& ulLength)
{
    if (!m_pParent)
        return QZR_FAIL;
    pData = m_pParent->GetBuffer() + m_ulOffset;
    ulLength = m_ulLength;
    return QZR_OK;
}

QZRESULT CQZNestedBuffer::Set(const uint8_t* pData, uint32_t ulLength)
{
    if (!pData || ulLength == 0 || !m_pParent || !FitsIn(m_pParent, m_ulOffset, ulLength))
        return QZR_FAIL;
    std::memcpy(m_pParent->GetBuffer() + m_ulOffset, pData, ulLength);
    m_ulLength = ulLength;
    return QZR_OK;
}

QZRESULT CQZNestedBuffer::SetSize(uint32_t ulLength)
{
    if (ulLength == 0 || !m_pParent || !FitsIn(m_pParent, m_ulOffset, ulLength))
        return QZR_FAIL;
    m_ulLength = ulLength;
    return QZR_OK;
}

uint32_t CQZNestedBuffer::GetSize()
{
    return m_ulLength;
}

uint8_t* CQZNestedBuffer::GetBuffer()
{
    return m_pParent ? m_pParent->GetBuffer() + m_ulOffset : nullptr;
}

QZRESULT CQZNestedBuffer::CreateNestedBuffer(IQZBuffer* pParent, uint32_t ulOffset, uint32_t ulLength,
                                             IQZBuffer*& pBuffer)
{
    if (!pParent || !FitsIn(pParent, ulOffset, ulLength))
        return QZR_FAIL;
    auto* pNested = new (std::nothrow) CQZNestedBuffer;
    if (!pNested)
        return QZR_OUTOFMEMORY;
    pNested->AddRef();
    QZRESULT res = pNested->Init(pParent, ulOffset, ulLength);
    if (QZ_FAILED(res)) {
        pNested->Release();
        return res;
    }
    QZReleaseAndNull(pBuffer);
    pBuffer = pNested;
    return QZR_OK;
}
