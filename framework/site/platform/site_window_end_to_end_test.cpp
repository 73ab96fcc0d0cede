#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/site/platform/site_event_handler.h"
#include "framework/site/platform/site_status_text.h"
#include "framework/site/platform/site_surf_factory.h"
#include "tests/support/site/stand_in_surfaces.h"
#include "framework/site/site_test_fakes.h"
#include "tests/support/site/site_engine_fakes.h"

namespace {

using site_test::SiteOf;

// Remembers where a press reached it.
class WindowEndToEndUser final : public IQZSiteUser {
public:
    virtual ~WindowEndToEndUser() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSiteUser), QZ_QI_ENTRY(IQZSiteUser)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT AttachSite(IQZSite*) override { return QZR_OK; }
    QZRESULT DetachSite() override { return QZR_OK; }
    QZRESULT HandleEvent(QZxEvent* pEvent) override
    {
        codes.push_back(pEvent->event);
        if (pEvent->event == SITEEV_BUTTON_DOWN)
            press = *static_cast<const QZxPoint*>(pEvent->param1);
        if (pEvent->event == SITEEV_FOCUS_OFFER)
            pEvent->handled = 1;
        return QZR_OK;
    }
    bool NeedsWindowedSites() override { return false; }

    std::vector<uint32_t> codes;
    QZxPoint press = {-1, -1};
};

TEST(SiteWindowEndToEnd, TheClientKitsWindowCarriesGeometryEventsFocusAndStatusThroughTheTree)
{
    const int32_t liveAtStart = CQZBaseCountingObject::m_lNumObjects.load();
    ManualClocks clocks;
    auto* context = new site_test::SiteTestContext;
    context->AddRef();

    IQZPlugin* plugin = nullptr;
    ASSERT_EQ(VIDEOSITE_QZCREATEINSTANCE(&plugin), QZR_OK);
    ASSERT_EQ(plugin->InitPlugin(context), QZR_OK);
    IQZCommonClassFactory* factory = nullptr;
    ASSERT_EQ(plugin->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&factory)), QZR_OK);
    // The platform's event handler, as the media platform keeps one for its context.
    IQZSiteEventHandler* handler = nullptr;
    ASSERT_EQ(factory->CreateInstance(IID_IQZSiteEventHandler, reinterpret_cast<void**>(&handler)), QZR_OK);
    context->SetEventHandler(handler);
    IQZSiteWindowed* windowed = nullptr;
    ASSERT_EQ(factory->CreateInstance(IID_IQZSiteWindowed, reinterpret_cast<void**>(&windowed)), QZR_OK);
    factory->Release();
    plugin->Release();
    auto* top = static_cast<CQZBaseSite*>(windowed);

    // The client kit: a window record whose handle is its video layer, and a watcher.
    int videoLayer = 0;
    QZxWindow window;
    window.window = &videoLayer;
    ASSERT_EQ(windowed->AttachWindow(&window), QZR_OK);
    auto* watcher = new site_test::RecordingSiteWatcher;
    watcher->AddRef();
    ASSERT_EQ(top->AttachWatcher(watcher), QZR_OK);
    auto* topUser = new WindowEndToEndUser;
    topUser->AddRef();
    ASSERT_EQ(top->AttachUser(topUser), QZR_OK);

    IQZSite* child = nullptr;
    ASSERT_EQ(top->CreateChild(child), QZR_OK);
    auto* childUser = new WindowEndToEndUser;
    childUser->AddRef();
    ASSERT_EQ(child->AttachUser(childUser), QZR_OK);
    // The window's notice reaches the user of the site it was attached to, once; the child
    // draws into the same window.
    EXPECT_EQ(std::count(topUser->codes.begin(), topUser->codes.end(), SITEEV_WINDOW_ATTACHED), 1);
    EXPECT_EQ(SiteOf(child)->GetWindow(), &window);
    EXPECT_EQ(SiteOf(child)->m_pRootSurface, top->m_pRootSurface);

    // Geometry: applied at once, the child's clip recompute waits for the callback.
    ASSERT_EQ(top->SetSize({320, 240}), QZR_OK);
    ASSERT_EQ(child->SetPosition({100, 50}), QZR_OK);
    ASSERT_EQ(child->SetSize({160, 120}), QZR_OK);
    EXPECT_TRUE(top->m_bRecomputeClipPending);
    EXPECT_EQ(static_cast<StandInSurface*>(SiteOf(child)->m_pVideoSurface)->m_calls.back(), "UpdateDestRect 0 0");
    context->Pump();
    EXPECT_FALSE(top->m_bRecomputeClipPending);
    EXPECT_NE(top->m_hCallback, 0u);

    // The callback computed the clip: the child's rectangle is cut out of the top-level site.
    EXPECT_TRUE(QZPointInRegion(SiteOf(child)->m_RegionWithChildren, 130, 70));
    EXPECT_FALSE(QZPointInRegion(top->m_RegionWithoutChildren, 130, 70));
    EXPECT_TRUE(QZPointInRegion(top->m_RegionWithoutChildren, 20, 20));
    ASSERT_EQ(top->SetKeyboardFocus(topUser), QZR_OK);
    // The platform's press goes through the handler to the child's user.
    QZxPoint point = {130, 70};
    QZPlatformEvent press;
    press.event = SITEEV_BUTTON_DOWN;
    press.param1 = &point;
    ASSERT_EQ(handler->EventOccurred(&press), QZR_OK);
    EXPECT_EQ(childUser->press.x, 30);
    EXPECT_EQ(childUser->press.y, 20);
    EXPECT_EQ(top->m_pKeyboardFocusUser, childUser);

    // The status strip shows, then goes once the callback finds it stale.
    ASSERT_EQ(top->SetStatus("Buffering 50%"), QZR_OK);
    CQZSiteStatusText* status = top->m_pStatusText;
    EXPECT_TRUE(status->Shown());
    ASSERT_EQ(top->SetStatus(nullptr), QZR_OK);
    clocks.Advance(100);
    context->Pump();
    EXPECT_TRUE(status->Shown());
    clocks.Advance(100);
    context->Pump();
    EXPECT_FALSE(status->Shown());

    // The client kit takes the tree apart.
    child->DetachUser();
    ASSERT_EQ(top->DestroyChild(child), QZR_OK);
    child->Release();
    ASSERT_EQ(windowed->DetachWindow(), QZR_OK);
    EXPECT_EQ(std::count(topUser->codes.begin(), topUser->codes.end(), SITEEV_WINDOW_DETACHED), 1);
    EXPECT_EQ(top->m_hCallback, 0u);
    top->DetachUser();
    top->DetachWatcher();
    EXPECT_EQ(windowed->Release(), 0u);
    context->SetEventHandler(nullptr);
    handler->Release();
    childUser->Release();
    topUser->Release();
    watcher->Release();
    context->Release();
    EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), liveAtStart);
}

}  // namespace
