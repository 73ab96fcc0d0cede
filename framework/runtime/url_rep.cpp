#include "framework/runtime/url_rep.h"

#include <cctype>
#include <cstring>

#include "framework/runtime/url_escape_util.h"

namespace {

bool IsOneOf(char c, const char* set)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

bool IsAlpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHex(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsValidScheme(const CQZString& scheme)
{
    const char* s = scheme;
    if (scheme.IsEmpty() || !IsAlpha(s[0]))
        return false;
    for (int32_t i = 1; i < scheme.GetLength(); ++i)
        if (!IsAlpha(s[i]) && !IsDigit(s[i]) && !IsOneOf(s[i], "+-."))
            return false;
    return true;
}

// Non-empty, hexadecimal digits, ":" and "." only, at least one ":".
bool IsBracketable(const CQZString& host)
{
    const char* s = host;
    bool bColon = false;
    if (host.IsEmpty())
        return false;
    for (int32_t i = 0; i < host.GetLength(); ++i) {
        if (s[i] == ':')
            bColon = true;
        else if (!IsHex(s[i]) && s[i] != '.')
            return false;
    }
    return bColon;
}

bool IsValidHost(const CQZString& host)
{
    const char* s = host;
    const int32_t length = host.GetLength();
    if (length == 0)
        return true;
    if (!IsAlpha(s[0]) && !IsDigit(s[0]))
        return false;
    for (int32_t i = 1; i < length; ++i)
        if (!IsAlpha(s[i]) && !IsDigit(s[i]) && s[i] != '-' && s[i] != '.')
            return false;
    return length < 2 || (s[length - 1] != '-' && s[length - 1] != '.');
}

} // namespace

QZURLRep::QZURLRep(const CQZString& text)
{
    Parse(text);
}

QZURLRep::QZURLRep(Type type, const CQZString& scheme, const CQZString& userInfo, const CQZString& host,
                   int32_t port, const CQZString& path, const CQZString& query, const CQZString& fragment)
    : m_type(type), m_scheme(scheme), m_userInfo(userInfo), m_host(host), m_port(port), m_path(path),
      m_query(query), m_fragment(fragment)
{
    Update();
}

bool QZURLRep::Parse(const CQZString& text)
{
    m_url = text;
    m_ulFlags = 0;
    m_scheme.Empty();
    m_userInfo.Empty();
    m_host.Empty();
    m_path.Empty();
    m_query.Empty();
    m_fragment.Empty();
    m_port = -1;
    m_pathOffset = 0;
    m_type = TypeOpaque;
    m_bBracketedHost = false;

    const char* s = m_url;
    const int32_t length = m_url.GetLength();
    int32_t i = 0;
    while (i < length && !IsOneOf(s[i], ":/?#"))
        ++i;
    if (i < length && s[i] == ':') {
        m_scheme = m_url.Left(i);
        ++i;
        if (!IsValidScheme(m_scheme))
            m_ulFlags |= kInvalidScheme;
        if (!ParseBody(i))
            m_ulFlags |= kParseFailed;
    } else if (i > 0 || i >= length || s[i] != '/') {
        m_type = TypeRelative;
        ParsePathQueryFragment(i, i);
    } else {
        ++i;
        if (i < length && s[i] == '/') {
            ++i;
            m_type = TypeAuthority;
            if (!ParseAuthority(i)) {
                m_ulFlags |= kParseFailed;
                return false;
            }
        } else {
            m_type = TypeAbsolutePath;
        }
        ParsePathQueryFragment(i, 0);
    }
    return (m_ulFlags & kParseFailed) == 0;
}

bool QZURLRep::ParseBody(int32_t& i)
{
    const char* s = m_url;
    const int32_t length = m_url.GetLength();
    if (i + 1 < length && s[i] == '/' && s[i + 1] == '/') {
        i += 2;
        m_type = TypeAuthority;
        if (!ParseAuthority(i))
            return false;
        ParsePathQueryFragment(i, 0);
    } else if (i < length && s[i] == '/') {
        ++i;
        m_type = TypeAbsolutePath;
        ParsePathQueryFragment(i, 0);
    } else {
        m_type = TypeOpaque;
        m_pathOffset = i;
        m_path = m_url.Mid(i);
        if (m_path.IsEmpty())
            m_ulFlags |= kEmptyOpaqueBody;
    }
    return true;
}

bool QZURLRep::ParseAuthority(int32_t& i)
{
    const char* s = m_url;
    const int32_t length = m_url.GetLength();

    for (int32_t j = i; j < length && s[j] != '/'; ++j) {
        if (s[j] == '@') {
            m_userInfo = m_url.Mid(i, j - i);
            i = j + 1;
            break;
        }
    }

    if (i < length && s[i] == '[') {
        m_bBracketedHost = true;
        const int32_t start = ++i;
        while (i < length && s[i] != ']')
            ++i;
        if (i >= length) {
            m_ulFlags |= kInvalidHost | kInvalidBracketedHost;
            return false;
        }
        m_host = m_url.Mid(start, i - start);
        ++i;
        if (!IsBracketable(m_host))
            m_ulFlags |= kInvalidHost | kInvalidBracketedHost;
    } else {
        const int32_t start = i;
        while (i < length && !IsOneOf(s[i], ":/?#"))
            ++i;
        m_host = m_url.Mid(start, i - start);
        if (!IsValidHost(m_host))
            m_ulFlags |= kInvalidHost;
    }

    if (i < length && s[i] == ':') {
        const int32_t start = ++i;
        while (i < length && !IsOneOf(s[i], "/?#"))
            ++i;
        const int32_t digits = i - start;
        if (digits > 0) {
            bool bValid = digits <= 10;
            uint64_t value = 0;
            for (int32_t j = start; bValid && j < i; ++j) {
                bValid = IsDigit(s[j]);
                value = value * 10 + static_cast<uint64_t>(s[j] - '0');
            }
            if (!bValid || static_cast<uint32_t>(value) != value || value >= 0x80000000u)
                m_ulFlags |= kInvalidPort;
            else
                m_port = static_cast<int32_t>(value);
        }
    }
    if (i < length && s[i] == '/')
        ++i;
    return true;
}

void QZURLRep::ParsePathQueryFragment(int32_t i, int32_t tokenLength)
{
    const char* s = m_url;
    const int32_t length = m_url.GetLength();
    m_pathOffset = i - tokenLength;
    while (i < length && s[i] != '?' && s[i] != '#')
        ++i;
    m_path = m_url.Mid(m_pathOffset, i - m_pathOffset);
    if (!QZEscapeUtil::IsValidEscapedPath(m_path))
        m_ulFlags |= kInvalidPath;
    if (i < length && s[i] == '?') {
        const int32_t start = ++i;
        while (i < length && s[i] != '#')
            ++i;
        m_query = m_url.Mid(start, i - start);
        if (!QZEscapeUtil::IsValidEscapedQuery(m_query))
            m_ulFlags |= kInvalidQuery;
    }
    if (i < length && s[i] == '#')
        m_fragment = m_url.Mid(i + 1);
}

bool QZURLRep::Update()
{
    CQZString text;
    if (!m_scheme.IsEmpty()) {
        text += m_scheme;
        text += ':';
    }
    m_bBracketedHost = IsBracketable(m_host);
    bool bAuthorityEmpty = true;
    if (m_type == TypeAuthority) {
        text += "//";
        CQZString authority;
        if (!m_userInfo.IsEmpty()) {
            authority += m_userInfo;
            authority += '@';
        }
        if (m_bBracketedHost) {
            authority += '[';
            authority += m_host;
            authority += ']';
        } else {
            authority += m_host;
        }
        if (m_port >= 0) {
            authority += ':';
            authority.AppendULONG(static_cast<uint32_t>(m_port));
        }
        bAuthorityEmpty = authority.IsEmpty();
        text += authority;
    }
    if (m_type == TypeOpaque) {
        text += m_path;
    } else {
        if (m_type == TypeAbsolutePath || (m_type == TypeAuthority && (!bAuthorityEmpty || !m_path.IsEmpty())))
            text += '/';
        text += m_path;
        if (!m_query.IsEmpty()) {
            text += '?';
            text += m_query;
        }
        if (!m_fragment.IsEmpty()) {
            text += '#';
            text += m_fragment;
        }
    }
    return Parse(text);
}

bool QZURLRep::Normalize()
{
    if (!m_path.IsEmpty() && m_type != TypeOpaque)
        m_path = QZPathUtil::NormalizeNetPath(m_path, true);
    return Update();
}
