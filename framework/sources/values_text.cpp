#include "framework/sources/values_text.h"

#include <cstring>

#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_header.h"

IQZBuffer* NewTextBuffer(const std::string& text)
{
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    pBuffer->Set(reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<uint32_t>(text.size() + 1));
    return pBuffer;
}

bool ReadValuesText(IQZValues* pValues, const char* pszName, std::string& text)
{
    std::optional<std::string> found = AnyPropertyText(pValues, pszName);
    if (found)
        text = std::move(*found);
    return found.has_value();
}

IQZValues* NewHeaderValues()
{
    IUnknown* pUnknown = nullptr;
    if (QZ_FAILED(CQZHeader::CreateInstance(nullptr, &pUnknown)) || !pUnknown)
        return nullptr;
    IQZValues* pValues = QZQueryAs<IQZValues>(pUnknown, IID_IQZValues);
    pUnknown->Release();
    return pValues;
}
