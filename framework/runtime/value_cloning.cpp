/*
 * Makes copies by having the factory create an empty object, filling it, and handing it to the
 * caller only once it is complete. The set clone copies the numbers first, then sends the buffers
 * and the strings through one shared walk that clones and stores each entry. A failure on the way
 * releases the new object and leaves the caller's old one in place.
 */
#include "framework/runtime/value_cloning.h"

QZRESULT CloneIQZBuffer(IQZBuffer* pSource, IQZCommonClassFactory* pFactory, IQZBuffer*& pClone)
{
    if (!pSource || !pFactory)
        return QZR_FAIL;
    IQZBuffer* buffer = nullptr;
    QZRESULT res = pFactory->CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&buffer));
    // A factory that reports success but gives no object counts as a failure too, so the code
    // below can rely on buffer.
    if (QZ_FAILED(res) || !buffer)
        return QZ_FAILED(res) ? res : QZR_FAIL;
    uint8_t* data = nullptr;
    uint32_t length = 0;
    res = pSource->Get(data, length);
    if (QZ_SUCCEEDED(res))
        res = buffer->Set(data, length);
    if (QZ_FAILED(res)) {
        buffer->Release();
        return res;
    }
    // The old object goes only after the bytes are copied, so pClone may even hold the source
    // itself.
    if (pClone)
        pClone->Release();
    pClone = buffer;
    return res;
}

QZRESULT CloneAndSetIQZBuffer(IQZBuffer* pSource, IQZCommonClassFactory* pFactory, IQZValues* pTarget,
                              const char* pszName, int nKind)
{
    if (!pSource || !pFactory || !pTarget || !pszName || (nKind != 1 && nKind != 2))
        return QZR_FAIL;
    IQZBuffer* clone = nullptr;
    QZRESULT res = CloneIQZBuffer(pSource, pFactory, clone);
    if (QZ_FAILED(res))
        return res;
    res = nKind == 1 ? pTarget->SetPropertyBuffer(pszName, clone) : pTarget->SetPropertyCString(pszName, clone);
    // This gives back the reference from the cloning whether or not the set took the buffer, so
    // the target has to hold its own.
    clone->Release();
    return res;
}

namespace {

using FirstNext = QZRESULT (IQZValues::*)(const char*&, IQZBuffer*&);

// Clones every buffer of one kind, walking with the kind's first and next operations.
QZRESULT CloneBuffers(IQZValues* pSource, IQZCommonClassFactory* pFactory, IQZValues* pTarget, FirstNext first,
                      FirstNext next, int nKind)
{
    const char* name = nullptr;
    IQZBuffer* buffer = nullptr;
    for (QZRESULT walk = (pSource->*first)(name, buffer); walk == QZR_OK; walk = (pSource->*next)(name, buffer)) {
        QZRESULT res = CloneAndSetIQZBuffer(buffer, pFactory, pTarget, name, nKind);
        // Each step of the walk hands over a reference. It is released before the result is
        // tested, so a failed copy does not leak it.
        if (buffer)
            buffer->Release();
        buffer = nullptr;
        if (QZ_FAILED(res))
            return res;
    }
    return QZR_OK;
}

}  // namespace

QZRESULT CloneIQZValues(IQZValues* pSource, IQZCommonClassFactory* pFactory, IQZValues*& pClone)
{
    if (!pSource || !pFactory)
        return QZR_FAIL;
    IQZValues* values = nullptr;
    QZRESULT res = pFactory->CreateInstance(IID_IQZValues, reinterpret_cast<void**>(&values));
    if (QZ_FAILED(res) || !values)
        return QZ_FAILED(res) ? res : QZR_FAIL;

    const char* name = nullptr;
    uint32_t number = 0;
    res = QZR_OK;
    for (QZRESULT walk = pSource->GetFirstPropertyULONG32(name, number); walk == QZR_OK && QZ_SUCCEEDED(res);
         walk = pSource->GetNextPropertyULONG32(name, number))
        res = values->SetPropertyULONG32(name, number);
    if (QZ_SUCCEEDED(res))
        res = CloneBuffers(pSource, pFactory, values, &IQZValues::GetFirstPropertyBuffer,
                           &IQZValues::GetNextPropertyBuffer, 1);
    if (QZ_SUCCEEDED(res))
        res = CloneBuffers(pSource, pFactory, values, &IQZValues::GetFirstPropertyCString,
                           &IQZValues::GetNextPropertyCString, 2);
    // A partly filled set is dropped whole and never reaches the caller.
    if (QZ_FAILED(res)) {
        values->Release();
        return res;
    }
    if (pClone)
        pClone->Release();
    pClone = values;
    return res;
}
