// The schemes of URLs that content hands the player: local schemes (a file or memory on
// this machine) and the rule that a presentation from a server may not lead to them.
#pragma once

#include <string>

// The scheme of a URL text in lower case, empty without one.
std::string URLSchemeOf(const char* pszURL);
// "file", "fd", "fileproxy" and "mem".
bool IsLocalScheme(const std::string& scheme);
// True when the URL from which content came has a scheme that is not local and the URL it
// leads to has a local one: such a step is refused.
bool LeadsFromNetworkToLocal(const char* pszFromURL, const char* pszToURL);
// "http" and "https".
bool IsHTTPURL(const char* pszURL);
