// Byte-order readers and writers with bound checks, and the readers of packed value sets
// (a small serialisation of a property set in a binary and a text form).
#pragma once

#include <cstdint>

#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

// The fixed helpers take a byte pointer and the bytes available; the Inc helpers an in/out
// cursor and count of remaining bytes, both advanced by the width on success. All answer
// QZR_FAIL and write nothing for a null pointer or too few bytes.
QZRESULT UnpackUINT64LE(const uint8_t* pBuf, uint32_t ulLen, uint64_t* pullValue);
QZRESULT UnpackUINT64LEInc(const uint8_t** ppBuf, uint32_t* pulLen, uint64_t* pullValue);
QZRESULT UnpackUINT32BE(const uint8_t* pBuf, uint32_t ulLen, uint32_t* pulValue);
QZRESULT UnpackUINT32BEInc(const uint8_t** ppBuf, uint32_t* pulLen, uint32_t* pulValue);
QZRESULT UnpackUINT32LE(const uint8_t* pBuf, uint32_t ulLen, uint32_t* pulValue);
QZRESULT UnpackUINT32LEInc(const uint8_t** ppBuf, uint32_t* pulLen, uint32_t* pulValue);
QZRESULT UnpackUINT16BE(const uint8_t* pBuf, uint32_t ulLen, uint16_t* punValue);
QZRESULT UnpackUINT16BEInc(const uint8_t** ppBuf, uint32_t* pulLen, uint16_t* punValue);
QZRESULT UnpackUINT16LE(const uint8_t* pBuf, uint32_t ulLen, uint16_t* punValue);
QZRESULT UnpackUINT16LEInc(const uint8_t** ppBuf, uint32_t* pulLen, uint16_t* punValue);
QZRESULT UnpackUINT8Inc(const uint8_t** ppBuf, uint32_t* pulLen, uint8_t* pucValue);
QZRESULT PackUINT16BE(uint8_t* pBuf, uint32_t ulLen, uint16_t unValue);
QZRESULT PackUINT32BE(uint8_t* pBuf, uint32_t ulLen, uint32_t ulValue);

// Binary form: records until the length is used up, each a kind byte and then
//   'u' name NUL, 4-byte big-endian number;
//   'c' name NUL, string NUL;
//   'b' name NUL, 4-byte big-endian length L, L bytes.
// Each reader checks its record against pEnd, reads one record at the cursor and moves the
// cursor past it; it answers the property Set's result, QZR_FAIL for a record that does not
// fit or is of another kind.
QZRESULT UnpackPropertyULONG32CCF(IQZValues* pValues, const uint8_t*& pCursor, const uint8_t* pEnd,
                                  IUnknown* pContext);
QZRESULT UnpackPropertyCStringCCF(IQZValues* pValues, const uint8_t*& pCursor, const uint8_t* pEnd,
                                  IUnknown* pContext);
QZRESULT UnpackPropertyBufferCCF(IQZValues* pValues, const uint8_t*& pCursor, const uint8_t* pEnd,
                                 IUnknown* pContext);
QZRESULT UnpackValuesBinaryCCF(IQZValues* pValues, const uint8_t* pBuf, uint32_t ulLen, IUnknown* pContext);

// Text form, never read past pEnd or a NUL: "[" entries separated by "," "]", an entry
// being a name, "=" and a quoted string (backslash escapes the next character), a decimal
// number, or base64 text (a buffer). On success the cursor points after the "]" (or at the
// end); on failure the set is released and the pointer emptied.
QZRESULT UnpackValues(const char*& pCursor, const char* pEnd, IQZValues*& pValues, IUnknown* pContext);

// A new property set from a packed value set of either form; on success it replaces (and
// releases) the caller's set, on failure the caller's set is untouched.
QZRESULT UnpackValuesCCF(IQZValues*& pValues, const uint8_t* pBuf, uint32_t ulLen, IUnknown* pContext);
