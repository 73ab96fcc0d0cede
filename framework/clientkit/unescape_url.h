// Percent escapes of URL texts: decoding in place up to the query (everything after the first
// "?" is copied unchanged), and escaping what a URL may not hold as it stands.
#pragma once

#include <string>

// A "%" and two hexadecimal digits become one byte; a "%" whose digits run into the
// terminator ends the text there, reading nothing past it.
void UnescapeURLInPlace(char* pszURL);

// Spaces, controls, bytes above 126 and the delimiters no URL carries unescaped become "%XX";
// everything else ("%" and "#" among them) stays.
std::string EscapeURLText(const std::string& text);
