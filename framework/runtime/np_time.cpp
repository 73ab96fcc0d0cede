/*
 * Reads colon-separated times into seconds and microseconds and subtracts them. The text is split
 * into at most four numbers; the last supplies seconds and fraction, and the ones before it are
 * scaled by their distance from the end. Parsing and subtraction both finish with Normalize, which
 * brings the microseconds into 0 to 999999 by moving whole seconds across.
 */
#include "framework/runtime/np_time.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Text may carry any number ("1e300", "nan"); converting one that does not fit the integer type is
// undefined, so conversions saturate and NaN counts as 0.
int64_t SaturatedInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // Slightly below the int64_t limit of about 9.223e18, so a value that reaches the cast fits.
    if (value >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (value <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

constexpr double kMaxSeconds = std::numeric_limits<uint32_t>::max();

} // namespace

NPTime::NPTime(const char* pszText)
{
    fromString(pszText);
}

void NPTime::fromString(const char* pszText)
{
    m_ulSeconds = 0;
    m_lMicroseconds = 0;
    if (!pszText)
        return;
    std::string copy(pszText);
    double fields[4] = {};
    int count = 0;
    size_t pos = 0;
    while (pos < copy.size()) {
        size_t end = copy.find(':', pos);
        if (end == std::string::npos)
            end = copy.size();
        // Empty fields are skipped and not counted, so "1::30" reads as one minute and 30 seconds.
        if (end > pos) {
            // A fifth field ends the parse while both members are still 0.
            if (count == 4)
                return;
            fields[count++] = std::atof(copy.substr(pos, end - pos).c_str());
        }
        pos = end + 1;
    }
    if (count == 0)
        return;

    double last = fields[count - 1];
    if (std::isnan(last))
        last = 0;
    // A last field this large sets the maximum and ignores the fields before it.
    if (last >= kMaxSeconds) {
        m_ulSeconds = std::numeric_limits<uint32_t>::max();
        return;
    }
    // A negative last field gives 0 whole seconds and goes entirely into the microseconds, from
    // where Normalize borrows seconds.
    uint32_t whole = last > 0 ? static_cast<uint32_t>(last) : 0;
    const int64_t micros = SaturatedInt64((last - whole) * 1000000.0);
    // The lower bound fits int32_t and leaves room for the 999999 that Normalize adds after
    // negating.
    m_lMicroseconds = static_cast<int32_t>(std::max<int64_t>(micros, -2000000000));
    // The row follows from the field count: "1:02:03.5" has three fields and uses 3600 and 60, so
    // 3600 + 120 + 3 = 3723 seconds, with 500000 microseconds from the fraction.
    static const double kMultipliers[3][3] = {{60}, {3600, 60}, {86400, 3600, 60}};
    uint32_t seconds = whole;
    for (int i = 0; i < count - 1; ++i)
        seconds += static_cast<uint32_t>(SaturatedInt64(fields[i] * kMultipliers[count - 2][i]));
    m_ulSeconds = seconds;
    Normalize();
}

NPTime NPTime::operator-(const NPTime& other) const
{
    NPTime difference;
    difference.m_ulSeconds = m_ulSeconds - other.m_ulSeconds;
    difference.m_lMicroseconds = m_lMicroseconds - other.m_lMicroseconds;
    difference.Normalize();
    return difference;
}

void NPTime::Normalize()
{
    if (m_lMicroseconds < 0) {
        // Rounds up to whole seconds. For 20 - 10.25 there are 10 seconds and -250000
        // microseconds; borrowing 1 gives 9 seconds and 750000.
        int32_t borrow = (-m_lMicroseconds + 999999) / 1000000;
        m_ulSeconds -= static_cast<uint32_t>(borrow);
        m_lMicroseconds += borrow * 1000000;
    } else if (m_lMicroseconds >= 1000000) {
        m_ulSeconds += static_cast<uint32_t>(m_lMicroseconds / 1000000);
        m_lMicroseconds %= 1000000;
    }
}
