// Small helpers of the local file systems: plus-named URLs, local file names and directory
// searches.
#pragma once

#include "framework/runtime/unknown.h"

namespace QZXFile {

// True when the URL's last path segment (before any "?") holds a "+" and its first "." comes
// before its last "+", as in "a.b+c".
bool IsPlusURL(const char* pszURL);
// The name a local file is stored under: the name itself.
const char* GetReasonableLocalFileName(const char* pszName);

}  // namespace QZXFile

// Directory searches: they find nothing on this platform, so no search object is ever made.
class CFindFile {
public:
    static CFindFile* CreateFindFile(const char* pszDirectory, const char* pszName, const char* pszPattern,
                                     IUnknown* pContext);
};
