/*
 * Tries the bytes as UTF-8 first and converts from Windows-1252 only if that fails. The bytes 63
 * 61 66 E9 end in an incomplete UTF-8 sequence, so they are converted and come out as the five
 * bytes of "café".
 */
#include "framework/clientkit/client_text_encoding.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstring>
#include <vector>

namespace {

bool IsValidUTF8(const char* pszBytes, size_t length)
{
    // With no destination ICU just measures, so valid text normally ends in
    // U_BUFFER_OVERFLOW_ERROR, which counts as success here; malformed bytes give a different
    // error.
    UErrorCode error = U_ZERO_ERROR;
    int32_t needed = 0;
    u_strFromUTF8(nullptr, 0, &needed, pszBytes, static_cast<int32_t>(length), &error);
    return error == U_BUFFER_OVERFLOW_ERROR || error == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(error);
}

}  // namespace

std::optional<std::string> CreateCFStringGuessEncoding(const char* pszBytes, size_t length)
{
    if (!pszBytes)
        return std::nullopt;
    if (length == 0)
        return std::string();
    if (IsValidUTF8(pszBytes, length))
        return std::string(pszBytes, length);
    // Every Windows-1252 byte takes at most three bytes of UTF-8.
    std::vector<char> converted(length * 3 + 1);
    UErrorCode error = U_ZERO_ERROR;
    // The count returned leaves out the terminator, for which the extra byte is reserved.
    const int32_t written = ucnv_convert("UTF-8", "windows-1252", converted.data(),
                                         static_cast<int32_t>(converted.size()), pszBytes,
                                         static_cast<int32_t>(length), &error);
    if (U_FAILURE(error))
        return std::nullopt;
    return std::string(converted.data(), static_cast<size_t>(written));
}

std::optional<std::string> CreateCFStringGuessEncoding(const char* pszText)
{
    return pszText ? CreateCFStringGuessEncoding(pszText, std::strlen(pszText)) : std::nullopt;
}
