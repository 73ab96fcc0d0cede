/*
 * Runs a KZChromeSession against a CastReceiverPeer that plays the receiver, and checks both ends:
 * the events the delegate recorded and the messages the peer received. Answers arrive through the
 * main run loop, so a test issues a call, waits with runMainRunLoopUntil for its effect and only
 * then compares. SessionTest supplies the peer, the delegate and the session, and startUntil()
 * brings the session to a named event. Most checks need "ready" first, because commands do nothing
 * without a media channel.
 */
#include "app/ChromeCast/KZChromeSession.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/ChromeCast/chromecast_test_support.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"

using chromecast_test::RecordingSessionDelegate;

namespace {

struct SessionTest {
    // Declared first and so destroyed last: the session goes before the delegate and the peer it
    // talks to.
    CastReceiverPeer peer;
    std::shared_ptr<RecordingSessionDelegate> delegate = std::make_shared<RecordingSessionDelegate>();
    KZChromeSessionPtr session;

    SessionTest() {
        DispatchQueue::markMainThread();
        // Setting 1 chooses the first receiver application, the one the launch message is compared
        // with in the first test.
        NSUserDefaults::standardUserDefaults()->setInteger(1, "chromecastReceiver");
        session = std::make_shared<KZChromeSession>(std::make_shared<CastContext>("com.tessolan.cloudcast"),
                                                    chromecast_test::receiverFor(peer));
        session->setDelegate(delegate);
    }
    // The result tells whether the event was heard, so tests assert on it and stop there if the
    // start went another way.
    bool startUntil(const char* event) {
        session->startChromeSession();
        return runMainRunLoopUntil([&] { return delegate->heard(event); });
    }
};

}  // namespace

TEST(KZChromeSession, StartsTheConfiguredReceiverApplicationAndIsReadyOnlyOnceTheChannelIsAttached) {
    SessionTest test;
    // Before the start there is no channel, and the getters answer with their fallbacks.
    EXPECT_EQ(test.session->playerState(), -1);
    EXPECT_EQ(test.session->streamPosition(), 0.0);
    ASSERT_TRUE(test.startUntil("ready"));
    // The whole list is compared, so a second "ready" or an event ahead of it would fail too.
    EXPECT_EQ(test.delegate->events, (std::vector<std::string>{"ready"}));
    auto launches = test.peer.receivedOfType("LAUNCH");
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].message["appId"].stringValue(), KZChromeSession::receiverApplicationID(1));
    EXPECT_TRUE(test.session->messageStream()->isAttached());

    // The four identifiers are the info dictionary's, and nothing answers outside 1-4.
    for (unsigned setting = 1; setting <= 4; ++setting) EXPECT_FALSE(KZChromeSession::receiverApplicationID(setting).empty());
    EXPECT_NE(KZChromeSession::receiverApplicationID(1), KZChromeSession::receiverApplicationID(3));
    // 0 and 5 are the nearest values outside the range on either side.
    EXPECT_TRUE(KZChromeSession::receiverApplicationID(0).empty());
    EXPECT_TRUE(KZChromeSession::receiverApplicationID(5).empty());

    test.session->publishCapabilities();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !test.peer.receivedOfType("CAPABILITIES").empty(); }));
    EXPECT_EQ(test.peer.receivedOfType("CAPABILITIES")[0].message["capabilities"],
              Value(ValueDictionary{{"disconnect_intent", Value(true)}}));
}

TEST(KZChromeSession, FailedStartsAreWrappedAndAChannelThatCannotAttachIsAFailure) {
    {
        // Each block has its own peer and session, so the refused launch does not carry over into
        // the second case.
        SessionTest test;
        test.peer.setLaunchFails(true);
        ASSERT_TRUE(test.startUntil("failed"));
        ASSERT_TRUE(test.delegate->error);
        EXPECT_EQ(test.delegate->error->code(), kCastErrorLaunchFailed);
        EXPECT_FALSE(test.delegate->error->causedByError());
        EXPECT_FALSE(test.delegate->heard("ready"));
    }
    {
        SessionTest test;
        // The launch succeeds here but the application does not take the media channel. The
        // session has to report that as a failed start, with "failed" as the only event and no
        // "ready" before it.
        test.peer.setApplicationSpeaksMedia(false);
        ASSERT_TRUE(test.startUntil("failed"));
        EXPECT_EQ(test.delegate->events, (std::vector<std::string>{"failed"}));
        EXPECT_EQ(test.delegate->error->code(), kCastErrorChannelClosed);
    }
}

TEST(KZChromeSession, LoadsKeepTheirOwnCompletionsAndARemovedTokenLeavesOnlyTheDelegateTold) {
    SessionTest test;
    ASSERT_TRUE(test.startUntil("ready"));
    std::vector<std::string> completions;
    const Value info = ValueDictionary{{"content_id", Value("p1")}};
    test.session->loadURL("http://127.0.0.1/a.mp4", "A", "", info, [&](bool ok) { completions.push_back(ok ? "a" : "a failed"); });
    // Sent without waiting for the first load, so two completions are pending at once and each
    // must get its own answer.
    test.session->loadURL("http://127.0.0.1/b.mp4", "B", "", info, [&](bool ok) { completions.push_back(ok ? "b" : "b failed"); });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return completions.size() == 2; }));
    EXPECT_EQ(completions, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(test.session->pendingLoadCompletions(), 0u);
    // The content is that of the later load, as b replaced a on the receiver.
    EXPECT_EQ(test.session->contentID(), "http://127.0.0.1/b.mp4");
    EXPECT_EQ(test.session->contentItemId(), "p1");

    auto token = test.session->loadURL("http://127.0.0.1/c.mp4", "C", "", info, [&](bool) { completions.push_back("c"); });
    KZChromeSession::removeLoadCompletionBlock(token);
    // Counted after c is sent but before the run loop turns again, so c's own answer is the one
    // that raises the count. The completions staying at 2 then shows that the token removed the
    // third.
    const auto loadedBefore = std::count(test.delegate->events.begin(), test.delegate->events.end(), "loaded");
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        return std::count(test.delegate->events.begin(), test.delegate->events.end(), "loaded") == loadedBefore + 1;
    }));
    EXPECT_EQ(completions.size(), 2u);

    test.peer.setLoadFails(true);
    // Starts as true so that only a completion called with false can change it.
    bool failedAnswer = true;
    test.session->loadURL("http://127.0.0.1/d.mp4", "D", "", info, [&](bool ok) { failedAnswer = ok; });
    // Waiting for the delegate is enough, since the completion is called right after it in the
    // same commandCompleted().
    ASSERT_TRUE(runMainRunLoopUntil([&] { return test.delegate->heard("load failed"); }));
    EXPECT_FALSE(failedAnswer);

    // The failure is switched off first, so that the next load ends by cancellation and not by an
    // error.
    test.peer.setLoadFails(false);
    test.peer.setLoadCancelled(true);
    bool cancelledAnswered = false;
    test.session->loadURL("http://127.0.0.1/e.mp4", "E", "", info, [&](bool) { cancelledAnswered = true; });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return test.delegate->heard("cancelled"); }));
    EXPECT_FALSE(cancelledAnswered);
    // The completion was dropped, not left waiting: the flag is still false and nothing is
    // pending.
    EXPECT_EQ(test.session->pendingLoadCompletions(), 0u);
}

TEST(KZChromeSession, StatusIsReadBackFromTheReceiver) {
    SessionTest test;
    ASSERT_TRUE(test.startUntil("ready"));
    // The info is sent with a load and read back from the receiver's status, so a row checks the
    // round trip as well as the size rules.
    struct Case {
        const char* what;
        Value info;
        CGSize size;
    };
    const Case cases[] = {
        {"a size", ValueDictionary{{"size", ValueDictionary{{"width", 1280}, {"height", 720.5}}}}, {1280, 720.5}},
        {"no size", ValueDictionary{{"content_id", "x"}}, {0, 0}},
        {"null height", ValueDictionary{{"size", ValueDictionary{{"width", 640}, {"height", Value::null()}}}}, {0, 0}},
        {"null size", ValueDictionary{{"size", Value::null()}}, {0, 0}},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        bool done = false;
        test.session->loadURL("http://127.0.0.1/a.mp4", "A", "", test_case.info, [&](bool) { done = true; });
        ASSERT_TRUE(runMainRunLoopUntil([&] { return done; }));
        // An exact comparison works because 1280 and 720.5 have exact float values.
        EXPECT_EQ(test.session->contentVideoSize(), test_case.size);
    }
    // loadURL() passes false as the last argument of the channel's load, and the media stays
    // paused until it is told to play.
    EXPECT_EQ(test.session->playerState(), 1) << "loaded and paused";

    struct StateCase {
        const char* reported;
        int answered;
    };
    // Buffering is answered with -1, the value also used when there is no channel, so callers
    // cannot tell the two apart by the state alone.
    for (const auto& state : {StateCase{"PLAYING", 2}, StateCase{"BUFFERING", -1}, StateCase{"IDLE", 0}, StateCase{"PAUSED", 1}}) {
        // Taken before the report, so that an update from an earlier step cannot satisfy the wait.
        const int before = test.delegate->statusUpdates;
        test.peer.report(state.reported, 3.5);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return test.delegate->statusUpdates > before; })) << state.reported;
        EXPECT_EQ(test.session->playerState(), state.answered) << state.reported;
        EXPECT_NEAR(test.session->streamPosition(), 3.5, 0.5);
    }

    test.session->playFrom(20.0);
    // State and position are awaited together, as a playing state alone would not show that the
    // jump to 20 seconds took place.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return test.session->playerState() == 2 && std::abs(test.session->streamPosition() - 20.0) < 0.5; }));
    EXPECT_TRUE(test.session->stop());
    // After stop() the state is 1, the same as paused, which is why resume() can bring it back to
    // 2.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return test.session->playerState() == 1; }));
    test.session->resume();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return test.session->playerState() == 2; }));
    test.session->setVolume(0.5);
    // 0.5 has an exact binary value, so it comes back equal; a volume such as 0.3 might need a
    // tolerance here.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return test.session->volume() == 0.5; }));
    test.session->setMuted(true);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return test.session->muted(); }));
    const int before = test.delegate->statusUpdates;
    test.session->_updateStats();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return test.delegate->statusUpdates > before; }));
}

TEST(KZChromeSession, StoppingSendsTheDisconnectIntentFirstUnlessCastingGoesOn) {
    for (bool keepCasting : {false, true}) {
        SCOPED_TRACE(keepCasting ? "keep casting" : "stop");
        // A new session and peer for each round, so the messages of the first round are not
        // counted in the second.
        SessionTest test;
        ASSERT_TRUE(test.startUntil("ready"));
        test.session->stopChromeSessionAndKeepCasting(keepCasting);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return test.delegate->heard("ended"); }));
        // An end that the app asked for carries no error.
        EXPECT_FALSE(test.delegate->error);
        // A wait of its own, because "ended" is heard on the app's side and says nothing about
        // what the peer has read so far.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return !test.peer.receivedOfType("CLOSE").empty(); }));
        std::vector<std::string> order;
        for (const auto& entry : test.peer.received()) {
            const std::string type = entry.message["type"].stringValue();
            // Other traffic is left out of the comparison. STOP is collected although neither
            // round expects it, so a session that stopped the receiver's application would fail
            // here.
            if (type == "DISCONNECT_INTENT" || type == "CLOSE" || type == "STOP") order.push_back(type);
        }
        // The receiver application keeps running either way.
        const std::vector<std::string> expected =
            keepCasting ? std::vector<std::string>{"CLOSE"} : std::vector<std::string>{"DISCONNECT_INTENT", "CLOSE"};
        EXPECT_EQ(order, expected);
    }
}
