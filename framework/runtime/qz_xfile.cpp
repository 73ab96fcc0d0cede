/*
 * Recognises URLs with a plus-joined last segment; the local name and directory search helpers
 * give fixed answers.
 */
#include "framework/runtime/qz_xfile.h"

#include <string_view>

namespace QZXFile {

bool IsPlusURL(const char* pszURL)
{
    if (!pszURL)
        return false;
    std::string_view url(pszURL);
    if (url.find('+') == std::string_view::npos)
        return false;
    // The query is cut first because it may itself hold slashes or pluses: "h/a.b+c?x/y" still
    // leaves "a.b+c", with its dot at 1 and last plus at 3.
    url = url.substr(0, url.find('?'));
    const size_t slash = url.rfind('/');
    const std::string_view segment = slash == std::string_view::npos ? url : url.substr(slash + 1);
    const size_t lastPlus = segment.rfind('+');
    const size_t firstDot = segment.find('.');
    return lastPlus != std::string_view::npos && firstDot != std::string_view::npos && firstDot < lastPlus;
}

const char* GetReasonableLocalFileName(const char* pszName)
{
    return pszName;
}

}  // namespace QZXFile

CFindFile* CFindFile::CreateFindFile(const char*, const char*, const char*, IUnknown*)
{
    return nullptr;
}
