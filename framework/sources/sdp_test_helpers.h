// Reading header properties in the tests of the SDP readers.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_values_interfaces.h"

inline std::optional<uint32_t> SdpTestNumber(IQZValues* pHeader, const char* pszName)
{
    uint32_t ulValue = 0;
    if (!pHeader || QZ_FAILED(pHeader->GetPropertyULONG32(pszName, ulValue)))
        return std::nullopt;
    return ulValue;
}

// The C-string property's text (up to its NUL).
inline std::optional<std::string> SdpTestString(IQZValues* pHeader, const char* pszName)
{
    IQZBuffer* pBuffer = nullptr;
    if (!pHeader || QZ_FAILED(pHeader->GetPropertyCString(pszName, pBuffer)) || !pBuffer)
        return std::nullopt;
    const char* pData = reinterpret_cast<const char*>(pBuffer->GetBuffer());
    std::string text(pData, strnlen(pData, pBuffer->GetSize()));
    pBuffer->Release();
    return text;
}

// The buffer property's bytes, all of them.
inline std::optional<std::string> SdpTestBytes(IQZValues* pHeader, const char* pszName)
{
    IQZBuffer* pBuffer = nullptr;
    if (!pHeader || QZ_FAILED(pHeader->GetPropertyBuffer(pszName, pBuffer)) || !pBuffer)
        return std::nullopt;
    std::string bytes(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
    pBuffer->Release();
    return bytes;
}

// A buffer holding the text and its NUL, with one reference for the caller.
inline IQZBuffer* SdpTestText(const std::string& text)
{
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    pBuffer->Set(reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<uint32_t>(text.size() + 1));
    return pBuffer;
}
