/*
 * Drives a read source with real pipes: a test writes to one end, and the handler reads the other
 * on the source's queue, stores the text and signals a semaphore. Tests wait on that semaphore
 * before they look at the text. A 20 ms wait that fails stands for "no handler ran".
 */
#include "platform/dispatch/read_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/dispatch/semaphore.h"
#include "platform/dispatch/test_support.h"

using namespace std::chrono_literals;

namespace {

struct Pipe {
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        close(fds[0]);
        close(fds[1]);
    }
    void send(const std::string& text) { ASSERT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size())); }
    int fds[2] = {-1, -1};
};

// Reads what is there on the source's queue and signals once per read.
struct Reader {
    explicit Reader(int fd, DispatchQueuePtr queue) : source(DispatchReadSource::create(fd, std::move(queue))) {
        // Set in the body, after the members the handler uses are built; the new source is still
        // suspended, so it cannot fire earlier.
        source->setEventHandler([this, fd] {
            char buffer[64];
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard lock(mutex);
                received.append(buffer, std::size_t(n));
            }
            onQueue = queueLabel == DispatchQueue::current()->label();
            // Signalled last, so a test that obtained the semaphore sees the text and onQueue of
            // this run.
            got->signal();
        });
    }
    std::string text() {
        std::lock_guard lock(mutex);
        return received;
    }
    DispatchReadSourcePtr source;
    DispatchSemaphorePtr got = DispatchSemaphore::create();
    std::mutex mutex;
    std::string received;
    std::string queueLabel = "reader";
    std::atomic<bool> onQueue{false};
};

}  // namespace

TEST(DispatchReadSource, RunsTheHandlerOnItsQueueForEachArrival) {
    Pipe pipe;
    Reader reader(pipe.fds[0], DispatchQueue::create("reader"));
    pipe.send("before resume ");
    EXPECT_FALSE(reader.got->wait(20ms)) << "a new source is suspended";
    reader.source->resume();
    ASSERT_TRUE(waitFor(reader.got));
    EXPECT_TRUE(reader.onQueue);
    pipe.send("second");
    // The first run emptied the pipe, so this second signal can only come from the second write.
    ASSERT_TRUE(waitFor(reader.got));
    EXPECT_EQ(reader.text(), "before resume second");
}

TEST(DispatchReadSource, SuspendHoldsEventsUntilResume) {
    Pipe pipe;
    Reader reader(pipe.fds[0], DispatchQueue::create("reader"));
    reader.source->resume();
    reader.source->suspend();
    pipe.send("held");
    EXPECT_FALSE(reader.got->wait(20ms));
    reader.source->resume();
    ASSERT_TRUE(waitFor(reader.got));
    EXPECT_EQ(reader.text(), "held");
}

TEST(DispatchReadSource, NoHandlerStartsAfterCancelOrWhenDropped) {
    Pipe pipe;
    auto reader = std::make_unique<Reader>(pipe.fds[0], DispatchQueue::create("reader"));
    reader->source->resume();
    reader->source->cancel();
    EXPECT_TRUE(reader->source->isCancelled());
    pipe.send("late");
    EXPECT_FALSE(reader->got->wait(20ms));
    EXPECT_EQ(reader->text(), "");

    Pipe other;
    auto dropped = std::make_unique<Reader>(other.fds[0], DispatchQueue::create("reader"));
    dropped->source->resume();
    // The reader held the only reference, so this runs the source's destructor, which cancels. The
    // reader itself stays, so its semaphore can still be checked.
    dropped->source.reset();
    other.send("nobody listens");
    EXPECT_FALSE(dropped->got->wait(20ms));
}
