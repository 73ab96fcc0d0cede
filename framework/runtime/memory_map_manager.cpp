#include "framework/runtime/memory_map_manager.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

struct MemoryMapManager::Page {
    std::array<PageTableEntry*, kEntriesPerPage> entries{};
    uint32_t ulInUse = 0;
};

struct MemoryMapManager::PageTableEntry {
    uint32_t ulUseCount = 0;
    uint32_t ulLength = 0;
    uint8_t* pAddress = nullptr;
    bool bReapable = false;
    FileRecord* pRecord = nullptr;
    uint32_t ulSlot = 0;
    uint32_t ulIndex = 0;
};

struct MemoryMapManager::FileRecord {
    int iFd = -1;
    uint64_t ulFileSize = 0;
    uint32_t ulRefCount = 0;
    uint32_t ulOpenCount = 0;
    std::string key;
    MemoryMapManager* pManager = nullptr;
    std::array<std::unique_ptr<Page>, kPagesPerDirectory> directory{};
};

class MemoryMapManager::Buffer : public IQZBuffer {
public:
    Buffer(PageTableEntry* pEntry, uint8_t* pData, uint32_t ulSize) : m_pEntry(pEntry), m_pData(pData), m_ulSize(ulSize)
    {
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZBuffer), QZ_QI_UNKNOWN_ENTRY(IQZBuffer)};
        return QIFind(entries, 2, iid, out);
    }
    uint32_t AddRef() override { return m_ulRefCount.fetch_add(1) + 1; }
    uint32_t Release() override
    {
        uint32_t remaining = m_ulRefCount.fetch_sub(1) - 1;
        if (remaining != 0)
            return remaining;
        m_pEntry->pRecord->pManager->ReleaseBuffer(m_pEntry);
        delete this;
        return 0;
    }
    QZRESULT Get(uint8_t*& pData, uint32_t& ulLength) override
    {
        pData = m_pData;
        ulLength = m_ulSize;
        return QZR_OK;
    }
    QZRESULT Set(const uint8_t*, uint32_t) override { return QZR_UNEXPECTED; }
    QZRESULT SetSize(uint32_t ulLength) override
    {
        if (ulLength > m_ulSize)
            return QZR_UNEXPECTED;
        m_ulSize = ulLength;
        return QZR_OK;
    }
    uint32_t GetSize() override { return m_ulSize; }
    uint8_t* GetBuffer() override { return m_pData; }

private:
    virtual ~Buffer() = default;

    // Released from any thread, so counted atomically.
    std::atomic<uint32_t> m_ulRefCount{0};
    PageTableEntry* m_pEntry;
    uint8_t* m_pData;
    uint32_t m_ulSize;
};

MemoryMapManager::MemoryMapManager(IUnknown*, bool bMappingDisabled, uint32_t ulChunkSize)
    : m_ulChunkSize(ulChunkSize ? ulChunkSize : kDefaultChunkSize), m_bMappingDisabled(bMappingDisabled)
{
}

MemoryMapManager::~MemoryMapManager() = default;

QZRESULT MemoryMapManager::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IUnknown)};
    return QIFind(entries, 1, iid, out);
}

MemoryMapManager::FileRecord* MemoryMapManager::OpenMap(int iFd, IUnknown*)
{
    struct stat status {};
    if (m_bMappingDisabled || fstat(iFd, &status) != 0 || status.st_dev == 0 || status.st_ino == 0 ||
        status.st_size <= 0)
        return nullptr;
    // The full device and inode numbers, so that no two files share a record.
    std::string key = std::to_string(uint64_t(status.st_dev)) + "," + std::to_string(uint64_t(status.st_ino));
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_records.find(key);
    if (found != m_records.end()) {
        FileRecord* pRecord = found->second;
        ++pRecord->ulRefCount;
        ++pRecord->ulOpenCount;
        pRecord->ulFileSize = uint64_t(status.st_size);
        return pRecord;
    }
    int iOwnFd = dup(iFd);
    if (iOwnFd < 0)
        return nullptr;
    auto* pRecord = new FileRecord;
    pRecord->iFd = iOwnFd;
    pRecord->ulFileSize = uint64_t(status.st_size);
    pRecord->ulRefCount = 1;
    pRecord->ulOpenCount = 1;
    pRecord->key = key;
    pRecord->pManager = this;
    AddRef();
    m_records.emplace(key, pRecord);
    return pRecord;
}

void MemoryMapManager::CloseMap(FileRecord* pRecord)
{
    if (!pRecord)
        return;
    AddRef();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --pRecord->ulOpenCount;
        ReleaseRecord(pRecord);
    }
    Release();
}

// Under the mutex.
void MemoryMapManager::ReleaseRecord(FileRecord* pRecord)
{
    if (--pRecord->ulRefCount != 0)
        return;
    m_records.erase(pRecord->key);
    close(pRecord->iFd);
    delete pRecord;
    // The caller holds its own reference on the manager during the call.
    Release();
}

// Under the mutex: unmaps the entry when no buffer holds it and it is marked reapable.
void MemoryMapManager::ReapIfUnused(PageTableEntry* pEntry)
{
    if (pEntry->ulUseCount != 0 || !pEntry->bReapable)
        return;
    FileRecord* pRecord = pEntry->pRecord;
    if (pEntry->pAddress) {
        munmap(pEntry->pAddress, pEntry->ulLength);
        g_ulAddressSpaceUsed.fetch_sub(pEntry->ulLength);
    }
    std::unique_ptr<Page>& page = pRecord->directory[pEntry->ulSlot];
    page->entries[pEntry->ulIndex] = nullptr;
    if (--page->ulInUse == 0)
        page.reset();
    delete pEntry;
    ReleaseRecord(pRecord);
}

void MemoryMapManager::ReleaseBuffer(PageTableEntry* pEntry)
{
    AddRef();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (--pEntry->ulUseCount == 0)
            pEntry->bReapable = true;
        ReapIfUnused(pEntry);
    }
    Release();
}

int32_t MemoryMapManager::GetBlock(IQZBuffer** ppBuffer, FileRecord* pRecord, uint64_t ulOffset, uint32_t ulSize)
{
    if (ppBuffer)
        *ppBuffer = nullptr;
    if (!ppBuffer || !pRecord)
        return kCannotMap;
    AddRef();
    int32_t lResult = kCannotMap;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        uint64_t ulChunk = ulOffset / m_ulChunkSize;
        uint64_t ulSlot = ulChunk / kEntriesPerPage;
        uint32_t ulIndex = uint32_t(ulChunk % kEntriesPerPage);
        if (ulOffset >= pRecord->ulFileSize) {
            struct stat status {};
            if (fstat(pRecord->iFd, &status) == 0)
                pRecord->ulFileSize = uint64_t(status.st_size);
        }
        if (ulOffset >= pRecord->ulFileSize)
            lResult = kEndOfFile;
        else if (ulSlot >= kPagesPerDirectory || ulSize > uint32_t(INT32_MAX))
            lResult = kCannotMap;
        else
            lResult = MapAndHandOut(ppBuffer, pRecord, ulOffset, ulSize, uint32_t(ulSlot), ulIndex);
    }
    Release();
    return lResult;
}

// Under the mutex: the chunk's mapping, made when missing, and a buffer on it.
int32_t MemoryMapManager::MapAndHandOut(IQZBuffer** ppBuffer, FileRecord* pRecord, uint64_t ulOffset,
                                        uint32_t ulSize, uint32_t ulSlot, uint32_t ulIndex)
{
    std::unique_ptr<Page>& page = pRecord->directory[ulSlot];
    PageTableEntry* pEntry = page ? page->entries[ulIndex] : nullptr;
    uint64_t ulChunkStart = (ulOffset / m_ulChunkSize) * m_ulChunkSize;
    if (pEntry) {
        pEntry->bReapable = false;
    } else {
        if (g_ulAddressSpaceUsed.load() > kAddressSpaceLimit)
            return kCannotMap;
        uint64_t ulLength = std::min<uint64_t>(uint64_t(m_ulChunkSize) + kOverlap, pRecord->ulFileSize - ulChunkStart);
        void* pAddress = mmap(nullptr, ulLength, PROT_READ, MAP_PRIVATE, pRecord->iFd, off_t(ulChunkStart));
        if (pAddress == MAP_FAILED)
            return kCannotMap;
        if (!page)
            page = std::make_unique<Page>();
        pEntry = new PageTableEntry;
        pEntry->ulLength = uint32_t(ulLength);
        pEntry->pAddress = static_cast<uint8_t*>(pAddress);
        pEntry->pRecord = pRecord;
        pEntry->ulSlot = ulSlot;
        pEntry->ulIndex = ulIndex;
        page->entries[ulIndex] = pEntry;
        ++page->ulInUse;
        ++pRecord->ulRefCount;
        g_ulAddressSpaceUsed.fetch_add(ulLength);
    }
    uint64_t ulInside = ulOffset - ulChunkStart;
    int32_t lResult = int32_t(ulSize);
    if (ulOffset + ulSize > pRecord->ulFileSize)
        lResult = kEndOfFile;
    else if (ulInside + ulSize > pEntry->ulLength)
        lResult = kCannotMap;
    if (lResult < 0) {
        pEntry->bReapable = true;
        ReapIfUnused(pEntry);
        return lResult;
    }
    auto* pBuffer = new Buffer(pEntry, pEntry->pAddress + ulInside, ulSize);
    pBuffer->AddRef();
    ++pEntry->ulUseCount;
    *ppBuffer = pBuffer;
    return lResult;
}
