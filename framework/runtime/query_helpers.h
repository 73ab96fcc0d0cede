// Asking an object for one of its interfaces without the out-pointer dance.
#pragma once

#include "framework/runtime/unknown.h"

// The object's interface with one reference for the caller; null for no object or no answer.
template <class I>
I* QZQueryAs(IUnknown* pObject, const GUID& iid)
{
    void* pOut = nullptr;
    if (!pObject || QZ_FAILED(pObject->QueryInterface(iid, &pOut)))
        return nullptr;
    return static_cast<I*>(pOut);
}

// As QZQueryAs, with the result: a success without an interface is QZR_NOINTERFACE.
template <class I>
QZRESULT QZQueryInto(IUnknown* pObject, const GUID& iid, I*& pOut)
{
    pOut = nullptr;
    if (!pObject)
        return QZR_NOINTERFACE;
    QZRESULT res = pObject->QueryInterface(iid, reinterpret_cast<void**>(&pOut));
    if (QZ_SUCCEEDED(res) && !pOut)
        res = QZR_NOINTERFACE;
    if (QZ_FAILED(res))
        pOut = nullptr;
    return res;
}
