// Deep copies of buffers and property sets through a class factory, for code that must keep
// a header independent of its source: the copies share no buffer with it.
#pragma once

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"

// A new buffer holding a copy of the source's bytes; on success it replaces (and releases)
// the buffer in pClone. QZR_FAIL for a null source or factory.
QZRESULT CloneIQZBuffer(IQZBuffer* pSource, IQZCommonClassFactory* pFactory, IQZBuffer*& pClone);
// Stores a clone of the buffer in the target under the name: kind 1 as a buffer property,
// kind 2 as a string property. QZR_FAIL for a null argument or another kind.
QZRESULT CloneAndSetIQZBuffer(IQZBuffer* pSource, IQZCommonClassFactory* pFactory, IQZValues* pTarget,
                              const char* pszName, int nKind);
// A new set with the numbers, cloned buffers and cloned strings of the source; on success it
// replaces (and releases) the set in pClone. The first failing copy ends the walk and is
// answered.
QZRESULT CloneIQZValues(IQZValues* pSource, IQZCommonClassFactory* pFactory, IQZValues*& pClone);
