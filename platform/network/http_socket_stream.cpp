/*
 * Gives a non-blocking socket reads and writes that wait up to a deadline: the transfer is tried
 * first, and poll is called only when the kernel has nothing to give or no room. The read side
 * depends on a mode that expectRequest or expectBody must set beforehand; it decides which time
 * limits hold and whether line ends are rewritten. Sending has a limit of its own. The two closing
 * methods end the traffic, but no call here closes the descriptor.
 */
#include "platform/network/http_socket_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <boost/asio/error.hpp>

namespace {

// One sendfile call moves at most this much, so that a large file does not starve the time checks.
constexpr std::size_t httpSendFileStep = 4 * 1024 * 1024;

// No deadline gives -1, for which poll waits without limit. A passed deadline gives 0, so poll
// only looks and returns. The upper bound, about 12 days in milliseconds, keeps the value within
// an int.
int httpPollTimeout(std::optional<HTTPSocketStream::Clock::time_point> deadline) {
    if (!deadline) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - HTTPSocketStream::Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
}

}  // namespace

// The receiving and sending calls ask for no waiting by a flag of their own, but sendfile has no
// such flag and relies on this mode.
HTTPSocketStream::HTTPSocketStream(int fd) : fd_(fd) {
    const int flags = ::fcntl(fd_, F_GETFL, 0);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

HTTPSocketStream::~HTTPSocketStream() = default;

// Must be called before each request, also on a kept-alive connection, as it clears what the last
// one left behind. The idle limit holds until the first byte; readSome then replaces it with the
// header limit.
void HTTPSocketStream::expectRequest(std::chrono::milliseconds idle, std::chrono::milliseconds header) {
    readDeadline_ = Clock::now() + idle;
    headerTimeout_ = header;
    perReadTimeout_ = std::chrono::milliseconds(0);
    awaitingRequest_ = true;
    requestStarted_ = false;
    timedOut_ = false;
    normalizingHead_ = true;
    headPrevious_ = 0;
    headLineLength_ = 0;
    headLines_ = 0;
    // Switches off the rate limit of an earlier body, which would otherwise cut into the wait for
    // the next request.
    bodyMinimumRate_ = 0;
}

// The fixed deadline gives way to one for each read, plus the rate limit if one is set. The count
// starts at zero here, so body bytes that came along with the head are not included.
void HTTPSocketStream::expectBody(std::chrono::milliseconds timeout, std::uint64_t minimumRate) {
    readDeadline_.reset();
    perReadTimeout_ = timeout;
    awaitingRequest_ = false;
    timedOut_ = false;
    normalizingHead_ = false;
    bodyStart_ = Clock::now();
    bodyReceived_ = 0;
    bodyMinimumRate_ = minimumRate;
}

// The deadline moves on as bytes arrive. With a timeout of 10 s and a minimum of 1000 bytes per
// second, 5000 received bytes put it 15 s after the start. A rate of zero means no such limit and
// also avoids the division.
std::optional<HTTPSocketStream::Clock::time_point> HTTPSocketStream::bodyRateDeadline() const {
    if (bodyMinimumRate_ == 0) return std::nullopt;
    const auto earned = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(bodyReceived_) / static_cast<double>(bodyMinimumRate_)));
    return bodyStart_ + perReadTimeout_ + earned;
}

// Turns a bare line feed into CR LF, so "a\nb\r\n" becomes "a\r\nb\r\n". The state lives in
// members, so a CR at the end of one read still pairs with the LF that opens the next. The output
// needs room for twice the input.
std::size_t HTTPSocketStream::normalizeHeadBytes(const char* in, std::size_t count, char* out) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Bytes after the end of the head can sit in the same buffer. They belong to the body and
        // must pass unchanged.
        if (!normalizingHead_) {
            out[written++] = in[i];
            continue;
        }
        const char c = in[i];
        if (c == '\n') {
            if (headPrevious_ != '\r') out[written++] = '\r';
            out[written++] = c;
            // An empty line after the request line ends the head.
            if (headLineLength_ == 0 && headLines_ > 0) normalizingHead_ = false;
            if (headLineLength_ > 0) ++headLines_;
            headLineLength_ = 0;
        } else {
            out[written++] = c;
            if (c != '\r') ++headLineLength_;
        }
        headPrevious_ = c;
    }
    return written;
}

// What recv gave (-1 for an error, errno set), normalised while in the head.
ssize_t HTTPSocketStream::receive(void* data, std::size_t size) {
    // Every byte of the head may grow to two; a read too small for that (Beast never asks for one)
    // passes as it stands.
    if (!normalizingHead_ || size < 2) return ::recv(fd_, data, size, MSG_DONTWAIT);
    // Only half the wanted size is read, so the result fits even if each byte is a bare line feed.
    std::vector<char> raw(size / 2);
    const ssize_t got = ::recv(fd_, raw.data(), raw.size(), MSG_DONTWAIT);
    if (got <= 0) return got;
    return static_cast<ssize_t>(normalizeHeadBytes(raw.data(), static_cast<std::size_t>(got), static_cast<char*>(data)));
}

bool HTTPSocketStream::waitFor(short events, std::optional<Clock::time_point> deadline) {
    for (;;) {
        pollfd watched{fd_, events, 0};
        const int ready = ::poll(&watched, 1, httpPollTimeout(deadline));
        // Ready also covers a hang-up or an error on the socket; the caller's next transfer call
        // brings that to light.
        if (ready > 0) return true;
        if (ready == 0) {
            // Poll may wake a little early; only a passed deadline counts as a time-out.
            if (deadline && Clock::now() < *deadline) continue;
            return false;
        }
        // After a signal the loop works out the remaining time anew, so interruptions do not
        // lengthen the wait.
        if (errno != EINTR) return false;
    }
}

std::size_t HTTPSocketStream::readSome(void* data, std::size_t size, boost::system::error_code& ec) {
    ec = {};
    std::optional<Clock::time_point> deadline = readDeadline_;
    if (perReadTimeout_.count() > 0) deadline = Clock::now() + perReadTimeout_;
    // The earlier of the two limits wins. It is fixed before the loop, so waking up without data
    // does not extend it.
    if (const auto rate = bodyRateDeadline(); rate && (!deadline || *rate < *deadline)) deadline = rate;
    for (;;) {
        const ssize_t got = receive(data, size);
        if (got > 0) {
            // Happens once per request. A peer that sends its head byte by byte cannot push the
            // header deadline further.
            if (awaitingRequest_ && !requestStarted_) {
                requestStarted_ = true;
                readDeadline_ = Clock::now() + headerTimeout_;
            }
            bodyReceived_ += static_cast<std::uint64_t>(got);
            return static_cast<std::size_t>(got);
        }
        if (got == 0) {
            ec = boost::asio::error::eof;
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            ec = boost::system::error_code(errno, boost::system::system_category());
            return 0;
        }
        if (!waitFor(POLLIN, deadline)) {
            timedOut_ = true;
            ec = boost::asio::error::timed_out;
            return 0;
        }
    }
}

// Counted from now at each call, so it limits one wait without progress and not the whole
// transfer. Zero or less means no limit.
std::optional<HTTPSocketStream::Clock::time_point> HTTPSocketStream::sendDeadline() const {
    if (sendTimeout_.count() <= 0) return std::nullopt;
    return Clock::now() + sendTimeout_;
}

// Both parts go out in one call where possible. Either may be empty, and with both empty the
// result is true without a call.
bool HTTPSocketStream::writeAll(const void* first, std::size_t firstCount, const void* second, std::size_t secondCount) {
    iovec parts[2] = {{const_cast<void*>(first), firstCount}, {const_cast<void*>(second), secondCount}};
    std::size_t index = parts[0].iov_len == 0 ? 1 : 0;
    while (index < 2 && parts[index].iov_len > 0) {
        msghdr message{};
        message.msg_iov = parts + index;
        message.msg_iovlen = (index == 0 && parts[1].iov_len > 0) ? 2 : 1;
        // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE, which by default
        // ends the process; here it becomes an ordinary error.
        const ssize_t sent = ::sendmsg(fd_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
            if (!waitFor(POLLOUT, sendDeadline())) return false;
            continue;
        }
        std::size_t done = static_cast<std::size_t>(sent);
        // A call may take only some of the bytes. With parts of 100 and 50 and 120 sent, the first
        // is used up and the second moves on by 20, leaving 30.
        while (index < 2 && done > 0) {
            const std::size_t used = std::min(done, parts[index].iov_len);
            parts[index].iov_base = static_cast<char*>(parts[index].iov_base) + used;
            parts[index].iov_len -= used;
            done -= used;
            if (parts[index].iov_len == 0) ++index;
        }
    }
    return true;
}

// The offset moves on with each step, so after a failure the caller can tell how far the file got.
// The descriptor's own position stays where it was, as sendfile works on the local copy.
bool HTTPSocketStream::sendFile(int fileFd, std::uint64_t& offset, std::uint64_t count, bool& fileEnded) {
    fileEnded = false;
    while (count > 0) {
        off_t position = static_cast<off_t>(offset);
        const ssize_t sent = ::sendfile(fd_, fileFd, &position, static_cast<std::size_t>(std::min<std::uint64_t>(count, httpSendFileStep)));
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
            if (!waitFor(POLLOUT, sendDeadline())) return false;
            continue;
        }
        if (sent == 0) {
            // Nothing sent although bytes were wanted means that the file is shorter than
            // promised. The flag tells this apart from a failure of the socket.
            fileEnded = true;
            return false;
        }
        offset += static_cast<std::uint64_t>(sent);
        count -= static_cast<std::uint64_t>(sent);
    }
    return true;
}

// Ends the sending side, then reads and drops what still comes. Closing with unread input can
// cause a reset that costs the peer the end of its answer. With a timeout of 5 s and a time of 30
// s, a silent peer is left after 5 s and a talkative one after 30 s.
void HTTPSocketStream::lingeringClose(std::chrono::milliseconds timeout, std::chrono::milliseconds time) {
    ::shutdown(fd_, SHUT_WR);
    const auto end = Clock::now() + time;
    char sink[16 * 1024];
    for (;;) {
        const auto now = Clock::now();
        if (now >= end) return;
        if (!waitFor(POLLIN, std::min(end, now + timeout))) return;
        const ssize_t got = ::recv(fd_, sink, sizeof sink, MSG_DONTWAIT);
        if (got == 0) return;
        if (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return;
    }
}

// Also wakes a thread that waits for input on this socket; its next read then finds the end of the
// stream.
void HTTPSocketStream::shutdownBoth() { ::shutdown(fd_, SHUT_RDWR); }
