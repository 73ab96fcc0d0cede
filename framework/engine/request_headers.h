// The request with which a source or a navigation opens a URL: the URL and the request
// headers that travel with every source request (alternate-URL flag, bandwidth, language,
// region, client id, client GUID and the maximum-bandwidth support flag), completed by the
// caller's extra headers.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_request_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"

// The GUID header of clients that may not send their own.
inline constexpr const char* QZ_ZERO_GUID_TEXT = "00000000-0000-0000-0000-000000000000";

// Preferences, registry and extra headers may each be null; the class factory is required.
// A null pRequest is made through the factory (one reference for the caller). A header that
// is already present is kept, except that every extra header replaces one of its name.
// QZR_FAIL without a factory; QZR_OUTOFMEMORY at the first request, buffer or header set that
// cannot be made, with what was set before kept in the request.
QZRESULT SetRequest(const char* pszURL, bool bIsAltURL, IQZPreferences* pPreferences, IQZRegistry* pRegistry,
                    IQZValues* pExtraHeaders, IQZCommonClassFactory* pClassFactory, IQZRequest*& pRequest);
