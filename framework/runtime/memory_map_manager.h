// Read-only memory mappings of files shared by the memory-mapped data files of one local file
// system. Files are mapped in chunks, each mapping 64 KiB longer than its chunk so that a read
// crossing the chunk's end stays in one mapping; reads are handed out as buffers pointing into
// the mapping. Outside server mode a mapping lives as long as buffers on it are held; in
// server mode (the registry holds "server.version") mappings stay on three reap lists aged by
// an idle callback every 3000 ms, and go when no buffer used them for two to three periods.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZRegistry2 = {0x00000604, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZDescriptorRegistration = {0x00000F02, 0xB4C8, 0x11D0, {0x99, 0x95, 0x00, 0xA0, 0x24, 0x8D, 0xA5, 0xF0}};

// A registry's integers handed out by reference, so that their owner can keep them current.
class IQZRegistry2 : public IUnknown {
public:
    // The integer's storage, valid as long as the property exists; QZR_FAIL when there is none.
    virtual QZRESULT GetIntRef(const char* pszName, int32_t*& pValue) = 0;

protected:
    ~IQZRegistry2() = default;
};

// Counts the descriptors a component keeps open.
class IQZDescriptorRegistration : public IUnknown {
public:
    virtual QZRESULT RegisterDescriptors(uint32_t ulCount) = 0;
    virtual QZRESULT UnRegisterDescriptors(uint32_t ulCount) = 0;

protected:
    ~IQZDescriptorRegistration() = default;
};

class MemoryMapManager : public IUnknown {
public:
    static constexpr uint32_t kDefaultChunkSize = 0x40000;
    static constexpr uint32_t kOverlap = 65536;
    static constexpr uint32_t kPagesPerDirectory = 128;
    static constexpr uint32_t kEntriesPerPage = 128;
    static constexpr uint64_t kAddressSpaceLimit = 1024000000;
    static constexpr uint32_t kReapBuckets = 3;
    static constexpr uint32_t kIdlePeriodMs = 3000;
    // GetBlock results besides the size served.
    static constexpr int32_t kEndOfFile = -14;
    static constexpr int32_t kCannotMap = -15;

    struct FileRecord;

    // The first manager of the process consults the context's registry for server mode and
    // the mapped-bytes counter; in server mode every manager schedules its idle callback on
    // the context's scheduler.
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
    // Ages the reap lists: mappings no buffer used for two to three calls are unmapped.
    void ProcessIdle();

    uint32_t ChunkSize() const { return m_ulChunkSize; }
    // Bytes currently mapped by all managers of the process.
    static uint64_t AddressSpaceUsed() { return g_ulAddressSpaceUsed.load(); }
    static bool IsServerMode() { return s_bServerMode; }
    // Lets the next manager made consult its context's registry again (server mode is
    // otherwise settled once per process).
    static void ResetProcessMode();

    class Buffer;
    class IdleCallback;
    struct PageTableEntry;
    struct Page;

private:
    virtual ~MemoryMapManager();
    void ConsultRegistry(IUnknown* pContext);
    void ReleaseRecord(FileRecord* pRecord);
    void ReapIfUnused(PageTableEntry* pEntry);
    void ReleaseBuffer(PageTableEntry* pEntry);
    void MoveToCurrentList(PageTableEntry* pEntry);
    void LeaveList(PageTableEntry* pEntry);
    // Advances the current bucket and empties the one after it.
    void AdvanceBuckets();
    void AddMappedBytes(int64_t llBytes);
    void ScheduleIdle();
    int32_t MapAndHandOut(IQZBuffer** ppBuffer, FileRecord* pRecord, uint64_t ulOffset, uint32_t ulSize,
                          uint32_t ulSlot, uint32_t ulIndex);

    static inline std::atomic<uint64_t> g_ulAddressSpaceUsed{0};
    static inline bool s_bServerMode = false;
    static inline bool s_bRegistryConsulted = false;

    std::mutex m_mutex;
    int32_t* m_plMappedBytes = nullptr;
    IdleCallback* m_pIdleCallback = nullptr;
    uint32_t m_ulIdleHandle = 0;
    std::array<std::list<PageTableEntry*>, kReapBuckets> m_reapLists;
    std::unordered_map<std::string, FileRecord*> m_records;
    uint32_t m_ulCurrentBucket = 0;
    IQZScheduler* m_pScheduler = nullptr;
    uint32_t m_ulChunkSize;
    bool m_bMappingDisabled;
};
