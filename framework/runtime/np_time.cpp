#include "framework/runtime/np_time.h"

#include <cstdlib>
#include <cstring>
#include <string>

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
        if (end > pos) {
            if (count == 4)
                return;
            fields[count++] = std::atof(copy.substr(pos, end - pos).c_str());
        }
        pos = end + 1;
    }
    if (count == 0)
        return;

    double last = fields[count - 1];
    uint32_t whole = last > 0 ? static_cast<uint32_t>(last) : 0;
    m_lMicroseconds = static_cast<int32_t>((last - whole) * 1000000.0);
    static const double kMultipliers[3][3] = {{60}, {3600, 60}, {86400, 3600, 60}};
    uint32_t seconds = whole;
    for (int i = 0; i < count - 1; ++i)
        seconds += static_cast<uint32_t>(static_cast<int64_t>(fields[i] * kMultipliers[count - 2][i]));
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
        int32_t borrow = (-m_lMicroseconds + 999999) / 1000000;
        m_ulSeconds -= static_cast<uint32_t>(borrow);
        m_lMicroseconds += borrow * 1000000;
    } else if (m_lMicroseconds >= 1000000) {
        m_ulSeconds += static_cast<uint32_t>(m_lMicroseconds / 1000000);
        m_lMicroseconds %= 1000000;
    }
}
