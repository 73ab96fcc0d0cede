// The real program killed with SIGKILL at seeded random moments of its work, then started again on the
// same home: the library store stays whole (SQLite's integrity check), and once the program has caught up
// nothing is lost or doubled. The seed of each test is printed; MIROVO_KILL_SEED replays one.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/file_io.h"
#include "platform/foundation/property_list.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/process_temporary_paths.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The mirovo executable, headless, on a home; its output goes to a log beside the home.
class MirovoProcess {
public:
    ~MirovoProcess() { kill(); }

    void start(const std::string& home) {
        const std::string exe = MIROVO_EXECUTABLE, log = home + ".log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> args{exe, "--headless", "--home", home};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ), 0) << exe;
        posix_spawn_file_actions_destroy(&actions);
    }
    // SIGKILL, and the process reaped.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Whether it is still running (it must not end by itself).
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        pid_ = -1;
        return false;
    }

private:
    pid_t pid_ = -1;
};

// What the home's library store holds.
struct StoreContents {
    std::string integrity;            // "ok", the first problem, or why the store could not be read
    std::vector<std::string> names;   // the file names of the items of the app's own files, sorted
};

std::string storePath(const std::string& home) {
    return home + "/Library/Application Support/com.tessolan.mirovo/KZMediaLibrary.sqlite";
}

// The store's files as a killed program left them, copied to a folder of the test's: the rollback journal
// or the log of writes it left is there for the next launch to take up, and a reader that takes it up
// changes the store (one that may not write cannot read it at all).
std::string copyOfStore(const std::string& home) {
    const std::string copy = (processTemporaryFolder("kill-restart-checked-store") / "store.sqlite").string();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        std::filesystem::remove(copy + suffix);
        if (std::filesystem::exists(storePath(home) + suffix))
            std::filesystem::copy_file(storePath(home) + suffix, copy + suffix);
    }
    return copy;
}

// With the check (the program is not running then), a copy of the store is opened for writing, so that
// SQLite takes up what the killed program left as the next launch would, and its integrity is checked; the
// home's own files stay as the next launch finds them. Without it the running program's store is read,
// read-only.
StoreContents readStore(const std::string& home, bool check) {
    StoreContents contents;
    if (!std::filesystem::exists(storePath(home))) {
        contents.integrity = "ok";
        return contents;
    }
    const std::string path = check ? copyOfStore(home) : storePath(home);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, check ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        contents.integrity = std::string("cannot open: ") + sqlite3_errmsg(db);
        sqlite3_close(db);
        return contents;
    }
    sqlite3_busy_timeout(db, 2000);
    // Runs the statement over every row; why it stopped short, or nothing when it went through.
    auto each = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& row) -> std::string {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) row(statement);
        const std::string problem = step == SQLITE_DONE ? std::string() : sqlite3_errmsg(db);
        sqlite3_finalize(statement);
        return problem;
    };
    auto text = [](sqlite3_stmt* statement) {
        const unsigned char* value = sqlite3_column_text(statement, 0);
        return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
    };
    if (check) {
        const std::string problem = each("PRAGMA integrity_check", [&](sqlite3_stmt* statement) {
            if (contents.integrity.empty()) contents.integrity = text(statement);
        });
        if (!problem.empty()) contents.integrity = "cannot check: " + problem;
    } else {
        contents.integrity = "ok";
    }
    // The table is made with the store's first save.
    each("SELECT assetFileName FROM MediaItem", [&](sqlite3_stmt* statement) { contents.names.push_back(text(statement)); });
    sqlite3_close(db);
    std::sort(contents.names.begin(), contents.names.end());
    return contents;
}

bool waitUntil(const std::function<bool()>& condition, milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(50));
    }
    return true;
}

unsigned seedOfTest() {
    const char* given = std::getenv("MIROVO_KILL_SEED");
    const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::cout << test->test_suite_name() << "." << test->name() << ": seed " << seed << " (MIROVO_KILL_SEED=" << seed
              << " replays it)" << std::endl;
    testing::Test::RecordProperty("seed", std::to_string(seed));
    return seed;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

bool hasDuplicates(const std::vector<std::string>& sortedNames) {
    return std::adjacent_find(sortedNames.begin(), sortedNames.end()) != sortedNames.end();
}

class KillRestart : public testing::Test {
protected:
    void SetUp() override {
        // A home and a log of each test's own: a failed test's log outlives the tests after it.
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        home_ = processTemporaryPath("kill-restart-" + test).string();
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_ + "/Documents");
        seed_ = seedOfTest();
        random_.seed(seed_);
    }
    void TearDown() override {
        app_.kill();
        // The program's output is kept where a test failed.
        if (HasFailure()) {
            std::cout << "the program's output: " << home_ << ".log" << std::endl;
        } else {
            std::filesystem::remove(home_ + ".log");
        }
    }

    // Copies of small videos of two kinds, under names of their own, into the app's documents.
    std::vector<std::string> copyMedia(std::size_t count) {
        const std::string sources[] = {mediaFixturePath(MediaFixture::MP4WithTags), mediaFixturePath(MediaFixture::MOV)};
        std::vector<std::string> names;
        for (std::size_t i = 0; i < count; ++i) {
            const std::filesystem::path source = sources[i % 2];
            names.push_back("clip-" + std::to_string(i) + source.extension().string());
            std::filesystem::copy_file(source, home_ + "/Documents/" + names.back());
        }
        return sorted(names);
    }
    // A moment in the window where the program's scan and store writes run after a change it noticed.
    milliseconds randomMoment() { return milliseconds(std::uniform_int_distribution<int>(300, 6500)(random_)); }
    // Kills the program at the moment and checks the store it leaves; the names stored are returned.
    std::vector<std::string> killAfter(milliseconds moment, const std::set<std::string>& allowed, std::size_t round) {
        // The moment is the test's choice, not a wait for work.
        std::this_thread::sleep_for(moment);
        EXPECT_TRUE(app_.running()) << "round " << round << ": the program ended by itself";
        app_.kill();
        const StoreContents left = readStore(home_, true);
        EXPECT_EQ(left.integrity, "ok") << "round " << round;
        EXPECT_FALSE(hasDuplicates(left.names)) << "round " << round;
        for (const auto& name : left.names) EXPECT_TRUE(allowed.count(name)) << "round " << round << ": " << name;
        std::cout << "  round " << round << ": killed after " << moment.count() << " ms, " << left.names.size()
                  << " items stored" << std::endl;
        return left.names;
    }
    // Waits until the running program's store holds exactly these names.
    bool catchesUpTo(const std::vector<std::string>& expected) {
        return waitUntil([&] { return readStore(home_, false).names == expected; }, milliseconds(60000));
    }

    std::string home_;
    unsigned seed_ = 0;
    std::mt19937 random_;
    MirovoProcess app_;
};

TEST_F(KillRestart, AnImportKilledAtRandomMomentsEndsWithEveryFileStoredOnce) {
    // Each run is given new files as it starts and killed at a random moment of their import.
    const auto names = copyMedia(24);
    const std::set<std::string> allowed(names.begin(), names.end());
    const std::string waiting = home_ + "/waiting";
    std::filesystem::create_directories(waiting);
    for (const auto& name : names) std::filesystem::rename(home_ + "/Documents/" + name, waiting + "/" + name);
    for (std::size_t round = 0; round < 3; ++round) {
        app_.start(home_);
        for (std::size_t i = round; i < names.size(); i += 3)
            std::filesystem::rename(waiting + "/" + names[i], home_ + "/Documents/" + names[i]);
        killAfter(randomMoment(), allowed, round + 1);
    }
    app_.start(home_);
    EXPECT_TRUE(catchesUpTo(names)) << "stored: " << readStore(home_, false).names.size() << " of " << names.size();
    app_.kill();
    const StoreContents last = readStore(home_, true);
    EXPECT_EQ(last.integrity, "ok");
    EXPECT_EQ(last.names, names);
}

TEST_F(KillRestart, ADeletionKilledAtRandomMomentsRemovesExactlyTheDeletedFiles) {
    const auto names = copyMedia(24);
    app_.start(home_);
    ASSERT_TRUE(catchesUpTo(names));
    // Each run sees a random quarter of the files deleted and is killed at a random moment after.
    std::vector<std::string> order = names;
    std::shuffle(order.begin(), order.end(), random_);
    std::set<std::string> kept(names.begin(), names.end());
    const std::set<std::string> allowed = kept;
    for (std::size_t round = 0; round < 2; ++round) {
        for (std::size_t i = round * 6; i < round * 6 + 6; ++i) {
            std::filesystem::remove(home_ + "/Documents/" + order[i]);
            kept.erase(order[i]);
        }
        const auto left = killAfter(randomMoment(), allowed, round + 1);
        for (const auto& name : kept)
            EXPECT_TRUE(std::binary_search(left.begin(), left.end(), name)) << "round " << round + 1 << ": " << name << " went";
        app_.start(home_);
    }
    const std::vector<std::string> expected(kept.begin(), kept.end());
    EXPECT_TRUE(catchesUpTo(expected)) << "stored: " << readStore(home_, false).names.size() << ", kept " << expected.size();
    app_.kill();
    const StoreContents last = readStore(home_, true);
    EXPECT_EQ(last.integrity, "ok");
    EXPECT_EQ(last.names, expected);
}

// What a write of the settings killed before its rename leaves: a temporary file beside the live one.
std::vector<std::string> settingsTemporaries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("com.tessolan.mirovo.plist.tmp-", 0) == 0) names.push_back(name);
    }
    return sorted(names);
}

TEST_F(KillRestart, ASettingsWriteKilledLeavesNoTemporaryAndKeepsTheLastWholeWrite) {
    const std::string folder = home_ + "/Library/Preferences";
    const std::string live = folder + "/com.tessolan.mirovo.plist";
    // The launches write their settings as they start; each is killed at a random moment of that.
    std::string identity;
    for (std::size_t round = 0; round < 3; ++round) {
        app_.start(home_);
        if (round == 0) ASSERT_TRUE(waitUntil([&] { return !readPropertyListFile(live)["deviceUdid"].stringValue().empty(); },
                                              milliseconds(30000)));
        const milliseconds moment(std::uniform_int_distribution<int>(0, 1500)(random_));
        std::this_thread::sleep_for(moment);  // the moment is the test's choice, not a wait for work
        app_.kill();
        const Value stored = readPropertyListFile(live);
        ASSERT_TRUE(stored.isDictionary()) << "round " << round + 1 << ", killed after " << moment.count() << " ms";
        if (identity.empty()) identity = stored["deviceUdid"].stringValue();
        EXPECT_EQ(stored["deviceUdid"].stringValue(), identity) << "round " << round + 1 << ": a whole write was lost";
    }
    // Writes killed between the temporary's creation and its rename, half written, and a file of the
    // user's that only looks like one.
    ASSERT_TRUE(writeFileContentsAtomically(folder + "/com.tessolan.mirovo.plist.tmp-k1LLd0", NSData{'<', '?', 'x'}));
    ASSERT_TRUE(writeFileContentsAtomically(folder + "/com.tessolan.mirovo.plist.tmp-Zq9T4e", NSData{}));
    ASSERT_TRUE(writeFileContentsAtomically(folder + "/com.tessolan.mirovo.plist.tmp-notes.txt", NSData{'n'}));

    app_.start(home_);
    const std::vector<std::string> kept{"com.tessolan.mirovo.plist.tmp-notes.txt"};
    EXPECT_TRUE(waitUntil([&] { return settingsTemporaries(folder) == kept; }, milliseconds(30000)))
        << settingsTemporaries(folder).size() << " left";
    EXPECT_TRUE(app_.running()) << "the program ended by itself";
    app_.kill();
    EXPECT_EQ(readPropertyListFile(live)["deviceUdid"].stringValue(), identity);
}

}  // namespace
