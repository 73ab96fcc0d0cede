/*
 * Exercises the library's write side against a real store: inserts, saves, deletions and counts,
 * together with the queue on which their completions arrive. The fixture gives each test a home
 * and library of its own, and its helpers turn the asynchronous calls into blocking ones by
 * running the main run loop until the callback has fired. Changes are made first, then saved, and
 * read back through a fetch, because unsaved changes are not visible there. The file deletion
 * cases run in child processes and report their result through the exit code.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaItemGroupCD.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/NSURL+KZ.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/temporary_home.h"

namespace {

namespace fs = std::filesystem;

// Leaves out the asset URL, so items built from this have no file behind them. An empty title is
// still stored as a title entry.
ValueDictionary itemProperties(const std::string& deviceId, const std::string& persistentId, const std::string& title) {
    return {{KZMediaItemPropertyDeviceID, Value(deviceId)},
            {KZMediaItemPropertyPersistentID, Value(persistentId)},
            {KZMediaItemPropertyTitle, Value(title)}};
}

// Blocking wrappers around the library's asynchronous calls. Their callbacks write to locals by
// reference, so each helper waits for its callback before it returns.
class KZMediaLibraryWritesTest : public testing::Test {
protected:
    // The thread is marked as main before the library is created, since the library works with a
    // main-queue context and the tests pump the main run loop.
    void SetUp() override {
        DispatchQueue::markMainThread();
        library_ = KZMediaLibrary::init();
        ASSERT_TRUE(library_);
    }

    // Titles of the device's items as the fetch queue sees them.
    std::vector<std::string> storedTitles(const std::string& deviceId) {
        // The optional separates "no answer yet" from "answered with no items"; the wait below
        // ends on the first callback, even for an empty result.
        std::optional<std::vector<std::string>> titles;
        // Sorted by title, which is why the tests can compare whole vectors: "First", "Second",
        // "Third" is also alphabetical order.
        library_->executeQuery(KZMediaQuery::queryForAllItemsFromDevice(deviceId, KZMediaItemPropertyTitle),
                               [&](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr&) {
                                   titles.emplace();
                                   // A fetch without results counts as an empty list here, so a
                                   // failed fetch and an empty device look the same to the caller.
                                   for (const auto& entity : results.value_or(std::vector<KZMediaEntityPtr>{})) {
                                       titles->push_back(entity->valueForProperty(KZMediaItemPropertyTitle).stringValue());
                                   }
                               });
        EXPECT_TRUE(runMainRunLoopUntil([&] { return titles.has_value(); }));
        return titles.value_or(std::vector<std::string>{});
    }

    // Inserts without saving. A test that wants the item to show up in storedTitles has to call
    // save() afterwards.
    KZMediaItemPtr insert(const ValueDictionary& properties) {
        KZMediaItemPtr inserted;
        bool done = false;
        library_->insertItemWithProperties(properties, [&](const KZMediaItemPtr& item, const NSErrorPtr& error) {
            EXPECT_FALSE(error);
            inserted = item;
            done = true;
        });
        EXPECT_TRUE(runMainRunLoopUntil([&] { return done; }));
        return inserted;
    }

    // Hands the error back instead of checking it, because one test needs a save to fail. A null
    // result means success, so EXPECT_FALSE(save()) expects a good save.
    NSErrorPtr save() {
        NSErrorPtr saveError;
        bool done = false;
        library_->saveWithCompletion([&](const NSErrorPtr& error) {
            saveError = error;
            done = true;
        });
        EXPECT_TRUE(runMainRunLoopUntil([&] { return done; }));
        return saveError;
    }

    // For operations that report just an error. The caller's lambda receives the completion and
    // passes it on, so one wait loop serves the different delete calls.
    void run(const std::function<void(KZMediaLibrary::ErrorCompletion)>& operation) {
        bool done = false;
        operation([&](const NSErrorPtr& error) {
            EXPECT_FALSE(error);
            done = true;
        });
        EXPECT_TRUE(runMainRunLoopUntil([&] { return done; }));
    }

    // A home of the test's own: a library released late by a worker queue must not touch the next test's store.
    TemporaryHome home_{std::string("media-library-") + testing::UnitTest::GetInstance()->current_test_info()->name()};
    // Declared after home_ and therefore destroyed before it: the fixture lets go of the library
    // while its home still exists.
    std::shared_ptr<KZMediaLibrary> library_;
};

// Covers the single and the batch insert. In both cases the item object is usable at once, while
// the fetch side sees it after the save.
TEST_F(KZMediaLibraryWritesTest, InsertedItemsReachTheFetchQueueOnlyOnceSaved) {
    auto item = insert(itemProperties("device", "1", "First"));
    // Later tests cast inserted items to KZMediaItemCD with static_pointer_cast; this checked cast
    // proves the concrete type they rely on.
    ASSERT_TRUE(std::dynamic_pointer_cast<KZMediaItemCD>(item));
    EXPECT_EQ(item->title(), "First");
    EXPECT_TRUE(storedTitles("device").empty());
    EXPECT_FALSE(save());
    EXPECT_EQ(storedTitles("device"), std::vector<std::string>{"First"});

    std::vector<KZMediaItemPtr> items;
    bool done = false;
    library_->insertItemsWithProperties({itemProperties("device", "2", "Second"), itemProperties("device", "3", "Third")},
                                        [&](const std::vector<KZMediaItemPtr>& inserted, const NSErrorPtr&) {
                                            items = inserted;
                                            done = true;
                                        });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return done; }));
    // An assertion rather than an expectation, because the next two lines index into the vector.
    // They also fix that results come back in the order of the input.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->title(), "Second");
    EXPECT_EQ(items[1]->title(), "Third");
    EXPECT_FALSE(save());
    EXPECT_EQ(storedTitles("device"), (std::vector<std::string>{"First", "Second", "Third"}));
}

// Pins down where completions run, depending on the queue the call came from. Callers may rely on
// this for touching their own state.
TEST_F(KZMediaLibraryWritesTest, CompletionQueues) {
    // From the main queue: one turn later.
    bool called = false;
    library_->insertItemWithProperties(itemProperties("device", "1", "One"), [&](const KZMediaItemPtr&, const NSErrorPtr&) {
        called = true;
    });
    // Checked before the run loop gets a turn, so a completion called directly from inside the
    // insert would fail here.
    EXPECT_FALSE(called);
    EXPECT_TRUE(runMainRunLoopUntil([&] { return called; }));

    // From a worker queue: on that queue.
    auto worker = DispatchQueue::create("media-library-writer");
    // A completion on the right queue adds 1, one on a wrong queue adds 100. Two right ones give
    // 2; a single wrong one gives at least 100, which ends the wait and fails the equality check.
    std::atomic<int> onWorker = 0;
    worker->async([&] {
        library_->saveWithCompletion([&](const NSErrorPtr&) { onWorker += worker->isCurrent() ? 1 : 100; });
        library_->deleteAllItemsAndGroupsWithDeviceId("device", [&](const NSErrorPtr&) {
            onWorker += worker->isCurrent() ? 1 : 100;
        });
    });
    EXPECT_TRUE(runMainRunLoopUntil([&] { return onWorker.load() >= 2; }));
    EXPECT_EQ(onWorker.load(), 2);

    // Delete-all from the main queue: directly from its main-queue step, before anything queued after it.
    std::vector<std::string> order;
    library_->deleteAllItemsAndGroupsWithDeviceId("nobody", [&](const NSErrorPtr& error) {
        EXPECT_FALSE(error);
        order.push_back("deleted");
        DispatchQueue::main()->async([&] { order.push_back("next turn"); });
    });
    EXPECT_TRUE(runMainRunLoopUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"deleted", "next turn"}));
}

// Mixed lists go into the delete calls to show that entries of the other kind and null entries are
// skipped without an error. Device-wide deletion then has to leave the other device's item alone.
TEST_F(KZMediaLibraryWritesTest, DeletesTakeOnlyTheirKindAndDeviceWideDeletion) {
    auto kept = insert(itemProperties("device", "1", "Kept"));
    auto gone = insert(itemProperties("device", "2", "Gone"));
    // The group is created straight in the main-queue context and then wrapped, so its attributes
    // are set under the raw names "deviceId" and "name".
    auto groupObject = library_->mainQueueContext()->insertNewObjectForEntityForName("MediaGroup");
    groupObject->setValue(Value("device"), "deviceId");
    groupObject->setValue(Value("group"), "name");
    auto group = KZMediaItemGroupCD::initWithMediaGroup(groupObject);
    EXPECT_FALSE(save());

    run([&](auto completion) { library_->deleteItems({gone, group, nullptr}, completion); });
    // The wrapper outlives the deletion but loses its managed object as soon as the delete
    // completes, before the save.
    EXPECT_FALSE(std::static_pointer_cast<KZMediaItemCD>(gone)->managedObject());
    EXPECT_TRUE(group->mediaGroup());
    // A null item must still call the completion, without an error; otherwise run() would wait in
    // vain.
    run([&](auto completion) { library_->deleteItem(nullptr, completion); });
    EXPECT_FALSE(save());
    EXPECT_EQ(storedTitles("device"), std::vector<std::string>{"Kept"});

    run([&](auto completion) { library_->deleteGroups({kept, group}, completion); });
    EXPECT_FALSE(group->mediaGroup());
    EXPECT_TRUE(std::static_pointer_cast<KZMediaItemCD>(kept)->managedObject());
    EXPECT_FALSE(save());

    // Gives the device-wide deletion something to spare: "Elsewhere" belongs to another device and
    // must survive.
    insert(itemProperties("other", "3", "Elsewhere"));
    EXPECT_FALSE(save());
    run([&](auto completion) { library_->deleteAllItemsAndGroupsWithDeviceId("device", completion); });
    EXPECT_FALSE(save());
    EXPECT_TRUE(storedTitles("device").empty());
    EXPECT_EQ(storedTitles("other"), std::vector<std::string>{"Elsewhere"});
    NSErrorPtr error;
    // Counts groups of whatever device; the one group made here went with deleteGroups, so none
    // may be left.
    EXPECT_EQ(library_->mainQueueContext()->countForFetchRequest(NSFetchRequest("MediaGroup"), &error), 0u);
}

// Held by shared_ptr because both the worker's block and the completion write to or keep it beyond
// the statement that started them.
struct DeviceCountsAnswer {
    bool called = false;
    bool onCallersQueue = false;
    std::size_t first = 0, second = 0;
    NSErrorPtr error;
};

TEST_F(KZMediaLibraryWritesTest, DeviceCountsOnTheCallersQueue) {
    int key = 0;
    // Six items with different share bits. Bit 1 is set in 1 and 3, bit 2 in 3, 2 and 6, bit 4 in
    // 4 and 6, so counting by bit gives 2, 3 and 2, while counting by equal value would give 1
    // each.
    for (long long state : {1, 3, 4, 2, 6, 0}) {
        ValueDictionary properties = itemProperties("cloud", std::to_string(++key), "");
        properties[KZMediaItemPropertyShareState] = Value(state);
        insert(properties);
    }
    // An item of another device, which must not turn up in the counts for "cloud".
    insert(itemProperties("other", "99", ""));
    for (const char* name : {"one", "two"}) {
        auto group = library_->mainQueueContext()->insertNewObjectForEntityForName("MediaGroup");
        group->setValue(Value("cloud"), "deviceId");
        group->setValue(Value(name), "name");
    }
    ASSERT_FALSE(save());

    struct Case {
        const char* name;
        std::function<void(KZMediaLibrary::CountsCompletion)> count;
        std::size_t first, second;
    };
    const Case cases[] = {
        {"own items and groups", [&](auto c) { library_->numberOfMediaItemsAndGroupsInDevice("cloud", c); }, 2, 2},
        {"shared with and by the user", [&](auto c) { library_->numberOfMediaItemsSharedInDevice("cloud", c); }, 2, 3},
        {"no such device", [&](auto c) { library_->numberOfMediaItemsAndGroupsInDevice("none", c); }, 0, 0},
    };
    auto worker = DispatchQueue::create("media-library-counter");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto counts = std::make_shared<DeviceCountsAnswer>();
        // The count is started from the worker, so the completion is expected back on that worker,
        // although the main run loop is what the test pumps meanwhile.
        worker->async([&, counts] {
            c.count([worker, counts](std::size_t first, std::size_t second, const NSErrorPtr& error) {
                counts->onCallersQueue = worker->isCurrent();
                counts->first = first;
                counts->second = second;
                counts->error = error;
                counts->called = true;
            });
        });
        ASSERT_TRUE(runMainRunLoopUntil([&] { return counts->called; }));
        EXPECT_TRUE(counts->onCallersQueue);
        EXPECT_FALSE(counts->error);
        EXPECT_EQ(counts->first, c.first);
        EXPECT_EQ(counts->second, c.second);
    }
}

// Zero alone is ambiguous: it can mean no matches or a failed count. The error tells them apart.
TEST_F(KZMediaLibraryWritesTest, CountFailureGivesZeroAndTheError) {
    // A context without a store behind it, which makes the count fail.
    auto storeless = NSManagedObjectContext::initWithConcurrencyType(NSMainQueueConcurrencyType);
    NSErrorPtr error;
    EXPECT_EQ(KZMediaLibrary::countFromQuery(*KZMediaQuery::queryForAllItemsFromDevice("device", ""), storeless, &error), 0u);
    EXPECT_TRUE(error);
    insert(itemProperties("device", "1", ""));
    ASSERT_FALSE(save());
    // The same error variable is passed again while still set from the failed count, so the check
    // below also proves that a successful count clears it.
    EXPECT_EQ(KZMediaLibrary::countFromQuery(*KZMediaQuery::queryForAllItemsFromDevice("device", ""),
                                             library_->mainQueueContext(), &error),
              1u);
    EXPECT_FALSE(error);
}

// The app folders that confine file deletion are computed once per process, for the home current
// then; each case therefore runs in a process of its own, whose first home is the fixture's.
class KZMediaLibraryFileDeletionTest : public KZMediaLibraryWritesTest {
protected:
    void SetUp() override {
        // In this style gtest starts the test binary again for the child, which runs SetUp itself
        // before reaching EXPECT_EXIT. A plain fork would inherit folders already computed in the
        // parent.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        KZMediaLibraryWritesTest::SetUp();
        const fs::path documents = sandboxDocumentsDirectoryURL().path();
        fs::create_directories(documents);
        file_ = documents / "downloaded-song.mp3";
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before the item refers to it.
        std::ofstream(file_) << "audio";
        item_ = insert({{KZMediaItemPropertyDeviceID, Value("device")},
                        {KZMediaItemPropertyPersistentID, Value("1")},
                        {KZMediaItemPropertyAssetURL, Value(NSURL::fileURLWithPath(file_.string()).absoluteString())}});
        // The item has to be in the store first; the tests are about deleting a saved item.
        ASSERT_FALSE(save());
    }

    // Ends the child without running destructors or exit handlers, so the temporary paths have to
    // be removed by hand first. Code 0 is what ExitedWithCode(0) expects.
    [[noreturn]] static void exitWith(bool ok) {
        removeProcessTemporaryPaths();
        std::_Exit(ok ? 0 : 1);
    }

    fs::path file_;
    KZMediaItemPtr item_;
};

// The file check is taken between delete and save: a deletion that is not saved yet must leave the
// file in place.
TEST_F(KZMediaLibraryFileDeletionTest, LocalFileGoesWithTheSavedDeletion) {
    EXPECT_EXIT(
        {
            run([&](auto completion) { library_->deleteItem(item_, completion); });
            const bool keptUnsaved = fs::exists(file_);
            const bool saved = !save();
            exitWith(keptUnsaved && saved && !fs::exists(file_));
        },
        testing::ExitedWithCode(0), "");
}

// The blocker's primary key is known before it is saved, so a second SQLite connection can occupy
// that row and make the save fail. Once the foreign row is removed, a repeated save must carry out
// both the pending insert and the pending file deletion.
TEST_F(KZMediaLibraryFileDeletionTest, FailedSaveKeepsTheFileUntilASaveSucceeds) {
    // The steps are chained through ok, so after a failure the later ones are skipped. Here save()
    // is true when it returns an error: the first save must fail, the second must not.
    EXPECT_EXIT(
        {
            run([&](auto completion) { library_->deleteItem(item_, completion); });
            // Another writer takes the key of the next insert, so saving that insert fails.
            auto blocker = insert(itemProperties("device", "2", "Blocked"));
            const std::string key =
                std::to_string(std::static_pointer_cast<KZMediaItemCD>(blocker)->managedObject()->objectID()->primaryKey());
            sqlite3* db = nullptr;
            bool ok = sqlite3_open(library_->persistentStoreURL().path().c_str(), &db) == SQLITE_OK;
            sqlite3_busy_timeout(db, 10000);
            auto exec = [&](const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; };
            ok = ok && exec("INSERT INTO \"MediaItem\" (Z_PK) VALUES (" + key + ")");
            ok = ok && save() && fs::exists(file_);
            ok = ok && exec("DELETE FROM \"MediaItem\" WHERE Z_PK = " + key);
            sqlite3_close(db);
            ok = ok && !save() && !fs::exists(file_);
            exitWith(ok && storedTitles("device") == std::vector<std::string>{"Blocked"});
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
