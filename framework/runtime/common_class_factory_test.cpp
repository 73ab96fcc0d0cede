#include "framework/runtime/common_class_factory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/runtime/factory_class_table.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_lang.h"
#include "framework/runtime/qz_log_interfaces.h"
#include "framework/runtime/qz_plugin_group_interfaces.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "tests/support/framework_plugin_handler_fake.h"

using mirovo::testing::FakePlugin2Handler;
using mirovo::testing::FakePluginContext;

namespace {

constexpr GUID kPluginClass = {0x5A5A5A5A, 0x1234, 0x5678, {1, 1, 2, 3, 5, 8, 13, 21}};

struct NamedId {
    const char* name;
    const GUID* id;
};

// Every class id the factory makes an object for.
const NamedId kMadeIds[] = {
    {"IQZBuffer", &IID_IQZBuffer},
    {"IQZTimeStampedBuffer", &IID_IQZTimeStampedBuffer},
    {"IQZValues", &IID_IQZValues},
    {"IQZValues2", &IID_IQZValues2},
    {"IQZList", &IID_IQZList},
    {"IQZMutex", &IID_IQZMutex},
    {"IQZPacket", &IID_IQZPacket},
    {"IQZRTPPacket", &IID_IQZRTPPacket},
    {"IQZMultiPayloadPacket", &IID_IQZMultiPayloadPacket},
    {"IQZRequest", &IID_IQZRequest},
    {"IQZFIFOCache", &IID_IQZFIFOCache},
    {"IQZFragmentedBuffer", &IID_IQZFragmentedBuffer},
    {"IQZKeyValueList", &IID_IQZKeyValueList},
    {"IQZFileSystemManager", &IID_IQZFileSystemManager},
    {"IQZEvent", &IID_IQZEvent},
    {"IQZThread", &IID_IQZThread},
    {"IQZAsyncTimer", &IID_IQZAsyncTimer},
    {"IQZPluginGroupEnumerator", &IID_IQZPluginGroupEnumerator},
    {"IQZFileRecognizer", &IID_IQZFileRecognizer},
};

class CommonClassFactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pHandler = new FakePlugin2Handler;
        m_pHandler->AddRef();
        m_pContext = new FakePluginContext(m_pHandler);
        m_pContext->AddRef();
    }
    void TearDown() override
    {
        m_pContext->Release();
        m_pHandler->Release();
    }

    static QZCommonClassFactory* MakeFactory(IUnknown* pContext)
    {
        auto* pFactory = new QZCommonClassFactory(pContext);
        pFactory->AddRef();
        return pFactory;
    }

    FakePlugin2Handler* m_pHandler = nullptr;
    FakePluginContext* m_pContext = nullptr;
};

TEST_F(CommonClassFactoryTest, MakesAnObjectAnsweringEveryClassId)
{
    for (IUnknown* pContext : {static_cast<IUnknown*>(nullptr), static_cast<IUnknown*>(m_pContext)}) {
        QZCommonClassFactory* pFactory = MakeFactory(pContext);
        for (const NamedId& entry : kMadeIds) {
            void* pObject = nullptr;
            ASSERT_EQ(pFactory->CreateInstance(*entry.id, &pObject), QZR_OK) << entry.name;
            ASSERT_NE(pObject, nullptr) << entry.name;
            auto* pUnknown = static_cast<IUnknown*>(pObject);
            void* pAgain = nullptr;
            ASSERT_EQ(pUnknown->QueryInterface(*entry.id, &pAgain), QZR_OK) << entry.name;
            EXPECT_EQ(pAgain, pObject) << entry.name;
            static_cast<IUnknown*>(pAgain)->Release();
            pUnknown->Release();
        }
        pFactory->Release();
    }
    EXPECT_TRUE(m_pHandler->AskedClassIds().empty());
}

TEST_F(CommonClassFactoryTest, ValuesTwoIsAHeaderThatAlsoAnswersValues)
{
    QZCommonClassFactory* pFactory = MakeFactory(nullptr);
    IQZValues2* pValues2 = nullptr;
    ASSERT_EQ(pFactory->CreateInstance(IID_IQZValues2, reinterpret_cast<void**>(&pValues2)), QZR_OK);
    IQZValues* pValues = nullptr;
    ASSERT_EQ(pValues2->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&pValues)), QZR_OK);
    EXPECT_EQ(pValues->SetPropertyULONG32("Answer", 42), QZR_OK);
    uint32_t value = 0;
    EXPECT_EQ(pValues2->GetPropertyULONG32("Answer", value), QZR_OK);
    EXPECT_EQ(value, 42u);
    pValues->Release();
    pValues2->Release();
    pFactory->Release();
}

TEST_F(CommonClassFactoryTest, EventFailsUntilInitialised)
{
    QZCommonClassFactory* pFactory = MakeFactory(nullptr);
    IQZEvent* pEvent = nullptr;
    ASSERT_EQ(pFactory->CreateInstance(IID_IQZEvent, reinterpret_cast<void**>(&pEvent)), QZR_OK);
    EXPECT_EQ(pEvent->SignalEvent(), QZR_FAIL);
    EXPECT_EQ(pEvent->ResetEvent(), QZR_FAIL);
    pEvent->Release();
    pFactory->Release();
}

TEST_F(CommonClassFactoryTest, IdsRecognisedWithoutAnObjectAnswerOutOfMemory)
{
    QZCommonClassFactory* pFactory = MakeFactory(m_pContext);
    for (const GUID* id : {&IID_IQZPreferences, &IID_IQZMultiInstanceSiteUserSupplier, &IID_IQZDllAccess}) {
        void* pObject = &pFactory;
        EXPECT_EQ(pFactory->CreateInstance(*id, &pObject), QZR_OUTOFMEMORY);
        EXPECT_EQ(pObject, nullptr);
    }
    EXPECT_TRUE(m_pHandler->AskedClassIds().empty());
    pFactory->Release();
}

TEST_F(CommonClassFactoryTest, PluginHandlerIsTheLastResort)
{
    m_pHandler->AddClass(kPluginClass, [] {
        auto* pBuffer = new CQZBuffer;
        pBuffer->AddRef();
        return static_cast<IUnknown*>(static_cast<IQZBuffer*>(pBuffer));
    });
    QZCommonClassFactory* pFactory = MakeFactory(m_pContext);
    void* pObject = nullptr;
    ASSERT_EQ(pFactory->CreateInstance(kPluginClass, &pObject), QZR_OK);
    ASSERT_NE(pObject, nullptr);
    static_cast<IUnknown*>(pObject)->Release();

    constexpr GUID kUnknownClass = {0x0BADF00D, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    pObject = &pFactory;
    EXPECT_EQ(pFactory->CreateInstance(kUnknownClass, &pObject), QZR_NOINTERFACE);
    EXPECT_EQ(pObject, nullptr);
    ASSERT_EQ(m_pHandler->AskedClassIds().size(), 2u);
    pFactory->Release();
}

TEST_F(CommonClassFactoryTest, UnknownIdsWithoutHandlerOrContextAnswerNoInterface)
{
    auto* pBareContext = new FakePluginContext(nullptr);
    pBareContext->AddRef();
    for (IUnknown* pContext : {static_cast<IUnknown*>(nullptr), static_cast<IUnknown*>(pBareContext)}) {
        QZCommonClassFactory* pFactory = MakeFactory(pContext);
        void* pObject = &pFactory;
        EXPECT_EQ(pFactory->CreateInstance(kPluginClass, &pObject), QZR_NOINTERFACE);
        EXPECT_EQ(pObject, nullptr);
        pFactory->Release();
    }
    pBareContext->Release();
}

// A class of the process-wide table: the maker gets the factory's context; it is asked before
// the plug-in handler, and once removed the handler answers again.
IUnknown* g_pTableClassContext = nullptr;

QZRESULT MakeTableClassBuffer(const GUID& clsid, IUnknown* pContext, void** ppObject)
{
    g_pTableClassContext = pContext;
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    const QZRESULT res = pBuffer->QueryInterface(IID_IQZBuffer, ppObject);
    pBuffer->Release();
    return IsEqualGUID(clsid, kPluginClass) ? res : QZR_FAIL;
}

TEST_F(CommonClassFactoryTest, ClassesOfTheProcessWideTableComeBeforeThePluginHandler)
{
    QZCommonClassFactory* pFactory = MakeFactory(m_pContext);
    EXPECT_EQ(QZSetFactoryClass(kPluginClass, &MakeTableClassBuffer), nullptr);
    EXPECT_EQ(QZFindFactoryClass(kPluginClass), &MakeTableClassBuffer);
    void* pObject = nullptr;
    ASSERT_EQ(pFactory->CreateInstance(kPluginClass, &pObject), QZR_OK);
    EXPECT_EQ(g_pTableClassContext, static_cast<IUnknown*>(m_pContext));
    IQZBuffer* pBuffer = static_cast<IQZBuffer*>(pObject);
    EXPECT_EQ(pBuffer->Set(reinterpret_cast<const uint8_t*>("ab"), 2), QZR_OK);
    pBuffer->Release();
    EXPECT_TRUE(m_pHandler->AskedClassIds().empty());

    EXPECT_EQ(QZSetFactoryClass(kPluginClass, nullptr), &MakeTableClassBuffer);
    EXPECT_EQ(QZFindFactoryClass(kPluginClass), nullptr);
    EXPECT_EQ(pFactory->CreateInstance(kPluginClass, &pObject), QZR_NOINTERFACE);
    EXPECT_EQ(m_pHandler->AskedClassIds().size(), 1u);
    pFactory->Release();
}

TEST_F(CommonClassFactoryTest, GroupEnumeratorWorksOverTheContextsHandler)
{
    constexpr GUID kGroup = {0x77777777, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    m_pHandler->AddPlugin({{"Name", "a"}}, nullptr, {kGroup});
    m_pHandler->AddPlugin({{"Name", "b"}}, nullptr, {kGroup});
    QZCommonClassFactory* pFactory = MakeFactory(m_pContext);
    IQZPluginGroupEnumerator* pEnumerator = nullptr;
    ASSERT_EQ(pFactory->CreateInstance(IID_IQZPluginGroupEnumerator, reinterpret_cast<void**>(&pEnumerator)), QZR_OK);
    pFactory->Release();
    ASSERT_EQ(pEnumerator->Init(kGroup), QZR_OK);
    EXPECT_EQ(pEnumerator->GetNumOfPlugins(), 2u);
    pEnumerator->Release();
}

TEST_F(CommonClassFactoryTest, OnlyValueSetsAreAggregatable)
{
    QZCommonClassFactory* pFactory = MakeFactory(nullptr);
    void* pObject = &pFactory;
    EXPECT_EQ(pFactory->CreateInstanceAggregatable(IID_IQZBuffer, &pObject, nullptr), QZR_NOINTERFACE);
    EXPECT_EQ(pObject, nullptr);
    ASSERT_EQ(pFactory->CreateInstanceAggregatable(IID_IQZValues, &pObject, nullptr), QZR_OK);
    ASSERT_NE(pObject, nullptr);
    static_cast<IUnknown*>(pObject)->Release();

    pFactory->Close();
    EXPECT_EQ(pFactory->CreateInstanceAggregatable(IID_IQZValues, &pObject, nullptr), QZR_NOINTERFACE);
    pFactory->Release();
}

TEST(CQZLangTest, OneRowForUSEnglish)
{
    EXPECT_STREQ(CQZLang::GetISO639(CQZLang::FindClosest(1033)), "en-US");
    EXPECT_EQ(CQZLang::FindClosest(1031), -1);
    EXPECT_EQ(CQZLang::GetISO639(-1), nullptr);
    EXPECT_EQ(CQZLang::GetISO639(1), nullptr);
}

}  // namespace
