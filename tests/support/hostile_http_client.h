#pragma once

// Clients that misbehave against a loopback HTTP server as real peers do: they leave at a phase of an
// exchange (with a close, or with a reset), stop reading until the server's writes block, or send garbage
// after a valid request. A server's test plays each phase of the table against each of its requests, then
// checks with a well-behaved client that the server still answers rightly. With MIROVO_HOSTILE_SECONDS set
// the cases are drawn at random from a seed (MIROVO_HOSTILE_SEED, or a fresh one, printed) for that long.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class HostilePhase {
    // Part of the request head sent.
    MidRequest,
    // The head sent and part of the body (or, for a request without one, the whole request), nothing read.
    MidRequestBody,
    // The answer's head read.
    AfterAnswerHead,
    // Part of the answer's body read: within a file's bytes, or within a chunk.
    MidAnswerBody,
    // The answer's head read, then nothing until the server's writes block.
    StalledAnswer,
    // A whole answer read on a kept-alive connection, then gone before the next request.
    BetweenRequests,
    // A valid request with garbage after it; what the server sends read to its close.
    GarbageAfterRequest,
};
enum class HostileLeave { Close, Reset };

inline constexpr HostilePhase kHostilePhases[] = {
    HostilePhase::MidRequest,    HostilePhase::MidRequestBody,  HostilePhase::AfterAnswerHead,    HostilePhase::MidAnswerBody,
    HostilePhase::StalledAnswer, HostilePhase::BetweenRequests, HostilePhase::GarbageAfterRequest};
inline constexpr HostileLeave kHostileLeaves[] = {HostileLeave::Close, HostileLeave::Reset};

const char* hostilePhaseName(HostilePhase phase);
const char* hostileLeaveName(HostileLeave leave);

// A request as it goes on the wire: its head (request line and fields, without the empty line) and body.
// The client adds Host, Content-Length for a body and the empty line. A hostile client that reads the
// answer's head fails the test when its status is not the one named (so that a case meant to leave a
// download does not leave a refusal instead).
struct HostileRequest {
    std::string name;
    std::string head;
    std::string body;
    int status = 200;
};

struct HostileAnswer {
    int status = 0;
    // Field names in lower case.
    std::map<std::string, std::string> headers;
    std::string body;
    // The whole body came (by its length, its last chunk, or the close of a close-delimited one).
    bool complete = false;
};

class HostileHTTPClient {
public:
    // Connects to 127.0.0.1:port; with a small window (a small receive buffer) a client that stops reading
    // fills the server's sending side soon.
    explicit HostileHTTPClient(int port, bool smallWindow = false, std::chrono::milliseconds limit = std::chrono::seconds(20));
    ~HostileHTTPClient();
    HostileHTTPClient(const HostileHTTPClient&) = delete;
    HostileHTTPClient& operator=(const HostileHTTPClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool send(std::string_view bytes);
    // The head of `request` with its framing, and its body.
    static std::string wire(const HostileRequest& request, int port);

    // Reads until the answer's head is in (a 100 Continue skipped); false when the peer closed or the limit passed.
    bool readAnswerHead(HostileAnswer& answer);
    // Reads body bytes until at least `count` of the body have come, or the body ends.
    void readBody(HostileAnswer& answer, std::size_t count);
    bool readAnswer(HostileAnswer& answer);
    // Reads (and drops) what comes until the peer closes or the limit passes; whether it closed.
    bool readToClose();
    // Not reading, waits until nothing moves between the two ends any more: the server's unsent bytes and
    // this side's unread ones stay as they are. Whether the server was then left holding bytes it could not
    // send (its writes block), as opposed to an answer that fitted the buffers.
    bool waitUntilServerWritesBlock();
    void leave(HostileLeave how);

private:
    bool fill();
    std::optional<std::size_t> serverSendQueue() const;
    std::size_t unreadBytes() const;

    int fd_ = -1;
    int port_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    std::string buffer_;
    // The answer's body framing, once its head is in.
    std::optional<std::uint64_t> length_;
    bool chunked_ = false;
    std::uint64_t chunkLeft_ = 0;
    bool lastChunk_ = false;
    bool afterChunkData_ = false;
};

struct HostileCase {
    std::size_t request = 0;
    HostilePhase phase = HostilePhase::MidRequest;
    HostileLeave leave = HostileLeave::Close;
    // Where a cut falls, as a share of what could be sent or read (0 to 1).
    double cut = 0.5;
};

// Plays the case against the server; what the client saw, for the failure's message. The main run loop
// runs meanwhile when called on the main thread (servers that hop there can answer).
std::string playHostileCase(int port, const std::vector<HostileRequest>& requests, const HostileCase& hostile);
// A well-behaved exchange on a connection of its own (the main run loop runs meanwhile, as above).
HostileAnswer fetchPolitely(int port, const HostileRequest& request);
// Well-behaved requests one after another on one kept-alive connection of their own; their answers, as far
// as the server answered them.
std::vector<HostileAnswer> fetchPolitelyInTurn(int port, const std::vector<HostileRequest>& requests);

// Every request x phase x leave, or, with MIROVO_HOSTILE_SECONDS, random cases for that long; `check` runs
// after each with its trace set.
void forEachHostileCase(std::size_t requestCount, const std::function<void(const HostileCase&)>& check);
