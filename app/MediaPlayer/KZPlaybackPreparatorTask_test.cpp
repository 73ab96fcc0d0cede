#include "app/MediaPlayer/KZPlaybackPreparatorTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/MediaPlayer/KZPlaybackPreparatorTestSupport.h"

namespace {

using namespace kz_preparator_test;
using kz_avi_test::readFile;

// Runs the task on a thread of its own (its wait for the finish needs the main queue) and pumps the main run loop
// until it answers.
bool runOnOtherThread(KZPlaybackPreparatorTask& task, double timeout) {
    std::atomic<bool> done{false};
    bool result = false;
    std::thread runner([&] {
        result = task.runWithProgressCheckTimeout(timeout);
        done = true;
    });
    const bool answered = runMainRunLoopUntil([&] { return done.load(); }, std::chrono::seconds(30));
    runner.join();
    EXPECT_TRUE(answered);
    return result;
}

// The fixture without an announced frame count and without its closing index, as while it is still being
// written: its import waits five times before it starts.
NSURL slowSource(const std::string& name) {
    const Bytes complete = readFile(sourceAVI());
    return documentWithBytes(name, complete, findTag(complete, "idx1"));
}

TEST(KZPlaybackPreparatorTaskTest, RunEndsDoneWhenThePreparationSucceeds) {
    inOwnProcess("task-done", [] {
        KZPlaybackPreparatorTask task(slowSource("task.avi"));
        TestSleeper sleeper;
        task.preparator()->setSleeper(sleeper.function());
        EXPECT_TRUE(runOnOtherThread(task, 10));
        EXPECT_EQ(task.preparator()->state(), KZPlaybackPreparatorStateDone);

        // The files are there now: a later task finishes at once.
        KZPlaybackPreparatorTask again(task.preparator()->sourceURL());
        EXPECT_NE(again.preparator(), task.preparator());
        EXPECT_TRUE(again.runWithDefaultProgressCheckTimeout());
    });
}

TEST(KZPlaybackPreparatorTaskTest, StalledPreparationIsCancelled) {
    inOwnProcess("task-stalled", [] {
        KZPlaybackPreparatorTask task(slowSource("stalled.avi"));
        const auto preparator = task.preparator();
        TestSleeper sleeper;
        sleeper.setBlocking(true);
        preparator->setSleeper(sleeper.function());
        NotificationLog log(preparator);
        EXPECT_FALSE(task.runWithProgressCheckTimeout(0.05));
        EXPECT_EQ(preparator->state(), KZPlaybackPreparatorStateCancelled);
        sleeper.setBlocking(false);
        ASSERT_TRUE(log.waitForFinish());
        expectCancelled(preparator);
    });
}

TEST(KZPlaybackPreparatorTaskTest, TaskWaitsForAnotherClientsPreparationInsteadOfCancellingIt) {
    inOwnProcess("task-join", [] {
        const NSURL url = slowSource("shared.avi");
        const auto preparator = KZPlaybackPreparator::playbackPreparatorWithSourceURL(url);
        TestSleeper sleeper;
        sleeper.setBlocking(true);
        preparator->setSleeper(sleeper.function());
        ASSERT_TRUE(preparator->start());
        ASSERT_TRUE(sleeper.waitForCalls(1));

        // While the other client's preparation makes no progress, a task gives up without cancelling it.
        KZPlaybackPreparatorTask impatient(url);
        ASSERT_EQ(impatient.preparator(), preparator);
        EXPECT_FALSE(impatient.runWithProgressCheckTimeout(0.05));
        EXPECT_EQ(preparator->state(), KZPlaybackPreparatorStateRunning);

        KZPlaybackPreparatorTask patient(url);
        sleeper.setBlocking(false);
        EXPECT_TRUE(runOnOtherThread(patient, 10));
        EXPECT_EQ(preparator->state(), KZPlaybackPreparatorStateDone);
        EXPECT_FALSE(preparator->error());
    });
}

}  // namespace
