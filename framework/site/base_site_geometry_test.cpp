/*
 * Drives a recording top-level site and compares the platform calls in its log, line by line, with
 * the expected order. Time comes from manual clocks: Advance moves them and then pumps the
 * context, so Advance(0) runs what is already due. Tests set fields of the site directly to reach
 * states such as full screen or a hidden window. The fixture checks at the end that the site's
 * last reference is gone and the count of live objects is back where it started, so a test has to
 * release the watchers and children it creates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/site/base_site.h"
#include "framework/site/platform/site_status_text.h"
#include "tests/support/site/stand_in_surfaces.h"
#include "framework/site/site_geometry_test_site.h"
#include "framework/site/site_test_fakes.h"
#include "tests/support/site/site_engine_fakes.h"

namespace {

using site_test::RecordingPlatformSite;

// Refuses or rewrites what it is asked about.
class GeometryEditingWatcher final : public IQZSiteWatcher {
public:
    virtual ~GeometryEditingWatcher() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSiteWatcher), QZ_QI_ENTRY(IQZSiteWatcher)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT AttachSite(IQZSite*) override { return QZR_OK; }
    QZRESULT DetachSite() override { return QZR_OK; }
    // Shifts the proposal by one in each direction, so an applied rewrite shows up as a position
    // one off the request.
    QZRESULT ChangingPosition(QZxPoint, QZxPoint& proposed) override
    {
        proposed = {proposed.x + 1, proposed.y + 1};
        return answer;
    }
    QZRESULT ChangingSize(QZxSize, QZxSize& proposed) override
    {
        // A size no test with this watcher asks for: if the rewrite were taken over, the site
        // would end up 1x1.
        proposed = {1, 1};
        return answer;
    }
    QZRESULT answer = QZR_OK;
};

bool GeometryLogHas(const std::vector<std::string>& log, const std::string& line)
{
    return std::find(log.begin(), log.end(), line) != log.end();
}

class SiteGeometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The count is taken before the context and the site exist, so TearDown compares against
        // objects alive before this test alone.
        m_liveAtStart = CQZBaseCountingObject::m_lNumObjects.load();
        m_pContext = new site_test::SiteTestContext;
        m_pContext->AddRef();
        m_pSite = new RecordingPlatformSite(m_pContext, nullptr, 0);
        m_pSite->AddRef();
    }
    void TearDown() override
    {
        if (m_pSite) {
            // A result other than zero means something still holds a reference to the site.
            EXPECT_EQ(m_pSite->Release(), 0u);
        }
        m_pContext->Release();
        EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), m_liveAtStart);
    }
    void Advance(uint32_t ms)
    {
        m_clocks.Advance(ms);
        m_pContext->Pump();
    }
    StandInSurface* Surface() { return static_cast<StandInSurface*>(m_pSite->m_pVideoSurface); }

    ManualClocks m_clocks;
    int32_t m_liveAtStart = 0;
    site_test::SiteTestContext* m_pContext = nullptr;
    RecordingPlatformSite* m_pSite = nullptr;
};

TEST_F(SiteGeometry, SizesAreClampedAndTheWatcherMayRefuseButNotRewriteThem)
{
    auto* passive = new site_test::RecordingPassiveWatcher;
    passive->AddRef();
    m_pSite->AddPassiveSiteWatcher(passive);
    EXPECT_EQ(m_pSite->SetSize({-5, 10}), QZR_OK);
    EXPECT_EQ(m_pSite->m_size.cx, 0);
    EXPECT_EQ(m_pSite->m_size.cy, 10);
    // The top-level site recomputes its clip at once, hence the last entry in the same log. The
    // two damages enclose the platform call: the old empty rectangle, then the one 10 high.
    EXPECT_EQ(m_pSite->log, (std::vector<std::string>{"Damage 0 0 0 0", "SetSize 0 10", "Damage 0 0 0 10",
                                                      "RecomputeClip"}));

    auto* watcher = new GeometryEditingWatcher;
    watcher->AddRef();
    ASSERT_EQ(m_pSite->AttachWatcher(watcher), QZR_OK);
    EXPECT_EQ(m_pSite->SetSize({30, 20}), QZR_OK);
    EXPECT_EQ(m_pSite->m_size.cx, 30);
    EXPECT_EQ(m_pSite->m_size.cy, 20);
    EXPECT_EQ(m_pSite->SetPosition({7, 8}), QZR_OK);
    // The watcher turned (7, 8) into (8, 9). With no parent the origin equals the position, so
    // m_topLeft.y is 9.
    EXPECT_EQ(m_pSite->m_position.x, 8);
    EXPECT_EQ(m_pSite->m_topLeft.y, 9);
    EXPECT_EQ(Surface()->m_calls.back(), "UpdateDestRect 0 0");

    // A refused size keeps the old one but still frees the composed image and re-clips.
    watcher->answer = QZR_FAIL;
    // Gives the surface an image to free, so that the null pointer below proves FreeImage ran
    // despite the refusal.
    Surface()->m_pImage = static_cast<uint8_t*>(std::malloc(16));
    m_pSite->log.clear();
    EXPECT_EQ(m_pSite->SetSize({50, 50}), QZR_FAIL);
    EXPECT_EQ(m_pSite->m_size.cx, 30);
    EXPECT_EQ(Surface()->m_pImage, nullptr);
    EXPECT_EQ(m_pSite->log, (std::vector<std::string>{"RecomputeClip"}));
    // A refused position still damages the current rectangle and re-clips.
    m_pSite->log.clear();
    EXPECT_EQ(m_pSite->SetPosition({0, 0}), QZR_FAIL);
    EXPECT_EQ(m_pSite->m_position.x, 8);
    // The rectangle is the kept position (8, 9) plus the kept size 30x20. It appears once because
    // the first damage belongs to the accepted path.
    EXPECT_EQ(m_pSite->log, (std::vector<std::string>{"Damage 8 9 38 29", "RecomputeClip"}));

    m_pSite->DetachWatcher();
    watcher->Release();
    m_pSite->RemovePassiveSiteWatcher(passive);
    passive->Release();
}

TEST_F(SiteGeometry, AChildDefersItsClipRecomputeToTheTopLevelSitesCallback)
{
    IQZSite* child = nullptr;
    ASSERT_EQ(m_pSite->CreateChild(child), QZR_OK);
    CQZBaseSite* site = site_test::SiteOf(child);
    ASSERT_EQ(m_pSite->SetPosition({100, 50}), QZR_OK);
    // Runs what the parent's move left due, so the log cleared next holds the child's calls alone.
    Advance(0);
    m_pSite->log.clear();
    EXPECT_EQ(child->SetPosition({10, 5}), QZR_OK);
    EXPECT_EQ(site->m_topLeft.x, 110);
    EXPECT_EQ(site->m_topLeft.y, 55);
    EXPECT_EQ(child->SetSize({20, 10}), QZR_OK);
    EXPECT_TRUE(m_pSite->m_bRecomputeClipPending);
    // The first pair comes from the move: the child's empty rectangle at the parent's origin, then
    // at (110, 55). The second pair comes from the size: still empty, then 20x10 larger. No
    // RecomputeClip appears yet, as a child leaves that to the pending callback.
    EXPECT_EQ(m_pSite->log, (std::vector<std::string>{"Damage 100 50 100 50", "Damage 110 55 110 55",
                                                      "Damage 110 55 110 55", "Damage 110 55 130 65"}));
    m_pSite->log.clear();
    Advance(0);
    // Two requests, one recompute, then the whole tree is redrawn.
    EXPECT_EQ(m_pSite->log, (std::vector<std::string>{"RecomputeClip", "ForceRedrawAll"}));
    EXPECT_FALSE(m_pSite->m_bRecomputeClipPending);
    EXPECT_EQ(m_pSite->DestroyChild(child), QZR_OK);
    child->Release();
}

TEST_F(SiteGeometry, CallbackRequestsFoldAndCompositionModeHoldsRedraws)
{
    m_pSite->ScheduleCallback(2, 100, false);
    const uint32_t pending = m_pSite->m_hCallback;
    EXPECT_NE(pending, 0u);
    // A second run request keeps the pending one.
    m_pSite->ScheduleCallback(2, 0, false);
    EXPECT_EQ(m_pSite->m_hCallback, pending);
    // A recompute moves it to its own delay.
    m_pSite->ScheduleCallback(1, 0, false);
    // The repeated request must fold into the first; the count of one RecomputeClip below depends
    // on it.
    m_pSite->ScheduleCallback(1, 0, false);
    EXPECT_NE(m_pSite->m_hCallback, pending);
    Advance(0);
    EXPECT_EQ(m_pSite->runs, 1);
    EXPECT_EQ(std::count(m_pSite->log.begin(), m_pSite->log.end(), "RecomputeClip"), 1);

    m_pSite->m_bCompositionMode = true;
    // In composition mode a request of this kind with a false last argument leaves the colour flag
    // alone, and one with true sets it.
    m_pSite->ScheduleCallback(0, 0, false);
    EXPECT_FALSE(m_pSite->m_bColorSettingsChanged);
    m_pSite->ScheduleCallback(0, 0, true);
    EXPECT_TRUE(m_pSite->m_bColorSettingsChanged);
    // The pending callback is removed and its handle cleared by hand, so the non-zero handle
    // checked below can only come from the new request.
    m_pContext->Scheduler()->Remove(m_pSite->m_hCallback);
    m_pSite->m_hCallback = 0;
    m_pSite->ScheduleCallback(2, 100, false);
    EXPECT_NE(m_pSite->m_hCallback, 0u);
    m_pSite->m_bCompositionMode = false;
}

TEST_F(SiteGeometry, OnceStartedTheCallbackRunsEveryHundredMilliseconds)
{
    m_pSite->ScheduleCallback(2, 0, false);
    Advance(0);
    EXPECT_EQ(m_pSite->runs, 1);
    // 99 ms and then 1 ms pin the period from both sides: no second run just before 100 ms, one
    // exactly at it.
    Advance(99);
    EXPECT_EQ(m_pSite->runs, 1);
    Advance(1);
    EXPECT_EQ(m_pSite->runs, 2);
    Advance(100);
    EXPECT_EQ(m_pSite->runs, 3);
}

TEST_F(SiteGeometry, StatusClearsAfterMoreThanAHundredAndAMoveEndsAfterMoreThanTwoHundred)
{
    // A site with a status is a window's: the strip goes with the window.
    QZxWindow window;
    window.window = &window;
    ASSERT_EQ(m_pSite->AttachWindow(&window), QZR_OK);
    ASSERT_EQ(m_pSite->SetStatus("Buffering"), QZR_OK);
    ASSERT_NE(m_pSite->m_pStatusText, nullptr);
    EXPECT_TRUE(m_pSite->m_pStatusText->Shown());
    ASSERT_EQ(m_pSite->SetStatus(""), QZR_OK);
    m_pSite->ScheduleCallback(4, 0, false);
    EXPECT_TRUE(m_pSite->m_bSiteMoving);
    // Exactly 100 ms is not yet more than 100, so this run leaves the strip up.
    Advance(100);
    EXPECT_EQ(m_pSite->runs, 1);
    EXPECT_TRUE(m_pSite->m_pStatusText->Shown());
    // A redraw request makes the callback run at once.
    Advance(1);
    // The next periodic run would come 100 ms after the last one; the request brings one at 101
    // ms, the first moment the status may go.
    m_pSite->ScheduleCallback(3, 0, false);
    Advance(0);
    EXPECT_FALSE(m_pSite->m_pStatusText->Shown());
    EXPECT_EQ(m_pSite->m_ulStatusClearTime, 0u);
    EXPECT_TRUE(m_pSite->m_bSiteMoving);
    // 101 + 99 makes 200 ms since the move began, which is still within the limit. One more
    // millisecond gives 201 and ends the move.
    Advance(99);
    m_pSite->ScheduleCallback(3, 0, false);
    Advance(0);
    EXPECT_TRUE(m_pSite->m_bSiteMoving);
    Advance(1);
    m_pSite->ScheduleCallback(3, 0, false);
    Advance(0);
    EXPECT_FALSE(m_pSite->m_bSiteMoving);
    EXPECT_EQ(m_pSite->m_ulMoveStartTime, 0u);
    ASSERT_EQ(m_pSite->DetachWindow(), QZR_OK);
}

TEST_F(SiteGeometry, OutsideSystemTimeCallsWaitInOrderForTheNextRun)
{
    m_pSite->atSystemTime = false;
    stQZRegion* region = QZCreateRectRegion(0, 0, 4, 4);
    // A queued call answers 1 and changes nothing yet; the size is still zero further down.
    EXPECT_EQ(m_pSite->SetSize({40, 30}), 1);
    EXPECT_EQ(m_pSite->SetPosition({3, 4}), 1);
    EXPECT_EQ(m_pSite->SafeMoveWindow(nullptr, 1, 2, 3, 4, true), 1);
    EXPECT_EQ(m_pSite->SafeSetWindowRgn(nullptr, region, true), 1);
    // The caller's region is destroyed while the task is still waiting, so the task must keep its
    // own hold on it. The later replay logs SetWindowRgn 1.
    QZDestroyRegion(region);
    m_pSite->SafeSetXSliderRange(100);
    QZxWindow window;
    m_pSite->SafeSetFocus(&window);
    EXPECT_EQ(m_pSite->m_PendingTasks.GetCount(), 6);
    EXPECT_TRUE(m_pSite->log.empty());
    EXPECT_EQ(m_pSite->m_size.cx, 0);
    // Not at system time, the run leaves the queue alone.
    Advance(0);
    EXPECT_EQ(m_pSite->m_PendingTasks.GetCount(), 6);
    m_pSite->atSystemTime = true;
    m_pSite->ScheduleCallback(3, 0, false);
    Advance(0);
    EXPECT_EQ(m_pSite->m_PendingTasks.GetCount(), 0);
    std::vector<std::string> platform;
    for (const std::string& line : m_pSite->log) {
        // Damage, clip and redraw lines are dropped, which leaves the platform calls in the order
        // they were queued.
        if (line.rfind("Damage", 0) != 0 && line != "RecomputeClip" && line != "ForceRedrawAll")
            platform.push_back(line);
    }
    // The page of the slider is 0 because the site has no parent to take a width from.
    EXPECT_EQ(platform, (std::vector<std::string>{"SetSize 40 30", "SetPosition 3 4", "MoveWindow 1 2 3 4",
                                                  "SetWindowRgn 1", "SetXSliderValues 100 0", "SetFocus"}));
    EXPECT_EQ(m_pSite->m_size.cx, 40);
}

TEST_F(SiteGeometry, QueuedTasksGoWithTheWindowAndWithTheSite)
{
    QZxWindow window;
    window.window = &window;
    ASSERT_EQ(m_pSite->AttachWindow(&window), QZR_OK);
    m_pSite->atSystemTime = false;
    m_pSite->SetSize({1, 1});
    ASSERT_EQ(m_pSite->DetachWindow(), QZR_OK);
    // Detaching drops both the queued size and the scheduled callback, so nothing is applied later
    // to a window that is gone.
    EXPECT_EQ(m_pSite->m_PendingTasks.GetCount(), 0);
    EXPECT_EQ(m_pSite->m_hCallback, 0u);
    // A region held by a queued task goes with the site.
    stQZRegion* region = QZCreateRectRegion(0, 0, 4, 4);
    m_pSite->SafeSetWindowRgn(nullptr, region, false);
    QZDestroyRegion(region);
    // Both tasks are deliberately left waiting. TearDown then releases the site with a filled
    // queue and still expects the reference and object counts to come out even.
    m_pSite->SetPosition({1, 1});
    EXPECT_EQ(m_pSite->m_PendingTasks.GetCount(), 2);
}

TEST_F(SiteGeometry, SensitivityIsReadOnceFromTheProperty)
{
    struct Case {
        const char* text;
        int32_t sensitivity;
    };
    // The negative results are the markers for transparent and opaque, outside the range 0 to 255
    // that percentages map to. Non-finite numbers and a missing property both end as opaque.
    const Case cases[] = {{"50", 127},          {"150", 0},       {"-20", 255}, {"transparent", -1},
                          {"opaque", -2},       {nullptr, -2},    {"nan", -2},  {"inf", -2}};
    for (const Case& c : cases) {
        // Each case needs a new site, since a site reads the property a single time.
        auto* site = new RecordingPlatformSite(m_pContext, nullptr, 0);
        site->AddRef();
        if (c.text) {
            ASSERT_EQ(SetCStringPropertyCCF(site->m_pValues, "sensitivity", c.text, m_pContext), QZR_OK);
        }
        EXPECT_EQ(site->m_nSensitivity, kSiteSensitivityUnread);
        site->SetSize({10, 10});
        EXPECT_EQ(site->m_nSensitivity, c.sensitivity) << (c.text ? c.text : "(none)");
        site->Release();
    }
}

TEST_F(SiteGeometry, FullScreenScalesTheTopLevelSiteToTheDisplay)
{
    struct Case {
        QZxSize request;
        QZxSize size;
        QZxPoint offset;
    };
    // The display in these tests is 640x480. A request of 320x240 doubles on both sides and fills
    // it; 400x100 is limited by its width. A request with a zero side is kept as it is.
    const Case cases[] = {
        {{320, 240}, {640, 480}, {0, 0}},
        {{400, 100}, {640, 160}, {0, 160}},
        {{400, 0}, {400, 0}, {0, 0}},
        {{0, 300}, {0, 300}, {0, 0}},
    };
    m_pSite->m_bInFullScreen = true;
    for (const Case& c : cases) {
        // A non-zero offset beforehand shows that the cases expecting (0, 0) really reset it.
        m_pSite->m_screenOffset = {9, 9};
        ASSERT_EQ(m_pSite->SetSize(c.request), QZR_OK);
        EXPECT_EQ(m_pSite->m_size.cx, c.size.cx);
        EXPECT_EQ(m_pSite->m_size.cy, c.size.cy);
        EXPECT_EQ(m_pSite->GetScreenOffset().x, c.offset.x);
        EXPECT_EQ(m_pSite->GetScreenOffset().y, c.offset.y);
    }
    // A postage stamp doubles the size it had before full screen when that fits.
    m_pSite->m_bPostageStamp = true;
    m_pSite->m_postageStampSize = {300, 200};
    // The request of 1x1 plays no part here: the stamp of 300x200 becomes 600x400, centred with
    // (640 - 600) / 2 = 20 on the left.
    m_pSite->SetSize({1, 1});
    EXPECT_EQ(m_pSite->m_size.cx, 600);
    EXPECT_EQ(m_pSite->GetScreenOffset().x, 20);
    m_pSite->m_postageStampSize = {400, 200};
    // Doubling 400 would give 800, more than 640, so the stamp keeps its own size.
    m_pSite->SetSize({1, 1});
    EXPECT_EQ(m_pSite->m_size.cx, 400);
    m_pSite->m_bInFullScreen = false;
}

TEST_F(SiteGeometry, ASiteWithItsOwnWindowStaysAtTheOriginAndSlidersKeepTheirShare)
{
    m_pSite->m_bCreatedOwnWindow = true;
    ASSERT_EQ(m_pSite->SetPosition({30, 40}), QZR_OK);
    EXPECT_EQ(m_pSite->m_position.x, 0);
    EXPECT_EQ(m_pSite->m_position.y, 0);
    // The platform still receives the requested point although the stored position does not
    // change.
    EXPECT_TRUE(GeometryLogHas(m_pSite->log, "SetPosition 30 40"));

    m_pSite->SetXSliderRange(100);
    m_pSite->m_lXSliderPos = 30;
    m_pSite->SetXSliderRange(200);
    // 30 of 100 is rescaled to 200 * 30 / 100 = 60.
    EXPECT_EQ(m_pSite->GetXSliderPos(), 60);
    EXPECT_EQ(m_pSite->GetXSliderRange(), 200);
    EXPECT_EQ(m_pSite->GetSliderWidth(), 16);
}

TEST_F(SiteGeometry, SlidersLieAlongTheVisibleBoundsAndWaitForTheWindowToShow)
{
    // Both regions have to exist, because a site without a parent takes its bounds from m_Region
    // only when m_RegionWithoutChildren is set.
    m_pSite->m_RegionWithoutChildren = QZCreateRegion();
    m_pSite->m_Region = QZCreateRectRegion(10, 20, 200, 100);
    m_pSite->m_screenOffset = {5, 0};
    m_pSite->SizeSliders();
    // The region spans x 10 to 210 and y 20 to 120, and the offset moves x to 15 to 215. With
    // sliders 16 thick the horizontal one starts at 120 - 16 = 104 and the vertical one at 215 -
    // 16 = 199.
    EXPECT_EQ(m_pSite->log, (std::vector<std::string>{"MoveXSlider 15 104 200 16", "MoveYSlider 199 20 16 100"}));

    // A scrolling site whose window is not shown yet sizes its sliders again 20 ms later.
    ASSERT_EQ(m_pSite->m_pValues->SetPropertyULONG32("ScrollingSite", 1), QZR_OK);
    m_pSite->SetSize({300, 200});
    EXPECT_TRUE(m_pSite->m_bScrollingSite);
    EXPECT_EQ(m_pSite->GetXSliderRange(), 300);
    m_pSite->windowVisible = false;
    m_pSite->log.clear();
    m_pSite->SizeSliders();
    EXPECT_NE(m_pSite->m_hScrollCallback, 0u);
    m_pSite->windowVisible = true;
    Advance(19);
    // Each sizing logs two moves. At 19 ms there are still the two from the direct call; at 20 ms
    // the retry adds two more and clears its handle.
    EXPECT_EQ(m_pSite->log.size(), 2u);
    Advance(1);
    EXPECT_EQ(m_pSite->m_hScrollCallback, 0u);
    EXPECT_EQ(m_pSite->log.size(), 4u);
}

}  // namespace
