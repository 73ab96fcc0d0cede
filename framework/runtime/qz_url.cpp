/*
 * Splits a URL text into two property sets, one for its parts and one for the options in its
 * query. CQZURL does the work once, while it is constructed: ConstructURL repairs the text, parses
 * it into m_rep, maps the scheme to a protocol and cleans up the escaping, then ParseBody stores
 * host, port, resource and path. A failure is kept in m_result, and properties stored before it
 * stay readable. The later getters read m_rep and the two sets without parsing again. The
 * QZURLUtil functions carry out the single steps and also work without a CQZURL.
 */
#include "framework/runtime/qz_url.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/url_escape_util.h"

namespace {

struct ProtocolRow {
    const char* pszScheme;
    uint32_t ulTableId;
    uint16_t usDefaultPort;
};

// Searched from the top without regard to case. Several schemes can share a table id or, through
// ProtocolFromTableId, a protocol: rtsp, rtspt and rtspu have ids 3, 4 and 5 but one protocol.
// Port 0 means there is no default port.
constexpr ProtocolRow kProtocols[] = {
    {"http", 1, 80},    {"chttp", 1, 80},       {"qjm", 2, 7070}, {"rtsp", 3, 554},
    {"rtspt", 4, 554},  {"rtspu", 5, 554},      {"mms", 6, 554},  {"vortane-sdp", 10, 554},
    {"https", 9, 443},  {"file", 7, 0},         {"fd", 7, 0},     {"prod", 11, 0},
};

// Answers null when there is no factory or it fails; otherwise the caller owns the reference.
IQZValues* NewValues(IQZCommonClassFactory* pFactory)
{
    IQZValues* pValues = nullptr;
    if (!pFactory || QZ_FAILED(pFactory->CreateInstance(IID_IQZValues, reinterpret_cast<void**>(&pValues))))
        return nullptr;
    return pValues;
}

// Reads a decimal integer as atoi does (leading blanks and a sign), without overflow.
int64_t ReadInteger(const char* s)
{
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v')
        ++s;
    bool bNegative = false;
    if (*s == '+' || *s == '-')
        bNegative = *s++ == '-';
    int64_t value = 0;
    // Digits past the limit are still consumed but no longer added. The value is below 2^40 before
    // each multiplication, so it stays far inside 64 bits.
    for (; *s >= '0' && *s <= '9'; ++s)
        if (value < (int64_t{1} << 40))
            value = value * 10 + (*s - '0');
    return bNegative ? -value : value;
}

// An empty text also answers true, so ParseOptions stores an unquoted empty value as the number 0.
bool IsAllDigits(const CQZString& text)
{
    const char* s = text;
    for (int32_t i = 0; i < text.GetLength(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

bool IsTimeOption(const char* pszName)
{
    return strcasecmp(pszName, "Start") == 0 || strcasecmp(pszName, "End") == 0 ||
           strcasecmp(pszName, "Delay") == 0 || strcasecmp(pszName, "Duration") == 0;
}

// The text of a buffer property holding a text and its NUL.
bool GetText(IQZValues* pValues, const char* pszName, CQZString& text)
{
    IQZBuffer* pBuffer = nullptr;
    if (!pValues || QZ_FAILED(pValues->GetPropertyBuffer(pszName, pBuffer)) || !pBuffer)
        return false;
    uint8_t* pData = nullptr;
    uint32_t ulLength = 0;
    pBuffer->Get(pData, ulLength);
    // The bytes belong to the buffer, so the text is built before the buffer is released. On the
    // failure path above, text keeps its old value.
    text = CQZString(reinterpret_cast<const char*>(pData), static_cast<int32_t>(ulLength));
    pBuffer->Release();
    return true;
}

// The copy comes from new[], so whoever receives it must free it with delete[].
char* CopyText(const char* pszText)
{
    const size_t length = std::strlen(pszText);
    auto* pCopy = new char[length + 1];
    std::memcpy(pCopy, pszText, length + 1);
    return pCopy;
}

} // namespace

// Reads days:hours:minutes:seconds.tenth, where leading parts may be missing, and answers tenths
// of a second. "1:30.5" gives (60 + 30) * 10 + 5 = 905. Null, more than three colons, or a letter
// after the dot gives 0, which callers cannot tell from a real time of zero.
uint32_t TimeParse(const char* pszTime)
{
    if (!pszTime)
        return 0;
    int32_t colons = 0;
    const char* pLastColon = nullptr;
    for (const char* p = pszTime; *p; ++p) {
        if (*p == ':') {
            ++colons;
            pLastColon = p;
        }
    }
    if (colons > 3)
        return 0;

    // Fields fill from the left, so their meaning depends on the number of colons. "2:0:5" fills 2
    // and 0, read as hours and minutes, and gives 7205 seconds, or 72050 tenths.
    int64_t fields[3] = {0, 0, 0};
    const char* p = pszTime;
    for (int32_t n = 0; n < colons; ++n) {
        fields[n] = ReadInteger(p);
        // The colons were counted above, so strchr finds one on each pass.
        p = std::strchr(p, ':') + 1;
    }
    int64_t days = 0;
    int64_t hours = 0;
    int64_t minutes = 0;
    if (colons == 1) {
        minutes = fields[0];
    } else if (colons == 2) {
        hours = fields[0];
        minutes = fields[1];
    } else if (colons == 3) {
        days = fields[0];
        hours = fields[1];
        minutes = fields[2];
    }
    const char* pSeconds = pLastColon ? pLastColon + 1 : pszTime;
    // Unsigned arithmetic: absurd inputs wrap instead of overflowing.
    uint64_t total = ((static_cast<uint64_t>(days) * 24 + static_cast<uint64_t>(hours)) * 60 +
                      static_cast<uint64_t>(minutes)) * 60;
    total = (total + static_cast<uint64_t>(ReadInteger(pSeconds))) * 10;
    // Only the first digit after the dot counts and nothing is rounded: "1.59" gives 15. A dot at
    // the very end adds 0.
    if (const char* pDot = std::strchr(pSeconds, '.')) {
        for (const char* q = pDot + 1; *q; ++q)
            if (std::isalpha(static_cast<unsigned char>(*q)))
                return 0;
        const char tenths[2] = {pDot[1], '\0'};
        total += static_cast<uint64_t>(ReadInteger(tenths));
    }
    return static_cast<uint32_t>(total);
}

namespace QZURLUtil {

// An unknown or null scheme gives id 0, which maps to QZ_PROTOCOL_NONE, and port 0.
ProtocolInfo GetProtocolInfo(const char* pszScheme)
{
    if (pszScheme)
        for (const ProtocolRow& row : kProtocols)
            if (strcasecmp(pszScheme, row.pszScheme) == 0)
                return {row.ulTableId, row.usDefaultPort};
    return {0, 0};
}

uint16_t ProtocolFromTableId(uint32_t ulTableId)
{
    switch (ulTableId) {
    case 1:
    case 9:
        return QZ_PROTOCOL_HTTP;
    case 2:
        return QZ_PROTOCOL_QJM;
    case 3:
    case 4:
    case 5:
        return QZ_PROTOCOL_RTSP;
    case 6:
        return QZ_PROTOCOL_MMS;
    case 7:
        return QZ_PROTOCOL_FILE;
    case 10:
        return QZ_PROTOCOL_SDP;
    case 11:
        return QZ_PROTOCOL_PROD;
    default:
        return QZ_PROTOCOL_NONE;
    }
}

// Rewrites a "$time" suffix as a start option: "a.rm$1:30" becomes "a.rm?start=1:30". A dollar
// sign whose following text parses to 0 is taken as part of the name and the search goes on, so
// "$0" stays as it is.
void DoDollarFixup(CQZString& url)
{
    const char* s = url;
    for (const char* pDollar = std::strchr(s, '$'); pDollar; pDollar = std::strchr(pDollar + 1, '$')) {
        if (TimeParse(pDollar + 1) == 0)
            continue;
        const CQZString before = url.Left(static_cast<int32_t>(pDollar - s));
        // After an existing query the start time joins it as one more option.
        const char* pszJoin = before.Find('?') >= 0 ? "&start=" : "?start=";
        // s and pDollar point into the old text, so the function returns right after replacing it.
        url = before + pszJoin + CQZString(pDollar + 1);
        return;
    }
}

// Brings a file URL into one form: authority type, no remote host, no fragment, and an escaped
// path with forward slashes. A representation that failed to parse is left untouched.
void DoFileURLFixup(QZURLRep& rep)
{
    if (rep.m_ulFlags & QZURLRep::kParseFailed)
        return;
    if (rep.m_type == QZURLRep::TypeAuthority) {
        if (!rep.m_host.IsEmpty() && std::strcmp(rep.m_host, "localhost") != 0) {
            const int32_t afterScheme = rep.m_scheme.GetLength() + 3;
            rep.Parse(rep.m_scheme + ":///" + rep.m_url.Mid(afterScheme));
        }
    } else {
        rep.m_type = QZURLRep::TypeAuthority;
        rep.Update();
    }

    // This refers to the live m_url, so the query and path must be cut out before the final Update
    // rebuilds it. Only '?' is searched for, so a '#' in the text stays with the path or query.
    const CQZString& text = rep.m_url;
    const int32_t question = text.Find('?');
    CQZString query;
    int32_t pathEnd = text.GetLength();
    if (question >= 0) {
        query = text.Mid(question + 1);
        if (!QZEscapeUtil::IsValidEscapedQuery(query))
            query = QZEscapeUtil::EscapeQuery(query);
        pathEnd = question;
    }
    rep.m_fragment.Empty();
    rep.m_query = query;

    // A '?' ahead of the path offset would make the length negative; the clamp yields an empty
    // path instead.
    const int32_t pathStart = rep.m_pathOffset < pathEnd ? rep.m_pathOffset : pathEnd;
    CQZString path = text.Mid(pathStart, pathEnd - pathStart);
    if (!path.IsEmpty()) {
        // Unescaping first lets the slash replacement, the normalizing and the final escaping work
        // on plain text. A path that is not validly escaped is taken as plain already.
        if (QZEscapeUtil::IsValidEscapedPath(path))
            path = QZEscapeUtil::UnEscape(path);
        path.FindAndReplace("\\", "/", 1);
        path = QZPathUtil::NormalizeNetPath(path, true);
        path = QZEscapeUtil::EscapePath(path, false, true);
    }
    rep.m_path = path;
    rep.Update();
}

// Gets the factory from pObject and parses the query with it. An empty query is a failure and
// leaves pOptions null.
QZRESULT GetOptions(IUnknown* pObject, const QZURLRep& rep, IQZValues*& pOptions)
{
    pOptions = nullptr;
    if (rep.m_query.IsEmpty())
        return QZR_FAIL;
    IQZCommonClassFactory* pFactory = nullptr;
    if (!pObject ||
        QZ_FAILED(pObject->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&pFactory))))
        return QZR_UNEXPECTED;
    const QZRESULT res = ParseOptions(rep.m_query, pFactory, pOptions);
    pFactory->Release();
    return res;
}

// Turns "name=value&name=value" into properties. A field without '=' stops the parse with
// QZR_FAIL, but pOptions then still holds the options set so far, and the caller must release it.
QZRESULT ParseOptions(const CQZString& query, IQZCommonClassFactory* pFactory, IQZValues*& pOptions)
{
    pOptions = nullptr;
    if (!pFactory)
        return QZR_UNEXPECTED;
    QZRESULT res = pFactory->CreateInstance(IID_IQZValues, reinterpret_cast<void**>(&pOptions));
    if (QZ_FAILED(res))
        return res;
    const uint32_t fields = query.CountFields('&');
    uint64_t state = 0;
    for (uint32_t n = 1; n <= fields; ++n) {
        const CQZString field = query.GetNthField('&', n, state);
        const int32_t equals = field.Find('=');
        if (equals < 0)
            return QZR_FAIL;
        CQZString name = field.Left(equals);
        CQZString value = field.Mid(equals + 1);
        // Blanks are trimmed before unescaping, so an escaped blank at either end of an unquoted
        // value survives.
        name.TrimRight();
        name.TrimLeft();
        value.TrimRight();
        value.TrimLeft();
        name = QZEscapeUtil::UnEscape(name);
        value = QZEscapeUtil::UnEscape(value);
        bool bQuoted = false;
        const char* v = value;
        // Checked after unescaping, so escaped quotes count too. Quotes keep a number as text: x=5
        // is stored as a number, x="5" as a string.
        if (value.GetLength() >= 2 && v[0] == '"' && v[value.GetLength() - 1] == '"') {
            value = value.Mid(1, value.GetLength() - 2);
            value.TrimRight();
            value.TrimLeft();
            bQuoted = true;
        }
        // TimeParse answers tenths of a second, so times 100 gives milliseconds: start=1:30 is
        // stored as 900 * 100 = 90000.
        if (IsTimeOption(name))
            res = pOptions->SetPropertyULONG32(name, TimeParse(value) * 100);
        else if (!bQuoted && IsAllDigits(value))
            res = pOptions->SetPropertyULONG32(name, static_cast<uint32_t>(std::strtoull(value, nullptr, 10)));
        else
            res = SetCStringPropertyCCF(pOptions, name, value, pFactory, true);
        if (QZ_FAILED(res))
            return res;
    }
    return res;
}

// Cuts the password and the colon before it out of the original text and leaves the rest as it
// was. Text without an authority, user info or colon comes back unchanged.
CQZString RemovePassword(const char* pszURL)
{
    CQZString text(pszURL ? pszURL : "");
    const QZURLRep rep(text);
    if (rep.m_type != QZURLRep::TypeAuthority || rep.m_userInfo.IsEmpty())
        return text;
    const int32_t colon = rep.m_userInfo.Find(':');
    if (colon < 0)
        return text;
    // The user info follows the scheme's ":" and the "//".
    const int32_t userStart = (rep.m_scheme.IsEmpty() ? 0 : rep.m_scheme.GetLength() + 1) + 2;
    const int32_t passwordStart = userStart + colon;
    const int32_t passwordEnd = userStart + rep.m_userInfo.GetLength();
    return text.Left(passwordStart) + text.Mid(passwordEnd);
}

} // namespace QZURLUtil

CQZURL::CQZURL(const char* pszURL, IUnknown* pContext) : m_passedURL(pszURL ? pszURL : ""), m_bHasText(pszURL != nullptr)
{
    if (pContext)
        pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pFactory));
    ConstructURL();
}

// Shares the factory, with a reference of its own for the destructor to release, but parses the
// text again. The copy therefore has separate property sets, and options added to the source
// through AddOption are not carried over.
CQZURL::CQZURL(const CQZURL& other)
    : m_passedURL(other.m_passedURL), m_bHasText(other.m_bHasText), m_pFactory(other.m_pFactory)
{
    if (m_pFactory)
        m_pFactory->AddRef();
    ConstructURL();
}

CQZURL::~CQZURL()
{
    if (m_pProperties)
        m_pProperties->Release();
    if (m_pOptions)
        m_pOptions->Release();
    if (m_pFactory)
        m_pFactory->Release();
}

QZRESULT CQZURL::SetText(const char* pszName, const char* pszValue)
{
    return SetCStringPropertyCCF(m_pProperties, pszName, pszValue, m_pFactory, true);
}

// Runs once per object. The early returns leave different states: without text or factory both
// sets stay null, while after a bad scheme they exist but are empty.
void CQZURL::ConstructURL()
{
    if (!m_bHasText) {
        m_result = QZR_INVALID_PATH;
        return;
    }
    if (!m_pFactory) {
        m_result = QZR_UNEXPECTED;
        return;
    }
    m_pProperties = NewValues(m_pFactory);
    m_pOptions = NewValues(m_pFactory);
    if (!m_pProperties || !m_pOptions) {
        m_result = QZR_UNEXPECTED;
        return;
    }

    CQZString text = m_passedURL;
    // Must come before Parse, so that the start time is parsed as part of the query.
    QZURLUtil::DoDollarFixup(text);
    m_rep.Parse(text);
    if ((m_rep.m_ulFlags & QZURLRep::kInvalidScheme) || m_rep.m_scheme.IsEmpty()) {
        m_result = QZR_INVALID_PROTOCOL;
        return;
    }

    // An unknown scheme is not an error: the protocol becomes QZ_PROTOCOL_NONE and ParseBody skips
    // user, host and port.
    const QZURLUtil::ProtocolInfo info = QZURLUtil::GetProtocolInfo(m_rep.m_scheme);
    m_usDefaultPort = info.usDefaultPort;
    m_usProtocol = QZURLUtil::ProtocolFromTableId(info.ulTableId);
    m_pProperties->SetPropertyULONG32("protocol", m_usProtocol);
    SetText("scheme", m_rep.m_scheme);

    if (m_usProtocol == QZ_PROTOCOL_FILE) {
        // The fixup also turns a file URL of another type into an authority one, so ParseBody
        // still runs for it below. Other opaque URLs get only protocol, scheme and url.
        QZURLUtil::DoFileURLFixup(m_rep);
        if (m_rep.m_path.IsEmpty()) {
            m_result = QZR_INVALID_URL_PATH;
            return;
        }
    } else {
        m_rep.Normalize();
        QZEscapeUtil::EnsureEscapedURL(m_rep);
    }
    SetText("url", m_rep.m_url);
    if (m_rep.m_type != QZURLRep::TypeOpaque)
        ParseBody();
}

// Needs both property sets and a finished m_rep, which ConstructURL ensures before calling it.
void CQZURL::ParseBody()
{
    const QZURLRep& rep = m_rep;
    if (!rep.m_fragment.IsEmpty())
        SetText("fragment", rep.m_fragment);

    if (m_usProtocol != QZ_PROTOCOL_NONE && m_usProtocol != QZ_PROTOCOL_FILE) {
        if (!rep.m_userInfo.IsEmpty()) {
            const int32_t colon = rep.m_userInfo.Find(':');
            const CQZString user = colon < 0 ? rep.m_userInfo : rep.m_userInfo.Left(colon);
            const CQZString password = colon < 0 ? CQZString() : rep.m_userInfo.Mid(colon + 1);
            if (!user.IsEmpty())
                SetText("username", user);
            if (!password.IsEmpty())
                SetText("password", password);
        }
        if (rep.m_type == QZURLRep::TypeAuthority) {
            // Only these three protocols insist on a host. Returning here leaves the resource and
            // path properties unset.
            if (rep.m_host.IsEmpty() && (m_usProtocol == QZ_PROTOCOL_HTTP || m_usProtocol == QZ_PROTOCOL_QJM ||
                                         m_usProtocol == QZ_PROTOCOL_RTSP)) {
                m_result = QZR_INVALID_URL_HOST;
                return;
            }
            if (!rep.m_host.IsEmpty())
                SetText("host", rep.m_host);
            // A port that does not fit 16 bits counts as none.
            const uint32_t port = rep.m_port > 0 && rep.m_port <= 0xFFFF ? static_cast<uint32_t>(rep.m_port) : 0;
            if (port != 0)
                m_pProperties->SetPropertyULONG32("port", port);
            else if (m_usDefaultPort != 0)
                m_pProperties->SetPropertyULONG32("port", m_usDefaultPort);
        }
    }

    bool bQueryIsOptions = true;
    if (!rep.m_query.IsEmpty()) {
        // The empty set is released because GetOptions overwrites the pointer without releasing
        // it. It starts by setting null, so no stale pointer remains if it fails, but m_pOptions
        // can be null from here on.
        m_pOptions->Release();
        const QZRESULT res = QZURLUtil::GetOptions(m_pFactory, rep, m_pOptions);
        if (res == QZR_OUTOFMEMORY)
            m_result = res;
        else if (QZ_FAILED(res))
            bQueryIsOptions = false;
    }

    // Nothing follows the host. RTSP still gets the three properties as empty strings; for other
    // protocols they stay absent.
    if (rep.m_path.IsEmpty() && rep.m_query.IsEmpty() && rep.m_fragment.IsEmpty()) {
        if (m_usProtocol == QZ_PROTOCOL_RTSP) {
            SetText("resource", "");
            SetText("fullpath", "");
            SetText("path", "");
        }
        return;
    }

    CQZString resource = rep.m_path;
    if (!rep.m_query.IsEmpty() && bQueryIsOptions) {
        resource += '?';
        resource += rep.m_query;
    }
    if (!rep.m_fragment.IsEmpty()) {
        resource += '#';
        resource += rep.m_fragment;
    }
    SetText("resource", resource);

    // A query or fragment without a path stands for the root.
    if (rep.m_path.IsEmpty()) {
        SetText("fullpath", "/");
        SetText("path", "/");
        return;
    }
    const CQZString fullPath = QZEscapeUtil::UnEscape(rep.m_path);
    if (strcasecmp(rep.m_scheme, "fd") != 0)
        SetText("fullpath", fullPath);
    const int32_t dot = fullPath.ReverseFind('.');
    // A dot at the very end gives no extension. The rest is lowercased, so "a.RM" gives "rm".
    if (dot >= 0 && dot + 1 < fullPath.GetLength()) {
        CQZString extension = fullPath.Mid(dot + 1);
        extension.MakeLower();
        SetText("extension", extension);
    }
    // The directory is taken from the escaped path and unescaped afterwards, so an escaped slash
    // is not mistaken for a separator.
    SetText("path", QZEscapeUtil::UnEscape(QZPathUtil::GetNetPathDirectory(rep.m_path)));
}

// The caller receives its own reference and must release it. Null means construction stopped
// before the sets were created.
IQZValues* CQZURL::GetProperties()
{
    if (m_pProperties)
        m_pProperties->AddRef();
    return m_pProperties;
}

IQZValues* CQZURL::GetOptions()
{
    if (m_pOptions)
        m_pOptions->AddRef();
    return m_pOptions;
}

// HTTP and MMS answer false here, although they have hosts and ports too.
bool CQZURL::IsNetworkProtocol() const
{
    return m_usProtocol == QZ_PROTOCOL_QJM || m_usProtocol == QZ_PROTOCOL_RTSP || m_usProtocol == QZ_PROTOCOL_SDP;
}

// Prefers the "altURL" option; otherwise builds an http URL from host, path, query and fragment
// for the QJM and RTSP protocols. bBuilt is 1 only in the second case. The caller owns the
// returned array.
char* CQZURL::GetAltURL(int32_t& bBuilt)
{
    bBuilt = 0;
    if (QZ_FAILED(m_result))
        return nullptr;
    CQZString alt;
    if (GetText(m_pOptions, "altURL", alt))
        return CopyText(alt);
    if (!m_rep.m_host.IsEmpty() && (m_usProtocol == QZ_PROTOCOL_QJM || m_usProtocol == QZ_PROTOCOL_RTSP)) {
        bBuilt = 1;
        // The port is passed as -1 because the original one belongs to the other protocol.
        const QZURLRep built(QZURLRep::TypeAuthority, "http", "", m_rep.m_host, -1, m_rep.m_path, m_rep.m_query,
                             m_rep.m_fragment);
        return CopyText(built.m_url);
    }
    return nullptr;
}

// Changes only the option set; the url and resource properties keep their text.
QZRESULT CQZURL::AddOption(const char* pszName, uint32_t ulValue)
{
    if (!m_pOptions || !pszName)
        return QZR_FAIL;
    CQZString name(pszName);
    name.TrimLeft();
    name.TrimRight();
    return m_pOptions->SetPropertyULONG32(name, ulValue);
}

// Parses pszURL in a temporary CQZURL and joins its properties again: root is scheme, host and
// port, and prefix adds the directory of the resource. A URL that failed later in parsing still
// answers QZR_OK with whatever parts were stored; only missing properties give QZR_FAIL.
QZRESULT CQZURL::GeneratePrefixRootFragment(const char* pszURL, CQZString& prefix, CQZString& root,
                                            char** ppszFragment, IUnknown* pContext)
{
    CQZURL url(pszURL, pContext);
    IQZValues* pProperties = url.GetProperties();
    if (!pProperties)
        return QZR_FAIL;
    CQZString scheme;
    CQZString host;
    CQZString resource;
    CQZString fragment;
    uint32_t ulPort = 0;
    const bool bScheme = GetText(pProperties, "scheme", scheme);
    const bool bHost = GetText(pProperties, "host", host);
    prefix.Empty();
    if (bScheme) {
        prefix += scheme;
        prefix += "://";
    }
    if (bHost)
        prefix += host;
    if (QZ_SUCCEEDED(pProperties->GetPropertyULONG32("port", ulPort))) {
        // The port property is set only from 16-bit values, so five digits and the NUL fit. A
        // default port is written out as well.
        char port[10];
        std::snprintf(port, sizeof(port), "%d", static_cast<int>(ulPort));
        prefix += ':';
        prefix += port;
    }
    // Copied before the slash is added, so root has no trailing slash.
    root = prefix;
    if (bScheme || bHost)
        prefix += '/';
    if (GetText(pProperties, "resource", resource)) {
        const int32_t question = resource.Find('?');
        // The query is dropped first, so a slash inside an option value cannot be taken for the
        // end of the directory.
        const CQZString head = question < 0 ? resource : resource.Left(question);
        const char* h = head;
        for (int32_t i = head.GetLength() - 1; i >= 1; --i) {
            if (h[i] == '/' || h[i] == '\\') {
                prefix += head.Left(i + 1);
                break;
            }
        }
    }
    // Without a fragment *ppszFragment is not written, so the caller must set it beforehand. A
    // returned text must be freed with delete[].
    if (ppszFragment && GetText(pProperties, "fragment", fragment))
        *ppszFragment = CopyText(fragment);
    pProperties->Release();
    return QZR_OK;
}
