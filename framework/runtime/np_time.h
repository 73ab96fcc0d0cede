// Normal-play times of SDP range lines and navigation commands: "[[[d:]h:]m:]s[.frac]".
#pragma once

#include <cstdint>

#include "framework/runtime/qz_string.h"

class NPTime {
public:
    NPTime() = default;
    explicit NPTime(const char* pszText);

    // Unreadable text gives 0 or a partial value; five or more fields give 0.
    void fromString(const char* pszText);

    NPTime operator-(const NPTime& other) const;
    // Milliseconds.
    operator uint32_t() const { return m_ulSeconds * 1000 + static_cast<uint32_t>(m_lMicroseconds / 1000); }

    uint32_t m_ulSeconds = 0;
    int32_t m_lMicroseconds = 0;
    CQZString m_strText;

private:
    void Normalize();
};
