/*
 * Tests an identifier against the null GUID and prints it as text.
 */
#include "framework/runtime/qz_guid.h"

#include <cstdio>

bool CQZGUID::IsNull() const
{
    return IsEqualGUID(m_guid, GUID_NULL);
}

bool CQZGUID::Get(char* text, int32_t size) const
{
    // 8+1+4+1+4+1+16 characters and the NUL make 36.
    if (size < 36)
        return false;
    const uint8_t* b = m_guid.Data4;
    std::snprintf(text, static_cast<size_t>(size), "%.8X-%.4hX-%.4hX-%.2X%.2X%.2X%.2X%.2X%.2X%.2X%.2X", m_guid.Data1,
                  m_guid.Data2, m_guid.Data3, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    return true;
}
