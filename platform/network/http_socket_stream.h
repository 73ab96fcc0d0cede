#pragma once

// One accepted socket of the embedded HTTP server, read and written with time limits. The socket is
// non-blocking; every read and write waits with poll, so that a silent or stalled peer is given up
// after its time-out instead of holding the connection's thread for good. Reads fit Beast's
// synchronous read stream, so the request parser reads through it.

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
    // `header` of that first byte.
    void expectRequest(std::chrono::milliseconds idle, std::chrono::milliseconds header);
    // Reading a body: each read must bring something within `timeout`.
    void expectBody(std::chrono::milliseconds timeout);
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
    // Polls for `events` until the deadline; false on a time-out or a poll failure.
    bool waitFor(short events, std::optional<Clock::time_point> deadline);
    std::optional<Clock::time_point> sendDeadline() const;

    int fd_;
    std::optional<Clock::time_point> readDeadline_;
    std::chrono::milliseconds headerTimeout_{0};
    std::chrono::milliseconds perReadTimeout_{0};
    bool awaitingRequest_ = false;
    bool requestStarted_ = false;
    bool timedOut_ = false;
    std::chrono::milliseconds sendTimeout_{0};
};
