#include "framework/clientkit/html_file_validator.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kLargestHTMLCheck = 65536;

bool HtmlTagAt(const uint8_t* p, uint32_t left)
{
    static const char kTag[] = "HTML";
    if (left < 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (std::toupper(p[i]) != kTag[i])
            return false;
    }
    return true;
}

}  // namespace

bool CQZHTMLFileValidator::IsHTMLBuffer(IQZBuffer* pBuffer)
{
    if (!pBuffer)
        return false;
    const uint32_t size = pBuffer->GetSize();
    const uint8_t* data = pBuffer->GetBuffer();
    if (!data || size == 0 || size > kLargestHTMLCheck)
        return false;
    uint32_t i = 0;
    while (i < size) {
        if (data[i] != '<') {
            ++i;
            continue;
        }
        const uint32_t after = i + 1;
        if (HtmlTagAt(data + after, size - after))
            return true;
        if (size - after >= 3 && std::memcmp(data + after, "!--", 3) == 0) {
            uint32_t j = after + 3;
            while (j + 3 <= size && std::memcmp(data + j, "-->", 3) != 0)
                ++j;
            if (j + 3 > size)
                return false;
            i = j + 3;
            continue;
        }
        i = after;
    }
    return false;
}
