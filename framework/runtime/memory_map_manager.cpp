/*
 * Maps files in fixed-size chunks and hands out buffers that point straight into the mappings.
 * OpenMap finds or makes the record of a file, GetBlock locates or maps the chunk for an offset,
 * and a buffer's last release comes back through ReleaseBuffer. Records, pages, entries and reap
 * lists are guarded by one mutex. A record lives while an open or a mapping refers to it, and each
 * record holds a reference on the manager. Outside server mode a mapping goes with its last
 * buffer; in server mode it lingers until idle ageing, or pressure on address space, reaches it.
 */
#include "framework/runtime/memory_map_manager.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "framework/runtime/qz_registry_interfaces.h"

namespace {

constexpr int32_t kOnNoList = -1;

}  // namespace

// One block of the two-level table of a file's chunks. ulInUse counts the non-null entries, and
// the page is freed when it falls to zero.
struct MemoryMapManager::Page {
    std::array<PageTableEntry*, kEntriesPerPage> entries{};
    uint32_t ulInUse = 0;
};

// One mapped chunk. It may be unmapped only when ulUseCount is zero and bReapable is set; ulSlot
// and ulIndex lead back to its place in the record's directory.
struct MemoryMapManager::PageTableEntry {
    uint32_t ulUseCount = 0;
    uint32_t ulLength = 0;
    uint8_t* pAddress = nullptr;
    bool bReapable = false;
    // The reap list the entry is on, kOnNoList for none, and its place there.
    int32_t lBucket = kOnNoList;
    std::list<PageTableEntry*>::iterator position;
    FileRecord* pRecord = nullptr;
    uint32_t ulSlot = 0;
    uint32_t ulIndex = 0;
};

// One file, shared by all its opens. ulRefCount is the number of opens plus the number of mapped
// chunks, so mappings still held by buffers keep the record and its descriptor after the last
// CloseMap.
struct MemoryMapManager::FileRecord {
    int iFd = -1;
    uint64_t ulFileSize = 0;
    uint32_t ulRefCount = 0;
    uint32_t ulOpenCount = 0;
    std::string key;
    MemoryMapManager* pManager = nullptr;
    std::array<std::unique_ptr<Page>, kPagesPerDirectory> directory{};
    IQZDescriptorRegistration* pRegistration = nullptr;
};

// A view into a mapping; it owns no bytes but counts as one use of its entry, which keeps the
// address valid for as long as the buffer lives.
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
    QZ_REFCOUNT_IMPL
    QZRESULT Get(uint8_t*& pData, uint32_t& ulLength) override
    {
        pData = m_pData;
        ulLength = m_ulSize;
        return QZR_OK;
    }
    // The pages are mapped read-only, so the content cannot be replaced.
    QZRESULT Set(const uint8_t*, uint32_t) override { return QZR_UNEXPECTED; }
    QZRESULT SetSize(uint32_t ulLength) override
    {
        // The size can only shrink, and a shrunken buffer cannot be grown again, as the earlier
        // size is not kept.
        if (ulLength > m_ulSize)
            return QZR_UNEXPECTED;
        m_ulSize = ulLength;
        return QZR_OK;
    }
    uint32_t GetSize() override { return m_ulSize; }
    uint8_t* GetBuffer() override { return m_pData; }

private:
    // The last reference gives the page entry's use back to the manager.
    virtual ~Buffer() { m_pEntry->pRecord->pManager->ReleaseBuffer(m_pEntry); }

    PageTableEntry* m_pEntry;
    uint8_t* m_pData;
    uint32_t m_ulSize;
};

// The idle callback of server mode: ages the manager's reap lists.
class MemoryMapManager::IdleCallback : public IQZCallback {
public:
    explicit IdleCallback(MemoryMapManager* pManager) : m_pManager(pManager) {}
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZCallback), QZ_QI_UNKNOWN_ENTRY(IQZCallback)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Func() override
    {
        MemoryMapManager* pManager = m_pManager;
        if (!pManager)
            return QZR_OK;
        pManager->AddRef();
        // The scheduled call has now fired, so its handle must not be given to Remove any more.
        pManager->m_ulIdleHandle = 0;
        pManager->ProcessIdle();
        pManager->Release();
        return QZR_OK;
    }
    // The manager goes: the scheduler may still hold this callback.
    void Detach() { m_pManager = nullptr; }

private:
    virtual ~IdleCallback() = default;

    MemoryMapManager* m_pManager;
};

MemoryMapManager::MemoryMapManager(IUnknown* pContext, bool bMappingDisabled, uint32_t ulChunkSize)
    : m_ulChunkSize(ulChunkSize ? ulChunkSize : kDefaultChunkSize), m_bMappingDisabled(bMappingDisabled)
{
    // Server mode is a setting of the whole process, taken from the context of the first manager
    // made; later managers do not ask again.
    if (!s_bRegistryConsulted) {
        s_bRegistryConsulted = true;
        ConsultRegistry(pContext);
    }
    if (s_bServerMode && pContext &&
        QZ_SUCCEEDED(pContext->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler))) &&
        m_pScheduler) {
        m_pIdleCallback = new IdleCallback(this);
        m_pIdleCallback->AddRef();
        ScheduleIdle();
    }
}

MemoryMapManager::~MemoryMapManager()
{
    if (m_pScheduler) {
        if (m_ulIdleHandle)
            m_pScheduler->Remove(m_ulIdleHandle);
        m_pScheduler->Release();
    }
    if (m_pIdleCallback) {
        // A call that still arrives after this finds a null manager and does nothing.
        m_pIdleCallback->Detach();
        m_pIdleCallback->Release();
    }
}

void MemoryMapManager::ResetProcessMode()
{
    // Makes the next manager consult its registry again; managers that already have a scheduler
    // keep it.
    s_bRegistryConsulted = false;
    s_bServerMode = false;
}

void MemoryMapManager::ConsultRegistry(IUnknown* pContext)
{
    if (!pContext)
        return;
    IQZRegistry* pRegistry = nullptr;
    if (QZ_SUCCEEDED(pContext->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&pRegistry))) && pRegistry) {
        // The mere presence of the property selects server mode; its value is not read.
        s_bServerMode = pRegistry->GetTypeByName("server.version") != PROP_TYPE_UNKNOWN;
        pRegistry->Release();
    }
    IQZRegistry2* pRegistry2 = nullptr;
    if (QZ_SUCCEEDED(pContext->QueryInterface(IID_IQZRegistry2, reinterpret_cast<void**>(&pRegistry2))) &&
        pRegistry2) {
        if (QZ_FAILED(pRegistry2->GetIntRef("server.MMappedDataSize", m_plMappedBytes)))
            m_plMappedBytes = nullptr;
        pRegistry2->Release();
    }
}

void MemoryMapManager::ScheduleIdle()
{
    if (m_pScheduler && m_pIdleCallback)
        m_ulIdleHandle = m_pScheduler->RelativeEnter(m_pIdleCallback, kIdlePeriodMs);
}

QZRESULT MemoryMapManager::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IUnknown)};
    return QIFind(entries, 1, iid, out);
}

void MemoryMapManager::AddMappedBytes(int64_t llBytes)
{
    // The counter is unsigned, so a negative change is subtracted by its magnitude: -10000 takes
    // 10000 off.
    if (llBytes >= 0)
        g_ulAddressSpaceUsed.fetch_add(uint64_t(llBytes));
    else
        g_ulAddressSpaceUsed.fetch_sub(uint64_t(-llBytes));
    // The registry's counter is a plain integer that lives outside the manager, hence the atomic
    // access through a reference.
    if (m_plMappedBytes)
        std::atomic_ref<int32_t>(*m_plMappedBytes).fetch_add(int32_t(llBytes));
}

MemoryMapManager::FileRecord* MemoryMapManager::OpenMap(int iFd, IUnknown* pContext)
{
    struct stat status {};
    // A null result means the file is to be read plainly. Empty files are refused here because
    // mmap does not accept a length of zero.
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
        // The file may have changed in size since the record was made, so every open refreshes it.
        pRecord->ulFileSize = uint64_t(status.st_size);
        return pRecord;
    }
    // The record needs a descriptor that survives the closing of the caller's. It serves only
    // fstat and mmap, neither of which moves the file offset it shares with the original.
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
    if (pContext && QZ_SUCCEEDED(pContext->QueryInterface(IID_IQZDescriptorRegistration,
                                                          reinterpret_cast<void**>(&pRecord->pRegistration))) &&
        pRecord->pRegistration)
        pRecord->pRegistration->RegisterDescriptors(1);
    // Given back in ReleaseRecord, so the manager cannot go while any record exists.
    AddRef();
    m_records.emplace(key, pRecord);
    return pRecord;
}

void MemoryMapManager::CloseMap(FileRecord* pRecord)
{
    if (!pRecord)
        return;
    // Releasing the record may drop the manager's last other reference; without this one the
    // manager, and its mutex, would be destroyed while the lock is held.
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
    // The key is still needed for the lookup, so the map entry goes before the record is deleted.
    m_records.erase(pRecord->key);
    if (pRecord->pRegistration) {
        pRecord->pRegistration->UnRegisterDescriptors(1);
        pRecord->pRegistration->Release();
    }
    close(pRecord->iFd);
    delete pRecord;
    // The caller holds its own reference on the manager during the call.
    Release();
}

// Under the mutex.
void MemoryMapManager::LeaveList(PageTableEntry* pEntry)
{
    // position is meaningful only while lBucket names a list, so this check must come before the
    // iterator is used.
    if (pEntry->lBucket == kOnNoList)
        return;
    m_reapLists[uint32_t(pEntry->lBucket)].erase(pEntry->position);
    pEntry->lBucket = kOnNoList;
}

// Under the mutex.
void MemoryMapManager::MoveToCurrentList(PageTableEntry* pEntry)
{
    // An entry already on the current list is left where it is; the age of an entry is told by its
    // list, not by its place in it.
    if (pEntry->lBucket == int32_t(m_ulCurrentBucket))
        return;
    LeaveList(pEntry);
    std::list<PageTableEntry*>& current = m_reapLists[m_ulCurrentBucket];
    pEntry->position = current.insert(current.end(), pEntry);
    pEntry->lBucket = int32_t(m_ulCurrentBucket);
}

// Under the mutex: unmaps the entry when no buffer holds it and it is marked reapable.
void MemoryMapManager::ReapIfUnused(PageTableEntry* pEntry)
{
    if (pEntry->ulUseCount != 0 || !pEntry->bReapable)
        return;
    FileRecord* pRecord = pEntry->pRecord;
    munmap(pEntry->pAddress, pEntry->ulLength);
    AddMappedBytes(-int64_t(pEntry->ulLength));
    // The entry must be off its list and out of its page before it is deleted, or both would keep
    // a dangling pointer.
    LeaveList(pEntry);
    std::unique_ptr<Page>& page = pRecord->directory[pEntry->ulSlot];
    page->entries[pEntry->ulIndex] = nullptr;
    if (--page->ulInUse == 0)
        page.reset();
    delete pEntry;
    // Gives back the reference the mapping held. It comes last because it may delete the record,
    // and the directory with it.
    ReleaseRecord(pRecord);
}

// Under the mutex.
void MemoryMapManager::AdvanceBuckets()
{
    // The list after the new current one is the oldest and is emptied. With three buckets, an
    // entry placed in list 0 outlives the step to 1, which empties 2, and is reached by the step
    // to 2, which empties 0.
    m_ulCurrentBucket = (m_ulCurrentBucket + 1) % kReapBuckets;
    std::list<PageTableEntry*>& next = m_reapLists[(m_ulCurrentBucket + 1) % kReapBuckets];
    // Works on a copy, since both branches below erase entries from the list itself.
    const std::vector<PageTableEntry*> entries(next.begin(), next.end());
    for (PageTableEntry* pEntry : entries) {
        // An entry still in use cannot be unmapped now; the mark lets ReleaseBuffer unmap it with
        // its last buffer, even in server mode.
        pEntry->bReapable = true;
        if (pEntry->ulUseCount == 0) {
            ReapIfUnused(pEntry);
        } else {
            // Rejoins the current list on its next use.
            LeaveList(pEntry);
        }
    }
}

void MemoryMapManager::ProcessIdle()
{
    AddRef();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        AdvanceBuckets();
    }
    // Each scheduling serves one call, so the next is arranged here, after the mutex has been let
    // go.
    ScheduleIdle();
    Release();
}

void MemoryMapManager::ReleaseBuffer(PageTableEntry* pEntry)
{
    AddRef();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // In server mode the entry is not marked here and stays mapped for later reads, unless
        // ageing has marked it already.
        if (--pEntry->ulUseCount == 0 && !s_bServerMode)
            pEntry->bReapable = true;
        ReapIfUnused(pEntry);
    }
    Release();
}

int32_t MemoryMapManager::GetBlock(IQZBuffer** ppBuffer, FileRecord* pRecord, uint64_t ulOffset, uint32_t ulSize)
{
    if (ppBuffer)
        *ppBuffer = nullptr;
    // From here the result is either a byte count or a negative status, and the caller owns a
    // reference to the buffer it receives.
    if (!ppBuffer || !pRecord)
        return kCannotMap;
    AddRef();
    int32_t lResult = kCannotMap;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The offset is split into chunk, directory slot and index in the page. Were chunks 4096
        // bytes and pages 16 entries, offset 81930 would be in chunk 20, thus slot 1, index 4.
        uint64_t ulChunk = ulOffset / m_ulChunkSize;
        uint64_t ulSlot = ulChunk / kEntriesPerPage;
        uint32_t ulIndex = uint32_t(ulChunk % kEntriesPerPage);
        // The size is asked for again only when the offset lies at or past the known end, which
        // lets a reader follow a growing file.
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
    // A reference to the slot, not to the page: it stays valid when the page is freed or made
    // below.
    std::unique_ptr<Page>& page = pRecord->directory[ulSlot];
    PageTableEntry* pEntry = page ? page->entries[ulIndex] : nullptr;
    uint64_t ulChunkStart = (ulOffset / m_ulChunkSize) * m_ulChunkSize;
    if (pEntry) {
        MoveToCurrentList(pEntry);
        // Takes back a mark set by ageing while a buffer was in use, so that the chunk counts as
        // recent again.
        pEntry->bReapable = false;
    } else {
        // Over the limit, up to two ageing steps try to free room before the request is refused.
        // This record cannot vanish meanwhile, as the caller's open still counts on it.
        for (int i = 0; i < 2 && g_ulAddressSpaceUsed.load() > kAddressSpaceLimit; ++i)
            AdvanceBuckets();
        if (g_ulAddressSpaceUsed.load() > kAddressSpaceLimit)
            return kCannotMap;
        // The extra kOverlap bytes let a read that starts near the end of a chunk run a little
        // into the next. Near the end of the file the mapping is cut short: a 10000-byte file in a
        // larger chunk maps 10000 bytes.
        uint64_t ulLength = std::min<uint64_t>(uint64_t(m_ulChunkSize) + kOverlap, pRecord->ulFileSize - ulChunkStart);
        // The offset must be a multiple of the system page size, so the chunk size has to be one
        // too.
        void* pAddress = mmap(nullptr, ulLength, PROT_READ, MAP_PRIVATE, pRecord->iFd, off_t(ulChunkStart));
        if (pAddress == MAP_FAILED)
            return kCannotMap;
        // Emptying buckets may have freed the page.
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
        AddMappedBytes(int64_t(ulLength));
        MoveToCurrentList(pEntry);
    }
    uint64_t ulInside = ulOffset - ulChunkStart;
    int32_t lResult = int32_t(ulSize);
    // Reads past the file's end are refused whole, not shortened. The second test catches reads
    // that leave the mapping, including one made before the file grew, since its length is fixed
    // when it is mapped.
    if (ulOffset + ulSize > pRecord->ulFileSize)
        lResult = kEndOfFile;
    else if (ulInside + ulSize > pEntry->ulLength)
        lResult = kCannotMap;
    if (lResult < 0) {
        if (!s_bServerMode) {
            // No buffer will be released for this request, so an entry without users has to be
            // unmapped here or it would stay mapped.
            pEntry->bReapable = true;
            ReapIfUnused(pEntry);
        }
        return lResult;
    }
    auto* pBuffer = new Buffer(pEntry, pEntry->pAddress + ulInside, ulSize);
    pBuffer->AddRef();
    // Counted under the same lock as the lookup, so the entry cannot be reaped before its new
    // buffer holds it.
    ++pEntry->ulUseCount;
    *ppBuffer = pBuffer;
    return lResult;
}
