// A cache entry's freshness from an answer's headers: max-age, caching forbidden, Expires kept
// only beside a Cache-Control that says neither, the default time to live, and a server clock
// two hours ahead of ours.
#include "framework/sources/httpfsys/http_cache_freshness.h"

#include <gtest/gtest.h>

#include "framework/runtime/utc_time_rep.h"

namespace {

std::string FreshnessDate(uint32_t ulTime)
{
    UTCTimeRep time(static_cast<int32_t>(ulTime), true);
    return time.asRFC1123String();
}

TEST(HTTPCacheFreshness, CacheControlExpiresAndTheDefaultTimeToLive)
{
    const uint32_t now = 1700000000;
    const std::vector<std::pair<std::string, std::string>> dated = {
        {"date", FreshnessDate(now + 7200)},
        {"Expires", FreshnessDate(now + 7200 + 600)},
        {"Last-Modified", FreshnessDate(now + 7200 - 300)},
    };
    struct Case {
        const char* pszControl;
        uint32_t ulExpiry;
    } cases[] = {
        {"max-age=60", now + 60},
        {"Max-Age=60, public", now + 60},
        {"public", now + 600},
        {"private, max-age=60", now - 1},
        {"no-cache", now - 1},
        {"no-store", now - 1},
        {"must-revalidate", now - 1},
        {"", now + 3600},
    };
    for (const Case& test : cases) {
        const HTTPCacheTimes times = HTTPCacheFreshness(dated, test.pszControl, now, 3600);
        EXPECT_EQ(times.ulExpiry, test.ulExpiry) << test.pszControl;
        EXPECT_EQ(times.ulLastModified, now - 300) << test.pszControl;
    }
    // Without a Cache-Control and without a default, Expires stands; without dates nothing does.
    EXPECT_EQ(HTTPCacheFreshness(dated, "", now, 0).ulExpiry, now + 600);
    const HTTPCacheTimes none = HTTPCacheFreshness({{"Expires", "not a date"}}, "public", now, 3600);
    EXPECT_EQ(none.ulExpiry, 0u);
    EXPECT_EQ(none.ulLastModified, 0u);
}

}  // namespace
