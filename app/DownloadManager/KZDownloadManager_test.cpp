#include "app/DownloadManager/KZDownloadManager.h"

#include <gtest/gtest.h>

#include "platform/foundation/ns_notification_center.h"

namespace {

TEST(KZDownloadManager, FindsDownloadsByURLAndStateMaskAndDropsRemovedOnes) {
    KZDownloadManager manager;
    const NSURL url = NSURL::URLWithString("http://127.0.0.1/a.png");
    auto download = KZFileDownload::initWithName("a", url, NSURL::fileURLWithPath("/nonexistent/a.png"));
    EXPECT_EQ(download->state(), KZDownloadStateCreated);
    EXPECT_EQ(download->queuePriority(), 0);
    EXPECT_EQ(download->requestTimeout(), 0u);
    manager.queueDownload(download);
    manager.queueDownload(download);
    EXPECT_EQ(manager.downloads().size(), 1u);
    EXPECT_TRUE(manager.hasDownloadInState(1u << KZDownloadStateCreated, url));
    EXPECT_FALSE(manager.hasDownloadInState(1u << KZDownloadStateRunning, url));
    EXPECT_FALSE(manager.hasDownloadInState(0, url));
    EXPECT_FALSE(manager.hasDownloadInState(~0u, NSURL()));
    EXPECT_FALSE(manager.hasDownloadInState(~0u, NSURL::URLWithString("http://127.0.0.1/b.png")));

    std::vector<int> announced;
    NSNotificationCenter::defaultCenter().addObserver(&announced, KZDownloadStateDidChangeNotification, Value(download),
                                                      [&](const NSNotification&) { announced.push_back(download->state()); });
    download->setState(KZDownloadStateRunning);
    download->pause();
    download->resume();
    download->cancel(false);
    download->cancel(false);  // over already
    download->resume();
    EXPECT_EQ(announced, (std::vector<int>{KZDownloadStateRunning, KZDownloadStatePaused, KZDownloadStateResumed,
                                           KZDownloadStateCancelled}));
    manager.removeDownload(download);
    EXPECT_TRUE(manager.downloads().empty());
    NSNotificationCenter::defaultCenter().removeObserver(&announced);
}

}  // namespace
