/*
 * A capture binds a loopback UDP socket, runs ffmpeg to stream into it and parses the datagrams on
 * a second thread until ffmpeg has ended and the socket is empty. The SDP that ffmpeg wrote is
 * then read from a file, and the accessors pick their values out of that text. Results stay in a
 * process-wide map, so a repeated request with the same input and arguments runs no second ffmpeg.
 */
#include "tests/support/rtp_capture.h"
#include "tests/support/process_temporary_paths.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

// The value of the SDP's first "a=<attribute>:" line, behind its payload type.
std::string AttributeValue(const std::string& sdp, const std::string& attribute)
{
    std::istringstream lines(sdp);
    std::string line;
    const std::string prefix = "a=" + attribute + ":";
    while (std::getline(lines, line)) {
        // SDP lines end in CR LF and getline takes off only the LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind(prefix, 0) != 0)
            continue;
        // For "a=rtpmap:97 mpeg4-generic/44100/2" this returns "mpeg4-generic/44100/2".
        const size_t space = line.find(' ');
        return space == std::string::npos ? std::string() : line.substr(space + 1);
    }
    return {};
}

// Fills the packet only when it returns true; the length checks come before the reads they guard.
bool ParseRtp(const uint8_t* p, size_t size, RtpCapturedPacket& out)
{
    // RTCP (packet types 200 to 204) comes to the same port and is not kept.
    if (size < 12 || (p[0] >> 6) != 2 || (p[1] >= 200 && p[1] <= 204))
        return false;
    // The low four bits count the contributing sources of 4 bytes each: two of them make a header
    // of 20 bytes.
    const size_t csrcs = p[0] & 0x0F;
    size_t header = 12 + 4 * csrcs;
    if (p[0] & 0x10) {
        if (size < header + 4)
            return false;
        // The extension states its length in 32-bit words without its own first 4 bytes: a length
        // of 1 moves the payload from 12 to 20. A length past the datagram's end is caught by the
        // comparison with the end below.
        header += 4 + 4 * ((size_t(p[header + 2]) << 8) | p[header + 3]);
    }
    size_t end = size;
    // The last byte counts the padding, itself included; the limit keeps the subtraction from
    // wrapping below zero.
    if (p[0] & 0x20)
        end -= std::min<size_t>(p[size - 1], size);
    if (end < header)
        return false;
    out.marker = p[1] & 0x80;
    out.payloadType = p[1] & 0x7F;
    out.sequence = uint16_t((p[2] << 8) | p[3]);
    out.timestamp = (uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) | (uint32_t(p[6]) << 8) | p[7];
    out.payload.assign(p + header, p + end);
    return true;
}

RtpCapture Capture(const std::string& input, const std::string& extraArguments)
{
    RtpCapture capture;
    const int socketFd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is zero, so the kernel picks a free one and getsockname tells which.
    if (socketFd < 0 || ::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "no loopback UDP socket for the RTP capture";
        if (socketFd >= 0)
            ::close(socketFd);
        return capture;
    }
    const int port = ntohs(address.sin_port);
    const std::string folder = processTemporaryFolder("rtp_capture").string();
    const std::string sdpPath = folder + "/" + std::to_string(port) + ".sdp";

    // The datagrams are read while ffmpeg sends them, so that none overflow the socket.
    std::atomic<bool> sent{false};
    std::thread reader([&] {
        std::vector<uint8_t> datagram(65536);
        for (;;) {
            pollfd wait{socketFd, POLLIN, 0};
            // While ffmpeg runs, the wait ends every 50 ms to look at the flag. Afterwards a zero
            // wait takes what is still queued and the thread ends at the first empty poll.
            const int ready = ::poll(&wait, 1, sent ? 0 : 50);
            if (ready <= 0) {
                if (sent)
                    return;
                continue;
            }
            const ssize_t got = ::recv(socketFd, datagram.data(), datagram.size(), 0);
            RtpCapturedPacket packet;
            if (got > 0 && ParseRtp(datagram.data(), size_t(got), packet))
                capture.packets.push_back(std::move(packet));
        }
    });
    // RTCP is sent to the same port, so one socket takes everything and ParseRtp sorts it out.
    const std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + input + "' -vn -c:a copy " + extraArguments +
                                " -f rtp -sdp_file '" + sdpPath + "' 'rtp://127.0.0.1:" + std::to_string(port) +
                                "?rtcpport=" + std::to_string(port) + "'";
    const bool ran = std::system(command.c_str()) == 0;
    sent = true;
    // The reader alone touches the packets until this join; they may be read only after it.
    reader.join();
    ::close(socketFd);
    std::ifstream sdp(sdpPath);
    capture.sdp.assign(std::istreambuf_iterator<char>(sdp), std::istreambuf_iterator<char>());
    if (!ran || capture.packets.empty() || capture.sdp.empty())
        ADD_FAILURE() << "ffmpeg streamed no RTP from " << input;
    return capture;
}

} // namespace

std::string RtpCapture::FormatParameters() const
{
    return AttributeValue(sdp, "fmtp");
}

std::string RtpCapture::EncodingName() const
{
    const std::string map = AttributeValue(sdp, "rtpmap");
    return map.substr(0, map.find('/'));
}

uint32_t RtpCapture::ClockRate() const
{
    const std::string map = AttributeValue(sdp, "rtpmap");
    const size_t slash = map.find('/');
    // Reading stops at the next slash, so "mpeg4-generic/44100/2" gives 44100.
    return slash == std::string::npos ? 0 : uint32_t(std::strtoul(map.c_str() + slash + 1, nullptr, 10));
}

const RtpCapture& CaptureRtp(const std::string& input, const std::string& extraArguments)
{
    static std::mutex mutex;
    static std::map<std::string, RtpCapture> captures;
    // Held during the capture too, so a second caller with the same key waits for the result
    // instead of starting ffmpeg again.
    std::lock_guard lock(mutex);
    // The newline keeps the two parts distinct: "a" with "bc" and "ab" with "c" get different
    // keys.
    const std::string key = input + "\n" + extraArguments;
    auto found = captures.find(key);
    // A failed capture is kept as well, so its failure is reported by the first call only. Map
    // entries do not move, so returned references outlast later insertions.
    if (found == captures.end())
        found = captures.emplace(key, Capture(input, extraArguments)).first;
    return found->second;
}
