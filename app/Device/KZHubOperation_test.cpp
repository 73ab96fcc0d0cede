#include "app/Device/KZHubOperation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "tests/support/loopback_media_api_peer.h"

namespace {

// Started on a thread, the exchange sends its request and gives the thread back, though the peer keeps
// the connection open without a byte; a cancel then finishes it at once, with no error.
TEST(KZHubOperation, ItsStartGivesItsThreadBackWhileThePeerIsSilentAndACancelFinishesIt) {
    LoopbackMediaAPIPeer peer;
    LoopbackMediaAPIAnswer silent;
    silent.silent = true;
    peer.setDefaultAnswer(silent);
    auto operation = KZHubOperation::initWithRequest(NSURLRequest(NSURL::URLWithString(peer.urlFor("/webapi/status"))));
    std::atomic<int> completions{0};
    operation->setCompletionBlock([&completions] { ++completions; });
    std::packaged_task<void()> start([operation] { operation->start(); });
    auto started = start.get_future();
    std::thread starter(std::move(start));
    const bool gaveBack = started.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(gaveBack) << "the start waited for the peer";
    ASSERT_TRUE(peer.waitForRequests(1));
    EXPECT_TRUE(operation->isExecuting());
    EXPECT_FALSE(operation->isFinished());

    operation->cancel();
    starter.join();
    EXPECT_TRUE(operation->isFinished());
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_EQ(completions, 1);
    // A cancelled exchange is no answer: it reports the cancel.
    ASSERT_TRUE(operation->error());
    EXPECT_EQ(operation->error()->code(), NSURLErrorCancelled);
    EXPECT_TRUE(operation->responseData().empty());
}

}  // namespace
