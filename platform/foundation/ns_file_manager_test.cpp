/*
 * Drives the shared file manager through the life of a small tree under a per-process temporary
 * root, then checks the path helpers. The first test is one long sequence: later steps use what
 * earlier ones made, so they cannot be reordered. The second swaps the process's home directory
 * and puts it back.
 */
#include "platform/foundation/ns_file_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/foundation/ns_path_utilities.h"
#include "tests/support/process_temporary_paths.h"

namespace {

TEST(NSFileManager, CreatesListsMovesAndRemoves) {
    auto& fm = NSFileManager::defaultManager();
    const std::string root = processTemporaryPath("fm_test").string();
    // A tree left under this root would let the first create succeed and spoil the expected
    // failure.
    std::filesystem::remove_all(root);
    NSErrorPtr error;
    EXPECT_FALSE(fm.createDirectoryAtPath(root + "/a/b", false, &error));
    EXPECT_TRUE(error);
    ASSERT_TRUE(fm.createDirectoryAtPath(root + "/a/b", true));
    EXPECT_TRUE(fm.createDirectoryAtPath(root + "/a/b", true));
    bool isDirectory = false;
    EXPECT_TRUE(fm.fileExistsAtPath(root + "/a", &isDirectory));
    EXPECT_TRUE(isDirectory);

    ASSERT_TRUE(fm.createFileAtPath(root + "/a/f.txt", NSData{'h', 'i'}));
    auto names = fm.contentsOfDirectoryAtPath(root + "/a");
    ASSERT_TRUE(names);
    // The listing's order is not relied on, so the names are sorted before comparing.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"b", "f.txt"}));

    auto attributes = fm.attributesOfItemAtPath(root + "/a/f.txt");
    ASSERT_TRUE(attributes);
    EXPECT_EQ((*attributes)[NSFileSize].integerValue(), 2);
    EXPECT_EQ((*attributes)[NSFileType].stringValue(), NSFileTypeRegular);
    EXPECT_GT((*attributes)[NSFileSystemFileNumber].integerValue(), 0);

    ASSERT_TRUE(fm.copyItemAtPath(root + "/a/f.txt", root + "/g.txt"));
    // Cleared so that the refused move, not the earlier failure, has to set it. The copy already
    // made g.txt, and the source must survive the refusal for the next move.
    error.reset();
    EXPECT_FALSE(fm.moveItemAtPath(root + "/a/f.txt", root + "/g.txt", &error));
    EXPECT_TRUE(error);
    ASSERT_TRUE(fm.moveItemAtPath(root + "/a/f.txt", root + "/h.txt"));
    EXPECT_EQ(*fm.contentsAtPath(root + "/h.txt"), (NSData{'h', 'i'}));
    ASSERT_TRUE(fm.removeItemAtPath(root + "/a"));
    EXPECT_FALSE(fm.fileExistsAtPath(root + "/a/b"));
    EXPECT_FALSE(fm.removeItemAtPath(root + "/a"));
    EXPECT_FALSE(fm.contentsOfDirectoryAtPath(root + "/missing"));
}

TEST(PathUtilities, JoinsWithOneSlash) {
    EXPECT_EQ(NSStringByAppendingPathComponent("/a/", "/b"), "/a/b");
    EXPECT_EQ(NSStringByAppendingPathComponent("/", "b"), "/b");
    EXPECT_EQ(NSStringByAppendingPathComponent("", "b"), "b");
    // The temporary directory is derived from the home directory, so both checks depend on the
    // swap.
    std::string saved = NSHomeDirectory();
    NSSetHomeDirectory("/x/home/");
    EXPECT_EQ(NSHomeDirectory(), "/x/home");
    EXPECT_EQ(NSTemporaryDirectory(), "/x/home/tmp/");
    NSSetHomeDirectory(saved);
}

}  // namespace
