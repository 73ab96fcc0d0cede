/*
 * Runs the embedded HTTP server with blocking calls: a thread per listening address accepts
 * sockets, and each accepted connection gets its own thread, which loops over its requests until
 * one side ends it. A response that is not ready makes that thread sleep in poll, and notices from
 * other threads set a flag under the connection's wait mutex and then write to an eventfd. The
 * server's shared state sits behind one mutex, which is released while a connection is being made
 * or served. Stopping first ends the accepting, then wakes and shuts down the open connections,
 * and joins every thread before the listening sockets are closed.
 */
#include "platform/network/http_server.h"

#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <list>
#include <thread>
#include <vector>

#include "platform/foundation/secure_random.h"
#include "platform/network/http_connection.h"
#include "platform/network/http_socket_stream.h"

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// The size of the buffer for request bodies and the most that is asked of a response at once.
constexpr std::size_t httpServerPieceSize = 64 * 1024;

NSErrorPtr httpServerError(const boost::system::error_code& ec) {
    return NSError::errorWithDomain("HTTPServerErrorDomain", ec.value(),
                                    {{NSLocalizedDescriptionKey, Value(ec.message())}});
}

// Two lowercase digits a byte, high half first: 0x3f becomes "3f".
std::string httpServerHex(const unsigned char* bytes, std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// How a Range header came out. Not present, or several ranges at once, means the whole body is
// sent; present but not satisfiable means 416. Both ends are inclusive, and they count only when
// satisfiable is set.
struct ParsedByteRange {
    bool present = false;
    bool several = false;
    bool satisfiable = false;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// "bytes=a-b", "bytes=a-" or "bytes=-n" against a body of `length` bytes. A header that is not of that
// form is no range at all (the whole body is sent); a range of that form the body cannot serve is
// unsatisfiable.
ParsedByteRange parseByteRange(const std::string& header, std::uint64_t length) {
    ParsedByteRange range;
    const std::string prefix = "bytes=";
    if (header.compare(0, prefix.size(), prefix) != 0) return range;
    std::string spec = header.substr(prefix.size());
    if (spec.find(',') != std::string::npos) {
        range.present = true;
        range.several = true;
        return range;
    }
    const auto dash = spec.find('-');
    if (dash == std::string::npos) return range;
    const std::string from = spec.substr(0, dash), to = spec.substr(dash + 1);
    // Digits only; more than fit stand for the largest number.
    auto number = [](const std::string& text, std::uint64_t& out) {
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
        // Nineteen digits fit in 64 bits, so stoull cannot throw here; longer text is capped
        // instead of parsed.
        out = text.size() > 19 ? UINT64_MAX : std::stoull(text);
        return true;
    };
    std::uint64_t a = 0, b = 0;
    if (from.empty()) {
        if (!number(to, b)) return range;
        range.present = true;
        // The last zero bytes, or a suffix of an empty body, is well formed but selects nothing.
        // Returning here also keeps length - 1 from wrapping below zero.
        if (b == 0 || length == 0) return range;
        // A suffix counts from the end: "bytes=-500" of 2000 bytes gives 1500 to 1999. One longer
        // than the body takes all of it, so "bytes=-3000" gives 0 to 1999.
        range.first = b >= length ? 0 : length - b;
        range.last = length - 1;
    } else {
        // An end before the start, as in "bytes=5-2", makes the header no range at all, not an
        // unsatisfiable one, so the whole body goes out.
        if (!number(from, a) || (!to.empty() && (!number(to, b) || b < a))) return range;
        range.present = true;
        // Also catches every start position in an empty body, so length - 1 below is at least 0.
        if (a >= length) return range;
        range.first = a;
        // An end past the body is cut to its last byte: "bytes=100-9999" of 500 bytes gives 100 to
        // 499.
        range.last = to.empty() ? length - 1 : std::min(b, length - 1);
    }
    range.satisfiable = true;
    return range;
}

// The origin form of a request target: an absolute-form target ("http://host/path?query"), which
// HTTP/1.1 servers must accept, stands for its path and query.
std::string originFormOfTarget(const std::string& target) {
    std::size_t authority = 0;
    if (strncasecmp(target.c_str(), "http://", 7) == 0)
        authority = 7;
    else if (strncasecmp(target.c_str(), "https://", 8) == 0)
        authority = 8;
    else
        return target;
    const auto authorityEnd = target.find_first_of("/?", authority);
    if (authorityEnd == std::string::npos) return "/";
    const std::string rest = target.substr(authorityEnd);
    return rest[0] == '?' ? "/" + rest : rest;
}

}  // namespace

// The working side of one connection. serve() and what it calls run on the connection's thread;
// only wake() and markClosing() are called from others, and they touch nothing but the
// connection's flags and its eventfd. The members are filled in by position where the thread
// starts, so their order matters.
struct HTTPConnection::Internals {
    // The eventfd keeps its count until it is read, so a wake sent before the connection reaches
    // poll is not lost. A write refused because the count is full needs no handling: the
    // descriptor is readable already.
    static void wake(HTTPConnection& connection) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(connection.wakeFd_, &one, sizeof one);
    }
    static void markClosing(HTTPConnection& connection) {
        {
            // The flag is set before the wake, so a waiter that wakes up is sure to see it. Unlike
            // aborted_, closing_ is not reset between requests: once the server stops, the
            // connection cannot go on.
            std::lock_guard wait(connection.waitMutex_);
            connection.closing_ = true;
        }
        wake(connection);
    }

    std::shared_ptr<HTTPConnection> connection;
    HTTPSocketStream& stream;
    const HTTPServerLimits limits;
    HTTPResponse* current = nullptr;
    // The head of the response being written, sent together with the first body bytes.
    std::string pendingHead;
    // The peer ended its sending side: its request is still answered, then the connection closes.
    bool peerHalfClosed = false;

    bool flush() {
        // Nothing pending counts as success, so callers may flush at any point. The text is
        // dropped even when the write fails, which keeps it from going out twice.
        if (pendingHead.empty()) return true;
        const bool written = stream.writeAll(pendingHead.data(), pendingHead.size());
        pendingHead.clear();
        return written;
    }
    // Sends what is pending and the bytes in one call, so a short answer need not be split into a
    // packet for the head and one for the body. A count of 0 still sends the head.
    bool writeBody(const void* bytes, std::size_t count) {
        const bool written = stream.writeAll(pendingHead.data(), pendingHead.size(), bytes, count);
        pendingHead.clear();
        return written;
    }

    // The status line and headers; a Content-Length of `length` unless the headers carry one or the
    // length is none (a chunked or close-delimited body). Kept until the body's first bytes.
    void writeHead(int status, std::optional<std::uint64_t> length, const std::map<std::string, std::string>& headers,
                   bool keepAlive) {
        std::string head = "HTTP/1.1 " + std::to_string(status) + " " +
                           std::string(http::obsolete_reason(static_cast<http::status>(status))) + "\r\n";
        bool hasLength = false;
        for (const auto& [name, value] : headers) {
            // Names are compared without case, so a response that sets "content-length" itself
            // does not get a second one.
            if (strcasecmp(name.c_str(), "Content-Length") == 0) hasLength = true;
            head += name + ": " + value + "\r\n";
        }
        if (!hasLength && length) head += "Content-Length: " + std::to_string(*length) + "\r\n";
        // Written out in both cases, since HTTP/1.1 stays open by default and HTTP/1.0 closes.
        head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        head += "\r\n";
        pendingHead += head;
    }

    // An answer with no body. Its Content-Length of 0 tells a peer on a kept connection that the
    // next answer starts right after the head.
    bool writeSimple(int status, bool keepAlive) {
        writeHead(status, 0, {}, keepAlive);
        return flush();
    }

    bool writeRefusal(const std::optional<std::string>& cause, bool keepAlive) {
        std::string body;
        if (cause) body = "{\"cause\":\"" + *cause + "\"}";
        // Each refusal makes its own challenge, so two refusals on one connection carry different
        // nonces.
        std::map<std::string, std::string> headers{{"WWW-Authenticate", digestChallengeHeaderValue()}};
        if (!body.empty()) headers["Content-Type"] = "application/json";
        writeHead(401, body.size(), headers, keepAlive);
        return writeBody(body.data(), body.size());
    }

    // An error answer to a request whose body (or rest of head) was not read: sent, then the
    // connection is closed after reading off what the peer still sends.
    void refuseAndClose(int status) {
        if (writeSimple(status, false)) stream.lingeringClose(limits.lingeringTimeout, limits.lingeringTime);
    }

    bool aborted() {
        std::lock_guard lock(connection->waitMutex_);
        return connection->aborted_ || connection->closing_;
    }

    // Waits for the response's next notice; false when the connection closes (the server's stop or
    // the peer's reset) or the response aborted. A peer that only ended its sending side still
    // waits for its answer.
    bool waitForNotice() {
        // The wait has no time limit, so whatever is pending goes to the peer first; otherwise a
        // finished head or chunk would sit here until the next notice.
        if (!flush()) return false;
        for (;;) {
            {
                // The flags are looked at before each poll, so a notice that came earlier returns
                // at once. Taking it clears it: one notice lets the caller read once more, and the
                // caller must be ready to find nothing.
                std::lock_guard lock(connection->waitMutex_);
                if (connection->closing_ || connection->aborted_) return false;
                if (connection->dataAvailable_) {
                    connection->dataAvailable_ = false;
                    return true;
                }
            }
            // Once the peer has half-closed, POLLRDHUP would be reported on every call and turn
            // the wait into a busy loop, so it is no longer asked for. Hang-up and error are
            // reported by poll even with no events requested, so a reset is still noticed.
            pollfd watched[2] = {{connection->wakeFd_, POLLIN, 0},
                                 {stream.nativeHandle(), static_cast<short>(peerHalfClosed ? 0 : POLLRDHUP), 0}};
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (watched[1].revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
            if (watched[1].revents & POLLRDHUP) peerHalfClosed = true;
            // Reading sets the count back to zero, so several wakes become one; left unread, the
            // descriptor would make every later poll return at once. The flags are then checked
            // again at the top.
            if (watched[0].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = ::read(connection->wakeFd_, &count, sizeof count);
            }
        }
    }
    // Call this before asking the response for anything, never after. A notice that arrives while
    // the response is being read then stays set and ends the next wait; cleared afterwards, it
    // would be lost and the connection could sleep for good.
    void clearNotice() {
        std::lock_guard lock(connection->waitMutex_);
        connection->dataAvailable_ = false;
    }

    // A body of unknown length in chunks (or, for HTTP/1.0, until the close); false when the
    // connection cannot go on.
    bool writeChunkedBody(const HTTPResponsePtr& response, bool chunked) {
        for (;;) {
            clearNotice();
            NSData piece = response->readBytesOfLength(httpServerPieceSize);
            // Checked after every read, as the abort may have come during it. The piece just read
            // is dropped, and the closing chunk is not sent, so an HTTP/1.1 peer can tell that the
            // body was cut.
            if (aborted()) {
                flush();
                return false;
            }
            if (!piece.empty()) {
                if (chunked) {
                    char size[24];
                    // The chunk size is in hexadecimal: a full piece of 65536 bytes is announced
                    // as "10000".
                    const int n = std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                    pendingHead.append(size, static_cast<std::size_t>(n));
                }
                if (!writeBody(piece.data(), piece.size())) return false;
                // The line end that closes a chunk waits in pendingHead and leaves with the next
                // size line, so a chunk takes one write. Two chunks of 5 bytes go out as "5", line
                // end, 5 bytes, and then line end, "5", line end, 5 bytes.
                if (chunked) pendingHead = "\r\n";
                continue;
            }
            // An empty piece alone does not end the body: only a finished response gets the
            // closing chunk, any other is waited for. An empty body comes here on the first round,
            // with the head still pending.
            if (response->isFinishedReading()) {
                if (chunked) pendingHead += "0\r\n\r\n";
                return flush();
            }
            if (!waitForNotice()) return false;
        }
    }

    // The body's `count` bytes from the response's read offset: straight from the file where the
    // response has one open, else in pieces read through it.
    bool writeFixedBody(const HTTPResponsePtr& response, std::uint64_t count) {
        if (const int fileFd = response->sendableFileDescriptor(); fileFd >= 0 && count > 0) {
            // The file's bytes do not pass through pendingHead, so the head has to be written
            // before them. With a count of 0 this branch is skipped and the final flush sends the
            // head alone.
            if (!flush()) return false;
            std::uint64_t offset = response->readOffset();
            bool fileEnded = false;
            const bool sent = stream.sendFile(fileFd, offset, count, fileEnded);
            // Hands the response the position that sending reached, as its own reads would have
            // done.
            response->setReadOffset(offset);
            return sent;
        }
        std::uint64_t remaining = count;
        while (remaining > 0) {
            clearNotice();
            NSData piece = response->readBytesOfLength(static_cast<std::size_t>(std::min<std::uint64_t>(remaining, httpServerPieceSize)));
            // What was decided goes out: the peer sees the status, then the cut.
            if (aborted()) {
                flush();
                return false;
            }
            if (piece.empty()) {
                if (response->isFinishedReading()) return false;  // shorter than announced: only a close tells
                if (!waitForNotice()) return false;
                continue;
            }
            // Bytes beyond the announced length would be taken by the peer for the start of the
            // next answer.
            if (piece.size() > remaining) piece.resize(static_cast<std::size_t>(remaining));
            if (!writeBody(piece.data(), piece.size())) return false;
            remaining -= piece.size();
        }
        return flush();
    }

    // Writes the response; false when the connection cannot carry another request.
    bool writeResponse(const HTTPResponsePtr& response, bool keepAlive, bool headOnly) {
        current = response.get();
        // Waits until the status and headers are known. The notice is cleared before the question
        // is put, so one sent in between ends the wait that follows.
        for (;;) {
            clearNotice();
            if (!response->holdsHeadersBack()) break;
            if (!waitForNotice()) return false;
        }
        // Nothing has been written for this request yet, so an abort at this point closes the
        // connection without any status.
        if (aborted()) return false;
        int status = response->statusCode();
        auto headers = response->extraHeaders();
        if (status == 200 && response->usesChunkedTransfer()) {
            const bool chunked = connection->version_ == 11;
            if (chunked) headers["Transfer-Encoding"] = "chunked";
            // A 1.0 peer does not know chunks and finds the end of the body by the close, so the
            // connection cannot be kept. A HEAD answer has no body to delimit and may keep it.
            keepAlive = keepAlive && (chunked || headOnly);
            writeHead(status, std::nullopt, headers, keepAlive);
            if (headOnly) return flush() && keepAlive;
            return writeChunkedBody(response, chunked) && keepAlive;
        }
        const std::uint64_t length = response->responseLength();
        std::uint64_t first = 0, count = length;
        if (response->supportsByteRanges()) {
            headers["Accept-Ranges"] = "bytes";
            const auto rangeHeader = connection->requestHeader("Range");
            // Only a plain 200 is turned into a partial answer; a response with any other status
            // goes out as it is, whatever the Range header says.
            if (status == 200 && rangeHeader) {
                const ParsedByteRange range = parseByteRange(*rangeHeader, length);
                if (range.present && !range.several) {
                    if (!range.satisfiable) {
                        headers["Content-Range"] = "bytes */" + std::to_string(length);
                        writeHead(416, 0, headers, keepAlive);
                        return flush() && keepAlive;
                    }
                    status = 206;
                    first = range.first;
                    // Both ends are inclusive: 100 to 199 is 100 bytes.
                    count = range.last - range.first + 1;
                    headers["Content-Range"] = "bytes " + std::to_string(range.first) + "-" +
                                               std::to_string(range.last) + "/" + std::to_string(length);
                }
            }
        }
        // The offset is left alone for a body sent from its start, so a response has to arrive
        // here with its offset at 0.
        if (first != 0) response->setReadOffset(first);
        writeHead(status, count, headers, keepAlive);
        if (headOnly) return flush() && keepAlive;
        return writeFixedBody(response, count) && keepAlive;
    }

    // Reads the body in pieces; each is handed on only when `keep` says so. False when the body
    // did not arrive in full, or grew past the limit (then `tooLarge` is set).
    template <class Parser>
    bool readBody(boost::beast::flat_buffer& buffer, Parser& parser, bool keep, bool& tooLarge) {
        std::vector<char> piece(httpServerPieceSize);
        std::uint64_t total = 0;
        // Sets the body's time limit and lowest accepted rate for the reads below, in place of
        // those for the request head.
        stream.expectBody(limits.bodyTimeout, limits.minimumBodyRate);
        while (!parser.is_done()) {
            auto& body = parser.get().body();
            // Each round lends the parser the whole piece again. It lowers body.size to the room
            // left over, so 65536 with 60000 left means that 5536 bytes arrived.
            body.data = piece.data();
            body.size = piece.size();
            boost::system::error_code ec;
            http::read(stream, buffer, parser, ec);
            // The parser reports a filled piece as need_buffer; it is a call for the next round,
            // not a failure.
            if (ec == http::error::need_buffer) ec = {};
            // What arrived before a failure is handed on too: a cut body is the receiver's to judge.
            const std::size_t got = piece.size() - body.size;
            total += got;
            // A chunked body announces no length, so the limit has to be counted as the bytes come
            // in. The piece that crosses it is not handed on.
            if (total > limits.maxBodyBytes) {
                tooLarge = true;
                return false;
            }
            // A body nobody wants is still read to its end, or its bytes would be parsed as the
            // next request.
            if (got > 0 && keep) connection->receiveBodyPiece(NSData(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got)));
            if (ec) return false;
        }
        return true;
    }

    // The status for a request head that could not be read, or none when the connection just ends
    // (the peer left, or stayed silent between requests).
    template <class Parser>
    std::optional<int> headFailureStatus(const boost::system::error_code& ec, const Parser& parser) {
        if (ec == http::error::bad_version) return 505;
        // Cut before the end of the request line (whose target the parser then does not have yet): the
        // target is what is too long; else the header fields are.
        if (ec == http::error::header_limit) return parser.get().target().empty() ? 414 : 431;
        // A timeout after part of a request came in is answered with 408. An idle kept connection
        // that runs out of time is simply closed, as the peer is not expecting an answer.
        if (ec == boost::asio::error::timed_out) return stream.requestStarted() ? std::optional<int>(408) : std::nullopt;
        // The error value serves only to get at the category shared by the parser's errors:
        // whatever is in it counts as a malformed request, apart from the two codes that mean the
        // peer closed.
        const boost::system::error_code parseError = http::error::bad_target;
        if (ec.category() == parseError.category() && ec != http::error::end_of_stream && ec != http::error::partial_message)
            return 400;
        return std::nullopt;
    }

    // One round per request, with an early break wherever the rest of the request is left unread,
    // since the start of the next one could then not be found. Answers sent after the body was
    // read in full may keep the connection.
    void serve() {
        // Lives outside the loop because a read may take in the beginning of the next request,
        // which the next round's parser must find here. The parser itself handles one message and
        // is made anew.
        boost::beast::flat_buffer buffer;
        bool firstRequest = true;
        for (;;) {
            http::request_parser<http::buffer_body> parser;
            // Beast's own limit for request bodies is switched off; the server's limit is applied
            // by the check on the announced length and by readBody, which can answer 413.
            parser.body_limit(boost::none);
            parser.header_limit(static_cast<std::uint32_t>(limits.maxHeaderBytes));
            boost::system::error_code ec;
            // The first request has to start within the header timeout; later ones may be as late
            // as the keep-alive timeout allows. Once begun, the head is held to the header timeout
            // either way.
            stream.expectRequest(firstRequest ? limits.headerTimeout : limits.keepAliveTimeout, limits.headerTimeout);
            firstRequest = false;
            http::read_header(stream, buffer, parser, ec);
            if (ec) {
                if (const auto status = headFailureStatus(ec, parser)) refuseAndClose(*status);
                break;
            }
            auto& request = parser.get();
            connection->method_ = std::string(request.method_string());
            connection->uri_ = originFormOfTarget(std::string(request.target()));
            connection->version_ = static_cast<int>(request.version());
            // Without this a header of the previous request would still be found in this one.
            connection->headers_.clear();
            for (const auto& field : request) connection->headers_[std::string(field.name_string())] = std::string(field.value());
            if (connection->uri_.size() > limits.maxURIBytes) {
                refuseAndClose(414);
                break;
            }
            const bool keepAlive = request.keep_alive();
            // HEAD is answered as GET without the body.
            const bool headOnly = connection->method_ == "HEAD";
            // The hooks are given these copies, so they see "GET" for a HEAD, while
            // requestMethod() still returns "HEAD".
            const std::string method = headOnly ? std::string("GET") : connection->method_, uri = connection->uri_;
            if (!connection->acceptsMethod(method, uri)) {
                refuseAndClose(405);
                break;
            }
            if (!connection->acceptsHost(connection->requestHeader("Host"))) {
                refuseAndClose(421);
                break;
            }
            std::optional<std::string> cause;
            // The credentials are asked about only where the path requires them, so a cause can be
            // set only by an actual refusal.
            const bool refused = connection->requiresAuthenticationForPath(uri) && !connection->isAuthenticatedWithCause(cause);
            // A refused request without a body goes on and gets its 401 further down, where the
            // connection can be kept for a second try with credentials.
            if (refused && !parser.is_done()) {
                // The body of a refused request is never read: the answer goes out at once.
                if (writeRefusal(cause, false)) stream.lingeringClose(limits.lingeringTimeout, limits.lingeringTime);
                break;
            }
            // Comes before the 100 Continue below, so a client is not invited to send a body that
            // is bound to be refused.
            if (parser.content_length() && *parser.content_length() > limits.maxBodyBytes) {
                refuseAndClose(413);
                break;
            }
            const bool body = !refused && connection->expectsBodyForMethod(method, uri);
            // The hook is told 0 when the length is unknown, as with a chunked body, so 0 does not
            // prove that the body is empty.
            if (body) connection->willReceiveBodyOfSize(parser.content_length().value_or(0));
            // A client waiting for leave to send its body gets it.
            const auto expect = connection->requestHeader("Expect");
            if (!parser.is_done() && expect && strcasecmp(expect->c_str(), "100-continue") == 0) {
                static const char proceed[] = "HTTP/1.1 100 Continue\r\n\r\n";
                if (!stream.writeAll(proceed, sizeof proceed - 1)) break;
            }
            bool tooLarge = false;
            // A body that was cut off is ended for the hooks as well, so they can drop or judge
            // what they have collected. Too large gets 413 and too slow 408; when the peer has
            // simply gone there is no one to answer.
            if (!readBody(buffer, parser, body, tooLarge)) {
                if (body) connection->bodyDidEnd();
                if (tooLarge) refuseAndClose(413);
                else if (stream.timedOut()) refuseAndClose(408);
                break;
            }
            if (body) connection->bodyDidEnd();
            bool again = keepAlive;
            // These answers wait until the body has been read, which leaves the buffer at the
            // start of the next request and lets the connection live on.
            if (connection->version_ != 10 && connection->version_ != 11) {
                again = writeSimple(505, keepAlive) && keepAlive;
            } else if (refused) {
                again = writeRefusal(cause, keepAlive) && keepAlive;
            } else if (connection->refusesRequest()) {
                again = writeRefusal(std::nullopt, keepAlive) && keepAlive;
            } else if (HTTPResponsePtr response = connection->responseForMethod(method, uri)) {
                again = writeResponse(response, keepAlive, headOnly);
                current = nullptr;
                // The connection is done with the answer, whole or cut: a body left unsent (a cut connection,
                // or a HEAD) stops being made, and no notice of its making reaches this connection once it is gone.
                response->connectionClosed();
            } else {
                again = writeSimple(404, keepAlive) && keepAlive;
            }
            {
                // An abort ends the response it came from, not the next one.
                std::lock_guard lock(connection->waitMutex_);
                // closing_ is left as it is, so a stop during this answer still ends the next wait
                // or write loop.
                connection->aborted_ = false;
                connection->dataAvailable_ = false;
            }
            // Runs after every request that got this far, 401, 404 and 505 included, but not after
            // those that left the loop early.
            connection->responseDidEnd();
            if (!again) break;
        }
        // Ends the traffic in both directions; the descriptor stays open and is closed by the
        // connection's thread after this returns.
        stream.shutdownBoth();
        connection->connectionDidClose();
    }
};

// The eventfd is non-blocking, so neither a notifying thread nor the connection's own read of it
// can get stuck.
HTTPConnection::HTTPConnection(HTTPConnectionContext context)
    : context_(std::move(context)), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

HTTPConnection::~HTTPConnection() {
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::optional<std::string> HTTPConnection::requestHeader(const std::string& name) const {
    const auto found = headers_.find(name);
    if (found == headers_.end()) return std::nullopt;
    return found->second;
}

// A HEAD passes too, since it is presented as "GET". A subclass that takes POST or PUT must
// override this, or they end in 405 before the body hooks are asked.
bool HTTPConnection::acceptsMethod(const std::string& method, const std::string&) { return method == "GET"; }

bool HTTPConnection::expectsBodyForMethod(const std::string& method, const std::string&) {
    return method == "POST" || method == "PUT";
}

bool HTTPConnection::isAuthenticatedWithCause(std::optional<std::string>&) { return true; }

// No response means 404, so a connection that does not override this finds nothing.
HTTPResponsePtr HTTPConnection::responseForMethod(const std::string&, const std::string&) { return nullptr; }

// The notice belongs to the connection, not to the response passed in: it ends whichever wait is
// going on or comes next. The lock is released before the wake, so the woken thread does not run
// straight into it.
void HTTPConnection::notifyDataAvailable(HTTPResponse*) {
    {
        std::lock_guard lock(waitMutex_);
        dataAvailable_ = true;
    }
    Internals::wake(*this);
}

// The flag stays set until serve() finishes the request, so every later check during that answer
// sees the abort, not only the first.
void HTTPConnection::notifyResponseAborted(HTTPResponse*) {
    {
        std::lock_guard lock(waitMutex_);
        aborted_ = true;
    }
    Internals::wake(*this);
}

std::string HTTPConnection::digestChallengeHeaderValue() {
    // Sixteen random bytes, written as 32 hex digits.
    unsigned char nonce[16] = {};
    secureRandomBytes(nonce, sizeof nonce);
    return "Digest realm=\"hub\", qop=\"auth\", nonce=\"" + httpServerHex(nonce, sizeof nonce) + "\"";
}

// What the server object shares with its accept threads; each of them holds a reference, so the
// state outlives its last user.
struct HTTPServer::State {
    struct Open {
        // Guards the descriptor between the connection's thread, which closes it, and stop(),
        // which shuts it down. Without it stop() could act on a number the system has already
        // given to another socket.
        std::mutex fdMutex;
        // Closed (and -1) once the connection's thread is done with it.
        int fd = -1;
        std::shared_ptr<HTTPConnection> connection;
        std::thread thread;
        // Set as the very last step of the connection's thread, so joining a finished entry takes
        // hardly any time.
        std::atomic<bool> finished{false};
    };

    // Guards the settings, the listening flag and the lists below. It must not be held while
    // joining accept threads or live connections, as an accept thread needs it to notice that it
    // should end.
    mutable std::mutex mutex;
    // The port asked for, where 0 lets the system pick one; boundPort holds the one in use.
    int port = 0;
    std::string interfaceAddress;
    ConnectionFactory factory;
    HTTPServerLimits limits;
    // Needed to construct the sockets; accepting is done with blocking calls, so no thread runs
    // it.
    asio::io_context io;
    // One listening socket per address ("localhost" listens on 127.0.0.1 and ::1), each with its thread.
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
    std::vector<std::thread> acceptThreads;
    bool listening = false;
    int boundPort = 0;
    std::list<std::shared_ptr<Open>> open;

    // Call with the mutex held. A thread has to be joined before its entry goes, because
    // destroying a joinable std::thread ends the program.
    void reapFinished() {
        for (auto it = open.begin(); it != open.end();) {
            if ((*it)->finished) {
                if ((*it)->thread.joinable()) (*it)->thread.join();
                it = open.erase(it);
            } else {
                ++it;
            }
        }
    }

    // A connection over the cap: told so without a thread of its own, then closed.
    static void refuseOverCap(int fd) {
        static const char busy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        // Must not block: the accept loop calls this with the mutex held, and a slow peer would
        // hold up the whole server. MSG_NOSIGNAL keeps a peer that has already left from raising
        // SIGPIPE.
        [[maybe_unused]] const ssize_t sent = ::send(fd, busy, sizeof busy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }

    void acceptLoop(tcp::acceptor* listener) {
        for (;;) {
            tcp::socket socket(io);
            boost::system::error_code ec;
            // Blocks without the mutex. When stop() shuts the listening socket down this returns,
            // and the flag, read under the mutex, tells that apart from a failed accept, which is
            // just tried again.
            listener->accept(socket, ec);
            std::unique_lock lock(mutex);
            if (!listening) return;
            if (ec) continue;
            HTTPConnectionContext context;
            boost::system::error_code ignored;
            context.peerAddress = socket.remote_endpoint(ignored).address().to_string();
            context.localAddress = socket.local_endpoint(ignored).address().to_string();
            // Takes the descriptor away from the asio socket, whose destructor would close it.
            // From here on each way out has to close it or pass it on.
            const int fd = socket.release(ignored);
            if (fd < 0) continue;
            // Answers are written whole or in large pieces: small ones must not wait for the peer's
            // delayed acknowledgement of the previous one.
            const int noDelay = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
            // Connections that have ended are cleared away first, so they do not count against the
            // cap.
            reapFinished();
            if (open.size() >= limits.maxConnections) {
                refuseOverCap(fd);
                continue;
            }
            // Copied so that the factory can run without the mutex: it may take its time or call
            // back into the server's own methods, which lock it.
            ConnectionFactory make = factory;
            const HTTPServerLimits connectionLimits = limits;
            lock.unlock();
            std::shared_ptr<HTTPConnection> connection = make ? make(context) : std::make_shared<HTTPConnection>(context);
            lock.lock();
            // The server may have stopped while the mutex was free. stop() has by then taken its
            // list of connections, so one added now would be neither shut down nor joined.
            if (!listening) {
                ::close(fd);
                return;
            }
            auto entry = std::make_shared<Open>();
            entry->fd = fd;
            entry->connection = connection;
            open.push_back(entry);
            // The thread is assigned while the mutex is still held, so no one who finds the entry
            // in the list sees it without its thread. The captured entry keeps the connection
            // alive until the thread is done.
            entry->thread = std::thread([entry, connectionLimits] {
                {
                    HTTPSocketStream stream(entry->fd);
                    stream.setSendTimeout(connectionLimits.sendTimeout);
                    HTTPConnection::Internals serving{entry->connection, stream, connectionLimits, nullptr, {}, false};
                    serving.serve();
                }
                {
                    // The stream is gone by now, its scope having ended above, so nothing uses the
                    // descriptor when it is closed.
                    std::lock_guard closing(entry->fdMutex);
                    ::close(entry->fd);
                    entry->fd = -1;
                }
                entry->finished = true;
            });
        }
    }
};

HTTPServer::HTTPServer() : state_(std::make_shared<State>()) {}

// Joins all threads; destroying them while still joinable would end the program.
HTTPServer::~HTTPServer() { stop(); }

// Read when the server starts, so a change while it is listening waits for the next start.
void HTTPServer::setPort(int port) {
    std::lock_guard lock(state_->mutex);
    state_->port = port;
}

int HTTPServer::port() const {
    std::lock_guard lock(state_->mutex);
    return state_->port;
}

void HTTPServer::setInterface(const std::string& interfaceAddress) {
    std::lock_guard lock(state_->mutex);
    state_->interfaceAddress = interfaceAddress;
}

std::string HTTPServer::interface() const {
    std::lock_guard lock(state_->mutex);
    return state_->interfaceAddress;
}

// Read for each accepted socket, so a new factory serves later connections and leaves the open
// ones as they are.
void HTTPServer::setConnectionFactory(ConnectionFactory factory) {
    std::lock_guard lock(state_->mutex);
    state_->factory = std::move(factory);
}

// Each connection takes a copy when it is accepted; later changes do not reach it, though the cap
// on connections applies from the next accept on.
void HTTPServer::setLimits(const HTTPServerLimits& limits) {
    std::lock_guard lock(state_->mutex);
    state_->limits = limits;
}

HTTPServerLimits HTTPServer::limits() const {
    std::lock_guard lock(state_->mutex);
    return state_->limits;
}

// Starting a server that already listens succeeds and changes nothing. On failure the state stays
// as it was, so start may be tried again.
bool HTTPServer::start(NSErrorPtr* error) {
    std::lock_guard lock(state_->mutex);
    if (state_->listening) return true;
    boost::system::error_code ec;
    std::vector<asio::ip::address> addresses;
    bool loopback = state_->interfaceAddress == "localhost";
    if (loopback) {
        addresses = {asio::ip::address_v4::loopback(), asio::ip::address_v6::loopback()};
    } else if (state_->interfaceAddress.empty()) {
        // An empty interface listens on all IPv4 addresses.
        addresses = {asio::ip::address_v4::any()};
    } else {
        // Text that is no IP address sets ec, which skips the loop and is reported below.
        addresses = {asio::ip::make_address(state_->interfaceAddress, ec)};
    }
    // Collected locally: when a later address fails, leaving the function closes the sockets
    // already opened.
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
    unsigned short port = static_cast<unsigned short>(state_->port);
    for (std::size_t i = 0; !ec && i < addresses.size(); ++i) {
        auto acceptor = std::make_unique<tcp::acceptor>(state_->io);
        const tcp::endpoint endpoint(addresses[i], port);
        acceptor->open(endpoint.protocol(), ec);
        // Keeps the IPv6 socket to IPv6, so it cannot collide with the IPv4 socket on the same
        // port.
        if (!ec && endpoint.protocol() == tcp::v6()) acceptor->set_option(asio::ip::v6_only(true), ec);
        // Has to precede bind. It allows a quick restart on the same port while old connections
        // are still in TIME_WAIT.
        if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) acceptor->bind(endpoint, ec);
        if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
        // A machine without IPv6 serves "localhost" on 127.0.0.1 alone.
        if (ec && loopback && i > 0 &&
            (ec.value() == EADDRNOTAVAIL || ec.value() == EAFNOSUPPORT)) {
            ec = {};
            continue;
        }
        if (ec) break;
        // The other addresses take the port the first one was given.
        port = acceptor->local_endpoint().port();
        acceptors.push_back(std::move(acceptor));
    }
    if (ec) {
        if (error) *error = httpServerError(ec);
        return false;
    }
    state_->boundPort = port;
    // Set before the threads start, since an accept thread that finds it false ends at once. The
    // bare acceptor pointers given to them stay valid because stop() joins the threads before it
    // drops the acceptors.
    state_->listening = true;
    state_->acceptors = std::move(acceptors);
    for (const auto& acceptor : state_->acceptors)
        state_->acceptThreads.emplace_back([state = state_, listener = acceptor.get()] { state->acceptLoop(listener); });
    return true;
}

// Call it from a thread that is not one of the server's own, as it joins them all; from a
// connection's hook it would wait for itself. When it returns, no hook is running any more.
void HTTPServer::stop() {
    std::unique_lock lock(state_->mutex);
    if (!state_->listening) return;
    state_->listening = false;
    // Shutting down a listening socket makes the blocked accept return on Linux. The descriptor
    // stays open, so its number cannot be reused while the thread may still use it.
    for (const auto& acceptor : state_->acceptors) ::shutdown(acceptor->native_handle(), SHUT_RDWR);
    // Moved out under the mutex, so the accept loop's clearing away cannot join the same threads a
    // second time.
    std::list<std::shared_ptr<State::Open>> open = std::move(state_->open);
    state_->open.clear();
    std::vector<std::thread> acceptThreads = std::move(state_->acceptThreads);
    state_->acceptThreads.clear();
    // The accept threads take the mutex before they look at the flag, so joining them with it held
    // would never end.
    lock.unlock();
    for (auto& thread : acceptThreads)
        if (thread.joinable()) thread.join();
    for (const auto& entry : open) {
        // Two ways of waking are needed: the flag and eventfd reach a connection waiting for its
        // response, the shutdown below one blocked on its socket. All are told before the first
        // join, so they wind down side by side.
        HTTPConnection::Internals::markClosing(*entry->connection);
        std::lock_guard closing(entry->fdMutex);
        // A descriptor of -1 means the thread has finished with it already.
        if (entry->fd >= 0) ::shutdown(entry->fd, SHUT_RDWR);
    }
    for (const auto& entry : open)
        if (entry->thread.joinable()) entry->thread.join();
    lock.lock();
    boost::system::error_code ignored;
    // Only now is no thread left that could be using them.
    for (const auto& acceptor : state_->acceptors) acceptor->close(ignored);
    state_->acceptors.clear();
    state_->boundPort = 0;
}

bool HTTPServer::isListening() const {
    std::lock_guard lock(state_->mutex);
    return state_->listening;
}

// The port really in use, also when 0 was asked for; 0 while the server is not listening.
int HTTPServer::boundPort() const {
    std::lock_guard lock(state_->mutex);
    return state_->boundPort;
}

std::size_t HTTPServer::numberOfConnections() const {
    std::lock_guard lock(state_->mutex);
    std::size_t count = 0;
    // Ended connections stay in the list until the next accept or a stop, so they are left out of
    // the count.
    for (const auto& entry : state_->open) count += entry->finished ? 0 : 1;
    return count;
}
