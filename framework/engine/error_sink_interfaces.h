// Error sinks: application objects told of a player's errors within a range of severities,
// and the player's control through which they register.
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZErrorSink = {0x7D3E51A0, 0x2C44, 0x4A8B, {0xB1, 0x5F, 0x0E, 0x92, 0x6A, 0x13, 0xD7, 0x40}};
inline constexpr GUID IID_IQZErrorSinkControl = {0x7D3E51A1, 0x2C44, 0x4A8B, {0xB1, 0x5F, 0x0E, 0x92, 0x6A, 0x13, 0xD7, 0x40}};

class IQZErrorSink : public IUnknown {
public:
    // pszUserString and pszMoreInfoURL may be null.
    virtual QZRESULT ErrorOccurred(uint8_t unSeverity, uint32_t ulCode, uint32_t ulUserCode,
                                   const char* pszUserString, const char* pszMoreInfoURL) = 0;

protected:
    ~IQZErrorSink() = default;
};

class IQZErrorSinkControl : public IUnknown {
public:
    // The sink is told of errors whose severity lies in [unLowSeverity, unHighSeverity].
    virtual QZRESULT AddErrorSink(IQZErrorSink* pSink, uint8_t unLowSeverity, uint8_t unHighSeverity) = 0;
    virtual QZRESULT RemoveErrorSink(IQZErrorSink* pSink) = 0;

protected:
    ~IQZErrorSinkControl() = default;
};
