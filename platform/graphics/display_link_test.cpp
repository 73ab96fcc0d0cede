/*
 * Tests the display link mostly on a test clock, so that frames fall due at exact times without
 * waiting. The fixture's link records a timestamp per call; each test advances the clock, lets the
 * main loop catch up, then looks at what was recorded. A last case without a clock checks that the
 * real timer fires as well.
 */
#include "platform/graphics/display_link.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/value.h"
#include "tests/support/temporary_home.h"

namespace {

class DisplayLinkTest : public ::testing::Test {
protected:
    // The caller has to keep the returned link: the clock refers to it weakly, so dropping it ends
    // the calls.
    CADisplayLinkPtr makeLink() {
        auto link = CADisplayLink::displayLinkWithAction(
            [this](CADisplayLink& link) { timestamps.push_back(link.timestamp()); }, clock);
        link->addToRunLoop(NSRunLoop::mainRunLoop());
        return link;
    }

    // Advances the clock and pumps the main loop until the link has seen the advance.
    void advance(double seconds) {
        clock->advance(seconds);
        bool drained = false;
        // The clock's advance has already queued the link's tick, so once this later block has
        // run, that tick has run too. This relies on the loop running blocks in the order they
        // were posted.
        NSRunLoop::mainRunLoop().performBlock([&] { drained = true; });
        ASSERT_TRUE(runMainRunLoopUntil([&] { return drained; }));
    }

    std::shared_ptr<CADisplayLinkTestClock> clock = std::make_shared<CADisplayLinkTestClock>();
    std::vector<double> timestamps;
};

TEST_F(DisplayLinkTest, FiresOncePerFrameIntervalAtTheDefaultRate) {
    auto link = makeLink();
    // Holds only while no refresh rate is stored in the user defaults.
    EXPECT_DOUBLE_EQ(link->duration(), 1.0 / 60);
    struct Step {
        double advance;
        std::size_t callsAfter;
    };
    const double frame = 1.0 / 60;
    // The clock stands at 0.5, 1, 2, 5.5 and 6 frames after the steps, and the call counts are
    // running totals. The jump from 2 to 5.5 passes boundaries 3, 4 and 5 but makes one call,
    // stamped 5.
    const Step steps[] = {
        {frame / 2, 0},  // not yet due
        {frame / 2, 1},  // first frame boundary
        {frame, 2},
        {frame * 3.5, 3},  // frames passed unseen make one call
        {frame / 2, 4},    // the boundary after the skipped ones
    };
    for (const auto& step : steps) {
        advance(step.advance);
        EXPECT_EQ(timestamps.size(), step.callsAfter);
    }
    ASSERT_EQ(timestamps.size(), 4u);
    EXPECT_NEAR(timestamps[0], frame, 1e-9);
    EXPECT_NEAR(timestamps[1], 2 * frame, 1e-9);
    EXPECT_NEAR(timestamps[2], 5 * frame, 1e-9);
    EXPECT_NEAR(timestamps[3], 6 * frame, 1e-9);
    EXPECT_NEAR(link->targetTimestamp(), 7 * frame, 1e-9);
    // The difference may be off by a rounding error, which the link's boundary tolerance absorbs.
    advance(link->targetTimestamp() - clock->now());
    EXPECT_EQ(timestamps.size(), 5u);
}

TEST_F(DisplayLinkTest, PausedLinkStaysSilentAndResumesOneFrameLater) {
    auto link = makeLink();
    link->setPaused(true);
    EXPECT_TRUE(link->isPaused());
    advance(1);
    EXPECT_TRUE(timestamps.empty());
    // Resuming at time 1 puts the next frame at 1 + 1/60, so the first half frame is silent and
    // the second makes the call.
    link->setPaused(false);
    advance(1.0 / 120);
    EXPECT_TRUE(timestamps.empty());
    advance(1.0 / 120);
    ASSERT_EQ(timestamps.size(), 1u);
    EXPECT_NEAR(timestamps[0], 1 + 1.0 / 60, 1e-9);
}

TEST_F(DisplayLinkTest, InvalidatedLinkNeverFiresAgain) {
    auto link = makeLink();
    advance(1.0 / 60);
    ASSERT_EQ(timestamps.size(), 1u);
    link->invalidate();
    EXPECT_FALSE(link->isValid());
    advance(1);
    link->setPaused(false);
    advance(1);
    EXPECT_EQ(timestamps.size(), 1u);
}

TEST_F(DisplayLinkTest, ActionMayInvalidateTheLink) {
    CADisplayLinkPtr link;
    int calls = 0;
    link = CADisplayLink::displayLinkWithAction(
        [&](CADisplayLink& self) {
            ++calls;
            self.invalidate();
            // Drops the test's own reference during the call; the link then lives only through
            // those held by the running tick.
            link.reset();
        },
        clock);
    link->addToRunLoop(NSRunLoop::mainRunLoop());
    advance(1.0 / 60);
    advance(1.0 / 60);
    EXPECT_EQ(calls, 1);
}

TEST_F(DisplayLinkTest, RateComesFromTheSettingAndCanChange) {
    TemporaryHome home("display_link_rate");
    // Must come before makeLink, since the rate is read once, when the link is created.
    NSUserDefaults::standardUserDefaults()->setObject(Value(30), DisplayRefreshRateKey);
    auto link = makeLink();
    EXPECT_DOUBLE_EQ(link->frameRate(), 30);
    // At 30 frames per second a frame lasts 1/30, so it takes two steps of 1/60 to reach it.
    advance(1.0 / 60);
    EXPECT_TRUE(timestamps.empty());
    advance(1.0 / 60);
    EXPECT_EQ(timestamps.size(), 1u);

    link->setFrameRate(0);
    EXPECT_DOUBLE_EQ(link->frameRate(), 30);
    link->setFrameRate(10);
    // The new rate counts from the moment of the change: the next frame is 0.1 later, reached by
    // the second of the two steps.
    advance(0.05);
    EXPECT_EQ(timestamps.size(), 1u);
    advance(0.05);
    EXPECT_EQ(timestamps.size(), 2u);
}

TEST(DisplayLinkRealTime, FiresOnTheMainRunLoop) {
    int calls = 0;
    auto link = CADisplayLink::displayLinkWithAction([&](CADisplayLink&) { ++calls; });
    // Set before the link joins the loop, so its timer is created with the 5 ms interval.
    link->setFrameRate(200);
    link->addToRunLoop(NSRunLoop::mainRunLoop());
    EXPECT_TRUE(runMainRunLoopUntil([&] { return calls >= 3; }));
    link->invalidate();
}

}  // namespace
