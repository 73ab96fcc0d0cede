/*
 * Exercises URL loading from end to end against peers on the loopback interface: the order of
 * delegate calls, redirects, uploads, cancelling, time-outs, TLS trust and authentication
 * challenges. The usual path is to script the peer, start a connection with a recorder as its
 * delegate, turn the main run loop until the recorder's done flag is set, and then compare the
 * recorded words and the requests the peer saw. Where a dispatch queue takes the place of the run
 * loop, the recorder is read inside that queue through sync. The trusted certificate file and the
 * pause count belong to the whole process, so tests that touch them depend on what ran before and
 * put back what they change.
 */
#include "platform/foundation/ns_url_connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <thread>

#include <sys/socket.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <openssl/evp.h>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_stream.h"
#include "tests/support/endless_answer_server.h"
#include "tests/support/loopback_media_api_peer.h"

namespace {

// Records every delegate call in order, as short words.
class URLConnectionRecorder : public NSURLConnectionDelegate {
public:
    // Following a redirect means handing back the proposed request unchanged; with refuseRedirects
    // set, the empty optional turns the redirect answer itself into the response. The word is
    // recorded before the choice, so refused redirects show up in events too.
    std::optional<NSURLRequest> connectionWillSendRequest(NSURLConnection&, const NSURLRequest& request,
                                                          const NSHTTPURLResponsePtr& redirect) override {
        events.push_back("redirect " + std::to_string(redirect ? redirect->statusCode() : 0));
        if (refuseRedirects) return std::nullopt;
        return request;
    }
    void connectionDidReceiveResponse(NSURLConnection&, const NSHTTPURLResponsePtr& r) override {
        // The response is stored before onResponse runs, so a hook may already read it. The hook
        // runs inside the delegate call and holds up whatever thread delivers it, which the
        // back-pressure test relies on.
        events.push_back("response " + std::to_string(r->statusCode()));
        response = r;
        if (onResponse) onResponse();
    }
    void connectionDidReceiveData(NSURLConnection&, const NSData& d) override {
        // How many pieces a body arrives in depends on network timing, so a run of pieces leaves
        // one "data" word: three pieces after a response still give "response 200", "data". The
        // bytes themselves are all appended to body.
        if (events.empty() || events.back() != "data") events.push_back("data");
        body.append(d.begin(), d.end());
    }
    // Keeps the running total, not the size of the latest write, so after the transfer it holds
    // what the last report said.
    void connectionDidSendBodyData(NSURLConnection&, long long, long long total, long long) override { sent = total; }
    void connectionDidFinishLoading(NSURLConnection&) override {
        events.push_back("finish");
        done = true;
    }
    // A failure sets done just as a finish does; otherwise a waiting test would not notice it.
    // Tests therefore have to look at error or at the last event to tell the two endings apart.
    void connectionDidFailWithError(NSURLConnection&, const NSErrorPtr& e) override {
        events.push_back("fail");
        error = e;
        done = true;
    }

    bool refuseRedirects = false;
    std::function<void()> onResponse;
    std::vector<std::string> events;
    NSHTTPURLResponsePtr response;
    std::string body;
    long long sent = 0;
    NSErrorPtr error;
    // A plain bool without a lock: it must be read on the thread that delivers the delegate calls,
    // or through sync on the delegate queue.
    bool done = false;
};

// Has to be called on the main thread, because a connection made started is scheduled on the
// current run loop and it is the main one that is turned here. An unfinished load is recorded as a
// test failure but still returns the recorder, with the events heard so far.
std::shared_ptr<URLConnectionRecorder> loadOnMainLoop(const NSURLRequest& request) {
    auto recorder = std::make_shared<URLConnectionRecorder>();
    auto connection = NSURLConnection::connectionWithRequest(request, recorder);
    EXPECT_TRUE(runMainRunLoopUntil([&] { return recorder->done; }));
    return recorder;
}

// The time-out is in seconds and counts idle time, so 10 leaves ordinary loopback answers plenty
// of room; tests of time-outs pass a shorter one.
NSURLRequest requestFor(const std::string& url, double timeout = 10) {
    return NSURLRequest(NSURL::URLWithString(url), NSURLRequestUseProtocolCachePolicy, timeout);
}

TEST(NSURLConnection, DeliversResponseBodyAndEndInOrderWithTheResponseFields) {
    LoopbackMediaAPIPeer peer;
    LoopbackMediaAPIAnswer chunked;
    // The headers are deliberately awkward: mixed case that the MIME type and charset must lower,
    // a file name with a path that must be reduced to clip.mp4, and a repeated field whose values
    // must be joined as "a, b".
    chunked.headers = {{"Content-Type", "Text/Plain; charset=UTF-8"},
                       {"Content-Disposition", "attachment; filename=\"../clip.mp4\""},
                       {"X-Twice", "a"},
                       {"X-Twice", "b"}};
    chunked.pieces = {"one ", "two ", "three"};
    peer.script("GET", "/chunked/file.bin", chunked);
    peer.script("GET", "/plain/movie.m4v", LoopbackMediaAPIAnswer::json(401, "{\"cause\":\"no\"}"));

    auto first = loadOnMainLoop(requestFor(peer.urlFor("/chunked/file.bin")));
    EXPECT_EQ(first->events, (std::vector<std::string>{"response 200", "data", "finish"}));
    EXPECT_EQ(first->body, "one two three");
    // An answer sent in pieces declares no length, which is reported as -1 and not as 0 or as the
    // 13 bytes that arrived.
    EXPECT_EQ(first->response->expectedContentLength(), -1);
    EXPECT_EQ(first->response->MIMEType(), "text/plain");
    EXPECT_EQ(first->response->textEncodingName(), "utf-8");
    EXPECT_EQ(first->response->valueForHTTPHeaderField("content-disposition").value_or("").substr(0, 10), "attachment");
    EXPECT_EQ(first->response->valueForHTTPHeaderField("x-twice"), "a, b");
    EXPECT_EQ(first->response->suggestedFilename(), "clip.mp4");

    // A refused login is an answer, not a failure.
    auto second = loadOnMainLoop(requestFor(peer.urlFor("/plain/movie.m4v")));
    EXPECT_EQ(second->events, (std::vector<std::string>{"response 401", "data", "finish"}));
    // The JSON text {"cause":"no"} is 14 bytes long, and this answer does declare its length.
    // Without a Content-Disposition field, the suggested name comes from the last part of the
    // URL's path.
    EXPECT_EQ(second->response->expectedContentLength(), 14);
    EXPECT_EQ(second->response->suggestedFilename(), "movie.m4v");
}

TEST(NSURLConnection, SendsMethodHeadersAndBodyAndReportsTheBytesSent) {
    LoopbackMediaAPIPeer peer;
    auto request = requestFor(peer.urlFor("/media_info/7"));
    request.setHTTPMethod("PUT");
    request.setValueForHTTPHeaderField("application/json", "Content-Type");
    request.setValueForHTTPHeaderField("ikz:abc", "X-KZC-AUTHORIZATION");
    std::string body = "{\"resume_offset\":1500}";
    request.setHTTPBody(NSData(body.begin(), body.end()));
    auto recorder = loadOnMainLoop(request);
    ASSERT_EQ(peer.requestCount(), 1u);
    auto sent = peer.requests()[0];
    EXPECT_EQ(sent.method, "PUT");
    EXPECT_EQ(sent.body, body);
    EXPECT_EQ(sent.header("x-kzc-authorization"), "ikz:abc");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_EQ(sent.header("expect"), "");
    // The last reported total must equal the whole body, here 22 bytes, so the headers are not
    // counted in.
    EXPECT_EQ(recorder->sent, static_cast<long long>(body.size()));
}

// An upload's body may be a large buffer the caller still holds: the request and its copies share the
// bytes, a 307 sends them again, and nothing of the transfer keeps them once it ended.
TEST(NSURLConnection, ASharedBodyGoesOutWhereItIsAndIsLetGoWhenTheTransferEnds) {
    LoopbackMediaAPIPeer peer;
    LoopbackMediaAPIAnswer moved;
    moved.status = 307;
    // The location has no host, so it also checks that a relative one is resolved against the URL
    // that was redirected.
    moved.headers = {{"Location", "/b"}};
    peer.script("POST", "/a", moved);
    auto bytes = std::make_shared<const NSData>(NSData(300000, 'z'));
    // Only a weak reference stays with the test. The strong one is moved into the request below,
    // so the bytes live exactly as long as some request or transfer holds them.
    const std::weak_ptr<const NSData> watched = bytes;
    {
        auto request = requestFor(peer.urlFor("/a"));
        request.setHTTPMethod("POST");
        request.setHTTPBody(std::move(bytes));
        const NSURLRequest copy = request;
        // Equal addresses show that copying a request shares the buffer; equal contents alone
        // would also pass after a copy of 300000 bytes.
        EXPECT_EQ(copy.HTTPBody().data(), watched.lock()->data());
        auto recorder = loadOnMainLoop(request);
        EXPECT_EQ(recorder->events, (std::vector<std::string>{"redirect 307", "response 200", "data", "finish"}));
    }
    ASSERT_EQ(peer.requestCount(), 2u);
    // Both exchanges must carry the full body, since a 307 keeps the method and the body, unlike
    // the 303 in the redirect test.
    for (const auto& sent : peer.requests()) EXPECT_EQ(sent.body, std::string(300000, 'z'));
    // The loader thread may drop its last reference a little after the delegate heard the end, so
    // the expiry is waited for and not checked at once.
    EXPECT_TRUE(runMainRunLoopUntil([&] { return watched.expired(); }));
}

TEST(NSURLConnection, FollowsRedirectsAsTheDelegateChoosesAndStopsAfterSixteen) {
    LoopbackMediaAPIPeer peer;
    // The answer has a body of its own, so that a refused redirect can be told from a followed one
    // by what the recorder collected.
    auto redirectTo = [](int status, std::string location) {
        LoopbackMediaAPIAnswer answer;
        answer.status = status;
        answer.headers = {{"Location", std::move(location)}};
        answer.body = "moved";
        return answer;
    };
    // A 303 turns the POST into a GET. The target is scripted for GET only, so the body "here" and
    // the method the peer saw both depend on that change.
    peer.script("POST", "/a", redirectTo(303, "/b"));
    peer.script("GET", "/b", LoopbackMediaAPIAnswer::json(200, "here"));
    auto request = requestFor(peer.urlFor("/a"));
    request.setHTTPMethod("POST");
    request.setHTTPBody(NSData{'x'});
    auto followed = loadOnMainLoop(request);
    EXPECT_EQ(followed->events, (std::vector<std::string>{"redirect 303", "response 200", "data", "finish"}));
    EXPECT_EQ(followed->body, "here");
    EXPECT_EQ(peer.requests().back().method, "GET");

    // Refused, the redirect answer is the response.
    peer.script("GET", "/c", redirectTo(302, "/b"));
    // The flag has to be set before the connection starts, which is why this part does not use
    // loadOnMainLoop: that makes its own recorder and starts at once.
    auto refusing = std::make_shared<URLConnectionRecorder>();
    refusing->refuseRedirects = true;
    auto connection = NSURLConnection::connectionWithRequest(requestFor(peer.urlFor("/c")), refusing);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return refusing->done; }));
    EXPECT_EQ(refusing->events, (std::vector<std::string>{"redirect 302", "response 302", "data", "finish"}));
    EXPECT_EQ(refusing->body, "moved");

    // Only http and https are followed.
    peer.script("GET", "/d", redirectTo(301, "file:///etc/passwd"));
    // The delegate is not even asked about a target of another scheme: no "redirect 301" is
    // expected, and the 301 is delivered as an ordinary response.
    auto otherScheme = loadOnMainLoop(requestFor(peer.urlFor("/d")));
    EXPECT_EQ(otherScheme->events, (std::vector<std::string>{"response 301", "data", "finish"}));

    // Seventeen answers serve the first request and the 16 followed ones. The 17th redirect is the
    // one too many: it ends in the error without being offered to the delegate, so the events hold
    // 16 redirects.
    for (int i = 0; i < 17; ++i) peer.script("GET", "/loop", redirectTo(307, "/loop"));
    auto looping = loadOnMainLoop(requestFor(peer.urlFor("/loop")));
    ASSERT_TRUE(looping->error);
    EXPECT_EQ(looping->error->code(), NSURLErrorHTTPTooManyRedirects);
    EXPECT_EQ(std::count(looping->events.begin(), looping->events.end(), "redirect 307"), 16);
}

// Finds a port that refuses connections: the address is left with port 0, so the system picks a
// free one at bind, and getsockname reads back which. The result is in host byte order, ready to
// be put into a URL.
int refusedLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);  // bound once, never listening: the port refuses
    return ntohs(address.sin_port);
}

TEST(NSURLConnection, TransportFailuresBecomeURLErrors) {
    LoopbackMediaAPIPeer peer;
    // The peer takes the request and never answers, so only the idle time-out of 0.3 seconds given
    // below can end this load.
    LoopbackMediaAPIAnswer silent;
    silent.silent = true;
    peer.script("GET", "/silent", silent);
    LoopbackMediaAPIAnswer cut;
    cut.body = std::string(1000, 'x');
    // The connection breaks after 100 of 1000 body bytes. Such a load already has a response and
    // perhaps data, which is why the loop below checks only that the last event is "fail".
    cut.cutAfterBytes = 100;
    peer.script("GET", "/cut", cut);
    struct Case {
        std::string url;
        double timeout;
        long code;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(refusedLoopbackPort()) + "/", 10, NSURLErrorCannotConnectToHost},
        {peer.urlFor("/silent"), 0.3, NSURLErrorTimedOut},
        {peer.urlFor("/cut"), 10, NSURLErrorNetworkConnectionLost},
        {"ftp://127.0.0.1/file", 10, NSURLErrorUnsupportedURL},
    };
    for (const auto& c : cases) {
        auto recorder = loadOnMainLoop(requestFor(c.url, c.timeout));
        // The assertion stops the test before the error is dereferenced, should a case succeed
        // unexpectedly.
        ASSERT_TRUE(recorder->error) << c.url;
        EXPECT_EQ(recorder->error->domain(), NSURLErrorDomain);
        EXPECT_EQ(recorder->error->code(), c.code) << c.url;
        EXPECT_EQ(recorder->events.back(), "fail");
        EXPECT_FALSE(recorder->error->localizedDescription().empty());
    }
}

TEST(NSURLConnection, CancelEndsAHeldTransferWithoutAnotherDelegateCallAndFreesTheRunLoop) {
    LoopbackMediaAPIPeer peer;
    LoopbackMediaAPIAnswer held = LoopbackMediaAPIAnswer::json(200, "late");
    held.hold = true;
    peer.script("GET", "/held", held);
    NSRunLoop& loop = NSRunLoop::mainRunLoop();
    // A run loop with nothing attached returns false at once, even with a date in the distant
    // future. Checking it first shows that no earlier test left something behind, which the same
    // check after the cancel depends on.
    EXPECT_FALSE(loop.runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantFuture()));
    auto recorder = std::make_shared<URLConnectionRecorder>();
    // Made unstarted, so that it can be scheduled explicitly before it starts. From the start
    // until the cancel it keeps the run loop's mode occupied.
    auto connection = NSURLConnection::connectionWithRequest(requestFor(peer.urlFor("/held")), recorder, false);
    connection->scheduleInRunLoop(loop, NSDefaultRunLoopMode);
    connection->start();
    ASSERT_TRUE(peer.waitForRequests(1));
    // True means the loop had something to wait for: the held connection is attached although
    // nothing has arrived. The short date keeps the call from blocking on an answer the peer is
    // holding back.
    EXPECT_TRUE(loop.runModeBeforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.01)));
    connection->cancel();
    peer.release();
    // The peer's late answer finds nobody: the loop has nothing left to wait for.
    EXPECT_FALSE(loop.runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantFuture()));
    // A complete load after the cancel gives the loader a full round trip in which a stray call to
    // the first recorder would surface. It goes to a second peer so that the first one's request
    // count stays at 1 for the last check.
    LoopbackMediaAPIPeer other;
    loadOnMainLoop(requestFor(other.urlFor("/after")));
    EXPECT_TRUE(recorder->events.empty());

    // Cancelled before it starts, a connection opens nothing.
    auto unstarted = NSURLConnection::connectionWithRequest(requestFor(peer.urlFor("/never")), recorder, false);
    unstarted->cancel();
    // The start after a cancel has to do nothing; the count of 1 below would become 2 if it opened
    // a connection.
    unstarted->start();
    loadOnMainLoop(requestFor(other.urlFor("/after")));
    EXPECT_EQ(peer.requestCount(), 1u);
}

// Given a serial queue, a connection reports there, in order, and no thread waits for it meanwhile; a
// cancel ends a held transfer without another call.
TEST(NSURLConnection, ADelegateQueueHearsTheConnectionInOrderAndACancelSilencesIt) {
    LoopbackMediaAPIPeer peer;
    LoopbackMediaAPIAnswer chunked;
    chunked.pieces = {"one ", "two"};
    peer.script("GET", "/chunked", chunked);
    LoopbackMediaAPIAnswer held = LoopbackMediaAPIAnswer::json(200, "late");
    held.hold = true;
    peer.script("GET", "/held", held);
    auto queue = DispatchQueue::create("connection-events");
    // Reads the flag in a block on the serial queue, the same place where the recorder writes it,
    // so the two cannot overlap and the recorder needs no lock.
    const auto doneOnQueue = [&](const std::shared_ptr<URLConnectionRecorder>& recorder) {
        bool done = false;
        queue->sync([&] { done = recorder->done; });
        return done;
    };

    auto recorder = std::make_shared<URLConnectionRecorder>();
    // Atomic because the delegate call sets it on the queue's thread and the test reads it on the
    // main thread.
    std::atomic<bool> respondedOnQueue{false};
    recorder->onResponse = [&] { respondedOnQueue = queue->isCurrent(); };
    auto connection = NSURLConnection::connectionWithRequest(requestFor(peer.urlFor("/chunked")), recorder, false);
    // The queue has to be set between making the connection and starting it, hence the unstarted
    // connection.
    connection->setDelegateQueue(queue);
    connection->start();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return doneOnQueue(recorder); }));
    queue->sync([&] {
        EXPECT_EQ(recorder->events, (std::vector<std::string>{"response 200", "data", "finish"}));
        EXPECT_EQ(recorder->body, "one two");
    });
    EXPECT_TRUE(respondedOnQueue);

    auto silenced = std::make_shared<URLConnectionRecorder>();
    auto heldConnection = NSURLConnection::connectionWithRequest(requestFor(peer.urlFor("/held")), silenced, false);
    heldConnection->setDelegateQueue(queue);
    heldConnection->start();
    // The count covers the whole peer: the chunked load was the first request, so 2 means that the
    // held one has reached it and the cancel meets a transfer under way.
    ASSERT_TRUE(peer.waitForRequests(2));
    heldConnection->cancel();
    peer.release();
    // Sends another load through the loader after the held answer was released, leaving time for a
    // wrong call to be queued.
    loadOnMainLoop(requestFor(peer.urlFor("/after")));
    // The queue is serial, so this block runs after anything queued before it; a late delegate
    // call would already be in events.
    queue->sync([&] { EXPECT_TRUE(silenced->events.empty()); });
}

// A thread that runs its loop for as long as its connection is attached returns when another thread
// cancels the connection, though the peer never answers.
TEST(NSURLConnection, ACancelFromAnotherThreadEndsTheWaitOfItsRunLoop) {
    LoopbackMediaAPIPeer peer;
    LoopbackMediaAPIAnswer silent;
    silent.silent = true;
    peer.setDefaultAnswer(silent);
    // Owned jointly by the test and the detached thread. If the wait fails, the test returns while
    // the thread may still run, and promises on the test's stack would then be gone.
    struct Shared {
        std::promise<NSURLConnectionPtr> scheduled;
        std::promise<void> returned;
    };
    auto shared = std::make_shared<Shared>();
    auto scheduled = shared->scheduled.get_future();
    auto returned = shared->returned.get_future();
    const NSURLRequest request = requestFor(peer.urlFor("/silent"));
    // Left running should it never return, holding what it uses.
    std::thread([shared, request] {
        NSRunLoop& loop = NSRunLoop::currentRunLoop();
        auto connection = NSURLConnection::connectionWithRequest(request, std::make_shared<URLConnectionRecorder>(), false);
        connection->scheduleInRunLoop(loop, NSDefaultRunLoopMode);
        connection->start();
        // The connection is handed over only after its start, so the cancel from the test thread
        // meets a started connection.
        shared->scheduled.set_value(connection);
        // Each pass may handle one event and return true; the loop ends once nothing is attached
        // to the mode any more. With no end date, it is the connection's detaching that lets the
        // thread go on.
        while (loop.runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantFuture())) {
        }
        shared->returned.set_value();
    }).detach();
    ASSERT_EQ(scheduled.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_TRUE(peer.waitForRequests(1));
    scheduled.get()->cancel();
    // Five seconds is less than the request's idle time-out of 10, so a return in time points to
    // the cancel and not to the transfer timing out.
    EXPECT_EQ(returned.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

// A body stream that hands out what the test gave it so far, and ends when told.
class TrickleBodyStream : public NSInputStream {
public:
    // Returning 0 has two meanings, told apart by the stream status: nothing for now, or the end.
    // The status changes only on a read that finds nothing left after the end was announced, so
    // the last bytes are handed out first and the end takes one more read.
    long read(std::uint8_t* buffer, std::size_t length) override {
        std::lock_guard lock(mutex_);
        std::size_t n = std::min(length, bytes_.size() - offset_);
        std::copy_n(bytes_.begin() + static_cast<long>(offset_), n, buffer);
        offset_ += n;
        if (n == 0 && ended_) setStreamStatus(NSStreamStatusAtEnd);
        if (n == 0) ++emptyReads;
        return static_cast<long>(n);
    }
    // Also true at the end without bytes, because the loader must come back for the read that
    // reports the end; otherwise a paused upload would stay paused.
    bool hasBytesAvailable() const override {
        std::lock_guard lock(mutex_);
        return offset_ < bytes_.size() || ended_;
    }
    void add(const std::string& text, bool end) {
        std::lock_guard lock(mutex_);
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        ended_ = end;
    }
    // Counts reads that returned nothing. Atomic, since the loader thread raises it while the test
    // polls it without the lock.
    std::atomic<int> emptyReads{0};

private:
    // Guards the three members below: the test's thread adds to them while the loader thread
    // reads.
    mutable std::mutex mutex_;
    std::string bytes_;
    std::size_t offset_ = 0;
    bool ended_ = false;
};

TEST(NSURLConnection, ABodyStreamWithoutBytesPausesTheUploadUntilItHasSome) {
    LoopbackMediaAPIPeer peer;
    auto stream = std::make_shared<TrickleBodyStream>();
    stream->add("first half, ", false);
    auto request = requestFor(peer.urlFor("/media_files"), 5);
    request.setHTTPMethod("POST");
    request.setHTTPBodyStream(stream);
    auto recorder = std::make_shared<URLConnectionRecorder>();
    auto connection = NSURLConnection::connectionWithRequest(request, recorder);
    // An empty read means that the loader has taken the 12 bytes of the first half and found
    // nothing behind them, so the upload is now waiting. The peer has no complete request yet,
    // hence the count of 0.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return stream->emptyReads > 0; }));
    EXPECT_EQ(peer.requestCount(), 0u);
    // Nothing here tells the connection about the new bytes; the loader has to find out from the
    // stream and resume by itself.
    stream->add("second half", true);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return recorder->done; }));
    ASSERT_FALSE(recorder->error);
    ASSERT_EQ(peer.requestCount(), 1u);
    EXPECT_EQ(peer.requests()[0].body, "first half, second half");
    // A stream has no length known in advance, so the body has to go out chunked and without a
    // declared length.
    EXPECT_EQ(peer.requests()[0].header("transfer-encoding"), "chunked");
}

TEST(NSURLConnection, AReceiverBehindItsRunLoopPausesTheTransferAndLosesNothing) {
    LoopbackMediaAPIPeer peer;
    LoopbackMediaAPIAnswer big;
    // 64 pieces of 64 KiB make 4 MiB, four times the 1 MiB that may wait for the run loop, so a
    // blocked receiver must cause a pause. Neighbouring pieces use different letters (piece 0 is
    // a, piece 25 is z, piece 26 is a again), so lost or swapped data changes the body.
    for (int i = 0; i < 64; ++i) big.pieces.push_back(std::string(64 * 1024, static_cast<char>('a' + i % 26)));
    peer.script("GET", "/big", big);
    auto recorder = std::make_shared<URLConnectionRecorder>();
    // The run loop stays busy in the response call until the loader had to pause.
    recorder->onResponse = [&] {
        // The deadline keeps a loader that never pauses from hanging the test: after 10 seconds
        // the hook returns and the count check below fails instead.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (NSURLConnection::receivePauseCount() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    };
    long before = NSURLConnection::receivePauseCount();
    // The count is shared by the whole process and the hook waits for it to leave zero. Had an
    // earlier test caused a pause, the hook would return at once and prove nothing.
    ASSERT_EQ(before, 0);
    auto connection = NSURLConnection::connectionWithRequest(requestFor(peer.urlFor("/big"), 2), recorder);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return recorder->done; }));
    EXPECT_GT(NSURLConnection::receivePauseCount(), 0);
    ASSERT_FALSE(recorder->error);
    std::string expected;
    for (const auto& piece : big.pieces) expected += piece;
    EXPECT_EQ(recorder->body, expected);
}

// Collects the command's standard output only; its exit status is dropped, and a pipe that cannot
// be opened gives an empty string. The command goes through the shell, so its quoting is the
// caller's concern.
std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        ::pclose(pipe);
    }
    return output;
}

// Starts transfers to a loopback peer that only accepts (so no TLS of its own runs at exit) and ends
// the process as soon as one is connected, when the transfers are setting up TLS.
[[noreturn]] void exitWhileTransfersSetUpTLS() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The exit codes tell the parent what happened: 2 for a listener that could not be set up, 3
    // when no transfer connected, and 0 for the exit under test.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::exit(2);
    const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    auto recorder = std::make_shared<URLConnectionRecorder>();
    std::vector<std::shared_ptr<NSURLConnection>> connections;
    // Several transfers at once make it likelier that some are in the middle of their TLS setup
    // when the process ends. The run loop is never turned here, so the shared recorder hears
    // nothing.
    for (int i = 0; i < 8; ++i) connections.push_back(NSURLConnection::connectionWithRequest(requestFor(url), recorder));
    pollfd waiting{listener, POLLIN, 0};
    if (::poll(&waiting, 1, 10000) != 1 || ::accept(listener, nullptr, nullptr) < 0) std::exit(3);
    // std::exit runs the exit handlers and static destructors but does not unwind this function,
    // so the connections are not destroyed first. The transfers are still live when the handlers
    // run, which is the situation to be tested.
    std::exit(0);
}

// A process ending while transfers set up TLS (loading the trusted certificates) exits cleanly: the
// transfers stop before TLS's own exit handler frees what they read.
TEST(NSURLConnection, AProcessEndingWhileTransfersSetUpTLSExitsCleanly) {
    // In this style the child starts the test binary afresh instead of continuing from a bare
    // fork, which matters in a process that already has a loader thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Whether the exit falls into the critical moment is a matter of timing, so one clean exit
    // proves little and the test is repeated.
    for (int run = 0; run < 8; ++run) EXPECT_EXIT(exitWhileTransfersSetUpTLS(), testing::ExitedWithCode(0), "");
}

TEST(NSURLConnection, TLSIsVerifiedAgainstTheTrustedCertificate) {
    LoopbackMediaAPIPeer peer(true);
    std::string url = "https://media.cloud.localhost:" + std::to_string(peer.port()) + "/media_info";
    NSURLConnection::setTestTrustedCertificateFile("");
    NSErrorPtr error;
    NSURLConnection::sendSynchronousRequest(requestFor(url), nullptr, &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSURLErrorServerCertificateUntrusted);

    NSURLConnection::setTestTrustedCertificateFile(LoopbackMediaAPIPeer::tlsCertificateFile());
    NSHTTPURLResponsePtr response;
    error.reset();
    NSData body = NSURLConnection::sendSynchronousRequest(requestFor(url), &response, &error);
    // The setting holds for the whole process, so it is put back before the assertion: a failing
    // one returns early and would leave later tests trusting the peer's certificate.
    NSURLConnection::setTestTrustedCertificateFile("");
    ASSERT_FALSE(error) << error->localizedDescription();
    EXPECT_EQ(response->statusCode(), 200);
    EXPECT_EQ(std::string(body.begin(), body.end()), "{}");
    // The port is not the default one for https, so it has to be part of the Host field.
    EXPECT_EQ(peer.requests().back().header("host"), "media.cloud.localhost:" + std::to_string(peer.port()));

    // The command-line client agrees on both counts.
    std::string curl = "curl -s -o /dev/null -w '%{http_code}' " + url;
    EXPECT_EQ(commandOutput(curl + " --cacert " + LoopbackMediaAPIPeer::tlsCertificateFile()), "200");
    // curl prints 000 as the status when no HTTP answer arrived, here because it gave up on the
    // certificate before sending a request.
    EXPECT_EQ(commandOutput(curl), "000");
}

}  // namespace

TEST(NSURLConnection, ASynchronousRequestTakesNoMoreThanItsCeiling) {
    // The two servers reach the ceiling by different ways: a declared length can be turned down
    // from the headers, while without one the bytes have to be counted as they come.
    for (auto announced : {EndlessAnswerServer::Announced::HugeLength, EndlessAnswerServer::Announced::NoLength}) {
        SCOPED_TRACE(announced == EndlessAnswerServer::Announced::HugeLength ? "a huge length" : "no length");
        EndlessAnswerServer server(announced);
        NSHTTPURLResponsePtr response;
        NSErrorPtr error;
        // The ceiling is 1u << 20, which is 1048576 bytes or 1 MiB.
        NSData body = NSURLConnection::sendSynchronousRequest(requestFor(server.urlFor("/status")), &response, &error, 1u << 20);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), NSPOSIXErrorDomain);
        EXPECT_EQ(error->code(), ENOSPC);
        // A cut-off answer gives back no partial body, so a caller cannot mistake its beginning
        // for the whole.
        EXPECT_TRUE(body.empty());
        // What the peer got out is what the sockets hold besides the ceiling, far from the 256 MiB it offers.
        EXPECT_LT(server.sent(), std::size_t(32) << 20);
    }
}

namespace {

// A peer that asks for Basic credentials (ann, secret) in the realm "den" and answers the film to them.
void challengeForTheFilm(LoopbackMediaAPIPeer& peer) {
    // The header is compared anew for each request and no login is remembered. A request without
    // it and one with a wrong password get the same 401, so a bad guess leads to a further
    // challenge.
    peer.setResponder([](const LoopbackMediaAPIRequest& request) -> std::optional<LoopbackMediaAPIAnswer> {
        LoopbackMediaAPIAnswer answer;
        if (request.header("authorization") == "Basic YW5uOnNlY3JldA==") {
            answer.body = "the film";
            return answer;
        }
        answer.status = 401;
        answer.headers = {{"WWW-Authenticate", "Basic realm=\"den\""}};
        answer.body = "who are you";
        return answer;
    });
}

// Answers each challenge with the next of its answers: a password to give, "" to go on without, "cancel",
// or "silent" to leave it unanswered.
class ChallengedRecorder : public URLConnectionRecorder {
public:
    bool connectionShouldUseCredentialStorage(NSURLConnection&) override {
        ++storageAsked;
        return true;
    }
    bool connectionCanAuthenticateAgainstProtectionSpace(NSURLConnection&, const NSURLProtectionSpace& space) override {
        // Recorded before the answer is given, so the word appears even when the delegate does not
        // handle the space. It repeats for each 401 that is offered.
        events.push_back("space " + space.realm + " " + space.authenticationMethod + " " + space.host + ":" + std::to_string(space.port));
        return handles;
    }
    void connectionDidReceiveAuthenticationChallenge(NSURLConnection&, const NSURLAuthenticationChallengePtr& challenge) override {
        events.push_back("challenge " + std::to_string(challenge->previousFailureCount()) + " " +
                         std::to_string(challenge->failureResponse()->statusCode()));
        // Running out of answers counts as silence, so an unexpected extra challenge ends in a
        // time-out instead of reading from an empty list.
        const std::string answer = answers.empty() ? "silent" : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        // Exactly one reply is made to a challenge, hence the returns. For "silent" none is made,
        // and the connection has to withdraw the challenge itself.
        if (answer == "cancel") return challenge->cancel();
        if (answer.empty()) return challenge->continueWithoutCredential();
        if (answer != "silent") challenge->useCredential({"ann", answer});
    }
    void connectionDidCancelAuthenticationChallenge(NSURLConnection&, const NSURLAuthenticationChallengePtr&) override {
        events.push_back("withdrawn");
    }

    bool handles = true;
    std::vector<std::string> answers;
    int storageAsked = 0;
};

TEST(NSURLConnection, AChallengeIsAnsweredByTheDelegate) {
    LoopbackMediaAPIPeer peer;
    challengeForTheFilm(peer);
    const std::string space = "space den " + std::string(NSURLAuthenticationMethodHTTPBasic) + " 127.0.0.1:" + std::to_string(peer.port());
    // In the case with a wrong password first, "guess" answers the challenge with 0 earlier
    // failures. The peer sends 401 again, so the space is asked about again and the next challenge
    // reports 1 failure; "secret" then brings the film. The 401 answers in between are not
    // delivered as responses.
    struct Case {
        const char* name;
        bool handles;
        std::vector<std::string> answers;
        double timeout;
        std::vector<std::string> events;
        std::string body;
        long errorCode;
    } cases[] = {
        {"not handled", false, {}, 10, {space, "response 401", "data", "finish"}, "who are you", 0},
        {"the right password", true, {"secret"}, 10, {space, "challenge 0 401", "response 200", "data", "finish"}, "the film", 0},
        {"a wrong one first", true, {"guess", "secret"}, 10,
         {space, "challenge 0 401", space, "challenge 1 401", "response 200", "data", "finish"}, "the film", 0},
        {"without a credential", true, {""}, 10, {space, "challenge 0 401", "response 401", "data", "finish"}, "who are you", 0},
        {"cancelled", true, {"cancel"}, 10, {space, "challenge 0 401", "fail"}, "", NSURLErrorUserCancelledAuthentication},
        {"unanswered", true, {"silent"}, 1, {space, "challenge 0 401", "withdrawn", "fail"}, "", NSURLErrorTimedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_shared<ChallengedRecorder>();
        recorder->handles = c.handles;
        recorder->answers = c.answers;
        auto connection = NSURLConnection::connectionWithRequest(requestFor(peer.urlFor("/films/1.mp4"), c.timeout), recorder);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return recorder->done; }));
        EXPECT_EQ(recorder->events, c.events);
        EXPECT_EQ(recorder->body, c.body);
        // A load without an error counts as 0, which is what the cases that end in "finish"
        // expect.
        EXPECT_EQ(recorder->error ? recorder->error->code() : 0, c.errorCode);
        // A lower bound only, because a second challenge may ask again and the cases differ in how
        // many they get.
        EXPECT_GE(recorder->storageAsked, 1);
    }
}

// Gives the hash as lower-case hex, the form Digest authentication puts into its further hashes.
// Each byte yields its high half first, so 0x5a becomes "5a", and the 16 bytes of MD5 make 32
// characters.
std::string digestTestMD5(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char* const hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) out += {hex[digest[i] >> 4], hex[digest[i] & 15]};
    return out;
}

// The value of name="value" (or name=value) in a Digest authorization header.
std::string digestTestField(const std::string& header, const std::string& name) {
    // The first match counts. Since "nonce=" is also the tail of "cnonce=", looking up nonce
    // relies on that field standing before cnonce in the header.
    const auto at = header.find(name + "=");
    if (at == std::string::npos) return "";
    std::size_t begin = at + name.size() + 1;
    // A quoted value runs to the next quote and may contain commas; a bare one runs to the next
    // comma. So nc=00000001, qop=auth gives 00000001 for nc, and a last value without an end mark
    // takes the rest of the header.
    const bool quoted = begin < header.size() && header[begin] == '"';
    if (quoted) ++begin;
    const auto end = header.find(quoted ? "\"" : ",", begin);
    return header.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// A Digest challenge (RFC 2617 with qop=auth) answered with the right password sends the film; the
// exchange that sends the credential takes the server's nonce from its first answer.
TEST(NSURLConnection, ADigestChallengeIsAnsweredWithTheServersNonce) {
    LoopbackMediaAPIPeer peer;
    peer.setResponder([](const LoopbackMediaAPIRequest& request) -> std::optional<LoopbackMediaAPIAnswer> {
        const std::string authorization = request.header("authorization");
        LoopbackMediaAPIAnswer answer;
        if (authorization.rfind("Digest ", 0) == 0) {
            // The server's side of the calculation: ha1 covers user, realm and password, ha2 the
            // method and URI. The response hashes both together with the nonce, the request count
            // and the client's nonce, all as the client sent them.
            const std::string ha1 = digestTestMD5("ann:den:secret");
            const std::string ha2 = digestTestMD5("GET:" + digestTestField(authorization, "uri"));
            const std::string expected =
                digestTestMD5(ha1 + ":" + digestTestField(authorization, "nonce") + ":" + digestTestField(authorization, "nc") + ":" +
                              digestTestField(authorization, "cnonce") + ":auth:" + ha2);
            // The nonce is checked separately because the hash is computed from the client's own
            // fields: with another nonce it would still agree with itself. Failing either check
            // leads to the 401 below.
            if (digestTestField(authorization, "nonce") == "n0nce" && digestTestField(authorization, "response") == expected) {
                answer.body = "the film";
                return answer;
            }
        }
        answer.status = 401;
        answer.headers = {{"WWW-Authenticate", "Digest realm=\"den\", qop=\"auth\", nonce=\"n0nce\""}};
        return answer;
    });
    auto recorder = std::make_shared<ChallengedRecorder>();
    recorder->answers = {"secret"};
    auto connection = NSURLConnection::connectionWithRequest(requestFor(peer.urlFor("/films/2.mp4")), recorder);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return recorder->done; }));
    const std::string space = "space den " + std::string(NSURLAuthenticationMethodHTTPDigest) + " 127.0.0.1:" + std::to_string(peer.port());
    // Only one challenge is expected: the 401 from which the credential's exchange learns the
    // nonce must stay hidden from the delegate and must not count as a failed password.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{space, "challenge 0 401", "response 200", "data", "finish"}));
    EXPECT_EQ(recorder->body, "the film");
}

TEST(NSURLProtectionSpace, TheChallengeHeaderNamesMethodAndRealm) {
    // The cases cover the choice as well as the parsing: offered both methods, Digest wins and
    // brings its own realm "b", not the "a" of Basic. Scheme and parameter names match in any
    // case, the realm may be unquoted, and a header without a known scheme gives no protection
    // space.
    struct Case {
        const char* header;
        std::optional<std::string> method;
        std::string realm;
    } cases[] = {
        {"Basic realm=\"den\"", NSURLAuthenticationMethodHTTPBasic, "den"},
        {"Digest realm=\"Mirovo\", nonce=\"abc\", qop=\"auth\"", NSURLAuthenticationMethodHTTPDigest, "Mirovo"},
        {"Basic realm=\"a\", Digest realm=\"b\", nonce=\"n\"", NSURLAuthenticationMethodHTTPDigest, "b"},
        {"basic REALM=plain", NSURLAuthenticationMethodHTTPBasic, "plain"},
        {"Bearer", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        NSHTTPURLResponse response(NSURL::URLWithString("https://peer.local/x"), 401, {{"WWW-Authenticate", c.header}});
        const auto space = NSURLProtectionSpace::fromChallengeResponse(response);
        // Ending the test on a mismatch keeps the comparison with *c.method below from reading an
        // empty optional.
        ASSERT_EQ(space.has_value(), c.method.has_value());
        if (!space) continue;
        EXPECT_EQ(space->authenticationMethod, *c.method);
        EXPECT_EQ(space->realm, c.realm);
        EXPECT_EQ(space->host, "peer.local");
        // The URL names no port, so 443 has to be derived from its https scheme.
        EXPECT_EQ(space->port, 443);
        EXPECT_EQ(space->protocol, "https");
    }
}

}  // namespace
