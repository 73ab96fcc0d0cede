// The text a buffer holds: its bytes up to the first NUL, never past its size, so buffers
// from outside need not end in a NUL.
#pragma once

#include <cstring>
#include <string_view>

#include "framework/runtime/qz_buffer_interfaces.h"

inline std::string_view BufferTextView(IQZBuffer* pBuffer)
{
    const auto* data = pBuffer ? reinterpret_cast<const char*>(pBuffer->GetBuffer()) : nullptr;
    const uint32_t size = data ? pBuffer->GetSize() : 0;
    const void* nul = size ? std::memchr(data, 0, size) : nullptr;
    return {data, nul ? static_cast<size_t>(static_cast<const char*>(nul) - data) : size};
}
