// The parsed form of a registry name. A name splits at every "." into components, except
// that a "." in the very first position is no separator (".a.b" has the components ".a" and
// ".b"); consecutive or trailing separators make empty components. Components are walked
// cumulatively: "a", then "a.b", then "a.b.c". A name may have at most 254 components.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/runtime/qz_result.h"

class Key {
public:
    // A null name parses as an error (QZR_FAIL).
    explicit Key(const char* pszName);

    // QZR_UNEXPECTED for 255 or more components, QZR_OUTOFMEMORY when no copy could be made.
    QZRESULT error() const { return m_error; }
    // The full name as given, in its letter case.
    const char* name() const { return m_name.c_str(); }
    int32_t count() const { return m_nCount; }
    // Appends the next component (with its leading separator) to the path; false when no
    // component is left.
    bool AppendNext(std::string& path);

private:
    std::string m_name;
    // Start of component i (at its leading separator); the last entry is the name's end.
    std::vector<uint32_t> m_starts;
    int32_t m_nCount = 0;
    int32_t m_nNext = 0;
    QZRESULT m_error = QZR_OK;
};
