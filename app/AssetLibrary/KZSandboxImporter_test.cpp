/*
 * Drives the importer through whole cycles with real files, a real store and a clock that moves
 * only when a test advances it. A typical test writes files, starts the importer, steps the clock
 * and then checks the stored items, the pending timers, the scanners and the monitors. Work on
 * queues and folder events arrive outside that clock, so tests settle or pump the main run loop
 * before they check. The store failure tests hook SQLite to refuse commits on demand and follow
 * what the person is told.
 */
#include "app/AssetLibrary/KZSandboxImporter.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <set>

#include "app/AssetLibrary/sandbox_importer_test_support.h"
#include "app/MediaPlayer/KZPlaybackPreparator.h"
#include "platform/dispatch/semaphore.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/media_fixtures.h"

using namespace sandbox_importer_test;

namespace {

bool endsWith(const std::string& text, const std::string& tail) {
    // The size check comes first because the subtraction would wrap around for a text shorter than
    // the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string persistentIDOf(const KZMediaItemPtr& item) {
    return item->valueForProperty(KZMediaItemPropertyPersistentID).stringValue();
}

}  // namespace

// Follows one launch along the clock: scans at 2.0, 3.5 and 5.0 seconds after the start, the
// import in the third of them, and a last pass at 6.5 that finds nothing to do.
TEST_F(SandboxImporterTest, LaunchRestartsUpdatesTwoSecondsLaterAndImportsFilesOnceStable) {
    copyFile(mediaFixturePath(MediaFixture::MP4WithTags), "tagged.mp4");
    writeFile("My Clip.mkv", 300);
    const double start = clock_->now();
    startImporter();
    ASSERT_EQ(importer_->monitors().size(), 1u);
    // Kept to show at the end that the monitor was replaced by a new one and not merely left
    // running.
    const auto firstMonitor = importer_->monitors().front();
    EXPECT_TRUE(firstMonitor->isMonitoring());
    EXPECT_DOUBLE_EQ(clock_->nextDueTime(), start + 2.0);

    step(2.0);  // first scan: everything unstable
    EXPECT_DOUBLE_EQ(clock_->nextDueTime(), start + 3.5);
    step(1.5);  // second scan: ready, still unstable
    EXPECT_DOUBLE_EQ(clock_->nextDueTime(), start + 5.0);
    EXPECT_TRUE(items().empty());
    step(1.5);  // unchanged for 3 s: imported
    EXPECT_EQ(itemFileNames(), (std::vector<std::string>{"My Clip.mkv", "tagged.mp4"}));
    // The date must not be recorded in the pass that imports. Recording waits for a pass with
    // nothing left to do, so that a change during the import is not taken for dealt with.
    EXPECT_FALSE(importer_->recordedSandboxModDate());
    step(1.5);  // nothing left to do: date recorded, monitors restarted
    EXPECT_EQ(importer_->recordedSandboxModDate(), folderDate());
    EXPECT_EQ(clock_->pendingCount(), 0u);
    ASSERT_EQ(importer_->monitors().size(), 1u);
    EXPECT_NE(importer_->monitors().front(), firstMonitor);
    EXPECT_TRUE(importer_->queuedScanners().empty());

    const auto imported = items();
    ASSERT_EQ(imported.size(), 2u);
    // The file has no title to read, so its title is the name without the extension.
    const auto& untitled = imported[0];
    EXPECT_EQ(untitled->valueForProperty(KZMediaItemPropertyTitle), Value("My Clip"));
    EXPECT_EQ(untitled->valueForProperty(KZMediaItemPropertyDeviceID), Value(KZLocalDeviceIdentifier));
    EXPECT_EQ(untitled->valueForProperty(KZMediaItemPropertyLocalFileLocation), Value(1));
    EXPECT_EQ(untitled->valueForProperty(KZMediaItemPropertyLocalFileOrigin), Value(1));
    EXPECT_EQ(untitled->valueForProperty(KZMediaItemPropertyAssetFileSize), Value(300));
    // Size and name together form the global ID: 300 bytes and My Clip.mkv.
    EXPECT_EQ(untitled->valueForProperty(KZMediaItemPropertyGlobalPersistentID), Value("dnl://300/My Clip.mkv"));
    // The store gives file URLs back under the current home (this test's), from "Documents/" on.
    EXPECT_TRUE(endsWith(untitled->assetURL().path(), "/Documents/My Clip.mkv"));
    const NSURL artwork = *untitled->valueForProperty(KZMediaItemPropertyArtworkURL).asURL();
    EXPECT_EQ(artwork.scheme(), "sbx");
    EXPECT_EQ(artwork.host(), "localhost");
    EXPECT_TRUE(endsWith(artwork.absoluteString(), "/Documents/My%20Clip.mkv"));
    // rfind with position 0 can match only at the start, so a result of 0 means the ID begins with
    // this text. The rest of the ID is left open.
    EXPECT_EQ(persistentIDOf(untitled).rfind("sbx://My Clip_size300_fsfn", 0), 0u);
    const auto& tagged = imported[1];
    // Here the title comes from the file's tags, so the fallback to the file name must not have
    // been used.
    EXPECT_NE(tagged->valueForProperty(KZMediaItemPropertyTitle), Value("tagged"));
    EXPECT_GT(tagged->valueForProperty(KZMediaItemPropertyVideoWidth).integerValue(), 0);
    EXPECT_GT(tagged->valueForProperty(KZMediaItemPropertyPlaybackDuration).doubleValue(), 0);
}

// An equal date lets the importer skip the scan at launch, yet it must still start the monitor, or
// later changes would go unnoticed.
TEST_F(SandboxImporterTest, AnEqualRecordedDateStartsTheMonitorAndScansNothing) {
    writeFile("clip.mp4", 10);
    NSUserDefaults::standardUserDefaults()->setObject(Value(folderDate()), KZSandboxImporterRecordedModDateKey);
    startImporter();
    EXPECT_EQ(importer_->monitors().size(), 1u);
    EXPECT_EQ(clock_->pendingCount(), 0u);
    EXPECT_TRUE(importer_->queuedScanners().empty());

    // A later folder date is not equal: the folder is looked at again.
    importer_->recordSandboxModDate(folderDate().dateByAddingTimeInterval(-60));
    importer_->applicationWillResignActive();
    importer_->applicationDidBecomeActive();
    settle();
    EXPECT_EQ(clock_->pendingCount(), 1u);
}

TEST_F(SandboxImporterTest, ThreeWriteEventsWithinASecondGiveOneUpdateCycle) {
    startImporter();
    // The launch cycle has to be over first, or its own scanner and timer would be counted with
    // those of the events.
    runUntilIdle();
    ASSERT_TRUE(importer_->recordedSandboxModDate());
    const NSURL root = KZSandboxImporter::rootDirectoryURL();
    for (int event = 0; event < 3; ++event) {
        importer_->directoryMonitor(importer_->monitors().front(), root);
        clock_->advance(0.3);
    }
    EXPECT_EQ(importer_->queuedScanners().size(), 1u);
    EXPECT_EQ(clock_->pendingCount(), 1u);
    // The events come at 0, 0.3 and 0.6 seconds and the clock then stands at 0.9. The update is
    // due at 1.0, one second after the first event, so later events do not push it back.
    EXPECT_DOUBLE_EQ(clock_->nextDueTime(), clock_->now() - 0.9 + 1.0);
}

// Checks which waiting scanners a new one replaces and when it is itself refused. In the expected
// lists a prefix such as sbxMusic/ names the folder, and a trailing exclamation mark stands for a
// superior scanner.
TEST_F(SandboxImporterTest, QueueingRuleKeepsOneScannerPerCoveredFolder) {
    importer_ = std::make_shared<SteeredImporter>(clock_, library_);
    const NSURL root = KZSandboxImporter::rootDirectoryURL();
    auto scanner = [&](const std::string& folder, bool superior = false) {
        // The slash at the end keeps Music and Music2 apart: without it, one name would be a plain
        // prefix of the other.
        return std::make_shared<KZSandboxScanner>(folder.empty() ? root : root.URLByAppendingPathComponent(folder + "/"),
                                                  root, std::set<NSURL>{}, superior, clock_);
    };
    auto prefixes = [&] {
        std::vector<std::string> found;
        for (const auto& queued : importer_->queuedScanners())
            found.push_back(queued->rootRelativePrefix() + (queued->isSuperior() ? "!" : ""));
        return found;
    };
    // Each row queues some scanners, adds one more and states whether it is taken and what then
    // waits, in order. A scanner that replaces others goes to the back: Music takes the place of
    // Music/Live but ends up behind Video.
    const struct {
        const char* name;
        std::vector<KZSandboxScannerPtr> queued;
        KZSandboxScannerPtr added;
        bool expectQueued;
        std::vector<std::string> expected;
    } cases[] = {
        {"first", {}, scanner(""), true, {"sbx"}},
        {"root waits: another root dropped", {scanner("")}, scanner(""), false, {"sbx"}},
        {"root covers a waiting folder", {scanner("Music")}, scanner(""), true, {"sbx"}},
        {"a folder under a waiting root dropped", {scanner("")}, scanner("Music"), false, {"sbx"}},
        {"unrelated folders both wait", {scanner("Music")}, scanner("Music2"), true, {"sbxMusic/", "sbxMusic2/"}},
        {"parent replaces child", {scanner("Music/Live"), scanner("Video")}, scanner("Music"), true,
         {"sbxVideo/", "sbxMusic/"}},
        {"a superior waits: nothing else", {scanner("", true)}, scanner("Music"), false, {"sbx!"}},
        {"a superior replaces everything", {scanner("Music"), scanner("Music2")}, scanner("", true), true, {"sbx!"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Empties the queue left by the previous row, so that each row starts from its own
        // scanners alone.
        importer_->cancelAllScanners();
        for (const auto& queued : test.queued) ASSERT_TRUE(importer_->queueScanner(queued));
        EXPECT_EQ(importer_->queueScanner(test.added), test.expectQueued);
        EXPECT_EQ(prefixes(), test.expected);
    }
    // Activation takes a scanner off the queue only while it is still queued.
    importer_->cancelAllScanners();
    auto waiting = scanner("");
    ASSERT_TRUE(importer_->queueScanner(waiting));
    EXPECT_TRUE(importer_->activateScanner(waiting));
    EXPECT_EQ(importer_->activeScanner(), waiting);
    // The scanner is active now and no longer queued, so a second activation must fail.
    EXPECT_FALSE(importer_->activateScanner(waiting));
    // Cancelling has to reach the active scanner too, since this one has already left the queue.
    importer_->cancelAllScanners();
    EXPECT_TRUE(waiting->isCanceled());
    EXPECT_FALSE(importer_->activeScanner());
}

// Checks how long the importer waits before it scans again, given how long the last processing
// took.
TEST_F(SandboxImporterTest, RescanDelayFollowsReadinessProcessingTimeAndTheRecommendedScan) {
    importer_ = std::make_shared<SteeredImporter>(clock_, library_);
    writeFile("clip.mp4", 10);
    const NSURL root = KZSandboxImporter::rootDirectoryURL();
    // This scanner never builds a snapshot, so it stands for one that is not ready. The other
    // builds two, one second apart.
    auto fresh = std::make_shared<KZSandboxScanner>(root, root, std::set<NSURL>{}, false, clock_);
    auto ready = std::make_shared<KZSandboxScanner>(root, root, std::set<NSURL>{}, false, clock_);
    ASSERT_TRUE(ready->buildSnapshotWithRegularFiles(true));
    clock_->advance(1.0);
    ASSERT_TRUE(ready->buildSnapshotWithRegularFiles(true));
    // A scan is recommended at the latest 1.5 s after it started.
    ASSERT_DOUBLE_EQ(ready->recommendedNextScanTimestamp() - clock_->now(), 1.5);
    // Four times the base is the starting point, with 1.5 as the floor: 0.375 gives exactly 1.5.
    // At 0.376 the product is 1.504, but the expected delay is 1.51, just after the recommended
    // scan 1.5 seconds away. At 0.5 the product of 2.0 is later than that and stands. At 5.0 the
    // product of 20 is damped to 13.75. A scanner that is not ready gets 1.5 whatever the base.
    const struct {
        const char* name;
        KZSandboxScannerPtr scanner;
        double base, expected;
    } cases[] = {
        {"not ready", fresh, 30.0, 1.5},
        {"small", ready, 0.2, 1.5},
        {"four times at the limit", ready, 0.375, 1.5},
        {"negative counts as none", ready, -4.0, 1.5},
        {"recommended next scan", ready, 0.376, 1.51},
        {"above the recommended scan", ready, 0.5, 2.0},
        {"four times the time", ready, 1.0, 4.0},
        {"damped above 10 s", ready, 5.0, 10.0 + 10.0 * 1.5 * 0.25},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const double delay = importer_->calcRescanDelayInSecsWithScanner(*test.scanner, test.base);
        EXPECT_NEAR(delay, test.expected, 1e-9);
        // Holds for every row: however small or negative the base, a rescan never follows in less
        // than a second.
        EXPECT_GE(delay, 1.0);
    }
}

// Covers both ways an item goes: its file is deleted, or its file changes so much that it counts
// as another one.
TEST_F(SandboxImporterTest, ADeletedFileLeavesWithItsShadowFilesAndAReplacedFileSwapsItems) {
    copyFile(mediaFixturePath(MediaFixture::AVIMPEG4MP3), "movie.avi");
    writeFile("clip.mp4", 100);
    importer_ = std::make_shared<SteeredImporter>(clock_, library_);
    // The preparation is made to succeed, so that shadow files exist whose removal can be checked
    // later.
    importer_->preparation = SteeredImporter::Preparation::Succeed;
    importer_->start();
    settle();
    runUntilIdle();
    const auto imported = items();
    ASSERT_EQ(imported.size(), 2u);
    const NSURL sbs = imported[1]->assetURL();
    ASSERT_EQ(sbs.scheme(), "sbs");
    EXPECT_EQ(imported[1]->valueForProperty(KZMediaItemPropertyArtworkURL), Value(sbs));
    // The artwork URL computed from the item must equal the stored one. For the avi this goes from
    // the sbs URL to the local file and back to the sbs URL.
    EXPECT_EQ(KZSandboxImporter::artworkURLForMediaItem(*imported[1]), sbs);
    EXPECT_EQ(KZSandboxImporter::artworkURLForMediaItem(*imported[0]),
              imported[0]->valueForProperty(KZMediaItemPropertyArtworkURL).asURL() ? *imported[0]->valueForProperty(KZMediaItemPropertyArtworkURL).asURL() : NSURL());
    ASSERT_TRUE(fs::exists(sbsMp4URL(sbs).path()));
    ASSERT_TRUE(fs::exists(sbsMp3URL(sbs).path()));

    // The monitor sees both changes; the folder settles again once the new file is stable.
    fs::remove(file("movie.avi"));
    writeFile("clip.mp4", 250);
    // The folder event comes through the main run loop and not through the clock, so the loop is
    // pumped until the importer has scheduled an update; only then is there something to run.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return clock_->pendingCount() > 0; }));
    runUntilIdle();
    EXPECT_FALSE(fs::exists(sbsMp4URL(sbs).path()));
    EXPECT_FALSE(fs::exists(sbsMp3URL(sbs).path()));
    const auto after = items();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]->valueForProperty(KZMediaItemPropertyAssetFileSize), Value(250));
    // The size is part of the persistent ID, so growing from 100 to 250 bytes makes a new item and
    // the old one is removed.
    EXPECT_NE(persistentIDOf(after[0]), persistentIDOf(imported[0]));
    EXPECT_EQ(importer_->recordedSandboxModDate(), folderDate());
}

// A file whose preparation fails must still show up in the library, with its sbs URL but without
// half-made shadow files.
TEST_F(SandboxImporterTest, AFailedPreparationStillImportsWithTheShadowURL) {
    copyFile(mediaFixturePath(MediaFixture::AVIMPEG4MP3), "movie.avi");
    startImporter();
    runUntilIdle();
    const auto imported = items();
    ASSERT_EQ(imported.size(), 1u);
    const NSURL assetURL = imported[0]->assetURL();
    EXPECT_EQ(assetURL.scheme(), "sbs");
    // equivalent compares the files themselves, so two spellings of the same path, for example
    // through a linked folder, still match.
    EXPECT_TRUE(fs::equivalent(sbsLocalURL(assetURL).path(), file("movie.avi")));
    EXPECT_FALSE(fs::exists(sbsMp4URL(assetURL).path()));
    EXPECT_FALSE(fs::exists(sbsMp3URL(assetURL).path()));
    // The preparator has to leave the importer's list after a failure as well as after a success.
    EXPECT_EQ(importer_->playbackPreparatorCount(), 0u);
}

// Runs the real preparator from end to end, where the other tests steer its outcome.
TEST_F(SandboxImporterTest, TheRealPreparationLeavesTheShadowFiles) {
    copyFile(mediaFixturePath(MediaFixture::AVIMPEG4MP3), "movie.avi");
    // The preparation the importer's task joins, without its waits for a growing source.
    const auto preparator = KZPlaybackPreparator::playbackPreparatorWithSourceURL(sbsURL(NSURL::fileURLWithPath(file("movie.avi"))));
    // Must be set before the importer starts, because the task picks up this same preparator by
    // its source URL.
    preparator->setSleeper([](double) {});
    importer_ = std::make_shared<SteeredImporter>(clock_, library_);
    importer_->preparation = SteeredImporter::Preparation::Real;
    importer_->start();
    settle();
    runUntilIdle();
    const auto imported = items();
    ASSERT_EQ(imported.size(), 1u);
    const NSURL assetURL = imported[0]->assetURL();
    EXPECT_EQ(assetURL.scheme(), "sbs");
    // Shows that the importer used the preparator obtained above; with a different URL the state
    // checked next would say nothing about the import.
    EXPECT_EQ(assetURL, preparator->sourceURL());
    EXPECT_EQ(preparator->state(), KZPlaybackPreparatorStateDone);
    EXPECT_TRUE(fs::exists(sbsMp4URL(assetURL).path()));
    // The preparator is registered outside the fixture, so it is taken out by hand to keep it from
    // later tests.
    KZPlaybackPreparator::unregisterPlaybackPreparator(preparator);
}

// The app goes inactive while the first of two files is being prepared. Everything in progress
// must be dropped, and the next activation must import both files, each once.
TEST_F(SandboxImporterTest, ResigningActiveMidCycleCancelsAndActivationStartsOver) {
    copyFile(mediaFixturePath(MediaFixture::AVIMPEG4MP3), "a.avi");
    copyFile(mediaFixturePath(MediaFixture::AVIMPEG4MP3), "b.avi");
    importer_ = std::make_shared<SteeredImporter>(clock_, library_);
    importer_->start();
    settle();
    KZPlaybackPreparatorPtr running;
    bool resigned = false;
    importer_->onPreparation = [&](const NSURL& url) {
        // The hook runs for each preparation, but only the first one is to interrupt the cycle;
        // the later ones belong to the second attempt.
        if (running) return;
        running = KZPlaybackPreparator::playbackPreparatorWithSourceURL(url);
        importer_->addPlaybackPreparator(running);
        auto done = DispatchSemaphore::create();
        // The state change is sent to the main queue and waited for here, which keeps the
        // preparation unfinished until the importer has reacted. The wait also keeps the locals
        // captured by reference valid.
        DispatchQueue::main()->async([&, done] {
            UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Inactive);
            resigned = true;
            done->signal();
        });
        ASSERT_TRUE(done->wait(std::chrono::seconds(10)));
    };
    // Forty steps of half a second allow 20 seconds on the clock, so a cycle that never reaches a
    // preparation fails the test instead of hanging it.
    for (int steps = 0; !resigned && steps < 40; ++steps) clock_->advance(0.5);
    ASSERT_TRUE(resigned);
    // After resigning, nothing may be left that could start work again: no monitors, scanners,
    // preparators or timers, and a suspended queue.
    EXPECT_FALSE(importer_->allowedToRun());
    EXPECT_TRUE(importer_->importerQueueSuspended());
    EXPECT_TRUE(importer_->monitors().empty());
    EXPECT_TRUE(importer_->queuedScanners().empty());
    EXPECT_FALSE(importer_->activeScanner());
    EXPECT_EQ(importer_->playbackPreparatorCount(), 0u);
    // Cancelled before it started, it finished at once.
    EXPECT_EQ(running->state(), KZPlaybackPreparatorStateFailed);
    KZPlaybackPreparator::unregisterPlaybackPreparator(running);
    EXPECT_EQ(clock_->pendingCount(), 0u);

    UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
    EXPECT_FALSE(importer_->importerQueueSuspended());
    settle();
    EXPECT_EQ(importer_->monitors().size(), 1u);
    runUntilIdle();
    EXPECT_EQ(itemFileNames(), (std::vector<std::string>{"a.avi", "b.avi"}));
}

// The importer is a local here and not the fixture's, so that resetting it drops the last strong
// reference held by the test.
TEST_F(SandboxImporterTest, AnUpdateWaitingOnTheClockDoesNotKeepItsScannerPastTheImporter) {
    auto importer = std::make_shared<SteeredImporter>(clock_, library_);
    importer->queueLibraryUpdateWithDirectoryURL(NSURL::fileURLWithPathIsDirectory(documents_, true), 5.0);
    ASSERT_EQ(importer->queuedScanners().size(), 1u);
    // Weak references watch the scanner and the clock without keeping them alive; a strong one
    // here would hide the very thing being tested.
    std::weak_ptr<KZSandboxScanner> scanner = importer->queuedScanners().front();
    std::weak_ptr<KZImporterClock> clock = clock_;
    importer.reset();
    EXPECT_TRUE(scanner.expired());
    // The clock's waiting block no longer makes a cycle with the scanner that holds the clock.
    EXPECT_EQ(clock_->pendingCount(), 1u);
    clock_.reset();
    EXPECT_TRUE(clock.expired());
}

// The host and the escapes must come through unchanged: server stays, %20 and %3F are not decoded,
// and a URL without a host gets localhost. A null URL gives a null URL back.
TEST(KZSandboxArtworkURLTest, FileURLsBecomeSbxURLsOrTheirShadowURL) {
    const NSURL documents = sandboxDocumentsDirectoryURL();
    const NSURL inDocuments = documents.URLByAppendingPathComponent("my clip?.avi");
    const struct {
        NSURL url;
        bool shadow;
        NSURL expected;
    } cases[] = {
        {NSURL::URLWithString("file:///media/a%20b/c.mp4"), false, NSURL::URLWithString("sbx://localhost/media/a%20b/c.mp4")},
        {NSURL::URLWithString("file://server/x/q%3F.mp4"), false, NSURL::URLWithString("sbx://server/x/q%3F.mp4")},
        {inDocuments, true, sbsURL(inDocuments)},
        {NSURL(), false, NSURL()},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.url.absoluteString());
        EXPECT_EQ(KZArtworkURLForMediaFileURL(test.url, test.shadow), test.expected);
    }
}

// The importer is built but not started, so no scan interferes and the effect of the one call can
// be seen alone.
TEST_F(SandboxImporterTest, PreparingADeletionClearsTheAssetURLAndRemovesOnlyShadowFiles) {
    importer_ = std::make_shared<SteeredImporter>(clock_, library_);
    writeFile("movie.avi", 10);
    writeFile("clip.mp4", 10);
    const NSURL sbs = sbsURL(NSURL::fileURLWithPath(file("movie.avi")));
    // The stream is a temporary, so each file is written and closed by the end of the statement,
    // before the checks below look for it.
    for (const NSURL& shadow : {sbsMp4URL(sbs), sbsMp3URL(sbs)}) std::ofstream(shadow.path()) << "prepared";
    const struct {
        NSURL assetURL;
        std::vector<std::string> gone, kept;
    } cases[] = {
        {sbs, {sbsMp4URL(sbs).path(), sbsMp3URL(sbs).path()}, {file("movie.avi")}},
        {NSURL::fileURLWithPath(file("clip.mp4")), {}, {file("clip.mp4")}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.assetURL.absoluteString());
        auto item = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyAssetURL, Value(test.assetURL)}});
        importer_->prepareForDeletionOfMediaItem(item);
        EXPECT_FALSE(item->assetURL());
        for (const auto& path : test.gone) EXPECT_FALSE(fs::exists(path)) << path;
        for (const auto& path : test.kept) EXPECT_TRUE(fs::exists(path)) << path;
    }
}

// A folder event during an import must lead to a new scanner, because the running one has already
// taken its snapshot and cannot know of the change.
TEST_F(SandboxImporterTest, AWriteDuringACycleQueuesAFreshScannerThatReplacesTheRescan) {
    copyFile(mediaFixturePath(MediaFixture::AVIMPEG4MP3), "movie.avi");
    importer_ = std::make_shared<SteeredImporter>(clock_, library_);
    KZSandboxScannerPtr running;
    importer_->onPreparation = [&](const NSURL&) {
        if (running) return;
        running = importer_->activeScanner();
        // Reports the event from inside the preparation, which is the one moment when the cycle is
        // certain to be running.
        importer_->directoryMonitor(importer_->monitors().front(), KZSandboxImporter::rootDirectoryURL());
    };
    importer_->start();
    settle();
    for (int steps = 0; !running && steps < 40; ++steps) step(0.5);
    ASSERT_TRUE(running);
    const auto queued = importer_->queuedScanners();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_NE(queued[0], running);
    EXPECT_EQ(queued[0]->numCompletedRegularFileScans(), 0u);
    // One timer, due a second after the event: the ordinary rescan of the running cycle must not
    // be waiting beside it.
    EXPECT_EQ(clock_->pendingCount(), 1u);
    EXPECT_DOUBLE_EQ(clock_->nextDueTime(), clock_->now() + 1.0);
    runUntilIdle();
    EXPECT_EQ(itemFileNames(), std::vector<std::string>{"movie.avi"});
}

// A file a link in the document folder leads to, replaced in its own folder while the importer runs (a new
// file moved over it, or the file rewritten), is taken up anew: the folder that holds it is watched too.
TEST_F(SandboxImporterTest, ALinkedFileReplacedInItsOwnFolderIsTakenUpAnew) {
    // The target's folder lies outside the document folder, so a change there does not touch the
    // document folder itself.
    const fs::path elsewhere = fs::path(home_.path()) / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path target = elsewhere / "real.mp4";
    std::ofstream(target, std::ios::binary) << std::string(100, 'x');
    fs::create_symlink(target, file("linked.mp4"));
    startImporter();
    runUntilIdle();
    ASSERT_EQ(items().size(), 1u);
    EXPECT_EQ(items()[0]->valueForProperty(KZMediaItemPropertyAssetFileSize), Value(100));
    // One monitor for the document folder and one for the folder that holds the link's target.
    EXPECT_EQ(importer_->monitors().size(), 2u);

    struct Replacement {
        const char* name;
        std::size_t bytes;
        bool moved;
    };
    // Moving puts a new file in the old one's place, while rewriting keeps the file and changes
    // its content. The sizes 100, 250 and 400 differ, so each check shows which version was
    // imported.
    for (const Replacement& replacement : {Replacement{"moved over", 250, true}, Replacement{"rewritten", 400, false}}) {
        SCOPED_TRACE(replacement.name);
        const fs::path written = replacement.moved ? elsewhere / "new.tmp" : target;
        std::ofstream(written, std::ios::binary | std::ios::trunc) << std::string(replacement.bytes, 'y');
        if (replacement.moved) fs::rename(written, target);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return clock_->pendingCount() > 0; }));
        runUntilIdle();
        const auto after = items();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0]->valueForProperty(KZMediaItemPropertyAssetFileSize), Value(replacement.bytes));
    }
    // A link taken away takes the watch of its target's folder with it.
    fs::remove(file("linked.mp4"));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return clock_->pendingCount() > 0; }));
    runUntilIdle();
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(importer_->monitors().size(), 1u);
}

namespace {

// Every store connection the process opens from now on refuses its commits while the switch is on, as a
// store on a full disk does.
std::atomic<bool> refuseCommits{false};
// The count is not reset between tests, so a test has to compare it with a value it took earlier.
// Both variables are atomic because commits may run on other threads than the test.
std::atomic<int> refusedCommits{0};

int refuseWhileSwitchedOn(void*) {
    if (!refuseCommits) return 0;
    ++refusedCommits;
    // A nonzero result from a commit hook makes SQLite turn the commit into a rollback, so the
    // save fails and leaves nothing behind.
    return 1;
}

// SQLite calls this for every new connection. Returning SQLITE_OK matters, since an error from
// here would make opening the connection fail.
int installCommitRefusal(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_commit_hook(db, refuseWhileSwitchedOn, nullptr);
    return SQLITE_OK;
}

class SandboxImporterStoreFailureTest : public SandboxImporterTest {
protected:
    void SetUp() override {
        // Registered before the fixture's own setup, because connections that are already open do
        // not get the hook. The cast is the form in which SQLite takes such entry points.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(installCommitRefusal));
        SandboxImporterTest::SetUp();
    }
    void TearDown() override {
        // The switch goes off first, so that saves during the teardown are not refused. The hook
        // is withdrawn last, which keeps it out of the connections of later tests.
        refuseCommits = false;
        SandboxImporterTest::TearDown();
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(installCommitRefusal));
    }
    // Steps the clock in half seconds until the condition holds (at most the given time).
    bool stepUntil(const std::function<bool()>& condition, double atMostSecs = 20) {
        for (double passed = 0; passed < atMostSecs; passed += 0.5) {
            if (condition()) return true;
            step(0.5);
        }
        // The loop checks before each step, so the effect of the last step is checked here. By
        // default that is 40 steps of half a second.
        return condition();
    }
};

}  // namespace

// An import the store cannot keep is told once, tried again on every rescan, stored once the store takes it;
// a later failure is told again.
TEST_F(SandboxImporterStoreFailureTest, AnImportTheStoreRefusesIsToldOnceAndStoredWhenTheStoreTakesIt) {
    refuseCommits = true;
    writeFile("clip.mp4", 100);
    startImporter();
    ASSERT_TRUE(stepUntil([&] { return !importer_->told().empty(); }));
    const std::string told = importer_->told().front();
    // Only the start and the end of the text are compared, because the store's own description of
    // the error stands between them.
    EXPECT_EQ(told.rfind("Library Not Updated: \"clip.mp4\" cannot be added to your library (Cannot commit the save: ", 0), 0u)
        << told;
    EXPECT_TRUE(endsWith(told, "). It will be tried again.")) << told;
    const int refused = refusedCommits;
    // Three more refused commits prove that the import was tried again, while the single message
    // shows that the person was not told each time.
    ASSERT_TRUE(stepUntil([&] { return refusedCommits >= refused + 3; }));
    settle();
    EXPECT_EQ(importer_->told().size(), 1u);
    EXPECT_TRUE(items().empty());

    // The successful save does two things: the item appears, and the importer is ready to tell of
    // the next failure. Without it the message for second.mp4 would be held back.
    refuseCommits = false;
    ASSERT_TRUE(stepUntil([&] { return itemFileNames() == std::vector<std::string>{"clip.mp4"}; }));

    refuseCommits = true;
    writeFile("second.mp4", 200);
    ASSERT_TRUE(stepUntil([&] { return importer_->told().size() == 2; }));
    EXPECT_EQ(importer_->told()[1].rfind("Library Not Updated: \"second.mp4\" cannot be added", 0), 0u) << importer_->told()[1];
    refuseCommits = false;
    ASSERT_TRUE(stepUntil([&] { return itemFileNames().size() == 2; }));
    // Lets late answers arrive before the final count, so that a surplus message would be seen.
    settle();
    EXPECT_EQ(importer_->told().size(), 2u);
}

// A removal the store cannot keep leaves the item until it can; a full disk is named as such.
TEST_F(SandboxImporterStoreFailureTest, ARemovalTheStoreRefusesIsToldAndDoneWhenTheStoreTakesIt) {
    writeFile("clip.mp4", 100);
    startImporter();
    // The item has to be stored before commits are refused, or there would be nothing to remove.
    runUntilIdle();
    ASSERT_EQ(items().size(), 1u);
    refuseCommits = true;
    fs::remove(file("clip.mp4"));
    ASSERT_TRUE(stepUntil([&] { return !importer_->told().empty(); }));
    EXPECT_EQ(importer_->told().front().rfind("Library Not Updated: Videos taken out of your Documents folder still show", 0), 0u)
        << importer_->told().front();
    // The file is gone but the item is still there, because the refused commit left the store as
    // it was.
    EXPECT_EQ(items().size(), 1u);
    refuseCommits = false;
    ASSERT_TRUE(stepUntil([&] { return items().empty(); }));
}

// Calls the answer method directly with made-up errors, so the two full-disk texts can be compared
// word for word without filling a disk.
TEST_F(SandboxImporterTest, AFullDiskIsNamedInWhatThePersonIsTold) {
    startImporter();
    // ENOSPC sits one level down, inside an error of another domain, so the test passes only if
    // underlying errors are followed.
    const auto full = NSError::errorWithDomain(
        "MirovoCoreDataErrorDomain", 5, {{NSUnderlyingErrorKey, Value(NSError::errorWithDomain(NSPOSIXErrorDomain, ENOSPC))}});
    importer_->importerQueue()->sync([&] {
        importer_->libraryDidStoreChange(full, "clip.mp4");
        // The success between the two failures clears the flag; without it the second failure
        // would be silent and only one text recorded. The empty name in the last call selects the
        // removal text.
        importer_->libraryDidStoreChange(nullptr, "clip.mp4");
        importer_->libraryDidStoreChange(full, "");
    });
    EXPECT_EQ(importer_->told(), (std::vector<std::string>{
                                     "Not Enough Space: \"clip.mp4\" cannot be added to your library: the disk is full. It "
                                     "will be added as soon as some space is freed.",
                                     "Not Enough Space: Videos taken out of your Documents folder still show in your "
                                     "library: the disk is full. They will go as soon as some space is freed."}));
}
