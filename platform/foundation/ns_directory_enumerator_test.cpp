/*
 * Checks the enumerator and the single-URL functions against a real temporary tree built by the
 * Tree fixture. The walks are started through the file manager, and results are gathered into maps
 * or sets keyed by path relative to the root, because the system's listing order is not fixed.
 */
#include "platform/foundation/ns_directory_enumerator.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "platform/foundation/ns_file_manager.h"

namespace fs = std::filesystem;

namespace {

// Holds nine entries below the root, three of them hidden or inside a hidden folder: .hidden.mp4,
// .git and .git/config. The folder is created on construction and deleted on destruction, so each
// test has its own.
struct Tree {
    Tree() {
        std::string pattern = (fs::temp_directory_path() / "enumerator-XXXXXX").string();
        // mkdtemp() replaces the X characters in place, so it needs a writable buffer rather than
        // a constant.
        root = mkdtemp(pattern.data());
        write("a.mp4", "12345");
        write(".hidden.mp4", "x");
        fs::create_directory(root + "/sub");
        write("sub/inner.mp4", "abc");
        fs::create_directory(root + "/sub/deeper");
        write("sub/deeper/deepest.txt", "");
        fs::create_directory(root + "/.git");
        write(".git/config", "x");
        fs::create_symlink(root + "/a.mp4", root + "/link.mp4");
    }
    ~Tree() {
        // The overload taking an error code does not report failures by throwing, which matters in
        // a destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // Creates no folders, so the parent must exist already. The temporary stream closes at the end
    // of the statement, which puts the full size on disk before a test reads it.
    void write(const std::string& relative, const std::string& text) const {
        std::ofstream(root + "/" + relative, std::ios::binary) << text;
    }
    // The extra 1 drops the separator: with root "/tmp/x", the path "/tmp/x/sub" becomes "sub".
    std::string relative(const NSURL& url) const { return url.path().substr(root.size() + 1); }
    std::string root;
};

const std::vector<std::string> kKeys = {NSURLIsReadableKey, NSURLIsRegularFileKey, NSURLIsDirectoryKey,
                                        NSURLFileSizeKey};

}  // namespace

TEST(NSDirectoryEnumeratorTest, ListsTheTreeWithPrefetchedValuesSkippingHiddenEntriesWhenAsked) {
    Tree tree;
    struct Seen {
        std::size_t level;
        ValueDictionary values;
    };
    std::map<std::string, Seen> seen;
    const std::vector<std::string> keys = {NSURLIsReadableKey, NSURLIsRegularFileKey, NSURLIsDirectoryKey,
                                           NSURLFileSizeKey, NSURLIsSymbolicLinkKey};
    auto enumerator = NSFileManager::defaultManager().enumeratorAtURL(NSURL::fileURLWithPath(tree.root), keys,
                                                                      NSDirectoryEnumerationSkipsHiddenFiles);
    // A null URL converts to false and ends the loop.
    while (NSURL url = enumerator->nextObject()) {
        ValueDictionary values;
        for (const auto& key : keys) {
            // The condition tests whether there is a value, not what it holds: a stored false is
            // kept, as the checks on link.mp4 below show.
            if (Value value = enumerator->resourceValue(key)) values[key] = value;
        }
        // Keys not asked for have no value.
        EXPECT_FALSE(enumerator->resourceValue(NSURLContentModificationDateKey));
        seen[tree.relative(url)] = {enumerator->level(), values};
    }

    // The six are a.mp4, link.mp4, sub, sub/inner.mp4, sub/deeper and sub/deeper/deepest.txt.
    EXPECT_EQ(seen.size(), 6u);
    for (const char* hidden : {".hidden.mp4", ".git", ".git/config"}) EXPECT_FALSE(seen.count(hidden)) << hidden;
    EXPECT_EQ(seen["a.mp4"].level, 1u);
    EXPECT_EQ(seen["sub/deeper/deepest.txt"].level, 3u);
    // The fixture wrote the five characters "12345".
    EXPECT_EQ(seen["a.mp4"].values.at(NSURLFileSizeKey), Value(5));
    EXPECT_EQ(seen["a.mp4"].values.at(NSURLIsRegularFileKey), Value(true));
    EXPECT_EQ(seen["a.mp4"].values.at(NSURLIsReadableKey), Value(true));
    EXPECT_EQ(seen["sub"].values.at(NSURLIsDirectoryKey), Value(true));
    // A size exists for regular files only, so the key is absent rather than zero.
    EXPECT_FALSE(seen["sub"].values.count(NSURLFileSizeKey));
    // A link answers for itself.
    EXPECT_EQ(seen["link.mp4"].values.at(NSURLIsRegularFileKey), Value(false));
    EXPECT_EQ(seen["link.mp4"].values.at(NSURLIsDirectoryKey), Value(false));
    EXPECT_EQ(seen["link.mp4"].values.at(NSURLIsSymbolicLinkKey), Value(true));
    EXPECT_EQ(seen["a.mp4"].values.at(NSURLIsSymbolicLinkKey), Value(false));
}

TEST(NSDirectoryEnumeratorTest, SkippingDescendantsOrHiddenFilesAsOptions) {
    Tree tree;
    // The first case calls skipDescendants() on every folder, the second gets the same effect from
    // the option but keeps hidden entries, and the third, with no options, expects all nine.
    const struct {
        unsigned options;
        bool skipEveryFolder;
        std::set<std::string> expected;
    } cases[] = {
        {NSDirectoryEnumerationSkipsHiddenFiles, true, {"a.mp4", "sub", "link.mp4"}},
        {NSDirectoryEnumerationSkipsSubdirectoryDescendants, false,
         {"a.mp4", ".hidden.mp4", "sub", ".git", "link.mp4"}},
        {0, false,
         {"a.mp4", ".hidden.mp4", "sub", "sub/inner.mp4", "sub/deeper", "sub/deeper/deepest.txt", ".git",
          ".git/config", "link.mp4"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.options);
        std::set<std::string> seen;
        auto enumerator = NSFileManager::defaultManager().enumeratorAtURL(NSURL::fileURLWithPath(tree.root), kKeys,
                                                                          test.options);
        while (NSURL url = enumerator->nextObject()) {
            seen.insert(tree.relative(url));
            if (test.skipEveryFolder && enumerator->resourceValue(NSURLIsDirectoryKey).boolValue())
                enumerator->skipDescendants();
        }
        EXPECT_EQ(seen, test.expected);
    }
}

TEST(NSDirectoryEnumeratorTest, AFolderThatCannotBeOpenedIsReportedAndListsNothing) {
    Tree tree;
    std::string reported;
    auto enumerator = NSFileManager::defaultManager().enumeratorAtURL(
        NSURL::fileURLWithPath(tree.root + "/missing"), kKeys, 0, [&](const NSURL& url, const NSErrorPtr& error) {
            // This runs while the enumerator is being constructed, so the captured string has to
            // be declared before it. Answering true does not help, as there is no other folder to
            // go on with.
            reported = url.path();
            return error != nullptr;
        });
    EXPECT_FALSE(enumerator->nextObject());
    EXPECT_EQ(reported, tree.root + "/missing");
}

TEST(NSURLResourceValuesTest, ReadsValuesOfOneItemAndResolvesLinks) {
    Tree tree;
    fs::create_symlink(tree.root + "/sub", tree.root + "/sublink");
    fs::create_symlink(tree.root + "/nowhere", tree.root + "/dangling.mp4");
    // The temporary folder may itself be reached through a link, so resolved URLs are compared
    // with the canonical root.
    const std::string realRoot = fs::canonical(tree.root).string();

    Value value;
    EXPECT_TRUE(NSURLGetResourceValue(NSURL::fileURLWithPath(tree.root + "/a.mp4"), NSURLFileSizeKey, value));
    EXPECT_EQ(value, Value(5));
    // The call succeeds because the folder can be read, yet the 5 left from the previous call must
    // be replaced by none.
    EXPECT_TRUE(NSURLGetResourceValue(NSURL::fileURLWithPath(tree.root + "/sub"), NSURLFileSizeKey, value));
    EXPECT_FALSE(value);
    NSErrorPtr error;
    EXPECT_FALSE(NSURLGetResourceValue(NSURL::fileURLWithPath(tree.root + "/gone"), NSURLIsDirectoryKey, value, &error));
    EXPECT_TRUE(error);
    // A URL that is not a file URL fails, and the error argument may be left out.
    EXPECT_FALSE(NSURLGetResourceValue(NSURL::URLWithString("http://host/a.mp4"), NSURLIsDirectoryKey, value));

    const NSURL link = NSURLByResolvingSymlinksInPath(NSURL::fileURLWithPath(tree.root + "/link.mp4"));
    EXPECT_EQ(link.path(), realRoot + "/a.mp4");
    const NSURL folder = NSURLByResolvingSymlinksInPath(NSURL::fileURLWithPath(tree.root + "/sublink"));
    EXPECT_EQ(folder.path(), realRoot + "/sub");
    // The link's URL was made without naming a folder; the slash shows that the target was
    // examined.
    EXPECT_EQ(folder.absoluteString().back(), '/');
    const NSURL dangling = NSURL::fileURLWithPath(tree.root + "/dangling.mp4");
    EXPECT_EQ(NSURLByResolvingSymlinksInPath(dangling), dangling);
}
