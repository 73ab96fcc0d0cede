// The HTTP file system plug-in: makes the file objects through which the engine reads
// "http:" and "chttp:" URLs.
#pragma once

#include <cstdint>
#include <string>

#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_file_system_cache_interface.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_values_interfaces.h"

class CHTTPFileSystem final : public IQZPlugin, public IQZFileSystemObject, public IQZFileSystemCache {
public:
    static constexpr uint32_t kPluginVersion = 0xA0006619;
    static constexpr const char* kDescription = "Tessolan HTTP File System with CHTTP Support";
    static constexpr const char* kShortName = "qj-http";
    static constexpr const char* kProtocols = "http|chttp";

    CHTTPFileSystem();
    CHTTPFileSystem(const CHTTPFileSystem&) = delete;
    CHTTPFileSystem& operator=(const CHTTPFileSystem&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                           const char*& pszMoreInfoURL, uint32_t& ulVersion) override;
    QZRESULT InitPlugin(IUnknown* pContext) override;
    QZRESULT GetFileSystemInfo(const char*& pszShortName, const char*& pszProtocols) override;
    QZRESULT InitFileSystem(IQZValues* pOptions) override;
    QZRESULT CreateFile(IUnknown*& pFileObject) override;
    QZRESULT CreateDir(IUnknown*& pDirObject) override;
    // The disk cache (http_file_system_cache.cpp). Refreshing and moving clean the process-wide
    // cache entry and drop it; emptying makes one first when there is none, from this plug-in's
    // preferences, and cleans it of everything. File objects reading through the entry keep it
    // until they close. Each answers QZR_OK.
    QZRESULT RefreshCache() override;
    QZRESULT EmptyCache() override;
    QZRESULT MoveCache(const char* pszNewFolder) override;
    // The next file object this plug-in makes saves its download to the file (empty: none).
    QZRESULT SetDestinationFile(const char* pszFileName);

    // Plug-in objects alive in the process.
    static uint32_t LiveCount();

private:
    virtual ~CHTTPFileSystem();

    IUnknown* m_pContext = nullptr;
    IQZValues* m_pOptions = nullptr;
    bool m_bSaveNextStream = false;
    std::string m_saveFileName;
};

// A new HTTP file system with one reference for the caller; QZR_OUTOFMEMORY when it cannot
// be made.
QZRESULT HTTPFSYS_QZCREATEINSTANCE(IUnknown** ppObject);
// Makes the file source open "http:" and "chttp:" URLs through this file system.
void RegisterHTTPFileSystem();
