#include "app/UI/ViewController/KZLocalizedFormat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/foundation/ns_bundle.h"

// Every text key the app's code names has its English text, and the banners read as texts, not keys.
namespace {

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The keys of the English strings file.
std::set<std::string> englishKeys() {
    const std::string strings = fileText(std::filesystem::path(NSBundle::builtResourcesPath()) / "en.lproj" / "Localizable.strings");
    static const std::regex entry(R"re(^\s*"((?:[^"\\]|\\.)*)"\s*=)re", std::regex::multiline);
    std::set<std::string> keys;
    for (auto it = std::sregex_iterator(strings.begin(), strings.end(), entry); it != std::sregex_iterator(); ++it)
        keys.insert((*it)[1]);
    return keys;
}

}  // namespace

TEST(LocalizedTexts, EveryKeyTheCodeNamesHasItsEnglishText) {
    // Capitals and digits joined by underscores: the shape of the app's text keys. These few texts of
    // that shape are values of other kinds (privacy levels, radio kinds, an intent, file-name prefixes).
    const std::set<std::string> notKeys = {"ALL_FRIENDS", "FRIENDS_OF_FRIENDS", "CDMA_EVDO_0", "CDMA_EVDO_A", "CDMA_EVDO_B",
                                           "DISCONNECT_INTENT", "KZ_PREPARATOR_TEST_AVI", "LOCALIMAGE_"};
    const std::set<std::string> keys = englishKeys();
    ASSERT_GT(keys.size(), 500u);
    static const std::regex keyText(R"re("([A-Z][A-Z0-9]*_[A-Z0-9_<>=]*)")re");
    const std::filesystem::path app = std::filesystem::path(NSBundle::builtResourcesPath()).parent_path() / "app";
    std::size_t named = 0;
    for (const auto& file : std::filesystem::recursive_directory_iterator(app)) {
        const std::string name = file.path().filename().string();
        if (!file.is_regular_file() || name.find("_test") != std::string::npos || name.find("Test") != std::string::npos) continue;
        if (file.path().extension() != ".cpp" && file.path().extension() != ".h") continue;
        const std::string source = fileText(file.path());
        for (auto it = std::sregex_iterator(source.begin(), source.end(), keyText); it != std::sregex_iterator(); ++it) {
            const std::string key = (*it)[1];
            if (notKeys.count(key)) continue;
            ++named;
            EXPECT_TRUE(keys.count(key)) << key << " of " << file.path().lexically_relative(app) << " has no English text";
        }
    }
    EXPECT_GT(named, 500u);
}

TEST(LocalizedTexts, CompletionBannersReadAsTexts) {
    EXPECT_EQ(KZLocalizedFormat("TCT_SINGLE_DOWNLOAD", {Value("Beach")}), "The download of \"Beach\" is complete.");
    EXPECT_EQ(KZLocalizedFormat("TCT_MULTI_UPLOAD", {Value(3)}), "3 uploads are complete.");
}
