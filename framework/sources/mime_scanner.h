// Reading MIME-style header text (HTTP request and status lines and header lines): an input
// stream over a private copy of the bytes with one character of push-back, and a scanner that
// cuts it into tokens, either by a delimiter set (joining folded lines) or as words and
// quoted strings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MIMEInputStream {
public:
    MIMEInputStream(const char* pBytes, uint32_t ulLength);
    explicit MIMEInputStream(const std::string& text);

    // The pushed-back character first, else the next byte; -1 at the end of input or at a
    // 0xFF byte (the position then stays).
    int read();
    // Pushes one character back (-1 is not pushed).
    void putBack(int ch);

private:
    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
    int m_pushedBack = 0;
    bool m_hasPushedBack = false;
};

struct MIMEToken {
    std::string text;
    // The delimiter that ended the token, 10 at a line end, -1 at the end of input; in word
    // mode the character after the word (left unread).
    int lastChar = -1;
};

class MIMEScanner {
public:
    // The stream is not owned and must outlive the scanner.
    explicit MIMEScanner(MIMEInputStream& stream);

    // Drops spaces and tabs.
    void skipWS();
    // With a delimiter set: the text up to a delimiter (consumed), a line end or the end of
    // input, folded lines joined. A zero byte is always a delimiter. With none: one word or
    // quoted string.
    MIMEToken nextToken(const char* pszDelimiters = nullptr);

private:
    MIMEToken delimitedToken(const char* pszDelimiters);
    MIMEToken wordToken();
    // After a line-end character: true when the line is folded (blanks skipped), false when
    // the token ends at the line end.
    bool continuesFoldedLine(int lineEnd);

    MIMEInputStream& m_stream;
    std::string m_token;
};
