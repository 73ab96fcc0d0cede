// An HTTP/1.x message in memory: start-line data, protocol version, header fields as MIME
// headers and optional content, with its request and response kinds; each renders itself as
// message text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/sources/mime_header.h"

class HTTPMessage {
public:
    HTTPMessage() = default;
    virtual ~HTTPMessage() = default;
    HTTPMessage(const HTTPMessage&) = delete;
    HTTPMessage& operator=(const HTTPMessage&) = delete;

    virtual int32_t tag() const = 0;
    virtual const char* tagStr() const = 0;
    // Writes at most ulSize - 1 characters and a NUL; lLength is what was written.
    virtual void asString(char* pBuffer, int32_t& lLength, uint32_t ulSize) const = 0;

    // The message owns the header.
    void addHeader(std::unique_ptr<MIMEHeader> pHeader);
    // A header of that name with one value holding the text whole.
    void addHeader(const char* pszName, const char* pszValue);
    // Insertion order; null after the last. One iteration at a time per message.
    MIMEHeader* getFirstHeader();
    MIMEHeader* getNextHeader();
    // The first value of the first header of that name (ignoring case); empty when none.
    std::string getHeaderValue(const char* pszName) const;
    // The leading decimal number of that text; false (ulValue untouched) when it is empty.
    bool getHeaderValue(const char* pszName, uint32_t& ulValue) const;

    int32_t m_nMajor = 1;
    int32_t m_nMinor = 0;
    std::string m_content;

protected:
    // Header lines, the blank line and the content after the start line, cut to the buffer.
    void finishText(std::string& text, char* pBuffer, int32_t& lLength, uint32_t ulSize) const;

private:
    std::vector<std::unique_ptr<MIMEHeader>> m_headers;
    size_t m_nextHeaderPos = 0;
};

class HTTPRequestMessage : public HTTPMessage {
public:
    void asString(char* pBuffer, int32_t& lLength, uint32_t ulSize) const override;

    std::string m_url;
};

class HTTPGetMessage : public HTTPRequestMessage {
public:
    int32_t tag() const override { return 2; }
    const char* tagStr() const override { return "GET"; }
};

class HTTPPostMessage : public HTTPRequestMessage {
public:
    int32_t tag() const override { return 3; }
    const char* tagStr() const override { return "POST"; }
};

class HTTPHeadMessage : public HTTPRequestMessage {
public:
    int32_t tag() const override { return 4; }
    const char* tagStr() const override { return "HEAD"; }
};

class HTTPUnknownMessage : public HTTPRequestMessage {
public:
    int32_t tag() const override { return 0; }
    const char* tagStr() const override { return "UNKNOWN"; }
};

class HTTPResponseMessage : public HTTPMessage {
public:
    int32_t tag() const override { return 1; }
    const char* tagStr() const override { return ""; }
    void asString(char* pBuffer, int32_t& lLength, uint32_t ulSize) const override;
    virtual void setErrorCode(const std::string& code) { m_errorCode = code; }

    // The status code exactly as received ("401"), and the reason phrase.
    std::string m_errorCode;
    std::string m_errorMsg;
};
