// Generic URL syntax, escaping and path normalisation over arbitrary text: parse, rebuild,
// normalise and escape, checking the properties the callers rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/runtime/url_escape_util.h"
#include "framework/runtime/url_rep.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CQZString input(text.c_str());

    QZURLRep rep(input);
    rep.Normalize();
    QZEscapeUtil::EnsureEscapedURL(rep);
    CQZString ensured(input);
    QZEscapeUtil::EnsureEscapedURL(ensured);

    const CQZString unescaped = QZEscapeUtil::UnEscape(input);
    // A decoded NUL never cuts the text: every input byte up to its end survives.
    if (std::strlen(unescaped) != static_cast<size_t>(unescaped.GetLength()))
        std::abort();
    const CQZString escaped = QZEscapeUtil::EscapePath(input, true, true);
    if (!QZEscapeUtil::IsValidEscapedPath(escaped) || std::strcmp(QZEscapeUtil::UnEscape(escaped), input) != 0)
        std::abort();
    QZEscapeUtil::EscapeGeneric(input);
    QZEscapeUtil::EscapeQuery(input);

    const CQZString normal = QZPathUtil::NormalizeNetPath(input, true);
    if (!input.IsEmpty() && static_cast<const char*>(input)[0] == '/' &&
        std::strncmp(normal, "/../", 4) == 0)
        std::abort();
    QZPathUtil::GetNetPathDirectory(input);
    CQZString joined;
    if (QZPathUtil::JoinContained("/base/dir", input, joined) && std::strncmp(joined, "/base/dir/", 10) != 0)
        std::abort();
    return 0;
}
