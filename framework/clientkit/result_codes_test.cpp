#include "framework/clientkit/result_codes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "framework/clientkit/error_strings.h"
#include "framework/engine/presentation_feature_events.h"
#include "framework/net/net_results.h"
#include "tests/support/process_temporary_paths.h"

namespace {

TEST(ResultCodeNamesTest, FirstRowOfACodeWinsAndMissingCodesHaveNone)
{
    struct Case {
        uint32_t code;
        const char* name;
    };
    const Case cases[] = {
        {0x80040011, "QZR_NO_RENDERER"}, {0x80040633, "QZR_SOCK_CANCELLED"}, {0x80004005, "QZR_FAIL"},
        {0x80040044, "QZR_NET_CONNECT"}, {0x8004063A, "QZR_SOCK_E_NO_MORE"}, {0x800404F5, "QZR_XML_INVALID_COMMENT"},
        {0x00040627, "QZR_SOCK_BUFFERED"}, {0, nullptr}, {0x80040180, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = QZErrorCodeToString(c.code);
        if (c.name)
            EXPECT_STREQ(name, c.name) << std::hex << c.code;
        else
            EXPECT_EQ(name, nullptr) << std::hex << c.code;
    }
}

// Codes that components define for themselves carry the code their name has in the table.
TEST(ResultCodeNamesTest, ComponentConstantsMatchTheTable)
{
    struct Case {
        QZRESULT code;
        const char* name;
    };
    const Case cases[] = {
        {QZR_SOCK_AFNOSUPPORT, "QZR_SOCK_AFNOSUPPORT"}, {QZR_NET_READ, "QZR_NET_READ"},
        {QZR_PROP_INACTIVE, "QZR_PROP_INACTIVE"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(QZErrorCodeToString(static_cast<uint32_t>(c.code)), c.name);
}

// A folder of its own per test holding, when asked, a client kit bundle with a "Vortane" table.
class ErrorStringsBundleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = processTemporaryPath("clientkit_bundle_" +
                                      std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        SetClientKitBundleSearchFolder(folder.string());
    }
    void TearDown() override
    {
        SetClientKitBundleSearchFolder("");
        std::filesystem::remove_all(folder);
    }
    void WriteBundle(const std::string& identifier, const std::string& table)
    {
        const auto bundle = folder / "ClientKit.bundle";
        std::filesystem::create_directories(bundle / "en.lproj");
        std::ofstream(bundle / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>"
            << identifier << "</string></dict></plist>\n";
        std::ofstream(bundle / "en.lproj" / "Vortane.strings") << table;
    }

    std::filesystem::path folder;
};

TEST_F(ErrorStringsBundleTest, WithoutTheBundleTheEngineTextPassesThrough)
{
    WriteBundle("com.example.other", "\"QZR_FAIL\" = \"Failed\";\n");
    EXPECT_EQ(ClientCreateErrorString(0x80040044, "engine says"), std::optional<std::string>("engine says"));
    EXPECT_EQ(ClientCreateErrorString(0x80040044, ""), std::optional<std::string>(""));
    EXPECT_EQ(ClientCreateErrorString(0x80040044, nullptr), std::nullopt);
}

TEST_F(ErrorStringsBundleTest, LocalisedTextEngineTextAndFallback)
{
    WriteBundle(kClientKitBundleIdentifier,
                "\"QZR_GENERAL_ERROR_FALLBACK\" = \"Playback failed (%@).\";\n"
                "\"QZR_NO_RENDERER\" = \"No renderer for this content.\";\n"
                "\"QZR_OUTOFMEMORY\" = \"QZR_OUTOFMEMORY\";\n"
                "\"QZR_BIND\" = \"\";\n");
    struct Case {
        uint32_t code;
        const char* errorText;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {0x80040011, "engine says", "No renderer for this content."},
        // An entry equal to its key, or empty, counts as none.
        {0x8007000E, nullptr, "Playback failed (Outofmemory)."},
        {0x80040045, "bind failed", "bind failed"},
        {0x80040044, nullptr, "Playback failed (Net Connect)."},
        {0x80040044, "", "Playback failed (Net Connect)."},
        {0x80040180, nullptr, "Playback failed ($80040180)."},
        {0x0000ABCD, nullptr, "Playback failed ($ABCD)."},
        {0x80004005, nullptr, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClientCreateErrorString(c.code, c.errorText), c.expected) << std::hex << c.code;
}

TEST_F(ErrorStringsBundleTest, NoFallbackFormatGivesNone)
{
    WriteBundle(kClientKitBundleIdentifier, "\"QZR_NO_RENDERER\" = \"No renderer.\";\n");
    EXPECT_EQ(ClientCreateErrorString(0x80040044, nullptr), std::nullopt);
    EXPECT_EQ(ClientCreateErrorString(0x80040011, nullptr), std::optional<std::string>("No renderer."));
}

}  // namespace
