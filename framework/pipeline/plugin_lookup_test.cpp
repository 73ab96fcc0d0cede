#include "framework/pipeline/plugin_lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/pipeline/pipeline_test_fakes.h"
#include "tests/support/framework_plugin_handler_fake.h"

namespace {

using mirovo::testing::FakePlugin2Handler;
using mirovo::testing::FakePluginContext;
using mirovo::testing::FakePluginObject;
using mirovo::testing::PluginInfoPairs;
using pipeline_test::TestContext;

std::string NameOf(IUnknown* pInstance)
{
    // Every instance of the fake handler here is a FakePluginObject.
    IQZPlugin* pPlugin = nullptr;
    if (!pInstance || QZ_FAILED(pInstance->QueryInterface(IID_IQZPlugin, reinterpret_cast<void**>(&pPlugin))))
        return "<none>";
    const std::string name = static_cast<FakePluginObject*>(pPlugin)->Name();
    pPlugin->Release();
    return name;
}

mirovo::testing::PluginMaker Maker(const std::string& name)
{
    return [name]() -> IUnknown* {
        auto* pObject = new FakePluginObject(name);
        pObject->AddRef();
        return pObject;
    };
}

TEST(PluginLookupTest, WithoutAPluginHandlerEveryLookupFails)
{
    auto* pContext = new TestContext;  // like the media platform: no handler
    pContext->AddRef();
    IQZValues* pQuery = pipeline_test::NewValues(pContext);
    SetCStringPropertyCCF(pQuery, "PluginType", "PLUGIN_SOURCE_HANDLER", pContext);
    IUnknown* pInstance = reinterpret_cast<IUnknown*>(1);
    IQZPluginSearchEnumerator* pGroup = reinterpret_cast<IQZPluginSearchEnumerator*>(1);

    EXPECT_EQ(FindPluginByPairs(pContext, "PluginType", "PLUGIN_RENDERER", "RendererMime", "audio/x-qz-wma", pInstance),
              QZR_NOINTERFACE);
    EXPECT_EQ(pInstance, nullptr);
    EXPECT_EQ(FindPluginBySet(pContext, pQuery, pInstance), QZR_NOINTERFACE);
    EXPECT_EQ(FindPluginGroupBySet(pContext, pQuery, pGroup), QZR_NOINTERFACE);
    EXPECT_EQ(pGroup, nullptr);
    EXPECT_EQ(AddPluginMountPoint(pContext, "local", 1, 2, nullptr), QZR_NOINTERFACE);

    // A handler that has only the name-and-value lookups fails the others as well.
    FakePlugin2Handler* pHandler = FakePlugin2Handler::CreateWithFileSystems();
    pHandler->SetOffersSearches(false);
    auto* pWithHandler = new FakePluginContext(pHandler);
    pWithHandler->AddRef();
    EXPECT_EQ(FindPluginBySet(pWithHandler, pQuery, pInstance), QZR_NOINTERFACE);
    EXPECT_EQ(AddPluginMountPoint(pWithHandler, "local", 1, 2, nullptr), QZR_NOINTERFACE);
    pWithHandler->Release();
    pHandler->Release();
    pQuery->Release();
    pContext->Release();
}

class PluginLookupWithHandlerTest : public ::testing::Test {
protected:
    PluginLookupWithHandlerTest()
    {
        m_pValuesContext->AddRef();
        m_pHandler->AddPlugin({{"PluginType", "PLUGIN_RENDERER"}, {"RendererMime", "audio/x-qz-wma|audio/x-qz-wmv"}},
                              Maker("wma renderer"));
        m_pHandler->AddPlugin({{"PluginType", "PLUGIN_DEPACKER"}, {"DepackerMime", "video/x-qz-wmv"}},
                              Maker("wmv depacker"));
        m_pHandler->AddPlugin({{"PluginType", "PLUGIN_SOURCE_HANDLER"}, {"SOURCE_HANDLER_GUID", "A-B"}},
                              Maker("source handler"));
        m_pHandler->AddPlugin({{"PluginType", "PLUGIN_FILE_FORMAT"}, {"FileExtensions", "kds"}}, Maker("kaldor"));
        m_pHandler->AddPlugin({{"PluginType", "PLUGIN_FILE_FORMAT"}, {"FileExtensions", "kds|xqd"}},
                              Maker("kaldor second"));
        m_pContext->AddRef();
    }
    ~PluginLookupWithHandlerTest() override
    {
        m_pContext->Release();
        m_pHandler->Release();
        m_pValuesContext->Release();
    }
    IQZValues* Query(const PluginInfoPairs& pairs)
    {
        IQZValues* pQuery = pipeline_test::NewValues(m_pValuesContext);
        for (const auto& [name, value] : pairs)
            SetCStringPropertyCCF(pQuery, name.c_str(), value.c_str(), m_pValuesContext);
        return pQuery;
    }

    TestContext* m_pValuesContext = new TestContext;
    FakePlugin2Handler* m_pHandler = FakePlugin2Handler::CreateWithFileSystems();
    FakePluginContext* m_pContext = new FakePluginContext(m_pHandler);
};

TEST_F(PluginLookupWithHandlerTest, NameAndValueLookupsPassTheirPairsWithAnEmptyThird)
{
    struct Case {
        const char* type;
        const char* key;
        const char* mime;
        const char* found;
    };
    const Case cases[] = {
        {"PLUGIN_RENDERER", "RendererMime", "audio/x-qz-wma", "wma renderer"},
        {"PLUGIN_DEPACKER", "DepackerMime", "video/x-qz-wmv", "wmv depacker"},
        {"PLUGIN_DEPACKER", "DepackerMime", "video/x-other", "<none>"},
    };
    for (const Case& c : cases) {
        IUnknown* pInstance = nullptr;
        const QZRESULT res = FindPluginByPairs(m_pContext, "PluginType", c.type, c.key, c.mime, pInstance);
        EXPECT_EQ(NameOf(pInstance), c.found);
        EXPECT_EQ(QZ_SUCCEEDED(res), pInstance != nullptr);
        QZReleaseAndNull(pInstance);
        EXPECT_EQ(m_pHandler->PairQueries().back(), (PluginInfoPairs{{"PluginType", c.type}, {c.key, c.mime}}));
    }
}

TEST_F(PluginLookupWithHandlerTest, SetSearchesAnswerTheMatchAndTheIndexthMemberOfTheGroup)
{
    IQZValues* pLoader = Query({{"PluginType", "PLUGIN_SOURCE_HANDLER"}, {"SOURCE_HANDLER_GUID", "A-B"}});
    IUnknown* pInstance = nullptr;
    EXPECT_EQ(FindPluginBySet(m_pContext, pLoader, pInstance), QZR_OK);
    EXPECT_EQ(NameOf(pInstance), "source handler");
    QZReleaseAndNull(pInstance);
    EXPECT_EQ(m_pHandler->SetQueries().back(),
              (PluginInfoPairs{{"PluginType", "PLUGIN_SOURCE_HANDLER"}, {"SOURCE_HANDLER_GUID", "A-B"}}));

    IQZValues* pFormat = Query({{"PluginType", "PLUGIN_FILE_FORMAT"}, {"FileExtensions", "kds"}});
    IQZPluginSearchEnumerator* pGroup = nullptr;
    ASSERT_EQ(FindPluginGroupBySet(m_pContext, pFormat, pGroup), QZR_OK);
    ASSERT_EQ(pGroup->GetNumPlugins(), 2u);
    EXPECT_EQ(GetPluginInGroup(pGroup, 1, pInstance), QZR_OK);
    EXPECT_EQ(NameOf(pInstance), "kaldor second");
    QZReleaseAndNull(pInstance);
    EXPECT_EQ(GetPluginInGroup(pGroup, 2, pInstance), QZR_FAIL);
    EXPECT_EQ(pInstance, nullptr);
    pGroup->Release();

    IQZValues* pNothing = Query({{"PluginType", "PLUGIN_FILE_FORMAT"}, {"FileMime", "video/unknown"}});
    ASSERT_EQ(FindPluginGroupBySet(m_pContext, pNothing, pGroup), QZR_OK);
    EXPECT_EQ(pGroup->GetNumPlugins(), 0u);
    pGroup->Release();
    EXPECT_EQ(m_pHandler->SetQueries().size(), 3u);
    pNothing->Release();
    pFormat->Release();
    pLoader->Release();
}

TEST_F(PluginLookupWithHandlerTest, MountPointsReachTheHandlerWithTheirAnswer)
{
    IQZBuffer* pBuffer = nullptr;
    const uint8_t bytes[] = {'/', 0};
    CreateAndSetBufferCCF(pBuffer, bytes, sizeof bytes, m_pValuesContext);
    EXPECT_EQ(AddPluginMountPoint(m_pContext, "shell", 3, 4, pBuffer), QZR_OK);
    m_pHandler->SetMountPointAnswer(QZR_FAIL);
    EXPECT_EQ(AddPluginMountPoint(m_pContext, "local", 0, 0, nullptr), QZR_FAIL);

    ASSERT_EQ(m_pHandler->MountPoints().size(), 2u);
    EXPECT_EQ(m_pHandler->MountPoints()[0].name, "shell");
    EXPECT_EQ(m_pHandler->MountPoints()[0].first, 3u);
    EXPECT_EQ(m_pHandler->MountPoints()[0].second, 4u);
    EXPECT_EQ(m_pHandler->MountPoints()[0].bytes, std::string("/", 2));
    EXPECT_FALSE(m_pHandler->MountPoints()[1].hasBuffer);
    pBuffer->Release();
}

}  // namespace
