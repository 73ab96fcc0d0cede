/*
 * Checks the artwork manager from two sides: its class operations are called directly with tables
 * of cases, and its loading is driven by artworks that ask for images. A loading test asks with
 * imageWithSize, which gives null at first, calls settle so the queued work can run, then plays
 * the outside world by setting a download's state or answering a camera-roll request. After
 * another settle it reads change counts, waiting lists and caches. The order matters, since a
 * check made before settle could see work not yet done.
 */
#include "app/ArtworkSupport/KZArtworkManager.h"

#include <gtest/gtest.h>

#include "app/ArtworkSupport/KZFileArtworkReader.h"
#include "app/ArtworkSupport/artwork_test_support.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Categories/NSError+KZ.h"
#include "app/Device/KZLocalDevice.h"
#include "app/MediaPlayer/KZPlaybackPreparator.h"
#include "tests/support/camera_roll_fixtures.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/registered_test_devices.h"
#include "tests/support/stand_in_reachability.h"

namespace {

using namespace artwork_test;

// ---- Class operations ----

TEST(KZArtworkManagerKeys, RequestCancelAndCacheKeysAndURLKinds) {
    const NSURL url = NSURL::URLWithString("cloud://dev/art?v=1");
    // The request key joins the URL and the size with a hyphen and keeps fractions, so 150.5 and
    // 150 make different requests. A null URL gives an empty key, not one made of the size alone.
    EXPECT_EQ(KZArtworkManager::artworkRequestKeyFromURL(url, {200, 150.5}), "cloud://dev/art?v=1-{200, 150.5}");
    EXPECT_EQ(KZArtworkManager::artworkRequestKeyFromURL(NSURL(), {1, 1}), "");
    // The cancel key adds the description of the cancel id to the request key. If either part is
    // missing the result is empty, which the camera-roll loading passes on as a null Value.
    EXPECT_EQ(KZArtworkManager::artworkCancelKeyFromArtworkRequestKey("k", Value("cell-7")), "k-" + Value("cell-7").description());
    EXPECT_EQ(KZArtworkManager::artworkCancelKeyFromArtworkRequestKey("k", Value()), "");
    EXPECT_EQ(KZArtworkManager::artworkCancelKeyFromArtworkRequestKey("", Value("cell-7")), "");
    // Unlike the request key, the cache key cuts each side to a whole number: 99.9 becomes 99, not
    // 100, and 50.2 becomes 50.
    EXPECT_EQ(KZArtworkManager::sizedImageCacheKey(url, {99.9, 50.2}), "cloud://dev/art?v=1_99x50");

    struct Kind {
        const char* url;
        bool resolvable, http, local;
    };
    // Exactly one flag is true in each row. Capitals in the scheme make no difference, as PCHub
    // and HTTPS show, and local means neither resolvable nor web, which is why ftp lands there
    // beside file.
    for (const Kind& kind : {Kind{"cloud://a/b", true, false, false}, Kind{"PCHub://a/b", true, false, false},
                             Kind{"rvd://a/b", true, false, false}, Kind{"gendev://a/b", true, false, false},
                             Kind{"http://a/b", false, true, false}, Kind{"HTTPS://a/b", false, true, false},
                             Kind{"ftp://a/b", false, false, true}, Kind{"file:///a", false, false, true}}) {
        const NSURL u = NSURL::URLWithString(kind.url);
        EXPECT_EQ(KZArtworkManager::isResolvableArtworkURL(u), kind.resolvable) << kind.url;
        EXPECT_EQ(KZArtworkManager::isHTTPArtworkURL(u), kind.http) << kind.url;
        EXPECT_EQ(KZArtworkManager::isLocalArtworkURL(u), kind.local) << kind.url;
    }
}

TEST(KZArtworkManagerKeys, CostLimitByIdiomAndScale) {
    constexpr std::size_t kMiB = 1024 * 1024;
    struct Case {
        UIUserInterfaceIdiom idiom;
        double scale;
        std::size_t limit;
    };
    // Only a pad with a scale of 2 gets the large limit, 128 MiB or 134217728 bytes. Neither the
    // idiom nor the scale alone is enough: the other three pairs stay at 32 MiB.
    for (const Case& c : {Case{UIUserInterfaceIdiom::Phone, 1.0, 32 * kMiB}, Case{UIUserInterfaceIdiom::Phone, 2.0, 32 * kMiB},
                          Case{UIUserInterfaceIdiom::Pad, 1.0, 32 * kMiB}, Case{UIUserInterfaceIdiom::Pad, 2.0, 128 * kMiB}}) {
        EXPECT_EQ(KZArtworkManager::RAMCacheLimitInBytes(c.idiom, c.scale), c.limit);
    }
}

TEST(KZArtworkManagerKeys, BestMatchingSizeByArea) {
    struct Case {
        std::vector<std::optional<CGSize>> sizes;
        CGSize target;
        int index;
    };
    // Sizes are compared by area, whatever their shape. For the target of 40000, the first row has
    // 10000 and 90000, which are 30000 and 50000 away, so index 0 wins. In the second row 350 by
    // 200 makes 70000, also 30000 away, hence the tie. In the fourth, 210 by 190 makes 39900 and
    // is only 100 away. An empty list gives -1.
    const std::vector<Case> cases{
        {{CGSize{100, 100}, CGSize{300, 300}}, {200, 200}, 0},
        {{CGSize{100, 100}, CGSize{350, 200}}, {200, 200}, 1},  // equally far: the larger wins
        {{CGSize{10, 10}, std::nullopt}, {1, 1}, 1},           // not a size: area 0, the closest to 1
        {{CGSize{50, 50}, CGSize{400, 400}, CGSize{210, 190}}, {200, 200}, 2},
        {{}, {200, 200}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(KZArtworkManager::indexOfBestMatchInAvailableArtworkSizes(c.sizes, c.target), c.index);
}

TEST(KZArtworkManagerKeys, ResolvablePrefixesByDeviceType) {
    struct Case {
        unsigned type;
        const char* scheme;
        const char* prefix;
    };
    // The scheme argument counts for some types only. The mobile and Ruzizo rows get the scheme
    // they pass in, the PC row gets pchub from an empty one, and the cloud row gets cloud although
    // pchub was passed. The last three types have no prefix, even where a scheme is given.
    for (const Case& c : {Case{KZDeviceType_PC, "", "pchub://dev"}, Case{KZDeviceType_Mobile, "rvd", "rvd://dev"},
                          Case{KZDeviceType_Ruzizo, "gendev", "gendev://dev"}, Case{KZDeviceType_Cloud, "pchub", "cloud://dev"},
                          Case{KZDeviceType_Local, "pchub", ""}, Case{KZDeviceType_Facebook, "", ""},
                          Case{KZDeviceType_PCMaster, "pchub", ""}}) {
        EXPECT_EQ(KZArtworkManager::resolvableArtworkURLPrefixForDevice(KZDevice("dev", c.type), c.scheme), c.prefix) << c.type;
    }
}

// ---- Resolving and downloading ----

class ArtworkDownloads : public ArtworkManagerTest {
protected:
    // Completes a download the way the download manager does: the file, then state 4.
    static void finish(const KZFileDownloadPtr& download, std::size_t side = 64) {
        writeTestImage(download->destinationURL().path(), side, side);
        // The state change is what makes the manager look at the file, so the picture has to be on
        // disk before it.
        download->setState(KZDownloadStateFinished);
    }
};

TEST_F(ArtworkDownloads, ResolvingNeedsAKnownDeviceWithAPrefixTheURLBeginsWith) {
    auto cloud = registerDevice("cloud-1", KZDeviceType_Cloud, "http://127.0.0.1:9/c");
    registerDevice("fb", KZDeviceType_Facebook, "http://127.0.0.1:9/f");
    registerDevice("drive", KZDeviceType_Ruzizo, "http://127.0.0.1:9/d");
    struct Case {
        const char* url;
        const char* download;
    };
    // What follows the device's prefix, query included, is appended to the device's base address.
    // The empty results each fail for another reason: no device id, an unregistered device, a
    // device type without a prefix, a pchub URL for a cloud device whose prefix is cloud, and a
    // scheme that is not resolvable at all.
    for (const Case& c : {Case{"cloud://cloud-1/art/1?s=2", "http://127.0.0.1:9/c/art/1?s=2"}, Case{"cloud:///art", ""},
                          Case{"cloud://nobody/art", ""}, Case{"pchub://fb/art", ""}, Case{"pchub://cloud-1/art", ""},
                          Case{"rvd://drive/movie.mp4", "http://127.0.0.1:9/d/movie.mp4"}, Case{"http://cloud-1/art", ""}}) {
        EXPECT_EQ(KZArtworkManager::constructDownloadURLForResolvableArtworkURL(NSURL::URLWithString(c.url), {8, 8}).absoluteString(),
                  c.download)
            << c.url;
    }
    // The size reaches the device as it was passed in. The halving seen in the next test happens
    // before this class operation is called.
    EXPECT_EQ(cloud->requestedSizes.front(), (CGSize{8, 8}));
}

TEST_F(ArtworkDownloads, TwoAskersOfOneCloudArtworkShareOneDownloadAtThePointSize) {
    auto cloud = registerDevice("cloud-1", KZDeviceType_Cloud, "http://127.0.0.1:9");
    const NSURL url = NSURL::URLWithString("cloud://cloud-1/art/7.jpg");
    // Two separate artwork objects are used, so that any sharing must come from the manager and
    // not from one artwork remembering its own request.
    auto first = KZArtwork::initByReferencingURL(url, nullptr);
    auto second = KZArtwork::initByReferencingURL(url, nullptr);
    auto firstChanges = countChanges(first);
    auto secondChanges = countChanges(second);
    // The null result is expected: the call hands back what is at hand and starts the loading.
    EXPECT_EQ(first->imageWithSize({200, 200}), nullptr);
    EXPECT_EQ(second->imageWithSize({200, 200}), nullptr);
    settle();
    const auto downloads = queued();
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(cloud->requestedSizes.back(), (CGSize{100, 100}));  // divided by the screen's scale
    const KZFileDownloadPtr download = downloads.front();
    EXPECT_EQ(download->downloadURL().absoluteString(), "http://127.0.0.1:9/art/7.jpg");
    EXPECT_EQ(download->requestTimeout(), 5u);
    EXPECT_EQ(download->queuePriority(), 0);
    EXPECT_EQ(download->contentTypeHint(), KZDownloadContentTypeHintGeneral);
    EXPECT_EQ(download->progressNotificationIncrement(), -1);
    // The file goes straight into the cache folder under a name that begins with dnl_; rfind with
    // position 0 is a test for a prefix.
    EXPECT_EQ(download->destinationURL().URLByDeletingLastPathComponent().path(), sandboxLibraryCachesImagesDirectoryURL().path());
    EXPECT_EQ(download->name().rfind("dnl_", 0), 0u);
    // Waiting artworks are listed under the download URL, not under the cloud URL they were
    // created with.
    EXPECT_EQ(manager_->waitingArtworkCountForDownloadURL(download->downloadURL()), 2u);

    finish(download);
    settle();
    EXPECT_EQ(*firstChanges, 1);
    EXPECT_EQ(*secondChanges, 1);
    ASSERT_TRUE(first->imageWithSize({200, 200}));
    // Pointers are compared here: both artworks must get the very same image object, not two equal
    // decodings.
    EXPECT_EQ(first->imageWithSize({200, 200}), second->imageWithSize({200, 200}));
    // The cost is four bytes per pixel, so 64 by 64 pixels would count 16384. The equality also
    // shows that the shared picture is counted once, not once per asker.
    EXPECT_EQ(manager_->imageRAMCache().totalCost(), first->imageWithSize({200, 200})->pixelWidth() *
                                                         first->imageWithSize({200, 200})->pixelHeight() * 4);
    // The artwork URL, not the download URL, is mapped to the file; the finished download is gone.
    EXPECT_EQ(manager_->persistentImageMap()[url.absoluteString()], Value(download->destinationURL().absoluteString()));
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(manager_->pendingImageDownloadCount(), 0u);
    EXPECT_EQ(manager_->waitingArtworkCountForDownloadURL(download->downloadURL()), 0u);

    // A later asker reads the mapped file.
    auto third = KZArtwork::initByReferencingURL(url, nullptr);
    // The size differs from the earlier 200 by 200 on purpose: the file mapped to the URL serves
    // any size, so no new download may appear.
    third->imageWithSize({50, 50});
    settle();
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(third->imageWithSize({50, 50}));
}

TEST_F(ArtworkDownloads, DownloadsStartedOrResumedCountAsPendingSoNoSecondDownloadIsQueued) {
    const NSURL url = NSURL::URLWithString("http://127.0.0.1:9/a.png");
    auto first = KZArtwork::initByReferencingURL(url, nullptr);
    first->imageWithSize({10, 10});
    settle();
    ASSERT_EQ(queued().size(), 1u);
    // A download in any of these states must still be found as the one under way. Looking only for
    // waiting downloads would queue a second one as soon as the first began.
    for (int state : {KZDownloadStateStarted, KZDownloadStateRunning, KZDownloadStatePaused, KZDownloadStateResumed}) {
        queued().front()->setState(state);
        KZArtwork::initByReferencingURL(url, nullptr)->imageWithSize({10, 10});
        settle();
        EXPECT_EQ(queued().size(), 1u) << state;
    }
    // One asker from before the loop and one from each of the four states make five. The artworks
    // made in the loop are temporaries, yet they still count as waiting.
    EXPECT_EQ(manager_->waitingArtworkCountForDownloadURL(url), 5u);
}

TEST_F(ArtworkDownloads, CancellingCancelsOnlyADownloadNotYetBegunAndDropsItsWaitingList) {
    const NSURL url = NSURL::URLWithString("http://127.0.0.1:9/b.png");
    auto asker = KZArtwork::initByReferencingURL(url, nullptr);
    auto other = KZArtwork::initByReferencingURL(url, nullptr);
    // One asker gives a cancel id and the other gives none, so the cancel below is made for the
    // first alone.
    asker->imageWithSize({10, 10}, Value("cell-1"));
    other->imageWithSize({10, 10});
    settle();
    ASSERT_EQ(queued().size(), 1u);
    const KZFileDownloadPtr download = queued().front();
    asker->cancelForSize({10, 10}, Value("cell-1"));
    settle();
    EXPECT_EQ(download->state(), KZDownloadStateCancelled);
    EXPECT_TRUE(queued().empty());
    // The list belongs to the download and goes with it, so the second asker is dropped too
    // although it never cancelled. It has to ask again, as it does next.
    EXPECT_EQ(manager_->waitingArtworkCountForDownloadURL(url), 0u);

    // Asking again starts over; a running download is not cancelled.
    other->imageWithSize({10, 10}, Value("cell-2"));
    settle();
    ASSERT_EQ(queued().size(), 1u);
    // Once the state is running the same kind of cancel has no effect: the download goes on and
    // its asker stays in the list.
    queued().front()->setState(KZDownloadStateRunning);
    other->cancelForSize({10, 10}, Value("cell-2"));
    settle();
    EXPECT_EQ(queued().front()->state(), KZDownloadStateRunning);
    EXPECT_EQ(manager_->waitingArtworkCountForDownloadURL(url), 1u);
}

TEST_F(ArtworkDownloads, ThreeFailuresRetryAtLowerPrioritiesThenReportAndStartOver) {
    const NSURL url = NSURL::URLWithString("http://127.0.0.1:9/c.png");
    auto artwork = KZArtwork::initByReferencingURL(url, nullptr);
    artwork->imageWithSize({10, 10});
    std::vector<NSErrorPtr> reported;
    // This request joins the download the artwork has already asked for, so one failure has to
    // reach both kinds of waiter. On failure the callback gets a null file together with the
    // error.
    manager_->addImageToPersistentCacheForURL(url, {10, 10}, [&](const NSURL& file, const NSErrorPtr& error) {
        EXPECT_FALSE(file);
        reported.push_back(error);
    });
    settle();
    std::vector<int> priorities;
    // Each failure queues a fresh download, four steps lower in priority: 0, then -4, then -8. The
    // third failure queues nothing more, which the empty queue after the loop confirms.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_EQ(queued().size(), 1u);
        priorities.push_back(queued().front()->queuePriority());
        queued().front()->setState(KZDownloadStateFailed, NSError::errorWithDomain(NSURLErrorDomain, -1001));
        settle();
    }
    EXPECT_EQ(priorities, (std::vector<int>{0, -4, -8}));
    EXPECT_TRUE(queued().empty());
    // The callback hears of the failure once, after the last attempt, and gets the download's own
    // error code unchanged.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0]->code(), -1001);
    // Nobody is left waiting for the dead URL, and the next request tries again from the first attempt.
    EXPECT_EQ(manager_->waitingArtworkCountForDownloadURL(url), 0u);
    artwork->imageWithSize({10, 10});
    settle();
    ASSERT_EQ(queued().size(), 1u);
    // Priority 0 shows that the count of failures was reset when the URL was given up. Had it been
    // kept, this download would not start again at the top.
    EXPECT_EQ(queued().front()->queuePriority(), 0);
    queued().front()->setState(KZDownloadStateFailed);
    settle();
    // A failure that carries no error is retried in the same way as one that does.
    EXPECT_EQ(queued().front()->queuePriority(), -4);
}

TEST_F(ArtworkDownloads, OnlyWebSchemesAreDownloadedAndFileNamesStayInTheCacheFolder) {
    // These three are accepted: ftp, a path whose last part holds encoded slashes and dots, and a
    // URL that has no file name at all. Each must still lead to a usable name.
    for (const char* text : {"ftp://127.0.0.1/pic.png", "http://127.0.0.1/a/..%2F..%2F..%2Fevil", "http://127.0.0.1/"}) {
        KZArtwork::initByReferencingURL(NSURL::URLWithString(text), nullptr)->imageWithSize({10, 10});
    }
    // These three must queue nothing: two schemes that are not downloaded, and a cloud URL whose
    // device is not registered and so has no download URL.
    for (const char* text : {"gopher://127.0.0.1/pic.png", "data:image/png;base64,AAAA", "cloud://nobody/x"}) {
        KZArtwork::initByReferencingURL(NSURL::URLWithString(text), nullptr)->imageWithSize({10, 10});
    }
    settle();
    const auto downloads = queued();
    ASSERT_EQ(downloads.size(), 3u);
    EXPECT_EQ(downloads[0]->downloadURL().absoluteString(), "ftp://127.0.0.1/pic.png");
    for (const auto& download : downloads) {
        // Once decoded, the second URL's last part would hold slashes and parent steps that lead
        // out of the folder. The name may contain neither, and the folder above the file is
        // compared as well.
        const std::string name = download->destinationURL().lastPathComponent();
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_EQ(name.find(".."), std::string::npos);
        EXPECT_EQ(download->destinationURL().URLByDeletingLastPathComponent().path(),
                  sandboxLibraryCachesImagesDirectoryURL().path());
    }
}

TEST_F(ArtworkDownloads, PauseAndResumeFollowTheInternetMonitor) {
    // The flag is shared with the monitor's closure, so the test can switch the connection after
    // the monitor has been built.
    auto reachable = std::make_shared<std::atomic<bool>>(true);
    auto monitor = standInInternetReachability([reachable] { return reachable->load(); });
    settle();
    // The prefix this-> is needed, because the new variable's name already hides the method in its
    // own initializer.
    auto environment = this->environment();
    environment.internetReachability = monitor;
    auto manager = KZArtworkManager::managerWithEnvironment(environment);
    // The manager takes its monitor from the environment, so a new one has to be made. It replaces
    // both the shared manager and the fixture's, so that the artworks and the checks deal with the
    // same one.
    KZArtworkManager::setSharedManager(manager);
    manager_ = manager;
    for (const char* text : {"http://127.0.0.1:9/p1.png", "http://127.0.0.1:9/p2.png"})
        KZArtwork::initByReferencingURL(NSURL::URLWithString(text), nullptr)->imageWithSize({10, 10});
    settle();
    ASSERT_EQ(queued().size(), 2u);
    for (const auto& download : queued()) download->setState(KZDownloadStateRunning);
    *reachable = false;
    // Another monitor's change is not the internet's.
    NSNotificationCenter::defaultCenter().postNotificationName(kNetworkReachabilityChangedNotification,
                                                               Value(std::make_shared<Reachability>(Reachability::Kind::Internet, [] { return NetworkSnapshot{}; })));
    settle();
    // The connection is already down at this point, yet nothing is paused: the manager acts on a
    // notification only if it comes from its own monitor.
    EXPECT_EQ(queued()[0]->state(), KZDownloadStateRunning);
    NSNotificationCenter::defaultCenter().postNotificationName(kNetworkReachabilityChangedNotification, Value(monitor));
    settle();
    for (const auto& download : queued()) EXPECT_EQ(download->state(), KZDownloadStatePaused);
    *reachable = true;
    NSNotificationCenter::defaultCenter().postNotificationName(kNetworkReachabilityChangedNotification, Value(monitor));
    settle();
    // The downloads are expected in the resumed state, not back in running.
    for (const auto& download : queued()) EXPECT_EQ(download->state(), KZDownloadStateResumed);
}

TEST_F(ArtworkDownloads, TargetSizesAndDownloadURLsForCastReceivers) {
    const CGSize size{201, 99};
    // A pchub URL gets the size divided by the scale of 2: 201 by 99 gives 100.5 by 49.5, which
    // must come out as 101 by 50 and not be cut to 100 by 49. A web URL keeps the size as asked.
    EXPECT_EQ(manager_->targetImageSizeForRemoteArtworkURL(NSURL::URLWithString("pchub://d/a"), size), (CGSize{101, 50}));
    EXPECT_EQ(manager_->targetImageSizeForRemoteArtworkURL(NSURL::URLWithString("http://d/a"), size), size);

    class CastingLocalDevice : public KZLocalDevice {
    public:
        // Puts the width into the answer, so the test can see which size reached the device.
        NSURL downloadURLForMediaItem(const KZMediaItem&, const CGSize& s) const override {
            return NSURL::URLWithString("http://127.0.0.1:8/item?width=" + std::to_string(static_cast<int>(s.width)));
        }
    };
    auto local = std::make_shared<CastingLocalDevice>();
    registerTestDevice(KZDeviceManager::deviceManager(), local);
    registerDevice("cloud-1", KZDeviceType_Cloud, "http://127.0.0.1:9");
    const KZMediaItem item(ValueDictionary{});
    auto url = [&](const char* artwork) {
        return manager_->constructDownloadUrlForArtwork(*KZArtwork::initByReferencingURL(NSURL::URLWithString(artwork), nullptr),
                                                       item, {30, 30}).absoluteString();
    };
    // Three routes are checked. A web URL is returned as it is, a cloud URL is resolved through
    // its device, and for any other kind here the local device is asked about the media item. That
    // last answer does not contain the artwork's own URL, and its width of 30 shows the size was
    // not divided.
    EXPECT_EQ(url("https://127.0.0.1/a.jpg"), "https://127.0.0.1/a.jpg");
    EXPECT_EQ(url("cloud://cloud-1/b"), "http://127.0.0.1:9/b");
    EXPECT_EQ(url("sbx://localhost/c.mkv"), "http://127.0.0.1:8/item?width=30");
    unregisterTestDevice(KZDeviceManager::deviceManager(), KZLocalDeviceIdentifier);
}

// ---- Camera roll ----

class ArtworkCameraRoll : public ArtworkManagerTest {
protected:
    const NSURL url_ = NSURL::URLWithString("assets-library://asset/asset.MOV?id=1&ext=MOV");
};

TEST_F(ArtworkCameraRoll, AskersOfOneURLAndSizeShareOneExtraction) {
    auto a = KZArtwork::initByReferencingURL(url_, nullptr);
    auto b = KZArtwork::initByReferencingURL(url_, nullptr);
    auto c = KZArtwork::initByReferencingURL(url_, nullptr);
    auto aChanges = countChanges(a);
    auto bChanges = countChanges(b);
    a->imageWithSize({80, 80}, Value("a"));
    b->imageWithSize({80, 80}, Value("b"));
    // The third asker wants another size, which makes another request key. Three askers therefore
    // lead to two extractions: one for a and b, one for c.
    c->imageWithSize({40, 40}, Value("c"));
    settle();
    const auto requests = cameraRoll_->requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string key = KZArtworkManager::artworkRequestKeyFromURL(url_, {80, 80});
    // The first extraction was started by a, so it carries the cancel key made from a's id, and
    // its answer is asked for on the manager's I/O queue.
    EXPECT_EQ(requests[0].cancelKey, Value(KZArtworkManager::artworkCancelKeyFromArtworkRequestKey(key, Value("a"))));
    EXPECT_EQ(requests[0].queue, manager_->ioQueue());
    EXPECT_EQ(manager_->pendingCameraRollRequestCount(key), 2u);

    // A cancelled extraction leaves its askers waiting; an image reaches all of them.
    cameraRoll_->answer(0, nullptr, NSError::errorWithDomain(KZErrorDomain, -5));
    settle();
    EXPECT_EQ(manager_->pendingCameraRollRequestCount(key), 2u);
    // The same request is answered a second time. This works only because the cancelled answer
    // left the list in place.
    cameraRoll_->answer(0, solidImage(80, 45), nullptr);
    settle();
    EXPECT_EQ(*aChanges, 1);
    EXPECT_EQ(*bChanges, 1);
    EXPECT_EQ(manager_->pendingCameraRollRequestCount(key), 0u);

    // Any other error drops the askers, who keep their placeholders.
    cameraRoll_->answer(1, nullptr, NSError::errorWithDomain(KZErrorDomain, -1));
    settle();
    // The error has the same domain as the cancelled one but another code, and here the list is
    // erased.
    EXPECT_EQ(manager_->pendingCameraRollRequestCount(KZArtworkManager::artworkRequestKeyFromURL(url_, {40, 40})), 0u);
    EXPECT_EQ(c->imageWithSize({40, 40}), nullptr);
}

TEST_F(ArtworkCameraRoll, CancellingSomeAskersKeepsTheExtractionCancellingAllStopsIt) {
    auto a = KZArtwork::initByReferencingURL(url_, nullptr);
    auto b = KZArtwork::initByReferencingURL(url_, nullptr);
    a->imageWithSize({80, 80}, Value("a"));
    b->imageWithSize({80, 80}, Value("b"));
    settle();
    const std::string key = KZArtworkManager::artworkRequestKeyFromURL(url_, {80, 80});
    // With b gone one request is left, so the importer must not hear of it yet. It is told when a,
    // the last one, leaves too.
    b->cancelForSize({80, 80}, Value("b"));
    settle();
    EXPECT_EQ(manager_->pendingCameraRollRequestCount(key), 1u);
    EXPECT_TRUE(cameraRoll_->cancels().empty());
    a->cancelForSize({80, 80}, Value("a"));
    settle();
    EXPECT_EQ(manager_->pendingCameraRollRequestCount(key), 0u);
    ASSERT_EQ(cameraRoll_->cancels().size(), 1u);
    EXPECT_EQ(cameraRoll_->cancels()[0], Value(KZArtworkManager::artworkCancelKeyFromArtworkRequestKey(key, Value("a"))));
    // A cancel without a cancel id, or of nobody waiting, does nothing.
    a->cancelForSize({80, 80}, Value());
    a->cancelForSize({80, 80}, Value("a"));
    settle();
    // Still the single cancel from before, so neither of the two extra calls reached the importer.
    EXPECT_EQ(cameraRoll_->cancels().size(), 1u);
}

// ---- Preparation ----

TEST_F(ArtworkManagerTest, SeveralAskersOfAFileToPrepareAreServedByOneFinish) {
    const std::string documents = sandboxDocumentsDirectoryURL().path();
    const std::string avi = copyMediaFixtureTo(MediaFixture::AVIMPEG4MP3, documents + "/prepare me.avi");
    fs::create_directories(shadowDirectory().path());
    const NSURL url = sbsURL(NSURL::fileURLWithPath(avi));
    // The preparation's waits for a file still growing pass at once.
    KZPlaybackPreparator::playbackPreparatorWithSourceURL(url)->setSleeper([](double) {});
    auto first = KZArtwork::initByReferencingURL(url, nullptr);
    auto second = KZArtwork::initByReferencingURL(url, nullptr);
    auto firstChanges = countChanges(first);
    auto secondChanges = countChanges(second);
    // The waiting list becomes first, second, first. An artwork is not merged with its earlier
    // entry, so the first one is told twice when the list is served.
    first->imageWithSize({80, 80});
    second->imageWithSize({40, 40});
    first->imageWithSize({80, 80});
    // The preparation does real work on a media file, hence the long limit. The settle and the
    // repeated counts after it catch a change that arrives beyond the expected number.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return *firstChanges == 2 && *secondChanges == 1; }, std::chrono::seconds(60)));
    settle();
    EXPECT_EQ(*firstChanges, 2);  // it waited twice
    EXPECT_EQ(*secondChanges, 1);
    EXPECT_EQ(manager_->waitingSBSArtworkCount(url), 0u);
    ASSERT_TRUE(second->imageWithSize({40, 40}));
    EXPECT_EQ(second->imageWithSize({40, 40})->pixelWidth(), 80u);  // read once at the first asker's size
    EXPECT_TRUE(fs::exists(sbsMp4URL(url).path()));
    // The copied file and the shadow files are removed, so that another run has to prepare the
    // file again.
    fs::remove_all(documents);
    for (const NSURL& shadow : {sbsMp4URL(url), sbsMp3URL(url)}) fs::remove(shadow.path());
}

// ---- Registry and bundle images ----

TEST_F(ArtworkManagerTest, ReaderRegistryAddsOnceRemovesAndDropsEmptySchemes) {
    CountingReaderClass one;
    CountingReaderClass two;
    const auto defaults = manager_->artworkReaderClassesForURLScheme("file");
    ASSERT_TRUE(defaults);
    // Reader classes are compared by address, so the registry must hold the one shared object of
    // the file reader.
    EXPECT_EQ(*defaults, (std::vector<const KZArtworkReaderClass*>{&KZFileArtworkReader::readerClass()}));
    manager_->addArtworkReaderClass(one.readerClass, "test");
    manager_->addArtworkReaderClass(two.readerClass, "test");
    // A repeated add neither makes a second entry nor moves the class to the end, so the order
    // stays one, two.
    manager_->addArtworkReaderClass(one.readerClass, "test");
    EXPECT_EQ(*manager_->artworkReaderClassesForURLScheme("test"),
              (std::vector<const KZArtworkReaderClass*>{&one.readerClass, &two.readerClass}));

    // The first class that answers wins.
    one.answers = false;
    KZArtworkReaderPtr reader;
    // The capital scheme must find the classes registered under the small one. The first class is
    // asked and gives nothing, then the second answers, which is why both read counts are 1.
    EXPECT_TRUE(manager_->imageWithSizeFromFileURL({8, 8}, NSURL::URLWithString("TEST://x/y.png"), &reader));
    ASSERT_TRUE(reader);
    EXPECT_EQ(one.reads, 1);
    EXPECT_EQ(two.reads, 1);
    EXPECT_TRUE(manager_->encodedImageWithSize({8, 8}, NSURL::URLWithString("test://x/z.png"), "png", false));

    manager_->removeArtworkReaderClass(one.readerClass, "test");
    manager_->removeArtworkReaderClass(two.readerClass, "test");
    // With the last class gone the scheme itself is dropped: the lookup gives no list at all, not
    // an empty one.
    EXPECT_FALSE(manager_->artworkReaderClassesForURLScheme("test"));
    EXPECT_FALSE(manager_->imageWithSizeFromFileURL({8, 8}, NSURL::URLWithString("test://x/y.png"), &reader));
    // The variable still held the reader of the earlier read, so the failed call must have set it
    // to null.
    EXPECT_FALSE(reader);
}

// Tiles scrolled past cancel their reads before the reads' turn comes: the reads are skipped, and the tiles
// shown now get their pictures without waiting behind them. A tile asked again after its cancel is read.
TEST_F(ArtworkManagerTest, CancelledReadsOfFilesAreSkippedWhenTheirTurnComes) {
    CountingReaderClass reader;
    manager_->addArtworkReaderClass(reader.readerClass, "sbx");
    std::mutex hold;
    hold.lock();
    // This block takes the I/O queue's turn and waits on the mutex held by the test, so the reads
    // asked for below pile up behind it and can be cancelled before they start.
    manager_->ioQueue()->async([&hold] { std::lock_guard wait(hold); });
    std::vector<KZArtworkPtr> artworks;
    for (int i = 0; i < 20; ++i) {
        artworks.push_back(KZArtwork::initByReferencingURL(NSURL::URLWithString("sbx://tile-" + std::to_string(i) + ".mp4"), nullptr));
        // Each tile uses its number as cancel id, so that cancelling one does not touch another.
        EXPECT_FALSE(artworks.back()->imageWithSize({8, 8}, Value(static_cast<long long>(i))));
    }
    for (int i = 0; i < 18; ++i) artworks[static_cast<std::size_t>(i)]->cancelForSize({8, 8}, Value(static_cast<long long>(i)));
    // Tile 5 was cancelled a moment ago and is wanted again. The new request must count, so the
    // earlier cancel may not swallow it.
    EXPECT_FALSE(artworks[5]->imageWithSize({8, 8}, Value(5LL)));
    hold.unlock();
    settle();
    // Of 20 tiles 18 were cancelled, which leaves tiles 18 and 19; with tile 5 asked again that
    // makes 3 reads.
    EXPECT_EQ(reader.reads, 3) << "the reads of the tiles still shown and of the one asked again";
    for (int i : {5, 18, 19}) EXPECT_TRUE(manager_->imageRAMCache().objectForKey(artworks[static_cast<std::size_t>(i)]->imageCacheKey())) << i;
    EXPECT_FALSE(manager_->imageRAMCache().objectForKey(artworks[3]->imageCacheKey()));
    // The registry keeps a pointer to the reader class, which lives in a local variable, so it has
    // to be removed before the test returns.
    manager_->removeArtworkReaderClass(reader.readerClass, "sbx");
}

TEST_F(ArtworkManagerTest, BundleImagesAreCachedByName) {
    UIImagePtr placeholder = manager_->RAMCachedLocalImageWithName("tile-empty-video");
    ASSERT_TRUE(placeholder);
    // The second call must return the same object, which shows that it came from the cache and was
    // not loaded anew.
    EXPECT_EQ(manager_->RAMCachedLocalImageWithName("tile-empty-video"), placeholder);
    // The prefix keeps bundle names apart from the keys made of URLs in the same cache.
    EXPECT_EQ(manager_->imageRAMCache().objectForKey("LOCALIMAGE_tile-empty-video"), placeholder);
    EXPECT_FALSE(manager_->RAMCachedLocalImageWithName("no-such-image"));
}

}  // namespace
