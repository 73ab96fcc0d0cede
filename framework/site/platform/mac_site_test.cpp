/*
 * Checks the site's hooks on a site made over a fake media platform: the fixed answers, the
 * events-only question, the full-screen notices and the redraw callback. The fixture makes a
 * context and a top-level site for each test. Its teardown expects the last releases to return 0
 * and the count of live objects to be back where it started, so a test that keeps a reference
 * fails there. Users and watchers are recording fakes whose logs are compared afterwards.
 */
#include "framework/site/platform/mac_site.h"

#include <gtest/gtest.h>

#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/runtime/qz_guids.h"
#include "framework/site/site_test_fakes.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

using site_test::RecordingPassiveWatcher;
using site_test::RecordingSiteUser;
using site_test::SiteOf;

class MacSitePlatform : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before the platform, the context and the site exist, so that the comparison in
        // TearDown covers them too.
        m_liveAtStart = CQZBaseCountingObject::m_lNumObjects.load();
        m_pPlatform = engine_test::FakeMediaPlatform::Make();
        m_pContext = new site_test::EngineSiteContext(m_pPlatform);
        m_pContext->AddRef();
        m_pTop = static_cast<CQZMacSite*>(site_test::MakeSite(m_pContext));
    }
    void TearDown() override
    {
        // The site goes before the context, from which it got its mutex and engine interfaces. A
        // result other than 0 means that something still holds a reference.
        EXPECT_EQ(m_pTop->Release(), 0u);
        EXPECT_EQ(m_pContext->Release(), 0u);
        m_pPlatform->Close();
        m_pPlatform->Release();
        EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), m_liveAtStart);
    }

    int32_t m_liveAtStart = 0;
    engine_test::FakeMediaPlatform* m_pPlatform = nullptr;
    site_test::EngineSiteContext* m_pContext = nullptr;
    CQZMacSite* m_pTop = nullptr;
};

TEST_F(MacSitePlatform, HooksAnswerTheFixedDisplayAndNoWindow)
{
    uint16_t bits = 0, width = 0, height = 0;
    m_pTop->_GetDeviceCaps(nullptr, bits, width, height);
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 640);
    EXPECT_NE(m_pTop->m_pCoreMutex, nullptr);
    EXPECT_NE(m_pTop->m_pClientEngine, nullptr);

    EXPECT_EQ(m_pTop->_Create(nullptr, 0), nullptr);
    EXPECT_TRUE(m_pTop->_ShouldEnterForceRedraw());
    EXPECT_TRUE(m_pTop->_AtSystemTime());
    QZxEvent event;
    EXPECT_FALSE(m_pTop->_EventOccurred(&event));
    EXPECT_FALSE(m_pTop->_HandleOSEvents(&event));
    EXPECT_FALSE(m_pTop->_ConvertToQZEvent(&event));
    EXPECT_EQ(m_pTop->_TestFullScreen(nullptr, nullptr), 0);
    long sliderWidth = 0, sliderHeight = 0;
    // Each call passes one null pointer, to show that the two outputs are written independently.
    m_pTop->_GetSystemSizeOfSliders(&sliderWidth, nullptr);
    m_pTop->_GetSystemSizeOfSliders(nullptr, &sliderHeight);
    EXPECT_EQ(sliderWidth, 16);
    EXPECT_EQ(sliderHeight, 16);
    EXPECT_TRUE(m_pTop->_IsWindowVisible());
    EXPECT_FALSE(m_pTop->_DoesXSliderExist());
    EXPECT_TRUE(m_pTop->_MoveWindow(nullptr, 0, 0, 1, 1, true));
    EXPECT_TRUE(m_pTop->_SetWindowRgn(nullptr, nullptr, true));
    EXPECT_EQ(m_pTop->_GetWindowWithCursor(), nullptr);
    // The hook has an empty body, so the caller's rectangle must come back unchanged: right is
    // still 3.
    QZxRect rect{1, 2, 3, 4};
    m_pTop->_GetWindowRect(&rect);
    EXPECT_EQ(rect.right, 3);

    IQZSite* childSite = nullptr;
    ASSERT_EQ(m_pTop->CreateChild(childSite), QZR_OK);
    IQZSite* grandchildSite = nullptr;
    ASSERT_EQ(SiteOf(childSite)->CreateChild(grandchildSite), QZR_OK);
    // From two levels down the lookup climbs grandchild, child and top, and ends in null at the
    // site without a parent.
    EXPECT_EQ(SiteOf(grandchildSite)->_GetContainingWindow(), nullptr);
    EXPECT_EQ(m_pTop->_GetContainingWindow(), nullptr);
    ASSERT_EQ(SiteOf(childSite)->DestroyChild(grandchildSite), QZR_OK);
    grandchildSite->Release();
    ASSERT_EQ(m_pTop->DestroyChild(childSite), QZR_OK);
    childSite->Release();
}

TEST_F(MacSitePlatform, TheTopLevelUserSaysWhetherItBlitsOnlyOnEvents)
{
    struct Case {
        int answer;
        bool expected;
    } cases[] = {{1, true}, {0, false}, {-1, false}};
    // The order of the rows matters: _AttachUser writes the flag only when the property is found,
    // so a user that sets nothing leaves the false of the row before.
    for (const Case& c : cases) {
        auto* user = new RecordingSiteUser;
        user->AddRef();
        user->answersWindowless = true;
        user->bltsOnEventsOnly = c.answer;
        ASSERT_EQ(m_pTop->AttachUser(user), QZR_OK);
        EXPECT_EQ(m_pTop->m_bBltsOnEventsOnly, c.expected) << c.answer;
        ASSERT_FALSE(user->log.empty());
        EXPECT_EQ(user->log.front(), "windowless " + std::to_string(SITEEV_QUERY_PROPERTIES));
        ASSERT_EQ(m_pTop->DetachUser(), QZR_OK);
        user->Release();
    }

    // A child copies the top-level site's answer without asking its own user.
    m_pTop->m_bBltsOnEventsOnly = true;
    IQZSite* childSite = nullptr;
    ASSERT_EQ(m_pTop->CreateChild(childSite), QZR_OK);
    auto* child = static_cast<CQZMacSite*>(SiteOf(childSite));
    auto* user = new RecordingSiteUser;
    user->AddRef();
    user->answersWindowless = true;
    // This user would answer 0, so a flag that ends up true can only have come from the top-level
    // site.
    user->bltsOnEventsOnly = 0;
    ASSERT_EQ(child->AttachUser(user), QZR_OK);
    EXPECT_TRUE(child->m_bBltsOnEventsOnly);
    EXPECT_EQ(child->m_pUserWindowless, nullptr);
    EXPECT_EQ(user->log, std::vector<std::string>{"AttachSite"});
    ASSERT_EQ(child->DetachUser(), QZR_OK);
    user->Release();
    ASSERT_EQ(m_pTop->DestroyChild(childSite), QZR_OK);
    childSite->Release();
}

TEST_F(MacSitePlatform, ExtendedFullScreenTellsEachPassiveWatcherOnce)
{
    auto* first = new RecordingPassiveWatcher;
    auto* second = new RecordingPassiveWatcher;
    first->AddRef();
    second->AddRef();
    m_pTop->AddPassiveSiteWatcher(first);
    m_pTop->AddPassiveSiteWatcher(second);
    QZxWindow window;
    EXPECT_EQ(m_pTop->_EnterFullScreenExt(&window, nullptr), QZR_OK);
    EXPECT_EQ(m_pTop->_ExitFullScreenExt(), QZR_OK);
    for (RecordingPassiveWatcher* w : {first, second}) {
        // The whole list must equal a single QZR_OK, so a missed notice and a doubled one both
        // fail.
        EXPECT_EQ(w->entered, std::vector<long>{QZR_OK});
        EXPECT_EQ(w->exited, std::vector<long>{QZR_OK});
    }
    EXPECT_FALSE(m_pTop->IsFullScreen());
    m_pTop->RemovePassiveSiteWatcher(first);
    m_pTop->RemovePassiveSiteWatcher(second);
    first->Release();
    second->Release();
}

TEST_F(MacSitePlatform, RedrawCallbackAndItsPendingEntry)
{
    MacSiteRedrawCallback* callback = m_pTop->m_pRedrawCallback;
    IQZCallback* asked = nullptr;
    ASSERT_EQ(callback->QueryInterface(IID_IQZCallback, reinterpret_cast<void**>(&asked)), QZR_OK);
    asked->Release();
    // Starts as a non-null junk value, so that the null check below proves that a refused query
    // clears the output.
    void* none = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(callback->QueryInterface(IID_IQZSite, &none), QZR_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // Set by hand with no scheduler entry behind it; Func only has to bring it back to 0.
    callback->m_ulPendingHandle = 7;
    EXPECT_EQ(callback->Func(), QZR_OK);
    EXPECT_EQ(callback->m_ulPendingHandle, 0u);

    // An entry still waiting when the site goes is taken out of the scheduler.
    CQZMacSite* other = static_cast<CQZMacSite*>(site_test::MakeSite(m_pContext));
    ASSERT_NE(other->m_pScheduler, nullptr);
    other->m_pRedrawCallback->m_ulPendingHandle =
        other->m_pScheduler->RelativeEnter(other->m_pRedrawCallback, 1000);
    ASSERT_NE(other->m_pRedrawCallback->m_ulPendingHandle, 0u);
    EXPECT_EQ(other->Release(), 0u);
    // Runs well past the entry's delay of 1000: an entry left in the scheduler would now call Func
    // for a site that is gone.
    m_pPlatform->Pump(2000);
}

}  // namespace
