// Copying and removing single properties between property sets. The forms taking a result
// reference do nothing when it already holds a failure, so a sequence of calls carries its
// first failure through.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_values_interfaces.h"

namespace PropTools {

// Suffix of the number property naming the text encoding of a buffer property.
inline constexpr const char* kTextEncodingSuffix = "_@@_TextEncodingType";

void RemovePropertyULONG32(QZRESULT& res, IQZValues* pValues, const char* pszName);
void RemovePropertyCString(QZRESULT& res, IQZValues* pValues, const char* pszName);
// Also removes the buffer's text-encoding companion after a successful removal.
void RemovePropertyBuffer(QZRESULT& res, IQZValues* pValues, const char* pszName);
QZRESULT RemovePropertyULONG32(IQZValues* pValues, const char* pszName);
QZRESULT RemovePropertyBuffer(IQZValues* pValues, const char* pszName);

void CopyPropertyULONG32(QZRESULT& res, IQZValues* pTarget, IQZValues* pSource, const char* pszName,
                         bool bRemoveIfAbsent);
// The buffer is shared, not copied.
void CopyPropertyCString(QZRESULT& res, IQZValues* pTarget, IQZValues* pSource, const char* pszName,
                         bool bRemoveIfAbsent);
// Copies the text-encoding companion along with the buffer.
void CopyPropertyBuffer(QZRESULT& res, IQZValues* pTarget, IQZValues* pSource, const char* pszName,
                        bool bRemoveIfAbsent);
// Reads a number: ulValue is 0 first; true when present.
bool CopyPropertyULONG32(uint32_t& ulValue, IQZValues* pSource, const char* pszName);
// Sets the number when bValid, else removes it when asked.
void CopyPropertyULONG32(IQZValues* pTarget, bool bValid, uint32_t ulValue, const char* pszName,
                         bool bRemoveIfInvalid);

} // namespace PropTools
