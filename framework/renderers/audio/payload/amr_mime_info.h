// The MIME-type tests of the AMR payload formats; each compares the whole type without case.
#pragma once

class CAMRMimeInfo {
public:
    static bool IsNarrowBandAMR(const char* pszMimeType);
    static bool IsWideBandAMR(const char* pszMimeType);
    static bool IsQZAMR(const char* pszMimeType);
    static bool IsQZWideBandAMR(const char* pszMimeType);
};
