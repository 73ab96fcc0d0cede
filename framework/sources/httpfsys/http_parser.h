// Turns the bytes at the start of an HTTP message into an HTTPMessage: finds the end of the
// header block, splits it into lines and parses the start line and each header field.
// Challenges ("WWW-Authenticate") become HTTPAuthentication values; "Location" stays whole.
//
// A caller that gets no message yet calls again with the same bytes and more after them; the
// scan then resumes after the lines it has already read. A header block may take at most
// kMaxHTTPHeaderBlock bytes: past that, parse gives no message and lastResult() QZR_FAIL.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/runtime/unknown.h"
#include "framework/sources/httpfsys/http_message.h"

inline constexpr uint32_t kMaxHTTPHeaderBlock = 65536;

class HTTPParser {
public:
    // The context makes the property sets of challenges; the parser keeps a reference.
    explicit HTTPParser(IUnknown* pContext);
    virtual ~HTTPParser();
    HTTPParser(const HTTPParser&) = delete;
    HTTPParser& operator=(const HTTPParser&) = delete;

    // ulLength in: bytes available; out: bytes of the header block (the body starts there),
    // or 0 when more bytes are needed. A request line without a protocol version comes back
    // before its block is complete, with ulLength unchanged.
    virtual std::unique_ptr<HTTPMessage> parse(const char* pBytes, uint32_t& ulLength);
    // QZR_OK, or QZR_FAIL when the last parse met a header block over the bound.
    QZRESULT lastResult() const { return m_lastResult; }

    static bool parseProtocolVersion(const std::string& text, int32_t& nMajor, int32_t& nMinor);

protected:
    virtual std::unique_ptr<HTTPMessage> parseResponse();
    virtual std::unique_ptr<HTTPMessage> parseRequest();

private:
    uint32_t scanMessageHeader(const char* pBytes, uint32_t ulLength);
    bool continuesLastScan(const char* pBytes, uint32_t ulLength) const;
    void forgetScan();
    std::unique_ptr<HTTPResponseMessage> parseResponseLine(const std::string& line);
    std::unique_ptr<HTTPRequestMessage> parseRequestLine(const std::string& line);
    std::unique_ptr<MIMEHeader> parseHeader(const std::string& line);
    void defaultParseHeaderValues(const std::string& text, MIMEHeader& header);
    void parseHeaderValue(const std::string& element, MIMEHeader& header);
    void parseWWWAuthenticateHeaderValues(const std::string& text, MIMEHeader& header);

    IUnknown* m_pContext = nullptr;
    // The non-blank lines of the header block read so far, folded lines joined.
    std::vector<std::string> m_lines;
    // The line still open at the end of the input (non-blank text only).
    std::string m_openLine;
    QZRESULT m_lastResult = QZR_OK;
    // Where the last scan stopped: the start of the line it could not finish, the white space
    // skipped before the first line, and the first and last bytes before that point, by
    // which a call with the same bytes extended is told from a new message.
    uint32_t m_ulResumeAt = 0;
    uint32_t m_ulSkipped = 0;
    bool m_bLFCRLineEnds = false;
    std::string m_scanHead;
    std::string m_scanTail;
};
