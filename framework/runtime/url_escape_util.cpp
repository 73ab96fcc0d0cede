/*
 * Escapes and decodes percent sequences in URL text and normalizes slash-separated paths. The
 * escaping functions share one loop, the validating ones another, and they differ in the extra
 * characters they let through; EnsureEscapedURL rewrites only the parts that fail validation. On
 * the path side, JoinContained needs NormalizeNetPath to resolve dot segments before it can
 * compare prefixes.
 */
#include "framework/runtime/url_escape_util.h"

#include <cstring>
#include <vector>

#include "framework/runtime/char_stack.h"
#include "framework/runtime/url_rep.h"

namespace {

constexpr const char* kQuerySet = ";/?:@&=+$,";
// Lacks the '?' of the query set, so a question mark inside a path becomes %3F.
constexpr const char* kPathSet = ":@&=+$,/;";
constexpr const char* kPathSetNoPlus = ":@&=$,/;";
constexpr const char* kHexDigits = "0123456789ABCDEF";

bool IsUnreserved(char c)
{
    // strchr also finds the terminating NUL of its string, so a NUL byte has to be ruled out
    // first.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("-_.!~*'()", c) != nullptr);
}

bool InSet(char c, const char* set)
{
    return set && c != '\0' && std::strchr(set, c) != nullptr;
}

// True when text[i] is "%" followed by two hexadecimal digits within the text.
bool IsEscapeAt(const char* text, int32_t length, int32_t i)
{
    // The length test precedes the digit reads, so a cut-off "%4" at the end is not an escape.
    return text[i] == '%' && i + 2 < length && QZEscapeUtil::HexDigitValue(text[i + 1]) >= 0 && QZEscapeUtil::HexDigitValue(text[i + 2]) >= 0;
}

CQZString Finish(const CharStack& out)
{
    return CQZString(out.Start() ? out.Start() : "", static_cast<int32_t>(out.Length()));
}

// With bReEscape false, existing escapes stay and only a stray percent sign is escaped: "a b%20%"
// becomes "a%20b%20%25". With true, "%20" becomes "%2520".
CQZString Escape(const CQZString& text, const char* allowed, bool bReEscape)
{
    CharStack out(64);
    const char* s = text;
    const int32_t length = text.GetLength();
    for (int32_t i = 0; i < length; ++i) {
        const char c = s[i];
        if (IsUnreserved(c) || InSet(c, allowed) || (!bReEscape && IsEscapeAt(s, length, i))) {
            out.Push(c);
            continue;
        }
        // Plain char may be signed, and a negative value would index outside the digit table.
        const auto byte = static_cast<unsigned char>(c);
        out.Push('%');
        out.Push(kHexDigits[byte >> 4]);
        out.Push(kHexDigits[byte & 0x0F]);
    }
    return Finish(out);
}

bool IsValidEscaped(const CQZString& text, const char* allowed)
{
    const char* s = text;
    const int32_t length = text.GetLength();
    for (int32_t i = 0; i < length; ++i) {
        if (IsUnreserved(s[i]) || InSet(s[i], allowed))
            continue;
        if (!IsEscapeAt(s, length, i))
            return false;
        i += 2;
    }
    return true;
}

} // namespace

namespace QZEscapeUtil {

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

CQZString EscapeGeneric(const CQZString& text)
{
    return Escape(text, nullptr, false);
}

CQZString EscapeQuery(const CQZString& text)
{
    return Escape(text, kQuerySet, false);
}

CQZString EscapePath(const CQZString& text, bool bNoPlus, bool bEscapeAllPercents)
{
    return Escape(text, bNoPlus ? kPathSetNoPlus : kPathSet, bEscapeAllPercents);
}

// Decodes in one pass without rescanning the output, so "%2541" yields "%41" and not "A". A plus
// sign stays as it is.
CQZString UnEscape(const CQZString& text)
{
    CharStack out(64);
    const char* s = text;
    const int32_t length = text.GetLength();
    for (int32_t i = 0; i < length; ++i) {
        if (IsEscapeAt(s, length, i)) {
            const char decoded = static_cast<char>(QZEscapeUtil::HexDigitValue(s[i + 1]) * 16 + QZEscapeUtil::HexDigitValue(s[i + 2]));
            // An encoded NUL stays in the result as the text "%00".
            if (decoded != '\0') {
                out.Push(decoded);
                i += 2;
                continue;
            }
        }
        out.Push(s[i]);
    }
    return Finish(out);
}

bool IsValidEscapedPath(const CQZString& text)
{
    return IsValidEscaped(text, kPathSet);
}

bool IsValidEscapedQuery(const CQZString& text)
{
    return IsValidEscaped(text, kQuerySet);
}

bool EnsureEscapedURL(QZURLRep& rep)
{
    // Leaves the parts alone in both cases: true when no flag is set, false when parsing failed.
    if (rep.m_ulFlags == 0 || (rep.m_ulFlags & QZURLRep::kParseFailed))
        return rep.m_ulFlags == 0;
    if (!IsValidEscapedPath(rep.m_path))
        rep.m_path = EscapePath(rep.m_path, false, false);
    if (!IsValidEscapedQuery(rep.m_query))
        rep.m_query = EscapeQuery(rep.m_query);
    rep.Update();
    return rep.m_ulFlags == 0;
}

bool EnsureEscapedURL(CQZString& url)
{
    QZURLRep rep(url);
    EnsureEscapedURL(rep);
    if (rep.m_ulFlags != 0)
        return false;
    url = rep.m_url;
    return true;
}

} // namespace QZEscapeUtil

namespace QZPathUtil {

CQZString NormalizeNetPath(const CQZString& path, bool bDropAboveRoot)
{
    const char* s = path;
    const int32_t length = path.GetLength();
    const bool bAbsolute = length > 0 && s[0] == '/';
    std::vector<CQZString> output;
    bool bTrailingSlash = false;
    int32_t start = 0;
    // Running to i == length treats the end as a separator, so the last segment is handled too;
    // "a/" ends in an empty one, which keeps its slash.
    for (int32_t i = 0; i <= length; ++i) {
        if (i < length && s[i] != '/')
            continue;
        const CQZString segment(s + start, i - start);
        start = i + 1;
        if (segment.IsEmpty() || std::strcmp(segment, ".") == 0) {
            bTrailingSlash = true;
        } else if (std::strcmp(segment, "..") == 0) {
            // Only a real name can be cancelled; a ".." already kept stays, so "../../a" is
            // unchanged.
            if (!output.empty() && std::strcmp(output.back(), "..") != 0) {
                output.pop_back();
                bTrailingSlash = true;
            } else if (!output.empty()) {
                output.push_back(segment);
                bTrailingSlash = true;
            } else if (!bAbsolute || !bDropAboveRoot) {
                // Reached for "/../a" when bDropAboveRoot is false, which keeps the path as it is;
                // with true it becomes "/a".
                output.push_back(segment);
                bTrailingSlash = true;
            }
        } else {
            output.push_back(segment);
            bTrailingSlash = false;
        }
    }
    CQZString result(bAbsolute ? "/" : "");
    for (size_t n = 0; n < output.size(); ++n) {
        if (n > 0)
            result += '/';
        result += output[n];
    }
    if (result.IsEmpty())
        return CQZString("./");
    if (bTrailingSlash && static_cast<const char*>(result)[result.GetLength() - 1] != '/')
        result += '/';
    return result;
}

CQZString GetNetPathDirectory(const CQZString& path)
{
    const int32_t slash = path.ReverseFind('/');
    return slash < 0 ? CQZString("") : path.Left(slash + 1);
}

bool JoinContained(const CQZString& base, const CQZString& relative, CQZString& joined)
{
    // Emptied before the inputs are read, so joined must not be the same string as base or
    // relative.
    joined.Empty();
    if (base.IsEmpty())
        return false;
    CQZString root = NormalizeNetPath(base, true);
    // The closing slash keeps siblings out: base "/srv/app" with "../app2/x" gives "/srv/app2/x",
    // which does not start with "/srv/app/".
    if (static_cast<const char*>(root)[root.GetLength() - 1] != '/')
        root += '/';
    const CQZString candidate = NormalizeNetPath(root + "/" + relative, true);
    if (std::strncmp(candidate, root, static_cast<size_t>(root.GetLength())) != 0)
        return false;
    joined = candidate;
    return true;
}

} // namespace QZPathUtil
