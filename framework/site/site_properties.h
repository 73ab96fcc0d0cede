// Reading the text properties of a site's property set.
#pragma once

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"

// The property's text, or null when the set lacks it or the text is not zero-terminated;
// the buffer carries the reference (null when the answer is null).
const char* SiteCStringProperty(IQZValues* pValues, const char* pszName, IQZBuffer*& pBuffer);
