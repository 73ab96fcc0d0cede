// The app-facing player over the wrapper and a scripted handler: preroll and its block, the load
// status and notifications (handled on the main queue, each after its property, also when the
// handler reports from another thread), rate, pause and resume, app activity and the seek window.
#include "framework/wrapper/player.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/clientkit/videolayer/video_layer.h"
#include "framework/wrapper/vx_player.h"
#include "framework/wrapper/wrapper_test_handler.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/main_queue_pump.h"

namespace {

using wrapper_test::ScriptedHandler;

// Drains what is queued now and what that queues in turn.
void Settle()
{
    // The passes don't wait for other threads, so work that one has still to queue needs
    // DrainMainQueueUntil, as in TearDown.
    for (int i = 0; i < 5; ++i)
        DispatchQueue::drainMainQueue();
}

// Each test gets a fresh player and records what it posts. The vectors posted, onMain and
// durations grow together, so one index in all three describes one notification: its name, whether
// it came on the main thread, and the duration the player showed at that moment.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NSRunLoop::mainRunLoop();
        player = Player::init();
        // Giving the player as the observed object keeps notifications of the same names from
        // other senders out of the record.
        for (const char* name :
             {PlayerDurationAvailableNotification, PlayerNaturalSizeAvailableNotification,
              PlayerStatusDidChangeNotification, PlayerLoadStatusDidChangeNotification,
              PlayerDidPlayToEndTimeNotification, PlayerFailedToPlayToEndNotification})
            NSNotificationCenter::defaultCenter().addObserver(this, name, Value(std::static_pointer_cast<NSObject>(player)),
                                                              [this](const NSNotification& note) {
                                                                  posted.push_back(note.name);
                                                                  onMain.push_back(DispatchQueue::isMainThread());
                                                                  // Read during delivery and not afterwards, so a
                                                                  // notification sent before its property was set
                                                                  // would leave the old value here.
                                                                  durations.push_back(player->duration());
                                                              });
    }
    void TearDown() override
    {
        // The observer goes first: its block uses this fixture and dereferences player, which is
        // about to become null.
        NSNotificationCenter::defaultCenter().removeObserver(this);
        // The metadata request holds the player until its completion has come to the main queue.
        std::weak_ptr<Player> weak = player;
        player.reset();
        // Also a leak check: a block or cycle that still holds the player keeps weak alive and
        // fails the test.
        EXPECT_TRUE(DrainMainQueueUntil([&] { return weak.expired(); }));
    }
    // Prerolls an item the scripted handler opens; answers its handler.
    std::shared_ptr<ScriptedHandler> Preroll(const std::string& url = "file:///media/clip.kd")
    {
        player->setContentURL(NSURL::URLWithString(url));
        player->prerollWithCompletionHandler([this](bool finished) { blockCalls.push_back(finished); });
        // The handler is made while the preroll call runs, so callers can use it without draining
        // the queue. It is null when none was made.
        return ScriptedHandler::last();
    }
    size_t Count(const std::string& name) const { return std::count(posted.begin(), posted.end(), name); }

    // Declared before player, so it is constructed first and destroyed last, and the scripted
    // set-up stands for the player's whole life.
    wrapper_test::ScriptedHandlerScope scope;
    std::shared_ptr<Player> player;
    std::vector<std::string> posted;
    std::vector<bool> onMain;
    std::vector<double> durations;
    std::vector<bool> blockCalls;
};

TEST_F(PlayerTest, APrerollWithoutAURLDoesNothing)
{
    // With no URL the block is neither answered with false nor kept for later, and no handler is
    // made.
    player->prerollWithCompletionHandler([this](bool finished) { blockCalls.push_back(finished); });
    Settle();
    EXPECT_TRUE(blockCalls.empty());
    EXPECT_FALSE(player->hasPrerollHandler());
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(ScriptedHandler::last(), nullptr);
}

TEST_F(PlayerTest, AnHttpsURLIsRefusedAndAnotherSchemeSetsTheOtherSourceType)
{
    Preroll("https://example.test/clip.kd");
    EXPECT_EQ(player->sourceType(), PlayerSourceTypeHTTPS);
    // The refusal is answered inside the preroll call, since nothing has been drained yet. The
    // failure notification is counted only after Settle.
    ASSERT_EQ(blockCalls, std::vector<bool>{false});
    ASSERT_NE(player->error(), nullptr);
    EXPECT_EQ(player->error()->domain(), PlayerErrorDomain);
    EXPECT_EQ(player->error()->code(), 1);
    EXPECT_EQ(player->error()->localizedDescription(), "can not open the url!");
    EXPECT_EQ(player->state(), PlayerStateFailed);
    EXPECT_EQ(player->loadStatus(), PlayerLoadStatusUnknown);
    Settle();
    EXPECT_EQ(Count(PlayerFailedToPlayToEndNotification), 1u);

    // After an error play does nothing until the next preroll drops it.
    player->play();
    auto handler = Preroll("http://example.test/clip.kd");
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(player->sourceType(), PlayerSourceTypeOther);
    EXPECT_EQ(player->error(), nullptr);
    EXPECT_EQ(handler->opens, 1);
    Preroll("file:///media/clip.kd");
    EXPECT_EQ(player->sourceType(), PlayerSourceTypeFile);
}

TEST_F(PlayerTest, AFullBufferCallsTheBlockOnceOnTheMainQueue)
{
    auto handler = Preroll();
    ASSERT_NE(handler, nullptr);
    // 0.98 is not yet full: the load status moves to stalled, and the block stays pending.
    handler->reportProgress(0.98f);
    Settle();
    EXPECT_EQ(player->loadStatus(), PlayerLoadStatusStalled);
    EXPECT_EQ(player->state(), PlayerStateUnknown);
    EXPECT_TRUE(blockCalls.empty());

    // Two full reports before the main queue runs: one call.
    handler->reportProgress(0.995f);
    handler->reportProgress(1.0f);
    EXPECT_TRUE(blockCalls.empty());
    Settle();
    EXPECT_EQ(blockCalls, std::vector<bool>{true});
    EXPECT_EQ(player->state(), PlayerStateReadyToPlay);
    EXPECT_EQ(player->loadStatus(), PlayerLoadStatusPlayable);
    EXPECT_FLOAT_EQ(player->bufferingPercent(), 1.0f);
    // One post for the change to stalled and one for the change to playable. The second full
    // report finds the status already playable and adds none.
    EXPECT_EQ(Count(PlayerLoadStatusDidChangeNotification), 2u);
    EXPECT_FALSE(player->hasPrerollHandler());
}

TEST_F(PlayerTest, ReportsFromTheEngineThreadSetPropertiesOnTheMainQueueBeforeTheirNotifications)
{
    auto handler = Preroll();
    // Both values are written before the thread starts, so the engine thread and the later
    // main-queue work see them without a lock.
    handler->length = 125.5;
    handler->size = CGSize{640, 360};
    std::thread engine([&] {
        handler->postNotificationName(VXPlayerMediaDurationDidChangeNotification);
        handler->postNotificationName(VXPlayerMediaIdealSizeDidChangeNotification);
        handler->postNotificationName(VXPlayerMediaDidConcludeNotification);
    });
    engine.join();
    // Nothing is touched on the reporting thread.
    EXPECT_EQ(player->duration(), 0);
    ASSERT_TRUE(DrainMainQueueUntil([&] { return Count(PlayerDidPlayToEndTimeNotification) == 1; }));
    EXPECT_EQ(posted, (std::vector<std::string>{PlayerDurationAvailableNotification,
                                                PlayerNaturalSizeAvailableNotification,
                                                PlayerDidPlayToEndTimeNotification}));
    // The first entry belongs to the duration notification, so 125.5 here shows that the property
    // was set before the post.
    EXPECT_EQ(durations.front(), 125.5);
    EXPECT_EQ(player->naturalSize().width, 640);
    for (bool main : onMain)
        EXPECT_TRUE(main);
}

TEST_F(PlayerTest, PlayStatesMoveTheLoadStatusAndStoppedAfterUnknownPostsNothing)
{
    auto handler = Preroll();
    // The load status is already unknown, so this report changes nothing and posts nothing. The
    // same state does post in the table below, where it follows another status.
    handler->report(3);
    Settle();
    EXPECT_EQ(player->loadStatus(), PlayerLoadStatusUnknown);
    EXPECT_EQ(Count(PlayerLoadStatusDidChangeNotification), 0u);
    // Each pair is a reported play state and the load status it must give. Starting from 0, the
    // statuses run 3, 2, 2, 3, 0, 3, 3, which makes five changes and so five posts for seven
    // reports. State 9 gives the same status as 0, 1 and 2.
    const std::pair<int32_t, int32_t> steps[] = {{2, 3}, {4, 2}, {5, 2}, {1, 3}, {3, 0}, {0, 3}, {9, 3}};
    size_t expectedPosts = 0;
    int32_t status = 0;
    for (const auto& [state, loadStatus] : steps) {
        handler->report(state);
        Settle();
        // The comparison adds 1 when the status differs from the previous step and 0 when it
        // repeats.
        expectedPosts += loadStatus != status;
        status = loadStatus;
        EXPECT_EQ(player->loadStatus(), loadStatus) << state;
        EXPECT_EQ(Count(PlayerLoadStatusDidChangeNotification), expectedPosts) << state;
    }
}

TEST_F(PlayerTest, RatePauseAndResume)
{
    auto handler = Preroll();
    player->pause();  // rate 0: nothing
    player->resume(); // not paused: nothing
    EXPECT_TRUE(handler->calls.empty());
    player->setRate(1.0f);
    EXPECT_EQ(handler->calls, std::vector<std::string>{"play"});
    // While playing, a new rate other than zero is only stored: the handler gets no second play.
    player->setRate(2.0f);
    EXPECT_EQ(player->rate(), 2.0f);
    EXPECT_EQ(handler->calls.size(), 1u);
    player->pause();
    EXPECT_EQ(player->rate(), 0);
    EXPECT_EQ(handler->calls.back(), "pause");
    // Resuming goes back to rate 1.0. The 2.0 set before the pause is not restored.
    player->resume();
    EXPECT_EQ(player->rate(), 1.0f);
    EXPECT_EQ(handler->calls.back(), "play");
    // Rate 0 stops the handler, whereas pause() above also brings the rate to 0 but leaves the
    // player able to resume.
    player->setRate(0);
    EXPECT_EQ(handler->calls.back(), "stop");
    // A player without a layer passes as well, because the expression is then false.
    EXPECT_FALSE(player->layer() && player->layer()->isAnimating());
    // Stopped, the player no longer hears its wrapper.
    handler->length = 9;
    handler->postNotificationName(VXPlayerMediaDurationDidChangeNotification);
    Settle();
    EXPECT_EQ(player->duration(), 0);
}

TEST_F(PlayerTest, ResigningActivePausesOnlyWhatTheUserDidNotPause)
{
    struct Case {
        bool pausedByUser;
        std::string lastCallAfterBecomingActive;
        float rateAfter;
    };
    // In the first case resigning active pauses the player, and becoming active plays it again at
    // 1.0. In the second the user's pause came first, so becoming active must leave "pause" as the
    // last call and the rate at 0.
    for (const Case& c : {Case{false, "play", 1.0f}, Case{true, "pause", 0.0f}}) {
        auto handler = Preroll();
        player->setRate(1.0f);
        if (c.pausedByUser)
            player->pause();
        NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillResignActiveNotification);
        Settle();
        EXPECT_EQ(handler->calls.back(), "pause");
        EXPECT_EQ(player->rate(), 0);
        NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidBecomeActiveNotification);
        Settle();
        EXPECT_EQ(handler->calls.back(), c.lastCallAfterBecomingActive) << c.pausedByUser;
        EXPECT_EQ(player->rate(), c.rateAfter) << c.pausedByUser;
        // Stops the player, so the next case does not begin with this one still playing.
        player->setRate(0);
    }
}

TEST_F(PlayerTest, ASeekIsCarriedOutWithinTheRangeOrAHundredthOfASecondOfItsEnds)
{
    auto handler = Preroll();
    handler->seekable = true;
    handler->seekFrom = 0;
    handler->seekTo = 30;
    struct Case {
        double t;
        bool carried;
    };
    // With a range of 0 to 30 and a slack of 0.01, 30.009 is 0.009 past the end and carried out,
    // while 31.0 is refused. Likewise -0.005 passes and -0.5 does not.
    for (const Case& c : {Case{12.5, true}, Case{30.0, true}, Case{30.009, true}, Case{31.0, false}, Case{-0.005, true},
                          Case{-0.5, false}}) {
        handler->calls.clear();
        // Put back for each case, so a refused seek must show 7 and not the time left by the seek
        // before it.
        handler->elapsed = 7;
        player->seekToTime(c.t);
        if (c.carried) {
            // The time is handed on as asked, not clamped to the range: 30.009 arrives as
            // "30.009000". The seek is bracketed by startSeeking and stopSeeking, in that order.
            EXPECT_EQ(handler->calls, (std::vector<std::string>{"startSeeking", "setElapsedTime " + std::to_string(c.t),
                                                                 "stopSeeking"}))
                << c.t;
            EXPECT_EQ(player->currentTime(), c.t);
        } else {
            EXPECT_TRUE(handler->calls.empty()) << c.t;
            EXPECT_EQ(player->currentTime(), 7);
        }
    }
    // 10 lies well inside the range, so only the seekable flag can hold this seek back.
    handler->seekable = false;
    handler->calls.clear();
    player->seekToTime(10);
    EXPECT_TRUE(handler->calls.empty());
    Settle();
    // Neither the carried nor the refused seeks may post one of the observed notifications.
    EXPECT_TRUE(posted.empty());
}

TEST_F(PlayerTest, AnEngineErrorFailsThePlayerWithTheWrappersText)
{
    auto handler = Preroll();
    // The text is in place before the report, because the player takes it from the wrapper when it
    // handles the error.
    handler->error = "The file is damaged.";
    handler->postNotificationName(VXPlayerMediaErrorOccurredNotification);
    Settle();
    ASSERT_NE(player->error(), nullptr);
    EXPECT_EQ(player->error()->localizedDescription(), "The file is damaged.");
    EXPECT_EQ(player->state(), PlayerStateFailed);
    EXPECT_EQ(Count(PlayerFailedToPlayToEndNotification), 1u);
    EXPECT_EQ(handler->calls.back(), "stop");
}

TEST_F(PlayerTest, VolumeMuteAndVisualContent)
{
    auto handler = Preroll();
    // 150 is cut to 100 before it reaches the wrapper and the handler.
    player->setVolume(150);
    EXPECT_EQ(player->currentPlayer()->volume(), 100);
    EXPECT_EQ(handler->handlerVolume, 100);
    // The other direction: the volume changes in the handler, and its notification makes the
    // player take over 40.
    handler->handlerVolume = 40;
    handler->postNotificationName(VXPlayerVolumeDidChangeNotification);
    Settle();
    EXPECT_EQ(player->volume(), 40);
    player->setMuted(true);
    EXPECT_TRUE(handler->handlerMuted);
    handler->visual = true;
    handler->postNotificationName(VXPlayerVisualStateDidChangeNotification);
    Settle();
    // Only the video bit is tested, so other media types may be set in the mask too.
    EXPECT_EQ(player->mediaTypeMask() & PlayerMediaTypeVideo, PlayerMediaTypeVideo);
}

}  // namespace
