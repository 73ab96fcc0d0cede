/*
 * Drives the site factory first by direct calls, then in the order a host uses (create, query,
 * InitPlugin, CreateInstance), and last through a real CQZMediaPlatform and the registered hook.
 * The fixture compares the global count of live objects before and after each test, so a counted
 * object left alive fails the test even when its own checks pass. For that reason the tests
 * release what they obtain and check that the final Release returns 0.
 */
#include "framework/site/platform/site_surf_factory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/clientkit/media_platform.h"
#include "framework/clientkit/media_platform_hooks.h"
#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/runtime/qz_guids.h"
#include "framework/site/base_site.h"
#include "framework/site/platform/mac_site.h"

namespace {

class SiteSurfFactoryPlugin : public ::testing::Test {
protected:
    void SetUp() override { m_liveAtStart = CQZBaseCountingObject::m_lNumObjects.load(); }
    void TearDown() override { EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), m_liveAtStart); }

    static CQZBaseSite* SiteBehind(IQZSiteWindowed* windowed)
    {
        // Valid only for windowed sites that are CQZBaseSite objects, as those from this factory
        // are; the static_cast checks nothing at run time.
        return static_cast<CQZBaseSite*>(windowed);
    }

    int32_t m_liveAtStart = 0;
};

TEST_F(SiteSurfFactoryPlugin, FacesIdentityAndAggregation)
{
    IQZPlugin* plugin = nullptr;
    ASSERT_EQ(VIDEOSITE_QZCREATEINSTANCE(&plugin), QZR_OK);
    auto* factory = static_cast<SiteSurfFactory*>(plugin);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(plugin->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), QZR_OK);
    // IQZPlugin also leads to IUnknown but may sit at another address, so the expected pointer
    // takes the same path as the factory's interface table.
    EXPECT_EQ(unknown, static_cast<IUnknown*>(static_cast<IQZCommonClassFactory*>(factory)));
    unknown->Release();
    // Starts non-null so that the null check below proves the failing query wrote to it.
    void* other = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(plugin->QueryInterface(IID_IQZValues, &other), QZR_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    bool loadMultiple = true;
    const char* description = nullptr;
    const char* rights = nullptr;
    const char* more = nullptr;
    uint32_t version = 0;
    ASSERT_EQ(factory->GetPluginInfo(loadMultiple, description, rights, more, version), QZR_OK);
    EXPECT_TRUE(loadMultiple);
    EXPECT_STREQ(description, "Surface/Site Window Factory Plugin");
    EXPECT_NE(rights, nullptr);
    EXPECT_NE(more, nullptr);
    EXPECT_EQ(version, 0xA0004477u);

    void* object = reinterpret_cast<void*>(0x1);
    // The reference in unknown was released above, but the pointer is still good because plugin
    // keeps the factory alive.
    EXPECT_EQ(factory->CreateInstanceAggregatable(IID_IQZSiteWindowed, &object, unknown), QZR_FAIL);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(IID_IQZValues, &object), QZR_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(factory->CreateInstance(IID_IQZSiteEventHandler, &object), QZR_OK);
    ASSERT_NE(object, nullptr);
    static_cast<IQZSiteEventHandler*>(object)->Release();
    EXPECT_EQ(plugin->Release(), 0u);
}

TEST_F(SiteSurfFactoryPlugin, TheMediaPlatformsCallOrderMakesDistinctSites)
{
    auto* context = new FakePlatformContext;
    context->AddRef();
    IQZPlugin* plugin = nullptr;
    ASSERT_EQ(VIDEOSITE_QZCREATEINSTANCE(&plugin), QZR_OK);
    IQZPlugin* init = nullptr;
    ASSERT_EQ(plugin->QueryInterface(IID_IQZPlugin, reinterpret_cast<void**>(&init)), QZR_OK);
    EXPECT_EQ(init->InitPlugin(context), QZR_OK);
    init->Release();
    IQZCommonClassFactory* factory = nullptr;
    ASSERT_EQ(plugin->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&factory)), QZR_OK);
    IQZSiteWindowed* first = nullptr;
    IQZSiteWindowed* second = nullptr;
    ASSERT_EQ(factory->CreateInstance(IID_IQZSiteWindowed, reinterpret_cast<void**>(&first)), QZR_OK);
    ASSERT_EQ(factory->CreateInstance(IID_IQZSiteWindowed, reinterpret_cast<void**>(&second)), QZR_OK);
    // Sites do not depend on the factory that made them: it is destroyed here, and both sites are
    // still used below.
    factory->Release();
    EXPECT_EQ(plugin->Release(), 0u);

    ASSERT_NE(first, second);
    CQZBaseSite* site = SiteBehind(first);
    EXPECT_EQ(site->m_pContext, context);
    EXPECT_EQ(site->m_lRefCount.load(), 1);
    EXPECT_NE(dynamic_cast<CQZMacSite*>(site), nullptr);
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(second->Release(), 0u);
    // Reaches 0 only if the factory and both sites have given back their references to the
    // context.
    EXPECT_EQ(context->Release(), 0u);
}

TEST_F(SiteSurfFactoryPlugin, BeforeInitPluginTheSiteHasNoContext)
{
    IQZPlugin* plugin = nullptr;
    ASSERT_EQ(VIDEOSITE_QZCREATEINSTANCE(&plugin), QZR_OK);
    auto* factory = static_cast<SiteSurfFactory*>(plugin);
    IQZSiteWindowed* windowed = nullptr;
    ASSERT_EQ(factory->CreateInstance(IID_IQZSiteWindowed, reinterpret_cast<void**>(&windowed)), QZR_OK);
    CQZBaseSite* site = SiteBehind(windowed);
    // The factory passed on its null context, so the site has neither values nor mutex, yet it can
    // be made and released.
    EXPECT_EQ(site->m_pContext, nullptr);
    EXPECT_EQ(site->m_pValues, nullptr);
    EXPECT_EQ(site->m_pMutex, nullptr);
    EXPECT_EQ(windowed->Release(), 0u);
    EXPECT_EQ(plugin->Release(), 0u);
}

TEST_F(SiteSurfFactoryPlugin, TheMediaPlatformMakesItsSitesThroughThePlugin)
{
    CQZMediaPlatform* platform = CQZMediaPlatform::CreateInstance(nullptr, nullptr);
    platform->AddRef();
    ASSERT_EQ(platform->Init(nullptr), QZR_OK);
    RegisterVideoSite();
    IQZSiteWindowed* windowed = nullptr;
    ASSERT_EQ(platform->CreateInstance(IID_IQZSiteWindowed, reinterpret_cast<void**>(&windowed)), QZR_OK);
    ASSERT_NE(windowed, nullptr);
    CQZBaseSite* site = SiteBehind(windowed);
    EXPECT_NE(site->m_pValues, nullptr);
    EXPECT_NE(site->m_pMutex, nullptr);
    EXPECT_EQ(site->m_lRefCount.load(), 1);
    EXPECT_EQ(windowed->Release(), 0u);
    // The hook is shared state that outlives this test, so it is cleared before the platform goes.
    QZMediaPlatformHooks::SetVideoSiteHook(nullptr);
    platform->Close();
    EXPECT_EQ(platform->Release(), 0u);
}

}  // namespace
