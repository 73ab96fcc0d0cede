/*
 * Runs playback preparators on copies of a fixture AVI and checks what they leave behind: state,
 * error, progress, the prepared video and audio, the waits asked for and the notifications posted.
 * Each test body goes through inOwnProcess under a name of its own and fetches its preparator by
 * source URL. Where a test watches waits or notifications, the TestSleeper and NotificationLog are
 * in place before start() or cancel(), so that nothing is missed. The sleeper records each wait,
 * and its action is the hook through which a test changes the source file or the preparator in the
 * middle of a run. log.waitForFinish() then separates the run from the checks.
 */
#include "app/MediaPlayer/KZPlaybackPreparator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "app/MediaPlayer/KZAVIReader.h"
#include "app/MediaPlayer/KZPlaybackPreparatorTestSupport.h"
#include "platform/foundation/ns_path_utilities.h"

namespace {

using namespace kz_preparator_test;
using kz_avi_test::readFile;
using kz_avi_test::writeFile;

constexpr std::uint32_t kFrames = 11;  // the fixture's index entries, an empty slot included

// Joins the fixture's audio packets in the order referencePackets gives them, with nothing between
// them. The prepared audio file has to equal this byte for byte.
Bytes referenceAudio() {
    Bytes audio;
    for (const auto& packet : kz_avi_test::referencePackets(sourceAVI(), AVMEDIA_TYPE_AUDIO)) {
        audio.insert(audio.end(), packet.data.begin(), packet.data.end());
    }
    return audio;
}

// The full check of a successful end. The audio is compared with the fixture and not with the
// preparator's own source file, so this holds only for sources that carry the fixture's complete
// audio.
void expectPrepared(const KZPlaybackPreparatorPtr& preparator) {
    EXPECT_EQ(preparator->state(), KZPlaybackPreparatorStateDone);
    EXPECT_FALSE(preparator->error()) << errorText(preparator);
    EXPECT_FLOAT_EQ(preparator->progressValue(), 1.0f);
    EXPECT_TRUE(KZPlaybackPreparator::validatePreparedVideoFilePath(preparator->preparedVideoURL().path(),
                                                                    preparator->sourceLocalURL().path(), false, false));
    EXPECT_EQ(readFile(preparator->preparedAudioURL().path()), referenceAudio());
}

// Makes both prepared files of the preparator from its source, as an earlier preparation would have.
void prepareDirectly(const KZPlaybackPreparatorPtr& preparator) {
    // A failing ASSERT returns from this helper alone: the failure is recorded, but the calling
    // test goes on with whatever files were made.
    KZGPACImportContext import;
    ASSERT_EQ(KZPlaybackPreparator::transmuxAVIVideoToMP4DrefWithSourceURL(preparator->sourceLocalURL(),
                                                                           preparator->preparedVideoURL(), &import),
              0);
    KZGPACExportContext audio;
    ASSERT_EQ(KZPlaybackPreparator::transmuxAVIAudioWithSourceURL(preparator->sourceLocalURL(),
                                                                  preparator->preparedAudioURL(), &audio),
              0);
}

// Grows the source from inside the sleeper's waits, so the preparator meets every stage of a
// download in a fixed order and without real time passing.
TEST(KZPlaybackPreparatorTest, FileStillDownloadingIsPreparedOnceHeaderAndIndexAreComplete) {
    inOwnProcess("growing", [] {
        // The fixture itself announces 0 frames, as the next test asserts. Writing a count in
        // gives the preparator a number to measure the growing index against.
        const Bytes complete = withAnnouncedFrameCount(readFile(sourceAVI()), kFrames);
        // The whole file is opened under another name only to learn where its frames end; the
        // document under test begins at 100 bytes and has no index to read yet.
        const std::string completePath = NSHomeDirectory() + "/complete.avi";
        writeFile(completePath, complete, complete.size());
        const auto avi = KZ_AVI_open_input_file(completePath);
        ASSERT_TRUE(avi);
        ASSERT_EQ(avi->totalFramesCount, kFrames);
        // What the file holds after each wait: the header is still cut twice, then frames arrive.
        const auto endOfFrame = [&](std::size_t i) { return avi->videoIndex[i].position + avi->videoIndex[i].size; };
        // stages[0] is the length at creation and stages[n] the length after wait n. So checks one
        // and two see 100 bytes, check three ends after videoIndex[4], check four after
        // videoIndex[8], and check five, after the fourth wait, sees the whole file.
        const std::vector<std::size_t> stages = {100, 100, endOfFrame(4), endOfFrame(8), complete.size()};

        const NSURL url = documentWithBytes("Downloads/growing.avi", complete, stages[0]);
        const auto preparator = KZPlaybackPreparator::playbackPreparatorWithSourceURL(url);
        TestSleeper sleeper;
        sleeper.action = [&](std::size_t call, double) {
            // Calls count from 1. A fifth wait would find no stage, and the bound then leaves the
            // file as it is; the count of waits below would report it.
            if (call < stages.size()) writeFile(preparator->sourceLocalURL().path(), complete, stages[call]);
        };
        // Has to come before start(), since the waits may begin as soon as the preparation is
        // dispatched.
        preparator->setSleeper(sleeper.function());
        NotificationLog log(preparator);
        ASSERT_TRUE(preparator->start());
        ASSERT_TRUE(log.waitForFinish());

        // Two unreadable headers, then two index checks short of the announced count.
        EXPECT_EQ(sleeper.calls(), std::vector<double>(4, 3.0));
        expectPrepared(preparator);
        EXPECT_EQ(log.finishes, 1);
        ASSERT_FALSE(log.progress.empty());
        // is_sorted accepts equal neighbours, so this asks that progress never falls, not that
        // each post is higher than the last.
        EXPECT_TRUE(std::is_sorted(log.progress.begin(), log.progress.end()));
        EXPECT_EQ(log.progress.back(), 1.0f);
        // Asking for the same URL again gives another object once the preparation has ended. The
        // old one is still held here, so a new object cannot turn up at the same address and pass
        // for it.
        EXPECT_NE(KZPlaybackPreparator::playbackPreparatorWithSourceURL(url), preparator) << "left the registry";
    });
}

// Without an announced count the closing index is what shows a file to be complete. The number of
// waits tells the three cases apart, and each of them has to end prepared.
TEST(KZPlaybackPreparatorTest, WithoutAnnouncedFrameCountOnlyAFileWithoutItsClosingIndexWaits) {
    // The values are used as indexes into lengths[] below, so both lists must keep the same order.
    enum Length { Whole, BeforeTheFrames, BeforeTheClosingIndex };
    struct {
        const char* name;
        Length length;
        bool madeWhole;  // at the first wait
        std::size_t sleeps;
    } const cases[] = {
        // Written to its end, closing index and all: nothing to wait for.
        {"complete", Whole, false, 0},
        // No frame yet: nothing announced and nothing indexed is no complete index. The file is whole, with
        // its closing index, by the second check.
        {"no-frames-yet", BeforeTheFrames, true, 1},
        // Every frame but no closing index, as while it is still being written: five unchanged checks.
        {"no-closing-index", BeforeTheClosingIndex, false, 5},
    };
    inOwnProcess("unannounced", [&] {
        for (const auto& c : cases) {
            const Bytes complete = readFile(sourceAVI());
            const auto avi = KZ_AVI_open_input_file(sourceAVI());
            ASSERT_TRUE(avi);
            ASSERT_EQ(avi->totalFramesCount, 0u);
            // A frame's position points behind its 8-byte chunk header, four bytes of tag and four
            // of size, so position - 8 cuts the file right before the first frame's chunk. Cutting
            // at "idx1", the tag of an AVI's closing index, keeps the frames and loses only the
            // index.
            const std::size_t lengths[] = {complete.size(), static_cast<std::size_t>(avi->videoIndex[0].position - 8),
                                           findTag(complete, "idx1")};
            const auto preparator = KZPlaybackPreparator::playbackPreparatorWithSourceURL(
                documentWithBytes(std::string(c.name) + "/plain.avi", complete, lengths[c.length]));
            TestSleeper sleeper;
            sleeper.action = [&](std::size_t call, double) {
                if (c.madeWhole && call == 1) writeFile(preparator->sourceLocalURL().path(), complete, complete.size());
            };
            preparator->setSleeper(sleeper.function());
            NotificationLog log(preparator);
            ASSERT_TRUE(preparator->start());
            ASSERT_TRUE(log.waitForFinish());
            // The vector's length is the number of waits, each of 3 seconds; a case with no sleeps
            // therefore compares with an empty vector.
            EXPECT_EQ(sleeper.calls(), std::vector<double>(c.sleeps, 3.0)) << c.name;
            // This includes the file that never gets its closing index: after the fifth wait it is
            // prepared as it stands, and its audio is still complete because only the index was
            // cut off.
            expectPrepared(preparator);
        }
    });
}

// Both cases hit the same unreadable header, but at different steps. With no prepared video the
// import meets it; with a valid one the import has nothing to do and the audio extraction meets
// it, which the two error texts show.
TEST(KZPlaybackPreparatorTest, HeaderNeverReadableFailsAfterFiveAttempts) {
    struct {
        const char* name;
        bool videoPrepared;
        const char* error;
    } const cases[] = {
        {"video", false, "Video import could not read AVI header (possible file download): cut.avi"},
        {"audio", true, "Audio extraction could not read AVI header (possible file download)"},
    };
    inOwnProcess("unreadable", [&] {
        for (const auto& c : cases) {
            const Bytes complete = readFile(sourceAVI());
            const NSURL url = documentWithBytes(std::string(c.name) + "/cut.avi", complete, 100);
            const auto preparator = KZPlaybackPreparator::playbackPreparatorWithSourceURL(url);
            // The import needs a readable source, so the file is made whole for it first. The
            // movie only refers to the source, and stays acceptable after the source has been cut
            // again.
            if (c.videoPrepared) {
                // A movie made while the file was whole still refers to it.
                writeFile(preparator->sourceLocalURL().path(), complete, complete.size());
                KZGPACImportContext import;
                ASSERT_EQ(KZPlaybackPreparator::transmuxAVIVideoToMP4DrefWithSourceURL(
                              preparator->sourceLocalURL(), preparator->preparedVideoURL(), &import),
                          0);
                // Back to 100 bytes before start(), so that the audio is the only step left and
                // finds a header it cannot read.
                writeFile(preparator->sourceLocalURL().path(), complete, 100);
            }
            TestSleeper sleeper;
            preparator->setSleeper(sleeper.function());
            NotificationLog log(preparator);
            ASSERT_TRUE(preparator->start());
            ASSERT_TRUE(log.waitForFinish());
            EXPECT_EQ(sleeper.calls(), std::vector<double>(5, 3.0)) << c.name;
            EXPECT_EQ(preparator->state(), KZPlaybackPreparatorStateFailed) << c.name;
            EXPECT_EQ(errorText(preparator), c.error) << c.name;
            ASSERT_TRUE(preparator->error());
            EXPECT_EQ(preparator->error()->domain(), "com.mirovo");
            EXPECT_EQ(preparator->error()->code(), 0);
            // A failed import leaves no video file behind, while a failed audio step leaves the
            // earlier video where it was.
            EXPECT_EQ(fs::exists(preparator->preparedVideoURL().path()), c.videoPrepared) << c.name;
            EXPECT_EQ(log.finishes, 1);
        }
    });
}

// When both prepared files already validate, start() has nothing to dispatch and settles the
// outcome itself.
TEST(KZPlaybackPreparatorTest, ValidPreparedFilesFinishAtOnce) {
    inOwnProcess("valid", [] {
        const Bytes complete = readFile(sourceAVI());
        const NSURL url = documentWithBytes("Movies/ready.avi", complete, complete.size());
        const auto preparator = KZPlaybackPreparator::playbackPreparatorWithSourceURL(url);
        prepareDirectly(preparator);
        NotificationLog log(preparator);
        // False here means that no preparation was started, not that something went wrong. The
        // state is already Done when start() returns, whereas the notifications are waited for
        // further down.
        EXPECT_FALSE(preparator->start());
        EXPECT_EQ(preparator->state(), KZPlaybackPreparatorStateDone);
        EXPECT_NE(KZPlaybackPreparator::playbackPreparatorWithSourceURL(url), preparator) << "left the registry";
        ASSERT_TRUE(log.waitForFinish());
        // A single post that goes straight to 1.0, as there is no work whose progress could be
        // reported in between.
        EXPECT_EQ(log.progress, std::vector<float>{1.0f});
        EXPECT_EQ(log.finishes, 1);
        expectPrepared(preparator);
        // A finished preparator turns down another start even though its files are valid; a new
        // run needs a new object from the registry.
        EXPECT_FALSE(preparator->start()) << "single use";
    });
}

// A prepared movie that names the wrong source is handled in two ways. If the wrong path is as
// long as the right one, it is replaced inside the file; otherwise the movie is made again. The
// marker appended below tells which of the two happened.
TEST(KZPlaybackPreparatorTest, PreparedVideoReferringElsewhereIsRepairedOrMadeAgain) {
    struct {
        const char* name;
        bool sameLength;
    } const cases[] = {{"same-length", true}, {"other-length", false}};
    inOwnProcess("repair", [&] {
        for (const auto& c : cases) {
            const Bytes complete = readFile(sourceAVI());
            const NSURL url = documentWithBytes(std::string(c.name) + "/clip.avi", complete, complete.size());
            const auto preparator = KZPlaybackPreparator::playbackPreparatorWithSourceURL(url);
            const std::string source = preparator->sourceLocalURL().path();
            const std::string video = preparator->preparedVideoURL().path();
            std::string elsewhere = source;
            // Expects the searched name to occur in the home path. Changing one letter of it gives
            // a wrong path of exactly the same length, so it can take the right one's place
            // without moving other bytes of the movie.
            if (c.sameLength) {
                // The same file in an app container of another name.
                elsewhere[elsewhere.find("mirovo-home")] = 'X';
            } else {
                elsewhere = documentsPath(std::string(c.name) + "/a-longer-name.avi");
                // This file has to exist with real content, because the import below reads it as
                // its source.
                writeFile(elsewhere, complete, complete.size());
            }
            KZGPACImportContext import;
            // The same-length movie is made from the real source, since nothing was written under
            // the altered path; the wrong path is patched in afterwards. The other movie refers to
            // the wrong file from the start.
            ASSERT_EQ(KZPlaybackPreparator::transmuxAVIVideoToMP4DrefWithSourceURL(
                          NSURL::fileURLWithPath(c.sameLength ? source : elsewhere), preparator->preparedVideoURL(),
                          &import),
                      0);
            Bytes movie = readFile(video);
            TestSleeper sleeper;
            preparator->setSleeper(sleeper.function());
            if (c.sameLength) {
                // The movie holds its source's path as plain bytes, so a byte search finds it.
                // Overwriting it with a path of equal length leaves every box size and offset
                // valid.
                const auto at = std::search(movie.begin(), movie.end(), source.begin(), source.end());
                ASSERT_NE(at, movie.end());
                std::copy(elsewhere.begin(), elsewhere.end(), at);
            }
            // A trailing box marks the file, so a remade file shows.
            const Bytes marker{0, 0, 0, 12, 'f', 'r', 'e', 'e', 'm', 'a', 'r', 'k'};
            // The marker is a complete MP4 box: a big-endian size of 12, the type "free", whose
            // content readers skip, and the four bytes "mark". The movie therefore stays well
            // formed with it at the end.
            movie.insert(movie.end(), marker.begin(), marker.end());
            writeFile(video, movie, movie.size());

            NotificationLog log(preparator);
            // The audio is never made in this test, so start() has work to dispatch in both cases,
            // whatever becomes of the video.
            ASSERT_TRUE(preparator->start()) << "the audio is still missing";
            ASSERT_TRUE(log.waitForFinish());
            expectPrepared(preparator);
            const Bytes repaired = readFile(video);
            // Compares backwards from the end, which tests the last 12 bytes. The marker outlives
            // a repair in place and is gone once the movie has been written anew.
            const bool marked = std::equal(marker.rbegin(), marker.rend(), repaired.rbegin());
            EXPECT_EQ(marked, c.sameLength) << c.name;
            // In both cases the wrong path must be gone from the whole file, not just from the
            // place where it was patched in.
            EXPECT_EQ(std::search(repaired.begin(), repaired.end(), elsewhere.begin(), elsewhere.end()), repaired.end());
        }
    });
}

// Every URL here must be refused with the same error, and by start() itself.
TEST(KZPlaybackPreparatorTest, SourceOutsideDocumentsIsInvalid) {
    inOwnProcess("invalid", [] {
        // Files that exist, but outside Documents.
        const Bytes complete = readFile(sourceAVI());
        writeFile(NSHomeDirectory() + "/Outside.avi", complete, complete.size());
        const std::string inside = documentsPath("inside.avi");
        writeFile(inside, complete, complete.size());
        // In turn: a file URL, refused even though its file lies in Documents; an http URL; three
        // paths that climb out of Documents; an empty path; a name without a file. %2F decodes to
        // a slash, so Movies/..%2F..%2FOutside.avi means Movies/../../Outside.avi, which is the
        // Outside.avi written above. That file exists, so the refusal cannot come from a missing
        // file.
        const std::string urls[] = {
            NSURL::fileURLWithPath(inside).absoluteString(),
            "http://127.0.0.1/inside.avi",
            "sbs://item/..%2FOutside.avi",
            "sbs://item/Movies/../../Outside.avi",
            "sbs://item/Movies/..%2F..%2FOutside.avi",
            "sbs://item/",
            "sbs://item/missing.avi",
        };
        for (const std::string& text : urls) {
            const NSURL url = NSURL::URLWithString(text);
            ASSERT_TRUE(url) << text;
            const auto preparator = KZPlaybackPreparator::playbackPreparatorWithSourceURL(url);
            NotificationLog log(preparator);
            // The refusal is complete when start() returns: state, error and registry are checked
            // before the log is waited for. Only the finish notification may arrive later.
            EXPECT_FALSE(preparator->start()) << text;
            EXPECT_EQ(preparator->state(), KZPlaybackPreparatorStateFailed) << text;
            EXPECT_EQ(errorText(preparator), "Invalid source URL.") << text;
            EXPECT_NE(KZPlaybackPreparator::playbackPreparatorWithSourceURL(url), preparator) << text;
            ASSERT_TRUE(log.waitForFinish()) << text;
            EXPECT_TRUE(log.progress.empty()) << text;
        }
        // The climbing paths must not have produced a movie next to the outside file or under
        // Library either.
        EXPECT_FALSE(fs::exists(NSHomeDirectory() + "/Library/Outside.mp4"));
        EXPECT_FALSE(fs::exists(NSHomeDirectory() + "/Outside.mp4"));
    });
}

TEST(KZPlaybackPreparatorTest, ProgressIsPostedOnlyWhenItRisesByMoreThanFiveHundredths) {
    inOwnProcess("progress", [] {
        // Neither the file nor a started preparation is needed. The progress callbacks are called
        // directly, which gives exact control over the order of the values.
        const auto preparator =
            KZPlaybackPreparator::playbackPreparatorWithSourceURL(NSURL::URLWithString("sbs://item/progress.avi"));
        NotificationLog log(preparator);
        KZGPACExportContext audio;
        // The callbacks find their preparator through this raw pointer, so the shared pointer
        // above has to outlive both contexts.
        audio.userContext = preparator.get();
        struct {
            double audioProgress;
            float overall;
            std::size_t posted;
        } const steps[] = {
            {0.4, 0.04f, 0},  // 0.04 over nothing posted yet
            {0.6, 0.06f, 1},  // 0.06 over 0
            {1.0, 0.10f, 1},  // 0.04 over the last posted 0.06
            {0.3, 0.03f, 1},  // lower: stored, not posted
        };
        // Audio makes up one tenth of the whole, so 0.6 becomes 0.06. The steps build on each
        // other: a new value is measured against the last one posted, not the last one stored.
        for (const auto& step : steps) {
            audio.exportStatusInfo.progress = step.audioProgress;
            AVIAudio_progress_cb(&audio);
            // Notifications come through the main queue. Without draining it here, a post would be
            // counted a step too late.
            DispatchQueue::drainMainQueue();
            EXPECT_FLOAT_EQ(preparator->progressValue(), step.overall);
            EXPECT_EQ(log.progress.size(), step.posted) << step.overall;
        }
        // The video counts nine tenths.
        KZGPACImportContext video;
        video.userContext = preparator.get();
        video.importStatusInfo.progress = 0.5;
        AVIVideoToMP4Dref_progress_cb(&video);
        DispatchQueue::drainMainQueue();
        // 0.5 × 0.9 from the video plus 0.3 × 0.1 from the audio is 0.45 + 0.03. The audio's share
        // is its last, lower value, which shows that the value was kept although it was not
        // posted. At 0.42 above the last posted 0.06, this one is posted.
        EXPECT_FLOAT_EQ(preparator->progressValue(), 0.48f);
        ASSERT_EQ(log.progress.size(), 2u);
        EXPECT_FLOAT_EQ(log.progress[0], 0.06f);
        EXPECT_FLOAT_EQ(log.progress[1], 0.48f);
    });
}

// Pauses a preparation that has been dispatched but has not run yet, then ends the pause from
// inside the first wait.
TEST(KZPlaybackPreparatorTest, PauseHoldsTheImportUntilResumedOrCancelled) {
    struct {
        const char* name;
        bool cancel;
        // A wait of 1 second is the pause being held, a wait of 3 the gap between two attempts.
        // {1, 3} is thus one hold followed by one retry, and a cancelled hold is followed by no
        // further wait.
        std::vector<double> sleeps;
    } const cases[] = {
        {"resume", false, {1, 3}},  // the held check declines, the next attempt starts
        {"cancel", true, {1}},
    };
    inOwnProcess("pause", [&] {
        for (const auto& c : cases) {
            const Bytes complete = withAnnouncedFrameCount(readFile(sourceAVI()), kFrames);
            const auto preparator = KZPlaybackPreparator::playbackPreparatorWithSourceURL(
                documentWithBytes(std::string(c.name) + "/paused.avi", complete, complete.size()));
            const auto queue = DispatchQueue::create("test.preparation");
            // With the queue held, pause() is sure to fall between start() and the preparation's
            // first step. On a running queue the import might be over before the pause took
            // effect.
            queue->suspend();
            preparator->setPreparatorQueue(queue);
            TestSleeper sleeper;
            sleeper.action = [&](std::size_t call, double) {
                // Only the first wait acts. The 3-second wait after a resume must pass without
                // touching the state again.
                if (call != 1) return;
                EXPECT_EQ(preparator->state(), KZPlaybackPreparatorStatePaused);
                if (c.cancel) {
                    preparator->cancel();
                } else {
                    preparator->resume();
                }
            };
            preparator->setSleeper(sleeper.function());
            NotificationLog log(preparator);
            ASSERT_TRUE(preparator->start());
            preparator->pause();
            EXPECT_FALSE(preparator->deletePreparedFiles()) << "active while paused";
            queue->resume();
            ASSERT_TRUE(log.waitForFinish());
            EXPECT_EQ(sleeper.calls(), c.sleeps) << c.name;
            if (c.cancel) {
                expectCancelled(preparator);
                EXPECT_FALSE(fs::exists(preparator->preparedVideoURL().path()));
                EXPECT_FALSE(fs::exists(preparator->preparedAudioURL().path())) << "the audio step is skipped";
            } else {
                expectPrepared(preparator);
                // The same call was refused while the preparation was paused. Once it has ended,
                // the call succeeds and takes both files with it.
                EXPECT_TRUE(preparator->deletePreparedFiles());
                EXPECT_FALSE(fs::exists(preparator->preparedVideoURL().path()));
                EXPECT_FALSE(fs::exists(preparator->preparedAudioURL().path()));
            }
            EXPECT_EQ(log.finishes, 1);
        }
    });
}

TEST(KZPlaybackPreparatorTest, CancelledBeforeStartFinishesAtOnce) {
    inOwnProcess("cancel-first", [] {
        const Bytes complete = readFile(sourceAVI());
        const NSURL url = documentWithBytes("early.avi", complete, complete.size());
        const auto preparator = KZPlaybackPreparator::playbackPreparatorWithSourceURL(url);
        NotificationLog log(preparator);
        // Nothing has been dispatched yet, so cancel() itself has to settle the outcome: state,
        // error and registry are right on return, and the finish is still posted once.
        preparator->cancel();
        expectCancelled(preparator);
        EXPECT_NE(KZPlaybackPreparator::playbackPreparatorWithSourceURL(url), preparator) << "left the registry";
        EXPECT_FALSE(preparator->start());
        ASSERT_TRUE(log.waitForFinish());
        EXPECT_EQ(log.finishes, 1);
        EXPECT_TRUE(log.progress.empty());
        // Cancelling an ended preparator once more must leave the cancelled outcome as it is.
        preparator->cancel();
        expectCancelled(preparator);
    });
}

// Lets two threads call start() on the same preparator, fifty times over, and expects exactly one
// of them to win each time.
TEST(KZPlaybackPreparatorTest, ConcurrentStartsDispatchOnePreparation) {
    inOwnProcess("concurrent-start", [] {
        const Bytes complete = readFile(sourceAVI());
        const NSURL file = documentWithBytes("raced.avi", complete, complete.size());
        const auto queue = DispatchQueue::create("test.preparation");
        // Holding the queue keeps the winner's preparation from running during the race. The
        // losing start() can then be refused only because another start came first, not because
        // the work is already finished.
        queue->suspend();
        std::vector<KZPlaybackPreparatorPtr> preparators;
        for (int round = 0; round < 50; ++round) {
            // One preparator per URL; the query keeps the file the same.
            auto preparator = KZPlaybackPreparator::playbackPreparatorWithSourceURL(
                NSURL::URLWithString(file.absoluteString() + "?round=" + std::to_string(round)));
            preparator->setPreparatorQueue(queue);
            // The latch lets neither thread go before both have arrived, so the two start() calls
            // are likely to overlap; the many rounds raise the chance of hitting a bad
            // interleaving.
            std::latch ready(2);
            std::atomic<int> started{0};
            auto race = [&] {
                ready.arrive_and_wait();
                if (preparator->start()) ++started;
            };
            std::thread first(race);
            std::thread second(race);
            first.join();
            second.join();
            EXPECT_EQ(started.load(), 1) << "round " << round;
            // Cancels while the dispatched preparation is still held in the queue. After the queue
            // resumes, the cancelled outcome has to survive that work being run.
            preparator->cancel();
            // Keeps the preparator beyond its round, as its final state is checked only after the
            // queue has been resumed.
            preparators.push_back(preparator);
        }
        queue->resume();
        // Polls the states while the main run loop turns, for at most 30 seconds. A cancelled
        // preparator also counts as Failed, so expectCancelled has to look at each one afterwards.
        ASSERT_TRUE(runMainRunLoopUntil(
            [&] {
                return std::all_of(preparators.begin(), preparators.end(),
                                   [](const auto& p) { return p->state() == KZPlaybackPreparatorStateFailed; });
            },
            std::chrono::seconds(30)));
        for (const auto& preparator : preparators) expectCancelled(preparator);
    });
}

}  // namespace
