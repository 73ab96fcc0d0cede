// MultiLog: formats a message, appends it to a file and reports it to the engine's error
// reporting; and the memory probe, whose operations do nothing.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "framework/runtime/qz_result.h"
#include "framework/runtime/unknown.h"

// The message is pszFormat formatted with args (framework conventions, cut at 1023
// characters) when it holds a conversion, else pszFormat unchanged ("%%" stays two
// characters). With bToFile and a path it is appended to that file as it is. With bReport
// and an object answering IQZErrorMessages it is reported with severity 7 and QZR_OK, line
// feeds made carriage return plus line feed and the final one dropped; a preference name
// makes the report depend on that boolean preference of the object being set. bSecond has
// no effect of its own. Nothing happens while all three flags are clear.
void MultiLog(bool bToFile, bool bSecond, bool bReport, const char* pszFilePath, IUnknown* pErrorReporting,
              uint32_t ulUserCode, const char* pszPrefName, const char* pszFormat, va_list args);

// A memory probe of which every operation is empty.
class CQZMemProbe {
public:
    explicit CQZMemProbe(int32_t = 0) {}
    int32_t Reset() { return 0; }
    int32_t Freeze() { return 0; }
    int32_t GetMemUsed() { return 0; }
    int32_t GetMaxMemUsed() { return 0; }
    int32_t DumpMemUsedSinceReset() { return 0; }
    const char* SearchMemFrozen() { return nullptr; }
    QZRESULT GetFirstMemFrozen() { return QZR_FAIL; }
    QZRESULT GetNextMemFrozen() { return QZR_FAIL; }
};
