// Texts in property sets as the RTSP pieces read and write them: NUL-terminated buffers,
// stored as strings or, by URL objects, as buffers; protocol headers, where one name may come
// several times, in a key-value list.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"

// A new buffer holding the text and its NUL, with one reference for the caller.
IQZBuffer* NewTextBuffer(const std::string& text);
// The text of the property, a string or else a buffer, up to its first NUL.
bool ReadValuesText(IQZValues* pValues, const char* pszName, std::string& text);
// A new, empty property set with one reference for the caller; null when none can be made.
IQZValues* NewHeaderValues();
// Every text of the name in order: each value of a key-value list, else the one property text.
std::vector<std::string> ReadValuesTexts(IQZValues* pValues, const char* pszName);
// A new key-value list holding the headers in order, repeated names included, as a property
// set with one reference for the caller; null when none can be made.
IQZValues* NewKeyValueHeaders(const std::vector<std::pair<std::string, std::string>>& headers);
