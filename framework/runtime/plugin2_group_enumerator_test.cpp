#include "framework/runtime/plugin2_group_enumerator.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/framework_plugin_handler_fake.h"

using mirovo::testing::FakePlugin2Handler;
using mirovo::testing::FakePluginObject;

namespace {

constexpr GUID kRenderers = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kEmptyGroup = {0x11111111, 0x2222, 0x3333, {9, 9, 9, 9, 9, 9, 9, 9}};

mirovo::testing::PluginMaker NamedMaker(const std::string& name)
{
    return [name]() -> IUnknown* {
        auto* pObject = new FakePluginObject(name);
        pObject->AddRef();
        return pObject;
    };
}

std::string NameOf(IUnknown* pUnknown) { return static_cast<FakePluginObject*>(static_cast<IQZPlugin*>(pUnknown))->Name(); }

std::string InfoName(IQZValues* pValues)
{
    IQZBuffer* pBuffer = nullptr;
    if (QZ_FAILED(pValues->GetPropertyCString("Name", pBuffer)))
        return {};
    std::string text(reinterpret_cast<const char*>(pBuffer->GetBuffer()));
    pBuffer->Release();
    return text;
}

class GroupEnumeratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pHandler = new FakePlugin2Handler;
        m_pHandler->AddRef();
        // Renderers at plug-in indices 4, 9 and 12, in that order.
        for (uint32_t index : {4u, 9u, 12u}) {
            std::string name = "plugin" + std::to_string(index);
            m_pHandler->AddPluginAt(index, {{"Name", name}}, NamedMaker(name), {kRenderers});
        }
        m_pEnumerator = new CQZPlugin2GroupEnumerator(m_pHandler);
        m_pEnumerator->AddRef();
    }
    void TearDown() override
    {
        m_pEnumerator->Release();
        m_pHandler->Release();
    }

    FakePlugin2Handler* m_pHandler = nullptr;
    CQZPlugin2GroupEnumerator* m_pEnumerator = nullptr;
};

TEST_F(GroupEnumeratorTest, ListsTheGroupInReverseHandlerOrder)
{
    ASSERT_EQ(m_pEnumerator->Init(kRenderers), QZR_OK);
    EXPECT_EQ(m_pEnumerator->GetNumOfPlugins(), 3u);
    ASSERT_EQ(m_pHandler->PreparedGroups().size(), 1u);
    EXPECT_TRUE(IsEqualGUID(m_pHandler->PreparedGroups()[0], kRenderers));

    const char* expected[] = {"plugin12", "plugin9", "plugin4"};
    for (uint32_t position = 0; position < 3; ++position) {
        IUnknown* pPlugin = nullptr;
        ASSERT_EQ(m_pEnumerator->GetPlugin(position, pPlugin), QZR_OK);
        EXPECT_EQ(NameOf(pPlugin), expected[position]);
        pPlugin->Release();
    }
}

TEST_F(GroupEnumeratorTest, PositionsWithoutAPluginAnswerNoInterfaceAndLeaveTheOutValue)
{
    IUnknown* sentinel = reinterpret_cast<IUnknown*>(&m_pHandler);
    IUnknown* pPlugin = sentinel;
    EXPECT_EQ(m_pEnumerator->GetPlugin(0, pPlugin), QZR_NOINTERFACE);  // before any Init
    ASSERT_EQ(m_pEnumerator->Init(kRenderers), QZR_OK);
    EXPECT_EQ(m_pEnumerator->GetPlugin(3, pPlugin), QZR_NOINTERFACE);
    m_pHandler->SetMaker(12, [] { return static_cast<IUnknown*>(nullptr); });
    EXPECT_EQ(m_pEnumerator->GetPlugin(0, pPlugin), QZR_NOINTERFACE);
    EXPECT_EQ(pPlugin, sentinel);
}

TEST_F(GroupEnumeratorTest, CountsAGroupAndAnEmptyGroup)
{
    uint32_t count = 99;
    EXPECT_EQ(m_pEnumerator->GetNumPluginsGivenGroup(kRenderers, count), QZR_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(m_pEnumerator->GetNumPluginsGivenGroup(kEmptyGroup, count), QZR_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(m_pEnumerator->GetNumOfPlugins(), 0u);
}

TEST_F(GroupEnumeratorTest, InfoAnswersForTheListOfTheLastInitWhateverTheGroupId)
{
    ASSERT_EQ(m_pEnumerator->Init(kRenderers), QZR_OK);
    IQZValues* pInfo = nullptr;
    ASSERT_EQ(m_pEnumerator->GetPluginInfo(kEmptyGroup, 2, pInfo), QZR_OK);
    EXPECT_EQ(InfoName(pInfo), "plugin4");
    pInfo->Release();
    EXPECT_EQ(m_pEnumerator->GetPluginInfo(kRenderers, 3, pInfo), QZR_FAIL);
}

TEST_F(GroupEnumeratorTest, FailsWithAnEmptyListWithoutEnumeratorOrCount)
{
    ASSERT_EQ(m_pEnumerator->Init(kRenderers), QZR_OK);
    m_pHandler->SetFailGroupCount(true);
    EXPECT_EQ(m_pEnumerator->Init(kRenderers), QZR_FAIL);
    EXPECT_EQ(m_pEnumerator->GetNumOfPlugins(), 0u);
    m_pHandler->SetFailGroupCount(false);
    m_pHandler->SetOffersEnumerator(false);
    uint32_t count = 7;
    EXPECT_EQ(m_pEnumerator->GetNumPluginsGivenGroup(kRenderers, count), QZR_FAIL);
    EXPECT_EQ(count, 0u);
    IUnknown* pPlugin = nullptr;
    EXPECT_EQ(m_pEnumerator->GetPlugin(0, pPlugin), QZR_NOINTERFACE);
}

TEST(PluginHandlerFakeTest, FileSystemsAreFoundByAnyDeclaredProtocolAndShortName)
{
    FakePlugin2Handler* pHandler = FakePlugin2Handler::CreateWithFileSystems();
    struct Case {
        const char* protocol;
        const char* shortName;
    } cases[] = {{"file", "pn-local"}, {"fileproxy", "pn-local"}, {"fd", "pn-local"}, {"http", "pn-http"},
                 {"chttp", "pn-http"}};
    for (const Case& c : cases) {
        IUnknown* pInstance = nullptr;
        ASSERT_EQ(pHandler->FindPluginByProperties(QZ_PLUGIN_TYPE, QZ_PLUGIN_FILE_SYSTEM, QZ_PLUGIN_FILE_PROTOCOL,
                                                   c.protocol, nullptr, nullptr, pInstance),
                  QZR_OK)
            << c.protocol;
        EXPECT_EQ(NameOf(pInstance), c.shortName);
        pInstance->Release();
    }
    IUnknown* pInstance = nullptr;
    EXPECT_TRUE(QZ_FAILED(pHandler->FindPluginByProperties(QZ_PLUGIN_TYPE, QZ_PLUGIN_FILE_SYSTEM,
                                                           QZ_PLUGIN_FILE_PROTOCOL, "rtsp", nullptr, nullptr,
                                                           pInstance)));
    EXPECT_EQ(pInstance, nullptr);
    EXPECT_TRUE(QZ_FAILED(pHandler->FindPluginByProperties(QZ_PLUGIN_TYPE, QZ_PLUGIN_FILE_SYSTEM,
                                                           QZ_PLUGIN_FILE_PROTOCOL, "fil", nullptr, nullptr,
                                                           pInstance)));

    uint32_t index = 0;
    ASSERT_EQ(pHandler->FindIndexUsingStrings(QZ_PLUGIN_FILE_SHORT, "pn-http", index), QZR_OK);
    EXPECT_EQ(index, 1u);
    IQZValues* pInfo = nullptr;
    ASSERT_EQ(pHandler->GetPluginInfo(index, pInfo), QZR_OK);
    IQZBuffer* pProtocols = nullptr;
    ASSERT_EQ(pInfo->GetPropertyCString(QZ_PLUGIN_FILE_PROTOCOL, pProtocols), QZR_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(pProtocols->GetBuffer()), "http|chttp");
    pProtocols->Release();
    pInfo->Release();
    pHandler->Release();
}

}  // namespace
