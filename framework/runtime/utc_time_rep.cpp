#include "framework/runtime/utc_time_rep.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const int kDaysPerMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const int kLeapDaysPerMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsTimeAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool IsTimeDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsTimeAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

int Digits(const char* p, int n)
{
    int value = 0;
    for (int i = 0; i < n; ++i)
        value = value * 10 + (p[i] - '0');
    return value;
}

bool AllDigits(const char* p, int n)
{
    for (int i = 0; i < n; ++i) {
        if (!IsTimeDigit(p[i]))
            return false;
    }
    return true;
}

// The position of the three-letter name at p in the table, or -1.
int FindName(const char* p, const char* const* names, int count)
{
    if (std::strlen(p) < 3)
        return -1;
    for (int i = 0; i < count; ++i) {
        if (strncasecmp(p, names[i], 3) == 0)
            return i;
    }
    return -1;
}

// Skips letters and digits, then the characters that are neither; false when the text
// ends on the way.
bool SkipWordAndSeparators(const char*& p)
{
    while (*p && IsTimeAlnum(*p))
        ++p;
    while (*p && !IsTimeAlnum(*p))
        ++p;
    return *p != '\0';
}

// "hh:mm:ss" into the fields.
bool ReadClock(const char* p, tm& fields)
{
    for (int i = 0; i < 8; ++i) {
        bool colon = i == 2 || i == 5;
        if (colon ? p[i] != ':' : !IsTimeDigit(p[i]))
            return false;
    }
    fields.tm_hour = Digits(p, 2);
    fields.tm_min = Digits(p + 3, 2);
    fields.tm_sec = Digits(p + 6, 2);
    return true;
}

int32_t ParseCompact(const char* p)
{
    if (std::strlen(p) != 16 || !AllDigits(p, 8) || !AllDigits(p + 9, 6))
        return -1;
    tm fields{};
    fields.tm_year = Digits(p, 4) - 1900;
    fields.tm_mon = Digits(p + 4, 2) - 1;
    fields.tm_mday = Digits(p + 6, 2);
    fields.tm_hour = Digits(p + 9, 2);
    fields.tm_min = Digits(p + 11, 2);
    fields.tm_sec = Digits(p + 13, 2);
    return mktime_gmt(&fields);
}

// RFC 1123 ("06 Nov 1994 08:49:37 GMT") and RFC 850 ("06-Nov-94 08:49:37 GMT"), from the day.
int32_t ParseRfc(const char* p)
{
    tm fields{};
    if (!IsTimeDigit(p[0]) || !IsTimeDigit(p[1]) || p[2] == '\0' || IsTimeAlnum(p[2]))
        return -1;
    fields.tm_mday = Digits(p, 2);
    if (!SkipWordAndSeparators(p))
        return -1;
    int month = FindName(p, kMonthNames, 12);
    if (month < 0)
        return -1;
    fields.tm_mon = month;
    if (!SkipWordAndSeparators(p))
        return -1;
    if (!IsTimeDigit(p[0]) || !IsTimeDigit(p[1]))
        return -1;
    if (IsTimeDigit(p[2])) {
        if (!IsTimeDigit(p[3]) || IsTimeDigit(p[4]))
            return -1;
        fields.tm_year = Digits(p, 4) - 1900;
    } else {
        fields.tm_year = Digits(p, 2);
    }
    if (!SkipWordAndSeparators(p))
        return -1;
    if (!ReadClock(p, fields))
        return -1;
    p += 8;
    if (!SkipWordAndSeparators(p))
        return -1;
    if (strncasecmp(p, "GMT", 3) != 0)
        return -1;
    return mktime_gmt(&fields);
}

// asctime ("Nov  6 08:49:37 1994"), from the month; the fields are local time.
int32_t ParseAsctime(const char* p)
{
    tm fields{};
    int month = FindName(p, kMonthNames, 12);
    if (month < 0)
        return -1;
    fields.tm_mon = month;
    if (!SkipWordAndSeparators(p))
        return -1;
    if (IsTimeDigit(p[0]) && p[1] == ' ') {
        fields.tm_mday = Digits(p, 1);
    } else if (IsTimeDigit(p[0]) && IsTimeDigit(p[1]) && p[2] == ' ') {
        fields.tm_mday = Digits(p, 2);
    } else {
        return -1;
    }
    if (!SkipWordAndSeparators(p))
        return -1;
    if (!ReadClock(p, fields))
        return -1;
    p += 8;
    if (!SkipWordAndSeparators(p))
        return -1;
    if (!AllDigits(p, 4) || IsTimeDigit(p[4]))
        return -1;
    fields.tm_year = Digits(p, 4) - 1900;
    fields.tm_isdst = -1;
    return static_cast<int32_t>(mktime(&fields));
}

} // namespace

int32_t mktime_gmt(const tm* pTime)
{
    if (!pTime)
        return -1;
    int years = pTime->tm_year;
    int month = pTime->tm_mon;
    if (years < 70 || years > 137 || month < 0 || month > 11)
        return -1;
    bool leap = years % 4 == 0;
    const int* lengths = leap ? kLeapDaysPerMonth : kDaysPerMonth;
    if (pTime->tm_mday < 1 || pTime->tm_mday > lengths[month] || pTime->tm_hour > 23 || pTime->tm_min > 59 ||
        pTime->tm_sec > 61)
        return -1;
    int32_t daysBeforeMonth = 0;
    for (int m = 0; m < month; ++m)
        daysBeforeMonth += lengths[m];
    return (years - 70) * 365 * 86400 + (pTime->tm_mday - 1 + (years - 69) / 4) * 86400 + daysBeforeMonth * 86400 +
           pTime->tm_hour * 3600 + pTime->tm_min * 60 + pTime->tm_sec;
}

UTCTimeRep::UTCTimeRep(const char* pszText)
{
    fromString(pszText);
}

UTCTimeRep::UTCTimeRep(int32_t lTime, bool bIsUTC)
{
    if (bIsUTC) {
        m_lTime = lTime;
        return;
    }
    time_t t = lTime;
    tm fields{};
    if (!gmtime_r(&t, &fields)) {
        m_lTime = -1;
        return;
    }
    m_lTime = static_cast<int32_t>(mktime(&fields));
}

int UTCTimeRep::fromString(const char* pszText)
{
    m_lTime = -1;
    if (!pszText || !*pszText)
        return -1;
    const char* p = pszText;
    if (IsTimeDigit(*p)) {
        m_lTime = ParseCompact(p);
        return m_lTime == -1 ? -1 : 0;
    }
    if (FindName(p, kDayNames, 7) < 0)
        return -1;
    if (!SkipWordAndSeparators(p))
        return -1;
    if (IsTimeDigit(*p))
        m_lTime = ParseRfc(p);
    else if (IsTimeAlpha(*p))
        m_lTime = ParseAsctime(p);
    return m_lTime == -1 ? -1 : 0;
}

const char* UTCTimeRep::asRFC1123String()
{
    m_szText[0] = '\0';
    if (m_lTime == -1)
        return m_szText;
    time_t t = m_lTime;
    tm fields{};
    if (!gmtime_r(&t, &fields))
        return m_szText;
    int written = std::snprintf(m_szText, sizeof m_szText, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                                kDayNames[fields.tm_wday], fields.tm_mday, kMonthNames[fields.tm_mon],
                                fields.tm_year + 1900, fields.tm_hour, fields.tm_min, fields.tm_sec);
    if (written < 0 || written >= static_cast<int>(sizeof m_szText))
        m_szText[0] = '\0';
    return m_szText;
}
