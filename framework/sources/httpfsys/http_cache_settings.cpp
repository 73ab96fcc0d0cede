#include "framework/sources/httpfsys/http_cache_settings.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_log.h"
#include "framework/sources/httpfsys/http_log_category.h"
#include "platform/foundation/ns_path_utilities.h"

namespace {

bool HTTPCachePreferenceText(IQZPreferences* pPreferences, const char* pszName, std::string& text)
{
    IQZBuffer* pBuffer = nullptr;
    if (QZ_FAILED(pPreferences->ReadPref(pszName, pBuffer)) || !pBuffer)
        return false;
    const char* pszText = reinterpret_cast<const char*>(pBuffer->GetBuffer());
    text.assign(pszText ? pszText : "", pszText ? strnlen(pszText, pBuffer->GetSize()) : 0);
    pBuffer->Release();
    return true;
}

bool HTTPCachePreferenceNumber(IQZPreferences* pPreferences, const char* pszName, uint32_t& ulValue)
{
    return QZ_SUCCEEDED(ReadPrefUINT32(pPreferences, pszName, ulValue));
}

// Whether the path, with links and ".." resolved as far as it exists, lies inside the folder.
bool HTTPPathInside(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (error)
        return false;
    const std::filesystem::path root = std::filesystem::weakly_canonical(folder, error);
    if (error)
        return false;
    const auto mismatch = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    return mismatch.first == root.end() && mismatch.second != resolved.end();
}

}  // namespace

std::string HTTPCachesFolder() { return NSHomeDirectory() + "/Library/Caches"; }

std::string HTTPCacheFolderFor(const char* pszValue)
{
    const std::string caches = HTTPCachesFolder();
    const std::string fallback = caches + "/cache_db";
    if (!pszValue)
        return fallback;
    const std::filesystem::path path(pszValue);
    std::error_code error;
    if (!path.is_absolute() || !HTTPPathInside(path, caches)) {
        QZLog1(kHTTPLogCategory, "Cache directory outside the caches folder, using the default");
        return fallback;
    }
    if (std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error)) {
        QZLog1(kHTTPLogCategory, "Invalid cache directory specified!");
        return fallback;
    }
    return path.lexically_normal().string();
}

std::string HTTPCacheFolderSetting(IQZPreferences* pPreferences)
{
    std::string folder;
    return HTTPCacheFolderFor(pPreferences && HTTPCachePreferenceText(pPreferences, "CacheFilename", folder) ? folder.c_str()
                                                                                                            : nullptr);
}

uint32_t HTTPCacheMaxSize(IQZPreferences* pPreferences)
{
    uint32_t ulSize = kHTTPCacheDefaultMaxSize;
    if (pPreferences && HTTPCachePreferenceNumber(pPreferences, "CacheMaxSize", ulSize) && ulSize < kHTTPCacheMinMaxSize)
        ulSize = kHTTPCacheMinMaxSize;
    return ulSize;
}

HTTPCacheSettings ReadHTTPCacheSettings(IQZPreferences* pPreferences, bool bServerMode, uint32_t ulNow)
{
    HTTPCacheSettings settings;
    QZLog2(kHTTPLogCategory, "CacheSupport_InitObject");
    if (!pPreferences)
        return settings;
    uint32_t ulValue = 0;
    if (HTTPCachePreferenceNumber(pPreferences, "CacheEnabled", ulValue))
        settings.bEnabled = ulValue != 0;
    else if (bServerMode)
        settings.bEnabled = false;
    if (settings.bEnabled)
        settings.folder = HTTPCacheFolderSetting(pPreferences);
    std::string authorization;
    if (HTTPCachePreferenceText(pPreferences, "Authorization", authorization)) {
        QZLog1(kHTTPLogCategory, "    Authorized content not cached");
        settings.bEnabled = false;
    }
    settings.ulMaxSize = HTTPCacheMaxSize(pPreferences);
    if (!HTTPCachePreferenceNumber(pPreferences, "CacheDefaultTTL", settings.ulDefaultTtl) &&
        !HTTPCachePreferenceNumber(pPreferences, "DefaultTTL", settings.ulDefaultTtl))
        settings.ulDefaultTtl = kHTTPCacheDefaultTtl;
    if (HTTPCachePreferenceNumber(pPreferences, "CacheCutOffDate", ulValue)) {
        const bool bValid = ulValue == 0 || (ulValue <= ulNow && ulNow - ulValue <= kHTTPCacheCutOffRange);
        if (!bValid)
            QZLog1(kHTTPLogCategory, "    CacheCutOffDate invalid");
        settings.ulCutOffDate = bValid ? ulValue : 0;
    }
    return settings;
}
