/*
 * Checks file downloads against scripted loopback servers, and stored records without one. A
 * server's handler picks its answer, often by connection index, and may hold the connection open
 * on an atomic flag, so the test decides when data arrives or ends. A KZDownloadManager runs the
 * download while the test turns the main run loop until a condition holds. The full disk case runs
 * in a child process because it lowers a limit for the whole process, and the rate case replaces
 * the clock for exact times.
 */
#include "app/DownloadManager/KZFileDownload.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "app/DownloadManager/KZDownloadManager.h"
#include "app/DownloadManager/download_test_support.h"
#include "platform/foundation/ns_keyed_archiver.h"
#include "platform/foundation/ns_notification_center.h"
#include "tests/support/child_checks.h"
#include "tests/support/loopback_scripted_server.h"

#include <csignal>
#include <sys/resource.h>

using namespace download_test;

namespace {

// Counts the three notifications of one download.
struct Notifications {
    explicit Notifications(const KZDownloadPtr& download) : download_(download) {
        for (const char* name : {KZDownloadStateDidChangeNotification, KZDownloadProgressDidChangeNotification,
                                 KZDownloadTotalBytesAvailableNotification}) {
            // The download is passed as the object to observe, so notifications of other downloads
            // are not counted.
            NSNotificationCenter::defaultCenter().addObserver(this, name, Value(download), [this, name](const NSNotification&) {
                std::lock_guard lock(mutex_);
                ++counts_[name];
                // Reads the state when the notification arrives, not when it was posted, so two
                // quick changes may both record the later one. The tests therefore look only at
                // the last entry.
                if (std::string(name) == KZDownloadStateDidChangeNotification) states_.push_back(download_->state());
            });
        }
    }
    // The callbacks hold a bare pointer to this object, so they must be removed before it goes.
    ~Notifications() { NSNotificationCenter::defaultCenter().removeObserver(this); }
    // Asking for a name that has not come yet adds a zero entry, so a missing notification counts
    // as 0.
    int count(const char* name) {
        std::lock_guard lock(mutex_);
        return counts_[name];
    }

    KZDownloadPtr download_;
    std::mutex mutex_;
    std::map<std::string, int> counts_;
    std::vector<int> states_;
};

// Pauses a 2097152-byte file at its half and resumes it. The second request must ask only for the
// rest, and the total must be announced once.
TEST(KZFileDownload, PausedAndResumedArrivesWholeWithoutASecondTotal) {
    ScratchFolder folder("file-pause");
    const std::size_t half = 1 << 20;
    const std::string whole = patternBytes(2 * half);
    std::atomic<bool> release{false};
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int index) {
        connection.ReadRequest();
        if (index == 0) {
            // Promises the whole size but sends half, then holds the connection, so the download
            // can neither finish nor fail before pause() is called.
            connection.Send(head(200, {"Content-Length: " + std::to_string(whole.size()), "ETag: \"w1\""}) + whole.substr(0, half));
            while (!release && !connection.Stopping()) std::this_thread::yield();
        } else {
            // The last position in the range is one less than the size: bytes
            // 1048576-2097151/2097152.
            connection.Send(head(206, {"Content-Length: " + std::to_string(half),
                                       "Content-Range: bytes " + std::to_string(half) + "-" + std::to_string(whole.size() - 1) + "/" +
                                           std::to_string(whole.size())}) +
                            whole.substr(half));
        }
    });
    KZDownloadManager manager;
    auto download = KZFileDownload::initWithName("movie", NSURL::URLWithString(server.urlFor("/movie.mp4")),
                                                 NSURL::fileURLWithPath(folder.file("movie.mp4")));
    download->setContentTypeHint(KZDownloadContentTypeHintVideo);
    Notifications notifications(download);
    ASSERT_TRUE(manager.queueDownload(download));
    // Waiting until the half is counted makes the pause fall exactly there, which the file size
    // and the Range header below rely on.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return download->bytesDownloaded() >= half; }));
    download->pause();
    // Let go only after the pause; a connection closed earlier would look like a transfer dropped
    // halfway.
    release = true;
    ASSERT_TRUE(runMainRunLoopUntil([&] { return download->state() == KZDownloadStatePaused; }));
    EXPECT_EQ(readFile(folder.file("movie.mp4")).size(), half);
    download->resume();
    ASSERT_TRUE(waitForEnd(download));
    EXPECT_EQ(download->state(), KZDownloadStateFinished);
    EXPECT_TRUE(readFile(folder.file("movie.mp4")) == whole);
    EXPECT_EQ(download->bytesDownloaded(), whole.size());
    EXPECT_EQ(download->bytesTotal(), whole.size());
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].find("Range: bytes=1048576-\r\n"), std::string::npos) << requests[1];
    // The ETag of the first answer guards the join: if the file had changed, the server would send
    // it whole instead of a rest that does not fit.
    EXPECT_NE(requests[1].find("If-Range: \"w1\"\r\n"), std::string::npos) << requests[1];
    // Notifications may come in after the state has changed, so the last one is awaited before any
    // are counted.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !notifications.states_.empty() && notifications.states_.back() == KZDownloadStateFinished; }));
    EXPECT_EQ(notifications.count(KZDownloadTotalBytesAvailableNotification), 1);
}

// The first answer gives no length, which sets off the header pass. The two bodies use different
// patterns, so the bytes on disk show which answer they came from.
TEST(KZFileDownload, TranscodedDownloadRewritesItsHeaderBeforeItFinishes) {
    ScratchFolder folder("file-transcoded");
    const std::string body = patternBytes(20000, 1);
    const std::string rewritten = patternBytes(20000, 2);
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int index) {
        connection.ReadRequest();
        if (index == 0) {
            // With no Content-Length the body ends when the connection closes. The estimate goes
            // to estimatedBytesTotal() only and leaves the total unknown.
            connection.Send(head(200, {"X-KZ-ESTIMATED-FILESIZE: 50000"}) + body);
        } else {
            connection.Send(head(200, {"Content-Length: 20000"}) + rewritten);
        }
    });
    KZDownloadManager manager;
    auto download = KZFileDownload::initWithName("movie", NSURL::URLWithString(server.urlFor("/movie.m4v")),
                                                 NSURL::fileURLWithPath(folder.file("movie.m4v")), 4096);
    manager.queueDownload(download);
    std::atomic<bool> ratesStayedZero{true};
    std::atomic<bool> stop{false};
    // The unknown total lasts only while the body arrives, so a separate thread samples the rates
    // during the download. Once the header answer brings its length, the rates may move.
    std::thread watcher([&] {
        while (!stop) {
            if (download->bytesTotal() == KZDownloadNoLength && (download->averageRate() != 0 || download->currentRate() != 0))
                ratesStayedZero = false;
            std::this_thread::yield();
        }
    });
    ASSERT_TRUE(waitForEnd(download));
    stop = true;
    watcher.join();
    EXPECT_EQ(download->state(), KZDownloadStateFinished);
    EXPECT_TRUE(ratesStayedZero);
    EXPECT_EQ(download->estimatedBytesTotal(), 50000u);
    ASSERT_EQ(server.Requests().size(), 2u);
    const std::string onDisk = readFile(folder.file("movie.m4v"));
    // The second answer is 20000 bytes long too, but only its first 4096 may reach the file; the
    // size must stay that of the first body.
    ASSERT_EQ(onDisk.size(), 20000u);
    EXPECT_TRUE(onDisk.compare(0, 4096, rewritten, 0, 4096) == 0);
    EXPECT_EQ(download->bytesDownloaded(), 20000u);
    EXPECT_EQ(download->bytesTotal(), 20000u);
}

TEST(KZFileDownload, TranscodedDownloadCannotPauseAndCancelDeletesItsFile) {
    ScratchFolder folder("file-transcoded-cancel");
    std::atomic<bool> release{false};
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        connection.ReadRequest();
        // No length and a connection held open keep the download in Running through both calls
        // below.
        connection.Send(head(200, {}) + std::string(5000, 't'));
        while (!release && !connection.Stopping()) std::this_thread::yield();
    });
    KZDownloadManager manager;
    auto download = KZFileDownload::initWithName("movie", NSURL::URLWithString(server.urlFor("/movie.m4v")),
                                                 NSURL::fileURLWithPath(folder.file("movie.m4v")), 4096);
    manager.queueDownload(download);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return download->state() == KZDownloadStateRunning; }));
    // For a transcoded download pause() returns before touching the transfer, so the state and the
    // file must both be as they were.
    download->pause();
    EXPECT_EQ(download->state(), KZDownloadStateRunning);
    EXPECT_TRUE(std::filesystem::exists(folder.file("movie.m4v")));
    // This form passes false for keepPartialFile. The checks below do not wait, so the state and
    // the deletion must be done by the time the call returns.
    download->cancel();
    release = true;
    EXPECT_EQ(download->state(), KZDownloadStateCancelled);
    EXPECT_FALSE(std::filesystem::exists(folder.file("movie.m4v")));
}

TEST(KZFileDownload, FailuresEndInStateFiveWithTheirReasons) {
    struct Case {
        const char* name;
        std::function<void(LoopbackScriptedServer::Connection&)> answer;
        // 0 leaves the code unchecked, as for the dropped connection, where only the kind of
        // failure matters.
        long code;
        bool connectionFailure;
        // Used twice: for the file on disk, and for whether the inner record names a destination
        // to continue.
        bool fileKept;
    };
    const Case cases[] = {
        {"404 page", [](auto& c) { c.Send(head(404, {"Content-Length: 200"}) + std::string(200, 'e')); }, 404, false, false},
        {"dropped mid-body",
         [](auto& c) {
             c.Send(head(200, {"Content-Length: 100000"}) + std::string(3000, 'd'));
             // Cuts the connection after at most 3000 of the promised 100000 bytes, which leaves a
             // partial file worth resuming.
             c.Reset();
         },
         0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder("file-failure");
        LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
            connection.ReadRequest();
            c.answer(connection);
        });
        KZDownloadManager manager;
        auto download = KZFileDownload::initWithName("movie", NSURL::URLWithString(server.urlFor("/movie.mp4")),
                                                     NSURL::fileURLWithPath(folder.file("movie.mp4")));
        manager.queueDownload(download);
        ASSERT_TRUE(waitForEnd(download));
        EXPECT_EQ(download->state(), KZDownloadStateFailed);
        ASSERT_TRUE(download->error());
        if (c.code) {
            EXPECT_EQ(download->error()->code(), c.code);
            // A refused status shows up both as the error's code and as the response status, so
            // both must be 404.
            EXPECT_EQ(download->responseStatusCode(), c.code);
        }
        const auto& info = download->error()->userInfo();
        // Only the presence of the key is checked: downloadDidFailWithError() adds it for a
        // connection failure and leaves it out otherwise.
        EXPECT_EQ(info.count(KZDownloadErrorDueConnectionFailure) == 1, c.connectionFailure);
        EXPECT_EQ(std::filesystem::exists(download->destinationURL().path()) && download->destinationURL().path() != "", c.fileKept);
        // The record continues the kept file, or starts afresh.
        const Value record = NSKeyedUnarchiver::unarchiveObjectWithData(download->resumeData());
        const NSData* inner = record["urlDownloadResume"].asData();
        ASSERT_TRUE(inner);
        EXPECT_EQ(NSKeyedUnarchiver::unarchiveObjectWithData(*inner)["destinationPath"].isString(), c.fileKept);
    }
}

// A disk that takes no more than 4 KiB: the write fails, and the download stops as on any failure.
[[noreturn]] void downloadOntoAFullDisk() {
    ChildChecks checks;
    // A write past the file size limit raises SIGXFSZ, which by default ends the process. Ignored,
    // the write fails with an error instead, and the download can report it.
    std::signal(SIGXFSZ, SIG_IGN);
    ScratchFolder folder("file-disk-full");
    const std::string body = patternBytes(50000);
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        connection.ReadRequest();
        connection.Send(head(200, {"Content-Length: 50000"}) + body);
    });
    const rlimit limit{4096, 4096};
    // Lowers the hard limit too, which an ordinary process cannot raise again, and it covers every
    // file the process writes. That is why this runs in a child.
    setrlimit(RLIMIT_FSIZE, &limit);
    // 0 makes a plain download, whose partial file stays for resuming; 4096 makes a transcoded
    // one, whose file is deleted on failure.
    for (const std::int32_t headerSize : {0, 4096}) {
        KZDownloadManager manager;
        auto download = KZFileDownload::initWithName("full", NSURL::URLWithString(server.urlFor("/full.mp4")),
                                                     NSURL::fileURLWithPath(folder.file("full.mp4")), headerSize);
        manager.queueDownload(download);
        checks.check(waitForEnd(download), "the download never ended");
        checks.check(download->state() == KZDownloadStateFailed, "not failed");
        // With no error the empty dictionary makes the reason check fail, instead of a null
        // pointer ending the child.
        const auto& info = download->error() ? download->error()->userInfo() : ValueDictionary{};
        const auto reason = info.find(KZDownloadErrorInfoReasonKey);
        checks.check(reason != info.end() && reason->second.stringValue() == KZDownloadErrorInfoReasonDiskWriteFailed, "no reason");
        checks.check(info.count(KZDownloadErrorDueConnectionFailure) == 0, "taken for a network failure");
        const bool kept = std::filesystem::exists(folder.file("full.mp4"));
        checks.check(kept == (headerSize == 0), "the file was not kept or deleted as it should be");
        if (kept) {
            const Value record = NSKeyedUnarchiver::unarchiveObjectWithData(download->resumeData());
            const NSData* inner = record["urlDownloadResume"].asData();
            checks.check(inner && NSKeyedUnarchiver::unarchiveObjectWithData(*inner)["destinationPath"].isString(), "no record");
            // Both rounds write to the same path, so a file left by the first would spoil the
            // check of the second.
            std::filesystem::remove(folder.file("full.mp4"));
        }
    }
    std::filesystem::remove_all(folder.path());  // the child runs no destructors
    checks.exit();
}

TEST(KZFileDownload, AFailedDiskWriteFailsWithItsReasonAndStopsLikeAnyFailure) {
    // In this style the child runs the test binary afresh up to this test. A plain fork would copy
    // only the calling thread, which is unreliable once other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(downloadOntoAFullDisk(), testing::ExitedWithCode(0), "");
}

TEST(KZFileDownload, ARebuiltDownloadKeepsLargeCountsAndItsRecordWhenCancelledFirst) {
    // Both counts need more than 32 bits: 8589934599 and 4294967299. Cut to 32 bits anywhere on
    // the way they would come back as 7 and 3.
    const std::uint64_t total = (std::uint64_t{1} << 33) + 7;
    const std::uint64_t downloaded = (std::uint64_t{1} << 32) + 3;
    // The download is rebuilt and cancelled but not started, so nothing is fetched and no server
    // is needed; the addresses only have to parse.
    const NSData inner = NSKeyedArchiver::archivedDataWithRootObject(
        Value(ValueDictionary{{"downloadPath", Value("http://127.0.0.1:9/big.mp4")}, {"destinationPath", Value("/tmp/big.mp4")}}));
    const NSData record = NSKeyedArchiver::archivedDataWithRootObject(Value(ValueDictionary{
        {"name", Value("big")},
        {"downloadURL", Value(NSURL::URLWithString("http://127.0.0.1:9/big.mp4"))},
        {"destinationURL", Value(NSURL::fileURLWithPath("/tmp/big.mp4"))},
        {"urlDownloadResume", Value(inner)},
        {"bytesTotal", Value(static_cast<long long>(total))},
        {"bytesDownloaded", Value(static_cast<long long>(downloaded))},
        {"contentTypeHint", Value(2)},
        {"progressNotificationIncrement", Value(KZDownloadAllOnes32)},
    }));
    auto download = KZFileDownload::initWithResumeData(record);
    ASSERT_TRUE(download);
    EXPECT_EQ(download->state(), KZDownloadStateCreated);
    EXPECT_EQ(download->bytesTotal(), total);
    EXPECT_EQ(download->bytesDownloaded(), downloaded);
    EXPECT_EQ(download->contentTypeHint(), KZDownloadContentTypeHintVideo);
    EXPECT_EQ(download->progressNotificationIncrement(), KZDownloadAllOnes32);
    EXPECT_EQ(download->destinationURL().path(), "/tmp/big.mp4");
    // No transfer exists yet, so resumeData() has only the inner record loaded above to work from.
    // Had it been lost, the result would be empty and the second rebuild would give null.
    download->cancel();
    EXPECT_EQ(download->state(), KZDownloadStateCancelled);
    auto again = KZFileDownload::initWithResumeData(download->resumeData());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->bytesTotal(), total);
    EXPECT_EQ(again->bytesDownloaded(), downloaded);

    // A record is returned only if the inner one could be rewritten too, so a successful rebuild
    // here covers both places where the URL stands.
    const NSData moved = KZFileDownload::resumeDataFromResumeData(record, NSURL::URLWithString("http://127.0.0.1:9/new.mp4"));
    auto rebuilt = KZFileDownload::initWithResumeData(moved);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->downloadURL().absoluteString(), "http://127.0.0.1:9/new.mp4");
    // An archived array decodes well but is not a dictionary, so the result is null.
    EXPECT_FALSE(KZFileDownload::initWithResumeData(NSKeyedArchiver::archivedDataWithRootObject(Value(ValueArray{}))));
}

TEST(KZFileDownload, ProgressComesPastTheIncrementAndNeverWhenSwitchedOff) {
    const std::string body = patternBytes(200000);
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        connection.ReadRequest();
        connection.Send(head(200, {"Content-Length: 200000"}) + body);
    });
    // One round with a small increment and one with the value that switches progress off, over the
    // same body.
    for (const std::uint32_t increment : {8192u, KZDownloadAllOnes32}) {
        ScratchFolder folder("file-progress");
        KZDownloadManager manager;
        auto download = KZFileDownload::initWithName("p", NSURL::URLWithString(server.urlFor("/p.bin")),
                                                     NSURL::fileURLWithPath(folder.file("p.bin")));
        download->setProgressNotificationIncrement(increment);
        Notifications notifications(download);
        manager.queueDownload(download);
        ASSERT_TRUE(waitForEnd(download));
        ASSERT_TRUE(runMainRunLoopUntil([&] { return notifications.count(KZDownloadTotalBytesAvailableNotification) == 1; }));
        // Progress posted before the last state change has to arrive before it is counted;
        // otherwise a count of 0 might only mean that the test looked too early.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return !notifications.states_.empty() && notifications.states_.back() == KZDownloadStateFinished; }));
        const int progress = notifications.count(KZDownloadProgressDidChangeNotification);
        if (increment == KZDownloadAllOnes32) {
            EXPECT_EQ(progress, 0);
        } else {
            EXPECT_GE(progress, 1);
            // A post needs at least 8193 new bytes, so 200000 bytes allow no more than 24. How
            // many really come depends on how the data is split on the way.
            EXPECT_LE(progress, 200000 / 8193);
        }
        EXPECT_TRUE(readFile(folder.file("p.bin")) == body);
    }
}

TEST(KZFileDownload, RatesFollowTheClockSinceTheStartAndOverMoreThanASecond) {
    // Five pieces of 100 bytes, each sent once the test has stepped the clock and let it go.
    const std::string body = patternBytes(500);
    // The number of pieces let go: piece 0 is sent once this reaches 1, piece 4 once it reaches 5.
    std::atomic<int> released{0};
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        connection.ReadRequest();
        connection.Send(head(200, {"Content-Length: 500"}));
        for (int piece = 0; piece < 5; ++piece) {
            while (released <= piece && !connection.Stopping()) std::this_thread::yield();
            connection.Send(body.substr(piece * 100, 100));
        }
    });
    std::atomic<double> clock{1000};
    // Set before the download is queued, so start() notes 1000 as the start date and the times in
    // the table are exact.
    KZDownload::setClock([&clock] { return NSDate::dateWithTimeIntervalSince1970(clock.load()); });
    struct ClockReset {
        // Runs even when an ASSERT leaves the test early. The clock function refers to a local
        // variable, so it must be taken out before that variable goes; being declared later, this
        // object is destroyed first.
        ~ClockReset() { KZDownload::setClock(nullptr); }
    } clockReset;
    ScratchFolder folder("file-rates");
    KZDownloadManager manager;
    auto download = KZFileDownload::initWithName("r", NSURL::URLWithString(server.urlFor("/r.bin")),
                                                 NSURL::fileURLWithPath(folder.file("r.bin")));
    manager.queueDownload(download);
    // Bits per second: the average over the time since the start, the current rate over the time since
    // it was last taken, and only once more than a second has passed.
    const struct {
        // The average uses all bytes since 1000: in the third row 300 bytes over 2.5 s give 8 *
        // 300 / 2.5 = 960, and in the last 500 bytes over 4 s give 1000.
        double time;
        float average, current;
    } steps[] = {
        {1000, 0, 0},            // no time has passed; the first piece only notes the time and size
        {1002, 800, 400},        // 200 bytes in 2 s; 100 bytes in the 2 s since the first piece
        {1002.5, 960, 400},      // half a second since the current rate was taken: it stays
        {1003, 8.0f * 400 / 3, 400},  // exactly one second: it still stays
        {1004, 1000, 1200},      // 300 bytes in the 2 s since it was taken
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].time);
        // The clock moves before the piece is let go, so its bytes are timed at the new value. The
        // other way round they might be counted at the old one.
        clock = steps[i].time;
        released = static_cast<int>(i) + 1;
        // The count grows just before the rates are taken: wait for both.
        auto near = [](float value, float expected) { return std::abs(value - expected) < 1e-3f; };
        EXPECT_TRUE(runMainRunLoopUntil([&] {
            return download->bytesDownloaded() == 100 * (i + 1) && near(download->averageRate(), steps[i].average) &&
                   near(download->currentRate(), steps[i].current);
        })) << download->bytesDownloaded() << " bytes, average " << download->averageRate() << ", current " << download->currentRate();
    }
    // The fifth piece completes the promised 500 bytes, so the download ends without further help.
    ASSERT_TRUE(waitForEnd(download));
    EXPECT_EQ(download->state(), KZDownloadStateFinished);
}

}  // namespace
