#include "framework/runtime/qz_data_file_factory.h"

#include <new>

#include "framework/runtime/fd_buffered_data_file.h"
#include "framework/runtime/memory_map_data_file.h"

QZRESULT QZDataFileFactory::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZDataFileFactory)};
    return QIFind(entries, iid, out);
}

QZRESULT QZDataFileFactory::CreateFileEx(IQZDataFile*& pFile, IUnknown* pContext, MemoryMapManager*& pManager,
                                         bool bMappingDisabled, uint32_t ulChunkSize, bool bLockingEnabled,
                                         int32_t, bool bUseDescriptor)
{
    if (bUseDescriptor)
        pFile = new (std::nothrow) FDBufferedDataFile(pContext);
    else
        pFile = new (std::nothrow) MemoryMapDataFile(pContext, &pManager, bMappingDisabled, ulChunkSize,
                                                     bLockingEnabled);
    if (!pFile)
        return QZR_OUTOFMEMORY;
    pFile->AddRef();
    return QZR_OK;
}
