// The process-wide table of classes that libraries above the runtime give the class factories:
// the runtime's common class factory and the media platform's both make these objects, so a
// library the runtime cannot depend on (the network layer's TLS engine) is still made through
// the context's class factory by its class id.
#pragma once

#include "framework/runtime/unknown.h"

// Makes an object for the class id with the context; the object with one reference for the
// caller in *ppObject, which answers the class id's interface.
using QZFactoryClassMaker = QZRESULT (*)(const GUID& clsid, IUnknown* pContext, void** ppObject);

// Sets (or, with null, removes) the maker of the class id; the maker it replaces, or null.
QZFactoryClassMaker QZSetFactoryClass(const GUID& clsid, QZFactoryClassMaker maker);
QZFactoryClassMaker QZFindFactoryClass(const GUID& clsid);
