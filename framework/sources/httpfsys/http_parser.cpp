// The HTTP message parser.
#include "framework/sources/httpfsys/http_parser.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "framework/runtime/factory_conveniences.h"
#include "framework/sources/httpfsys/http_authentication.h"
#include "framework/sources/mime_scanner.h"

namespace {

// How many bytes at each end of the scanned prefix identify a continued scan.
constexpr size_t kHTTPScanMarkLength = 32;

bool IsHTTPBlank(char ch) { return ch == ' ' || ch == '\t'; }

bool IsHTTPLineEnd(char ch) { return ch == '\r' || ch == '\n'; }

// Empty text counts as white, so one test serves for a blank line, a missing token and the end of
// a list.
bool IsHTTPWhiteText(const std::string& text)
{
    for (const char ch : text)
        if (!std::isspace(static_cast<unsigned char>(ch)))
            return false;
    return true;
}

bool StartsWithNoCase(const std::string& text, const char* pszPrefix)
{
    // Text shorter than the prefix does not match, because the comparison meets its terminating
    // NUL first.
    return strncasecmp(text.c_str(), pszPrefix, std::strlen(pszPrefix)) == 0;
}

std::string WithoutTrailingBlanks(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// Challenge parameters: tokens ending at "=" or "," outside double quotes, a quoted string
// taken whole with its quotes.
class HTTPChallengeTokens {
public:
    explicit HTTPChallengeTokens(const std::string& text) : m_text(text) {}

    // The separator is consumed but not reported, so a caller can't tell a name from a value by
    // the token alone. The text realm="a, b=c", qop="auth" gives realm, "a, b=c", qop and "auth",
    // the quoted ones with their quotes. An empty result means the end of the text or two
    // separators in a row.
    std::string next()
    {
        while (m_position < m_text.size() && IsHTTPBlank(m_text[m_position]))
            ++m_position;
        std::string token;
        bool bQuoted = false;
        for (; m_position < m_text.size(); ++m_position) {
            const char ch = m_text[m_position];
            if (!bQuoted && (ch == '=' || ch == ',')) {
                ++m_position;
                break;
            }
            if (ch == '"')
                bQuoted = !bQuoted;
            token.push_back(ch);
        }
        return token;
    }

private:
    // Held by reference: the string given to the constructor must outlive this object.
    const std::string& m_text;
    size_t m_position = 0;
};

std::string WithoutQuotes(const std::string& token)
{
    // Takes what lies between the first and the last quote, so "Media" in quotes becomes Media and
    // text outside them is dropped. A token with no quote or just one comes back unchanged.
    const size_t first = token.find('"');
    const size_t last = token.rfind('"');
    if (first == std::string::npos || first == last)
        return token;
    return token.substr(first + 1, last - first - 1);
}

} // namespace

HTTPParser::HTTPParser(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
}

HTTPParser::~HTTPParser()
{
    if (m_pContext)
        m_pContext->Release();
}

// Setting m_ulResumeAt to 0 is what makes the next scan start afresh; m_lastResult is left alone,
// so that a failure can still be read after the scan is dropped.
void HTTPParser::forgetScan()
{
    m_lines.clear();
    m_openLine.clear();
    m_ulResumeAt = 0;
    m_ulSkipped = 0;
    m_bLFCRLineEnds = false;
    m_scanHead.clear();
    m_scanTail.clear();
}

bool HTTPParser::continuesLastScan(const char* pBytes, uint32_t ulLength) const
{
    // This length test also keeps the second comparison inside the input.
    if (m_ulResumeAt == 0 || ulLength < m_ulResumeAt)
        return false;
    // Only the two marks are compared, not everything between them, so a caller must leave the
    // bytes it has already passed unchanged. The buffer itself may move, since no pointer is kept.
    return std::memcmp(pBytes, m_scanHead.data(), m_scanHead.size()) == 0 &&
           std::memcmp(pBytes + m_ulResumeAt - m_scanTail.size(), m_scanTail.data(), m_scanTail.size()) == 0;
}

// Returns the length of the block, counting skipped leading white space and the blank line, or 0
// while its end has not been seen. The lines are left in m_lines and m_openLine for parse, which
// clears them once a block is complete.
uint32_t HTTPParser::scanMessageHeader(const char* pBytes, uint32_t ulLength)
{
    if (!continuesLastScan(pBytes, ulLength)) {
        forgetScan();
        while (m_ulSkipped < ulLength && (IsHTTPBlank(pBytes[m_ulSkipped]) || IsHTTPLineEnd(pBytes[m_ulSkipped])))
            ++m_ulSkipped;
        // Input of white space alone leaves no progress behind, so the next call skips it again
        // from the start.
        if (m_ulSkipped == ulLength) {
            m_ulSkipped = 0;
            return 0;
        }
        // While this is 0, which means the first line is unfinished and nothing was skipped before
        // it, each call scans from the first byte again.
        m_ulResumeAt = m_ulSkipped;
    }
    // The open line is read again from its start at m_ulResumeAt, so the text kept from the last
    // call must go.
    m_openLine.clear();

    uint32_t ulPos = m_ulResumeAt;
    std::string line;
    bool bLineStarted = false;
    while (ulPos < ulLength) {
        const char ch = pBytes[ulPos];
        // A byte 0xFF ends the scan as if the input stopped there. The lines before it are kept,
        // and the text in front of it becomes the open line.
        if (static_cast<unsigned char>(ch) == 0xFF)
            break;
        if (!IsHTTPLineEnd(ch)) {
            // Blanks are dropped only before the first other character of a line; those inside or
            // at its end are kept.
            if (bLineStarted || !IsHTTPBlank(ch)) {
                line.push_back(ch);
                bLineStarted = true;
            }
            ++ulPos;
            continue;
        }
        // A line end is CR, LF, CR LF or LF CR; the byte after it decides between a pair and a
        // fold, so a line end at the very end of the input waits for more.
        if (ulPos + 1 >= ulLength) {
            // A blank line's LF ends the block unless the lines so far ended in LF CR; a CR may
            // still have its LF to come.
            if (ch == '\n' && !m_bLFCRLineEnds && IsHTTPWhiteText(line))
                return ulPos + 1;
            break;
        }
        // Two equal characters are two line ends, not a pair: in "10\n\n" the first LF ends the
        // header line and the second one is the blank line.
        const char partner = ch == '\r' ? '\n' : '\r';
        const uint32_t ulEnd = ulPos + (pBytes[ulPos + 1] == partner ? 2 : 1);
        if (ch == '\n' && ulEnd == ulPos + 2)
            m_bLFCRLineEnds = true;
        if (IsHTTPWhiteText(line))
            return ulEnd;
        // The line is not stored yet, because the next byte may be a blank that folds another line
        // onto it. It becomes the open line and is scanned again on the next call.
        if (ulEnd >= ulLength)
            break;
        // A fold continues the same line without its line end and leading blanks and puts nothing
        // in their place: "X-Test: a" followed by " b" gives "X-Test: ab".
        if (IsHTTPBlank(pBytes[ulEnd])) {
            ulPos = ulEnd;
            while (ulPos < ulLength && IsHTTPBlank(pBytes[ulPos]))
                ++ulPos;
            continue;
        }
        m_lines.push_back(line);
        line.clear();
        bLineStarted = false;
        ulPos = ulEnd;
        // Moves only together with the push into m_lines. Otherwise a resumed scan would store a
        // line twice or lose the start of a folded one.
        m_ulResumeAt = ulPos;
    }
    if (!IsHTTPWhiteText(line))
        m_openLine = line;
    // Both marks lie before the resume point. If that is 17, head and tail are the same 17 bytes;
    // from 64 on they no longer overlap.
    const size_t ulMark = std::min<size_t>(kHTTPScanMarkLength, m_ulResumeAt);
    m_scanHead.assign(pBytes, ulMark);
    m_scanTail.assign(pBytes + m_ulResumeAt - ulMark, ulMark);
    return 0;
}

std::unique_ptr<HTTPMessage> HTTPParser::parse(const char* pBytes, uint32_t& ulLength)
{
    m_lastResult = QZR_OK;
    // A null pointer counts as no bytes, and the scan answers that with 0 before it reads
    // anything.
    const uint32_t ulAvailable = pBytes ? ulLength : 0;
    const uint32_t ulHeader = scanMessageHeader(pBytes, ulAvailable);
    // Covers a complete block that is too long as well as input that has reached the bound without
    // an end. Body bytes don't count once the end is found, and a block of exactly 65536 bytes
    // still passes.
    if (ulHeader > kMaxHTTPHeaderBlock || (ulHeader == 0 && ulAvailable >= kMaxHTTPHeaderBlock)) {
        m_lastResult = QZR_FAIL;
        forgetScan();
        ulLength = 0;
        return nullptr;
    }
    if (ulHeader > 0) {
        std::unique_ptr<HTTPMessage> pMessage;
        if (!m_lines.empty())
            pMessage = StartsWithNoCase(m_lines.front(), "HTTP/") ? parseResponse() : parseRequest();
        forgetScan();
        ulLength = pMessage ? ulHeader : 0;
        return pMessage;
    }
    // No end of the block yet: a simple request (no protocol version) needs none. Only its
    // request line decides, so that a header arriving in pieces is not parsed again each time.
    const std::string& first = m_lines.empty() ? m_openLine : m_lines.front();
    std::unique_ptr<HTTPRequestMessage> pLine = first.empty() ? nullptr : parseRequestLine(first);
    // parseRequestLine sets the major version to 0 when there is none, which marks a simple
    // request. With HTTP/1.0 or later the caller has to wait for the blank line.
    if (!pLine || pLine->m_nMajor >= 1) {
        ulLength = 0;
        return nullptr;
    }
    // A response still arriving is no request: its start line alone says "not complete yet".
    if (StartsWithNoCase(first, "HTTP/"))
        return pLine;
    // The open line joins the list just for this parse and is taken off again, since the next scan
    // will read it once more. The push may move the strings, so "first" must not be used after it.
    const size_t ulComplete = m_lines.size();
    if (!m_openLine.empty())
        m_lines.push_back(m_openLine);
    std::unique_ptr<HTTPMessage> pMessage = parseRequest();
    m_lines.resize(ulComplete);
    return pMessage;
}

// Needs at least one line in m_lines, as parseRequest does; parse checks this before calling
// either.
std::unique_ptr<HTTPMessage> HTTPParser::parseResponse()
{
    std::unique_ptr<HTTPMessage> pMessage = parseResponseLine(m_lines.front());
    for (size_t i = 1; i < m_lines.size(); ++i)
        pMessage->addHeader(parseHeader(m_lines[i]));
    return pMessage;
}

std::unique_ptr<HTTPMessage> HTTPParser::parseRequest()
{
    std::unique_ptr<HTTPMessage> pMessage = parseRequestLine(m_lines.front());
    // A missing version is 0, so this is reached only when the number was read as negative, as
    // parseProtocolVersion does for "HTTP/-1.0". Such a request comes back without its headers.
    if (pMessage->m_nMajor < 0)
        return pMessage;
    for (size_t i = 1; i < m_lines.size(); ++i)
        pMessage->addHeader(parseHeader(m_lines[i]));
    return pMessage;
}

std::unique_ptr<HTTPResponseMessage> HTTPParser::parseResponseLine(const std::string& line)
{
    auto pMessage = std::make_unique<HTTPResponseMessage>();
    MIMEInputStream stream(line);
    MIMEScanner scanner(stream);
    if (!parseProtocolVersion(scanner.nextToken().text, pMessage->m_nMajor, pMessage->m_nMinor))
        pMessage->m_nMajor = pMessage->m_nMinor = 0;
    pMessage->setErrorCode(scanner.nextToken().text);
    // Stored lines contain no line end, so this delimiter takes the rest of the line and a phrase
    // such as "Not Found" stays whole.
    pMessage->m_errorMsg = scanner.nextToken("\n").text;
    return pMessage;
}

std::unique_ptr<HTTPRequestMessage> HTTPParser::parseRequestLine(const std::string& line)
{
    MIMEInputStream stream(line);
    MIMEScanner scanner(stream);
    const std::string method = scanner.nextToken().text;
    std::unique_ptr<HTTPRequestMessage> pMessage;
    if (strcasecmp(method.c_str(), "GET") == 0)
        pMessage = std::make_unique<HTTPGetMessage>();
    else if (strcasecmp(method.c_str(), "HEAD") == 0)
        pMessage = std::make_unique<HTTPHeadMessage>();
    else if (strcasecmp(method.c_str(), "POST") == 0)
        pMessage = std::make_unique<HTTPPostMessage>();
    else
        pMessage = std::make_unique<HTTPUnknownMessage>();
    // Just white space ends the URL, so characters such as ";", "," and "=" remain part of it.
    pMessage->m_url = scanner.nextToken("\t \n").text;
    // A new message starts out as version 1.0 and a failed parse leaves that in place. It has to
    // be overwritten with 0, or parse would take a simple request for one that is still
    // incomplete.
    if (!parseProtocolVersion(scanner.nextToken().text, pMessage->m_nMajor, pMessage->m_nMinor))
        pMessage->m_nMajor = pMessage->m_nMinor = 0;
    return pMessage;
}

bool HTTPParser::parseProtocolVersion(const std::string& text, int32_t& nMajor, int32_t& nMinor)
{
    if (!StartsWithNoCase(text, "HTTP/"))
        return false;
    // There must be something between the slash and the point. In "HTTP/10.25" the point is at 7,
    // so the major version is the two characters from 5, "10", and the minor is 25; in "HTTP/.1"
    // it is at 5 and the text is refused. On failure both outputs stay untouched.
    const size_t point = text.find('.');
    if (point == std::string::npos || point < 6)
        return false;
    nMajor = static_cast<int32_t>(std::strtol(text.substr(5, point - 5).c_str(), nullptr, 10));
    nMinor = static_cast<int32_t>(std::strtol(text.c_str() + point + 1, nullptr, 10));
    return true;
}

std::unique_ptr<MIMEHeader> HTTPParser::parseHeader(const std::string& line)
{
    MIMEInputStream stream(line);
    MIMEScanner scanner(stream);
    const std::string name = scanner.nextToken(":").text;
    if (IsHTTPWhiteText(name))
        return nullptr;
    auto pHeader = std::make_unique<MIMEHeader>(name);
    const std::string value = scanner.nextToken("\n").text;
    // These two names bypass the default split, which would cut a URL or a challenge at its commas
    // and semicolons.
    if (strcasecmp(name.c_str(), "WWW-Authenticate") == 0)
        parseWWWAuthenticateHeaderValues(value, *pHeader);
    else if (strcasecmp(name.c_str(), "location") == 0)
        pHeader->addHeaderValue(value);
    else
        defaultParseHeaderValues(value, *pHeader);
    return pHeader;
}

void HTTPParser::defaultParseHeaderValues(const std::string& text, MIMEHeader& header)
{
    MIMEInputStream stream(text);
    MIMEScanner scanner(stream);
    for (;;) {
        const MIMEToken element = scanner.nextToken(",");
        // A blank element ends the list whatever follows it. A header with no text therefore keeps
        // its name but gets no value.
        if (IsHTTPWhiteText(element.text))
            return;
        parseHeaderValue(element.text, header);
        if (element.lastChar != ',')
            return;
    }
}

void HTTPParser::parseHeaderValue(const std::string& element, MIMEHeader& header)
{
    if (element.empty())
        return;
    MIMEInputStream stream(element);
    MIMEScanner scanner(stream);
    auto pValue = std::make_unique<MIMEHeaderValue>();
    // The leading item is stored as a parameter without a value. From "text/html; charset=UTF-8"
    // come "text/html" alone and then charset with UTF-8.
    const MIMEToken first = scanner.nextToken(";");
    pValue->addParameter(first.text);
    bool bMore = first.lastChar == ';';
    while (bMore) {
        const MIMEToken name = scanner.nextToken("=;");
        if (IsHTTPWhiteText(name.text))
            break;
        if (name.lastChar == '=') {
            const MIMEToken value = scanner.nextToken(";");
            pValue->addParameter(name.text, value.text);
            bMore = value.lastChar == ';';
        } else {
            pValue->addParameter(name.text);
            bMore = name.lastChar == ';';
        }
    }
    header.addHeaderValue(std::move(pValue));
}

void HTTPParser::parseWWWAuthenticateHeaderValues(const std::string& text, MIMEHeader& header)
{
    MIMEInputStream stream(text);
    MIMEScanner scanner(stream);
    const std::string scheme = scanner.nextToken(" ").text;
    const bool bDigest = strcasecmp(scheme.c_str(), "Digest") == 0;
    // Challenges of other schemes are kept as one plain text value, commas included, and don't
    // become an HTTPAuthentication.
    if (!bDigest && strcasecmp(scheme.c_str(), "Basic") != 0) {
        header.addHeaderValue(text);
        return;
    }
    IQZValues* pValues = nullptr;
    // Without a property set the header is still added to the message, but has no value.
    if (CreateValuesCCF(pValues, m_pContext) != QZR_OK || !pValues)
        return;
    pValues->SetPropertyULONG32("AuthType", bDigest ? 2 : 1);

    const std::string rest = scanner.nextToken("\n").text;
    HTTPChallengeTokens tokens(rest);
    for (std::string token = tokens.next(); !IsHTTPWhiteText(token); token = tokens.next()) {
        const std::string name = WithoutTrailingBlanks(token);
        const char* pszProperty = nullptr;
        if (strcasecmp(name.c_str(), "realm") == 0)
            pszProperty = "Realm";
        else if (bDigest && strcasecmp(name.c_str(), "nonce") == 0)
            pszProperty = "Nonce";
        else if (bDigest && strcasecmp(name.c_str(), "opaque") == 0)
            pszProperty = "Opaque";
        // Only the name is skipped. Its value arrives as the next token and is tried as a name in
        // turn: for qop="auth" both tokens are passed over, one per round.
        if (!pszProperty)
            continue;
        const std::string value = WithoutTrailingBlanks(tokens.next());
        // Digest values keep their quotes, while Basic ones lose them: realm="Media" is stored as
        // Media for Basic.
        SetCStringPropertyCCF(pValues, pszProperty, (bDigest ? value : WithoutQuotes(value)).c_str(), m_pContext);
    }
    header.addHeaderValue(std::make_unique<HTTPAuthentication>(pValues));
    // Gives up this method's own reference; the set lives on through the value just added to the
    // header.
    pValues->Release();
}
