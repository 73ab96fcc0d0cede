#include "framework/sources/values_text.h"

#include <cstring>
#include <new>

#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/key_value_list.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_guids.h"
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

std::vector<std::string> ReadValuesTexts(IQZValues* pValues, const char* pszName)
{
    std::vector<std::string> texts;
    auto* pList = pValues ? QZQueryAs<IQZKeyValueList>(pValues, IID_IQZKeyValueList) : nullptr;
    if (!pList) {
        std::string text;
        if (ReadValuesText(pValues, pszName, text))
            texts.push_back(std::move(text));
        return texts;
    }
    IQZKeyValueListIterOneKey* pIter = nullptr;
    if (QZ_SUCCEEDED(pList->GetIterOneKey(pszName, pIter)) && pIter) {
        IQZBuffer* pValue = nullptr;
        while (QZ_SUCCEEDED(pIter->GetNextString(pValue)) && pValue) {
            texts.push_back(BufferText(pValue));
            QZReleaseAndNull(pValue);
        }
        pIter->Release();
    }
    pList->Release();
    return texts;
}

IQZValues* NewKeyValueHeaders(const std::vector<std::pair<std::string, std::string>>& headers)
{
    auto* pList = new (std::nothrow) CKeyValueList;
    if (!pList)
        return nullptr;
    pList->AddRef();
    for (const auto& [name, text] : headers) {
        IQZBuffer* pText = NewTextBuffer(text);
        pList->AddKeyValue(name.c_str(), pText);
        pText->Release();
    }
    IQZValues* pValues = QZQueryAs<IQZValues>(static_cast<IQZKeyValueList*>(pList), IID_IQZValues);
    pList->Release();
    return pValues;
}
