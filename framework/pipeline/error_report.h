// Error reports of the conversion stages: a printf-style text sent with severity 3 to the
// error sink that the stage's context offers, if any.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "framework/runtime/unknown.h"

// Longest text reported, without its terminating NUL; longer texts are cut.
inline constexpr uint32_t kMaxReportedErrorLength = 1023;

// Always QZR_OK: a context without IQZErrorMessages makes the call a no-op.
QZRESULT VReportError(IUnknown* pContext, QZRESULT code, const char* pszFormat, va_list args);
QZRESULT ReportError(IUnknown* pContext, QZRESULT code, const char* pszFormat, ...)
    __attribute__((format(printf, 3, 4)));
