// What the engine's first initialisation writes for the rest of the framework: registry
// defaults, the client GUID, the default preferences, the data path and the bandwidth limits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_cipher.h"
#include "tests/support/engine/engine_test_fixture.h"

namespace {

using engine_test::EngineTest;

// Preferences that record the name of every write.
class RecordingPreferences final : public FakePreferences {
public:
    QZRESULT WritePref(const char* pszName, IQZBuffer* pBuffer) override
    {
        written.push_back(pszName);
        return FakePreferences::WritePref(pszName, pBuffer);
    }
    std::vector<std::string> written;
};

class EnginePreferencesTest : public EngineTest {
protected:
    void Initialize() { engine->GetErrorText(QZR_FAIL); }

    // The preference text without its NUL; "<missing>" when unset.
    std::string Pref(const std::string& name)
    {
        auto& values = platform->Preferences()->m_values;
        auto it = values.find(name);
        if (it == values.end())
            return "<missing>";
        return std::string(it->second.c_str());
    }
    std::string RegistryText(const char* pszName)
    {
        IQZBuffer* buffer = nullptr;
        if (QZ_FAILED(platform->Registry()->GetStrByName(pszName, buffer)) || !buffer)
            return "<missing>";
        std::string text(reinterpret_cast<const char*>(buffer->GetBuffer()));
        buffer->Release();
        return text;
    }
    void Set(const std::string& name, const char* pszText)
    {
        platform->Preferences()->m_values.erase(name);
        if (pszText)
            platform->Preferences()->SetText(name, pszText);
    }
    static std::string Scrambled(const std::string& text)
    {
        std::unique_ptr<char[]> scrambled(Cipher(text.c_str()));
        return scrambled.get();
    }
    static std::string Descrambled(const std::string& text)
    {
        std::unique_ptr<char[]> plain(DeCipher(text.c_str()));
        return plain ? plain.get() : "<invalid>";
    }
};

TEST_F(EnginePreferencesTest, WritesTheDefaultsThatAreMissingAndKeepsTheOthers)
{
    Set("RTSPProxyPort", "9554");
    Set("HTTPProxySupport", "1");
    IQZBuffer* region = nullptr;
    CreateStringBufferCCF(region, "49", platform);
    platform->Registry()->AddComp("ApplicationData");
    platform->Registry()->AddStr("ApplicationData.RegionData", region);
    region->Release();
    Initialize();

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"AutoTransport", "1"},        {"SendStatistics", "1"},       {"AttemptRTSPvMulticast", "1"},
        {"AttemptRTSPvUDP", "1"},      {"AttemptRTSPvTCP", "1"},      {"AttemptRTSPvHTTP", "1"},
        {"RTSPProxySupport", "0"},     {"RTSPProxyHost", ""},         {"RTSPProxyPort", "9554"},
        {"AttemptQJAvMulticast", "1"}, {"AttemptQJAvUDP", "1"},       {"AttemptQJAvTCP", "1"},
        {"AttemptQJAvHTTP", "1"},      {"QJAProxySupport", "0"},      {"QJAProxyHost", ""},
        {"QJAProxyPort", "1090"},      {"HTTPProxySupport", "1"},     {"HTTPProxyHost", ""},
        {"HTTPProxyPort", "80"},
    };
    for (const auto& [name, text] : expected)
        EXPECT_EQ(Pref(name), text) << name;
    // Written with the terminating NUL.
    EXPECT_EQ(platform->Preferences()->m_values["HTTPProxyPort"], std::string("80\0", 3));

    EXPECT_EQ(RegistryText("ApplicationData.RegionData"), "49");
    EXPECT_EQ(RegistryText("ApplicationData.UserAddress"), "");
    EXPECT_EQ(RegistryText("ApplicationData.Title"), "");
    EXPECT_EQ(RegistryText("ApplicationData.LangID"), "1033");
    EXPECT_EQ(RegistryText("ApplicationData.Language"), "en-US");
    EXPECT_EQ(RegistryText("ApplicationData.Vovezo"), "<missing>");
}

TEST_F(EnginePreferencesTest, BandwidthAndMaximumBandwidth)
{
    struct Case {
        const char* bandwidth;     // null: missing
        const char* maxBandwidth;  // null: missing
        const char* expectedBandwidth;
        const char* expectedMax;
    };
    const Case cases[] = {
        {"0", nullptr, "10485800", "10485800"},
        {nullptr, nullptr, "10485800", "10485800"},
        {"56000", nullptr, "56000", "10485800"},
        {"56000", "28000", "56000", "56000"},
        {"56000", "20000000", "56000", "20000000"},
        {"20000000", nullptr, "20000000", "20000000"},
        {"20000000", "0", "20000000", "20000000"},
    };
    for (const Case& c : cases) {
        CloseEngine();
        Set("Bandwidth", c.bandwidth);
        Set("MaxBandwidth", c.maxBandwidth);
        MakeEngine();
        Initialize();
        const std::string label = std::string(c.bandwidth ? c.bandwidth : "missing") + "/" +
                                  (c.maxBandwidth ? c.maxBandwidth : "missing");
        EXPECT_EQ(Pref("Bandwidth"), c.expectedBandwidth) << label;
        EXPECT_EQ(Pref("MaxBandwidth"), c.expectedMax) << label;
    }
}

TEST_F(EnginePreferencesTest, AStoredClientGuidIsKeptOnlyWhenItDescramblesTo36Characters)
{
    const std::string guid36 = "6B29FC40-CA47-1067-B31D-00DD010662DA";
    struct Case {
        const char* what;
        const char* stored;  // null: missing
        bool kept;
    };
    const std::string of35 = Scrambled(guid36.substr(0, 35));
    const std::string of36 = Scrambled(guid36);
    const std::string of37 = Scrambled(guid36 + "0");
    const Case cases[] = {
        {"35 characters", of35.c_str(), false},
        {"36 characters", of36.c_str(), true},
        {"37 characters", of37.c_str(), false},
        {"not scrambled", guid36.c_str(), false},
        {"missing", nullptr, false},
    };
    for (const Case& c : cases) {
        CloseEngine();
        Set("Dizera", c.stored);
        MakeEngine();
        Initialize();
        const std::string now = Pref("Dizera");
        if (c.kept) {
            EXPECT_EQ(now, c.stored) << c.what;
            continue;
        }
        EXPECT_NE(now, c.stored ? c.stored : "<missing>") << c.what;
        const std::string generated = Descrambled(now);
        ASSERT_EQ(generated.size(), 36u) << c.what;
        EXPECT_EQ(generated[8], '-');
        EXPECT_EQ(generated[23], '-');
        EXPECT_NE(generated, guid36);
    }
}

TEST_F(EnginePreferencesTest, TheSdkDataPathComesFromTheUserDataPath)
{
    struct Case {
        const char* userDataPath;  // null: missing
        const char* expected;
    };
    const Case cases[] = {
        {"/home/ann/.local/share/Mirovo/Library", "/home/ann/.local/share/KaldorSDK/"},
        {"Mirovo", "KaldorSDK/"},
        {"/home/ann/.local/share/other", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        CloseEngine();
        Set("UserDataPath", c.userDataPath);
        Set("UserSDKDataPath", "stale");
        MakeEngine();
        Initialize();
        EXPECT_EQ(Pref("UserSDKDataPath"), c.expected) << (c.userDataPath ? c.userDataPath : "missing");
    }
}

TEST_F(EnginePreferencesTest, ASecondInitialisationWritesOnlyTheSdkDataPath)
{
    auto* preferences = new RecordingPreferences;
    preferences->AddRef();
    engine->OverrideServices(preferences);
    Initialize();
    EXPECT_GT(preferences->written.size(), 20u);
    const size_t registryProps = platform->Registry()->GetNumPropsByName("ApplicationData");

    CloseEngine();
    preferences->written.clear();
    MakeEngine();
    engine->OverrideServices(preferences);
    Initialize();
    EXPECT_EQ(preferences->written, (std::vector<std::string>{"UserSDKDataPath"}));
    EXPECT_EQ(platform->Registry()->GetNumPropsByName("ApplicationData"), registryProps);
    preferences->Release();
}

} // namespace
