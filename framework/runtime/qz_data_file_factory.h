// Makes the plain data files of the local file systems: a descriptor-window file for "fd://"
// requests, otherwise a memory-mapped file sharing one memory-map manager per file system.
#pragma once

#include <cstdint>

#include "framework/runtime/memory_map_manager.h"
#include "framework/runtime/qz_data_file_interface.h"
#include "framework/runtime/qz_ref_count.h"

class IQZDataFileFactory : public IUnknown {
public:
    // pFile receives the new file with one reference. With bUseDescriptor an FDBufferedDataFile,
    // otherwise a MemoryMapDataFile on pManager; an empty pManager receives a new manager with a
    // reference for the caller, which the file system keeps for its later files.
    virtual QZRESULT CreateFileEx(IQZDataFile*& pFile, IUnknown* pContext, MemoryMapManager*& pManager,
                                  bool bMappingDisabled, uint32_t ulChunkSize, bool bLockingEnabled,
                                  int32_t lUnused, bool bUseDescriptor) = 0;

protected:
    ~IQZDataFileFactory() = default;
};

class QZDataFileFactory : public IQZDataFileFactory {
public:
    QZDataFileFactory() = default;
    QZDataFileFactory(const QZDataFileFactory&) = delete;
    QZDataFileFactory& operator=(const QZDataFileFactory&) = delete;

    // Answers IQZDataFileFactory only.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT CreateFileEx(IQZDataFile*& pFile, IUnknown* pContext, MemoryMapManager*& pManager,
                          bool bMappingDisabled, uint32_t ulChunkSize, bool bLockingEnabled, int32_t lUnused,
                          bool bUseDescriptor) override;

private:
    virtual ~QZDataFileFactory() = default;
};
