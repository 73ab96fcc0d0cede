#include "app/Device/KZBlockHTTPConnectionOperation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/dispatch/semaphore.h"
#include "platform/foundation/ns_operation_queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/loopback_media_api_peer.h"

namespace {

// True when a block on the shared workers runs within a few seconds.
bool aWorkerIsFree() {
    auto ran = DispatchSemaphore::create();
    DispatchQueue::global()->async([ran] { ran->signal(); });
    return ran->wait(std::chrono::seconds(3));
}

// More operations than the machine has processors, against a service that keeps every connection
// open without a byte: while they wait, the shared workers stay free, and once cancelled each completes
// at once with nothing and leaves its queue.
TEST(KZBlockHTTPConnectionOperation, WaitsOnItsPeerWithoutAWorkerAndACancelGivesItUpAtOnce) {
    LoopbackMediaAPIPeer peer;
    LoopbackMediaAPIAnswer silent;
    silent.silent = true;
    peer.setDefaultAnswer(silent);
    const unsigned count = std::thread::hardware_concurrency() + 2;
    auto queue = std::make_shared<NSOperationQueue>();
    queue->setMaxConcurrentOperationCount(static_cast<long>(count));
    std::atomic<unsigned> emptyCompletions{0};
    std::vector<NSOperationPtr> operations;
    for (unsigned i = 0; i < count; ++i) {
        auto operation = std::make_shared<KZBlockHTTPConnectionOperation>(
            NSURLRequest(NSURL::URLWithString(peer.urlFor("/search.json?q=" + std::to_string(i)))),
            [&](const NSHTTPURLResponsePtr& response, const NSData& data, const NSErrorPtr& error) {
                if (!response && data.empty() && !error) ++emptyCompletions;
            },
            DispatchQueue::main());
        operations.push_back(operation);
        queue->addOperation(operation);
    }
    ASSERT_TRUE(peer.waitForRequests(count));
    EXPECT_TRUE(aWorkerIsFree());
    for (const auto& operation : operations) EXPECT_TRUE(operation->isExecuting());

    queue->cancelAllOperations();
    EXPECT_EQ(queue->operationCount(), 0u);
    EXPECT_TRUE(runMainRunLoopUntil([&] { return emptyCompletions == count; }));
    for (const auto& operation : operations) {
        EXPECT_TRUE(operation->isFinished());
        EXPECT_FALSE(operation->isExecuting());
    }
    EXPECT_TRUE(aWorkerIsFree());
}

// An answer that comes after a cancel changes nothing: the completion came once, with nothing.
TEST(KZBlockHTTPConnectionOperation, AnAnswerAfterACancelIsNotHeard) {
    LoopbackMediaAPIPeer peer;
    LoopbackMediaAPIAnswer held = LoopbackMediaAPIAnswer::json(200, "late");
    held.hold = true;
    peer.script("GET", "/held", held);
    std::atomic<int> calls{0};
    bool gotNothing = false;
    auto operation = std::make_shared<KZBlockHTTPConnectionOperation>(
        NSURLRequest(NSURL::URLWithString(peer.urlFor("/held"))),
        [&](const NSHTTPURLResponsePtr& response, const NSData& data, const NSErrorPtr& error) {
            gotNothing = !response && data.empty() && !error;
            ++calls;
        },
        DispatchQueue::main());
    operation->start();
    ASSERT_TRUE(peer.waitForRequests(1));
    operation->cancel();
    peer.release();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return calls == 1; }));
    EXPECT_TRUE(gotNothing);
    // The late answer had its time to arrive: a request to the same peer after it is answered.
    NSURLConnection::sendSynchronousRequest(NSURLRequest(NSURL::URLWithString(peer.urlFor("/after"))), nullptr, nullptr);
    runMainRunLoopUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(calls, 1);
}

}  // namespace
