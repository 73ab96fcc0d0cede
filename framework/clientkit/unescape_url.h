// Percent-decoding of a URL in place, up to its query: everything after the first "?" is
// copied unchanged.
#pragma once

// A "%" and two hexadecimal digits become one byte; a "%" whose digits run into the
// terminator ends the text there, reading nothing past it.
void UnescapeURLInPlace(char* pszURL);
