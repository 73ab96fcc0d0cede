// Class-factory conveniences: each takes a context (any object that answers
// IQZCommonClassFactory), obtains its factory, and makes and fills a buffer, property set,
// fragmented buffer, event or any other class. Objects handed out carry one reference for
// the caller.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class IQZFragmentedBuffer;

QZRESULT CreateInstanceCCF(const GUID& clsid, void** ppObject, IQZCommonClassFactory* pCCF);
QZRESULT CreateInstanceCCF(const GUID& clsid, void** ppObject, IUnknown* pContext);

QZRESULT CreateBufferCCF(IQZBuffer*& pBuffer, IUnknown* pContext);
QZRESULT CreateValuesCCF(IQZValues*& pValues, IUnknown* pContext);
// The fragmented buffer keeps the context to make the buffers it needs.
QZRESULT CreateFragmentedBufferCCF(IQZFragmentedBuffer*& pBuffer, IUnknown* pContext);
QZRESULT CreateEventCCF(IQZEvent*& pEvent, IUnknown* pContext, const char* pszName, bool bManualReset);

// A buffer of ulSize bytes, each ucFill when bFill is set. QZR_FAIL for size 0 with the
// out-parameter untouched; on any later failure the out-parameter is released and null.
QZRESULT CreateSizedBufferCCF(IQZBuffer*& pBuffer, IUnknown* pContext, uint32_t ulSize, bool bFill,
                              uint8_t ucFill);
// A buffer holding a copy of the bytes; on a failing copy the out-parameter is null.
QZRESULT Bufferize(IQZBuffer*& pBuffer, IUnknown* pContext, const uint8_t* pData, uint32_t ulLength);
// A buffer holding a copy of the bytes; a failing copy leaves the buffer in the out-parameter.
QZRESULT CreateAndSetBufferCCF(IQZBuffer*& pBuffer, const uint8_t* pData, uint32_t ulLength, IUnknown* pContext);
// A buffer holding the string and its NUL; on success it replaces (and releases) the
// caller's buffer, on failure the caller's buffer is untouched.
QZRESULT CreateStringBufferCCF(IQZBuffer*& pBuffer, const char* pszString, IUnknown* pContext);
// Joins a null-terminated array of strings with the separator between consecutive ones,
// then as CreateStringBufferCCF. QZR_INVALID_PARAMETER when the joined text is empty.
QZRESULT CatStringsCCF(IQZBuffer*& pBuffer, const char** ppszStrings, const char* pszSeparator,
                       IUnknown* pContext);
// A character array (freed with delete[] by the caller) holding the bytes and a NUL.
QZRESULT CreateNullTermBuffer(const uint8_t* pData, uint32_t ulLength, char** ppszOut);

QZRESULT SetBufferPropertyCCF(IQZValues* pValues, const char* pszName, const uint8_t* pData, uint32_t ulLength,
                              IUnknown* pContext);
// Stored with SetPropertyCString, or with SetPropertyBuffer when bSetAsBufferProp is set.
QZRESULT SetCStringPropertyCCF(IQZValues* pValues, const char* pszName, const char* pszString, IUnknown* pContext,
                               bool bSetAsBufferProp = false);
QZRESULT SetCStringPropertyCCFWithNullTerm(IQZValues* pValues, const char* pszName, const uint8_t* pData,
                                           uint32_t ulLength, IUnknown* pContext, bool bSetAsBufferProp = false);

// A new property set with the numbers, buffers and strings of the source (buffers shared,
// objects not copied); null for a null set or context or any failure.
IQZValues* CloneHeader(IQZValues* pValues, IUnknown* pContext);
