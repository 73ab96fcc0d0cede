/*
 * Exercises the file system source against real files in temporary folders. Recorders attach a
 * source to a path, gather the reported bits and signal a semaphore, which the tests wait on
 * before checking. To show that something was not reported, a test adds a second recorder as
 * witness, waits for it to see the change, drains the shared queue with an empty sync() and then
 * checks that the first one stayed silent.
 */
#include "platform/dispatch/file_system_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/semaphore.h"
#include "platform/dispatch/test_support.h"

namespace fs = std::filesystem;

namespace {

struct TempFolder {
    TempFolder() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string.
        std::string pattern = (fs::temp_directory_path() / "fs-source-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // The error_code overload keeps a failed cleanup from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return (fs::path(path) / name).string(); }
    std::string path;
};

// The temporary stream is closed at the end of the statement, so the close-after-writing event has
// been caused by the time this returns.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Records every event with the queue it arrived on.
struct Recorder {
    Recorder(const std::string& path, unsigned long mask, const DispatchQueuePtr& queue)
        : queue(queue), source(DispatchFileSystemSource::create(path, mask, queue)) {
        // Leaves a null source for the test's own assertion to report.
        if (!source) return;
        source->setEventHandler([this](unsigned long events) {
            {
                std::lock_guard lock(mutex);
                received |= events;
                ++calls;
                // Stays false once any call has arrived off the queue.
                onQueue = onQueue && this->queue->isCurrent();
            }
            // Signals after the results are stored and the lock released, so a woken test finds
            // them recorded.
            got->signal();
        });
        source->resume();
    }
    // Locked because the handler may be updating the bits on the queue while the test thread reads
    // them.
    unsigned long events() {
        std::lock_guard lock(mutex);
        return received;
    }
    int callCount() {
        std::lock_guard lock(mutex);
        return calls;
    }
    DispatchQueuePtr queue;
    DispatchFileSystemSourcePtr source;
    DispatchSemaphorePtr got = DispatchSemaphore::create();
    std::mutex mutex;
    unsigned long received = 0;
    int calls = 0;
    bool onQueue = true;
};

// One table row: prepare, which may be empty, runs before the source exists so that its own writes
// are not reported; change runs while the folder is watched.
struct FolderChange {
    const char* name;
    std::function<void(const TempFolder&)> prepare;
    std::function<void(const TempFolder&)> change;
};

}  // namespace

TEST(DispatchFileSystemSourceTest, EveryChangeOfAFolderEntryOrRewriteInPlaceIsAWriteOnTheQueue) {
    const std::vector<FolderChange> changes = {
        {"create", {}, [](const TempFolder& f) { writeFile(f.file("new.mp4"), "x"); }},
        {"delete", [](const TempFolder& f) { writeFile(f.file("old.mp4"), "x"); },
         [](const TempFolder& f) { fs::remove(f.file("old.mp4")); }},
        {"rename inside", [](const TempFolder& f) { writeFile(f.file("a.mp4"), "x"); },
         [](const TempFolder& f) { fs::rename(f.file("a.mp4"), f.file("b.mp4")); }},
        {"move in", [](const TempFolder& f) { writeFile(f.path + ".outside", "x"); },
         [](const TempFolder& f) { fs::rename(f.path + ".outside", f.file("in.mp4")); }},
        {"move out", [](const TempFolder& f) { writeFile(f.file("out.mp4"), "x"); },
         [](const TempFolder& f) {
             // The target is a sibling of the watched folder, on the same file system so that
             // rename works. TempFolder's cleanup does not reach it, hence the explicit removal.
             fs::rename(f.file("out.mp4"), f.path + ".moved");
             fs::remove(f.path + ".moved");
         }},
        {"rewrite in place", [](const TempFolder& f) { writeFile(f.file("same.mp4"), "short"); },
         [](const TempFolder& f) { writeFile(f.file("same.mp4"), "a longer text"); }},
        {"new sub-folder", {}, [](const TempFolder& f) { fs::create_directory(f.file("sub")); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        TempFolder folder;
        if (change.prepare) change.prepare(folder);
        auto queue = DispatchQueue::create("fs-source-events");
        Recorder recorder(folder.path, DispatchFileSystemSource::Write, queue);
        ASSERT_TRUE(recorder.source);
        change.change(folder);
        // Waits for the first call only. A change such as "create" may cause several events and
        // further calls, but each of them carries just the Write bit.
        ASSERT_TRUE(waitFor(recorder.got));
        EXPECT_EQ(recorder.events(), unsigned(DispatchFileSystemSource::Write));
        EXPECT_TRUE(recorder.onQueue);
    }
}

TEST(DispatchFileSystemSourceTest, AFileReportsItsWritesAndItsDeletionAsMasked) {
    TempFolder folder;
    const std::string path = folder.file("clip.mp4");
    writeFile(path, "x");
    auto queue = DispatchQueue::create("fs-source-file");
    Recorder recorder(path, DispatchFileSystemSource::Write | DispatchFileSystemSource::Delete, queue);
    ASSERT_TRUE(recorder.source);
    writeFile(path, "more");
    ASSERT_TRUE(waitFor(recorder.got));
    EXPECT_TRUE(recorder.events() & DispatchFileSystemSource::Write);
    // Calls still pending from the write may come before the one for the deletion, so the loop
    // takes one signal at a time until the Delete bit shows up.
    fs::remove(path);
    while (!(recorder.events() & DispatchFileSystemSource::Delete)) ASSERT_TRUE(waitFor(recorder.got));
    // Removing a file also alters its metadata, but Attrib was not asked for and must not appear.
    EXPECT_EQ(recorder.events() & ~(DispatchFileSystemSource::Write | DispatchFileSystemSource::Delete), 0u);
}

TEST(DispatchFileSystemSourceTest, EventsOutsideTheMaskAreNotReported) {
    TempFolder folder;
    const std::string path = folder.file("clip.mp4");
    writeFile(path, "x");
    auto queue = DispatchQueue::create("fs-source-mask");
    // Both recorders watch the same file on the same queue; the one for writes proves that the
    // rewrite was noticed.
    Recorder deletions(path, DispatchFileSystemSource::Delete, queue);
    Recorder writes(path, DispatchFileSystemSource::Write, queue);
    ASSERT_TRUE(deletions.source && writes.source);
    writeFile(path, "more");
    ASSERT_TRUE(waitFor(writes.got));
    // Lets handler calls already queued finish before the count is checked.
    queue->sync([] {});
    EXPECT_EQ(deletions.callCount(), 0);
}

TEST(DispatchFileSystemSourceTest, ItemsThatCannotBeWatchedGiveNoSource) {
    TempFolder folder;
    writeFile(folder.file("plain"), "x");
    auto queue = DispatchQueue::create("fs-source-missing");
    // In order: a path that does not exist, a path below a plain file, an empty path, and a valid
    // folder with an empty mask.
    const std::vector<std::pair<std::string, unsigned long>> cases = {
        {folder.file("missing"), DispatchFileSystemSource::Write},
        {folder.file("plain/below"), DispatchFileSystemSource::Write},
        {"", DispatchFileSystemSource::Write},
        {folder.path, 0},
    };
    for (const auto& [path, mask] : cases) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(DispatchFileSystemSource::create(path, mask, queue));
    }
    EXPECT_FALSE(DispatchFileSystemSource::create(folder.path, DispatchFileSystemSource::Write, nullptr));
    // Root passes the read-access check whatever the permissions say, so this case means something
    // only for other users.
    if (geteuid() != 0) {
        const std::string locked = folder.file("locked");
        fs::create_directory(locked);
        fs::permissions(locked, fs::perms::none);
        EXPECT_FALSE(DispatchFileSystemSource::create(locked, DispatchFileSystemSource::Write, queue));
        // Gives access back so that the cleanup can open the folder.
        fs::permissions(locked, fs::perms::owner_all);
    }
}

TEST(DispatchFileSystemSourceTest, CancelStopsEventsForGoodAndRunsTheCancelHandlerOnce) {
    TempFolder folder;
    auto queue = DispatchQueue::create("fs-source-cancel");
    Recorder cancelled(folder.path, DispatchFileSystemSource::Write, queue);
    ASSERT_TRUE(cancelled.source);
    auto cancelRan = DispatchSemaphore::create();
    // Written on the queue and read here only after the semaphore wait, which orders the two
    // accesses.
    bool cancelOnQueue = false;
    cancelled.source->setCancelHandler([&] {
        cancelOnQueue = queue->isCurrent();
        cancelRan->signal();
    });
    cancelled.source->cancel();
    // The second call must neither fail nor queue the cancel handler again; the zero-timeout wait
    // at the end of the test would find its extra signal.
    cancelled.source->cancel();
    EXPECT_TRUE(cancelled.source->isCancelled());
    ASSERT_TRUE(waitFor(cancelRan));
    EXPECT_TRUE(cancelOnQueue);

    // A second watcher on the same folder shows when the change has been reported.
    Recorder witness(folder.path, DispatchFileSystemSource::Write, queue);
    ASSERT_TRUE(witness.source);
    writeFile(folder.file("after.mp4"), "x");
    ASSERT_TRUE(waitFor(witness.got));
    queue->sync([] {});
    EXPECT_EQ(cancelled.callCount(), 0);
    EXPECT_FALSE(cancelRan->wait(std::chrono::nanoseconds(0)));
}

TEST(DispatchFileSystemSourceTest, ASuspendedSourceHoldsItsEventsUntilResumed) {
    TempFolder folder;
    auto queue = DispatchQueue::create("fs-source-suspend");
    Recorder held(folder.path, DispatchFileSystemSource::Write, queue);
    Recorder witness(folder.path, DispatchFileSystemSource::Write, queue);
    ASSERT_TRUE(held.source && witness.source);
    // The recorder has already resumed the source once, so a single suspend() is enough to hold
    // it.
    held.source->suspend();
    writeFile(folder.file("clip.mp4"), "x");
    ASSERT_TRUE(waitFor(witness.got));
    queue->sync([] {});
    EXPECT_EQ(held.callCount(), 0);
    // The change was made during the suspension, so this wait succeeds only if its events were
    // kept rather than dropped.
    held.source->resume();
    ASSERT_TRUE(waitFor(held.got));
    EXPECT_EQ(held.events(), unsigned(DispatchFileSystemSource::Write));
}

TEST(DispatchFileSystemSourceTest, DroppingTheLastReferenceStopsTheSource) {
    TempFolder folder;
    auto queue = DispatchQueue::create("fs-source-drop");
    // Shared with the handler, so the count outlives the source and can be read after the source
    // is gone.
    auto calls = std::make_shared<int>(0);
    {
        auto source = DispatchFileSystemSource::create(folder.path, DispatchFileSystemSource::Write, queue);
        ASSERT_TRUE(source);
        // The handler captures only the counter. Capturing the source as well would keep it alive
        // past the end of this block.
        source->setEventHandler([calls](unsigned long) { ++*calls; });
        source->resume();
    }
    Recorder witness(folder.path, DispatchFileSystemSource::Write, queue);
    writeFile(folder.file("clip.mp4"), "x");
    ASSERT_TRUE(waitFor(witness.got));
    // The witness has seen the new file by now; draining the queue rules out a late call from the
    // dropped source.
    queue->sync([] {});
    EXPECT_EQ(*calls, 0);
}
