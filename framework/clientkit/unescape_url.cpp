#include "framework/clientkit/unescape_url.h"

#include <algorithm>
#include <cstring>

#include "framework/runtime/url_escape_util.h"

namespace {

// Other characters read as 0.
int UnescapeHexDigit(char c)
{
    return std::max(0, QZEscapeUtil::HexDigitValue(c));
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

std::string EscapeURLText(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c)) {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0xF];
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
}
