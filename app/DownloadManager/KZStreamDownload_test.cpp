#include "app/DownloadManager/KZStreamDownload.h"

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <thread>

#include "app/DownloadManager/KZDownloadManager.h"
#include "app/DownloadManager/download_test_support.h"
#include "platform/foundation/ns_notification_center.h"
#include "tests/support/loopback_scripted_server.h"

using namespace download_test;

namespace {

std::string received(const NSOutputStreamPtr& stream) {
    const Value data = stream->propertyForKey(NSStreamDataWrittenToMemoryStreamKey);
    return data.asData() ? std::string(data.asData()->begin(), data.asData()->end()) : std::string();
}

// An output stream that takes nothing while its gate is shut; opening the gate announces free space.
class GatedOutputStream : public NSOutputStream {
public:
    void open() override {
        NSOutputStream::open();
        setStreamStatus(NSStreamStatusOpen);
    }
    long write(const std::uint8_t* buffer, std::size_t length) override {
        if (!open_) return 0;
        std::lock_guard lock(mutex_);
        bytes_.append(reinterpret_cast<const char*>(buffer), length);
        postEvent(NSStreamEventHasSpaceAvailable);
        return static_cast<long>(length);
    }
    bool hasSpaceAvailable() const override { return open_ && streamStatus() == NSStreamStatusOpen; }
    void openGate() {
        open_ = true;
        postEvent(NSStreamEventHasSpaceAvailable);
    }
    std::string bytes() {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

private:
    std::atomic<bool> open_{false};
    std::mutex mutex_;
    std::string bytes_;
};

std::uint64_t rangeStart(const std::string& request) {
    const auto at = request.find("Range: bytes=");
    std::uint64_t start = 0;
    if (at != std::string::npos) std::from_chars(request.data() + at + 13, request.data() + request.size(), start);
    return start;
}

TEST(KZStreamDownload, StartsAtItsOffsetOnlyWhenTheServerAnswersThatRange) {
    const std::uint64_t offset = 5000000;
    const std::string tail = patternBytes(5000000);
    struct Case {
        const char* name;
        std::string answer;
        int state;
        const char* error;
    };
    const Case cases[] = {
        {"the asked range", head(206, {"Content-Range: bytes 5000000-9999999/10000000", "Content-Length: 5000000"}) + tail,
         KZDownloadStateFinished, nullptr},
        {"a wrong start", head(206, {"Content-Range: bytes 4000000-9999999/10000000", "Content-Length: 6000000"}) + tail,
         KZDownloadStateFailed, "Received wrong byte range from server."},
        {"no Content-Range", head(206, {"Content-Length: 5000000"}) + tail, KZDownloadStateFailed, "Received wrong byte range from server."},
        {"the whole body", head(200, {"Content-Length: 5000000"}) + tail, KZDownloadStateFailed, "Received wrong byte range from server."},
        {"an error page", head(404, {"Content-Length: 9"}) + "not found", KZDownloadStateFailed, "The server answered 404 (not found)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
            connection.ReadRequest();
            connection.Send(c.answer);
        });
        KZDownloadManager manager;
        const NSOutputStreamPtr stream = NSOutputStream::outputStreamToMemory();
        auto download = KZStreamDownload::initWithName("s", NSURL::URLWithString(server.urlFor("/s.mp4")), stream, offset);
        int totals = 0;
        NSNotificationCenter::defaultCenter().addObserver(&totals, KZDownloadTotalBytesAvailableNotification, Value(download),
                                                          [&](const NSNotification&) { ++totals; });
        manager.queueDownload(download);
        ASSERT_TRUE(waitForEnd(download));
        EXPECT_EQ(download->state(), c.state);
        EXPECT_NE(server.Requests()[0].find("Range: bytes=5000000-\r\n"), std::string::npos);
        // A failure closes the stream; an end closes it too.
        EXPECT_EQ(stream->streamStatus(), NSStreamStatusClosed);
        if (c.error) {
            ASSERT_TRUE(download->error());
            EXPECT_EQ(download->error()->localizedDescription(), c.error);
            EXPECT_EQ(received(stream), "");
        } else {
            EXPECT_EQ(download->bytesDownloaded(), 10000000u);
            EXPECT_EQ(download->bytesTotal(), 10000000u);
            EXPECT_TRUE(received(stream) == tail);
            ASSERT_TRUE(runMainRunLoopUntil([&] { return totals == 1; }));
        }
        NSNotificationCenter::defaultCenter().removeObserver(&totals);
    }
}

TEST(KZStreamDownload, PausedWithBytesQueuedResumesRightAfterTheLastByteReceived) {
    const std::string whole = patternBytes(600000);
    std::atomic<bool> release{false};
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int index) {
        const std::string request = connection.ReadRequest();
        if (index == 0) {
            connection.Send(head(200, {"Content-Length: 600000"}) + whole.substr(0, 300000));
            while (!release && !connection.Stopping()) std::this_thread::yield();
            return;
        }
        const std::uint64_t from = rangeStart(request);
        // A later total is not taken.
        connection.Send(head(206, {"Content-Range: bytes " + std::to_string(from) + "-599999/999999",
                                   "Content-Length: " + std::to_string(600000 - from)}) +
                        whole.substr(from));
    });
    KZDownloadManager manager;
    auto stream = std::make_shared<GatedOutputStream>();
    auto download = KZStreamDownload::initWithName("s", NSURL::URLWithString(server.urlFor("/s.mp4")), stream);
    manager.queueDownload(download);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return download->state() == KZDownloadStateRunning; }));
    download->pause();
    release = true;
    EXPECT_EQ(download->state(), KZDownloadStatePaused);
    EXPECT_EQ(download->bytesDownloaded(), 0u);
    download->resume();
    stream->openGate();
    ASSERT_TRUE(waitForEnd(download));
    EXPECT_EQ(download->state(), KZDownloadStateFinished);
    EXPECT_TRUE(stream->bytes() == whole);
    EXPECT_EQ(download->bytesTotal(), 600000u);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_GT(rangeStart(requests[1]), 0u);
}

TEST(KZStreamDownload, FinishesOnTheStreamsNextFreeSpaceAndCancelLeavesTheStreamOpen) {
    {
        LoopbackScriptedServer server([](LoopbackScriptedServer::Connection& connection, int) {
            connection.ReadRequest();
            connection.Send(head(200, {"Content-Length: 0"}));
        });
        KZDownloadManager manager;
        auto stream = std::make_shared<GatedOutputStream>();
        auto download = KZStreamDownload::initWithName("empty", NSURL::URLWithString(server.urlFor("/e")), stream);
        manager.queueDownload(download);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return download->bytesTotal() == 0 && server.Requests().size() == 1; }));
        stream->openGate();
        ASSERT_TRUE(waitForEnd(download));
        EXPECT_EQ(download->state(), KZDownloadStateFinished);
        EXPECT_EQ(stream->bytes(), "");
    }
    std::atomic<bool> release{false};
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        connection.ReadRequest();
        connection.Send(head(200, {"Content-Length: 5000"}) + std::string(100, 'c'));
        while (!release && !connection.Stopping()) std::this_thread::yield();
    });
    KZDownloadManager manager;
    const NSOutputStreamPtr stream = NSOutputStream::outputStreamToMemory();
    auto download = KZStreamDownload::initWithName("c", NSURL::URLWithString(server.urlFor("/c")), stream);
    manager.queueDownload(download);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return download->bytesDownloaded() == 100; }));
    download->cancel();
    release = true;
    EXPECT_EQ(download->state(), KZDownloadStateCancelled);
    EXPECT_EQ(stream->streamStatus(), NSStreamStatusOpen);
}

}  // namespace
