/*
 * Turns request URLs and relative names into paths for the file objects, and holds the replaceable
 * rename call they go through. The path functions work on text alone and never consult the disk,
 * while the rename function is one global shared by every file object.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/runtime/qz_url.h"
#include "framework/sources/simple_file_object.h"

namespace {

SimpleFileSeams::RenameFunction g_pfSimpleFileRename = &std::rename;

}  // namespace

namespace SimpleFileSeams {

RenameFunction SetRenameFunction(RenameFunction pfRename)
{
    RenameFunction pfBefore = g_pfSimpleFileRename;
    // Null puts std::rename back, so the pointer can always be called.
    g_pfSimpleFileRename = pfRename ? pfRename : &std::rename;
    return pfBefore;
}

int CallRename(const char* pszFrom, const char* pszTo)
{
    return g_pfSimpleFileRename(pszFrom, pszTo);
}

}  // namespace SimpleFileSeams

namespace SimpleFilePaths {

std::string FullPathname(const std::string& basePath, const char* pszName)
{
    const std::string name = pszName ? pszName : "";
    if (basePath.empty())
        return name;
    if (name.empty())
        return basePath;
    int32_t lDepth = 0;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string component = name.substr(start, end - start);
        if (component == "..") {
            // Depth is checked at each step, not at the end: "a/../../b" counts 1, 0, -1 and is
            // refused, although "b" would bring it back to 0.
            if (--lDepth < 0)
                return kInvalidPath;
        } else if (!component.empty() && component != ".") {
            ++lDepth;
        }
        start = end + 1;
    }
    return basePath + "/" + name;
}

std::string NameFromURL(const std::string& basePath, const char* pszURL)
{
    if (!pszURL)
        return {};
    std::string url = pszURL;
    if (basePath.empty())
        return url;
    const size_t dollar = url.find('$');
    // Text after the "$" that does not parse as a time leaves the name whole.
    if (dollar != std::string::npos && TimeParse(url.c_str() + dollar + 1) != 0)
        url.resize(dollar);
    return url;
}

}  // namespace SimpleFilePaths
