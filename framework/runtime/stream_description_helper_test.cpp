#include "framework/runtime/stream_description_helper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "tests/support/plugin_info_stand_in.h"

namespace {

IQZValues* MakeValues()
{
    IUnknown* unknown = nullptr;
    EXPECT_EQ(CQZHeader::CreateInstance(nullptr, &unknown), QZR_OK);
    IQZValues* values = nullptr;
    unknown->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&values));
    unknown->Release();
    return values;
}

IQZBuffer* MakeText(const char* text)
{
    auto* buffer = new CQZBuffer;
    buffer->AddRef();
    buffer->Set(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text) + 1));
    return buffer;
}

// What the fake description answers and what it saw.
struct Script {
    QZRESULT result = QZR_OK;
    uint16_t count = 2;
    bool answersDescription = true;
    bool answersPlugin = true;
    IUnknown* initContext = nullptr;
    std::string parsedText;
    int live = 0;
};

Script g_script;

class FakeDescription final : public IQZStreamDescription, public IQZPlugin {
public:
    FakeDescription() { ++g_script.live; }
    ~FakeDescription() { --g_script.live; }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZStreamDescription),
            {&IID_IQZStreamDescription, g_script.answersDescription ? static_cast<IQZStreamDescription*>(this) : nullptr},
            {&IID_IQZPlugin, g_script.answersPlugin ? static_cast<IQZPlugin*>(this) : nullptr},
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZ_TEST_PLUGIN_INFO
    QZRESULT InitPlugin(IUnknown* pContext) override
    {
        g_script.initContext = pContext;
        return QZR_FAIL;
    }
    QZRESULT GetStreamDescriptionInfo(const char*& pszMimeType) override
    {
        pszMimeType = "application/sdp";
        return QZR_OK;
    }
    QZRESULT GetDescription(uint16_t, IQZValues**, IQZBuffer*& pDescription) override
    {
        pDescription = nullptr;
        return QZR_UNEXPECTED;
    }
    QZRESULT GetValues(IQZBuffer* pDescription, uint16_t& usCount, IQZValues**& ppValues) override
    {
        g_script.parsedText = reinterpret_cast<const char*>(pDescription->GetBuffer());
        if (QZ_FAILED(g_script.result))
            return g_script.result;
        usCount = g_script.count;
        ppValues = new IQZValues*[usCount ? usCount : 1];
        for (uint16_t i = 0; i < usCount; ++i) {
            ppValues[i] = MakeValues();
            ppValues[i]->SetPropertyULONG32("Level", i);
        }
        if (usCount > 0)
            ppValues[0]->SetPropertyULONG32("Duration", 5000);
        return QZR_OK;
    }
};

QZRESULT CreateFake(IUnknown** ppObject)
{
    auto* object = new FakeDescription;
    object->AddRef();
    *ppObject = static_cast<IQZStreamDescription*>(object);
    return QZR_OK;
}

QZRESULT CreateNothing(IUnknown** ppObject)
{
    *ppObject = nullptr;
    return QZR_OUTOFMEMORY;
}

class StreamDescriptionHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_script = Script{};
        QZSetStreamDescriptionCreator(&CreateFake);
        m_pHeader = MakeValues();
        m_pSdp = MakeText("v=0\r\n");
        m_pHeader->SetPropertyCString("SDPData", m_pSdp);
    }
    void TearDown() override
    {
        QZSetStreamDescriptionCreator(nullptr);
        m_pHeader->Release();
        EXPECT_EQ(m_pSdp->Release(), 0u);
        EXPECT_EQ(g_script.live, 0);
    }

    uint32_t Number(const char* name)
    {
        uint32_t value = 0xDEAD;
        m_pHeader->GetPropertyULONG32(name, value);
        return value;
    }

    IQZValues* m_pHeader = nullptr;
    IQZBuffer* m_pSdp = nullptr;
    int m_context = 0;
    IUnknown* Context() { return reinterpret_cast<IUnknown*>(&m_context); }
};

TEST_F(StreamDescriptionHelperTest, MergesTheSessionLevelOnly)
{
    m_pHeader->SetPropertyULONG32("Duration", 1);
    m_pHeader->SetPropertyULONG32("Kept", 9);
    EXPECT_EQ(QZStreamDescriptionHelper::ParseAndMergeSDPData(Context(), m_pHeader), QZR_OK);
    EXPECT_EQ(g_script.parsedText, "v=0\r\n");
    EXPECT_EQ(g_script.initContext, Context());
    EXPECT_EQ(Number("Duration"), 5000u);
    EXPECT_EQ(Number("Level"), 0u);
    EXPECT_EQ(Number("Kept"), 9u);
}

TEST_F(StreamDescriptionHelperTest, ParseResultsAsTable)
{
    struct Case {
        QZRESULT parse;
        uint16_t count;
        QZRESULT expected;
    };
    const Case cases[] = {
        {QZR_OK, 0, QZR_OK},
        {QZR_OUTOFMEMORY, 0, QZR_OUTOFMEMORY},
        {QZR_INVALID_FILE, 0, QZR_OK},
        {QZR_UNEXPECTED, 0, QZR_OK},
    };
    for (const Case& c : cases) {
        g_script.result = c.parse;
        g_script.count = c.count;
        EXPECT_EQ(QZStreamDescriptionHelper::ParseAndMergeSDPData(Context(), m_pHeader), c.expected);
        EXPECT_EQ(Number("Duration"), 0xDEADu);
    }
}

TEST_F(StreamDescriptionHelperTest, NoDescriptionObject)
{
    EXPECT_EQ(QZStreamDescriptionHelper::ParseAndMergeSDPData(Context(), nullptr), QZR_INVALID_PARAMETER);
    g_script.answersDescription = false;
    EXPECT_EQ(QZStreamDescriptionHelper::GetInstance(Context(), nullptr), nullptr);
    EXPECT_EQ(QZStreamDescriptionHelper::ParseAndMergeSDPData(Context(), m_pHeader), QZR_FAIL);
    QZSetStreamDescriptionCreator(&CreateNothing);
    EXPECT_EQ(QZStreamDescriptionHelper::ParseAndMergeSDPData(Context(), m_pHeader), QZR_FAIL);
    QZSetStreamDescriptionCreator(nullptr);
    EXPECT_EQ(QZStreamDescriptionHelper::ParseAndMergeSDPData(Context(), m_pHeader), QZR_FAIL);
    EXPECT_EQ(Number("Duration"), 0xDEADu);
}

TEST_F(StreamDescriptionHelperTest, HeaderWithoutDescriptionIsLeftAlone)
{
    IQZValues* bare = MakeValues();
    EXPECT_EQ(QZStreamDescriptionHelper::ParseAndMergeSDPData(Context(), bare), QZR_OK);
    EXPECT_TRUE(g_script.parsedText.empty());
    bare->Release();
}

TEST_F(StreamDescriptionHelperTest, InstanceWithoutPluginInterfaceIsNotInitialised)
{
    g_script.answersPlugin = false;
    IQZStreamDescription* description = QZStreamDescriptionHelper::GetInstance(Context(), "unused");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(g_script.initContext, nullptr);
    EXPECT_EQ(description->Release(), 0u);
}

} // namespace
