#include "app/MediaPlayer/KZVortaneMediaPlayer.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/MediaPlayer/KZMediaPlayerContractSuite.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZMediaPlayerEngineFactory.h"
#include "app/MediaPlayer/KZMediaPlayerEngineTestSupport.h"
#include "app/MediaPlayer/KZMediaPlayerNotificationRecorder.h"
#include "app/MediaPlayer/KZVortaneAsset.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/vortane_client_kit_stand_in.h"

// The contract suite makes its engine while a stand-in framework is installed.
template <>
struct KZMediaPlayerContractEngineMaker<KZVortaneMediaPlayer> {
    static KZMediaPlayerPtr make(const KZMediaPlayerControllerPtr& controller) {
        VortaneClientKitStandIn::Scope kit;
        return std::make_shared<KZVortaneMediaPlayer>(controller);
    }
};

using VortaneEngines = testing::Types<KZVortaneMediaPlayer>;
INSTANTIATE_TYPED_TEST_SUITE_P(Vortane, KZMediaPlayerContract, VortaneEngines);

namespace {

using VortaneKit = VortaneClientKitStandIn;

constexpr const char* vortaneEngineMoviePath = "/media/vortane/harbour.kd";
constexpr const char* vortaneEngineOtherPath = "/media/vortane/bay.wmv";

// Both media share these values, so the tests tell them apart by path, duration and size alone.
ValueDictionary vortaneEngineMetadata() {
    return {{vortane::AssetMetadataKeyContainerType, Value(1)},
            {vortane::AssetMetadataKeyVideoCodec, Value(1)},
            {vortane::AssetMetadataKeyAudioCodec, Value(1)}};
}

class KZVortaneMediaPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        kit.addMedia(vortaneEngineMoviePath, {vortaneEngineMetadata(), 120.0, {640, 360}});
        kit.addMedia(vortaneEngineOtherPath, {vortaneEngineMetadata(), 30.0, {320, 240}});
        // Registration does nothing without an installed kit; the kit member is already
        // constructed when SetUp runs.
        KZVortaneMediaPlayer::registerEngine();
    }
    void TearDown() override {
        // The controllers go first and the slot is emptied, then the queue is drained, so that
        // work still waiting runs inside this test and not in the next one.
        controller.reset();
        other.reset();
        KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::Vortane, nullptr);
        drain();
    }
    static void drain() {
        // Gives up after two seconds without failing the test, because the result is not looked
        // at.
        runMainRunLoopUntil([] { return !DispatchQueue::mainQueueHasWork(); }, std::chrono::seconds(2));
    }
    static KZAssetPtr asset(const char* path) {
        return std::make_shared<KZVortaneAsset>(NSURL::fileURLWithPath(path), std::nullopt, std::nullopt);
    }
    void setAsset(const KZMediaPlayerControllerPtr& owner, const char* path) {
        NSErrorPtr error;
        // A failed assertion here leaves only this helper; the calling test goes on with its next
        // line.
        ASSERT_TRUE(owner->setAsset(asset(path), &error));
    }
    // Players are counted from 0 in the order their engines were made.
    VortaneKit::StandInPlayer& player(std::size_t index = 0) { return *kit.player(index); }

    VortaneKit::Scope kit;
    KZMediaPlayerControllerPtr controller = KZMediaPlayerController::init();
    KZMediaPlayerControllerPtr other;
    // The finish notification is not in this list; finishes collects it, which lets a test expect
    // this recorder to be empty after a failure.
    KZMediaPlayerNotificationRecorder reports{{KZMediaSourceTypeAvailableNotification,
                                               KZMediaMediaTypesAvailableNotification,
                                               KZMediaPlayerLoadStateDidChangeNotification,
                                               KZMediaPlayerPlaybackStateDidChangeNotification,
                                               KZMediaDurationAvailableNotification,
                                               KZMediaNaturalMovieSizeAvailableNotification}};
    KZMediaPlayerFinishLog finishes;
};

TEST_F(KZVortaneMediaPlayerTest, PlayOnAFreshEnginePrerollsOnceThenStartsAtTheInitialTime) {
    setAsset(controller, vortaneEngineMoviePath);
    controller->setInitialPlaybackTime(12.5);
    kit.script().takePlayerLog();
    controller->play();
    // Still stopped right after play: the start waits for the preroll completion, which needs the
    // run loop to turn.
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateStopped);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->playbackState() == KZMediaPlaybackStatePlaying; }));
    // The seek has to come before the rate, or playback would begin at the wrong place for a
    // moment.
    EXPECT_EQ(kit.script().takePlayerLog(), (std::vector<std::string>{"preroll", "seek 12.5", "rate 1"}));
    EXPECT_TRUE(controller->isPreparedToPlay());
    EXPECT_EQ(controller->loadState(), KZMediaLoadStatePlayable | KZMediaLoadStatePlaythroughOK);
    EXPECT_EQ(controller->mediaTypes(), KZMediaTypeVideo | KZMediaTypeAudio);
    EXPECT_EQ(controller->mediaSourceType(), KZMediaSourceTypeFile);
    drain();
    auto names = reports.names();
    std::vector<std::string> engineReports;
    // Duration and natural size arrive through their own queued notifications, so their place
    // among the engine's reports is not fixed. They are filtered out before the order is compared.
    for (const auto& name : names)
        if (name != KZMediaDurationAvailableNotification && name != KZMediaNaturalMovieSizeAvailableNotification)
            engineReports.push_back(name);
    EXPECT_EQ(engineReports, (std::vector<std::string>{KZMediaSourceTypeAvailableNotification,
                                                       KZMediaMediaTypesAvailableNotification,
                                                       KZMediaPlayerLoadStateDidChangeNotification,
                                                       KZMediaPlayerPlaybackStateDidChangeNotification}));
    EXPECT_NE(std::find(names.begin(), names.end(), KZMediaDurationAvailableNotification), names.end());
    EXPECT_DOUBLE_EQ(controller->duration(), 120.0);
    EXPECT_EQ(controller->naturalSize(), (CGSize{640, 360}));
}

TEST_F(KZVortaneMediaPlayerTest, PlayWhenPreparedStartsWithoutANewPreroll) {
    setAsset(controller, vortaneEngineMoviePath);
    // Preparing alone opens the media and leaves the playback state stopped.
    controller->prepareToPlay();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->isPreparedToPlay(); }));
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateStopped);
    kit.script().takePlayerLog();
    controller->play();
    // No initial time was set, so the default of -1 becomes a seek to 0. The absence of a preroll
    // entry shows that the earlier preparation was used.
    EXPECT_EQ(kit.script().takePlayerLog(), (std::vector<std::string>{"seek 0", "rate 1"}));
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStatePlaying);
    controller->pause();
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStatePaused);
    controller->play();
    // After a pause there is no seek, so playback goes on from where it stood.
    EXPECT_EQ(kit.script().takePlayerLog(), (std::vector<std::string>{"pause", "resume", "rate 1"}));
    controller->stop();
    EXPECT_FALSE(controller->isPreparedToPlay());
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateStopped);
}

// The framework's load status reaches the controller once the preparation has ended: a player that stands
// to refill its buffers is stalled, and playable again when they hold enough.
TEST_F(KZVortaneMediaPlayerTest, TheFrameworksStallsReachTheControllerOncePrepared) {
    setAsset(controller, vortaneEngineMoviePath);
    // A stall before the preparation has ended must leave the load state unknown.
    player().changeLoadStatus(vortane::PlayerLoadStatusStalled);
    drain();
    EXPECT_EQ(controller->loadState(), KZMediaLoadStateUnknown);
    controller->play();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->playbackState() == KZMediaPlaybackStatePlaying; }));
    EXPECT_EQ(controller->loadState(), KZMediaLoadStatePlayable | KZMediaLoadStatePlaythroughOK);
    // Clears the reports of the preparation, so the counts below start from zero.
    reports.clear();
    const struct {
        int status;
        KZMediaLoadState expected;
        // The counts are running totals: the stall makes 1, the recovery 2, and status 0 matches
        // neither case, so it stays at 2.
        size_t reported;
    } steps[] = {
        {vortane::PlayerLoadStatusStalled, KZMediaLoadStatePlayable | KZMediaLoadStateStalled, 1},
        {vortane::PlayerLoadStatusPlayable, KZMediaLoadStatePlayable | KZMediaLoadStatePlaythroughOK, 2},
        {0, KZMediaLoadStatePlayable | KZMediaLoadStatePlaythroughOK, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.status);
        player().changeLoadStatus(step.status);
        drain();
        EXPECT_EQ(controller->loadState(), step.expected);
        const auto names = reports.names();
        EXPECT_EQ(std::count(names.begin(), names.end(), std::string(KZMediaPlayerLoadStateDidChangeNotification)),
                  long(step.reported));
    }
}

TEST_F(KZVortaneMediaPlayerTest, SeekingByRate) {
    setAsset(controller, vortaneEngineMoviePath);
    // Seeking from the stopped state has to preroll first, so the seeking state appears only after
    // the run loop has turned.
    controller->beginSeekingForward();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->playbackState() == KZMediaPlaybackStateSeekingForward; }));
    EXPECT_FLOAT_EQ(player().rate(), 2.0f);
    controller->endSeeking();
    // The state saved before this seek was stopped with rate 0, and endSeeking puts back both.
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateStopped);
    EXPECT_FLOAT_EQ(player().rate(), 0.0f);

    controller->stop();
    controller->play();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->playbackState() == KZMediaPlaybackStatePlaying; }));
    controller->beginSeekingBackward();
    // On a playing engine the seek takes effect at once, with no wait.
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateSeekingBackward);
    EXPECT_FLOAT_EQ(player().rate(), 2.0f);
    controller->beginSeekingForward();
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateSeekingForward);
    controller->endSeeking();
    // The saved state is the one before the forward seek began: backward, at rate 2.
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateSeekingBackward);
    // endSeeking does not change the saved pair, so a second call writes the same backward state
    // again.
    controller->endSeeking();
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateSeekingBackward);
}

TEST_F(KZVortaneMediaPlayerTest, SeekWhileStoppedIsIgnored) {
    setAsset(controller, vortaneEngineMoviePath);
    kit.script().takePlayerLog();
    controller->setCurrentPlaybackTime(30);
    // An empty log shows that the seek was dropped before it reached the framework, not merely
    // overridden later.
    EXPECT_TRUE(kit.script().takePlayerLog().empty());
    controller->play();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->playbackState() == KZMediaPlaybackStatePlaying; }));
    kit.script().takePlayerLog();
    controller->setCurrentPlaybackTime(30);
    EXPECT_EQ(kit.script().takePlayerLog(), (std::vector<std::string>{"seek 30"}));
    EXPECT_DOUBLE_EQ(controller->currentPlaybackTime(), 30);
}

TEST_F(KZVortaneMediaPlayerTest, ScalingModesReachTheFramework) {
    setAsset(controller, vortaneEngineMoviePath);
    // Each pair is the mode set and the mode the framework should get: 1, 2 and 3 arrive as they
    // are, while 0 and 7 arrive as 3.
    for (auto [mode, passed] : {std::pair{1, 1}, {2, 2}, {3, 3}, {0, 3}, {7, 3}}) {
        controller->setScalingMode(mode);
        EXPECT_EQ(player().scalingMode(), passed) << mode;
    }
}

TEST_F(KZVortaneMediaPlayerTest, AFailedOpenLeavesTheEngineUnpreparedAndReportsTheFailure) {
    kit.addMedia("/media/vortane/broken.kd", {vortaneEngineMetadata(), 10, {}, false});
    setAsset(controller, "/media/vortane/broken.kd");
    controller->play();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return finishes.finished(); }));
    // The failure report and the preroll completion are queued separately, so both must have run
    // before the engine's state is checked.
    drain();
    EXPECT_EQ(finishes.reason(), KZMediaPlayerPlaybackDidFinishReasonPlaybackError);
    ASSERT_TRUE(finishes.error());
    EXPECT_EQ(finishes.error()->domain(), vortane::PlayerErrorDomain);
    EXPECT_EQ(finishes.error()->localizedDescription(), "can not open the url!");
    EXPECT_FALSE(controller->isPreparedToPlay());
    EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateStopped);
    EXPECT_EQ(controller->loadState(), KZMediaLoadStateUnknown);
    // Nothing about source, media types or load state is reported, since finishPrepareToPlay is
    // not reached when the preroll fails.
    EXPECT_TRUE(reports.names().empty());
}

TEST_F(KZVortaneMediaPlayerTest, OneEnginesEndDoesNotReachAnother) {
    other = KZMediaPlayerController::init();
    setAsset(controller, vortaneEngineMoviePath);
    setAsset(other, vortaneEngineOtherPath);
    // Each recorder listens to one controller, so a finish delivered to the wrong one would show
    // up here.
    KZMediaPlayerNotificationRecorder otherFinishes{{KZMediaPlayerPlaybackDidFinishNotification}, Value(other)};
    KZMediaPlayerNotificationRecorder firstFinishes{{KZMediaPlayerPlaybackDidFinishNotification}, Value(controller)};
    controller->play();
    other->play();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return other->playbackState() == KZMediaPlaybackStatePlaying; }));
    // Player 0 belongs to the first controller, whose asset was set first.
    player(0).playToEnd();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !firstFinishes.notifications().empty(); }));
    // Gives a stray report to the second controller time to arrive before its absence is checked.
    drain();
    EXPECT_TRUE(otherFinishes.notifications().empty());
    EXPECT_EQ(firstFinishes.notifications().size(), 1u);
    EXPECT_EQ(other->playbackState(), KZMediaPlaybackStatePlaying);
}

TEST_F(KZVortaneMediaPlayerTest, ThumbnailsComeFromOneGeneratorPerContent) {
    // Shared between the test and the handler: if the wait times out, a late answer still has
    // valid memory to write to. The mutex is there because the handler may run on another thread.
    struct Answer {
        std::mutex mutex;
        bool done = false;
        UIImagePtr image;
        double requested = -1;
        NSErrorPtr error;
    };
    auto request = [&](int option) {
        auto answer = std::make_shared<Answer>();
        controller->requestThumbnailImageWithSize({64, 48}, 4.0, option,
                                                  [answer](double requested, const UIImagePtr& image, double,
                                                           const NSErrorPtr& error) {
                                                      std::lock_guard lock(answer->mutex);
                                                      answer->done = true;
                                                      answer->image = image;
                                                      answer->requested = requested;
                                                      answer->error = error;
                                                  });
        runMainRunLoopUntil([&] {
            std::lock_guard lock(answer->mutex);
            return answer->done;
        });
        return answer;
    };
    // No content yet: the request gets no answer.
    bool answered = false;
    controller->requestThumbnailImageWithSize({64, 48}, 4.0, 1, [&](double, const UIImagePtr&, double, const NSErrorPtr&) {
        answered = true;
    });
    EXPECT_FALSE(answered);

    setAsset(controller, vortaneEngineMoviePath);
    auto exact = request(1);
    ASSERT_TRUE(exact->image);
    EXPECT_DOUBLE_EQ(exact->requested, 4.0);
    EXPECT_EQ(exact->image->size(), (CGSize{64, 48}));
    auto generator = kit.lastGenerator();
    // Option 1 is the exact one, so the tolerance is 0.
    EXPECT_EQ(generator->toleranceBefore, 0);
    request(0);
    // The same content keeps its generator, but the looser option 0 has replaced the tolerance of
    // the exact request.
    EXPECT_EQ(kit.lastGenerator(), generator);
    EXPECT_EQ(generator->toleranceAfter, std::numeric_limits<double>::max());

    setAsset(controller, vortaneEngineOtherPath);
    request(0);
    // New content drops the old generator, so this request made another.
    EXPECT_NE(kit.lastGenerator(), generator);
    // Three requests had content, the exact one and two loose ones; the first request, made
    // without content, adds nothing.
    EXPECT_EQ(kit.script().generatorThreads, 3);
}

TEST_F(KZVortaneMediaPlayerTest, WithoutTheFrameworkTheSlotMakesNoEngine) {
    // SetUp has already filled the slot, so it is emptied first; otherwise the old registration
    // would hide that registerEngine did nothing.
    KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::Vortane, nullptr);
    VortaneKit::Scope inner;
    // An empty kit counts as not installed, which makes registerEngine return early.
    vortane::installClientKit({});
    KZVortaneMediaPlayer::registerEngine();
    EXPECT_FALSE(KZIsMediaPlayerEngineRegistered(KZMediaPlayerEngineSlot::Vortane));
    NSErrorPtr error;
    EXPECT_FALSE(controller->setAsset(asset(vortaneEngineMoviePath), &error));
    EXPECT_TRUE(error);
}

}  // namespace
