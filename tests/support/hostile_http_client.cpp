/*
 * Plays HTTP clients against a server on the loopback address: some leave at a chosen point of the
 * exchange, others fetch politely to show what the server still answers. playHostileCase writes
 * all or part of a request, reads as far as its phase asks and then closes or resets. A client has
 * one deadline for all its reads, and bytes read beyond an answer stay in buffer_ for the next
 * one. The exchanges run on a helper thread while the main run loop goes on, and
 * forEachHostileCase supplies the cases, from a fixed grid or at random.
 */
#include "tests/support/hostile_http_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"

namespace {

using HostileClock = std::chrono::steady_clock;

// The receive buffer asked for; the system doubles it and keeps a floor of its own.
constexpr int hostileReceiveBuffer = 4096;
// How often the ends are looked at while the client waits for them to stand still, and for how many looks.
constexpr auto hostileStillLook = std::chrono::milliseconds(20);
constexpr int hostileStillLooks = 5;

std::string hostileLower(std::string text) {
    // Goes through unsigned char because std::tolower is undefined for negative values, which a
    // plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Runs the work on a thread of its own while the calling thread, when it is the main one, runs the main
// run loop (servers that hop to the main queue answer meanwhile).
void hostileRunBesideMainLoop(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
        // Gives the main loop something to handle right after `done` is set; otherwise it may
        // notice only when its pass of up to 50 ms ends.
        DispatchQueue::main()->async([] {});
    });
    if (DispatchQueue::isMainThread()) {
        NSRunLoop& loop = NSRunLoop::mainRunLoop();
        while (!done) loop.runOnceInMode("HostileClientWaitMode", NSRunLoop::Clock::now() + std::chrono::milliseconds(50));
    }
    // The work refers to the caller's variables, so the caller may go on only after the thread has
    // ended.
    worker.join();
}

}  // namespace

const char* hostilePhaseName(HostilePhase phase) {
    switch (phase) {
        case HostilePhase::MidRequest: return "mid-request";
        case HostilePhase::MidRequestBody: return "mid-request-body";
        case HostilePhase::AfterAnswerHead: return "after the answer's head";
        case HostilePhase::MidAnswerBody: return "mid-answer-body";
        case HostilePhase::StalledAnswer: return "stops reading until the server's writes block";
        case HostilePhase::BetweenRequests: return "between kept-alive requests";
        case HostilePhase::GarbageAfterRequest: return "garbage after a valid request";
    }
    return "?";
}

const char* hostileLeaveName(HostileLeave leave) { return leave == HostileLeave::Close ? "close" : "reset"; }

// The limit starts here and spans the client's whole life; it is not renewed for each read.
HostileHTTPClient::HostileHTTPClient(int port, bool smallWindow, std::chrono::milliseconds limit)
    : port_(port), deadline_(HostileClock::now() + limit) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // Before the connection, so that the window the client offers stays small.
    if (smallWindow) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &hostileReceiveBuffer, sizeof hostileReceiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    // Stored only once connected, so a client whose connection failed never holds a closed
    // descriptor.
    fd_ = fd;
}

HostileHTTPClient::~HostileHTTPClient() {
    if (fd_ >= 0) ::close(fd_);
}

std::string HostileHTTPClient::wire(const HostileRequest& request, int port) {
    std::string text = request.head + "\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (!request.body.empty()) text += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
    return text + "\r\n" + request.body;
}

bool HostileHTTPClient::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // If the server has already closed, the call fails instead of raising SIGPIPE, which by
        // default ends the process. It may also take just part of the bytes, hence the loop.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// One read into the buffer; false when the peer closed, failed or the limit passed.
bool HostileHTTPClient::fill() {
    // Each poll gets what is left of the limit, so a server that sends a little at a time cannot
    // stretch it.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - HostileClock::now()).count();
    if (left <= 0) return false;
    pollfd watched{fd_, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(left)) <= 0) return false;
    char piece[16384];
    const ssize_t got = ::recv(fd_, piece, sizeof piece, 0);
    if (got <= 0) return false;
    buffer_.append(piece, static_cast<std::size_t>(got));
    return true;
}

bool HostileHTTPClient::readAnswerHead(HostileAnswer& answer) {
    for (;;) {
        const auto end = buffer_.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (!fill()) return false;
            continue;
        }
        std::istringstream head(buffer_.substr(0, end));
        // Takes the head and its empty line away; what follows is the start of the body and stays
        // for readBody.
        buffer_.erase(0, end + 4);
        std::string line;
        std::getline(head, line);
        const auto space = line.find(' ');
        answer = {};
        // "HTTP/1.1 200 OK" gives 200, as atoi stops at the space after the number. A line without
        // a space gives 0.
        answer.status = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
        while (std::getline(head, line)) {
            // getline cuts at the line feed, so the carriage return is still there, except on the
            // last line, which was cut before it.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::size_t value = colon + 1;
            while (value < line.size() && line[value] == ' ') ++value;
            // Names are kept in lower case, so lookups must use lower case too. A repeated header
            // keeps its last value.
            answer.headers[hostileLower(line.substr(0, colon))] = line.substr(value);
        }
        // 100 is an interim answer; the real one follows on the same connection.
        if (answer.status == 100) continue;
        // The framing belongs to one answer. Anything left from the previous one on a kept-alive
        // connection would misread the next body.
        length_.reset();
        chunked_ = hostileLower(answer.headers["transfer-encoding"]) == "chunked";
        chunkLeft_ = 0;
        lastChunk_ = false;
        afterChunkData_ = false;
        if (const auto found = answer.headers.find("content-length"); found != answer.headers.end())
            length_ = std::strtoull(found->second.c_str(), nullptr, 10);
        // An answer with length 0 is complete without a call to readBody. Chunked framing takes
        // precedence over a length.
        answer.complete = !chunked_ && length_ && *length_ == 0;
        return true;
    }
}

// The count is a point to stop after, not an exact size. With 4096 bytes buffered of a 10000-byte
// body, asking for 100 yields 4096. If a chunked body or one with a length breaks off, `complete`
// stays false.
void HostileHTTPClient::readBody(HostileAnswer& answer, std::size_t count) {
    while (!answer.complete && answer.body.size() < count) {
        // For "5", "hello", "0" and an empty line: the size line sets chunkLeft_ to 5, the data
        // brings it to 0, the line break behind the data is skipped, "0" sets lastChunk_ and the
        // empty line completes the answer. The state lives in members, so a later call can go on
        // in the middle of a chunk.
        if (chunked_) {
            if (chunkLeft_ > 0) {
                if (buffer_.empty() && !fill()) return;
                const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(chunkLeft_, buffer_.size()));
                answer.body.append(buffer_, 0, take);
                buffer_.erase(0, take);
                chunkLeft_ -= take;
                afterChunkData_ = chunkLeft_ == 0;
                continue;
            }
            // A line: the end of a chunk's data, a chunk's size, or after the last chunk a trailer or the end.
            const auto end = buffer_.find("\r\n");
            if (end == std::string::npos) {
                if (!fill()) return;
                continue;
            }
            const std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 2);
            if (afterChunkData_) {
                afterChunkData_ = false;
            } else if (lastChunk_) {
                // A trailer line is not empty, so it is dropped and reading goes on to the line
                // that ends the answer.
                answer.complete = line.empty();
            } else {
                // Sizes are hexadecimal, and parsing stops at the first other character: "1a;x"
                // gives 26.
                chunkLeft_ = std::strtoull(line.c_str(), nullptr, 16);
                lastChunk_ = chunkLeft_ == 0;
            }
            continue;
        }
        if (length_) {
            const std::size_t want = static_cast<std::size_t>(*length_ - answer.body.size());
            // Takes no more than this body's share; on a kept-alive connection the rest belongs to
            // the next answer.
            const std::size_t take = std::min(want, buffer_.size());
            answer.body.append(buffer_, 0, take);
            buffer_.erase(0, take);
            if (answer.body.size() == *length_) {
                answer.complete = true;
                return;
            }
            if (!fill()) return;
            continue;
        }
        // Delimited by the close.
        answer.body += buffer_;
        buffer_.clear();
        // With no length to compare with, a read that brings nothing more ends the body and
        // completes the answer.
        if (!fill()) {
            answer.complete = true;
            return;
        }
    }
}

bool HostileHTTPClient::readAnswer(HostileAnswer& answer) {
    if (!readAnswerHead(answer)) return false;
    readBody(answer, SIZE_MAX);
    return answer.complete;
}

bool HostileHTTPClient::readToClose() {
    // Drops whatever arrives, including an answer, because only the end of the connection matters
    // here.
    buffer_.clear();
    while (fill()) buffer_.clear();
    // fill returns false for a close, an error and a passed limit alike. The clock tells the limit
    // from the other two, so a reset counts as a close.
    return HostileClock::now() < deadline_;
}

// Counts what the system has received for this socket and the client has not read; bytes already
// in buffer_ are not part of it.
std::size_t HostileHTTPClient::unreadBytes() const {
    int count = 0;
    ::ioctl(fd_, FIONREAD, &count);
    return static_cast<std::size_t>(std::max(count, 0));
}

// The server's end of this connection in the system's table of TCP sockets: the bytes it holds unsent.
std::optional<std::size_t> HostileHTTPClient::serverSendQueue() const {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) != 0) return std::nullopt;
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X 0100007F:%04X", static_cast<unsigned>(port_),
                  static_cast<unsigned>(ntohs(local.sin_port)));
    std::ifstream table("/proc/net/tcp");
    for (std::string line; std::getline(table, line);) {
        const auto at = line.find(wanted);
        if (at == std::string::npos) continue;
        // "local remote state tx_queue:rx_queue ..."
        std::istringstream fields(line.substr(at + std::string(wanted).size()));
        std::string state, queues;
        fields >> state >> queues;
        // From "00001000:00000000" the parse stops at the colon and gives 4096, the send queue
        // alone.
        return static_cast<std::size_t>(std::strtoull(queues.c_str(), nullptr, 16));
    }
    return std::nullopt;
}

// Looks at both ends until neither the server's unsent bytes nor the client's unread ones change
// any more. The client must not read meanwhile, or the queues would start to move again.
bool HostileHTTPClient::waitUntilServerWritesBlock() {
    std::optional<std::size_t> lastQueue;
    std::size_t lastUnread = SIZE_MAX;
    int still = 0;
    while (HostileClock::now() < deadline_ && still < hostileStillLooks) {
        // poll ignores a negative descriptor, so this is just a pause of 20 ms.
        pollfd nothing{-1, 0, 0};
        ::poll(&nothing, 1, static_cast<int>(hostileStillLook.count()));
        const auto queue = serverSendQueue();
        const std::size_t unread = unreadBytes();
        // The first look never counts as still, since no unread count equals the starting
        // SIZE_MAX. It therefore takes at least six looks, and any change starts the count again.
        still = queue == lastQueue && unread == lastUnread ? still + 1 : 0;
        lastQueue = queue;
        lastUnread = unread;
    }
    // Queues can also stand still because the whole answer fitted; only bytes still unsent on the
    // server's side show that its writes have blocked.
    return still >= hostileStillLooks && lastQueue.value_or(0) > 0;
}

void HostileHTTPClient::leave(HostileLeave how) {
    if (fd_ < 0) return;
    if (how == HostileLeave::Reset) {
        // Lingering for zero seconds makes the close discard unsent data and send a reset instead
        // of an orderly end.
        const linger now{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    ::close(fd_);
    // Keeps the destructor from closing the number again, which the system may by then have given
    // to another file or socket.
    fd_ = -1;
}

// The text returned says how far the exchange got, for use in a test's messages. It stays empty
// for the two mid-request phases, which read nothing.
std::string playHostileCase(int port, const std::vector<HostileRequest>& requests, const HostileCase& hostile) {
    std::string seen;
    hostileRunBesideMainLoop([&] {
        const HostileRequest& request = requests.at(hostile.request);
        // Only the stalled phase asks for a small receive buffer, so that a modest answer is
        // enough to fill it and block the server.
        HostileHTTPClient client(port, hostile.phase == HostilePhase::StalledAnswer);
        if (!client.connected()) {
            seen = "no connection";
            return;
        }
        const std::string bytes = HostileHTTPClient::wire(request, port);
        const std::size_t headSize = bytes.size() - request.body.size();
        // Stays at least one byte short of the whole, so that the part is really cut: 200 bytes at
        // 0.5 give 100, at 1.0 they give 199.
        auto cutOf = [&](std::size_t size) { return std::min(size - 1, static_cast<std::size_t>(static_cast<double>(size) * hostile.cut)); };
        HostileAnswer answer;
        switch (hostile.phase) {
            case HostilePhase::MidRequest:
                // At least one byte goes out, so that the server sees a request begun even when
                // the cut is 0.
                client.send(std::string_view(bytes).substr(0, std::max<std::size_t>(1, cutOf(headSize))));
                break;
            case HostilePhase::MidRequestBody:
                // A request without a body is sent whole, and the client then leaves without
                // reading the answer.
                client.send(std::string_view(bytes).substr(0, request.body.empty() ? bytes.size() : headSize + cutOf(request.body.size())));
                break;
            case HostilePhase::AfterAnswerHead:
            case HostilePhase::MidAnswerBody:
            case HostilePhase::StalledAnswer:
            case HostilePhase::BetweenRequests: {
                if (!client.send(bytes) || !client.readAnswerHead(answer)) {
                    seen = "no answer's head";
                    break;
                }
                seen = "status " + std::to_string(answer.status);
                // EXPECT_EQ records the failure and lets the case play on, so the client still
                // leaves in the chosen way.
                EXPECT_EQ(answer.status, request.status) << request.name;
                if (hostile.phase == HostilePhase::MidAnswerBody) {
                    // A missing length reads as 0 and is treated as unknown; at a cut of 0.5 the
                    // read then asks for 131072 bytes.
                    const std::size_t length = std::strtoull(answer.headers["content-length"].c_str(), nullptr, 10);
                    // A body of unknown length is cut after a share of a few chunks' worth.
                    client.readBody(answer, length > 0 ? cutOf(length) : static_cast<std::size_t>(hostile.cut * 256 * 1024));
                    seen += ", " + std::to_string(answer.body.size()) + " bytes of the body";
                } else if (hostile.phase == HostilePhase::StalledAnswer) {
                    seen += client.waitUntilServerWritesBlock() ? ", the server's writes blocked" : ", the answer fitted the buffers";
                } else if (hostile.phase == HostilePhase::BetweenRequests) {
                    // The answer is read to its end, so that the server is waiting for another
                    // request when the client leaves.
                    client.readBody(answer, SIZE_MAX);
                    seen += answer.complete ? ", the whole answer" : ", a cut answer";
                }
                break;
            }
            case HostilePhase::GarbageAfterRequest: {
                // A TLS greeting, bytes no text has, a version nobody speaks and NULs.
                static const char garbage[] = "\x16\x03\x01 \r\n\r\n\xff\xfe GET / HTTP/9.9\r\n\0\0\r\n\r\n";
                // The explicit size keeps the NULs inside the text and leaves out the one that
                // ends the literal; without it the string would stop at the first NUL.
                client.send(bytes + std::string(garbage, sizeof garbage - 1));
                // The answer to the valid request is dropped here as well. A server that keeps the
                // connection open makes this wait until the client's limit.
                seen = client.readToClose() ? "the server closed" : "the server kept the connection";
                break;
            }
        }
        client.leave(hostile.leave);
    });
    return seen;
}

// Failures are not reported apart from the answer: without a connection it keeps its default
// values, and if the body breaks off `complete` is false.
HostileAnswer fetchPolitely(int port, const HostileRequest& request) {
    HostileAnswer answer;
    hostileRunBesideMainLoop([&] {
        HostileHTTPClient client(port);
        if (client.connected() && client.send(HostileHTTPClient::wire(request, port))) client.readAnswer(answer);
    });
    return answer;
}

std::vector<HostileAnswer> fetchPolitelyInTurn(int port, const std::vector<HostileRequest>& requests) {
    std::vector<HostileAnswer> answers;
    hostileRunBesideMainLoop([&] {
        HostileHTTPClient client(port);
        for (const HostileRequest& request : requests) {
            HostileAnswer answer;
            // The first failure ends the run, and its answer is not added. Three requests and two
            // answers mean that the third request failed.
            if (!client.connected() || !client.send(HostileHTTPClient::wire(request, port)) || !client.readAnswer(answer)) return;
            answers.push_back(std::move(answer));
        }
    });
    return answers;
}

void forEachHostileCase(std::size_t requestCount, const std::function<void(const HostileCase&)>& check) {
    auto describe = [](const HostileCase& c) {
        return "request " + std::to_string(c.request) + ", " + hostilePhaseName(c.phase) + ", then " + hostileLeaveName(c.leave) +
               ", cut at " + std::to_string(c.cut);
    };
    const char* seconds = std::getenv("MIROVO_HOSTILE_SECONDS");
    // Without a positive number of seconds, every request meets every phase and way to leave once,
    // cut in the middle, so each run plays the same cases.
    if (!seconds || std::atof(seconds) <= 0) {
        for (std::size_t request = 0; request < requestCount; ++request)
            for (const HostilePhase phase : kHostilePhases)
                for (const HostileLeave leave : kHostileLeaves) {
                    const HostileCase c{request, phase, leave, 0.5};
                    SCOPED_TRACE(describe(c));
                    check(c);
                    // The grid goes on after ordinary failures, to show all the cases that fail,
                    // and stops only for a fatal one.
                    if (testing::Test::HasFatalFailure()) return;
                }
        return;
    }
    const char* given = std::getenv("MIROVO_HOSTILE_SEED");
    // A given seed repeats the same sequence of cases; otherwise a random one is drawn. It is
    // printed before the first case, so that it is known even if the run ends abruptly.
    const std::uint64_t seed = given ? std::strtoull(given, nullptr, 10) : std::random_device{}();
    std::cout << "hostile clients: seed " << seed << std::endl;
    std::mt19937_64 random(seed);
    // Fractions count: "0.5" runs for 500 ms. The time decides how many cases are played, not
    // which ones.
    const auto end = HostileClock::now() + std::chrono::milliseconds(static_cast<long long>(std::atof(seconds) * 1000));
    std::size_t played = 0;
    while (HostileClock::now() < end) {
        HostileCase c;
        // Needs at least one request, as the bounds are inclusive. The order of the draws is part
        // of what a seed means: moving one changes every case after it.
        c.request = std::uniform_int_distribution<std::size_t>(0, requestCount - 1)(random);
        c.phase = kHostilePhases[std::uniform_int_distribution<std::size_t>(0, std::size(kHostilePhases) - 1)(random)];
        c.leave = kHostileLeaves[std::uniform_int_distribution<int>(0, 1)(random)];
        c.cut = std::uniform_real_distribution<double>(0.0, 1.0)(random);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", case " + std::to_string(played) + ": " + describe(c));
        check(c);
        ++played;
        // Stops at the first failure of any kind, so the last case played is the one to look into.
        if (testing::Test::HasFailure()) return;
    }
    std::cout << "hostile clients: " << played << " cases from seed " << seed << std::endl;
}
