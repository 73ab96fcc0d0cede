/*
 * Exercises persistent settings against a real property-list file in a temporary folder, and then
 * the removal of temporaries left behind by atomic writes. The settings tests share a fixture that
 * hands out a path with no file behind it yet; what reached the disk is checked by building a
 * second object on the same path, or by watching whether the file was replaced. The last test
 * works without the fixture, in a folder of its own that it clears at both ends.
 */
#include "platform/foundation/ns_user_defaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/foundation/file_io.h"
#include "platform/foundation/ns_notification_center.h"

namespace {

// Gives each test an empty place on disk, so that nothing depends on the shared defaults object or
// on the order of the tests.
class UserDefaultsTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time out of each other's folder.
        folder_ = testing::TempDir() + "/defaults_test-" + std::to_string(getpid());
        path_ = folder_ + "/Library/Preferences/test.plist";
        // Clears what an earlier run with the same id may have left. The Preferences folder is not
        // created here, so a successful synchronize also shows that missing folders get made.
        std::filesystem::remove_all(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string folder_;
    std::string path_;
};

TEST_F(UserDefaultsTest, ApplicationDomainOverRegistrationDomain) {
    auto d = std::make_shared<NSUserDefaults>(path_);
    d->registerDefaults({{"k", Value(5)}, {"only", Value("registered")}});
    EXPECT_EQ(d->integerForKey("k"), 5);
    d->setInteger(9, "k");
    EXPECT_EQ(d->integerForKey("k"), 9);
    // Removal takes away only the stored 9, so the registered 5 shows through again.
    d->removeObjectForKey("k");
    EXPECT_EQ(d->integerForKey("k"), 5);
    EXPECT_EQ(d->stringForKey("only"), "registered");
    EXPECT_TRUE(d->objectForKey("absent").isNone());
}

TEST_F(UserDefaultsTest, TypedGettersConvert) {
    auto d = std::make_shared<NSUserDefaults>(path_);
    d->setObject(Value("17"), "s");
    d->setObject(Value(2.5), "f");
    // The array is empty on purpose: it must still read back as an array, while the integer read
    // gives 0 and the dictionary read gives none.
    d->setObject(Value(ValueArray{}), "a");
    EXPECT_EQ(d->integerForKey("s"), 17);
    EXPECT_TRUE(d->boolForKey("s"));
    EXPECT_EQ(d->stringForKey("f"), "2.5");
    EXPECT_FLOAT_EQ(d->floatForKey("f"), 2.5f);
    EXPECT_EQ(d->integerForKey("a"), 0);
    EXPECT_TRUE(d->arrayForKey("a").isArray());
    EXPECT_TRUE(d->dictionaryForKey("a").isNone());
}

// The first object is gone before the second one reads the path, so the second can know only what
// the file holds.
TEST_F(UserDefaultsTest, SynchronizeKeepsOnlyTheApplicationDomain) {
    {
        auto d = std::make_shared<NSUserDefaults>(path_);
        d->registerDefaults({{"registered", Value(true)}});
        d->setBool(true, "stored");
        ASSERT_TRUE(d->synchronize());
    }
    auto again = std::make_shared<NSUserDefaults>(path_);
    EXPECT_TRUE(again->boolForKey("stored"));
    EXPECT_TRUE(again->objectForKey("registered").isNone());
}

TEST_F(UserDefaultsTest, SynchronizeWritesOnlyWhatDiffersFromTheLastWrite) {
    auto d = std::make_shared<NSUserDefaults>(path_);
    // Each write replaces the file by a new one.
    auto fileIdentity = [this] {
        struct stat status {};
        // The inode number identifies the file behind the path. The new file exists beside the old
        // one until the rename, so a replacement cannot carry the number it replaces. A missing
        // file gives 0, hence the check of the first number below.
        return ::stat(path_.c_str(), &status) == 0 ? status.st_ino : 0;
    };
    d->setObject(Value(NSData{1, 2, 3}), "table");
    ASSERT_TRUE(d->synchronize());
    const auto first = fileIdentity();
    ASSERT_NE(first, 0u);
    // Equal bytes are stored again and a flag comes and goes, so the content ends where it was at
    // the last write; synchronize must report success and leave the file alone.
    d->setObject(Value(NSData{1, 2, 3}), "table");
    d->setBool(true, "flag");
    d->removeObjectForKey("flag");
    ASSERT_TRUE(d->synchronize());
    EXPECT_EQ(fileIdentity(), first);
    d->setObject(Value(NSData{1, 2, 4}), "table");
    ASSERT_TRUE(d->synchronize());
    EXPECT_NE(fileIdentity(), first);
    // A number stored as another kind is a change, though the values compare equal.
    const auto second = fileIdentity();
    d->setInteger(1, "n");
    ASSERT_TRUE(d->synchronize());
    const auto third = fileIdentity();
    // Compared with the write just before, not with the first: a number freed by an earlier
    // replacement may be used again.
    EXPECT_NE(third, second);
    d->setBool(true, "n");
    ASSERT_TRUE(d->synchronize());
    EXPECT_NE(fileIdentity(), third);
    // Read back through a new object, to show that the file itself holds a boolean and not the
    // integer 1.
    EXPECT_EQ(std::make_shared<NSUserDefaults>(path_)->objectForKey("n").type(), Value::Type::Bool);
}

TEST_F(UserDefaultsTest, ChangesPostTheNotification) {
    auto d = std::make_shared<NSUserDefaults>(path_);
    int posted = 0;
    auto token = NSNotificationCenter::defaultCenter().addObserverForName(
        NSUserDefaultsDidChangeNotification, Value(std::static_pointer_cast<NSObject>(d)), nullptr,
        [&](const NSNotification&) { ++posted; });
    d->setBool(true, "x");
    d->removeObjectForKey("x");
    d->removeObjectForKey("x");  // nothing to remove: no change
    // Read straight after the calls, which works because the notification is posted on the
    // changing thread before they return.
    EXPECT_EQ(posted, 2);
    // The notification center outlives this test and the block refers to a local counter, so the
    // observer has to go before the function returns.
    NSNotificationCenter::defaultCenter().removeObserver(token.get());
}

TEST(LeftoverAtomicWriteTemporaries, OnlyTheWritersOwnTemporariesOfThatFileGo) {
    const std::string folder = testing::TempDir() + "/leftover_temporaries-" + std::to_string(getpid());
    std::filesystem::remove_all(folder);
    // A directory whose name fits the pattern of a temporary; it has to survive, since only files
    // may be removed. Making it also makes the folder around it.
    std::filesystem::create_directories(folder + "/app.plist.tmp-Q1w2E3");
    const std::string path = folder + "/app.plist";
    ASSERT_TRUE(writeFileContentsAtomically(path, NSData{'<', '/', '>'}));
    struct Case {
        const char* name;
        bool removed;
    } cases[] = {
        {"app.plist.tmp-a1B2c3", true},    // a write killed before its rename
        {"app.plist.tmp-ZZZZZZ", true},
        {"app.plist.tmp-abc", false},      // not the writer's six random characters
        {"app.plist.tmp-abc1234", false},
        {"app.plist.tmp-ab_c12", false},
        {"other.plist.tmp-a1B2c3", false}, // another file's
        {"app.plist.bak", false},
    };
    for (const auto& c : cases) ASSERT_TRUE(writeFileContentsAtomically(folder + "/" + c.name, NSData{'x'}));

    removeLeftoverAtomicWriteTemporaries(path);

    EXPECT_TRUE(std::filesystem::exists(path)) << "the live file stays";
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/app.plist.tmp-Q1w2E3"));
    // Checks both directions: the first two names must be gone and the other five must still be
    // there.
    for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(folder + "/" + c.name), !c.removed) << c.name;
    std::filesystem::remove_all(folder);
}

}  // namespace
