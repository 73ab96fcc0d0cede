// The engine's error reporting: components report errors (and messages) with a severity, a
// result code and a user code; clients ask for the text of a code.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZErrorMessages = {0xE40FDE03, 0x47C6, 0x4B43, {0x94, 0xED, 0x7E, 0x49, 0x4E, 0xDA, 0x19, 0xB9}};

class IQZErrorMessages : public IUnknown {
public:
    // pszMoreInfoURL may be null.
    virtual QZRESULT Report(uint8_t unSeverity, QZRESULT ulCode, uint32_t ulUserCode, const char* pszUserString,
                            const char* pszMoreInfoURL) = 0;
    // The text of the code with one reference for the caller, or null.
    virtual IQZBuffer* GetErrorText(QZRESULT ulCode) = 0;

protected:
    ~IQZErrorMessages() = default;
};
