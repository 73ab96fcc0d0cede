// The generic URL syntax: a URL text split into scheme, user info, host, port, path, query
// and fragment, with a flag for each part that does not follow the syntax, and rebuilt from
// its parts. Knows no scheme.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_string.h"

class QZURLRep {
public:
    enum Type : int32_t {
        TypeOpaque = 0,       // a scheme and ":" followed by anything but "/"
        TypeAuthority = 1,    // "//" after the scheme or at the start
        TypeAbsolutePath = 2, // one "/" after the scheme or at the start
        TypeRelative = 3,     // no scheme, not starting with "/"
    };

    static constexpr uint32_t kInvalidScheme = 0x01;
    static constexpr uint32_t kInvalidPort = 0x02;
    static constexpr uint32_t kInvalidPath = 0x04;
    static constexpr uint32_t kInvalidHost = 0x08;
    static constexpr uint32_t kInvalidBracketedHost = 0x10;
    static constexpr uint32_t kInvalidQuery = 0x20;
    static constexpr uint32_t kEmptyOpaqueBody = 0x40;
    static constexpr uint32_t kParseFailed = 0x1000;

    QZURLRep() = default;
    explicit QZURLRep(const CQZString& text);
    QZURLRep(Type type, const CQZString& scheme, const CQZString& userInfo, const CQZString& host, int32_t port,
             const CQZString& path, const CQZString& query, const CQZString& fragment);

    // True unless a "[" has no "]" (kParseFailed).
    bool Parse(const CQZString& text);
    // Rebuilds the text from the parts and parses it again.
    bool Update();
    // Normalises the path (types other than opaque) and rebuilds.
    bool Normalize();

    CQZString m_url;
    int32_t m_type = TypeOpaque;
    CQZString m_scheme;
    CQZString m_userInfo;
    CQZString m_host; // without the brackets of a bracketed host
    bool m_bBracketedHost = false;
    int32_t m_port = -1;
    CQZString m_path; // escaped as written, without the "/" after the authority
    int32_t m_pathOffset = 0;
    CQZString m_query;
    CQZString m_fragment;
    uint32_t m_ulFlags = 0;

private:
    bool ParseBody(int32_t& i);
    bool ParseAuthority(int32_t& i);
    void ParsePathQueryFragment(int32_t i, int32_t tokenLength);
};
