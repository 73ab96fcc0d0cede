/*
 * Checks the monitor against real changes in a temporary folder: that events arrive on the right
 * queue with the right URL, that a folder which does not exist is refused, and that no call comes
 * after stopping or after either object is gone. Arrival is awaited through a semaphore. Silence
 * is judged with a second monitor on the same folder and queue, which proves that the change was
 * noticed without relying on a fixed delay.
 */
#include "app/AssetLibrary/KZDirectoryMonitor.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <vector>
#include <fstream>
#include <mutex>
#include <string>

#include "platform/dispatch/semaphore.h"

namespace fs = std::filesystem;

namespace {

// Records events under a mutex, as they arrive on the event queue while the test thread reads
// them. onQueue stays true only if each call came on the monitor's event queue.
struct RecordingDelegate : KZDirectoryMonitorDelegate {
    void directoryMonitor(const std::shared_ptr<KZDirectoryMonitor>& monitor, const NSURL& url) override {
        {
            std::lock_guard lock(mutex);
            ++events;
            lastURL = url;
            onQueue = onQueue && monitor->eventQueue()->isCurrent();
        }
        // Signalled after the fields are written and the lock is released, so a woken test finds
        // the event recorded and the mutex free.
        got->signal();
    }
    int eventCount() {
        std::lock_guard lock(mutex);
        return events;
    }
    std::mutex mutex;
    int events = 0;
    NSURL lastURL;
    bool onQueue = true;
    DispatchSemaphorePtr got = DispatchSemaphore::create();
};

class KZDirectoryMonitorTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() replaces the X characters in place, so it needs a writable string and not a
        // literal.
        std::string pattern = (fs::temp_directory_path() / "directory-monitor-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        url_ = NSURL::fileURLWithPathIsDirectory(folder_, true);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // One call may cause more than one event, for the new entry and for the write.
    void touch(const std::string& name) { std::ofstream(folder_ + "/" + name) << "x"; }
    // A second monitor on the folder: once it saw a change and the queue ran dry, every monitor
    // that was going to report the change has done so.
    void waitForWitness(const std::function<void()>& change) {
        auto witness = std::make_shared<RecordingDelegate>();
        auto monitor = std::make_shared<KZDirectoryMonitor>(url_, queue_, witness);
        ASSERT_TRUE(monitor->startMonitoring());
        change();
        ASSERT_TRUE(witness->got->wait(std::chrono::seconds(10)));
        // An empty block run synchronously waits behind callbacks already on the queue, including
        // those of the monitor under test.
        queue_->sync([] {});
    }

    std::string folder_;
    NSURL url_;
    DispatchQueuePtr queue_ = DispatchQueue::create("directory-monitor-test");
};

TEST_F(KZDirectoryMonitorTest, WriteEventsReachTheDelegateOnTheEventQueueWithTheFolder) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto monitor = std::make_shared<KZDirectoryMonitor>(url_, queue_, delegate);
    EXPECT_FALSE(monitor->isMonitoring());
    ASSERT_TRUE(monitor->startMonitoring());
    // Starting again is accepted and keeps the source already running.
    ASSERT_TRUE(monitor->startMonitoring());
    touch("clip.mp4");
    ASSERT_TRUE(delegate->got->wait(std::chrono::seconds(10)));
    // Further events from the same change may still come in, so the fields are read under the
    // delegate's lock.
    std::lock_guard lock(delegate->mutex);
    EXPECT_EQ(delegate->lastURL, url_);
    EXPECT_TRUE(delegate->onQueue);
}

TEST_F(KZDirectoryMonitorTest, AFolderThatCannotBeWatchedDoesNotStart) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto monitor = std::make_shared<KZDirectoryMonitor>(NSURL::fileURLWithPathIsDirectory(folder_ + "/missing", true),
                                                        queue_, delegate);
    EXPECT_FALSE(monitor->startMonitoring());
    EXPECT_FALSE(monitor->isMonitoring());
}

TEST_F(KZDirectoryMonitorTest, SilentAfterStopOnceTheDelegateIsGoneOrWhenDestroyed) {
    // Counts calls that reach any delegate made here; it outlives the delegates.
    struct CountingDelegate : KZDirectoryMonitorDelegate {
        explicit CountingDelegate(std::shared_ptr<std::atomic<int>> calls) : calls(std::move(calls)) {}
        void directoryMonitor(const std::shared_ptr<KZDirectoryMonitor>&, const NSURL&) override { ++*calls; }
        std::shared_ptr<std::atomic<int>> calls;
    };
    using Silence = std::function<void(KZDirectoryMonitorPtr&, std::shared_ptr<CountingDelegate>&)>;
    // Each case removes a different link in the chain: the source, the delegate or the monitor.
    // Resetting the test's pointer is enough to destroy the object, as nothing else holds a strong
    // reference to it.
    const std::vector<std::pair<const char*, Silence>> cases = {
        {"stopped", [](auto& monitor, auto&) {
             monitor->stopMonitoring();
             EXPECT_FALSE(monitor->isMonitoring());
         }},
        {"delegate gone", [](auto&, auto& delegate) { delegate.reset(); }},
        {"monitor destroyed", [](auto& monitor, auto&) { monitor.reset(); }},
    };
    for (const auto& [name, silence] : cases) {
        SCOPED_TRACE(name);
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto delegate = std::make_shared<CountingDelegate>(calls);
        auto monitor = std::make_shared<KZDirectoryMonitor>(url_, queue_, delegate);
        ASSERT_TRUE(monitor->startMonitoring());
        silence(monitor, delegate);
        // The name is copied into the capture because a structured binding cannot be captured by
        // reference in C++17. It also gives each case a new file, such as "after-stopped", so each
        // change creates an entry.
        waitForWitness([&, name = name] { touch(std::string("after-") + name); });
        EXPECT_EQ(calls->load(), 0);
    }
}

}  // namespace
