// A transfer to another phone kept across a relaunch, where the phone takes the chunk of the first run only
// after the next launch asked it what it holds (the request of the first run reached it late): the chunk
// sent again is refused in plain text, as a phone's hub refuses a chunk at an offset it does not expect, and
// the copy goes on from what the phone holds, whole, with no "Transfer Failed".

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

// Before the X headers, whose None would stand for a name of its own.
#include "tests/support/avahi_namespace.h"

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_network_peers.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_chunked_upload_receiver.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/loopback_query.h"

namespace {

using namespace journey_network_peers;
using namespace journey_screens;
using Step = LoopbackChunkedUploadReceiver::Step;

LoopbackMediaAPIAnswer refusedAsAHubRefuses(std::uint64_t expected, std::uint64_t received, const std::string& uploadID) {
    LoopbackMediaAPIAnswer refusal;
    refusal.status = 400;
    refusal.headers.emplace_back("Content-Type", "text/plain");
    refusal.body = "Expected chunk offset " + std::to_string(expected) + ", received chunk offset " + std::to_string(received) +
                   ", for upload: " + uploadID;
    return refusal;
}

TEST(KeptTransferJourney, AChunkThePhoneTookAfterTheRelaunchAskedGoesOnWithoutFailing) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    PhoneOnTheNetwork ann;
    ASSERT_TRUE(ann.announced());
    // A video of several chunks: the phone takes the first; the second waits there unanswered. Once the next
    // launch has asked for the upload's status and sends the second chunk again, the first run's bytes of it
    // land, and the phone expects what follows them.
    const std::string video = makeJourneyIndexFirstCopy(makeJourneyLargeSegmentsMKV("kept-walk.mkv"), "kept-walk.mp4");
    ASSERT_FALSE(video.empty());
    const std::string bytes = journeyFileBytes(video);
    std::atomic<bool> relaunched{false};
    std::string firstRunUpload, firstRunChunk;
    bool landed = false;
    ann.phone.uploads().setInterceptor([&](Step step, const LoopbackMediaAPIRequest& request,
                                           LoopbackChunkedUploadReceiver::Upload* upload) -> std::optional<LoopbackMediaAPIAnswer> {
        if (step != Step::Chunk || !upload) return std::nullopt;
        if (!relaunched) {
            if (upload->received == 0) return std::nullopt;
            firstRunUpload = upload->id;
            firstRunChunk = request.body;
            LoopbackMediaAPIAnswer held;
            held.hold = true;
            held.closeUnanswered = true;
            return held;
        }
        if (!landed && upload->id == firstRunUpload) {
            landed = true;
            upload->runningSum += LoopbackChunkedUploadReceiver::kzcs1Part(firstRunChunk.data(), firstRunChunk.size(), upload->received);
            upload->bytes += firstRunChunk;
            upload->received += firstRunChunk.size();
        }
        const auto offset = static_cast<std::uint64_t>(loopbackQueryNumber(loopbackQueryOf(request.target), "offset", 0));
        if (offset != upload->received) return refusedAsAHubRefuses(upload->received, offset, upload->id);
        return std::nullopt;
    });
    const auto received = [&] {
        for (const auto& upload : ann.phone.uploads().uploads())
            if (upload.committed && upload.bytes == bytes) return true;
        return false;
    };
    ASSERT_TRUE(journeyLaunchWith(ann.app, ann.home, {{video, "holiday.mp4"}}));
    ASSERT_NO_FATAL_FAILURE(journeySignIn(ann.app, PhoneOnTheNetwork::kUser, "secret"));
    ASSERT_TRUE(ann.app.waitFor("the phone's listing", [&] { return ann.asked("/media_info"); }, std::chrono::seconds(30)))
        << ann.requestsMade() << ann.app.log();
    ASSERT_TRUE(ann.app.waitForStill());
    ASSERT_NO_FATAL_FAILURE(ann.transferTheVideoToThePhone());
    ASSERT_TRUE(ann.app.waitFor("the second chunk sent", [&] { return ann.phone.uploads().chunkRequests().size() >= 2; },
                                std::chrono::seconds(30)))
        << ann.requestsMade() << ann.app.log();
    ASSERT_TRUE(ann.app.waitForStill());
    ann.app.capture("sending");
    ann.app.closeAndExpectCleanExit();
    relaunched = true;
    ann.phone.peer().release();

    ASSERT_TRUE(ann.app.launch());
    EXPECT_TRUE(ann.app.waitFor("the kept transfer's video on the other phone", received, std::chrono::seconds(40)))
        << ann.requestsMade() << ann.app.log();
    EXPECT_TRUE(landed) << "the kept transfer did not go on with its upload";
    ASSERT_NO_FATAL_FAILURE(declineTheResumedTransfersInTheBackground(ann.app));
    ASSERT_TRUE(ann.app.waitForStill(std::chrono::milliseconds(1500)));
    EXPECT_FALSE(showsAlert(ann.app.capture("copied"))) << "no transfer failure";
    ann.app.closeAndExpectCleanExit();
}

}  // namespace
