/*
 * Exercises the folder, backup flag and file functions against real files under NSHomeDirectory().
 * The folder tests share that home and look at what the calls leave on disk, while the
 * NSURLFilesTest cases each work in a subfolder of their own that is wiped before and after. Where
 * a call takes an error pointer, the tests pass both a real one and null.
 */
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/Categories/NSError+KZ.h"
#include "app/Categories/NSURL+KZ.h"
#include "platform/foundation/ns_path_utilities.h"

namespace {

namespace fs = std::filesystem;

const char* const kBackupAttribute = "user.com.apple.MobileBackup";

// Parent folders are created first because ofstream does not create them. The temporary stream
// closes at the end of the statement, so the contents are on disk when the function returns.
void writeFile(const std::string& path, const std::string& contents) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// The backup attribute's byte, or -1 when there is none.
int backupAttribute(const std::string& path) {
    unsigned char value = 0;
    // getxattr returns the number of bytes read, so 1 means that the attribute exists and holds
    // exactly one byte. A missing file or attribute returns -1.
    return getxattr(path.c_str(), kBackupAttribute, &value, 1) == 1 ? value : -1;
}

// Some file systems refuse attributes in the "user." namespace. Setting one on a throwaway file
// tells whether the backup test can run here.
bool userAttributesSupported(const std::string& folder) {
    std::string probe = folder + "/.xattr-probe";
    writeFile(probe, "");
    unsigned char value = 0;
    bool supported = setxattr(probe.c_str(), "user.mirovo.probe", &value, 1, 0) == 0;
    fs::remove(probe);
    return supported;
}

TEST(NSURLFoldersTest, LocationsUnderTheHome) {
    std::string home = NSHomeDirectory();
    EXPECT_EQ(sandboxDocumentsDirectoryURL().path(), home + "/Documents");
    EXPECT_EQ(sandboxDocumentsDownloadsDirectoryURL().path(), home + "/Documents/Downloads");
    EXPECT_EQ(sandboxDocumentsDownloadsHubDirectoryURL().path(), home + "/Documents/Downloads/Hub");
    EXPECT_EQ(sandboxLibraryApplicationSupportImagesDirectoryURL().path(), home + "/Library/Application Support/Images");
    EXPECT_EQ(sandboxLibraryCachesDirectoryURL().path(), home + "/Library/Caches");
    EXPECT_EQ(sandboxLibraryCachesImagesDirectoryURL().path(), home + "/Library/Caches/Images");
    EXPECT_EQ(sandboxLibraryUserCachesDirectoryURL().path(), home + "/Library/UserCaches");
    EXPECT_EQ(sandboxTemporaryHubServerDirectoryURL().path(), home + "/tmp/HubServer");
    EXPECT_EQ(shadowDirectory(), sandboxLibraryCachesDirectoryURL());
    // The call for the Hub URL above created this folder along with its parents.
    EXPECT_TRUE(fs::is_directory(home + "/Documents/Downloads/Hub"));
    // UserCaches is computed with create set to false, so asking for its URL leaves the disk
    // alone.
    EXPECT_FALSE(fs::exists(home + "/Library/UserCaches"));
    // A directory URL ends in a slash in its absolute string, though path() gives none.
    EXPECT_EQ(sandboxDocumentsDirectoryURL().absoluteString().back(), '/');
}

TEST(NSURLFoldersTest, SearchPathDirectories) {
    std::string home = NSHomeDirectory();
    ASSERT_EQ(allURLsForDirectory(NSDocumentDirectory).size(), 1u);
    EXPECT_EQ(allURLsForDirectory(NSDocumentDirectory)[0].path(), home + "/Documents");
    EXPECT_EQ(firstURLForDirectory(NSCachesDirectory).path(), home + "/Library/Caches");
    EXPECT_EQ(firstURLForDirectory(NSApplicationSupportDirectory).path(), home + "/Library/Application Support");
    // 999 is not a key of the folder table, so the list is empty and firstURLForDirectory falls
    // back to an empty NSURL, which tests false.
    EXPECT_TRUE(allURLsForDirectory(999).empty());
    EXPECT_FALSE(firstURLForDirectory(999));
}

TEST(NSURLFoldersTest, DownloadSubfoldersAreSingleComponents) {
    std::string downloads = NSHomeDirectory() + "/Documents/Downloads";
    NSURL sub = downloadsDirectoryWithSubdirectory("Cloud Files");
    EXPECT_EQ(sub.path(), downloads + "/Cloud Files");
    EXPECT_TRUE(fs::is_directory(downloads + "/Cloud Files"));
    // Each name is empty, a dot name or holds a slash, so none is a plain component of the
    // Downloads folder.
    for (const char* name : {"", ".", "..", "a/b", "../escape", "/abs"}) {
        EXPECT_FALSE(downloadsDirectoryWithSubdirectory(name)) << name;
    }
    // The explicit length keeps the NUL inside the string; built from the literal alone it would
    // end at "a" and be accepted.
    EXPECT_FALSE(downloadsDirectoryWithSubdirectory(std::string("a\0b", 3)));
    // A refused name must also leave nothing behind: neither "../escape" nor the first part of
    // "a/b" may appear as a folder.
    EXPECT_FALSE(fs::exists(NSHomeDirectory() + "/Documents/escape"));
    EXPECT_FALSE(fs::exists(downloads + "/a"));
}

TEST(NSURLFoldersTest, BackupFlagAsExtendedAttribute) {
    std::string home = NSHomeDirectory();
    if (!userAttributesSupported(home)) GTEST_SKIP() << "no user extended attributes here";
    // Called for its side effect: the first call in the process creates the folder and writes 0 to
    // its backup attribute.
    sandboxDocumentsDownloadsDirectoryURL();
    EXPECT_EQ(backupAttribute(home + "/Documents/Downloads"), 0);
    std::string file = home + "/excluded.bin";
    writeFile(file, "x");
    updateBackupFlagForFileURL(NSURL::fileURLWithPath(file), true);
    EXPECT_EQ(backupAttribute(file), 1);
    updateBackupFlagForFileURL(NSURL::fileURLWithPath(file), false);
    EXPECT_EQ(backupAttribute(file), 0);
    // setxattr fails on a missing path and the function has no result to report it, so the test
    // only shows that the call returns normally.
    updateBackupFlagForFileURL(NSURL::fileURLWithPath(home + "/missing.bin"), true);  // ignored
}

class NSURLFilesTest : public testing::Test {
protected:
    void SetUp() override {
        // The running test's name is part of the folder, so tests of this fixture do not see each
        // other's files. Removing it first clears what an interrupted run left.
        root_ = NSHomeDirectory() + "/files-" + testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root_);
        fs::create_directories(root_ + "/dest");
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string root_;
};

TEST_F(NSURLFilesTest, MovesUnderAFreeName) {
    writeFile(root_ + "/dest/clip.mp4", "0");
    writeFile(root_ + "/dest/clip-1.mp4", "1");
    writeFile(root_ + "/source", "new");
    // Starts with an error already set, to show that a successful move resets it to null.
    NSErrorPtr error = errorWithKZMessage("stale");
    auto moved = moveFile(root_ + "/source", root_ + "/dest", "clip.mp4", &error);
    EXPECT_EQ(error, nullptr);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, root_ + "/dest/clip-2.mp4");
    EXPECT_FALSE(fs::exists(root_ + "/source"));

    struct Case {
        const char* suggested;
        const char* expected;
    };
    // These two occupy the names that the first two cases suggest, forcing a number onto a name
    // without an extension.
    writeFile(root_ + "/dest/README", "");
    writeFile(root_ + "/dest/.hidden", "");
    const Case cases[] = {
        {"README", "README-1"},
        {".hidden", ".hidden-1"},
        {"../../evil.mp4", "evil.mp4"},
        {"/etc/passwd", "passwd"},
        {"dir/sub/", "sub"},
    };
    for (const Case& c : cases) {
        // The previous round moved the source away, so each round writes it again.
        writeFile(root_ + "/source", c.suggested);
        auto result = moveFile(root_ + "/source", root_ + "/dest", c.suggested, nullptr);
        EXPECT_EQ(result, root_ + "/dest/" + c.expected) << c.suggested;
    }
}

TEST_F(NSURLFilesTest, EmptyAndDotNamesGetAUniqueName) {
    // "a/.." belongs here because its last component is "..".
    for (const char* suggested : {"", ".", "..", "/", "a/.."}) {
        writeFile(root_ + "/source", suggested);
        auto result = moveFile(root_ + "/source", root_ + "/dest", suggested, nullptr);
        ASSERT_TRUE(result) << suggested;
        EXPECT_EQ(fs::path(*result).parent_path(), fs::path(root_ + "/dest")) << suggested;
        std::string name = fs::path(*result).filename();
        // The text form of a UUID has 32 hex digits and 4 hyphens, 36 characters in all.
        EXPECT_EQ(name.size(), 36u) << name;
        EXPECT_TRUE(fs::is_regular_file(*result));
    }
}

TEST_F(NSURLFilesTest, MoveFailures) {
    NSErrorPtr error;
    // The source does not exist either, but the directory is checked first, so the error names the
    // directory.
    EXPECT_FALSE(moveFile(root_ + "/source", root_ + "/nowhere", "a", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), KZErrorDomain);
    EXPECT_EQ(error->code(), -1);
    EXPECT_EQ(error->localizedDescription(), "Directory [" + root_ + "/nowhere] does not exist");
    writeFile(root_ + "/plain", "");
    // The path exists but is a regular file, which moveFile treats like a missing directory.
    EXPECT_FALSE(moveFile(root_ + "/source", root_ + "/plain", "a", &error));
    error = nullptr;
    // Here the directory is fine and the move itself fails, so this covers the error path after
    // moveItemAtPath.
    EXPECT_FALSE(moveFile(root_ + "/missing-source", root_ + "/dest", "a", &error));
    EXPECT_TRUE(error);
}

TEST_F(NSURLFilesTest, Truncation) {
    writeFile(root_ + "/data", "0123456789");
    NSErrorPtr error;
    EXPECT_TRUE(truncateFileAtURL(NSURL::fileURLWithPath(root_ + "/data"), 4, &error));
    EXPECT_EQ(fs::file_size(root_ + "/data"), 4u);
    EXPECT_FALSE(truncateFileAtURL(NSURL::fileURLWithPath(root_ + "/missing"), 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "File does not exist");
    EXPECT_EQ(error->domain(), KZErrorDomain);
    // truncateFileAtURL does not clear the error on entry as moveFile does, so the test resets it
    // to prove that the next call sets one.
    error = nullptr;
    // A directory passes the existence check but cannot be opened for writing. The error is then
    // built from errno and carries another domain than KZErrorDomain.
    EXPECT_FALSE(truncateFileAtURL(NSURL::fileURLWithPath(root_ + "/dest"), 0, &error));
    ASSERT_TRUE(error);
    EXPECT_NE(error->domain(), KZErrorDomain);
    EXPECT_FALSE(truncateFileAtURL(NSURL::fileURLWithPath(root_ + "/missing"), 0, nullptr));
}

TEST_F(NSURLFilesTest, ExistDeleteAndMove) {
    writeFile(root_ + "/a", "a");
    NSURL a = NSURL::fileURLWithPath(root_ + "/a");
    EXPECT_TRUE(fileExists(a));
    // The path is the one that exists, so only the http scheme can make this false.
    EXPECT_FALSE(fileExists(NSURL::URLWithString("http://h" + root_ + "/a")));
    NSURL b = NSURL::fileURLWithPath(root_ + "/b");
    EXPECT_TRUE(moveFileToURL(a, b));
    EXPECT_FALSE(fileExists(a));
    // The source has gone to b, so fileExists(a) stops the second move before the file manager is
    // asked.
    EXPECT_FALSE(moveFileToURL(a, b));
    EXPECT_TRUE(deleteFile(b));
    EXPECT_FALSE(deleteFile(b));
}

}  // namespace
