// Header storage, lookups and the text forms of HTTP messages.
#include "framework/sources/httpfsys/http_message.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

void HTTPMessage::addHeader(std::unique_ptr<MIMEHeader> pHeader)
{
    // A null header is ignored, which lets the parser hand over the result of a nameless header
    // line without testing it.
    if (pHeader)
        m_headers.push_back(std::move(pHeader));
}

void HTTPMessage::addHeader(const char* pszName, const char* pszValue)
{
    auto pHeader = std::make_unique<MIMEHeader>(pszName ? pszName : "");
    pHeader->addHeaderValue(pszValue ? pszValue : "");
    m_headers.push_back(std::move(pHeader));
}

MIMEHeader* HTTPMessage::getFirstHeader()
{
    m_nextHeaderPos = 0;
    return getNextHeader();
}

MIMEHeader* HTTPMessage::getNextHeader()
{
    // The position stays at the end, so further calls keep returning null until getFirstHeader
    // rewinds it.
    if (m_nextHeaderPos >= m_headers.size())
        return nullptr;
    return m_headers[m_nextHeaderPos++].get();
}

std::string HTTPMessage::getHeaderValue(const char* pszName) const
{
    for (const auto& pHeader : m_headers) {
        // The first header of that name decides, even if it has no value; later ones with the same
        // name are not consulted. pszName must not be null.
        if (strcasecmp(pHeader->name().c_str(), pszName) != 0)
            continue;
        MIMEHeaderValue* pValue = pHeader->getFirstHeaderValue();
        return pValue ? pValue->value() : std::string();
    }
    return {};
}

bool HTTPMessage::getHeaderValue(const char* pszName, uint32_t& ulValue) const
{
    const std::string text = getHeaderValue(pszName);
    if (text.empty())
        return false;
    // strtol stops at the first character that is no digit: "12abc" gives 12, and text without a
    // leading number gives 0, still with true.
    ulValue = static_cast<uint32_t>(std::strtol(text.c_str(), nullptr, 10));
    return true;
}

void HTTPMessage::finishText(std::string& text, char* pBuffer, int32_t& lLength, uint32_t ulSize) const
{
    for (const auto& pHeader : m_headers) {
        text += pHeader->name();
        text += ": ";
        pHeader->asString(text);
    }
    text += "\r\n";
    text += m_content;
    lLength = 0;
    if (!pBuffer || ulSize == 0)
        return;
    // One byte is kept for the NUL: with ulSize 10, nine characters are copied and the NUL goes to
    // index 9. lLength counts the characters without the NUL, and longer text is cut without an
    // error.
    const size_t ulCopied = std::min<size_t>(text.size(), ulSize - 1);
    std::memcpy(pBuffer, text.data(), ulCopied);
    pBuffer[ulCopied] = '\0';
    lLength = static_cast<int32_t>(ulCopied);
}

void HTTPRequestMessage::asString(char* pBuffer, int32_t& lLength, uint32_t ulSize) const
{
    std::string text = std::string(tagStr()) + " " + m_url + " HTTP/" + std::to_string(m_nMajor) + "." +
                       std::to_string(m_nMinor) + "\r\n";
    finishText(text, pBuffer, lLength, ulSize);
}

void HTTPResponseMessage::asString(char* pBuffer, int32_t& lLength, uint32_t ulSize) const
{
    // The status line is cut to fit a line of the reason phrase plus 64 characters.
    std::vector<char> line(m_errorMsg.size() + 64);
    // For "Found" the buffer has 5 + 64 = 69 bytes, and "HTTP/1.1 302 Found" with its line end
    // needs 20 of them.
    std::snprintf(line.data(), line.size(), "HTTP/%d.%d %s %s\r\n", m_nMajor, m_nMinor, m_errorCode.c_str(),
                  m_errorMsg.c_str());
    std::string text = line.data();
    finishText(text, pBuffer, lLength, ulSize);
}
