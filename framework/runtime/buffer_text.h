// Texts kept in buffers: a buffer's bytes as text, and through a context's class factory a
// string stored in a property set and the capped list of recent files.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_string.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

// Every byte of the buffer as text, bounded by its size (a NUL included).
CQZString TextOfBuffer(IQZBuffer* pBuffer);

// Stores text with its NUL in a new buffer under name (nothing stored for null values).
QZRESULT SaveStringToHeader(IQZValues* values, const char* name, const char* text, IUnknown* context);
// Puts "name,number" first in the list text ("entry;entry;..."), drops older entries of the
// same name (without case) and keeps at most three. The buffer is made when null.
QZRESULT AddFileToFileListWithCap(const char* name, uint32_t number, const char* directory, IQZBuffer*& list,
                                  IUnknown* context);
