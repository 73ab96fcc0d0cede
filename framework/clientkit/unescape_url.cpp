#include "framework/clientkit/unescape_url.h"

namespace {

// Other characters read as 0.
int UnescapeHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

}  // namespace

void UnescapeURLInPlace(char* pszURL)
{
    if (!pszURL)
        return;
    const char* in = pszURL;
    char* out = pszURL;
    bool inQuery = false;
    while (*in) {
        if (!inQuery && *in == '%') {
            if (!in[1] || !in[2])
                break;
            *out++ = static_cast<char>(UnescapeHexDigit(in[1]) << 4 | UnescapeHexDigit(in[2]));
            in += 3;
            continue;
        }
        if (*in == '?')
            inQuery = true;
        *out++ = *in++;
    }
    *out = '\0';
}
