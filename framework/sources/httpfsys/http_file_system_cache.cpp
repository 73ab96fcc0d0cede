// The HTTP file system's cache operations over the process-wide cache entry.
#include <ctime>

#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/sources/httpfsys/http_cache_entry.h"
#include "framework/sources/httpfsys/http_cache_settings.h"
#include "framework/sources/httpfsys/http_file_system.h"

QZRESULT CHTTPFileSystem::RefreshCache()
{
    HTTPCacheDropEntry(0, 0);
    return QZR_OK;
}

QZRESULT CHTTPFileSystem::MoveCache(const char*)
{
    HTTPCacheDropEntry(0, 0);
    return QZR_OK;
}

QZRESULT CHTTPFileSystem::EmptyCache()
{
    // When the process has no cache entry yet, one is opened first from the preferences, so the
    // drop below has an entry to act on; its reference is given straight back. Without a context,
    // pPreferences stays null and both settings helpers receive that null.
    if (!HTTPCacheEntryExists()) {
        IQZPreferences* pPreferences = nullptr;
        if (m_pContext)
            m_pContext->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&pPreferences));
        const std::string folder = HTTPCacheFolderSetting(pPreferences);
        if (CCacheEntry* pEntry = HTTPCacheEntry(m_pContext, folder, HTTPCacheMaxSize(pPreferences), ""))
            pEntry->Release();
        QZReleaseAndNull(pPreferences);
    }
    // Passes the current time where RefreshCache and MoveCache pass 0.
    HTTPCacheDropEntry(static_cast<uint32_t>(std::time(nullptr)), 0);
    return QZR_OK;
}
