/*
 * Runs requests over stream pairs on the main run loop, with the tests reading the consumer end in
 * place of a connection. Each test adds parts, calls setupForSending and then lets drain pump the
 * loop and collect the body, which is compared with text built from the request's own boundary.
 * FedInputStream controls when part bytes arrive, end or fail, and RecordingDelegate keeps the
 * error that drain and the tests look at.
 */
#include "app/UploadManager/KZPOSTRequest.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/foundation/ns_run_loop.h"

namespace {

// Keeps the latest error. drain casts the request's delegate to this class, so a test that calls
// drain must not set a delegate of another kind.
class RecordingDelegate : public KZPostRequestDelegate {
public:
    void postRequestDidFailWithError(KZPOSTRequest&, const NSErrorPtr& e) override { error = e; }
    NSErrorPtr error;
};

// A caller's stream fed by the test: bytes arrive when the test pushes them; closing ends it.
class FedInputStream : public NSInputStream {
public:
    // The event restarts a request that has paused on this stream; one that has not reached the
    // part yet finds the bytes later through hasBytesAvailable.
    void push(const std::string& bytes) {
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        postEvent(NSStreamEventHasBytesAvailable);
    }
    void end() {
        ended_ = true;
        // While bytes are still waiting no end is announced; read sets the end status when it
        // takes the last of them.
        if (pending_.empty()) postEvent(NSStreamEventEndEncountered);
    }
    // From here on read returns -1 each time. Bytes must still be pushed, because the request
    // reads only when hasBytesAvailable is true.
    void failNextRead() { failRead_ = true; }
    long read(std::uint8_t* buffer, std::size_t length) override {
        if (failRead_) return -1;
        std::size_t n = std::min(length, pending_.size());
        for (std::size_t i = 0; i < n; ++i) {
            buffer[i] = static_cast<std::uint8_t>(pending_.front());
            pending_.pop_front();
        }
        // The last bytes are returned together with the new status. The request sends them first
        // and meets the end on its next refill.
        if (pending_.empty() && ended_) setStreamStatus(NSStreamStatusAtEnd);
        return static_cast<long>(n);
    }
    bool hasBytesAvailable() const override { return !pending_.empty(); }

private:
    std::deque<char> pending_;
    bool ended_ = false;
    bool failRead_ = false;
};

// Reads the consumer end on the main thread, pumping the run loop that the request writes on, until
// the body ends, fails, or `until` holds.
std::string drain(KZPOSTRequest& request, const std::function<bool(const std::string&)>& until = nullptr) {
    // Holds only what this call has read, so a test can drain in steps and join the pieces.
    std::string body;
    auto consumer = request.consumerStream();
    consumer->open();
    runMainRunLoopUntil([&] {
        std::uint8_t buffer[4096];
        while (consumer->hasBytesAvailable()) {
            long n = consumer->read(buffer, sizeof buffer);
            if (n <= 0) break;
            body.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
        }
        // Checked before the stream status, so a caller can stop in the middle of a body that is
        // still open.
        if (until && until(body)) return true;
        return consumer->streamStatus() == NSStreamStatusAtEnd || consumer->streamStatus() == NSStreamStatusError ||
               (request.delegate() && static_cast<RecordingDelegate*>(request.delegate().get())->error);
    });
    return body;
}

// The tests read the body themselves and hand no request to a connection, so the address is only
// carried along.
NSURL target() { return NSURL::URLWithString("http://127.0.0.1:9/upload"); }

TEST(KZPOSTRequest, WritesTheMultipartBodyByteForByteWithItsExactLength) {
    auto request = KZPOSTRequest::initWithRemoteURL(target());
    request->addPostValue("1", "a");
    request->addData(NSData{1, 2, 3}, std::string("x.bin"), std::nullopt, "f");
    request->setupForSending();
    const std::string b = request->multipartStringBoundary();
    ASSERT_EQ(b.rfind("0xKhTmLbOuNdArY-", 0), 0u);
    // The line break before the second boundary belongs to the closing boundary of part "a", not
    // to the headers of "f". With a 36-character UUID the first part takes 159 bytes and the
    // second 102 + 3 + 60 = 165, 324 in all.
    const std::string expected = "--" + b + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1" + "\r\n--" + b +
                                 "\r\n" + "Content-Disposition: form-data; name=\"f\"; filename=\"x.bin\"\r\n" +
                                 "Content-Type: application/octet-stream\r\n\r\n" + std::string("\x01\x02\x03") +
                                 "\r\n--" + b + "--\r\n";
    EXPECT_EQ(drain(*request), expected);
    EXPECT_EQ(request->postRequest().valueForHTTPHeaderField("Content-Length"), std::to_string(expected.size()));
    EXPECT_EQ(request->postRequest().valueForHTTPHeaderField("Content-Type"), "multipart/form-data; boundary=" + b);
    EXPECT_EQ(request->postRequest().HTTPMethod(), "POST");
    EXPECT_EQ(request->postRequest().timeoutInterval(), 60.0);
    // streamOffset counts bytes written into the pair, so it equals the body size only after the
    // body has been drained.
    EXPECT_EQ(request->streamOffset(), expected.size());
}

TEST(KZPOSTRequest, DeclaresTheBodyLengthOnlyWhenEveryPartIsKnown) {
    struct Case {
        const char* name;
        std::function<KZPOSTRequestPtr()> make;
        // No value means that the header must be absent, an empty text that the loop below works
        // the number out, and any other text is the exact header.
        std::optional<std::string> contentLength;
        bool hasContentType;
    };
    // Both unknown-length cases can share this stream, because the loop below only sets requests
    // up and does not pump the run loop.
    auto stream = std::make_shared<FedInputStream>();
    const Case cases[] = {
        {"no parts", [] { return KZPOSTRequest::initWithRemoteURL(target()); }, "0", false},
        {"raw without data", [] { return KZPOSTRequest::initWithRemoteURL(target(), std::nullopt); }, "0", false},
        {"raw data", [] { return KZPOSTRequest::initWithRemoteURL(target(), NSData(7, 'x')); }, "7", false},
        {"unknown length",
         [stream] {
             auto r = KZPOSTRequest::initWithRemoteURL(target());
             r->addInputStream(stream, std::nullopt, std::nullopt, "f", KZInputStreamUnknownLength);
             return r;
         },
         std::nullopt, true},
        {"unknown length set later",
         [stream] {
             auto r = KZPOSTRequest::initWithRemoteURL(target());
             r->addInputStream(stream, std::nullopt, std::nullopt, "f", KZInputStreamUnknownLength);
             r->setExpectedStreamLength(10, stream);
             r->setExpectedStreamLength(99, stream);  // a known length is not replaced
             return r;
         },
         "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = c.make();
        request->setupForSending();
        auto length = request->postRequest().valueForHTTPHeaderField("Content-Length");
        if (c.contentLength && c.contentLength->empty()) {
            // The prefix and closing boundary around the 10 bytes.
            const std::string b = request->multipartStringBoundary();
            // With a 36-character UUID the framing is 56 + 59 + 42 + 60 = 217 bytes, so the header
            // should read 227. A result of 316 would mean that the second length had replaced the
            // first.
            std::size_t framing = ("--" + b + "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"file\"\r\n" +
                                   "Content-Type: application/octet-stream\r\n\r\n" + "\r\n--" + b + "--\r\n")
                                      .size();
            EXPECT_EQ(length, std::to_string(framing + 10));
        } else {
            EXPECT_EQ(length, c.contentLength);
        }
        EXPECT_EQ(request->postRequest().valueForHTTPHeaderField("Content-Type").has_value(), c.hasContentType);
    }
}

TEST(KZPOSTRequest, EmptyBodiesEndAtOnce) {
    auto multipart = KZPOSTRequest::initWithRemoteURL(target());
    // Without parts the stream pair still exists; the first room event closes the producer, and
    // that ends drain with an empty body.
    multipart->setupForSending();
    EXPECT_EQ(drain(*multipart), "");
    auto raw = KZPOSTRequest::initWithRemoteURL(target(), std::nullopt);
    raw->setupForSending();
    EXPECT_TRUE(raw->postRequest().HTTPBody().empty());
    // The raw form sets its body as data and makes no stream pair.
    EXPECT_FALSE(raw->postRequest().HTTPBodyStream());
}

TEST(KZPOSTRequest, APartBeyondFourGibibytesCountsAllSixtyFourBits) {
    auto request = KZPOSTRequest::initWithRemoteURL(target());
    // This is 5368709120. Cut to 32 bits it would become 1073741824, so the length checks below
    // would catch a narrow type anywhere on the way.
    const std::int64_t fiveGiB = 5LL << 30;
    request->addInputStream(std::make_shared<FedInputStream>(), std::string("big.bin"), std::string("video/mp4"), "f",
                            fiveGiB);
    // Only the declared length matters here: the stream holds no bytes and the body is not
    // drained.
    request->setupForSending();
    const std::string b = request->multipartStringBoundary();
    const std::int64_t framing = static_cast<std::int64_t>(
        ("--" + b + "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"big.bin\"\r\nContent-Type: video/mp4\r\n\r\n" +
         "\r\n--" + b + "--\r\n")
            .size());
    EXPECT_EQ(request->postBodyLength(), fiveGiB + framing);
    EXPECT_EQ(request->postRequest().valueForHTTPHeaderField("Content-Length"), std::to_string(fiveGiB + framing));
}

TEST(KZPOSTRequest, WithoutPrefixesAStreamPartIsItsBytesAndTheFinalBoundary) {
    auto request = KZPOSTRequest::initWithRemoteURL(target());
    // Also drops the initial boundary, which leaves the 3 data bytes and the 60 bytes of the final
    // boundary.
    request->setShouldSendBodyPartPrefix(false);
    request->addData(NSData{'a', 'b', 'c'}, "f");
    request->setupForSending();
    EXPECT_EQ(drain(*request), "abc\r\n--" + request->multipartStringBoundary() + "--\r\n");
}

TEST(KZPOSTRequest, AStallingStreamPausesTheBodyAndItsNextBytesResumeIt) {
    auto stream = std::make_shared<FedInputStream>();
    auto request = KZPOSTRequest::initWithRemoteURL(target());
    auto delegate = std::make_shared<RecordingDelegate>();
    request->setDelegate(delegate);
    // The declared 6 bytes are "abc" and "def" together, so the final size check holds only if the
    // pause neither loses nor repeats a byte.
    request->addInputStream(stream, std::string("s.bin"), std::nullopt, "s", 6);
    request->setupForSending();
    stream->push("abc");
    // Stops as soon as the first bytes are through. The part is still open then, and its closing
    // boundary must not have been written.
    std::string first = drain(*request, [](const std::string& body) { return body.find("abc") != std::string::npos; });
    // Nothing more comes while the stream has nothing; no failure either.
    std::string none = drain(*request, [](const std::string&) { return true; });
    EXPECT_EQ(none, "");
    EXPECT_FALSE(delegate->error);
    // These bytes reach a request that has paused on the empty stream, so it is the stream's event
    // and not room in the producer that gets the body going again.
    stream->push("def");
    stream->end();
    std::string rest = drain(*request);
    EXPECT_FALSE(delegate->error);
    const std::string body = first + rest;
    // Searching for both halves joined to the final boundary shows that nothing was put in between
    // where the stream paused.
    EXPECT_NE(body.find("abcdef\r\n--" + request->multipartStringBoundary() + "--\r\n"), std::string::npos);
    EXPECT_EQ(body.size(), static_cast<std::size_t>(request->postBodyLength()));
}

TEST(KZPOSTRequest, ReadAndWriteFailuresReachTheDelegate) {
    {
        auto stream = std::make_shared<FedInputStream>();
        auto request = KZPOSTRequest::initWithRemoteURL(target());
        auto delegate = std::make_shared<RecordingDelegate>();
        request->setDelegate(delegate);
        request->addInputStream(stream, "s", 10);
        request->setupForSending();
        stream->failNextRead();
        // The one byte makes hasBytesAvailable true, so the request tries the read that fails.
        stream->push("x");
        drain(*request);
        ASSERT_TRUE(delegate->error);
        EXPECT_EQ(delegate->error->domain(), "com.mirovo");
        EXPECT_EQ(delegate->error->localizedDescription(),
                  "Failed to read from input stream while generating HTTPBodyStream.");
    }
    {
        // The reading end goes away: the next write into the pair fails.
        auto request = KZPOSTRequest::initWithRemoteURL(target());
        auto delegate = std::make_shared<RecordingDelegate>();
        request->setDelegate(delegate);
        // The data is far larger than the 32768 bytes of the pair's buffer, so the body cannot be
        // complete before a write meets the closed reading end.
        request->addData(NSData(200000, 'z'), "f");
        request->setupForSending();
        request->consumerStream()->open();
        request->consumerStream()->close();
        // drain is not used, as the test has closed the consumer itself; the loop runs until the
        // failed write has reached the delegate.
        runMainRunLoopUntil([&] { return delegate->error != nullptr; });
        ASSERT_TRUE(delegate->error);
        EXPECT_EQ(delegate->error->domain(), "com.mirovo");
        EXPECT_EQ(delegate->error->localizedDescription(), "Failed to write to HTTPBody stream.");
    }
}

TEST(KZPOSTRequest, MimeTypeByTheFileExtension) {
    // A missing file gives no type, even though its extension is a common one.
    EXPECT_EQ(KZPOSTRequest::mimeTypeForFileAtPath("/no/such/file.mp4"), std::nullopt);
    // This file exists on Linux and has no extension, so the general type is returned without a
    // lookup.
    EXPECT_EQ(KZPOSTRequest::mimeTypeForFileAtPath("/proc/self/status"), "application/octet-stream");
}

}  // namespace

TEST(KZPOSTRequest, WithoutPrefixesAndSuffixesAStreamPartIsItsBytesAlone) {
    auto request = KZPOSTRequest::initWithRemoteURL(target());
    request->setShouldSendBodyPartPrefix(false);
    // The text after the data is now empty, so refillBuffer skips it and closes the producer in
    // the same pass instead of trying to write zero bytes.
    request->setShouldSendBodyPartSuffix(false);
    request->addData(NSData{'a', 'b', 'c'}, "f");
    request->setupForSending();
    // The length leaves out the framing as well, since it is computed by the same prefix and
    // suffix functions that produce the body.
    EXPECT_EQ(request->postBodyLength(), 3);
    EXPECT_EQ(drain(*request), "abc");
}
