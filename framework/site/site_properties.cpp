/*
 * Fetches a property as a buffer and returns its text only if a zero byte lies within the buffer's
 * size.
 */
#include "framework/site/site_properties.h"

#include <cstring>

#include "framework/runtime/unknown.h"

const char* SiteCStringProperty(IQZValues* pValues, const char* pszName, IQZBuffer*& pBuffer)
{
    pBuffer = nullptr;
    if (!pValues || QZ_FAILED(pValues->GetPropertyCString(pszName, pBuffer)) || !pBuffer)
        return nullptr;
    const uint32_t size = pBuffer->GetSize();
    const auto* text = reinterpret_cast<const char*>(pBuffer->GetBuffer());
    if (!text || size == 0 || !std::memchr(text, 0, size)) {
        // Dropped here because callers get no buffer with a null answer.
        QZReleaseAndNull(pBuffer);
        return nullptr;
    }
    return text;
}
