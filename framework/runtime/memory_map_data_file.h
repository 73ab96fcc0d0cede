// A local file opened by path whose reads come, where possible, from the read-only mappings
// of a MemoryMapManager shared by the files of one file system; other reads are plain reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "framework/runtime/memory_map_manager.h"
#include "framework/runtime/qz_data_file_interface.h"
#include "framework/runtime/qz_ref_count.h"

class MemoryMapDataFile : public IQZDataFile {
public:
    // Uses *ppManager, or makes one and stores it there with a reference for the caller.
    MemoryMapDataFile(IUnknown* pContext, MemoryMapManager** ppManager, bool bMappingDisabled, uint32_t ulChunkSize,
                      bool bLockingEnabled);
    MemoryMapDataFile(const MemoryMapDataFile&) = delete;
    MemoryMapDataFile& operator=(const MemoryMapDataFile&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // A leading "file:" is removed and every %XX of the URL decoded (a decoded NUL refuses
    // the name); a plain path has only "%20" turned into spaces.
    QZRESULT Bind(const char* pszName) override;
    QZRESULT Create(uint16_t) override { return QZR_NOTIMPL; }
    QZRESULT Open(uint16_t usFlags) override;
    QZRESULT Close() override;
    bool Name(IQZBuffer** ppName) override;
    bool IsOpen() override { return m_iFd > 0; }
    QZRESULT Seek(int64_t llOffset, uint16_t usWhence) override;
    int64_t Tell() override;
    uint32_t Read(IQZBuffer** ppBuffer, uint32_t ulCount) override;
    uint32_t Write(IQZBuffer* pBuffer) override;
    QZRESULT Flush() override;
    QZRESULT Stat(struct stat* pStatus) override;
    QZRESULT Delete() override;
    int GetFd() override { return m_iFd; }
    QZRESULT GetLastError() override;
    QZRESULT GetLastError(IQZBuffer**) override { return QZR_NOTIMPL; }

    const std::string& BoundName() const { return m_name; }
    bool IsMapped() const { return m_pMapHandle != nullptr; }
    bool IsLocked() const { return m_bLocked; }

private:
    virtual ~MemoryMapDataFile();
    void CloseMapHandle();
    uint32_t PlainRead(IQZBuffer** ppBuffer, uint32_t ulCount);
    static void Replace(IQZBuffer** ppBuffer, IQZBuffer* pNew);

    int m_iErrno = 0;
    std::string m_name;
    int m_iFd = -1;
    MemoryMapManager::FileRecord* m_pMapHandle = nullptr;
    int64_t m_llReadPosition = 0;
    int64_t m_llFdPosition = 0;
    MemoryMapManager* m_pManager = nullptr;
    IUnknown* m_pContext = nullptr;
    bool m_bLockingEnabled = false;
    bool m_bLocked = false;
};
