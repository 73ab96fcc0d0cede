/*
 * Handles MIME types marked by an "-encrypted" suffix: decryptMimeType strips it in place, and
 * qzMimeRootCmp treats a type and its suffixed form as equal.
 */
#include "framework/runtime/mime_helpers.h"

#include <strings.h>

#include <cstring>

namespace {

const char kSuffix[] = "-encrypted";
constexpr size_t kSuffixLength = sizeof kSuffix - 1;

// Whether longer is shorter plus the suffix, both compared without case.
bool IsSuffixed(const char* longer, const char* shorter)
{
    size_t longLength = std::strlen(longer);
    size_t shortLength = std::strlen(shorter);
    return longLength == shortLength + kSuffixLength && strcasecmp(longer + shortLength, kSuffix) == 0 &&
           strncasecmp(longer, shorter, shortLength) == 0;
}

} // namespace

bool decryptMimeType(CQZString& strMimeType)
{
    int32_t length = strMimeType.GetLength();
    // A text that is nothing but the suffix is refused too, so the result is never empty.
    if (length <= static_cast<int32_t>(kSuffixLength))
        return false;
    const char* text = strMimeType;
    // Case matters here, unlike in qzMimeRootCmp.
    if (std::strcmp(text + length - kSuffixLength, kSuffix) != 0)
        return false;
    strMimeType = strMimeType.Left(length - static_cast<int32_t>(kSuffixLength));
    return true;
}

int qzMimeRootCmp(const char* pszA, const char* pszB)
{
    int result = strcasecmp(pszA, pszB);
    if (result == 0)
        return 0;
    if (IsSuffixed(pszA, pszB) || IsSuffixed(pszB, pszA))
        return 0;
    // Unrelated types keep the sign of strcasecmp.
    return result;
}
