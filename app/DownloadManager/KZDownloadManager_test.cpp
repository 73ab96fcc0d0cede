#include "app/DownloadManager/KZDownloadManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "app/DownloadManager/KZFileDownload.h"
#include "app/DownloadManager/download_test_support.h"
#include "platform/foundation/ns_keyed_archiver.h"
#include "tests/support/loopback_scripted_server.h"

using namespace download_test;

namespace {

// A server that sends the head and a first piece of every answer, then holds the rest until released.
struct HoldingServer {
    std::atomic<bool> released{false};
    LoopbackScriptedServer server{[this](LoopbackScriptedServer::Connection& connection, int) {
        connection.ReadRequest();
        connection.Send(head(200, {"Content-Length: 2000"}) + std::string(1000, 'h'));
        while (!released && !connection.Stopping()) std::this_thread::yield();
        connection.Send(std::string(1000, 'h'));
    }};
    ~HoldingServer() { released = true; }
};

KZFileDownloadPtr makeDownload(const std::string& url, const ScratchFolder& folder, const std::string& name, int hint) {
    auto download = KZFileDownload::initWithName(name, NSURL::URLWithString(url), NSURL::fileURLWithPath(folder.file(name)));
    download->setContentTypeHint(hint);
    return download;
}

TEST(KZDownloadManager, ListsEachDownloadOnceAndRunsOnlyActiveOnes) {
    ScratchFolder folder("manager-list");
    HoldingServer peer;
    KZDownloadManager manager;
    auto download = makeDownload(peer.server.urlFor("/a.jpg"), folder, "a.jpg", KZDownloadContentTypeHintGeneral);
    EXPECT_TRUE(manager.queueDownload(download));
    EXPECT_FALSE(manager.queueDownload(download));
    EXPECT_EQ(manager.commonQueue()->operationCount(), 1u);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return download->state() == KZDownloadStateRunning; }));

    auto ended = makeDownload(peer.server.urlFor("/b.jpg"), folder, "b.jpg", KZDownloadContentTypeHintGeneral);
    ended->cancel();
    EXPECT_TRUE(manager.queueDownload(ended));
    EXPECT_EQ(manager.commonQueue()->operationCount(), 1u);
    EXPECT_EQ(manager.downloads().size(), 2u);

    // Mask 7: created, downloading, paused.
    EXPECT_TRUE(manager.hasDownloadInState(7, download->downloadURL()));
    EXPECT_FALSE(manager.hasDownloadInState(7, ended->downloadURL()));
    EXPECT_FALSE(manager.hasDownloadInState(0, download->downloadURL()));
    EXPECT_FALSE(manager.hasDownloadInState(~0u, NSURL()));
    EXPECT_EQ(manager.downloadsInState(1u << KZDownloadStateCancelled), std::vector<KZDownloadPtr>{ended});

    EXPECT_TRUE(manager.removeDownload(download));
    EXPECT_EQ(download->state(), KZDownloadStateCancelled);
    EXPECT_FALSE(manager.removeDownload(download));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return manager.commonQueue()->operationCount() == 0; }));
    EXPECT_EQ(manager.downloads(), std::vector<KZDownloadPtr>{ended});
}

TEST(KZDownloadManager, HintsChooseTheQueue) {
    struct Case {
        const char* path;
        int hint;
        bool video;
    };
    const Case cases[] = {
        {"/m.mp4", KZDownloadContentTypeHintNone, true},  {"/m.MOV", KZDownloadContentTypeHintNone, true},
        {"/p.jpg", KZDownloadContentTypeHintNone, false}, {"/plain", KZDownloadContentTypeHintNone, false},
        {"/p.jpg", KZDownloadContentTypeHintVideo, true}, {"/m.mp4", KZDownloadContentTypeHintGeneral, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        KZDownloadManager manager;
        manager.commonQueue()->setSuspended(true);
        manager.videoQueue()->setSuspended(true);
        auto download = KZFileDownload::initWithName("x", NSURL::URLWithString(std::string("http://127.0.0.1:9") + c.path),
                                                     NSURL::fileURLWithPath("/nonexistent/x"));
        download->setContentTypeHint(c.hint);
        manager.queueDownload(download);
        EXPECT_EQ(manager.videoQueue()->operationCount(), c.video ? 1u : 0u);
        EXPECT_EQ(manager.commonQueue()->operationCount(), c.video ? 0u : 1u);
        download->cancel();
    }
}

TEST(KZDownloadManager, FiveRunAtOnceOnEachQueueAndTheCommonLimitIsItsOwn) {
    ScratchFolder folder("manager-width");
    HoldingServer peer;
    KZDownloadManager manager;
    manager.setMaximumNumberActiveDownloads(1);
    std::vector<KZFileDownloadPtr> videos;
    for (int i = 0; i < 6; ++i) {
        videos.push_back(makeDownload(peer.server.urlFor("/v" + std::to_string(i) + ".mp4"), folder, "v" + std::to_string(i) + ".mp4",
                                      KZDownloadContentTypeHintVideo));
        manager.queueDownload(videos.back());
    }
    for (int i = 0; i < 2; ++i)
        manager.queueDownload(makeDownload(peer.server.urlFor("/i" + std::to_string(i) + ".jpg"), folder, "i" + std::to_string(i) + ".jpg",
                                           KZDownloadContentTypeHintGeneral));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return peer.server.Connections() == 6; }));
    // Nothing more starts while the six hold.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return manager.downloadsInState(1u << KZDownloadStateRunning).size() == 6; }));
    EXPECT_EQ(peer.server.Connections(), 6);
    EXPECT_EQ(manager.downloadsInState(1u << KZDownloadStateCreated).size(), 2u);
    videos[0]->cancel();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return peer.server.Connections() == 7; }));
    EXPECT_EQ(videos[5]->state() == KZDownloadStateCreated, false);
    manager.cancelAllDownloads();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return manager.downloadsInState(~0u & ~(1u << KZDownloadStateCancelled)).empty(); }));
}

TEST(KZDownloadManager, GlobalPauseHoldsNewDownloadsAndBackgroundingKeepsARecordToRebuildFrom) {
    ScratchFolder folder("manager-pause");
    const std::string whole = patternBytes(3000);
    std::atomic<bool> release{false};
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int) {
        const std::string request = connection.ReadRequest();
        if (request.find("Range: bytes=1000-") != std::string::npos) {
            connection.Send(head(206, {"Content-Range: bytes 1000-2999/3000", "Content-Length: 2000"}) + whole.substr(1000));
            return;
        }
        connection.Send(head(200, {"Content-Length: 3000"}) + whole.substr(0, 1000));
        while (!release && !connection.Stopping()) std::this_thread::yield();
    });
    auto manager = std::make_shared<KZDownloadManager>();
    manager->pauseAllDownloads();
    auto download = makeDownload(server.urlFor("/m.mp4"), folder, "m.mp4", KZDownloadContentTypeHintVideo);
    manager->queueDownload(download);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return download->state() == KZDownloadStatePaused; }));
    manager->resumeAllDownloads();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return download->bytesDownloaded() == 1000; }));
    manager->prepareForBackgrounding();
    release = true;
    ASSERT_TRUE(runMainRunLoopUntil([&] { return download->state() == KZDownloadStatePaused; }));

    const Value record = NSKeyedUnarchiver::unarchiveObjectWithData(manager->resumeData());
    EXPECT_EQ(record["downloadsResumeData"].count(), 1u);
    EXPECT_EQ(record["maximumNumberActiveDownloads"].integerValue(), 5);
    EXPECT_FALSE(record["globalPausedState"].boolValue());
    manager.reset();  // its operations end; the paused download keeps its file

    ValueDictionary edited = *record.asDictionary();
    edited["maximumNumberActiveDownloads"] = Value(3);
    (*edited["downloadsResumeData"].asArray()).push_back(Value(NSData{1, 2, 3}));  // rebuilds nothing
    auto rebuilt = KZDownloadManager::initWithResumeData(NSKeyedArchiver::archivedDataWithRootObject(Value(edited)));
    EXPECT_EQ(rebuilt->maximumNumberActiveDownloads(), 3u);
    ASSERT_EQ(rebuilt->downloads().size(), 1u);
    const KZDownloadPtr again = rebuilt->downloads().front();
    ASSERT_TRUE(waitForEnd(again));
    EXPECT_EQ(again->state(), KZDownloadStateFinished);
    EXPECT_TRUE(readFile(folder.file("m.mp4")) == whole);
    const auto requests = server.Requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [](const std::string& request) { return request.find("Range: bytes=1000-") != std::string::npos; }));
}

}  // namespace
