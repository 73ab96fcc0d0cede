/*
 * Cuts a stream of RTSP bytes into messages and interleaved frames and reads values out of their
 * headers. Appended bytes gather in one buffer; Next looks at the byte at the read offset and
 * takes a binary frame or, through ParseMessage, a text message. The offset moves past an item
 * only when all of it has arrived, so a call that needs more can be repeated from the same place.
 * A broken message makes the reader bad for good, since the start of the next item is then
 * unknown.
 */
#include "framework/sources/rtsp_message.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>

#include "framework/runtime/big_endian.h"

namespace {

std::string Trim(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    // The cast matters: isspace is undefined for a negative char, which bytes above 127 can be.
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

// Nine digits at most keep the value within 32 bits (999999999), and a sign, a space or an empty
// text fails.
bool AllDigits(const std::string& text)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

// The result points into headers and holds only while that vector is left unchanged.
const std::string* QZRTSPMessage::Header(const char* pszName) const
{
    for (const auto& header : headers)
        if (strcasecmp(header.first.c_str(), pszName) == 0)
            return &header.second;
    return nullptr;
}

uint32_t QZRTSPMessage::CSeq() const
{
    const std::string* pValue = Header("CSeq");
    return pValue && AllDigits(*pValue) ? static_cast<uint32_t>(std::strtoul(pValue->c_str(), nullptr, 10)) : 0;
}

QZRTSPRead QZRTSPStreamReader::Next(QZRTSPMessage& message, QZInterleavedFrame& frame)
{
    if (m_bBad)
        return QZRTSPRead::kBad;
    // Forget what was handed out once it is most of the buffer.
    if (m_offset > 0 && m_offset * 2 >= m_buffer.size()) {
        // Erasing waits until half the buffer is used up, which saves moving bytes: of 100 bytes,
        // an offset of 40 moves nothing and an offset of 50 drops the first 50.
        m_buffer.erase(0, m_offset);
        m_offset = 0;
    }
    if (Pending() == 0)
        return QZRTSPRead::kNeedMore;
    if (m_buffer[m_offset] == '$') {
        if (Pending() < 4)
            return QZRTSPRead::kNeedMore;
        const auto* p = reinterpret_cast<const uint8_t*>(m_buffer.data() + m_offset);
        // The length is 16 bits, high byte first: after "$" and channel 1, the bytes 00 03
        // announce 3 bytes of data, so 7 must be pending.
        const size_t length = QZReadBE16(p + 2);
        if (Pending() < 4 + length)
            return QZRTSPRead::kNeedMore;
        frame.channel = p[1];
        frame.data.assign(m_buffer, m_offset + 4, length);
        m_offset += 4 + length;
        return QZRTSPRead::kFrame;
    }
    QZRTSPRead result = ParseMessage(message);
    if (result == QZRTSPRead::kBad)
        m_bBad = true;
    return result;
}

QZRTSPRead QZRTSPStreamReader::ParseMessage(QZRTSPMessage& message)
{
    size_t end = m_buffer.find("\r\n\r\n", m_offset);
    size_t separator = 4;
    // A blank line made of bare LFs also ends the head. The earlier of the two wins, so "\n\n"
    // inside a body does not disturb a head that ended before it.
    size_t bareEnd = m_buffer.find("\n\n", m_offset);
    if (bareEnd != std::string::npos && (end == std::string::npos || bareEnd < end)) {
        end = bareEnd;
        separator = 2;
    }
    if (end == std::string::npos)
        return Pending() > kMaxRTSPHeaderBytes ? QZRTSPRead::kBad : QZRTSPRead::kNeedMore;
    if (end - m_offset > kMaxRTSPHeaderBytes)
        return QZRTSPRead::kBad;

    // Filled apart from the caller's message, which stays untouched until the body is complete;
    // until then the head is parsed anew on each call.
    QZRTSPMessage parsed;
    std::vector<std::string> lines;
    size_t start = m_offset;
    while (start < end) {
        size_t lf = m_buffer.find('\n', start);
        // The last line has no LF before end, so it is cut at end.
        if (lf == std::string::npos || lf > end)
            lf = end;
        std::string line = m_buffer.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = lf + 1;
    }
    if (lines.empty())
        return QZRTSPRead::kBad;
    const std::string& first = lines[0];
    if (first.rfind("RTSP/", 0) == 0) {
        size_t space = first.find(' ');
        if (space == std::string::npos)
            return QZRTSPRead::kBad;
        size_t codeEnd = first.find(' ', space + 1);
        // In "RTSP/1.0 200 OK" the spaces are at 8 and 12, which leaves "200".
        std::string code = first.substr(space + 1, codeEnd == std::string::npos ? std::string::npos : codeEnd - space - 1);
        if (code.size() != 3 || !AllDigits(code))
            return QZRTSPRead::kBad;
        parsed.status = static_cast<uint32_t>(std::strtoul(code.c_str(), nullptr, 10));
        parsed.reason = codeEnd == std::string::npos ? "" : first.substr(codeEnd + 1);
    } else {
        size_t space = first.find(' ');
        size_t second = space == std::string::npos ? std::string::npos : first.find(' ', space + 1);
        if (space == 0 || second == std::string::npos || first.compare(second + 1, 5, "RTSP/") != 0)
            return QZRTSPRead::kBad;
        parsed.isResponse = false;
        parsed.method = first.substr(0, space);
        parsed.uri = first.substr(space + 1, second - space - 1);
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // A line that starts with a space or tab continues the header above it: "one" and " two"
        // become "one two".
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !parsed.headers.empty()) {
            parsed.headers.back().second += " " + Trim(line);
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            return QZRTSPRead::kBad;
        parsed.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    size_t bodyLength = 0;
    if (const std::string* pLength = parsed.Header("Content-Length")) {
        // Checked before the conversion because strtoul accepts "-5" and would return a huge
        // number.
        if (!AllDigits(*pLength))
            return QZRTSPRead::kBad;
        bodyLength = std::strtoul(pLength->c_str(), nullptr, 10);
        if (bodyLength > kMaxRTSPBodyBytes)
            return QZRTSPRead::kBad;
    }
    size_t bodyStart = end + separator;
    if (m_buffer.size() - bodyStart < bodyLength)
        return QZRTSPRead::kNeedMore;
    parsed.body.assign(m_buffer, bodyStart, bodyLength);
    m_offset = bodyStart + bodyLength;
    message = std::move(parsed);
    return QZRTSPRead::kMessage;
}

std::string HeaderParameter(const std::string& value, const char* pszName)
{
    // The "=" belongs to the key, so "mode" does not match a parameter called "model".
    const std::string key = std::string(pszName) + "=";
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find(';', start);
        std::string part = Trim(value.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (part.size() >= key.size() && strncasecmp(part.c_str(), key.c_str(), key.size()) == 0)
            return part.substr(key.size());
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

// Without a ";" the whole value is taken.
std::string SessionId(const std::string& value) { return Trim(value.substr(0, value.find(';'))); }
