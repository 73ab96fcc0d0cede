// The text a buffer holds: its bytes up to the first NUL, never past its size, so buffers
// from outside need not end in a NUL; and the texts of properties and registry names read so.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"

inline std::string_view BufferTextView(IQZBuffer* pBuffer)
{
    const auto* data = pBuffer ? reinterpret_cast<const char*>(pBuffer->GetBuffer()) : nullptr;
    const uint32_t size = data ? pBuffer->GetSize() : 0;
    const void* nul = size ? std::memchr(data, 0, size) : nullptr;
    return {data, nul ? static_cast<size_t>(static_cast<const char*>(nul) - data) : size};
}

// The text of a property set's text property (kept as a text or as a buffer), empty when the
// set or the property is missing.
inline std::string PropertyText(IQZValues* pValues, const char* pszName)
{
    if (!pValues)
        return {};
    IQZBuffer* text = nullptr;
    if (QZ_FAILED(pValues->GetPropertyCString(pszName, text)) || !text) {
        text = nullptr;
        if (QZ_FAILED(pValues->GetPropertyBuffer(pszName, text)) || !text)
            return {};
    }
    std::string result(BufferTextView(text));
    text->Release();
    return result;
}

// The registry name of an id, empty without a registry or when the id has no name.
inline std::string RegistryName(IQZRegistry* pRegistry, uint32_t ulId)
{
    IQZBuffer* name = nullptr;
    if (!pRegistry || QZ_FAILED(pRegistry->GetPropName(ulId, name)) || !name)
        return {};
    std::string text(BufferTextView(name));
    name->Release();
    return text;
}
