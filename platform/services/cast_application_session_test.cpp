// The sender's channel against the loopback receiver: launch, attach, load, commands, status and ends.

#include "platform/services/cast_application_session.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_run_loop.h"
#include "platform/services/cast_protocol.h"
#include "tests/support/cast_receiver_peer.h"

namespace {

// Records what the session, the channel and its commands report, so that a test can wait on a
// field and then check it.
struct SessionEvents : CastApplicationSessionDelegate, CastMediaChannelDelegate, CastMediaCommandDelegate {
    bool started = false;
    std::optional<CastError> failed;
    // Two levels: the outer one is set once an end was reported at all, the inner one holds the
    // error of that end. An orderly end leaves the outer set and the inner empty.
    std::optional<std::optional<CastError>> ended;
    int statusUpdates = 0;
    // Sequence number and hasError() of each completed command, in order of arrival. A failed load
    // appears here with true; a cancelled one goes to the other list.
    std::vector<std::pair<std::uint64_t, bool>> completed;
    std::vector<std::uint64_t> cancelled;
    void applicationSessionDidStart() override { started = true; }
    void applicationSessionDidFailToStart(const CastError& error) override { failed = error; }
    void applicationSessionDidEnd(const std::optional<CastError>& error) override { ended = error; }
    void mediaChannelDidUpdateStatus() override { ++statusUpdates; }
    void mediaCommandDidComplete(const CastMediaCommandPtr& command) override {
        completed.emplace_back(command->sequenceNumber(), command->hasError());
    }
    void mediaCommandWasCancelled(const CastMediaCommandPtr& command) override { cancelled.push_back(command->sequenceNumber()); }
};

// Member order matters: the constructor needs the peer's port, and destruction runs in reverse, so
// the channel and the session go before the events and the peer they use. The fixture has to own
// events and channel, because the session holds both by weak pointers.
struct SessionFixture {
    CastReceiverPeer peer;
    std::shared_ptr<SessionEvents> events = std::make_shared<SessionEvents>();
    CastApplicationSessionPtr session;
    CastMediaChannelPtr channel = std::make_shared<CastMediaChannel>();

    SessionFixture() {
        auto device = std::make_shared<CastDevice>();
        device->deviceID = "receiver-1";
        device->ipAddress = "127.0.0.1";
        device->servicePort = peer.port();
        session = std::make_shared<CastApplicationSession>(std::make_shared<CastContext>("test-agent"), device);
        session->setDelegate(events);
        channel->setDelegate(events);
        channel->setCommandDelegate(events);
    }
    // True when the application started and took the channel. The wait ends on either outcome, so
    // a refused launch gives false without waiting any longer for a start.
    bool startAndAttach() {
        session->start("APP1");
        if (!runMainRunLoopUntil([&] { return events->started || events->failed; }) || !events->started) return false;
        return session->attachChannel(channel);
    }
};

}  // namespace

TEST(CastApplicationSession, LaunchesTheApplicationAttachesTheChannelAndLoadsWithCustomData) {
    SessionFixture fixture;
    ASSERT_TRUE(fixture.startAndAttach());
    auto launches = fixture.peer.receivedOfType("LAUNCH");
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].message["appId"].stringValue(), "APP1");
    // The sender connected to the platform first and to the application's transport after the launch.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return fixture.peer.receivedOfType("CONNECT").size() == 2; }));
    // Fetched after the wait, since the second CONNECT may still be on its way when
    // attachChannel() returns.
    auto connects = fixture.peer.receivedOfType("CONNECT");
    EXPECT_EQ(connects[0].destination, kCastReceiverPlatformID);
    EXPECT_EQ(connects[1].destination, CastReceiverPeer::transportID());
    EXPECT_EQ(connects[0].message["userAgent"].stringValue(), "test-agent");

    fixture.peer.setDuration(42.5);
    const Value custom = Value::Dictionary{{"content_id", "p1"}, {"size", Value::Dictionary{{"width", 640}, {"height", 360}}}};
    // Two loads go out before either is answered, so the answers have to be matched to their
    // commands by request number.
    auto first = fixture.channel->load("http://127.0.0.1/a.mp4", {"Clip", "http://127.0.0.1/art.jpg", custom}, false);
    auto second = fixture.channel->load("http://127.0.0.1/b.mp4", {"Other", "", Value()}, false);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->sequenceNumber(), second->sequenceNumber());
    EXPECT_EQ(first->type(), "LOAD");
    ASSERT_TRUE(runMainRunLoopUntil([&] { return fixture.events->completed.size() == 2; }));
    EXPECT_EQ(fixture.events->completed[0], std::make_pair(first->sequenceNumber(), false));
    EXPECT_EQ(fixture.events->completed[1], std::make_pair(second->sequenceNumber(), false));
    auto loads = fixture.peer.receivedOfType("LOAD");
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].message["media"]["customData"], custom);
    EXPECT_FALSE(loads[0].message["autoplay"].boolValue());
    EXPECT_EQ(loads[0].message["media"]["metadata"]["images"][std::size_t{0}]["url"].stringValue(), "http://127.0.0.1/art.jpg");

    // The second load is what the receiver holds now.
    EXPECT_EQ(fixture.channel->contentID(), "http://127.0.0.1/b.mp4");
    EXPECT_EQ(fixture.channel->mediaTitle(), "Other");
    EXPECT_EQ(fixture.channel->playerState(), kCastMediaPlayerStatePaused);
    EXPECT_DOUBLE_EQ(fixture.channel->streamDuration(), 42.5);

    // One row for each command: the call, the message type the peer must have received, and the
    // state and position that must follow.
    struct Step {
        const char* what;
        std::function<bool(CastMediaChannel&)> command;
        const char* sentType;
        const char* peerState;
        double peerPosition;
    };
    // The rows run in this order, starting from the paused second load. stop() sends PAUSE, so the
    // media stays loaded and resume() can go on from 12. No message type occurs twice, which lets
    // the loop expect exactly one of each in the peer's whole record.
    const Step steps[] = {
        {"play from 12", [](CastMediaChannel& c) { return c.playFrom(12.0); }, "SEEK", "PLAYING", 12.0},
        {"stop", [](CastMediaChannel& c) { return c.stop(); }, "PAUSE", "PAUSED", 12.0},
        {"resume", [](CastMediaChannel& c) { return c.resume(); }, "PLAY", "PLAYING", 12.0},
    };
    for (const auto& step : steps) {
        // Taken before the command, so that updates already counted do not satisfy the wait.
        const int before = fixture.events->statusUpdates;
        ASSERT_TRUE(step.command(*fixture.channel)) << step.what;
        ASSERT_TRUE(runMainRunLoopUntil([&] { return fixture.events->statusUpdates > before; })) << step.what;
        EXPECT_EQ(fixture.peer.receivedOfType(step.sentType).size(), 1u) << step.what;
        EXPECT_EQ(fixture.peer.playerState(), step.peerState) << step.what;
        // Half a second of slack, because the position runs on with the clock while the receiver
        // plays.
        EXPECT_NEAR(fixture.channel->streamPosition(), step.peerPosition, 0.5) << step.what;
    }
    EXPECT_EQ(fixture.channel->playerState(), kCastMediaPlayerStatePlaying);
    // Between reports the position runs on while the receiver plays, up to the end.
    NSRunLoop::advanceClock(3);
    EXPECT_NEAR(fixture.channel->streamPosition(), 15.0, 0.5);
    NSRunLoop::advanceClock(60);
    // 12 + 3 + 60 would be 75; streamPosition() caps it at the duration of 42.5, so no tolerance
    // is needed.
    EXPECT_DOUBLE_EQ(fixture.channel->streamPosition(), 42.5);

    // Volume goes to the receiver platform, which reports it back.
    ASSERT_TRUE(fixture.channel->setVolume(0.25));
    // setVolume() does not change volume() itself; the value appears once the receiver's report
    // comes back. 0.25 has an exact binary form, so == works here.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return fixture.channel->volume() == 0.25; }));
    ASSERT_TRUE(fixture.channel->setMuted(true));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return fixture.channel->muted(); }));

    // A custom message goes to the application on the media namespace as it is.
    ASSERT_TRUE(fixture.channel->sendMessage(Value::Dictionary{{"type", "CAPABILITIES"}}));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return fixture.peer.receivedOfType("CAPABILITIES").size() == 1; }));
    EXPECT_EQ(fixture.peer.receivedOfType("CAPABILITIES")[0].nameSpace, castMediaNamespace());

    // Reports of another sender's load reach this channel too.
    ASSERT_TRUE(fixture.peer.loadFromSecondSender("http://127.0.0.1/c.mp4", Value(), "Third", ""));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return fixture.channel->contentID() == "http://127.0.0.1/c.mp4"; }));
}

// Each block builds its own session and events, so one failure leaves nothing behind for the next.
TEST(CastApplicationSession, FailuresAreReportedOnce) {
    {
        SCOPED_TRACE("a launch the receiver refuses");
        SessionFixture fixture;
        fixture.peer.setLaunchFails(true);
        fixture.session->start("APP1");
        ASSERT_TRUE(runMainRunLoopUntil([&] { return fixture.events->failed.has_value(); }));
        EXPECT_EQ(fixture.events->failed->code, kCastErrorLaunchFailed);
        EXPECT_FALSE(fixture.events->started);
    }
    {
        SCOPED_TRACE("nobody listening");
        // Built by hand, because the fixture would point the device at a listening peer.
        auto events = std::make_shared<SessionEvents>();
        auto device = std::make_shared<CastDevice>();
        device->ipAddress = "127.0.0.1";
        device->servicePort = 1;  // nothing listens there
        auto session = std::make_shared<CastApplicationSession>(std::make_shared<CastContext>("a"), device);
        session->setDelegate(events);
        session->start("APP1");
        ASSERT_TRUE(runMainRunLoopUntil([&] { return events->failed.has_value(); }));
        EXPECT_EQ(events->failed->code, kCastErrorNetwork);
    }
    {
        SCOPED_TRACE("an application without the media namespace");
        SessionFixture fixture;
        fixture.peer.setApplicationSpeaksMedia(false);
        EXPECT_FALSE(fixture.startAndAttach());
        // The channel was never attached, so load() returns null instead of a command that nobody
        // would answer.
        EXPECT_FALSE(fixture.channel->load("http://x/a.mp4", {}, false));
    }
    {
        SCOPED_TRACE("load failed, load cancelled");
        SessionFixture fixture;
        ASSERT_TRUE(fixture.startAndAttach());
        fixture.peer.setLoadFails(true);
        auto failing = fixture.channel->load("http://127.0.0.1/a.mp4", {}, false);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return !fixture.events->completed.empty(); }));
        // A failed load still completes, with the error flag set; it is not reported as cancelled.
        EXPECT_EQ(fixture.events->completed[0], std::make_pair(failing->sequenceNumber(), true));
        // The same session goes on to the next case, so the failure switch is turned off first and
        // the second load meets the cancellation alone.
        fixture.peer.setLoadFails(false);
        fixture.peer.setLoadCancelled(true);
        auto cancelled = fixture.channel->load("http://127.0.0.1/a.mp4", {}, false);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return !fixture.events->cancelled.empty(); }));
        EXPECT_EQ(fixture.events->cancelled[0], cancelled->sequenceNumber());
    }
    {
        SCOPED_TRACE("the receiver drops the connection");
        SessionFixture fixture;
        ASSERT_TRUE(fixture.startAndAttach());
        fixture.peer.dropConnections();
        ASSERT_TRUE(runMainRunLoopUntil([&] { return fixture.events->ended.has_value(); }));
        // The outer level says that an end was reported, the inner that it carries an error; both
        // must hold before the code is read.
        ASSERT_TRUE(fixture.events->ended->has_value());
        EXPECT_EQ((*fixture.events->ended)->code, kCastErrorNetwork);
        EXPECT_FALSE(fixture.channel->isAttached());
    }
}

TEST(CastApplicationSession, EndingLeavesTheApplicationRunningUnlessToldToStopIt) {
    for (bool stops : {false, true}) {
        SCOPED_TRACE(stops ? "stops the application" : "keeps the application");
        SessionFixture fixture;
        fixture.session->setStopsApplicationOnEnd(stops);
        ASSERT_TRUE(fixture.startAndAttach());
        fixture.session->end();
        ASSERT_TRUE(runMainRunLoopUntil([&] { return fixture.events->ended.has_value(); }));
        EXPECT_FALSE(fixture.events->ended->has_value()) << "an orderly end carries no error";
        // The end may be reported before the peer has read CLOSE, hence a second wait. STOP is
        // counted after it, which relies on STOP reaching the peer ahead of CLOSE.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return fixture.peer.receivedOfType("CLOSE").size() == 1; }));
        EXPECT_EQ(fixture.peer.receivedOfType("STOP").size(), stops ? 1u : 0u);
        EXPECT_FALSE(fixture.channel->isAttached());
    }
}
