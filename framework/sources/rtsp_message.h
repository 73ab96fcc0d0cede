// RTSP messages as the client engine reads them off its TCP connection: responses to its
// requests and the server's own requests, each with its headers and body, and the
// interleaved binary frames ("$", channel, length) that carry RTP and RTCP over the same
// connection. Every length is checked against what arrived and against fixed limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr size_t kMaxRTSPHeaderBytes = 64 * 1024;
inline constexpr size_t kMaxRTSPBodyBytes = 1024 * 1024;

struct QZRTSPMessage {
    // A response has a status; a request from the server has a method and a URI.
    bool isResponse = true;
    uint32_t status = 0;
    std::string reason;
    std::string method;
    std::string uri;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of the name (any case), or null.
    const std::string* Header(const char* pszName) const;
    // "CSeq" as a number, 0 when missing or not a number.
    uint32_t CSeq() const;
};

struct QZInterleavedFrame {
    uint8_t channel = 0;
    std::string data;
};

enum class QZRTSPRead { kNeedMore, kMessage, kFrame, kBad };

// Takes the bytes of the connection in the order they come and hands out what they hold.
class QZRTSPStreamReader {
public:
    void Append(const char* pData, size_t size) { m_buffer.append(pData, size); }
    // The next message or frame at the front of what arrived; kBad for a stream that can no
    // longer be read (after which the reader stays bad).
    QZRTSPRead Next(QZRTSPMessage& message, QZInterleavedFrame& frame);
    size_t Pending() const { return m_buffer.size() - m_offset; }

private:
    QZRTSPRead ParseMessage(QZRTSPMessage& message);
    std::string m_buffer;
    size_t m_offset = 0;
    bool m_bBad = false;
};

// The value of a parameter of a header value ("client_port=5000-5001;interleaved=0-1"):
// the text after "name=" up to the next ";", or empty.
std::string HeaderParameter(const std::string& value, const char* pszName);
// The "Session" header's identifier, without its ";timeout=" part.
std::string SessionId(const std::string& value);
