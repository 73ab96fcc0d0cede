// Read-only memory mappings of files shared by the memory-mapped data files of one local file
// system. Files are mapped in chunks, each mapping 64 KiB longer than its chunk so that a read
// crossing the chunk's end stays in one mapping; reads are handed out as buffers pointing into
// the mapping. A mapping lives as long as buffers on it are held.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/unknown.h"

class MemoryMapManager : public IUnknown {
public:
    static constexpr uint32_t kDefaultChunkSize = 0x40000;
    static constexpr uint32_t kOverlap = 65536;
    static constexpr uint32_t kPagesPerDirectory = 128;
    static constexpr uint32_t kEntriesPerPage = 128;
    static constexpr uint64_t kAddressSpaceLimit = 1024000000;
    // GetBlock results besides the size served.
    static constexpr int32_t kEndOfFile = -14;
    static constexpr int32_t kCannotMap = -15;

    struct FileRecord;

    MemoryMapManager(IUnknown* pContext, bool bMappingDisabled, uint32_t ulChunkSize);
    MemoryMapManager(const MemoryMapManager&) = delete;
    MemoryMapManager& operator=(const MemoryMapManager&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // The shared record of the file open on the descriptor, or null when the file cannot be
    // mapped (mapping disabled, no status, no device or inode, empty).
    FileRecord* OpenMap(int iFd, IUnknown* pContext);
    void CloseMap(FileRecord* pRecord);
    // Hands out a buffer of ulSize bytes at ulOffset pointing into a mapping and answers
    // ulSize, or answers kEndOfFile or kCannotMap without buffer.
    int32_t GetBlock(IQZBuffer** ppBuffer, FileRecord* pRecord, uint64_t ulOffset, uint32_t ulSize);

    uint32_t ChunkSize() const { return m_ulChunkSize; }
    // Bytes currently mapped by all managers of the process.
    static uint64_t AddressSpaceUsed() { return g_ulAddressSpaceUsed.load(); }

    class Buffer;
    struct PageTableEntry;
    struct Page;

private:
    virtual ~MemoryMapManager();
    void ReleaseRecord(FileRecord* pRecord);
    void ReapIfUnused(PageTableEntry* pEntry);
    void ReleaseBuffer(PageTableEntry* pEntry);
    int32_t MapAndHandOut(IQZBuffer** ppBuffer, FileRecord* pRecord, uint64_t ulOffset, uint32_t ulSize,
                          uint32_t ulSlot, uint32_t ulIndex);

    static inline std::atomic<uint64_t> g_ulAddressSpaceUsed{0};

    std::mutex m_mutex;
    std::unordered_map<std::string, FileRecord*> m_records;
    uint32_t m_ulChunkSize;
    bool m_bMappingDisabled;
};
