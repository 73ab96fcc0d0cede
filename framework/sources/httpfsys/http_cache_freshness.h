// How long a cache entry of an answer stays fresh: the Date, Expires and Last-Modified headers
// (the server's clock corrected to ours by the Date offset), then the first Cache-Control value,
// which may set a max-age or forbid caching, and without one the default time to live.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct HTTPCacheTimes {
    // Seconds since 1970 on our clock; 0 when the answer gave none.
    uint32_t ulExpiry = 0;
    uint32_t ulLastModified = 0;
    // What the log tells of the answer: its Date (server clock) and how far the server's clock is
    // ahead of ours, the corrected Expires, the max-age and whether caching was forbidden.
    uint32_t ulDate = 0;
    int64_t llClockOffset = 0;
    uint32_t ulExpiresHeader = 0;
    bool bMaxAge = false;
    unsigned long ulMaxAge = 0;
    bool bForbidden = false;
};

// headers: each header's whole text (its values joined with ", "), in order; a later header of
// a name overrides an earlier one. Dates that do not parse count as not given.
HTTPCacheTimes HTTPCacheFreshness(const std::vector<std::pair<std::string, std::string>>& headers,
                                  const std::string& cacheControl, uint32_t ulNow, uint32_t ulDefaultTtl);
