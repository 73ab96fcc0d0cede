#pragma once

// One accepted socket of the embedded HTTP server, read and written with time limits. The socket is
// non-blocking; every read and write waits with poll, so that a silent or stalled peer is given up
// after its time-out instead of holding the connection's thread for good. Reads fit Beast's
// synchronous read stream, so the request parser reads through it.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/buffer.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

class HTTPSocketStream {
public:
    using Clock = std::chrono::steady_clock;

    explicit HTTPSocketStream(int fd);
    ~HTTPSocketStream();
    HTTPSocketStream(const HTTPSocketStream&) = delete;
    HTTPSocketStream& operator=(const HTTPSocketStream&) = delete;

    int nativeHandle() const { return fd_; }

    // Waiting for the next request: the first byte must come within `idle`, the whole head within
    // `header` of that first byte. Lines of the head that end in a bare LF reach the reader ending in
    // CR LF (HTTP/1.1 lets a server take a bare LF as a line's end); the bytes after the head pass
    // unchanged.
    void expectRequest(std::chrono::milliseconds idle, std::chrono::milliseconds header);
    // Reading a body: each read must bring something within `timeout`, and once the first `timeout`
    // has passed the body must keep coming at `minimumRate` bytes a second on average (0: no rate),
    // so that a body trickled byte by byte cannot hold the connection for good.
    void expectBody(std::chrono::milliseconds timeout, std::uint64_t minimumRate);
    // Whether a byte of the request awaited by expectRequest has come.
    bool requestStarted() const { return requestStarted_; }
    // Whether the last read failed for a time-out.
    bool timedOut() const { return timedOut_; }

    // Each write must make progress within `timeout`; 0 waits as long as the socket stays open.
    void setSendTimeout(std::chrono::milliseconds timeout) { sendTimeout_ = timeout; }

    // Beast's synchronous read stream.
    template <class MutableBufferSequence>
    std::size_t read_some(const MutableBufferSequence& buffers, boost::system::error_code& ec) {
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers); ++it) {
            const boost::asio::mutable_buffer buffer(*it);
            if (buffer.size() > 0) return readSome(buffer.data(), buffer.size(), ec);
        }
        ec = {};
        return 0;
    }
    template <class MutableBufferSequence>
    std::size_t read_some(const MutableBufferSequence& buffers) {
        boost::system::error_code ec;
        const std::size_t count = read_some(buffers, ec);
        if (ec) throw boost::system::system_error(ec);
        return count;
    }

    // Writes `first` then `second` in full (one system call where they fit); false when the peer is
    // gone or the write time-out passed.
    bool writeAll(const void* first, std::size_t firstCount, const void* second = nullptr, std::size_t secondCount = 0);
    // Sends `count` bytes of the open file `fileFd` from `offset` straight from the page cache; the
    // offset advances by what was sent. False when the socket cannot go on (or the file ended early,
    // then `fileEnded` is set).
    bool sendFile(int fileFd, std::uint64_t& offset, std::uint64_t count, bool& fileEnded);

    // Ends the sending direction and reads what the peer still sends until it closes, at most `time`
    // in all and `timeout` between two reads, so that an error answer sent before an unread body
    // reaches the peer instead of being cut off by a reset.
    void lingeringClose(std::chrono::milliseconds timeout, std::chrono::milliseconds time);
    void shutdownBoth();

private:
    std::size_t readSome(void* data, std::size_t size, boost::system::error_code& ec);
    ssize_t receive(void* data, std::size_t size);
    // Copies the received head bytes, a CR put before every bare LF, until the head's empty line; what
    // follows it is copied as it stands. Returns the count written to `out` (room for twice `count`).
    std::size_t normalizeHeadBytes(const char* in, std::size_t count, char* out);
    std::optional<Clock::time_point> bodyRateDeadline() const;
    // Polls for `events` until the deadline; false on a time-out or a poll failure.
    bool waitFor(short events, std::optional<Clock::time_point> deadline);
    std::optional<Clock::time_point> sendDeadline() const;

    int fd_;
    std::optional<Clock::time_point> readDeadline_;
    std::chrono::milliseconds headerTimeout_{0};
    std::chrono::milliseconds perReadTimeout_{0};
    bool awaitingRequest_ = false;
    bool requestStarted_ = false;
    // Within the head: the last byte seen and the length of the line it ends.
    bool normalizingHead_ = false;
    char headPrevious_ = 0;
    std::size_t headLineLength_ = 0;
    std::size_t headLines_ = 0;
    Clock::time_point bodyStart_;
    std::uint64_t bodyReceived_ = 0;
    std::uint64_t bodyMinimumRate_ = 0;
    bool timedOut_ = false;
    std::chrono::milliseconds sendTimeout_{0};
};
