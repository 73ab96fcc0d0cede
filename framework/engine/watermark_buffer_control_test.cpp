// The water-mark buffer control: its level steps on buffer reports, the resets, and a source
// without a bandwidth manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/watermark_buffer_control.h"
#include "tests/support/engine/fake_engine.h"
#include "tests/support/engine/fake_media_platform.h"
#include "tests/support/engine/fake_source_host.h"
#include "tests/support/engine/simulated_transport.h"

namespace engine_test {
namespace {

// Puts the control on a scripted source whose manager records each call as text, so a test can
// check both the level and what was asked for.
class WatermarkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = FakeMediaPlatform::Make();
        host = new FakeSourceHost(platform);
        host->AddRef();
        source = new ScriptedNetworkSource({});
        source->AddRef();
        source->Init(host, 0);
        manager = new RecordingBandwidthManager;
        manager->AddRef();
        source->SetManager(manager);
        control = new QZWatermarkBufferControl;
        control->AddRef();
        ASSERT_EQ(control->Init(static_cast<IQZStreamSource*>(source)), QZR_OK);
        ASSERT_EQ(control->SetSource(source), QZR_OK);
    }
    void TearDown() override
    {
        // The control goes first to give up its reference on the source. The source then forgets
        // the manager before the fixture releases it.
        control->Release();
        source->SetManager(nullptr);
        manager->Release();
        source->DoCleanup(0);
        source->Stop();
        source->Release();
        host->Release();
        platform->Close();
        platform->Release();
    }
    // Moves the control to the level through reports.
    void Reach(uint32_t ulLevel)
    {
        // Indexed by the current level, each value is one byte over that level's mark, so each
        // report climbs one step. Reach(3) from level 0 sends all three.
        const uint32_t bytes[] = {4000001, 5000001, 6000001};
        for (uint32_t level = control->GetChillLevel(); level < ulLevel; ++level)
            control->OnBufferReport(0, bytes[level]);
        ASSERT_EQ(control->GetChillLevel(), ulLevel);
        // Forgets the calls made on the way up, so a test sees only those it causes itself.
        manager->calls.clear();
    }

    FakeMediaPlatform* platform = nullptr;
    FakeSourceHost* host = nullptr;
    ScriptedNetworkSource* source = nullptr;
    RecordingBandwidthManager* manager = nullptr;
    QZWatermarkBufferControl* control = nullptr;
};

TEST_F(WatermarkTest, ReportsStepOneLevelAtATime)
{
    // Pairs of cases sit on either side of a mark, since the comparisons are strict: at level 0 a
    // time of 20000 stays and 20001 moves. At level 3, a time of 10000 is not low enough to drop,
    // and no report goes higher.
    struct Case {
        uint32_t ulFrom;
        uint32_t ulTime, ulBytes;
        uint32_t ulTo;
        std::vector<std::string> told;
    } cases[] = {
        {0, 20001, 0, 1, {"Acceleration 0 0 0"}},
        {0, 20000, 0, 0, {}},
        {0, 0, 4000001, 1, {"Acceleration 0 0 0"}},
        {1, 250000, 5000001, 2, {"Acceleration 0 1 50"}},
        {1, 300000, 5000000, 1, {}},
        {1, 300001, 0, 2, {"Acceleration 0 1 50"}},
        {2, 400001, 0, 3, {"Acceleration 0 1 1"}},
        {2, 0, 6000000, 2, {}},
        {2, 0, 1999999, 0, {"Acceleration 1 0 0"}},
        {3, 9999, 1999999, 0, {"Acceleration 1 0 0"}},
        {3, 10000, 0, 3, {}},
        {3, 999999999, 999999999, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ulFrom) + ": " + std::to_string(c.ulTime) + ", " + std::to_string(c.ulBytes));
        // Reach can only climb, so each case first returns to level 0 whatever level the last one
        // ended on.
        control->ClearChillState();
        Reach(c.ulFrom);
        EXPECT_EQ(control->OnBufferReport(c.ulTime, c.ulBytes), QZR_OK);
        EXPECT_EQ(control->GetChillLevel(), c.ulTo);
        EXPECT_EQ(manager->calls, c.told);
    }
}

TEST_F(WatermarkTest, BufferingResumeAndSeekStartOverAtLevelZero)
{
    // These two take no arguments and so share one member pointer type; OnBuffering takes two and
    // is tried on its own below.
    for (auto reset : {&QZWatermarkBufferControl::OnResume, &QZWatermarkBufferControl::OnSeek}) {
        Reach(2);
        EXPECT_EQ((control->*reset)(), QZR_OK);
        EXPECT_EQ(control->GetChillLevel(), 0u);
        EXPECT_EQ(manager->calls, std::vector<std::string>{"Acceleration 1 0 0"});
    }
    Reach(1);
    EXPECT_EQ(control->OnBuffering(100, 200), QZR_OK);
    EXPECT_EQ(manager->calls, std::vector<std::string>{"Acceleration 1 0 0"});
    // At level 0 nobody is told; pause, clip end and buffering done change nothing.
    manager->calls.clear();
    // The level is already 0 after the buffering call, so this seek has nothing to reset.
    control->OnSeek();
    control->OnPause();
    control->OnClipEnd();
    control->OnBufferingDone();
    EXPECT_TRUE(manager->calls.empty());
    // Clearing tells nobody either.
    Reach(3);
    EXPECT_EQ(control->ClearChillState(), QZR_OK);
    EXPECT_EQ(control->GetChillLevel(), 0u);
    EXPECT_TRUE(manager->calls.empty());
}

TEST_F(WatermarkTest, WithoutAManagerTheLevelStillMoves)
{
    // The control asks the source for its manager on each move, so taking it away here affects the
    // very next report.
    source->SetManager(nullptr);
    control->OnBufferReport(20001, 0);
    EXPECT_EQ(control->GetChillLevel(), 1u);
    EXPECT_TRUE(manager->calls.empty());

    // A missing source is refused and the old one let go; Close releases it as well.
    const int32_t held = source->m_lRefCount.load();
    // The count read above includes the control's reference, so a refused null leaves one fewer.
    EXPECT_EQ(control->SetSource(nullptr), QZR_FAIL);
    EXPECT_EQ(source->m_lRefCount.load(), held - 1);
    // With no source to ask, the report still lowers the level from 1 to 0.
    control->OnBufferReport(0, 0);
    EXPECT_EQ(control->GetChillLevel(), 0u);
    ASSERT_EQ(control->SetSource(source), QZR_OK);
    // Raises the level first, so that the 0 after Close shows the level was cleared.
    Reach(1);
    EXPECT_EQ(control->Close(), QZR_OK);
    EXPECT_EQ(control->GetChillLevel(), 0u);
    EXPECT_EQ(source->m_lRefCount.load(), held - 1);

    // The control still answers for its interfaces after Close. The reference gained here is
    // released through the same interface pointer.
    void* out = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IQZBufferControl, &out), QZR_OK);
    static_cast<IQZBufferControl*>(out)->Release();
}

} // namespace
} // namespace engine_test
