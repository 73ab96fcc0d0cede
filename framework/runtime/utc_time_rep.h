// HTTP header dates: reads the RFC 1123, RFC 850, asctime and compact (19941106T084937Z)
// forms into seconds since 1970 UTC and writes a time as an RFC 1123 date.
#pragma once

#include <cstdint>
#include <ctime>

// Seconds since 1970 UTC of a broken-down UTC time, or -1 when a field is out of range
// (years since 1900 outside 70..137 among them).
int32_t mktime_gmt(const tm* pTime);

class UTCTimeRep {
public:
    explicit UTCTimeRep(const char* pszText);
    // With bIsUTC the time is taken as UTC seconds; otherwise its UTC fields are read back
    // as local time.
    UTCTimeRep(int32_t lTime, bool bIsUTC);

    // 0 on success, -1 on failure (the time is then -1).
    int fromString(const char* pszText);
    int32_t asUTCTimeT() const { return m_lTime; }
    // The time as "Sun, 06 Nov 1994 08:49:37 GMT", empty for an invalid time; valid until
    // the next call or the object's end.
    const char* asRFC1123String();

private:
    char m_szText[80] = {};
    int32_t m_lTime = -1;
};
