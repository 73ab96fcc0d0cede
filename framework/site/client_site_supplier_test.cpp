// The client site supplier over the framework's own windowed sites (made through the media
// platform's class factory): the root site and its children, visual content and ideal size as
// the app hears of them, resizes answered with the window's size, and the sites registered
// with the player's site manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/clientkit/client_kit_test_fakes.h"
#include "framework/clientkit/client_site.h"
#include "framework/clientkit/client_site_supplier.h"
#include "framework/clientkit/media_platform.h"
#include "framework/clientkit/media_platform_hooks.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/site/platform/site_surf_factory.h"

namespace {

using clientkit_test::FakeEnginePlayer;
using clientkit_test::RecordedCallbacks;
using Lines = std::vector<std::string>;

// Stands in for the player's site manager and keeps the registered sites for the tests to count
// and reach. It stores bare pointers and takes no reference, so an entry is usable only while its
// site is registered.
class RecordingSiteManager final : public IQZSiteManager {
public:
    virtual ~RecordingSiteManager() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSiteManager), QZ_QI_ENTRY(IQZSiteManager)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT AddSite(IQZSite* pSite) override
    {
        sites.push_back(pSite);
        return QZR_OK;
    }
    QZRESULT RemoveSite(IQZSite* pSite) override
    {
        // Removing a site that is not in the list also returns QZR_OK, so tests judge removal by
        // the list's size.
        std::erase(sites, pSite);
        return QZR_OK;
    }
    // In order of registration, which Root() depends on.
    std::vector<IQZSite*> sites;
};

// Joins a supplier to a fake player that offers the two interfaces attached in SetUp: a class
// factory, which is the real media platform, and the recording site manager. The fake platform
// serves the player and the property values, while the real one makes the sites.
class ClientSiteSupplierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakePlatform = engine_test::FakeMediaPlatform::Make();
        platform = CQZMediaPlatform::CreateInstance(nullptr, nullptr);
        platform->AddRef();
        ASSERT_EQ(platform->Init(nullptr), QZR_OK);
        RegisterVideoSite();
        player = new FakeEnginePlayer(fakePlatform);
        player->AddRef();
        // Without this attachment SitesNeeded fails, as the last test shows with a player that
        // lacks it.
        player->Attach(IID_IQZCommonClassFactory, static_cast<IQZMediaPlatform*>(platform));
        manager = new RecordingSiteManager;
        player->Attach(IID_IQZSiteManager, manager);
        // Size and position differ from those the tests ask for, so an answer taken from the
        // window can be told from an echo of the request.
        window.width = 320;
        window.height = 240;
        window.x = 10;
        window.y = 20;
        supplier = new CQZClientSiteSupplier(player, &window, calls.UserInfo(), &calls.table);
        supplier->AddRef();
    }
    void TearDown() override
    {
        // The supplier goes first, while the player and the platform it was built on are still
        // there.
        supplier->Release();
        player->Release();
        // The hook is set on the class and not on this test's platform, so it is cleared here to
        // keep it from reaching the next test.
        QZMediaPlatformHooks::SetVideoSiteHook(nullptr);
        platform->Close();
        platform->Release();
        fakePlatform->Close();
        fakePlatform->Release();
    }
    // Sends one site request with fresh properties and returns the supplier's answer. The playto
    // property is set only when a name is given, and the test's reference to the properties ends
    // here.
    QZRESULT Need(uint32_t id, const char* pszPlayTo = nullptr)
    {
        IQZValues* props = nullptr;
        CreateValuesCCF(props, fakePlatform);
        if (pszPlayTo)
            SetCStringPropertyCCF(props, "playto", pszPlayTo, fakePlatform);
        const QZRESULT result = supplier->SitesNeeded(id, props);
        props->Release();
        return result;
    }
    // The first site registered is the root, as children are made after it; null while there is
    // none.
    IQZSite* Root() { return manager->sites.empty() ? nullptr : manager->sites.front(); }

    engine_test::FakeMediaPlatform* fakePlatform = nullptr;
    CQZMediaPlatform* platform = nullptr;
    FakeEnginePlayer* player = nullptr;
    RecordingSiteManager* manager = nullptr;
    SQZClientWindow window;
    CQZClientSiteSupplier* supplier = nullptr;
    // Take() hands over the lines recorded since the last Take(), so tests call it to drop setup
    // noise before the step they check.
    RecordedCallbacks calls;
};

TEST_F(ClientSiteSupplierTest, TheFirstRequestMakesTheRootAndReportsVisualContentOnce)
{
    // Null properties are refused before any site is made, which leaves request id 1 free for the
    // next line.
    EXPECT_EQ(supplier->SitesNeeded(1, nullptr), QZR_INVALID_PARAMETER);
    ASSERT_EQ(Need(1, "main"), QZR_OK);
    ASSERT_EQ(Need(2), QZR_OK);
    ASSERT_EQ(Need(3), QZR_OK);
    // Three sites were made, but only the first changed whether there is visual content, so the
    // app hears of it once.
    EXPECT_EQ(calls.Take(), (Lines{"Visual 1"}));
    EXPECT_TRUE(supplier->HasVisualContent());
    ASSERT_EQ(manager->sites.size(), 3u);
    IQZValues* values = nullptr;
    // The name passed as playto comes back as the root's channel property.
    ASSERT_EQ(Root()->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&values)), QZR_OK);
    IQZBuffer* channel = nullptr;
    ASSERT_EQ(values->GetPropertyCString("channel", channel), QZR_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(channel->GetBuffer()), "main");
    channel->Release();
    values->Release();

    // An id that was never requested is refused, and so is one already given back, as the second
    // call for 3 shows.
    EXPECT_EQ(supplier->SitesNotNeeded(99), QZR_INVALID_PARAMETER);
    EXPECT_EQ(supplier->SitesNotNeeded(3), QZR_OK);
    EXPECT_EQ(supplier->SitesNotNeeded(3), QZR_INVALID_PARAMETER);
    EXPECT_EQ(manager->sites.size(), 2u);
    // The last child gone, a later one is still found by its request id.
    EXPECT_EQ(supplier->SitesNotNeeded(2), QZR_OK);
    EXPECT_EQ(supplier->SitesNotNeeded(2), QZR_INVALID_PARAMETER);
    ASSERT_EQ(Need(4), QZR_OK);
    EXPECT_EQ(manager->sites.size(), 2u);
    EXPECT_EQ(supplier->SitesNotNeeded(4), QZR_OK);
    EXPECT_EQ(manager->sites.size(), 1u);
}

TEST_F(ClientSiteSupplierTest, ARendererResizeBecomesTheIdealSizeAndIsAnsweredWithTheWindowSize)
{
    ASSERT_EQ(Need(1), QZR_OK);
    calls.Take();
    IQZSite* root = Root();
    ASSERT_NE(root, nullptr);
    // The same size is set twice, yet one IdealSize line is expected: a repeat is not reported.
    EXPECT_EQ(root->SetSize({176, 144}), QZR_OK);
    EXPECT_EQ(root->SetSize({176, 144}), QZR_OK);
    EXPECT_EQ(calls.Take(), (Lines{"IdealSize 176x144"}));
    int32_t width = 0, height = 0;
    supplier->GetIdealSize(&width, &height);
    EXPECT_EQ(width, 176);
    EXPECT_EQ(height, 144);

    // The app's own resize is not an ideal size; from inside the ideal-size callback it is ignored.
    EXPECT_TRUE(supplier->SetSize({640, 480}));
    EXPECT_TRUE(calls.Take().empty());
    // The callback tries to resize while the supplier is still reporting. The call returns true,
    // so only the size read afterwards shows that it had no effect: 352 and not 1.
    bool inner = false;
    calls.onCall = [&](const std::string& line) {
        if (line.rfind("IdealSize", 0) == 0)
            inner = supplier->SetSize({1, 1});
    };
    root->SetSize({352, 288});
    // Cleared because the lambda refers to a local variable of this test.
    calls.onCall = nullptr;
    EXPECT_TRUE(inner);
    EXPECT_EQ(calls.Take(), (Lines{"IdealSize 352x288"}));
    QZxSize size;
    root->GetSize(size);
    EXPECT_EQ(size.cx, 352);

    // What the watcher answers: the window's position and size, whatever was asked.
    auto* site = new CQZClientSite(5, player, nullptr, supplier);
    site->AddRef();
    // ChangingSize and ChangingPosition answer by overwriting their second argument: 999 x 999
    // becomes 320 x 240, and (-5, -5) becomes (10, 20).
    QZxSize asked{999, 999};
    EXPECT_EQ(site->ChangingSize({0, 0}, asked), QZR_OK);
    EXPECT_EQ(asked.cx, 320);
    EXPECT_EQ(asked.cy, 240);
    QZxPoint moved{-5, -5};
    EXPECT_EQ(site->ChangingPosition({0, 0}, moved), QZR_OK);
    EXPECT_EQ(moved.x, 10);
    EXPECT_EQ(moved.y, 20);
    EXPECT_EQ(site->SetSize({1, 1}), QZR_FAIL);
    site->Release();
    EXPECT_TRUE(calls.Take().empty());
}

TEST_F(ClientSiteSupplierTest, RemovingTheRootResetsTheIdealSizeAndVisualLossWaitsForTheLayout)
{
    ASSERT_EQ(Need(7), QZR_OK);
    Root()->SetSize({176, 144});
    calls.Take();
    EXPECT_EQ(supplier->SitesNotNeeded(7), QZR_OK);
    // Starting at -1 shows that GetIdealSize really writes the zeros.
    int32_t width = -1, height = -1;
    supplier->GetIdealSize(&width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_TRUE(calls.Take().empty());
    EXPECT_TRUE(manager->sites.empty());
    // Losing the root reports nothing by itself; the loss is told when the layout change ends. The
    // second DoneChangeLayout must add no further line, so just one Visual 0 is expected.
    supplier->BeginChangeLayout();
    supplier->DoneChangeLayout();
    supplier->DoneChangeLayout();
    EXPECT_EQ(calls.Take(), (Lines{"Visual 0"}));
    EXPECT_FALSE(supplier->HasVisualContent());
    // With no root there is nothing to resize, so the call that returned true in the test before
    // returns false.
    EXPECT_FALSE(supplier->SetSize({10, 10}));
    EXPECT_EQ(supplier->GetVideoControl(), nullptr);
}

TEST_F(ClientSiteSupplierTest, WithoutAWindowOrAFactoryNoSiteIsMade)
{
    // Each of the two suppliers lacks one thing: this one has the factory but no window, the other
    // a window but no factory. Both live on the stack, so the test neither adds nor releases
    // references on them.
    CQZClientSiteSupplier windowless(player, nullptr, calls.UserInfo(), &calls.table);
    IQZValues* props = nullptr;
    CreateValuesCCF(props, fakePlatform);
    EXPECT_EQ(windowless.SitesNeeded(1, props), QZR_FAIL);
    auto* bare = new FakeEnginePlayer(fakePlatform);
    bare->AddRef();
    CQZClientSiteSupplier factoryless(bare, &window, calls.UserInfo(), &calls.table);
    EXPECT_EQ(factoryless.SitesNeeded(1, props), QZR_FAIL);
    EXPECT_FALSE(factoryless.HasVisualContent());
    props->Release();
    bare->Release();
    // A failed request must not announce visual content to the app.
    EXPECT_TRUE(calls.Take().empty());
}

}  // namespace
