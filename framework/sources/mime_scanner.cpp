// The MIME input stream and tokenizer.
#include "framework/sources/mime_scanner.h"

#include <cctype>
#include <cstring>

namespace {

constexpr int kEndOfInput = -1;
constexpr int kLineFeed = '\n';
constexpr int kCarriageReturn = '\r';

bool IsBlank(int ch) { return ch == ' ' || ch == '\t'; }

bool IsLineEnd(int ch) { return ch == kLineFeed || ch == kCarriageReturn; }

bool EndsWord(int ch)
{
    return IsBlank(ch) || ch == '=' || ch == ':' || ch == ';' || ch == ',' || ch == '-' || ch == 0 ||
           std::iscntrl(static_cast<unsigned char>(ch));
}

} // namespace

MIMEInputStream::MIMEInputStream(const char* pBytes, uint32_t ulLength)
    : m_bytes(pBytes ? reinterpret_cast<const uint8_t*>(pBytes) : nullptr,
              pBytes ? reinterpret_cast<const uint8_t*>(pBytes) + ulLength : nullptr)
{
}

MIMEInputStream::MIMEInputStream(const std::string& text) : m_bytes(text.begin(), text.end()) {}

int MIMEInputStream::read()
{
    if (m_hasPushedBack) {
        m_hasPushedBack = false;
        return m_pushedBack;
    }
    if (m_position >= m_bytes.size() || m_bytes[m_position] == 0xFF)
        return kEndOfInput;
    return m_bytes[m_position++];
}

void MIMEInputStream::putBack(int ch)
{
    if (ch == kEndOfInput)
        return;
    m_pushedBack = ch;
    m_hasPushedBack = true;
}

MIMEScanner::MIMEScanner(MIMEInputStream& stream) : m_stream(stream) {}

void MIMEScanner::skipWS()
{
    int ch = m_stream.read();
    while (IsBlank(ch))
        ch = m_stream.read();
    m_stream.putBack(ch);
}

MIMEToken MIMEScanner::nextToken(const char* pszDelimiters)
{
    m_token.clear();
    skipWS();
    return pszDelimiters ? delimitedToken(pszDelimiters) : wordToken();
}

bool MIMEScanner::continuesFoldedLine(int lineEnd)
{
    const int next = m_stream.read();
    if (next == kEndOfInput)
        return false;
    if (IsBlank(next)) {
        skipWS();
        return true;
    }
    const int partner = lineEnd == kLineFeed ? kCarriageReturn : kLineFeed;
    if (next != partner) {
        m_stream.putBack(next);
        return false;
    }
    // A two-character line end folds only a token already begun: an empty token there is the
    // blank line that ends a header block.
    const int after = m_stream.read();
    if (after == kEndOfInput)
        return false;
    if (IsBlank(after) && !m_token.empty()) {
        skipWS();
        return true;
    }
    m_stream.putBack(after);
    return false;
}

MIMEToken MIMEScanner::delimitedToken(const char* pszDelimiters)
{
    const size_t ulSetLength = std::strlen(pszDelimiters) + 1;
    for (;;) {
        const int ch = m_stream.read();
        if (ch == kEndOfInput)
            return {m_token, kEndOfInput};
        if (ch != kLineFeed && std::memchr(pszDelimiters, ch, ulSetLength))
            return {m_token, ch};
        if (IsLineEnd(ch)) {
            if (!continuesFoldedLine(ch))
                return {m_token, kLineFeed};
            continue;
        }
        m_token.push_back(static_cast<char>(ch));
    }
}

MIMEToken MIMEScanner::wordToken()
{
    int ch = m_stream.read();
    if (ch == kEndOfInput)
        return {m_token, kEndOfInput};
    if (IsLineEnd(ch)) {
        const int partner = ch == kLineFeed ? kCarriageReturn : kLineFeed;
        const int next = m_stream.read();
        if (next != partner)
            m_stream.putBack(next);
        return {m_token, kLineFeed};
    }

    const bool bQuoted = ch == '"';
    if (bQuoted)
        ch = m_stream.read();
    for (;; ch = m_stream.read()) {
        if (ch == kEndOfInput)
            return {m_token, kEndOfInput};
        if (bQuoted && ch == '"') {
            const int after = m_stream.read();
            m_stream.putBack(after);
            return {m_token, after};
        }
        if (!bQuoted && EndsWord(ch)) {
            m_stream.putBack(ch);
            return {m_token, ch};
        }
        if (ch == '\\') {
            const int next = m_stream.read();
            if (next == '"') {
                m_token.push_back('"');
                continue;
            }
            m_stream.putBack(next);
        }
        m_token.push_back(static_cast<char>(ch));
    }
}
