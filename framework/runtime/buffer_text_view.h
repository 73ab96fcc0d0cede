// The text a buffer holds: its bytes up to the first NUL, never past its size, so buffers
// from outside need not end in a NUL; and the texts of properties and registry names read so.
#pragma once

#include <cstring>
#include <optional>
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

// The buffer's text as a string of its own.
inline std::string BufferText(IQZBuffer* pBuffer)
{
    return std::string(BufferTextView(pBuffer));
}

// The text of a property read through one of the set's getters; none when the set or the property
// is missing.
inline std::optional<std::string> PropertyTextThrough(IQZValues* pValues, const char* pszName,
                                                      QZRESULT (IQZValues::*get)(const char*, IQZBuffer*&))
{
    IQZBuffer* text = nullptr;
    if (!pValues || QZ_FAILED((pValues->*get)(pszName, text)) || !text)
        return std::nullopt;
    std::string result(BufferTextView(text));
    text->Release();
    return result;
}

// The text of a property kept as a text; none when the set or the property is missing.
inline std::optional<std::string> CStringPropertyText(IQZValues* pValues, const char* pszName)
{
    return PropertyTextThrough(pValues, pszName, &IQZValues::GetPropertyCString);
}

// The text of a property kept as a buffer; none when the set or the property is missing.
inline std::optional<std::string> BufferPropertyText(IQZValues* pValues, const char* pszName)
{
    return PropertyTextThrough(pValues, pszName, &IQZValues::GetPropertyBuffer);
}

// The text of a text property kept as a text or as a buffer; none when neither is there.
inline std::optional<std::string> AnyPropertyText(IQZValues* pValues, const char* pszName)
{
    std::optional<std::string> text = CStringPropertyText(pValues, pszName);
    return text ? text : BufferPropertyText(pValues, pszName);
}

// As AnyPropertyText, empty when neither is there.
inline std::string PropertyText(IQZValues* pValues, const char* pszName)
{
    return AnyPropertyText(pValues, pszName).value_or("");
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
