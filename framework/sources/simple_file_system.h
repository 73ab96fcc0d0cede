// The local file system plug-in: makes the file objects through which the engine reads and
// writes files on this machine ("file:", "fd:" and "fileproxy:" URLs), resolved against an
// optional base path. Runs on the engine thread; only the reference count is atomic.
#pragma once

#include <cstdint>
#include <string>

#include "framework/runtime/memory_map_manager.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"

class CSimpleFileSystem : public IQZPlugin, public IQZFileSystemObject {
public:
    static constexpr uint32_t kPluginVersion = 0xA0005CC4;
    static constexpr const char* kDescription = "Tessolan Local File System";
    static constexpr const char* kShortName = "qj-local";
    static constexpr const char* kProtocols = "file|fileproxy|fd";
    static constexpr uint32_t kDefaultIterationLevel = 200;

    CSimpleFileSystem() = default;
    CSimpleFileSystem(const CSimpleFileSystem&) = delete;
    CSimpleFileSystem& operator=(const CSimpleFileSystem&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Load-multiple, description and version.
    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                           const char*& pszMoreInfoURL, uint32_t& ulVersion) override;
    // A null context changes nothing. The first context is kept; the map chunk size comes from
    // its registry, the base path from the options given before or else from its preference
    // "BasePath". Every call takes the context's recursion level when it offers one.
    QZRESULT InitPlugin(IUnknown* pContext) override;

    QZRESULT GetFileSystemInfo(const char*& pszShortName, const char*& pszProtocols) override;
    // "BasePath", "DisableMemoryMappedIO", "EnableFileLocking", "MaxIterationLevel" and
    // "LogOptionalParams" (which writes the options to standard output).
    QZRESULT InitFileSystem(IQZValues* pOptions) override;
    QZRESULT CreateFile(IUnknown*& pFileObject) override;
    QZRESULT CreateDir(IUnknown*& pDirObject) override;

    const std::string& BasePath() const { return m_basePath; }
    uint32_t MaxIterationLevel() const { return m_ulMaxIterationLevel; }
    bool IsMemoryMappingDisabled() const { return m_bMemoryMappingDisabled; }
    bool IsFileLockingEnabled() const { return m_bFileLocking; }
    uint32_t MapChunkSize() const { return m_ulMapChunkSize; }
    // The memory-map manager the file system's memory-mapped files share (made by the first).
    MemoryMapManager*& SharedMapManager() { return m_pMapManager; }

private:
    virtual ~CSimpleFileSystem();
    void LogOptions() const;

    std::string m_basePath;
    IUnknown* m_pContext = nullptr;
    IQZValues* m_pOptions = nullptr;
    uint32_t m_ulMaxIterationLevel = kDefaultIterationLevel;
    bool m_bMemoryMappingDisabled = false;
    bool m_bFileLocking = false;
    uint32_t m_ulMapChunkSize = 0;
    MemoryMapManager* m_pMapManager = nullptr;
};

// A new local file system with one reference for the caller; QZR_OUTOFMEMORY when it cannot
// be made.
QZRESULT SMPLFSYS_QZCREATEINSTANCE(IUnknown** ppObject);
