// The MIME input stream and tokenizer.
#include "framework/sources/mime_scanner.h"

#include <cctype>
#include <cstring>

namespace {

constexpr int kMimeEndOfInput = -1;
constexpr int kMimeLineFeed = '\n';
constexpr int kMimeCarriageReturn = '\r';

bool IsMimeBlank(int ch) { return ch == ' ' || ch == '\t'; }

bool IsMimeLineEnd(int ch) { return ch == kMimeLineFeed || ch == kMimeCarriageReturn; }

bool EndsMimeWord(int ch)
{
    return IsMimeBlank(ch) || ch == '=' || ch == ':' || ch == ';' || ch == ',' || ch == '-' || ch == 0 ||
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
        return kMimeEndOfInput;
    return m_bytes[m_position++];
}

void MIMEInputStream::putBack(int ch)
{
    if (ch == kMimeEndOfInput)
        return;
    m_pushedBack = ch;
    m_hasPushedBack = true;
}

MIMEScanner::MIMEScanner(MIMEInputStream& stream) : m_stream(stream) {}

void MIMEScanner::skipWS()
{
    int ch = m_stream.read();
    while (IsMimeBlank(ch))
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
    if (next == kMimeEndOfInput)
        return false;
    if (IsMimeBlank(next)) {
        skipWS();
        return true;
    }
    const int partner = lineEnd == kMimeLineFeed ? kMimeCarriageReturn : kMimeLineFeed;
    if (next != partner) {
        m_stream.putBack(next);
        return false;
    }
    // A two-character line end folds only a token already begun: an empty token there is the
    // blank line that ends a header block.
    const int after = m_stream.read();
    if (after == kMimeEndOfInput)
        return false;
    if (IsMimeBlank(after) && !m_token.empty()) {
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
        if (ch == kMimeEndOfInput)
            return {m_token, kMimeEndOfInput};
        if (ch != kMimeLineFeed && std::memchr(pszDelimiters, ch, ulSetLength))
            return {m_token, ch};
        if (IsMimeLineEnd(ch)) {
            if (!continuesFoldedLine(ch))
                return {m_token, kMimeLineFeed};
            continue;
        }
        m_token.push_back(static_cast<char>(ch));
    }
}

MIMEToken MIMEScanner::wordToken()
{
    int ch = m_stream.read();
    if (ch == kMimeEndOfInput)
        return {m_token, kMimeEndOfInput};
    if (IsMimeLineEnd(ch)) {
        const int partner = ch == kMimeLineFeed ? kMimeCarriageReturn : kMimeLineFeed;
        const int next = m_stream.read();
        if (next != partner)
            m_stream.putBack(next);
        return {m_token, kMimeLineFeed};
    }

    const bool bQuoted = ch == '"';
    if (bQuoted)
        ch = m_stream.read();
    for (;; ch = m_stream.read()) {
        if (ch == kMimeEndOfInput)
            return {m_token, kMimeEndOfInput};
        if (bQuoted && ch == '"') {
            const int after = m_stream.read();
            m_stream.putBack(after);
            return {m_token, after};
        }
        if (!bQuoted && EndsMimeWord(ch)) {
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
