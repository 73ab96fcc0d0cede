// The lookups of the pipeline's stages and host context through a plug-in handler. Nothing in
// this system answers the handler's interfaces, so in the product every one of them fails
// with the failure of the first interface asked for; a context that offers a handler is
// served by it.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_plugin2_handler_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

// The plug-in whose information holds both pairs, through the context's IQZPlugin2Handler
// (the third pair of the handler's search is left empty: a null name).
QZRESULT FindPluginByPairs(IUnknown* pContext, const char* pszName1, const char* pszValue1, const char* pszName2,
                           const char* pszValue2, IUnknown*& pInstance);
// The plug-in matching a set of C-string properties, through the context's IQZPlugin2Handler.
QZRESULT FindPluginBySet(IUnknown* pContext, IQZValues* pQuery, IUnknown*& pInstance);
// The group of plug-ins matching a set, through the IQZPluginHandler3 of the given object.
QZRESULT FindPluginGroupBySet(IUnknown* pHandlerSource, IQZValues* pQuery, IQZPluginSearchEnumerator*& pEnumerator);
// The index-th plug-in (from 0) of a group found; QZR_FAIL when the index is not below its count.
QZRESULT GetPluginInGroup(IQZPluginSearchEnumerator* pEnumerator, uint32_t ulIndex, IUnknown*& pInstance);
// Hands a mount point to the IQZPluginHandler3 of the given object.
QZRESULT AddPluginMountPoint(IUnknown* pHandlerSource, const char* pszName, uint32_t ulFirst, uint32_t ulSecond,
                             IQZBuffer* pBuffer);
