/*
 * Works out cache times in two stages. A pass over the headers collects the dates and the server's
 * clock offset, and the dates are then moved to the local clock. After that the Cache-Control
 * text, or the default time to live when that text is empty, may replace the expiry.
 */
#include "framework/sources/httpfsys/http_cache_freshness.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "framework/runtime/utc_time_rep.h"

namespace {

// Seconds since 1970, or 0 for a date that does not parse.
uint32_t CacheHeaderDate(const std::string& text)
{
    // Zero and negative times also become 0, which the code below treats as not given.
    const int32_t lTime = UTCTimeRep(text.c_str()).asUTCTimeT();
    return lTime > 0 ? static_cast<uint32_t>(lTime) : 0;
}

bool CacheControlStartsWith(const std::string& text, const char* pszPrefix)
{
    return text.compare(0, std::char_traits<char>::length(pszPrefix), pszPrefix) == 0;
}

}  // namespace

HTTPCacheTimes HTTPCacheFreshness(const std::vector<std::pair<std::string, std::string>>& headers,
                                  const std::string& cacheControl, uint32_t ulNow, uint32_t ulDefaultTtl)
{
    HTTPCacheTimes times;
    int64_t llOffset = 0;
    for (const auto& [name, text] : headers) {
        if (strcasecmp(name.c_str(), "Date") == 0) {
            const uint32_t ulDate = CacheHeaderDate(text);
            llOffset = ulDate ? static_cast<int64_t>(ulDate) - ulNow : 0;
            times.ulDate = ulDate;
        } else if (strcasecmp(name.c_str(), "Expires") == 0) {
            times.ulExpiry = CacheHeaderDate(text);
        } else if (strcasecmp(name.c_str(), "Last-Modified") == 0) {
            times.ulLastModified = CacheHeaderDate(text);
        }
    }
    // Corrected after the loop because Date may come after the headers it applies to. With Date at
    // now+7200 and Expires at now+7800, the offset is 7200 and the expiry becomes now+600. A value
    // of 0 is skipped so that it stays "not given".
    if (times.ulLastModified)
        times.ulLastModified = static_cast<uint32_t>(times.ulLastModified - llOffset);
    if (times.ulExpiry)
        times.ulExpiry = static_cast<uint32_t>(times.ulExpiry - llOffset);
    times.llClockOffset = llOffset;
    // Saved here, before Cache-Control or the default can replace ulExpiry.
    times.ulExpiresHeader = times.ulExpiry;
    std::string control = cacheControl;
    // Lower-casing lets "Max-Age=60" match the patterns below, which look only at the start of the
    // text.
    std::transform(control.begin(), control.end(), control.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!control.empty()) {
        unsigned long ulMaxAge = 0;
        if (std::sscanf(control.c_str(), "max-age=%lu", &ulMaxAge) == 1) {
            times.ulExpiry = static_cast<uint32_t>(ulNow + ulMaxAge);
            times.bMaxAge = true;
            times.ulMaxAge = ulMaxAge;
        }
        if (CacheControlStartsWith(control, "no-cache") || CacheControlStartsWith(control, "no-store") ||
            CacheControlStartsWith(control, "private") || CacheControlStartsWith(control, "must-rev")) {
            // One second ago, so the entry is already stale. "private, max-age=60" ends here too,
            // since its max-age is not at the start.
            times.ulExpiry = ulNow - 1;
            times.bForbidden = true;
        }
    } else if (ulDefaultTtl) {
        // Replaces even a given Expires: with a default of 3600 the expiry is now+3600. A text
        // such as "public" does not reach this branch and keeps the Expires time.
        times.ulExpiry = ulNow + ulDefaultTtl;
    }
    return times;
}
