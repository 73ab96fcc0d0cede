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
