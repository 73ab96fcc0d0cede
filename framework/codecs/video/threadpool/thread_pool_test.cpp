// The decoding pool with real threads over a decoder that only numbers its frames: the
// pipeline's three calls of latency, the drain and the flush, the failure lines each wrong use
// prints, the registry's three slots, and growths that release their waiters.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <string>
#include <vector>

#include "framework/codecs/video/threadpool/thread_pool.h"

namespace threadpool {
namespace {

// Each frame handed over is a number; a worker's result is its number, and it checks that the
// worker before it held the number before.
class NumberingDecoder : public IDecoder {
public:
    explicit NumberingDecoder(std::atomic<int>* clones) : m_clones(clones) {}
    IDecoder* Clone() override
    {
        // fetch_sub gives the count before the subtraction, and all clones share one counter. With
        // a budget of 1 the first call sees 1 and succeeds, the second sees 0 and returns null.
        if (m_clones->fetch_sub(1) <= 0) {
            return nullptr;
        }
        return new NumberingDecoder(m_clones);
    }
    bool Update(IDecoder* source, eUpdateType type) override
    {
        // The cast holds because the relay and every worker's decoder in these tests are of this
        // class.
        auto* from = static_cast<NumberingDecoder*>(source);
        switch (type) {
        case kFromMain:
            frame = from->frame;
            return true;
        case kFromPrevious:
            // Reading the neighbour's frame is fine even while it decodes, because Decode does not
            // write that field.
            previousFrame = from->frame;
            return true;
        // Here the relay is the receiver and the worker the source. inOrder is only ever narrowed,
        // so one frame out of order keeps it false.
        case kToMain:
            result = from->result;
            inOrder = inOrder && from->decodedInOrder;
            return true;
        }
        return false;
    }
    bool Decode() override
    {
        result = frame;
        // Frame 5 passes if the worker before it held 4. A 0 means that no previous worker
        // reported, as for the first frame after Init or a flush; frames are numbered from 1 so
        // that 0 stays free.
        decodedInOrder = previousFrame + 1 == frame || previousFrame == 0;
        // Cleared so that a number from an earlier round cannot pass for a fresh report.
        previousFrame = 0;
        return true;
    }
    bool Flush() override
    {
        ++flushes;
        return true;
    }
    bool Attach(CThreadController* c) override
    {
        controller = c;
        return true;
    }

    // Plain fields suffice although two threads use them: the pool writes a worker's inputs before
    // assigning it and reads the result after it is idle.
    int frame = 0, result = 0, previousFrame = 0;
    bool decodedInOrder = false, inOrder = true;
    int flushes = 0;
    CThreadController* controller = nullptr;

private:
    std::atomic<int>* m_clones;
};

// The order of members matters: relay takes the address of budget, and pool, declared last, is
// destroyed first, so its workers are stopped while the counter still exists. The relay serves
// both as the prototype for Init and as the main thread's side of each call.
struct PoolRig {
    explicit PoolRig(int clones = 100) : budget(clones), relay(&budget) {}
    std::atomic<int> budget;
    NumberingDecoder relay;
    CThreadPool pool;

    // Hands over frame n; answers the collected number, or 0.
    int decode(int n)
    {
        relay.frame = n;
        // Cleared so that a result left from an earlier call cannot be mistaken for one collected
        // now.
        relay.result = 0;
        bool collected = false;
        EXPECT_TRUE(pool.Decode(&relay, collected));
        return collected ? relay.result : 0;
    }
};

std::string captured(const std::function<void()>& run)
{
    // Google Test allows one stdout capture at a time, so run must not leave a second one open.
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
}

TEST(VistrelThreadPoolTest, FramesComeBackThreeCallsLaterInOrderAndTheDrainEmptiesThePipeline)
{
    PoolRig rig;
    ASSERT_TRUE(rig.pool.Init(&rig.relay, 4));
    std::vector<int> collected;
    for (int n = 1; n <= 10; ++n) {
        collected.push_back(rig.decode(n));
        // The pool counts as full at three of four workers, so filling is true after frames 1 and
        // 2 and false from frame 3 on.
        EXPECT_EQ(rig.pool.filling(), n < 3) << n;
    }
    // Frame 4 occupies the last worker and brings back frame 1; frame 10 brings back 7, leaving 8,
    // 9 and 10 in flight.
    EXPECT_EQ(collected, (std::vector<int>{0, 0, 0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(rig.relay.inOrder);
    EXPECT_EQ(rig.pool.inFlight(), 3u);
    std::vector<int> drained;
    // Runs four times: three drains bring a result, and the fourth succeeds without one and ends
    // the loop.
    for (bool more = true; more;) {
        bool got = false;
        ASSERT_TRUE(rig.pool.Drain(&rig.relay, got));
        more = got;
        if (got) {
            drained.push_back(rig.relay.result);
        }
    }
    EXPECT_EQ(drained, (std::vector<int>{8, 9, 10}));
    // After a drain the pipeline fills again.
    EXPECT_EQ(rig.decode(11), 0);
    EXPECT_EQ(rig.decode(12), 0);
    EXPECT_EQ(rig.decode(13), 0);
    // The drain left nothing in flight, so three calls pass again before the fourth one returns
    // 11.
    EXPECT_EQ(rig.decode(14), 11);
    // A flush waits for the workers, flushes each and drops what is in flight.
    EXPECT_TRUE(rig.pool.Flush());
    EXPECT_EQ(rig.pool.inFlight(), 0u);
    EXPECT_TRUE(rig.pool.filling());
    for (uint32_t i = 0; i < 4; ++i) {
        // Workers hold clones with counters of their own, so a 1 on each shows that the flush
        // reached every worker once.
        EXPECT_EQ(static_cast<NumberingDecoder*>(rig.pool.controllerAt(i)->decoder.get())->flushes, 1);
    }
    // Frames 12 to 14 were dropped by the flush, so nothing comes back here. The jump to 20 is no
    // break in order, as the flush also forgot the previous worker.
    EXPECT_EQ(rig.decode(20), 0);
    // Frame 20 may still be decoding; Free waits for its worker before stopping it.
    EXPECT_TRUE(rig.pool.Free());
}

TEST(VistrelThreadPoolTest, WrongUsesPrintTheirLinesAndFail)
{
    // Each run answers true if the wrong use was accepted, so every row must give false and print
    // exactly its line.
    struct Row {
        std::string name;
        std::function<bool(PoolRig&)> run;
        std::string line;
    };
    const std::vector<Row> rows = {
        {"count 1", [](PoolRig& r) { return r.pool.Init(&r.relay, 1); },
         "ERROR:[CThreadPool::Init]Thread count less than 2\n"},
        {"second Init",
         [](PoolRig& r) {
             // Ends the capture begun by captured() and opens a new one, so that only what the
             // second Init prints is compared. If the first Init fails, the row answers true and
             // is reported.
             testing::internal::GetCapturedStdout();
             const bool first = r.pool.Init(&r.relay, 2);
             testing::internal::CaptureStdout();
             return !first || r.pool.Init(&r.relay, 2);
         },
         "ERROR:[CThreadPool::Init]Thread pool already initialized\n"},
        {"null decoder", [](PoolRig& r) { return r.pool.Init(nullptr, 4); }, "ERROR:[CThreadPool::Init]Null decoder\n"},
        {"clone fails", [](PoolRig& r) {
             // One clone is allowed for two workers, so Init fails on the second, after the first
             // worker has started, and has to stop it again.
             r.budget = 1;
             return r.pool.Init(&r.relay, 2);
         },
         "ERROR:[CThreadPool::Init]Failed to clone decoder\n"},
        {"decode before Init",
         [](PoolRig& r) {
             bool collected = false;
             return r.pool.Decode(&r.relay, collected);
         },
         "ERROR:[CThreadPool::Decode]Not initialized yet\n"},
        {"null growth wait", [](PoolRig& r) { return r.pool.WaitGrowth(nullptr, 0, 1) != 0; }, "ERROR:Null growth\n"},
        {"null growth notice", [](PoolRig& r) { return r.pool.NotifyGrowth(nullptr, 0, 1) != 0; },
         "ERROR:[CThreadPool::NotifyGrowthNull growth\n"},
        {"null growth release", [](PoolRig& r) { return r.pool.ReleaseGrowth(nullptr) != 0; },
         "ERROR:[CThreadPool::ReleaseGrowth]Null growth\n"},
        {"no thread to acquire for", [](PoolRig& r) { return r.pool.AcquireGrowth(nullptr) != nullptr; },
         "ERROR:[CThreadPool::AcquireGrowth]Invalid Thread\n"},
        {"no thread to update", [](PoolRig& r) { return r.pool.UpdateThread(nullptr); },
         "ERROR:[CThreadPool::UpdateThread]Invalid Thread\n"},
    };
    for (const Row& row : rows) {
        PoolRig rig;
        // Starts as true so that a row which never stores its answer fails.
        bool result = true;
        const std::string out = captured([&] { result = row.run(rig); });
        EXPECT_FALSE(result) << row.name;
        EXPECT_EQ(out, row.line) << row.name;
    }
    // A failed Init made no workers.
    PoolRig rig;
    captured([&] { rig.pool.Init(&rig.relay, 1); });
    EXPECT_EQ(rig.pool.size(), 0u);
}

TEST(VistrelThreadPoolTest, GrowthsReleaseTheirWaitersAndAreNamedByIndex)
{
    // The thread is never started: handing out growths needs only the controller.
    CThreadController controller(3);
    ASSERT_TRUE(controller.valid());
    CGrowth* first = controller.AssignGrowth();
    CGrowth* second = controller.AssignGrowth();
    CGrowth* third = controller.AssignGrowth();
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(controller.AssignGrowth(), nullptr) << "all three in use";
    // Indexes follow the order of creation and the scan takes the first free growth, so the three
    // calls give 0, 1 and 2.
    EXPECT_EQ(second->index, 1u);

    // A waiter on row progress wakes when the stage reaches its value.
    struct Wait {
        CGrowth* growth;
        uint32_t value;
        std::atomic<bool> done{false};
    } wait{first, 40};
    pthread_t waiter;
    ASSERT_EQ(pthread_create(
                  &waiter, nullptr,
                  [](void* p) -> void* {
                      auto* w = static_cast<Wait*>(p);
                      w->growth->Wait(0, w->value);
                      w->done = true;
                      return nullptr;
                  },
                  &wait),
              0);
    first->Set(0, 20);
    // This cannot depend on timing: 20 is below the 40 waited for, so the waiter is held whether
    // or not it has started yet.
    EXPECT_FALSE(wait.done);
    first->Set(0, kPictureComplete);
    // The join comes before the check and before wait leaves scope, since the thread works on that
    // local object.
    pthread_join(waiter, nullptr);
    EXPECT_TRUE(wait.done);

    // A released growth lets every wait through at once; stages 5 and above answer 0.
    EXPECT_EQ(second->Release(), 1);
    EXPECT_EQ(second->Wait(0, kPictureComplete), 1);
    EXPECT_EQ(second->Wait(5, 1), 0);
    EXPECT_EQ(second->Set(5, 1), 0);
    // The first and third growths are still in use, so the scan can only find the second.
    EXPECT_EQ(controller.AssignGrowth(), second) << "free again";

    // The pool is never initialized; releasing touches only the growth. The second release fails
    // and prints index 2, the third growth's.
    CThreadPool pool;
    EXPECT_EQ(pool.ReleaseGrowth(third), 1);
    const std::string out = captured([&] { EXPECT_EQ(pool.ReleaseGrowth(third), 0); });
    EXPECT_EQ(out, "ERROR:[CThreadPool::ReleaseGrowth]Failed to release growth#2\n");
}

TEST(VistrelThreadPoolTest, TheRegistryHoldsThreePools)
{
    std::vector<int> slots;
    // Filling whatever is free makes the test independent of pools that exist already. The
    // assertion inside also ends the loop if a creation fails while a slot is free.
    while (IThreadPool::hasFreeSlot()) {
        slots.push_back(IThreadPool::CreateThreadPool());
        ASSERT_GE(slots.back(), 0);
    }
    const std::string full = captured([] { EXPECT_EQ(IThreadPool::CreateThreadPool(), -1); });
    EXPECT_EQ(full, "ERROR:[CThreadPool::Create] failed to create new ThreadPool\n");
    for (int slot : slots) {
        EXPECT_NE(IThreadPool::GetThreadPool(slot), nullptr);
        EXPECT_TRUE(IThreadPool::ReleaseThreadPool(slot));
    }
    // The loop above has released this slot, so releasing it again must be refused.
    const std::string empty = captured([&] { EXPECT_FALSE(IThreadPool::ReleaseThreadPool(slots.front())); });
    EXPECT_EQ(empty, "ERROR:[CThreadPool::ReleaseThreadPool] fail to release ThreadPool " +
                         std::to_string(slots.front()) + "\n");
}

}  // namespace
}  // namespace threadpool
