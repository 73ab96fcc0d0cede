/*
 * Runs the sandbox scanner against real files in a temporary folder, with a clock that moves only
 * when a test advances it, so waiting for a file to settle takes no real time. The tests write
 * files or links, take a snapshot and compare the listed IDs, or the result of matching them with
 * a made-up library, with what they expect. IDs contain the path, the size and the inode number,
 * so expected IDs are mostly built from the disk once the file exists. The scanners a test creates
 * share the fixture's clock and root.
 */
#include "app/AssetLibrary/KZSandboxScanner.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"

namespace fs = std::filesystem;

namespace {

class KZSandboxScannerTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
        // buffer.
        std::string pattern = (fs::temp_directory_path() / "sandbox-scanner-XXXXXX").string();
        // The temporary directory may itself lie behind a symbolic link. Canonicalizing it here
        // lets resolved link targets still begin with root_ and compare equal to paths built from
        // it.
        root_ = fs::canonical(mkdtemp(pattern.data())).string();
        rootURL_ = NSURL::fileURLWithPathIsDirectory(root_, true);
    }
    // The error_code overloads keep a failed removal from throwing out of the teardown. One test
    // has already deleted root_ by then, and most never create the sibling folder.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        fs::remove_all(root_ + ".outside", ignored);
    }

    // Truncating an existing file keeps its inode, so writing a name again changes the size part
    // of its ID but not the number. The temporary stream closes at the end of the statement, so
    // the bytes are visible to the next scan. The parent folder must exist, or nothing is written.
    void write(const std::string& relative, std::size_t bytes) const {
        std::ofstream(root_ + "/" + relative, std::ios::binary | std::ios::trunc) << std::string(bytes, 'x');
    }
    // stat follows links, so a link's name yields the number of its target. A missing file records
    // a test failure and returns 0.
    std::uint64_t inode(const std::string& relative) const {
        struct stat st {};
        EXPECT_EQ(::stat((root_ + "/" + relative).c_str(), &st), 0);
        return st.st_ino;
    }
    std::string idOf(const std::string& stem, std::size_t size, const std::string& file, const std::string& ext) const {
        return "sbx://" + stem + "_size" + std::to_string(size) + "_fsfn" + std::to_string(inode(file)) + "." + ext;
    }
    KZSandboxScannerPtr makeScanner(const NSURL& folder, bool superior = false) const {
        return std::make_shared<KZSandboxScanner>(folder, rootURL_, std::set<NSURL>{}, superior, clock_);
    }
    KZSandboxScannerPtr rootScanner() const { return makeScanner(rootURL_); }
    static std::set<std::string> ids(const KZSandboxScanner& scanner) {
        std::set<std::string> found;
        for (const auto& [id, file] : scanner.regularFiles()) found.insert(id);
        return found;
    }
    // The item carries nothing but its ID, so the comparisons rest on IDs alone.
    static KZMediaItemPtr itemWithID(const std::string& id) {
        return KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyPersistentID, Value(id)}});
    }
    struct Comparison {
        std::vector<std::string> missing, added, unstable;
    };
    // Wraps the scanner's three output lists as plain ID strings. They keep the order the scanner
    // gave them, so tests that compare these vectors check the order as well.
    static Comparison compare(const KZSandboxScanner& scanner, const std::vector<std::string>& libraryIDs) {
        std::vector<KZMediaItemPtr> items;
        for (const auto& id : libraryIDs) items.push_back(itemWithID(id));
        std::vector<KZMediaItemPtr> missing;
        std::vector<KZSandboxMediaFilePtr> added, unstable;
        scanner.compareWithLibraryMediaItems(items, missing, added, unstable);
        Comparison result;
        for (const auto& item : missing) result.missing.push_back(item->valueForProperty(KZMediaItemPropertyPersistentID).stringValue());
        for (const auto& file : added) result.added.push_back(file->persistentID());
        for (const auto& file : unstable) result.unstable.push_back(file->persistentID());
        return result;
    }

    // Has no trailing slash; the helpers add "/" themselves, and appending ".outside" names a
    // sibling folder rather than a child.
    std::string root_;
    NSURL rootURL_;
    // Starts at 1000, so the timestamp 0 expected after a reset cannot be mistaken for a time on
    // this clock.
    std::shared_ptr<KZSteppedImporterClock> clock_ = std::make_shared<KZSteppedImporterClock>(1000.0);
};

// Size and number are passed in, so the media files themselves need not exist. The cases pin down
// that letter case and spaces are kept and that a subfolder becomes part of the name.
TEST_F(KZSandboxScannerTest, PersistentIDsNameThePathSizeFileNumberAndExtensionAsWritten) {
    fs::create_directory(root_ + "/Inbox");
    const struct {
        const char* path;
        std::uint64_t size, number;
        const char* expected;
    } cases[] = {
        {"clip.mp4", 512, 77, "sbx://clip_size512_fsfn77.mp4"},
        {"CLIP.MP4", 0, 1, "sbx://CLIP_size0_fsfn1.MP4"},
        {"Inbox/my movie.mkv", 42, 9, "sbx://Inbox/my movie_size42_fsfn9.mkv"},
    };
    auto scanner = rootScanner();
    for (const auto& test : cases) {
        EXPECT_EQ(scanner->persistentIDForFile(NSURL::fileURLWithPath(root_ + "/" + test.path), test.size, test.number),
                  test.expected);
    }
}

TEST_F(KZSandboxScannerTest, ListsOnlyReadableMediaFilesDirectlyInTheFolder) {
    write("clip.mp4", 512);
    // Needs a file system that tells upper and lower case apart. Otherwise this write would cut
    // clip.mp4 down to 3 bytes and leave one file where two are expected.
    write("CLIP.MP4", 3);
    write("empty.mkv", 0);
    write("notes.txt", 5);
    // Each of the following entries breaks one condition: a hidden name, a file one level down,
    // and a folder whose name looks like a video.
    write(".hidden.mp4", 5);
    fs::create_directory(root_ + "/sub");
    write("sub/inner.mp4", 5);
    fs::create_directory(root_ + "/folder.mp4");
    write("folder.mp4/deep.mp4", 5);

    auto scanner = rootScanner();
    ASSERT_TRUE(scanner->buildSnapshotWithRegularFiles(true));
    // The empty file is expected too: a size of zero does not keep a file off the list.
    EXPECT_EQ(ids(*scanner), (std::set<std::string>{idOf("clip", 512, "clip.mp4", "mp4"),
                                                     idOf("CLIP", 3, "CLIP.MP4", "MP4"),
                                                     idOf("empty", 0, "empty.mkv", "mkv")}));
    EXPECT_EQ(scanner->regularFileCount(), 3u);
    ASSERT_EQ(scanner->directories().size(), 1u);
    EXPECT_EQ(scanner->mostRecentlyModifiedDirectory()->directoryURL(), rootURL_);
}

// A link is tested by its own name's extension and stands for its target wherever the target lies; links
// that lead to no regular file are left out.
TEST_F(KZSandboxScannerTest, ALinkIsListedUnderItsTargetWhereverTheTargetLies) {
    fs::create_directory(root_ + "/sub");
    fs::create_directory(root_ + ".outside");
    // A target outside the root is named by its path relative to the root, which climbs out with
    // "../" into the sibling folder.
    const std::string outside = fs::path(root_).filename().string() + ".outside";
    const struct {
        const char* link;
        std::string target;  // made as a file of the size when size is not negative
        int size;
        std::string stem, file, ext;  // the target's ID; empty when the link is left out
    } cases[] = {
        {"alias.mp4", root_ + "/data.bin", 7, "data", "data.bin", "bin"},
        {"down.mp4", root_ + "/sub/inner.mp4", 5, "sub/inner", "sub/inner.mp4", "mp4"},
        {"relative.mkv", "sub/other.mkv", 4, "sub/other", "sub/other.mkv", "mkv"},
        {"escape.mp4", root_ + ".outside/secret.mp4", 6, "../" + outside + "/secret", "../" + outside + "/secret.mp4", "mp4"},
        {"chain.mp4", root_ + "/alias.mp4", -1, "data", "data.bin", "bin"},
        {"twice.mp4", root_ + "/sub/inner.mp4", -1, "sub/inner", "sub/inner.mp4", "mp4"},
        {"notes.txt", root_ + "/sub/inner.mp4", -1, "", "", ""},
        {"dangling.mp4", root_ + "/gone.mp4", -1, "", "", ""},
        {"folder.mp4", root_ + "/sub", -1, "", "", ""},
        {"loop.mp4", root_ + "/loop.mp4", -1, "", "", ""},
        {"ping.mp4", root_ + "/pong.mp4", -1, "", "", ""},
        {"pong.mp4", root_ + "/ping.mp4", -1, "", "", ""},
    };
    std::set<std::string> expected;
    for (const auto& test : cases) {
        // A relative link target is resolved from the folder holding the link, here root_. The
        // test creates the target file there but gives the link the unresolved text.
        const fs::path target = test.target[0] == '/' ? fs::path(test.target) : fs::path(root_) / test.target;
        if (test.size >= 0) std::ofstream(target, std::ios::binary) << std::string(static_cast<std::size_t>(test.size), 'x');
        // A link may be created before its target exists, so the pair pointing at each other needs
        // no special order.
        fs::create_symlink(test.target, root_ + "/" + test.link);
    }
    // Runs after the files have been made, because idOf reads their inodes. Six links are listed
    // but only four IDs result: alias and chain both lead to data.bin, down and twice both to
    // sub/inner.mp4.
    for (const auto& test : cases) {
        if (test.stem.empty()) continue;
        expected.insert(idOf(test.stem, fs::file_size(fs::path(root_) / test.file), test.file, test.ext));
    }

    auto scanner = rootScanner();
    ASSERT_TRUE(scanner->buildSnapshotWithRegularFiles(true));
    EXPECT_EQ(ids(*scanner), expected);
    const auto files = scanner->regularFiles();
    for (const auto& test : cases) {
        if (test.stem.empty()) continue;
        SCOPED_TRACE(test.link);
        const auto& linked = files.at(idOf(test.stem, fs::file_size(fs::path(root_) / test.file), test.file, test.ext));
        // weakly_canonical removes the "../" of the outside case, so the file is expected to carry
        // the target's resolved path and not the link's.
        EXPECT_EQ(linked->fileURL().path(), fs::weakly_canonical(fs::path(root_) / test.file).string());
        EXPECT_EQ(linked->fileSize(), fs::file_size(fs::path(root_) / test.file));
    }
}

// On the clock: 100 bytes at 1000, 200 bytes at 1001.5, unchanged but still unstable at 1003,
// stable at 1004.5. The three seconds count from the scan that first saw the new size, not from
// the file's first appearance.
TEST_F(KZSandboxScannerTest, AGrowingFileGetsANewIDPerSizeAndTurnsStableAfterThreeSecondsUnchanged) {
    write("growing.mp4", 100);
    auto scanner = rootScanner();
    const double start = clock_->now();

    ASSERT_TRUE(scanner->buildSnapshotWithRegularFiles(true));
    // One scan with files is not enough for readiness; the second one below is, although the file
    // has just changed.
    EXPECT_FALSE(scanner->isRegularFileStabilitySnapshotReady());
    EXPECT_EQ(compare(*scanner, {}).unstable, std::vector<std::string>{idOf("growing", 100, "growing.mp4", "mp4")});
    EXPECT_DOUBLE_EQ(scanner->recommendedNextScanTimestamp(), start + 1.5);

    clock_->advance(1.5);
    write("growing.mp4", 200);
    ASSERT_TRUE(scanner->buildSnapshotWithRegularFiles(true));
    EXPECT_TRUE(scanner->isRegularFileStabilitySnapshotReady());
    const std::string grown = idOf("growing", 200, "growing.mp4", "mp4");
    // The ID with size 100 is gone, so a growing file appears once, under its latest size.
    EXPECT_EQ(ids(*scanner), std::set<std::string>{grown});
    EXPECT_DOUBLE_EQ(scanner->recommendedNextScanTimestamp(), start + 3.0);

    clock_->advance(1.5);
    ASSERT_TRUE(scanner->buildSnapshotWithRegularFiles(true));
    EXPECT_EQ(compare(*scanner, {}).unstable, std::vector<std::string>{grown});
    EXPECT_DOUBLE_EQ(scanner->recommendedNextScanTimestamp(), start + 4.5);

    clock_->advance(1.5);
    ASSERT_TRUE(scanner->buildSnapshotWithRegularFiles(true));
    const Comparison settled = compare(*scanner, {});
    EXPECT_TRUE(settled.unstable.empty());
    EXPECT_EQ(settled.added, std::vector<std::string>{grown});
    // A stable file whose ID the library already holds is not reported as added.
    EXPECT_EQ(compare(*scanner, {grown}).added, std::vector<std::string>{});
    EXPECT_EQ(scanner->numCompletedRegularFileScans(), 4u);
}

TEST_F(KZSandboxScannerTest, ADateChangeAloneKeepsTheIDAndTheStability) {
    write("clip.mp4", 10);
    auto scanner = rootScanner();
    ASSERT_TRUE(scanner->buildSnapshotWithRegularFiles(true));
    // Three seconds between two scans of the same size are enough to make the file stable.
    clock_->advance(3.0);
    ASSERT_TRUE(scanner->buildSnapshotWithRegularFiles(true));
    const std::string id = idOf("clip", 10, "clip.mp4", "mp4");
    ASSERT_TRUE(scanner->regularFiles().at(id)->fileAttributesStable());

    // Moves the date back by an hour, so the change has to be noticed although the new date is
    // older.
    fs::last_write_time(root_ + "/clip.mp4", fs::last_write_time(root_ + "/clip.mp4") - std::chrono::hours(1));
    clock_->advance(1.5);
    ASSERT_TRUE(scanner->buildSnapshotWithRegularFiles(true));
    const auto file = scanner->regularFiles().at(id);
    EXPECT_TRUE(file->fileAttributesStable());
    // The change is recorded at the time of this scan, yet the file stays stable and is still
    // offered as added.
    EXPECT_DOUBLE_EQ(file->lastChangeTimestamp(), clock_->now());
    EXPECT_EQ(compare(*scanner, {}).added, std::vector<std::string>{id});
}

TEST_F(KZSandboxScannerTest, VanishedFilesAreMissingButUnstableOnesAreNot) {
    write("stays.mp4", 10);
    write("leaves.mp4", 20);
    // Both IDs are taken while the files exist, since leaves.mp4 is deleted later and its inode
    // could no longer be read.
    const std::string stays = idOf("stays", 10, "stays.mp4", "mp4");
    const std::string leaves = idOf("leaves", 20, "leaves.mp4", "mp4");
    auto scanner = rootScanner();
    ASSERT_TRUE(scanner->buildSnapshotWithRegularFiles(true));
    EXPECT_EQ(compare(*scanner, {stays, leaves}).missing, std::vector<std::string>{});

    // A scan without files lists no files and forgets nothing the last scan with files saw.
    clock_->advance(1.0);
    fs::remove(root_ + "/leaves.mp4");
    ASSERT_TRUE(scanner->buildSnapshotWithRegularFiles(false));
    EXPECT_EQ(scanner->regularFileCount(), 2u);

    clock_->advance(1.0);
    ASSERT_TRUE(scanner->buildSnapshotWithRegularFiles(true));
    const Comparison result = compare(*scanner, {stays, leaves, "sbx://other_size1_fsfn1.mp4"});
    // An ID that was never on disk counts as missing just like that of the deleted file.
    EXPECT_EQ(result.missing, (std::vector<std::string>{leaves, "sbx://other_size1_fsfn1.mp4"}));
    // Only two seconds have passed since the first scan, so stays.mp4 is still unstable. It is
    // present all the same and must not appear among the missing.
    EXPECT_EQ(result.unstable, std::vector<std::string>{stays});
    EXPECT_TRUE(result.added.empty());
}

TEST_F(KZSandboxScannerTest, CancelEndsTheScannerWithEmptyAnswers) {
    write("clip.mp4", 10);
    auto scanner = rootScanner();
    ASSERT_TRUE(scanner->buildSnapshotWithRegularFiles(true));
    scanner->cancel();
    EXPECT_TRUE(scanner->isCanceled());
    EXPECT_EQ(scanner->regularFileCount(), 0u);
    const Comparison result = compare(*scanner, {"sbx://gone_size1_fsfn1.mp4"});
    // The ID passed in has no file, yet it is not reported missing. An empty answer from a
    // canceled scanner therefore does not tell a caller to drop library items.
    EXPECT_TRUE(result.missing.empty() && result.added.empty() && result.unstable.empty());
    // Cancellation is final: a later scan fails and does not bring the files back.
    EXPECT_FALSE(scanner->buildSnapshotWithRegularFiles(true));
    EXPECT_EQ(scanner->regularFileCount(), 0u);
    EXPECT_TRUE(scanner->directories().empty());
}

TEST_F(KZSandboxScannerTest, ResetNeedsTwoMoreScansWithFilesBeforeTheSnapshotIsReady) {
    write("clip.mp4", 10);
    auto scanner = rootScanner();
    // Scans at 1000 and 1001.5 and leaves the clock at 1003. Without the reset, the next scan
    // would find the file three seconds unchanged and therefore stable.
    for (int scan = 0; scan < 2; ++scan) {
        ASSERT_TRUE(scanner->buildSnapshotWithRegularFiles(true));
        clock_->advance(1.5);
    }
    ASSERT_TRUE(scanner->isRegularFileStabilitySnapshotReady());
    scanner->reset();
    EXPECT_FALSE(scanner->isRegularFileStabilitySnapshotReady());
    EXPECT_EQ(scanner->regularFileCount(), 0u);
    EXPECT_DOUBLE_EQ(scanner->recommendedNextScanTimestamp(), 0);
    EXPECT_FALSE(scanner->mostRecentlyModifiedDirectoryDate());
    // A scan without files does not count toward readiness.
    ASSERT_TRUE(scanner->buildSnapshotWithRegularFiles(false));
    EXPECT_FALSE(scanner->isRegularFileStabilitySnapshotReady());
    ASSERT_TRUE(scanner->buildSnapshotWithRegularFiles(true));
    EXPECT_FALSE(scanner->isRegularFileStabilitySnapshotReady());
    EXPECT_FALSE(scanner->regularFiles().begin()->second->fileAttributesStable());
    // The clock has not moved since the previous scan, so readiness depends on the number of scans
    // with files and not on elapsed time.
    ASSERT_TRUE(scanner->buildSnapshotWithRegularFiles(true));
    EXPECT_TRUE(scanner->isRegularFileStabilitySnapshotReady());
}

TEST_F(KZSandboxScannerTest, AFolderWithoutADateFailsTheSnapshotAndLeavesItEmpty) {
    write("clip.mp4", 10);
    auto scanner = rootScanner();
    ASSERT_TRUE(scanner->buildSnapshotWithRegularFiles(true));
    auto missing = makeScanner(NSURL::fileURLWithPathIsDirectory(root_ + "/missing", true));
    EXPECT_FALSE(missing->buildSnapshotWithRegularFiles(true));
    EXPECT_TRUE(missing->directories().empty());
    EXPECT_FALSE(missing->mostRecentlyModifiedDirectory());
    // The scanner already held a file from a good snapshot, so this checks that a failed scan
    // clears the old content instead of keeping it.
    fs::remove_all(root_);
    EXPECT_FALSE(scanner->buildSnapshotWithRegularFiles(true));
    EXPECT_EQ(scanner->regularFileCount(), 0u);
}

// The folders are never created, so prefixes and coverage come from the URLs alone. The trailing
// slash matters: "sbxMusic" would also begin "sbxMusic2/", while "sbxMusic/" does not. The root's
// bare "sbx" begins them all.
TEST_F(KZSandboxScannerTest, PrefixesDecideWhichScannerCoversTheOther) {
    auto folder = [&](const std::string& name) { return NSURL::fileURLWithPathIsDirectory(root_ + "/" + name, true); };
    auto rootA = rootScanner();
    auto rootB = rootScanner();
    auto music = makeScanner(folder("Music"));
    auto musicAgain = makeScanner(folder("Music"));
    auto music2 = makeScanner(folder("Music2"));
    auto musicSub = makeScanner(folder("Music/Live"));
    EXPECT_EQ(rootA->rootRelativePrefix(), "sbx");
    EXPECT_EQ(music->rootRelativePrefix(), "sbxMusic/");
    EXPECT_EQ(musicSub->rootRelativePrefix(), "sbxMusic/Live/");

    // Results are compared as pointers. With equal prefixes the argument is expected back, not the
    // receiver, which is why two separate scanners exist for the root and for Music.
    const struct {
        const char* name;
        KZSandboxScannerPtr receiver, other, expected;
    } cases[] = {
        {"root against root", rootA, rootB, rootB},
        {"root against a folder", rootA, music, rootA},
        {"a folder against root", music, rootA, rootA},
        {"same folder", music, musicAgain, musicAgain},
        {"sbxMusic/ against sbxMusic2/", music, music2, nullptr},
        {"sbxMusic2/ against sbxMusic/", music2, music, nullptr},
        {"parent against child", music, musicSub, music},
        {"child against parent", musicSub, music, music},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.receiver->higherLevelScanner(test.other), test.expected);
    }
    EXPECT_TRUE(music->matchingSubtreeScanner(*musicAgain));
    EXPECT_FALSE(music->matchingSubtreeScanner(*music2));
}

}  // namespace
