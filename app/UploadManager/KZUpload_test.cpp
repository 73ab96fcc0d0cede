/*
 * Runs KZUpload against loopback servers and checks the bytes that arrive, the state the upload
 * ends in and the error it leaves. A typical test builds a request, queues the upload and turns
 * the main run loop until a condition holds, then compares what the peer recorded. The helpers
 * write a patterned file and compose the multipart body expected for it, so bodies are compared
 * byte for byte. Queued uploads go through the shared manager's operation queue, so an upload left
 * running by one test would disturb the operation count another test checks.
 */
#include "app/UploadManager/KZUpload.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "app/UploadManager/KZUploadManager.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/loopback_scripted_server.h"
#include "tests/support/process_temporary_paths.h"

namespace {

// Counts an upload's notifications and the states it announced, in order.
struct UploadNotifications {
    explicit UploadNotifications(const KZUploadPtr& upload) : upload_(upload) {
        for (const char* name : {KZUploadStateDidChangeNotification, KZUploadProgressDidChangeNotification,
                                 KZUploadTotalBytesAvailableNotification}) {
            // Passing the upload as the object limits the observer to this upload's notifications.
            // The block captures this, which is why the destructor has to remove the observer.
            NSNotificationCenter::defaultCenter().addObserver(this, name, Value(upload), [this, name](const NSNotification&) {
                std::lock_guard lock(mutex_);
                ++counts_[name];
                // The state is read when the notification is handled, not when it was posted, so
                // two quick changes can both be recorded as the later state.
                if (std::string(name) == KZUploadStateDidChangeNotification) states_.push_back(upload_->state());
            });
        }
    }
    ~UploadNotifications() { NSNotificationCenter::defaultCenter().removeObserver(this); }
    int count(const char* name) {
        std::lock_guard lock(mutex_);
        // The lookup inserts 0 for a name that was not announced, so asking about it gives 0
        // instead of failing.
        return counts_[name];
    }

    KZUploadPtr upload_;
    std::mutex mutex_;
    std::map<std::string, int> counts_;
    std::vector<std::int32_t> states_;
};

bool waitForEnd(const KZUploadPtr& upload) {
    // Turning the main run loop lets work sent to the main queue run while the test waits. The
    // result is handed back so that a test can stop before it reads an unfinished state.
    return runMainRunLoopUntil([&] { return KZUploadStateHasEnded(upload->state()); }, std::chrono::seconds(30));
}

std::string patternFile(const std::string& name, std::size_t size) {
    auto path = processTemporaryPath("mirovo-upload-" + name);
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 16, '\0');
    // The bytes go 3, 10, 17 and so on and repeat after 256, because 7 is odd. A block of 65536 is
    // a multiple of 256, so the pattern runs on across block borders.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    for (std::size_t written = 0; written < size; written += block.size()) {
        // The last write is cut to the size asked for: 300000 bytes are four blocks of 65536 and a
        // rest of 37856.
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
    }
    return path.string();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The string gets its full length first, since read() fills existing bytes and does not grow
    // it. A missing file makes file_size throw, which fails the test.
    std::string bytes(std::filesystem::file_size(path), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

KZPOSTRequestPtr multipartTo(const std::string& url, const std::string& filePath) {
    auto request = KZPOSTRequest::initWithRemoteURL(NSURL::URLWithString(url));
    // The order, names and types of these two parts are repeated in expectedMultipart, so both
    // functions have to change together.
    request->addPostValue("hello", "title");
    request->addFile(filePath, std::string("clip.bin"), std::string("application/octet-stream"), "file");
    return request;
}

std::string expectedMultipart(const std::string& boundary, const std::string& fileBytes) {
    // A part starts with two hyphens and the boundary, and two more hyphens after the last
    // boundary close the body. The line break after the file's bytes belongs to the delimiter, yet
    // it counts towards Content-Length.
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nhello\r\n--" + boundary + "\r\n" +
           "Content-Disposition: form-data; name=\"file\"; filename=\"clip.bin\"\r\n" +
           "Content-Type: application/octet-stream\r\n\r\n" + fileBytes + "\r\n--" + boundary + "--\r\n";
}

TEST(KZUpload, AMultipartPostWithATextAndAFilePartArrivesByteExact) {
    LoopbackMediaAPIPeer peer;
    const std::string path = patternFile("exact", 300000);
    auto request = multipartTo(peer.urlFor("/upload"), path);
    auto upload = KZUpload::initWithName("exact", request);
    UploadNotifications notifications(upload);
    // queue() answers false here although the upload goes on to run and finish, so its result does
    // not tell whether the upload started.
    EXPECT_FALSE(upload->queue());
    ASSERT_TRUE(waitForEnd(upload));
    EXPECT_EQ(upload->state(), KZUploadStateFinished);
    ASSERT_EQ(peer.requestCount(), 1u);
    auto received = peer.requests()[0];
    EXPECT_EQ(received.method, "POST");
    const std::string body = expectedMultipart(request->multipartStringBoundary(), readFile(path));
    EXPECT_EQ(received.body, body);
    EXPECT_EQ(received.header("content-length"), std::to_string(body.size()));
    EXPECT_EQ(received.header("content-type"), "multipart/form-data; boundary=" + request->multipartStringBoundary());
    // The total covers the whole multipart body with its part headers and boundaries, not just the
    // 300000 bytes of the file.
    EXPECT_EQ(upload->bytesTotal(), body.size());
    EXPECT_EQ(upload->bytesUploaded(), body.size());
    EXPECT_EQ(upload->progress(), 1.0f);
    // The finished state can be seen before its notification is delivered, so the run loop is
    // turned further until that one arrives. Counting earlier could miss announcements.
    runMainRunLoopUntil([&] { return !notifications.states_.empty() && notifications.states_.back() == KZUploadStateFinished; });
    EXPECT_EQ(notifications.count(KZUploadTotalBytesAvailableNotification), 1);
    // The default increment 0 announces every growth; the last announcement is the finished one.
    EXPECT_GE(notifications.count(KZUploadProgressDidChangeNotification), 2);
    // The ended upload no longer hands out its request. The test's own pointer is what keeps the
    // boundary readable above.
    EXPECT_FALSE(upload->postRequest());
    std::filesystem::remove(path);
}

TEST(KZUpload, AnAnswerInThreePiecesIsKeptWhole) {
    LoopbackMediaAPIPeer peer;
    LoopbackMediaAPIAnswer answer;
    // None of the pieces is valid JSON alone, so the comparison below holds only if they are
    // appended in order with nothing dropped.
    answer.pieces = {"{\"a\":", "1,\"b\"", ":2}"};
    peer.script("POST", "/upload", answer);
    auto upload = KZUpload::initWithName("pieces", KZPOSTRequest::initWithRemoteURL(NSURL::URLWithString(peer.urlFor("/upload")),
                                                                                    NSData{'x'}));
    upload->queue();
    ASSERT_TRUE(waitForEnd(upload));
    EXPECT_EQ(upload->state(), KZUploadStateFinished);
    const NSData data = upload->responseData();
    EXPECT_EQ(std::string(data.begin(), data.end()), "{\"a\":1,\"b\":2}");
    EXPECT_EQ(upload->responseStatusCode(), 200);
}

TEST(KZUpload, ARefusedUploadFailsWithItsStatusAndKeepsTheBody) {
    LoopbackMediaAPIPeer peer;
    peer.script("POST", "/upload", LoopbackMediaAPIAnswer::json(403, "{\"message\":\"no\"}"));
    auto upload = KZUpload::initWithName("refused", KZPOSTRequest::initWithRemoteURL(NSURL::URLWithString(peer.urlFor("/upload")),
                                                                                     NSData{'x'}));
    upload->queue();
    ASSERT_TRUE(waitForEnd(upload));
    EXPECT_EQ(upload->state(), KZUploadStateFailed);
    auto error = upload->error();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "KZUploadError");
    // The error's own code stays -1. The HTTP status travels in the user info, where at() would
    // throw if the key were missing.
    EXPECT_EQ(error->code(), -1);
    EXPECT_EQ(error->localizedDescription(), "Upload failed.");
    EXPECT_EQ(error->userInfo().at(KZUploadErrorResponseStatusCode).integerValue(), 403);
    // The server did answer, so a refusal must not look like a lost connection.
    EXPECT_FALSE(error->userInfo().at(KZUploadErrorDueConnectionFailure).boolValue());
    const NSData data = upload->responseData();
    EXPECT_EQ(std::string(data.begin(), data.end()), "{\"message\":\"no\"}");
    // Ended: cancel and resume change nothing.
    upload->cancel();
    upload->resume();
    EXPECT_EQ(upload->state(), KZUploadStateFailed);
}

TEST(KZUpload, APeerClosingMidBodyIsAConnectionFailure) {
    LoopbackScriptedServer server([](LoopbackScriptedServer::Connection& connection, int) {
        connection.ReadRequest();
        // The connection is reset without an answer, so the upload has no status to report.
        connection.Reset();
    });
    const std::string path = patternFile("cut", 4 << 20);
    auto upload = KZUpload::initWithName("cut", multipartTo(server.urlFor("/upload"), path));
    upload->queue();
    ASSERT_TRUE(waitForEnd(upload));
    EXPECT_EQ(upload->state(), KZUploadStateFailed);
    auto error = upload->error();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), NSURLErrorDomain);
    EXPECT_TRUE(error->userInfo().at(KZUploadErrorDueConnectionFailure).boolValue());
    // The status entry is present even without an answer and then holds -1.
    EXPECT_EQ(error->userInfo().at(KZUploadErrorResponseStatusCode).integerValue(), -1);
    std::filesystem::remove(path);
}

TEST(KZUpload, ResumeAfterPauseSendsTheWholeBodyAgain) {
    LoopbackMediaAPIPeer peer;
    LoopbackMediaAPIAnswer held = LoopbackMediaAPIAnswer::json(200, "{}");
    // A held answer keeps the first request open, so the upload is still uploading when pause() is
    // called.
    held.hold = true;
    peer.script("POST", "/upload", held);
    const std::string path = patternFile("resume", 200000);
    auto request = multipartTo(peer.urlFor("/upload"), path);
    auto upload = KZUpload::initWithName("resume", request);
    EXPECT_FALSE(KZUpload::isPausable());
    // resume() acts on a paused upload only. On a created one it must not start anything, which
    // the unchanged state shows.
    upload->resume();  // not paused: nothing
    EXPECT_EQ(upload->state(), KZUploadStateCreated);
    upload->queue();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return peer.requestCount() >= 1; }));
    // The peer's request count and the upload's own state are separate signals, so both are
    // awaited before pausing.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return upload->state() == KZUploadStateUploading; }));
    upload->pause();
    // The pause shows at once, without a turn of the run loop.
    EXPECT_EQ(upload->state(), KZUploadStatePaused);
    upload->resume();
    // The single scripted answer went to the first request, so the second one is answered without
    // waiting for release().
    ASSERT_TRUE(waitForEnd(upload));
    EXPECT_EQ(upload->state(), KZUploadStateFinished);
    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The second request is whole, under a fresh boundary.
    const std::string fileBytes = readFile(path);
    // The first 30 characters are "multipart/form-data; boundary=". The first boundary has to come
    // from the recorded header, because the request now reports the boundary of the second body.
    EXPECT_EQ(requests[0].body, expectedMultipart(requests[0].header("content-type").substr(30), fileBytes));
    EXPECT_EQ(requests[1].body, expectedMultipart(request->multipartStringBoundary(), fileBytes));
    peer.release();
    std::filesystem::remove(path);
}

TEST(KZUpload, ResumingABodyReadFromTheCallersStreamFailsRatherThanSendLess) {
    LoopbackMediaAPIPeer peer;
    LoopbackMediaAPIAnswer held = LoopbackMediaAPIAnswer::json(200, "{}");
    held.hold = true;
    peer.script("POST", "/upload", held);
    auto request = KZPOSTRequest::initWithRemoteURL(NSURL::URLWithString(peer.urlFor("/upload")));
    // The 1000 bytes come from a stream the caller owns. Once the first request has read it, there
    // is no source from which to build the body again.
    request->addInputStream(NSInputStream::inputStreamWithData(NSData(1000, 'q')), "f", 1000);
    auto upload = KZUpload::initWithName("stream", request);
    upload->queue();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return peer.requestCount() >= 1; }));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return upload->state() == KZUploadStateUploading; }));
    upload->pause();
    upload->resume();
    // The failure is set inside resume() itself, so no waiting is needed before the check.
    EXPECT_EQ(upload->state(), KZUploadStateFailed);
    ASSERT_TRUE(upload->error());
    // The connection flag stays false, so an owner that looks at it does not take this for a
    // network fault.
    EXPECT_FALSE(upload->error()->userInfo().at(KZUploadErrorDueConnectionFailure).boolValue());
    peer.release();
}

TEST(KZUpload, FiveRunAtOnceAndAnUploadIsQueuedOnce) {
    LoopbackMediaAPIPeer peer;
    LoopbackMediaAPIAnswer held = LoopbackMediaAPIAnswer::json(200, "{}");
    held.hold = true;
    // Six answers are held for six uploads. The first five requests therefore stay open and keep
    // their places while the sixth upload waits.
    for (int i = 0; i < 6; ++i) peer.script("POST", "/upload", held);
    std::vector<KZUploadPtr> uploads;
    for (int i = 0; i < 6; ++i) {
        uploads.push_back(KZUpload::initWithName("u" + std::to_string(i),
                                                 KZPOSTRequest::initWithRemoteURL(NSURL::URLWithString(peer.urlFor("/upload")),
                                                                                  NSData{'x'})));
        uploads.back()->queue();
    }
    // Queuing the same upload twice must not add a seventh operation. The operation count here and
    // the request count at the end would both show it.
    uploads[0]->queue();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return peer.requestCount() >= 5; }));
    // The count includes waiting operations: five running and one not yet started.
    EXPECT_EQ(KZUploadManager::sharedManager().uploadOperationQueue()->operationCount(), 6u);
    EXPECT_EQ(uploads[5]->state(), KZUploadStateCreated);
    EXPECT_EQ(KZUploadManager::sharedManager().uploadOperationQueue()->name(), "com.tessolan.KZUploadManager");
    // This release lets the first five end, which makes room for the sixth. Its answer is held as
    // well, hence the second release after its request has arrived.
    peer.release();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return peer.requestCount() >= 6; }));
    peer.release();
    for (auto& upload : uploads) {
        ASSERT_TRUE(waitForEnd(upload));
        EXPECT_EQ(upload->state(), KZUploadStateFinished);
    }
    EXPECT_EQ(peer.requestCount(), 6u);
}

TEST(KZUpload, CancelEndsOnceAndTheResumeOffsetIsAlwaysZero) {
    auto upload = KZUpload::initWithName("cancel", KZPOSTRequest::initWithRemoteURL(NSURL::URLWithString("http://127.0.0.1:9/"),
                                                                                    NSData{'x'}));
    // The upload was not queued, so it goes straight from created to cancelled without a request.
    upload->cancel();
    EXPECT_EQ(upload->state(), KZUploadStateCancelled);
    EXPECT_FALSE(upload->isActive());
    // An optional tells a completion that reported 0 from one that was not called.
    std::optional<std::uint64_t> offset;
    KZUpload::resumeOffsetForUploadResumeData(Value(NSData{1}), [&](std::uint64_t o, NSErrorPtr error) {
        EXPECT_FALSE(error);
        offset = o;
    });
    // The offset is read without turning the run loop, so the completion has to run before the
    // call above returns.
    EXPECT_EQ(offset, 0u);
}

}  // namespace

namespace {

TEST(KZUpload, ASixtyFourMebibyteFilePartArrivesByteForByte) {
    LoopbackMediaAPIPeer peer;
    const std::string path = patternFile("large", 64 << 20);
    auto request = multipartTo(peer.urlFor("/upload"), path);
    auto upload = KZUpload::initWithName("large", request);
    upload->queue();
    // 64 MiB gets its own limit of 120 seconds in place of the 30 in waitForEnd.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return KZUploadStateHasEnded(upload->state()); }, std::chrono::seconds(120)));
    EXPECT_EQ(upload->state(), KZUploadStateFinished);
    ASSERT_EQ(peer.requestCount(), 1u);
    const std::string body = peer.requests()[0].body;
    const std::string expected = expectedMultipart(request->multipartStringBoundary(), readFile(path));
    // The sizes are compared first, which tells a short body from an altered one.
    EXPECT_EQ(body.size(), expected.size());
    // EXPECT_TRUE keeps a mismatch from printing two bodies of 64 MiB, as EXPECT_EQ would.
    EXPECT_TRUE(body == expected);
    std::filesystem::remove(path);
}

}  // namespace
