// The class factory interface: a context answers it, and objects that need a buffer,
// property set, packet, list, mutex, event or thread make one through it by class id
// (the identifier of the interface asked for).
#pragma once

#include "framework/runtime/unknown.h"

class IQZCommonClassFactory : public IUnknown {
public:
    // *ppObject receives the new object with one reference for the caller, or null.
    virtual QZRESULT CreateInstance(const GUID& clsid, void** ppObject) = 0;
    virtual QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pUnkOuter) = 0;

protected:
    ~IQZCommonClassFactory() = default;
};
