// The overlay manager: who holds the overlay, the pixel rates over the last second and the
// switch on the scheduler, with fake surfaces that record what they are told.
#include "framework/site/overlay_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/qz_ref_count.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

// Writes each call to a log shared between the surfaces, so that a test can check the order of
// revoke and grant across both.
class RecordingResponse final : public IQZOverlayResponse {
public:
    RecordingResponse(std::string name, std::vector<std::string>* pLog) : m_name(std::move(name)), m_pLog(pLog) {}
    virtual ~RecordingResponse() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZOverlayResponse), QZ_QI_ENTRY(IQZOverlayResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT OverlayGranted() override
    {
        m_pLog->push_back("grant " + m_name);
        return refuse ? QZR_FAIL : QZR_OK;
    }
    QZRESULT OverlayRevoked() override
    {
        m_pLog->push_back("revoke " + m_name);
        return refuse ? QZR_FAIL : QZR_OK;
    }
    // The call is still logged when refused; only the result changes.
    bool refuse = false;

private:
    std::string m_name;
    std::vector<std::string>* m_pLog;
};

// Gives each test a fresh manager on a fake platform, which supplies the scheduler, the
// preferences and the clock, plus two surfaces writing to one log.
class OverlayManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = engine_test::FakeMediaPlatform::Make();
        manager = new CQZOverlayManager(platform);
        manager->AddRef();
    }
    void TearDown() override
    {
        // Close gives back the manager's reference to the platform and cancels a pending switch,
        // so it must come before the platform is closed. The count of 0 then shows that nobody
        // else kept the manager.
        manager->Close();
        EXPECT_EQ(manager->Release(), 0u);
        platform->Close();
        platform->Release();
    }
    // Kept out of SetUp so that a test can set preferences first or leave the manager without a
    // scheduler.
    void Init() { ASSERT_EQ(manager->Initialize(), QZR_OK); }

    engine_test::FakeMediaPlatform* platform = nullptr;
    CQZOverlayManager* manager = nullptr;
    std::vector<std::string> log;
    RecordingResponse a{"a", &log};
    RecordingResponse b{"b", &log};
};

TEST_F(OverlayManagerTest, TheFirstSurfaceHoldsTheOverlay)
{
    Init();
    EXPECT_EQ(manager->HasOverlay(&a), QZR_OK);
    EXPECT_EQ(manager->HasOverlay(&b), QZR_FAIL);
    EXPECT_EQ(manager->Owner(), &a);
    // Asking for the overlay is not a report: b never blitted, so there is nothing to remove.
    EXPECT_EQ(manager->RemoveOverlayRequest(&b), QZR_FAIL);
}

TEST_F(OverlayManagerTest, ASurfaceBlittingMoreThanTwiceTheHolderTakesTheOverlay)
{
    struct Case {
        const char* factor;
        uint32_t holder;
        uint32_t other;
        bool switches;
    };
    // Each factor is tried exactly at its limit and one pixel above: 2 * 100000, 3 * 100000, and 1
    // * 100000 for "0.5", which counts as 1.
    const Case cases[] = {
        {nullptr, 100000, 200000, false}, {nullptr, 100000, 200001, true}, {"3", 100000, 300000, false},
        {"3", 100000, 300001, true},      {"0.5", 100000, 100000, false}, {"0.5", 100000, 100001, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.factor ? c.factor : "default") + " " + std::to_string(c.other));
        // Replaces the fixture's manager and platform by hand, since the cases share one test and
        // must not inherit each other's totals or holder.
        TearDown();
        log.clear();
        SetUp();
        // Has to precede Init, which is where the factor is read.
        if (c.factor)
            platform->Preferences()->SetText("ThermoStatFactor", c.factor);
        Init();
        ASSERT_EQ(manager->HasOverlay(&a), QZR_OK);
        // The holder must report first. Were b first, it would face a total of 0 and a switch
        // would be scheduled at once.
        manager->AddStats(&a, c.holder);
        manager->AddStats(&b, c.other);
        EXPECT_EQ(manager->SwitchHandle() != 0, c.switches);
        // Lets the scheduler run the callback, which was entered with a delay of 0.
        platform->Pump(0);
        const std::vector<std::string> expected =
            c.switches ? std::vector<std::string>{"revoke a", "grant b"} : std::vector<std::string>{};
        EXPECT_EQ(log, expected);
        EXPECT_EQ(manager->Owner(), c.switches ? &b : &a);
        EXPECT_EQ(manager->SwitchHandle(), 0u);
    }
}

TEST_F(OverlayManagerTest, SamplesOlderThanASecondNoLongerCount)
{
    Init();
    ASSERT_EQ(manager->HasOverlay(&a), QZR_OK);
    manager->AddStats(&a, 500000);
    platform->Pump(999);
    manager->AddStats(&b, 10);
    // At 999 the sample still counts, and the 10 pixels of b are far below 2 * 500000.
    EXPECT_EQ(manager->TotalOf(&a), 500000u);
    platform->Pump(1);
    // A second after its report, the holder counts 0: any report of another takes it.
    manager->AddStats(&b, 10);
    // It was b's report that removed a's sample; a itself has stayed silent.
    EXPECT_EQ(manager->TotalOf(&a), 0u);
    EXPECT_EQ(manager->TotalOf(&b), 20u);
    EXPECT_NE(manager->SwitchHandle(), 0u);
    platform->Pump(0);
    EXPECT_EQ(manager->Owner(), &b);
}

// With nobody holding the overlay, 1000 pixels beat a total of 0, so the first report already
// schedules the switch, and the later equal one cannot change whom it grants.
TEST_F(OverlayManagerTest, WithoutAHolderTheFirstOfEqualRequestersIsGranted)
{
    Init();
    manager->AddStats(&a, 1000);
    // The switch is pending: a second qualifying report schedules nothing more.
    const uint32_t handle = manager->SwitchHandle();
    ASSERT_NE(handle, 0u);
    manager->AddStats(&b, 1000);
    EXPECT_EQ(manager->SwitchHandle(), handle);
    platform->Pump(0);
    // No revoke is logged because there was no holder when the switch was scheduled.
    EXPECT_EQ(log, std::vector<std::string>{"grant a"});
    EXPECT_EQ(manager->Owner(), &a);
}

// Covers both ends of a pending switch: the surface to revoke leaves first, then, in a second
// switch, the surface to grant.
TEST_F(OverlayManagerTest, RemovingTheRequestersOfAPendingSwitch)
{
    Init();
    ASSERT_EQ(manager->HasOverlay(&a), QZR_OK);
    manager->AddStats(&b, 1000);
    ASSERT_NE(manager->SwitchHandle(), 0u);
    // The holder leaves: the switch grants without revoking.
    EXPECT_EQ(manager->RemoveOverlayRequest(&a), QZR_FAIL);
    EXPECT_EQ(manager->Owner(), nullptr);
    platform->Pump(0);
    EXPECT_EQ(log, std::vector<std::string>{"grant b"});
    // The requester to grant leaves: the switch is cancelled.
    log.clear();
    // b now holds the overlay with 1000 pixels, so 100000 is well above the 2000 needed.
    manager->AddStats(&a, 100000);
    ASSERT_NE(manager->SwitchHandle(), 0u);
    // Succeeds this time, because a has a report to remove.
    EXPECT_EQ(manager->RemoveOverlayRequest(&a), QZR_OK);
    EXPECT_EQ(manager->SwitchHandle(), 0u);
    platform->Pump(0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(manager->Owner(), &b);
}

// Both surfaces refuse. The failed revoke leaves a as the holder and the failed grant does not
// replace it, so ownership ends where it began although both were asked.
TEST_F(OverlayManagerTest, ARefusedRevokeKeepsTheHolderAndTheGrantIsStillTried)
{
    Init();
    ASSERT_EQ(manager->HasOverlay(&a), QZR_OK);
    a.refuse = true;
    b.refuse = true;
    manager->AddStats(&b, 1000);
    platform->Pump(0);
    EXPECT_EQ(log, (std::vector<std::string>{"revoke a", "grant b"}));
    EXPECT_EQ(manager->Owner(), &a);
}

// Init is left out on purpose: 1000 pixels against no holder would qualify, but without a
// scheduler the report is only counted.
TEST_F(OverlayManagerTest, WithoutASchedulerNoSwitchIsScheduled)
{
    manager->AddStats(&a, 1000);
    EXPECT_EQ(manager->SwitchHandle(), 0u);
    EXPECT_EQ(manager->TotalOf(&a), 1000u);
}

}  // namespace
