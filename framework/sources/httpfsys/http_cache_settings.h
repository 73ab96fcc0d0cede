// The disk cache's settings, from the framework preferences: whether caching is on, the cache
// folder (always inside the app's caches folder), the size limit, the default freshness and the
// cut-off date before which stored copies are not used.
#pragma once

#include <cstdint>
#include <string>

#include "framework/runtime/qz_preferences_interface.h"

inline constexpr uint32_t kHTTPCacheDefaultMaxSize = 0x400000;
inline constexpr uint32_t kHTTPCacheMinMaxSize = 0x40000;
inline constexpr uint32_t kHTTPCacheDefaultTtl = 3600;
// A cut-off date at most this far in the past (732 days) counts.
inline constexpr uint32_t kHTTPCacheCutOffRange = 63244800;

struct HTTPCacheSettings {
    bool bEnabled = true;
    std::string folder;
    uint32_t ulMaxSize = kHTTPCacheDefaultMaxSize;
    uint32_t ulDefaultTtl = kHTTPCacheDefaultTtl;
    uint32_t ulCutOffDate = 0;
};

// Library/Caches in the app's home folder.
std::string HTTPCachesFolder();
// The cache folder a "CacheFilename" value names when it lies inside the caches folder (links
// and ".." resolved) and is no file; anything else is logged and gives the default, cache_db in
// the caches folder. Null: the default.
std::string HTTPCacheFolderFor(const char* pszValue);
// The folder "CacheFilename" names (see HTTPCacheFolderFor); the default without preferences.
std::string HTTPCacheFolderSetting(IQZPreferences* pPreferences);
// "CacheMaxSize", at least 262144; 4194304 when absent.
uint32_t HTTPCacheMaxSize(IQZPreferences* pPreferences);
// Every setting. Caching is off when "CacheEnabled" is 0, when it is absent in server mode and
// when an "Authorization" preference exists. ulNow is seconds since 1970.
HTTPCacheSettings ReadHTTPCacheSettings(IQZPreferences* pPreferences, bool bServerMode, uint32_t ulNow);
