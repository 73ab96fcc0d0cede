/*
 * Creates buffers, property sets and events through the class factory of a context, and fills or
 * stores them in one call. Most functions go through Create() to CreateInstanceCCF(), which asks
 * the context for its factory, uses it once and releases it. The helpers that set a property make
 * a buffer, store it and give up their own reference. Results are QZRESULT codes, apart from
 * CloneHeader(), which answers null on failure.
 */
#include "framework/runtime/factory_conveniences.h"

#include <cstring>
#include <new>
#include <string>

#include "framework/runtime/fragmented_buffer.h"

namespace {

// The context's factory with one reference, or null.
IQZCommonClassFactory* FactoryOf(IUnknown* pContext, QZRESULT& res)
{
    void* pFactory = nullptr;
    res = pContext->QueryInterface(IID_IQZCommonClassFactory, &pFactory);
    return QZ_SUCCEEDED(res) ? static_cast<IQZCommonClassFactory*>(pFactory) : nullptr;
}

// Changes pObject only on success. The factory returns an untyped pointer, so the class id must be
// one whose object comes back as exactly the interface I, or the cast would be wrong.
template <class I>
QZRESULT Create(const GUID& clsid, I*& pObject, IUnknown* pContext)
{
    if (!pContext)
        return QZR_FAIL;
    void* pOut = nullptr;
    QZRESULT res = CreateInstanceCCF(clsid, &pOut, pContext);
    if (QZ_SUCCEEDED(res))
        pObject = static_cast<I*>(pOut);
    return res;
}

}  // namespace

QZRESULT CreateInstanceCCF(const GUID& clsid, void** ppObject, IQZCommonClassFactory* pCCF)
{
    if (!pCCF)
        return QZR_FAIL;
    return pCCF->CreateInstance(clsid, ppObject);
}

QZRESULT CreateInstanceCCF(const GUID& clsid, void** ppObject, IUnknown* pContext)
{
    if (!pContext)
        return QZR_FAIL;
    QZRESULT res = QZR_OK;
    // When the context has no factory, res carries the failure of the query back to the caller.
    IQZCommonClassFactory* pFactory = FactoryOf(pContext, res);
    if (!pFactory)
        return res;
    res = pFactory->CreateInstance(clsid, ppObject);
    pFactory->Release();
    return res;
}

QZRESULT CreateBufferCCF(IQZBuffer*& pBuffer, IUnknown* pContext)
{
    return Create(IID_IQZBuffer, pBuffer, pContext);
}

QZRESULT CreateValuesCCF(IQZValues*& pValues, IUnknown* pContext)
{
    return Create(IID_IQZValues, pValues, pContext);
}

QZRESULT CreateFragmentedBufferCCF(IQZFragmentedBuffer*& pBuffer, IUnknown* pContext)
{
    return Create(IID_IQZFragmentedBuffer, pBuffer, pContext);
}

QZRESULT CreateEventCCF(IQZEvent*& pEvent, IUnknown* pContext, const char* pszName, bool bManualReset)
{
    // Cleared first, so a failed creation leaves the caller with null rather than an old pointer.
    pEvent = nullptr;
    QZRESULT res = Create(IID_IQZEvent, pEvent, pContext);
    if (QZ_FAILED(res))
        return res;
    // An event that could not be initialised is released again, so the caller gets either a usable
    // event or null.
    res = pEvent->Init(pszName, bManualReset);
    if (QZ_FAILED(res))
        QZReleaseAndNull(pEvent);
    return res;
}

QZRESULT CreateSizedBufferCCF(IQZBuffer*& pBuffer, IUnknown* pContext, uint32_t ulSize, bool bFill, uint8_t ucFill)
{
    if (ulSize == 0 || !pContext)
        return QZR_FAIL;
    QZRESULT res = CreateBufferCCF(pBuffer, pContext);
    if (QZ_SUCCEEDED(res))
        res = pBuffer->SetSize(ulSize);
    if (QZ_FAILED(res)) {
        QZReleaseAndNull(pBuffer);
        return res;
    }
    // Without bFill the contents are left as SetSize() made them, so the caller must not count on
    // any value there.
    if (bFill)
        std::memset(pBuffer->GetBuffer(), ucFill, ulSize);
    return QZR_OK;
}

// Unlike CreateAndSetBufferCCF(), this does not check data and length itself; it leaves them to
// Set(), and a failure there releases the new buffer.
QZRESULT Bufferize(IQZBuffer*& pBuffer, IUnknown* pContext, const uint8_t* pData, uint32_t ulLength)
{
    QZRESULT res = CreateBufferCCF(pBuffer, pContext);
    if (QZ_FAILED(res))
        return res;
    res = pBuffer->Set(pData, ulLength);
    if (QZ_FAILED(res))
        QZReleaseAndNull(pBuffer);
    return res;
}

QZRESULT CreateAndSetBufferCCF(IQZBuffer*& pBuffer, const uint8_t* pData, uint32_t ulLength, IUnknown* pContext)
{
    if (!pData || ulLength == 0 || !pContext)
        return QZR_FAIL;
    QZRESULT res = CreateBufferCCF(pBuffer, pContext);
    if (QZ_FAILED(res))
        return res;
    return pBuffer->Set(pData, ulLength);
}

QZRESULT CreateStringBufferCCF(IQZBuffer*& pBuffer, const char* pszString, IUnknown* pContext)
{
    if (!pszString || !pContext)
        return QZR_FAIL;
    // The new buffer is finished before the old one is released. A failure therefore leaves the
    // caller's buffer as it was, and the text may even lie inside that old buffer. On entry
    // pBuffer must be null or hold a reference that can be given up.
    IQZBuffer* pNew = nullptr;
    QZRESULT res = CreateBufferCCF(pNew, pContext);
    if (QZ_FAILED(res))
        return res;
    // The size counts the terminating zero: "1031" is stored as five bytes.
    res = pNew->Set(reinterpret_cast<const uint8_t*>(pszString), static_cast<uint32_t>(std::strlen(pszString) + 1));
    if (QZ_FAILED(res)) {
        pNew->Release();
        return res;
    }
    QZReleaseAndNull(pBuffer);
    pBuffer = pNew;
    return QZR_OK;
}

QZRESULT CatStringsCCF(IQZBuffer*& pBuffer, const char** ppszStrings, const char* pszSeparator, IUnknown* pContext)
{
    if (!ppszStrings || !pszSeparator || !pContext)
        return QZR_INVALID_PARAMETER;
    std::string joined;
    // The array ends with a null pointer. The separator goes only between entries, so "a" and "b"
    // with "," give "a,b".
    for (const char** pp = ppszStrings; *pp; ++pp) {
        if (pp != ppszStrings)
            joined += pszSeparator;
        joined += *pp;
    }
    // An array without entries, or with a single empty text, is refused rather than made into an
    // empty string.
    if (joined.empty())
        return QZR_INVALID_PARAMETER;
    return CreateStringBufferCCF(pBuffer, joined.c_str(), pContext);
}

QZRESULT CreateNullTermBuffer(const uint8_t* pData, uint32_t ulLength, char** ppszOut)
{
    if (!pData || ulLength == 0 || !ppszOut)
        return QZR_FAIL;
    // The length is widened before one is added, so the largest 32-bit length does not wrap to
    // zero where size_t has 64 bits. The array comes from new[], so the caller must free it with
    // delete[].
    char* pszOut = new (std::nothrow) char[size_t{ulLength} + 1];
    if (!pszOut)
        return QZR_OUTOFMEMORY;
    std::memcpy(pszOut, pData, ulLength);
    pszOut[ulLength] = '\0';
    *ppszOut = pszOut;
    return QZR_OK;
}

QZRESULT SetBufferPropertyCCF(IQZValues* pValues, const char* pszName, const uint8_t* pData, uint32_t ulLength,
                              IUnknown* pContext)
{
    if (!pValues || !pszName || !pData || ulLength == 0 || !pContext)
        return QZR_FAIL;
    IQZBuffer* pBuffer = nullptr;
    QZRESULT res = Bufferize(pBuffer, pContext, pData, ulLength);
    if (QZ_FAILED(res))
        return res;
    res = pValues->SetPropertyBuffer(pszName, pBuffer);
    // The local reference is given up whether or not the property could be set.
    pBuffer->Release();
    return res;
}

namespace {

// Uses up the caller's reference on the buffer on success and on failure, so callers must not
// touch the buffer afterwards.
QZRESULT StoreString(IQZValues* pValues, const char* pszName, IQZBuffer* pBuffer, bool bSetAsBufferProp)
{
    QZRESULT res = bSetAsBufferProp ? pValues->SetPropertyBuffer(pszName, pBuffer)
                                    : pValues->SetPropertyCString(pszName, pBuffer);
    pBuffer->Release();
    return res;
}

}  // namespace

QZRESULT SetCStringPropertyCCF(IQZValues* pValues, const char* pszName, const char* pszString, IUnknown* pContext,
                               bool bSetAsBufferProp)
{
    if (!pValues || !pszName || !pszString)
        return QZR_FAIL;
    IQZBuffer* pBuffer = nullptr;
    // A null context is not checked above because this call refuses it.
    QZRESULT res = CreateStringBufferCCF(pBuffer, pszString, pContext);
    if (QZ_FAILED(res))
        return res;
    return StoreString(pValues, pszName, pBuffer, bSetAsBufferProp);
}

QZRESULT SetCStringPropertyCCFWithNullTerm(IQZValues* pValues, const char* pszName, const uint8_t* pData,
                                           uint32_t ulLength, IUnknown* pContext, bool bSetAsBufferProp)
{
    if (!pValues || !pszName || !pData || ulLength == 0 || !pContext)
        return QZR_FAIL;
    IQZBuffer* pBuffer = nullptr;
    QZRESULT res = CreateBufferCCF(pBuffer, pContext);
    if (QZ_FAILED(res))
        return res;
    // One byte more than the data leaves room for the zero added below: three bytes "abc" become a
    // buffer of four.
    if (QZ_FAILED(pBuffer->SetSize(ulLength + 1)) || !pBuffer->GetBuffer()) {
        pBuffer->Release();
        return QZR_OUTOFMEMORY;
    }
    std::memcpy(pBuffer->GetBuffer(), pData, ulLength);
    pBuffer->GetBuffer()[ulLength] = '\0';
    return StoreString(pValues, pszName, pBuffer, bSetAsBufferProp);
}

// Copies the number, buffer and C string properties into a new set, one kind after another. The
// buffer objects themselves are handed on; their bytes are not copied here. The caller gets the
// new set's reference.
IQZValues* CloneHeader(IQZValues* pValues, IUnknown* pContext)
{
    if (!pValues || !pContext)
        return nullptr;
    IQZValues* pClone = nullptr;
    if (QZ_FAILED(CreateValuesCCF(pClone, pContext)))
        return nullptr;
    QZRESULT res = QZR_OK;
    const char* pszName = nullptr;
    uint32_t ulValue = 0;
    for (QZRESULT it = pValues->GetFirstPropertyULONG32(pszName, ulValue); QZ_SUCCEEDED(it) && QZ_SUCCEEDED(res);
         it = pValues->GetNextPropertyULONG32(pszName, ulValue))
        res = pClone->SetPropertyULONG32(pszName, ulValue);
    IQZBuffer* pBuffer = nullptr;
    for (QZRESULT it = pValues->GetFirstPropertyBuffer(pszName, pBuffer); QZ_SUCCEEDED(it) && QZ_SUCCEEDED(res);
         it = pValues->GetNextPropertyBuffer(pszName, pBuffer)) {
        res = pClone->SetPropertyBuffer(pszName, pBuffer);
        // The iteration gives a reference with each buffer, which must be released before the next
        // call overwrites the pointer.
        pBuffer->Release();
    }
    for (QZRESULT it = pValues->GetFirstPropertyCString(pszName, pBuffer); QZ_SUCCEEDED(it) && QZ_SUCCEEDED(res);
         it = pValues->GetNextPropertyCString(pszName, pBuffer)) {
        res = pClone->SetPropertyCString(pszName, pBuffer);
        pBuffer->Release();
    }
    // A partly filled set is never returned: if one property cannot be set, the clone is released
    // and the answer is null.
    if (QZ_FAILED(res))
        QZReleaseAndNull(pClone);
    return pClone;
}
