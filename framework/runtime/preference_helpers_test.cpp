#include "framework/runtime/preference_helpers.h"

#include <gtest/gtest.h>

#include "framework/runtime/preferences_test_fakes.h"

namespace {

class PreferenceHelpersTest : public ::testing::Test {
protected:
    PreferenceHelpersTest() { m_pContext->AddRef(); }
    ~PreferenceHelpersTest() override { m_pContext->Release(); }
    FakePreferences& Prefs() { return m_pContext->Prefs(); }
    IQZPreferences* PrefsPtr() { return &m_pContext->Prefs(); }

    FakePreferencesContext* m_pContext = new FakePreferencesContext;
};

TEST_F(PreferenceHelpersTest, Uint32ConvertsAsADecimalLong)
{
    struct Case {
        const char* text;
        uint32_t expected;
    };
    const Case cases[] = {
        {"0x10", 0}, {"12abc", 12}, {"-1", 0xFFFFFFFFu}, {"  42", 42}, {"+7", 7}, {"abc", 0}, {"4294967295", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        Prefs().SetText("Value", c.text);
        uint32_t ulValue = 99;
        EXPECT_EQ(ReadPrefUINT32(PrefsPtr(), "Value", ulValue), QZR_OK) << c.text;
        EXPECT_EQ(ulValue, c.expected) << c.text;
    }
}

TEST_F(PreferenceHelpersTest, NarrowReadsKeepTheLowBits)
{
    Prefs().SetText("Value", "65537");
    uint16_t unValue = 0;
    uint8_t ucValue = 0;
    EXPECT_EQ(ReadPrefUINT16(PrefsPtr(), "Value", unValue), QZR_OK);
    EXPECT_EQ(unValue, 1);
    Prefs().SetText("Value", "-1");
    EXPECT_EQ(ReadPrefUINT8(PrefsPtr(), "Value", ucValue), QZR_OK);
    EXPECT_EQ(ucValue, 0xFF);
}

TEST_F(PreferenceHelpersTest, BoolIsTrueForANonZeroNumberOnly)
{
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {{"2", true}, {"0", false}, {"yes", false}, {"1", true}};
    for (const Case& c : cases) {
        Prefs().SetText("Flag", c.text);
        bool bValue = !c.expected;
        EXPECT_EQ(ReadPrefBOOL(PrefsPtr(), "Flag", bValue), QZR_OK) << c.text;
        EXPECT_EQ(bValue, c.expected) << c.text;
    }
}

TEST_F(PreferenceHelpersTest, FloatAndStringReads)
{
    Prefs().SetText("Factor", "1.5x");
    float fValue = 0;
    EXPECT_EQ(ReadPrefFLOAT(PrefsPtr(), "Factor", fValue), QZR_OK);
    EXPECT_FLOAT_EQ(fValue, 1.5f);
    Prefs().SetText("Path", "/tmp/data");
    CQZString strValue;
    EXPECT_EQ(ReadPrefCSTRING(PrefsPtr(), "Path", strValue), QZR_OK);
    EXPECT_STREQ(strValue, "/tmp/data");
}

TEST_F(PreferenceHelpersTest, TextWithoutItsNulStaysWithinTheBuffer)
{
    Prefs().m_values["Raw"] = "123";
    uint32_t ulValue = 0;
    EXPECT_EQ(ReadPrefUINT32(PrefsPtr(), "Raw", ulValue), QZR_OK);
    EXPECT_EQ(ulValue, 123u);
}

TEST_F(PreferenceHelpersTest, MissingPreferencesKeepTheDefault)
{
    uint32_t ulValue = 10;
    EXPECT_EQ(ReadPrefUINT32(PrefsPtr(), "Missing", ulValue), QZR_FAIL);
    EXPECT_EQ(ulValue, 10u);
    EXPECT_EQ(ReadPrefUINT32(static_cast<IQZPreferences*>(nullptr), "Missing", ulValue), QZR_FAIL);
    CQZString strValue("default");
    EXPECT_EQ(ReadPrefCSTRING(PrefsPtr(), "Missing", strValue), QZR_FAIL);
    EXPECT_STREQ(strValue, "default");
}

TEST_F(PreferenceHelpersTest, ContextFormsReadThroughTheContextsPreferences)
{
    Prefs().SetText("SchedulerMinimumGranularity", "8");
    Prefs().SetText("Flag", "1");
    Prefs().SetText("Factor", "0.25");
    uint32_t ulValue = 5;
    bool bValue = false;
    float fValue = 0;
    EXPECT_EQ(ReadPrefUINT32(static_cast<IUnknown*>(m_pContext), "SchedulerMinimumGranularity", ulValue), QZR_OK);
    EXPECT_EQ(ulValue, 8u);
    EXPECT_EQ(ReadPrefBOOL(static_cast<IUnknown*>(m_pContext), "Flag", bValue), QZR_OK);
    EXPECT_TRUE(bValue);
    EXPECT_EQ(ReadPrefFLOAT(static_cast<IUnknown*>(m_pContext), "Factor", fValue), QZR_OK);
    EXPECT_FLOAT_EQ(fValue, 0.25f);

    m_pContext->m_bOffersPreferences = false;
    ulValue = 5;
    EXPECT_EQ(ReadPrefUINT32(static_cast<IUnknown*>(m_pContext), "SchedulerMinimumGranularity", ulValue), QZR_FAIL);
    EXPECT_EQ(ulValue, 5u);
    EXPECT_EQ(ReadPrefUINT32(static_cast<IUnknown*>(nullptr), "X", ulValue), QZR_FAIL);
}

TEST_F(PreferenceHelpersTest, ArrayReadStopsAtTheFirstMissingEntry)
{
    Prefs().SetText("Rate0", "100");
    Prefs().SetText("Rate1", "200");
    uint32_t values[3] = {7, 7, 7};
    EXPECT_EQ(ReadPrefUINT32Array(PrefsPtr(), "Rate", 3, values), QZR_FAIL);
    EXPECT_EQ(values[0], 100u);
    EXPECT_EQ(values[1], 200u);
    EXPECT_EQ(values[2], 7u);
    EXPECT_EQ(ReadPrefUINT32Array(PrefsPtr(), "Rate", 2, values), QZR_OK);
    EXPECT_EQ(ReadPrefUINT32Array(PrefsPtr(), "Rate", 0, values), QZR_FAIL);
    EXPECT_EQ(ReadPrefUINT32Array(PrefsPtr(), nullptr, 2, values), QZR_FAIL);
    EXPECT_EQ(ReadPrefUINT32Array(PrefsPtr(), "Rate", 2, nullptr), QZR_FAIL);
}

TEST_F(PreferenceHelpersTest, WritesStoreTheTextWithItsNul)
{
    EXPECT_EQ(WritePrefCSTRING(m_pContext, "Name", CQZString("abc")), QZR_OK);
    EXPECT_EQ(Prefs().m_values["Name"], std::string("abc\0", 4));
    EXPECT_EQ(WritePrefCSTRING(m_pContext, "Empty", CQZString()), QZR_OK);
    EXPECT_EQ(Prefs().m_values["Empty"], std::string("\0", 1));
    EXPECT_EQ(WritePrefUINT32(m_pContext, "Count", 4000000000u), QZR_OK);
    uint32_t ulValue = 0;
    EXPECT_EQ(ReadPrefUINT32(PrefsPtr(), "Count", ulValue), QZR_OK);
    EXPECT_EQ(ulValue, 4000000000u);
}

TEST_F(PreferenceHelpersTest, WriteFailures)
{
    EXPECT_EQ(WritePrefCSTRING(nullptr, "Name", CQZString("abc")), QZR_INVALID_PARAMETER);
    EXPECT_EQ(WritePrefCSTRING(m_pContext, nullptr, CQZString("abc")), QZR_INVALID_PARAMETER);
    m_pContext->m_bOffersPreferences = false;
    EXPECT_EQ(WritePrefCSTRING(m_pContext, "Name", CQZString("abc")), QZR_NOINTERFACE);
    m_pContext->m_bOffersPreferences = true;
    m_pContext->m_bOffersFactory = false;
    EXPECT_EQ(WritePrefUINT32(m_pContext, "Name", 1), QZR_NOINTERFACE);
    EXPECT_TRUE(Prefs().m_values.empty());
}

}  // namespace
