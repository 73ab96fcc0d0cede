// The preferences interface a context offers: every value is NUL-terminated text in a buffer,
// read and written by name.
#pragma once

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZPreferences = {0x00000500, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

class IQZPreferences : public IUnknown {
public:
    // The value's buffer with one reference for the caller; a failure when the name is unset.
    virtual QZRESULT ReadPref(const char* pszName, IQZBuffer*& pBuffer) = 0;
    virtual QZRESULT WritePref(const char* pszName, IQZBuffer* pBuffer) = 0;

protected:
    ~IQZPreferences() = default;
};
