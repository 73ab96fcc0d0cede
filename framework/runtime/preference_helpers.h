// Typed reads and writes of framework preferences, which are stored as text. A read that
// fails (no preferences, no such preference) answers QZR_FAIL and leaves the output as it
// was, so callers put their default in the output first.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_string.h"
#include "framework/runtime/unknown.h"

// Decimal text: leading blanks, an optional sign, then digits up to the first other
// character; a negative value wraps.
QZRESULT ReadPrefUINT32(IQZPreferences* pPrefs, const char* pszName, uint32_t& ulValue);
QZRESULT ReadPrefUINT16(IQZPreferences* pPrefs, const char* pszName, uint16_t& unValue);
QZRESULT ReadPrefUINT8(IQZPreferences* pPrefs, const char* pszName, uint8_t& ucValue);
// True when the decimal value is not 0.
QZRESULT ReadPrefBOOL(IQZPreferences* pPrefs, const char* pszName, bool& bValue);
QZRESULT ReadPrefFLOAT(IQZPreferences* pPrefs, const char* pszName, float& fValue);
QZRESULT ReadPrefCSTRING(IQZPreferences* pPrefs, const char* pszName, CQZString& strValue);
// Reads name0 .. name(count - 1); stops at the first missing one with the earlier entries
// filled. QZR_FAIL also for a missing name or array or a count of 0.
QZRESULT ReadPrefUINT32Array(IQZPreferences* pPrefs, const char* pszName, uint32_t ulCount, uint32_t* pulValues);

// The same reads through the context's IQZPreferences.
QZRESULT ReadPrefUINT32(IUnknown* pContext, const char* pszName, uint32_t& ulValue);
QZRESULT ReadPrefBOOL(IUnknown* pContext, const char* pszName, bool& bValue);
QZRESULT ReadPrefFLOAT(IUnknown* pContext, const char* pszName, float& fValue);

// Writes the text with its NUL through the context's factory and preferences;
// QZR_INVALID_PARAMETER without a context or a name.
QZRESULT WritePrefCSTRING(IUnknown* pContext, const char* pszName, const CQZString& strValue);
QZRESULT WritePrefUINT32(IUnknown* pContext, const char* pszName, uint32_t ulValue);
