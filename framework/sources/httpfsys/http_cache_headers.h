// The response headers a cache entry keeps, as bytes: the mark 03 03 03 03, then each C-string
// property in the set's order as the name's length (big-endian 32 bits, no NUL), the name, the
// value's length (big-endian 32 bits, its NUL included) and the value, then 16 zero bytes.
#pragma once

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"

// A new buffer with the set's C-string properties; QZR_INVALID_PARAMETER without a set.
QZRESULT CreateHTTPCacheHeaderBuffer(IQZValues* pValues, IUnknown* pContext, IQZBuffer*& pBuffer);
// A new key-value list (made through the class factory) with the pairs the bytes hold. Bytes
// without the mark, with a length past their end, a name with a NUL in it or a value without
// its NUL give QZR_FAIL and no set; nothing is read past the buffer's size.
QZRESULT CreateValuesFromHTTPCacheHeaders(IQZBuffer* pBuffer, IUnknown* pContext, IQZValues*& pValues);
