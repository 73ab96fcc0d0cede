#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/qz_guids.h"
#include "framework/site/base_site.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/platform/site_status_text.h"
#include "tests/support/site/stand_in_surfaces.h"
#include "framework/site/site_geometry_test_site.h"
#include "framework/site/site_test_fakes.h"
#include "tests/support/site/site_engine_fakes.h"

namespace {

using site_test::MakeSite;
using site_test::SiteOf;

// Built from the constants in the form the recording user logs, so the expectations follow the
// constants if their values change.
const std::string kWindowsAttached = "event " + std::to_string(SITEEV_WINDOW_ATTACHED);
const std::string kWindowsDetached = "event " + std::to_string(SITEEV_WINDOW_DETACHED);

// Returns the whole rectangle and ignores how far the transition has come; the tests need only a
// function that marks a site as being in transition. QZCreateRectRegion takes a width and a
// height, hence the subtractions.
stQZRegion* WindowsTestWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t, IUnknown*, tranLines*)
{
    return QZCreateRectRegion(left, top, right - left, bottom - top);
}

class SiteWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before anything is made, so that the comparison in TearDown also covers the
        // context, the site and the user.
        m_liveAtStart = CQZBaseCountingObject::m_lNumObjects.load();
        m_pContext = new site_test::SiteTestContext;
        m_pContext->AddRef();
        m_pTop = MakeSite(m_pContext);
        m_pUser = new site_test::RecordingSiteUser;
        m_pUser->AddRef();
        // Any non-null value passes for a window handle here, so the record's own address serves.
        m_window.window = &m_window;
    }
    void TearDown() override
    {
        // DestroyChild takes the child out of the tree, and Release then gives back the reference
        // that CreateChild handed out. Children go first because the top-level site must reach a
        // count of zero below.
        for (IQZSite* child : m_children) {
            m_pTop->DestroyChild(child);
            child->Release();
        }
        // Tests may end with or without a window and a user, so each is detached only if it is
        // still there.
        if (m_pTop->m_pWindow)
            m_pTop->DetachWindow();
        if (m_pTop->m_pUser)
            m_pTop->DetachUser();
        EXPECT_EQ(m_pTop->Release(), 0u);
        m_pUser->Release();
        m_pContext->Release();
        EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), m_liveAtStart);
    }
    CQZBaseSite* AddChild()
    {
        IQZSite* child = nullptr;
        EXPECT_EQ(m_pTop->CreateChild(child), QZR_OK);
        m_children.push_back(child);
        return SiteOf(child);
    }
    int Count(const std::string& line)
    {
        return static_cast<int>(std::count(m_pUser->log.begin(), m_pUser->log.end(), line));
    }

    ManualClocks m_clocks;
    int32_t m_liveAtStart = 0;
    site_test::SiteTestContext* m_pContext = nullptr;
    CQZBaseSite* m_pTop = nullptr;
    site_test::RecordingSiteUser* m_pUser = nullptr;
    QZxWindow m_window;
    // A member and not a local: the test that uses it leaves it attached, and the DetachWindow in
    // TearDown still reads it.
    QZxWindow m_second;
    std::vector<IQZSite*> m_children;
};

// The first half attaches the window before the user, the second half the user before the window.
// Both logs must end the same, with a single attach event.
TEST_F(SiteWindows, TheUserHearsOfTheWindowOnceAtWhicheverComesSecond)
{
    ASSERT_EQ(m_pTop->AttachWindow(&m_window), QZR_OK);
    EXPECT_NE(m_pTop->m_pRootSurface, nullptr);
    EXPECT_EQ(m_pTop->GetWindow(), &m_window);
    ASSERT_EQ(m_pTop->AttachUser(m_pUser), QZR_OK);
    EXPECT_EQ(m_pUser->log, (std::vector<std::string>{"AttachSite", kWindowsAttached}));

    // The other order: the event comes with the window.
    CQZBaseSite* other = MakeSite(m_pContext);
    auto* user = new site_test::RecordingSiteUser;
    user->AddRef();
    ASSERT_EQ(other->AttachUser(user), QZR_OK);
    EXPECT_EQ(user->log, (std::vector<std::string>{"AttachSite"}));
    QZxWindow window;
    window.window = &window;
    ASSERT_EQ(other->AttachWindow(&window), QZR_OK);
    EXPECT_EQ(user->log, (std::vector<std::string>{"AttachSite", kWindowsAttached}));
    other->DetachWindow();
    other->DetachUser();
    EXPECT_EQ(other->Release(), 0u);
    user->Release();
}

TEST_F(SiteWindows, ASecondWindowIsRefusedAndDetachingTellsTheUserFirst)
{
    ASSERT_EQ(m_pTop->AttachUser(m_pUser), QZR_OK);
    ASSERT_EQ(m_pTop->AttachWindow(&m_window), QZR_OK);
    CQZBaseSite* child = AddChild();
    EXPECT_EQ(child->m_pRootSurface, m_pTop->m_pRootSurface);
    EXPECT_EQ(child->m_parentWindow.window, &m_window);
    // A record attached stays the caller's and must outlive the attachment.
    QZxWindow& second = m_second;
    second.window = &second;
    // The refusal comes from the first record's non-null window, and the site must keep pointing
    // at that record.
    EXPECT_EQ(m_pTop->AttachWindow(&second), QZR_UNEXPECTED);
    EXPECT_EQ(m_pTop->m_pWindow, &m_window);

    ASSERT_EQ(m_pTop->DetachWindow(), QZR_OK);
    EXPECT_EQ(m_pTop->m_pWindow, nullptr);
    // Detaching the top-level site also clears the root surface and the parent window of its
    // children, which got both when they were added.
    EXPECT_EQ(child->m_pRootSurface, nullptr);
    EXPECT_EQ(child->m_parentWindow.window, nullptr);
    EXPECT_EQ(m_pTop->DetachWindow(), QZR_UNEXPECTED);
    ASSERT_EQ(m_pTop->AttachWindow(&second), QZR_OK);
    EXPECT_EQ(m_pUser->log,
              (std::vector<std::string>{"AttachSite", kWindowsAttached, kWindowsDetached, kWindowsAttached}));
}

TEST_F(SiteWindows, CreateMakesAndAttachesAWindowThatDestroyTakesAway)
{
    // The plain test site yields no window handle, so Create fails and attaches nothing. That is
    // why Destroy then finds no window to take away.
    EXPECT_EQ(m_pTop->Create(nullptr, 0), QZR_FAIL);
    EXPECT_EQ(m_pTop->Destroy(), QZR_UNEXPECTED);

    auto* site = new site_test::RecordingPlatformSite(m_pContext, nullptr, 0);
    site->AddRef();
    int handle = 0;
    // The recording platform hands this address out as the handle of the created window.
    site->createdHandle = &handle;
    ASSERT_EQ(site->Create(nullptr, 0), QZR_OK);
    EXPECT_TRUE(site->m_bCreatedOwnWindow);
    ASSERT_NE(site->GetWindow(), nullptr);
    EXPECT_EQ(site->GetWindow()->window, &handle);
    EXPECT_EQ(site->Create(nullptr, 0), QZR_FAIL);
    EXPECT_EQ(site->Destroy(), QZR_OK);
    EXPECT_EQ(site->m_pWindow, nullptr);
    // The platform's own destruction is the last call logged, after the site has been detached.
    EXPECT_EQ(site->log.back(), "Destroy own");
    EXPECT_EQ(site->Destroy(), QZR_UNEXPECTED);
    EXPECT_EQ(site->Release(), 0u);
}

TEST_F(SiteWindows, FullScreenCallsSucceedAndTellThePassiveWatchers)
{
    auto* passive = new site_test::RecordingPassiveWatcher;
    passive->AddRef();
    m_pTop->AddPassiveSiteWatcher(passive);
    CQZBaseSite* child = AddChild();
    m_pTop->m_size = {320, 240};
    EXPECT_EQ(child->EnterFullScreen(), QZR_OK);
    EXPECT_FALSE(m_pTop->IsFullScreen());
    EXPECT_TRUE(m_pTop->m_bFullScreenNoExt);
    EXPECT_EQ(m_pTop->m_postageStampSize.cx, 320);
    // The site is not in full screen, and this flavour of exit treats that as success.
    EXPECT_EQ(m_pTop->ExitFullScreen(), QZR_OK);
    EXPECT_EQ(m_pTop->EnterFullScreenExt(&m_window, nullptr), QZR_OK);
    EXPECT_FALSE(m_pTop->m_bFullScreenNoExt);
    // Both flavours have been entered by now, yet the passive watcher has recorded a single entry.
    EXPECT_EQ(passive->entered, (std::vector<long>{QZR_OK}));
    // The extended exit refuses a site that is not in full screen, and does so before the watchers
    // hear of it.
    EXPECT_EQ(m_pTop->ExitFullScreenExt(), QZR_UNEXPECTED);
    EXPECT_TRUE(passive->exited.empty());
    EXPECT_FALSE(child->IsFullScreen());
    m_pTop->RemovePassiveSiteWatcher(passive);
    passive->Release();
}

TEST_F(SiteWindows, ASiteReleasedWithItsWindowStillAttachedIsDestroyedAndItsRootSurfaceForgetsIt)
{
    // A tree that is never detached (as a supplier's are) still goes away with its last
    // reference: the root surface does not keep its site alive.
    CQZBaseSite* site = MakeSite(m_pContext);
    QZxWindow window;
    window.window = &window;
    ASSERT_EQ(site->AttachWindow(&window), QZR_OK);
    auto* root = static_cast<StandInRootSurface*>(site->m_pRootSurface);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->m_pSite, site);
    // This reference keeps the root surface alive past the site, so that its cleared site pointer
    // can be read afterwards.
    root->AddRef();
    const int32_t liveWithSite = CQZBaseCountingObject::m_lNumObjects.load();
    EXPECT_EQ(site->Release(), 0u);
    EXPECT_LT(CQZBaseCountingObject::m_lNumObjects.load(), liveWithSite);
    EXPECT_EQ(root->m_pSite, nullptr);
    root->Release();
}

TEST_F(SiteWindows, TheDisplayModeIsReadOnAttachmentAndChangesRebuildTheSurfaces)
{
    ASSERT_EQ(m_pTop->AttachWindow(&m_window), QZR_OK);
    // These are the figures the test platform reports; the calls to CheckDisplayMode below compare
    // against them.
    EXPECT_EQ(m_pTop->m_nDisplayModeDepth, 32);
    EXPECT_EQ(m_pTop->m_nDisplayModeWidth, 480);
    EXPECT_EQ(m_pTop->m_nDisplayModeHeight, 640);
    auto* root = static_cast<StandInRootSurface*>(m_pTop->m_pRootSurface);
    // The root surface is the top-level site's: its size checks read that site's size.
    EXPECT_EQ(root->m_pSite, m_pTop);
    m_pTop->m_size = {320, 240};
    root->SizeChanged();
    EXPECT_EQ(root->m_nSiteWidth, 320);
    EXPECT_EQ(root->m_nSiteHeight, 240);
    root->m_calls.clear();
    m_pTop->CheckDisplayMode(nullptr);
    EXPECT_TRUE(root->m_calls.empty());
    // The stored width is falsified instead of the platform's answer: 320 against a reported 480
    // looks like a change of mode, so the surfaces are rebuilt and the width goes back to 480.
    m_pTop->m_nDisplayModeWidth = 320;
    m_pTop->CheckDisplayMode(nullptr);
    EXPECT_EQ(m_pTop->m_nDisplayModeWidth, 480);
    EXPECT_EQ(root->m_calls, (std::vector<std::string>{"DestroyCompositionSurface", "DestroyCompositionSurface",
                                                      "CreateCompositionSurface"}));
    auto* surface = static_cast<StandInSurface*>(m_pTop->m_pVideoSurface);
    // One destruction followed by one rebuild, the order in which CheckDisplayMode walks the tree.
    EXPECT_EQ(surface->m_calls, (std::vector<std::string>{"DestroySurfaces", "ReInitSurfaces"}));
}

TEST_F(SiteWindows, StatusTextShowsOnTheTopAndOnTheChildAndGoesAfterTheCallbackAndWithTheWindow)
{
    ASSERT_EQ(m_pTop->AttachWindow(&m_window), QZR_OK);
    ASSERT_EQ(m_pTop->SetSize({200, 100}), QZR_OK);
    ASSERT_EQ(m_pTop->SetStatus("Connecting"), QZR_OK);
    CQZSiteStatusText* status = m_pTop->m_pStatusText;
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->ParentSite(), m_pTop->AsSite());
    EXPECT_EQ(status->Text(), "Connecting");
    // The strip is a child of the site along its bottom edge, shown.
    ASSERT_NE(status->ChildSite(), nullptr);
    EXPECT_EQ(m_pTop->GetNumberOfChildSites(), 1u);
    // The strip's top lies 21 above the bottom edge: 100 - 21 is 79 here, and 60 - 21 is 39 after
    // the resize below.
    EXPECT_EQ(status->StripRect().y, 79);
    EXPECT_TRUE(status->Shown());
    // Clearing the text does not hide the strip at once. It stays shown until the clock has moved
    // on by 101 and the context has run its callbacks.
    ASSERT_EQ(m_pTop->SetStatus(""), QZR_OK);
    EXPECT_TRUE(status->Shown());
    m_clocks.Advance(101);
    m_pContext->Pump();
    EXPECT_FALSE(status->Shown());
    EXPECT_EQ(status->Text(), "");

    // A new size moves the strip.
    ASSERT_EQ(m_pTop->SetSize({200, 60}), QZR_OK);
    EXPECT_EQ(status->StripRect().y, 39);

    CQZBaseSite* child = AddChild();
    ASSERT_EQ(child->SetStatus("Buffering"), QZR_OK);
    // A child's status reaches the top-level site's strip as well as a strip of the child's own.
    EXPECT_EQ(m_pTop->m_pStatusText->Text(), "Buffering");
    ASSERT_NE(child->m_pStatusText, nullptr);
    EXPECT_EQ(child->m_pStatusText->Text(), "Buffering");
    EXPECT_EQ(child->GetNumberOfChildSites(), 1u);

    // The window's detachment takes the top-level site's strip away (the child's goes with the
    // child, at the teardown).
    ASSERT_EQ(m_pTop->DetachWindow(), QZR_OK);
    EXPECT_EQ(m_pTop->m_pStatusText, nullptr);
    // The one site left is the child from AddChild; the strip's site has gone with the window.
    EXPECT_EQ(m_pTop->GetNumberOfChildSites(), 1u);
}

// Both children get an I420 frame header and the same 64 by 48 rectangle, so that the transition
// is the only thing left to decide whether FindLinkedSites links them.
TEST_F(SiteWindows, VideoSitesOfOneRectangleShareTheOverlayDuringATransition)
{
    CQZBaseSite* wiping = AddChild();
    CQZBaseSite* shown = AddChild();
    for (CQZBaseSite* site : {wiping, shown}) {
        MakeBitmap(&site->m_pVideoSurface->m_lastFrameHeader, kBitmapHeaderSize, CID_I420, 64, 48, 0, 0);
        site->m_Region = QZCreateRectRegion(0, 0, 64, 48);
        site->m_size = {64, 48};
    }
    auto* shownSurface = static_cast<StandInSurface*>(shown->m_pVideoSurface);
    auto* wipingSurface = static_cast<StandInSurface*>(wiping->m_pVideoSurface);
    shownSurface->m_bOverlayShown = true;

    // Without a transition nothing is linked.
    m_pTop->FindLinkedSites();
    EXPECT_EQ(m_pTop->m_VideoSites.GetCount(), 2);
    EXPECT_TRUE(wipingSurface->m_linkedTo.empty());

    wiping->m_pTransitionFunc = &WindowsTestWipe;
    m_pTop->FindLinkedSites();
    EXPECT_TRUE(m_pTop->m_bVideoSiteTransition);
    // The link is recorded at both ends: the wiping surface knows whose overlay it uses, and the
    // shown surface knows which site draws into it.
    EXPECT_EQ(wipingSurface->m_linkedTo, (std::vector<CQZBaseSite*>{shown}));
    EXPECT_EQ(shownSurface->m_linkedSites, (std::vector<CQZBaseSite*>{wiping}));

    // Another rectangle: not linked.
    wipingSurface->m_linkedTo.clear();
    // A shift of 8 leaves the size alone, so the position by itself must be enough to prevent the
    // link.
    wiping->m_topLeft = {8, 0};
    m_pTop->FindLinkedSites();
    EXPECT_TRUE(wipingSurface->m_linkedTo.empty());
    // A site that draws borders in its transition is no video site.
    wiping->m_topLeft = {};
    wiping->m_nTransitionBorderWidth = 2;
    wiping->m_TransitionLines.count = 1;
    m_pTop->FindLinkedSites();
    // Only the shown site is still counted.
    EXPECT_EQ(m_pTop->m_VideoSites.GetCount(), 1);
    // The test set a count with no lines to go with it, so the count returns to zero before the
    // teardown.
    wiping->m_TransitionLines.count = 0;
}

// Requests from several sites must collapse into a single upgrade, sent to the player that owns
// the first site.
TEST_F(SiteWindows, ConverterRequestsBecomeOneUpgradeForThePlayerOfTheFirstSite)
{
    CQZBaseSite* first = AddChild();
    CQZBaseSite* second = AddChild();
    CQZBaseSite* third = AddChild();
    // Without an engine the requests are dropped.
    m_pTop->m_ColorConverterRequests.SetAt(first->AsSite(), new SiteColorConverterRequest{CID_I420, CID_RGB32});
    m_pTop->m_bUpgradeRequested = true;
    m_pTop->ScheduleUpgrade();
    EXPECT_TRUE(m_pTop->m_ColorConverterRequests.IsEmpty());
    EXPECT_FALSE(m_pTop->m_bUpgradeRequested);

    auto* engine = new site_test::ListingClientEngine;
    engine->AddRef();
    m_pContext->SetEngine(engine);
    site_test::ListingPlayer* other = engine->AddPlayer({third->AsSite()});
    // The player added second owns the first two sites, so a choice by order of players instead of
    // by site would show up as a failure.
    site_test::ListingPlayer* owner = engine->AddPlayer({first->AsSite(), second->AsSite()});
    for (CQZBaseSite* site : {first, second, third})
        m_pTop->m_ColorConverterRequests.SetAt(site->AsSite(), new SiteColorConverterRequest{CID_I420, CID_RGB32});
    m_pTop->m_bUpgradeRequested = true;
    // The upgrade is not immediate here: it runs from the scheduled callback when the context is
    // pumped.
    m_pTop->ScheduleCallback(2, 0, false);
    m_pContext->Pump();
    // Three requests from the sites of two players leave one upgrade, and the map of requests is
    // emptied.
    EXPECT_EQ(owner->upgrades, (std::vector<std::string>{"colo"}));
    EXPECT_TRUE(other->upgrades.empty());
    EXPECT_TRUE(m_pTop->m_ColorConverterRequests.IsEmpty());

    // With one player, that player hears of it whatever its sites.
    auto* single = new site_test::ListingClientEngine;
    single->AddRef();
    m_pContext->SetEngine(single);
    // This player lists no sites at all, so matching by site could not find it.
    site_test::ListingPlayer* only = single->AddPlayer({});
    m_pTop->InternalScheduleUpgrade(0, 0, first->AsSite());
    EXPECT_EQ(only->upgrades, (std::vector<std::string>{"colo"}));
    single->Release();
    engine->Release();
}

}  // namespace
