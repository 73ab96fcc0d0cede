#include "framework/runtime/buffer_text.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "framework/runtime/factory_conveniences.h"

namespace {

QZRESULT SetText(IQZBuffer* buffer, const std::string& text)
{
    return buffer->Set(reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<uint32_t>(text.size() + 1));
}

} // namespace

CQZString TextOfBuffer(IQZBuffer* pBuffer)
{
    uint8_t* pData = nullptr;
    uint32_t ulLength = 0;
    pBuffer->Get(pData, ulLength);
    return CQZString(reinterpret_cast<const char*>(pData), static_cast<int32_t>(ulLength));
}

QZRESULT SaveStringToHeader(IQZValues* values, const char* name, const char* text, IUnknown* context)
{
    IQZBuffer* buffer = nullptr;
    QZRESULT result = CreateBufferCCF(buffer, context);
    if (QZ_FAILED(result))
        return result;
    result = SetText(buffer, text ? text : "");
    if (QZ_SUCCEEDED(result) && values)
        result = values->SetPropertyBuffer(name, buffer);
    buffer->Release();
    return QZ_FAILED(result) ? result : QZR_OK;
}

QZRESULT AddFileToFileListWithCap(const char* name, uint32_t number, const char* /*directory*/, IQZBuffer*& list,
                                  IUnknown* context)
{
    std::string text = std::string(name) + "," + std::to_string(number);
    int entries = 1;
    if (list) {
        const char* old = reinterpret_cast<const char*>(list->GetBuffer());
        const std::string previous(old ? old : "", old ? strnlen(old, list->GetSize()) : 0);
        for (size_t start = 0; start < previous.size() && entries < 3;) {
            size_t end = previous.find(';', start);
            if (end == std::string::npos)
                end = previous.size();
            const std::string entry = previous.substr(start, end - start);
            start = end + 1;
            if (entry.empty())
                continue;
            const std::string entryName = entry.substr(0, entry.find(','));
            if (strcasecmp(entryName.c_str(), name) == 0)
                continue;
            text += ";" + entry;
            ++entries;
        }
    } else {
        const QZRESULT result = CreateBufferCCF(list, context);
        if (QZ_FAILED(result))
            return result;
    }
    const QZRESULT result = SetText(list, text);
    return QZ_FAILED(result) ? result : QZR_OK;
}
