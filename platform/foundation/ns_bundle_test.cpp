/*
 * Builds a small bundle folder under a temporary path and reads it back through NSBundle, covering
 * the info dictionary, both lookup folders and the fallbacks for missing texts.
 */
#include "platform/foundation/ns_bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/property_list.h"
#include "tests/support/process_temporary_paths.h"

namespace {

TEST(NSBundle, InfoDictionaryResourcesAndTexts) {
    const std::string root = processTemporaryPath("bundle_test").string();
    // Removes what an earlier run may have left, so only the items written below can be found.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/en.lproj");
    std::filesystem::create_directories(root + "/Settings.bundle");
    ASSERT_TRUE(writePropertyListFile(Value(ValueDictionary{{"CFBundleIdentifier", Value("com.example.app")}}),
                                      root + "/Info.plist"));
    // The temporary stream closes at the end of the statement, so the text is on file before the
    // bundle reads it.
    std::ofstream(root + "/en.lproj/Localizable.strings") << "\"SH_OK\" = \"OK\";\n";
    std::ofstream(root + "/en.lproj/Only.txt") << "x";

    NSBundle bundle(root);
    EXPECT_EQ(bundle.bundleIdentifier(), "com.example.app");
    // Settings.bundle is a directory: folders count as resources too.
    EXPECT_EQ(bundle.pathForResource("Settings", "bundle"), root + "/Settings.bundle");
    EXPECT_EQ(bundle.pathForResource("Only", "txt"), root + "/en.lproj/Only.txt");
    EXPECT_EQ(bundle.pathForResource("Missing", "txt"), "");
    EXPECT_EQ(bundle.localizedStringForKey("SH_OK"), "OK");
    EXPECT_EQ(bundle.localizedStringForKey("NOPE"), "NOPE");
    EXPECT_EQ(bundle.localizedStringForKey("NOPE", "fallback"), "fallback");
    EXPECT_TRUE(NSBundle(root + "/absent").infoDictionary().empty());
}

}  // namespace
