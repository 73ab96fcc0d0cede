/*
 * Runs single upload steps against a scripted receiver on the loopback interface and checks what
 * they send, how long they ask to wait and what they report. A test scripts answers per step kind,
 * builds a step through stepOf or initStep, starts it and turns the main run loop until a handler
 * has counted something in an Outcome. The handlers hold that Outcome by reference, so it must
 * outlive the step. Retry delays are recorded by world.delays, so tests compare the requested
 * seconds. Where silence is expected after a cancel, a second step may be run to its end first,
 * giving a late call time to show.
 */
#include "app/UploadManager/KZZozOzivazPhase.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/UploadManager/KZZozOzivazPhases.h"
#include "app/UploadManager/KZZozOzivazTestWorld.h"
#include "app/UploadManager/KZZozOzivazUtils.h"

namespace zozozivaz_phase_test {
namespace {

using Step = LoopbackChunkedUploadReceiver::Step;

// What a step reported, on the main queue.
struct Outcome {
    int failures = 0;
    int successes = 0;
    int corrections = 0;
    NSErrorPtr error;
    std::string uploadID;
    NSData answer;
    std::uint64_t offset = 0;
    // Sums the three ways a step can end, so a test can wait for 1 without knowing which one
    // comes, and 0 proves that no handler ran.
    int reports() const { return failures + successes + corrections; }
};

// A port on 127.0.0.1 with nothing listening.
int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // sin_port stays 0 from the value initialisation, which makes bind pick a free port;
    // getsockname then reads back the number that was picked.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port is stored in network byte order, so it has to be converted before it is put into a
    // URL as text.
    return ntohs(address.sin_port);
}

// The step is single-part with an expected size of 10 and no progress handler. properties end up
// in the init body, which lets a test inject a value that JSON cannot hold.
std::shared_ptr<KZZozOzivazPhaseInit> initStep(const KZDevicePtr& device, Outcome& outcome, ValueDictionary properties = {}) {
    return KZZozOzivazPhaseInit::initWithMediaItem(
        KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyTitle, "Clip"}, {KZMediaItemPropertyAssetFileName, "c.mp4"}}),
        device, "INIT", DispatchQueue::main(), false, 10, std::move(properties),
        [&outcome](const NSErrorPtr& error) {
            ++outcome.failures;
            outcome.error = error;
        },
        [&outcome](const std::string& id) {
            ++outcome.successes;
            outcome.uploadID = id;
        },
        nullptr);
}

// Builds a step of the wanted kind with handlers that only count and store. chunkOffset matters to
// the chunk step alone; the default 0 is the offset that the "own offset" case in the failure
// table relies on.
KZZozOzivazPhasePtr stepOf(Step step, const KZDevicePtr& device, Outcome& outcome, std::uint64_t chunkOffset = 0) {
    auto fail = [&outcome](const NSErrorPtr& error) {
        ++outcome.failures;
        outcome.error = error;
    };
    switch (step) {
        case Step::Init: return initStep(device, outcome);
        case Step::Image:
            return KZZozOzivazPhaseUploadThumbnail::initWithUploadID(
                "up-1", NSData{1, 2}, "image.jpg", device, "THUMBNAIL", DispatchQueue::main(),
                [fail](const NSErrorPtr& error, bool) { fail(error); }, [&outcome] { ++outcome.successes; }, nullptr);
        case Step::Chunk:
            return KZZozOzivazPhaseChunkUpload::initWithUploadID(
                "up-1", std::make_shared<const NSData>(NSData(100, 'c')), chunkOffset, device, "CHUNK", DispatchQueue::main(),
                [&outcome](std::uint64_t offset) {
                    ++outcome.corrections;
                    outcome.offset = offset;
                },
                fail, [&outcome] { ++outcome.successes; }, nullptr);
        // Stands for the commit step. Only the upload ID and the media item are filled in, and the
        // other commit fields keep their defaults.
        default: {
            KZZozOzivazPhaseCommit::Fields fields;
            fields.uploadID = "up-1";
            fields.mediaItem = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyAssetFileName, "c.mp4"}});
            return KZZozOzivazPhaseCommit::initWithUploadID(std::move(fields), device, "COMMIT", DispatchQueue::main(), fail,
                                                            [&outcome](const NSData& answer) {
                                                                ++outcome.successes;
                                                                outcome.answer = answer;
                                                            },
                                                            nullptr);
        }
    }
}

// Without retryAfter no Retry-After header is sent at all, so the step's own retry rules decide
// the delay.
LoopbackMediaAPIAnswer answer(int status, std::string body = "{}", std::optional<std::string> retryAfter = std::nullopt) {
    auto a = LoopbackMediaAPIAnswer::json(status, std::move(body));
    if (retryAfter) a.headers.emplace_back("Retry-After", *retryAfter);
    return a;
}

// Keeps the request open until the test calls release() on the peer, then closes the connection
// without an answer. The step sees a connection failure and not an HTTP status, at a moment the
// test chooses.
LoopbackMediaAPIAnswer heldAndClosed() {
    LoopbackMediaAPIAnswer a;
    a.hold = true;
    a.closeUnanswered = true;
    return a;
}

TEST(KZZozOzivazPhase, ARefusedConnectionIsRetriedEveryQuarterSecondUntilCancelled) {
    ChunkedUploadWorld world;
    // Retries stay pending until runPending(), so the test can step through them one at a time and
    // cancel while one is still waiting.
    world.delays.runAtOnce = false;
    auto refusing = std::make_shared<ReceiverHubDevice>("127.0.0.1:1", "http://127.0.0.1:" + std::to_string(closedPort()) + "/webapi/media_files");
    Outcome outcome;
    auto step = initStep(refusing, outcome);
    step->start();
    for (int i = 0; i < 5; ++i) {
        // Exactly one retry may be waiting: a second one would mean that a single failure had
        // scheduled two attempts.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return world.delays.pendingCount() == 1; }));
        world.delays.runPending();
    }
    ASSERT_TRUE(runMainRunLoopUntil([&] { return world.delays.pendingCount() == 1; }));
    // The sixth retry is pending here. Cancelling moves the step on to a new attempt number, so
    // the retry still runs below but finds itself outdated.
    step->cancel();
    EXPECT_EQ(step->state(), KZZozOzivazPhaseStateCancelled);
    world.delays.runPending();
    // The dropped retry sends nothing: a step started now is the only one the receiver hears.
    Outcome other;
    auto next = initStep(world.device, other);
    next->start();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return other.reports() == 1; }));
    EXPECT_EQ(outcome.reports(), 0);
    // The first attempt and the five retries run in the loop make six refused connections, and
    // each asked for 0.25 s. The sixth delay is recorded when it is requested, although its retry
    // was dropped.
    const std::vector<double> expected(6, 0.25);
    EXPECT_EQ(world.delays.seconds(), expected);
}

TEST(KZZozOzivazPhase, AnAttemptThatFailedSlowlyGoesAgainAtOnce) {
    ChunkedUploadWorld world;
    // Only the first init is scripted to fail; the second gets the receiver's normal answer, which
    // lets the step succeed.
    world.receiver.script(Step::Init, heldAndClosed());
    Outcome outcome;
    auto step = initStep(world.device, outcome);
    step->start();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return world.receiver.stepCount(Step::Init) == 1; }));
    // The clock starts once the receiver has the request, so the attempt itself lasts at least the
    // tenth of a second waited below.
    const auto since = std::chrono::steady_clock::now();
    // The peer closes after a tenth of a second, as a time-out would end the attempt.
    runMainRunLoopUntil([&] { return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(100); });
    world.receiver.peer().release();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return outcome.reports() == 1; }));
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(world.receiver.stepCount(Step::Init), 2u);
    // An empty list shows that the second request was sent without asking for a delay, unlike the
    // quick refusals in the test above, which ask for 0.25 s.
    EXPECT_TRUE(world.delays.seconds().empty());
}

TEST(KZZozOzivazPhase, CancelInFlightCallsNoHandler) {
    ChunkedUploadWorld world;
    world.receiver.script(Step::Init, heldAndClosed());
    Outcome outcome;
    auto step = initStep(world.device, outcome);
    step->start();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return world.receiver.stepCount(Step::Init) == 1; }));
    step->cancel();
    // The connection is closed only after the cancel, so the failure it causes belongs to an
    // attempt that no longer counts and must lead to neither a report nor a retry.
    world.receiver.peer().release();
    Outcome other;
    auto next = initStep(world.device, other);
    next->start();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return other.reports() == 1; }));
    EXPECT_EQ(outcome.reports(), 0);
    // One request from the cancelled step and one from the step after it; a third would be a retry
    // of the cancelled one.
    EXPECT_EQ(world.receiver.stepCount(Step::Init), 2u);
}

TEST(KZZozOzivazPhase, StartSendsAgainOnlyOnceTheStepHasEnded) {
    ChunkedUploadWorld world;
    // A 406 ends the chunk step at the first answer, which is the quickest way to a failed state
    // from which start() is allowed again.
    world.receiver.script(Step::Chunk, answer(406));
    Outcome outcome;
    auto step = stepOf(Step::Chunk, world.device, outcome);
    step->start();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return outcome.reports() == 1; }));
    EXPECT_EQ(step->state(), KZZozOzivazPhaseStateFailed);
    EXPECT_EQ(outcome.error->localizedDescription(), "Chunk upload failed");
    // The held answer keeps the second attempt in the running state, so the extra start() and the
    // state check cannot race with its end.
    world.receiver.script(Step::Chunk, heldAndClosed());
    step->start();
    step->start();  // running: nothing
    ASSERT_TRUE(runMainRunLoopUntil([&] { return world.receiver.stepCount(Step::Chunk) == 2; }));
    EXPECT_EQ(step->state(), KZZozOzivazPhaseStateRunning);
    step->cancel();
    world.receiver.peer().release();
    // Two requests for three start() calls: the first attempt, the restart after the failure, and
    // nothing for the call made while running.
    EXPECT_EQ(world.receiver.stepCount(Step::Chunk), 2u);
}

TEST(KZZozOzivazPhase, ACommitAnsweredWithoutABodySucceedsWithEmptyData) {
    ChunkedUploadWorld world;
    // The commit step passes the answer's bytes on without parsing them, so an empty body is a
    // success and not a JSON error.
    world.receiver.script(Step::Commit, answer(200, ""));
    Outcome outcome;
    auto step = stepOf(Step::Commit, world.device, outcome);
    step->start();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return outcome.reports() == 1; }));
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_TRUE(outcome.answer.empty());
    EXPECT_EQ(step->state(), KZZozOzivazPhaseStateSucceeded);
}

TEST(KZZozOzivazPhase, RetryAfterGivesTheDelayWithinItsBounds) {
    ChunkedUploadWorld world;
    for (const char* after : {"3", "20000", "10"}) world.receiver.script(Step::Chunk, answer(429, "{}", std::string(after)));
    world.receiver.script(Step::Chunk, answer(200));
    Outcome outcome;
    auto step = stepOf(Step::Chunk, world.device, outcome);
    step->start();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return outcome.reports() == 1; }));
    EXPECT_EQ(outcome.successes, 1);
    // 3 and 20000 both lie outside the accepted range and lead to 5 s, while 10 is inside and is
    // used as it stands. The three 429s do not end the step, and the 200 after them does.
    EXPECT_EQ(world.delays.seconds(), (std::vector<double>{5, 5, 10}));
}

TEST(KZZozOzivazPhase, FailureAnswersFollowEachStepsTable) {
    struct Case {
        const char* name;
        Step step;
        std::vector<LoopbackMediaAPIAnswer> answers;
        std::size_t requests;            // requests the receiver sees
        std::optional<std::string> error;  // none: the step succeeds at last
        long code;
        bool noStorage;
    };
    // Where more failures are scripted than requests expected, the step must have given up by
    // itself: of five 500s only three are used, the third one failing the step. Alternating 500
    // and 502 never fails it, because neither status repeats in a row, and neither do four 429s on
    // the commit. The 400s carry the chunk's own offset 0, so they are neither a correction nor a
    // reason to ask for the upload status.
    const Case cases[] = {
        {"five 500s on a chunk", Step::Chunk, std::vector<LoopbackMediaAPIAnswer>(5, answer(500)), 3,
         "Received same HTTP error twice - failing", 500, false},
        {"400s with the chunk's own offset", Step::Chunk, std::vector<LoopbackMediaAPIAnswer>(5, answer(400, R"({"offset":0})")), 4,
         "Received same HTTP error three times - failing", 400, false},
        {"500 and 502 alternating on init", Step::Init,
         {answer(500), answer(502), answer(500), answer(502), answer(200, R"({"upload_id":"up-1"})")}, 5, std::nullopt, 0, false},
        {"429s on a commit", Step::Commit, {answer(429), answer(429), answer(429), answer(429), answer(200)}, 5, std::nullopt, 0, false},
        {"init 200 without an id", Step::Init, {answer(200, "{}")}, 1,
         "Upload ID not obtained by the server. (Empty string returned for upload ID)", -1, false},
        {"507 on init", Step::Init, {answer(507)}, 1, "Unable to obtain upload id - insufficient space", 507, true},
        {"507 on the thumbnail", Step::Image, {answer(507)}, 1, "Unable to upload thumbnail - insufficient space", 507, true},
        {"507 on a chunk", Step::Chunk, {answer(507)}, 1, "Unable to upload chunk - insufficient space", 507, true},
        {"507 on the commit", Step::Commit, {answer(507)}, 1, "Unable to upload chunk - insufficient space", 507, true},
        {"406 on init", Step::Init, {answer(406)}, 1, "Upload init failed", 406, false},
        {"406 on the thumbnail", Step::Image, {answer(406)}, 1, "Thunbnail upload failed", 406, false},
        {"415 on the commit", Step::Commit, {answer(415)}, 1, "Commit failed", 415, false},
        {"470 on the commit", Step::Commit, {answer(470)}, 1, "Commit failed", 470, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh world, so answers left unused by one case cannot reach the next.
        ChunkedUploadWorld world;
        for (const auto& a : c.answers) world.receiver.script(c.step, a);
        Outcome outcome;
        auto step = stepOf(c.step, world.device, outcome);
        step->start();
        ASSERT_TRUE(runMainRunLoopUntil([&] { return outcome.reports() == 1; }));
        EXPECT_EQ(world.receiver.stepCount(c.step), c.requests);
        if (!c.error) {
            EXPECT_EQ(outcome.successes, 1);
            // A step that succeeded has set no error, so the checks below would dereference a null
            // pointer.
            continue;
        }
        ASSERT_EQ(outcome.failures, 1);
        EXPECT_EQ(outcome.error->domain(), "ZozOzivaz");
        EXPECT_EQ(outcome.error->localizedDescription(), *c.error);
        EXPECT_EQ(outcome.error->code(), c.code);
        // The reason key must be present for the 507 cases and absent for the other failures, so
        // both directions are checked.
        EXPECT_EQ(outcome.error->userInfo().count(KZUploadErrorInfoReasonKey) == 1, c.noStorage);
    }
}

TEST(KZZozOzivazPhase, AChunkAnswerWithAnotherOffsetIsACorrection) {
    ChunkedUploadWorld world;
    // The chunk starts at 100 and the answer names 40. The differing offset wins over the 503: the
    // step ends with a correction to 40, with no retry and no failure report.
    world.receiver.script(Step::Chunk, answer(503, R"({"offset":40})"));
    Outcome outcome;
    auto step = stepOf(Step::Chunk, world.device, outcome, 100);
    step->start();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return outcome.reports() == 1; }));
    EXPECT_EQ(outcome.corrections, 1);
    EXPECT_EQ(outcome.offset, 40u);
}

// The pool's buffers are used again for the chunks that follow: once a chunk was accepted, neither the
// step (which stays the upload's current step) nor its request or connection may keep its bytes.
TEST(KZZozOzivazPhase, AnAcceptedChunkIsLetGo) {
    ChunkedUploadWorld world;
    world.receiver.script(Step::Chunk, answer(200, R"({"upload_id":"up-1","offset":100})"));
    auto chunk = std::make_shared<const NSData>(NSData(100, 'c'));
    const std::weak_ptr<const NSData> watched = chunk;
    int successes = 0;
    // The chunk is moved in, so the test keeps only the weak pointer, and the step variable stays
    // alive to the end. The buffer can expire only if the step itself lets go of it.
    auto step = KZZozOzivazPhaseChunkUpload::initWithUploadID(
        "up-1", std::move(chunk), 0, world.device, "CHUNK", DispatchQueue::main(), [](std::uint64_t) {},
        [](const NSErrorPtr&) {}, [&] { ++successes; }, nullptr);
    step->start();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return successes == 1; }));
    // Waits instead of checking at once, since the request or connection may drop its share a
    // little after the success was reported.
    EXPECT_TRUE(runMainRunLoopUntil([&] { return watched.expired(); }));
    ASSERT_EQ(world.receiver.chunkRequests().size(), 1u);
    EXPECT_EQ(world.receiver.chunkRequests().front().length, 100u);
}

TEST(KZZozOzivazPhase, ABodyThatCannotBeWrittenFailsTheStepAtOnce) {
    ChunkedUploadWorld world;
    Outcome outcome;
    // Raw bytes have no JSON form, so the init body cannot be serialised.
    auto step = initStep(world.device, outcome, {{KZDeviceUploadPropertyReuploadOverwriteID, NSData{1}}});
    step->start();
    // No run loop is turned before this check: the failure handler has to run inside start()
    // itself, before any request reaches the receiver.
    ASSERT_EQ(outcome.failures, 1);
    EXPECT_EQ(step->state(), KZZozOzivazPhaseStateFailed);
    EXPECT_EQ(world.receiver.peer().requestCount(), 0u);
}

TEST(KZZozOzivazPhase, AnUnknownCloudEnvironmentGetsTheLegacyInit) {
    ChunkedUploadWorld world;
    // With no known environment the post-alpha check is false, and that alone selects the legacy
    // form of the init request.
    RegisteredTestCloud cloud("cloud.localhost:1", KZCloudEnvironmentNone, "", "");
    EXPECT_FALSE(KZZozOzivazUtils::isUploadToCloudPostAlphaEnv());
    Outcome outcome;
    auto step = initStep(world.device, outcome);
    step->start();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return outcome.reports() == 1; }));
    EXPECT_EQ(outcome.successes, 1);
    auto uploads = world.receiver.uploads();
    // Guards the indexing below: an empty list would otherwise be read out of bounds.
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(uploads[0].legacyInit);
    EXPECT_TRUE(uploads[0].initBody.empty());
    const auto request = world.receiver.peer().requests()[0];
    // The legacy form has no body, so what it tells the receiver is in the query, while the JSON
    // content type is still sent.
    EXPECT_EQ(request.target, "/webapi/media_files?chunked=true");
    EXPECT_EQ(request.header("content-type"), "application/json;charset=UTF-8");
}

}  // namespace
}  // namespace zozozivaz_phase_test
