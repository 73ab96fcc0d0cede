/*
 * Checks the media library against a real SQLite store in a temporary home folder. One fixture
 * leaves the creation of the library to the tests, which cover paths, queues, dates, failures and
 * migration; a second derives from it and opens a library with three saved items for the query
 * tests. Asynchronous answers are recorded in a shared Answer, while the test turns the main run
 * loop until the completion has run. The test body holds the main thread, so nothing posted to the
 * main queue runs until it waits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>

#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "platform/coredata/ns_fetch_request.h"
#include "platform/coredata/ns_predicate.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_thread.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/temporary_home.h"

namespace {

namespace fs = std::filesystem;

class KZMediaLibraryStoreTest : public testing::Test {
protected:
    // Has to come before any library is made: creation is refused on a thread that does not count
    // as the main one.
    void SetUp() override { DispatchQueue::markMainThread(); }
    // gtest runs this after a fatal assertion too, so a bundle path changed by a test does not
    // carry over to the next.
    void TearDown() override { NSBundle::setMainBundlePath(bundlePath_); }

    std::string storeFolder() const {
        return home_.path() + "/Library/Application Support/com.tessolan.mirovo";
    }

    // A home of the test's own: a library released late by a worker queue must not touch the next test's store.
    TemporaryHome home_{std::string("media-library-") + testing::UnitTest::GetInstance()->current_test_info()->name()};
    // Read while the fixture is constructed, which gtest does anew for each test, so it is the
    // path from before the body changes it.
    const std::string bundlePath_ = NSBundle::mainBundle().bundlePath();
};

// Leaves the item unsaved: the caller must save the context before a fetch through another context
// can find it. No global persistent id is set.
void insertStoreItem(const NSManagedObjectContextPtr& context, const std::string& deviceId,
                     const std::string& persistentId, const std::string& title) {
    auto item = context->insertNewObjectForEntityForName("MediaItem");
    item->setValue(Value(deviceId), "deviceId");
    item->setValue(Value(persistentId), "persistentId");
    item->setValue(Value(title), "title");
}

std::vector<std::string> titlesOf(const std::vector<KZMediaEntityPtr>& entities) {
    std::vector<std::string> titles;
    for (const auto& entity : entities) {
        auto item = std::dynamic_pointer_cast<KZMediaItem>(entity);
        // An entity that is no item, or has no title, gives an empty string, so the list keeps its
        // length and order and the comparison fails visibly.
        titles.push_back(item && item->title() ? *item->title() : "");
    }
    return titles;
}

TEST_F(KZMediaLibraryStoreTest, OpensTheStoreUnderTheAppHomeWithThreeContextsOnTheirQueues) {
    NSErrorPtr error;
    auto library = KZMediaLibrary::initWithError(&error);
    ASSERT_TRUE(library);
    EXPECT_FALSE(error);
    EXPECT_EQ(library->persistentStoreURL().path(), storeFolder() + "/KZMediaLibrary.sqlite");
    EXPECT_TRUE(fs::exists(storeFolder() + "/KZMediaLibrary.sqlite"));
    EXPECT_EQ(library->fetchQueue()->label(), KZDispatchQueueNameWithSuffix("KZMediaLibraryFetchQueue"));
    EXPECT_EQ(library->importQueue()->label(), KZDispatchQueueNameWithSuffix("KZMediaLibraryImportQueue"));
    for (const auto& queue : {library->fetchQueue(), library->importQueue()}) {
        EXPECT_EQ(queue->target(), DispatchQueue::global(DispatchQueue::Priority::Default));
    }
    EXPECT_EQ(library->mainQueueContext()->queue(), DispatchQueue::main());
    EXPECT_EQ(library->fetchQueueContext()->queue(), library->fetchQueue());
    EXPECT_EQ(library->importQueueContext()->queue(), library->importQueue());
    // The shared coordinator is what lets one context fetch what another has saved.
    for (const auto& context : {library->mainQueueContext(), library->fetchQueueContext(), library->importQueueContext()}) {
        EXPECT_EQ(context->persistentStoreCoordinator(), library->persistentStoreCoordinator());
    }
    EXPECT_FALSE(library->itemsMustBeGrouped());
    EXPECT_FALSE(library->itemsCanBeInMultipleGroups());
}

TEST_F(KZMediaLibraryStoreTest, StoreFileNames) {
    EXPECT_EQ(KZMediaLibrary::storeDirectoryURL().path(), storeFolder());
    EXPECT_EQ(KZMediaLibrary::persistentStoreURL(false).path(), storeFolder() + "/KZMediaLibrary.sqlite");
    const fs::path dated = KZMediaLibrary::persistentStoreURL(true).path();
    EXPECT_EQ(dated.parent_path().string(), storeFolder());
    // regex_match demands the whole name: eight digits, then three groups of two, with nothing
    // else before the extension. The prefix here lacks the KZ of the undated name.
    EXPECT_TRUE(std::regex_match(dated.filename().string(), std::regex(R"(MediaLibrary_\d{8}_\d{2}_\d{2}_\d{2}\.sqlite)")))
        << dated;
}

TEST_F(KZMediaLibraryStoreTest, LastModifiedDateIsTheFirstRunThenTheStoredDate) {
    // The clock is read before and after the creation, which bounds the first-run date without
    // knowing it exactly.
    const double before = NSDate::date().timeIntervalSince1970();
    auto library = KZMediaLibrary::init();
    ASSERT_TRUE(library);
    const double firstRun = library->lastModifiedDate().timeIntervalSince1970();
    EXPECT_GE(firstRun, before);
    EXPECT_LE(firstRun, NSDate::date().timeIntervalSince1970());

    library->updateLastModifiedDate();
    const double updated = library->lastModifiedDate().timeIntervalSince1970();
    // Equality is allowed, since two close readings of the clock may give the same time.
    EXPECT_GE(updated, firstRun);
    library.reset();

    // The update was flushed to disk: defaults read again from the file hold it (to the second).
    NSUserDefaults::resetStandardUserDefaults();
    const Value stored = NSUserDefaults::standardUserDefaults()->objectForKey(KZMediaLibraryLastModifiedDateKey);
    ASSERT_TRUE(stored.isDate());
    EXPECT_NEAR(stored.asDate()->timeIntervalSince1970(), updated, 1.0);

    // A restart takes the stored date, not the start time.
    NSUserDefaults::standardUserDefaults()->setObject(Value(NSDate::dateWithTimeIntervalSince1970(1000)),
                                                      KZMediaLibraryLastModifiedDateKey);
    library = KZMediaLibrary::init();
    ASSERT_TRUE(library);
    // A whole number of seconds compares exactly, and 1000 lies so far back that the start time
    // cannot be mistaken for it.
    EXPECT_EQ(library->lastModifiedDate().timeIntervalSince1970(), 1000);
}

TEST_F(KZMediaLibraryStoreTest, CreationFailsWithTheLibraryError) {
    // Each case spoils one thing the creation needs, in a fresh home and before the library is
    // asked for.
    struct Case {
        const char* name;
        std::function<void(const std::string& home)> breakIt;
    };
    const Case cases[] = {
        {"missing model",
         [](const std::string& home) {
             fs::create_directories(home + "/empty-bundle");
             // The folder exists but holds no model resource, so the lookup in the bundle finds
             // nothing.
             NSBundle::setMainBundlePath(home + "/empty-bundle");
         }},
        {"folder not creatable",
         [](const std::string& home) {
             fs::create_directories(home + "/Library");
             // A regular file takes the name of a parent folder, so the store's folder cannot be
             // created beneath it.
             std::ofstream(home + "/Library/Application Support") << "a file where the folder belongs";
         }},
        {"store not openable",
         [](const std::string& home) {
             // A directory takes the name of the database file, which SQLite cannot open as a
             // database.
             fs::create_directories(home + "/Library/Application Support/com.tessolan.mirovo/KZMediaLibrary.sqlite");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home(std::string("media-library-failure-") + c.name);
        c.breakIt(home.path());
        NSErrorPtr error;
        EXPECT_FALSE(KZMediaLibrary::initWithError(&error));
        ASSERT_TRUE(error);
        // All three causes end in the same domain, code and description, so a caller cannot tell
        // them apart by these.
        EXPECT_EQ(error->domain(), "MirovoMediaLibraryErrors");
        EXPECT_EQ(error->code(), -1);
        EXPECT_EQ(error->localizedDescription(), "Failed to setup Core Data stack.");
        // The error pointer is optional: with null, the same failure is still reported by the null
        // result.
        EXPECT_FALSE(KZMediaLibrary::initWithError(nullptr));
        // Restored in each turn, not just in TearDown: otherwise the later cases would fail for
        // the missing model instead of their own cause.
        NSBundle::setMainBundlePath(bundlePath_);
    }
}

TEST_F(KZMediaLibraryStoreTest, CreationOffTheMainThreadIsRefused) {
    std::string reason;
    bool created = false;
    // The worker writes the two plain variables before it sets this flag, and the test reads them
    // after seeing it set, so the atomic orders the accesses.
    std::atomic<bool> done = false;
    DispatchQueue::create("media-library-worker")->async([&] {
        try {
            created = KZMediaLibrary::init() != nullptr;
        } catch (const std::logic_error& refusal) {
            reason = refusal.what();
        }
        done = true;
    });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return done.load(); }));
    EXPECT_FALSE(created);
    EXPECT_EQ(reason, "Media library must be initialized on the main thread");
    // The refusal comes before anything is written to disk.
    EXPECT_FALSE(fs::exists(storeFolder()));
}

TEST_F(KZMediaLibraryStoreTest, StoreOfAnOlderModelVersionIsMigrated) {
    NSErrorPtr error;
    auto current = NSManagedObjectModel::modelWithContentsOfFile(
        NSBundle::mainBundle().pathForResource("KZMediaLibraryModel", "momd"), &error);
    ASSERT_TRUE(current);
    // The older version lacks the share participants' "email" attribute.
    Value description = current->modelDescription();
    description.asDictionary()->operator[]("Version") = Value("KZMediaLibraryModel 0");
    for (Value& entity : *(*description.asDictionary())["Entities"].asArray()) {
        if (entity["Name"].stringValue() != "MediaShareParticipant") continue;
        ValueArray& attributes = *(*entity.asDictionary())["Attributes"].asArray();
        // Just this entity is changed; the description of MediaItem stays as it is, so the item
        // saved below must come through with its title.
        std::erase_if(attributes, [](const Value& attribute) { return attribute["Name"].stringValue() == "email"; });
    }
    auto older = NSManagedObjectModel::modelWithDescription(description, &error);
    ASSERT_TRUE(older) << (error ? error->localizedDescription() : "");
    {
        // A stack built by hand from the older model writes the file the library opens later. The
        // block ends the test's hold on coordinator and context before that.
        auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(older);
        // No library has run in this home yet, so the folder has to be made here.
        fs::create_directories(storeFolder());
        ASSERT_TRUE(coordinator->addPersistentStoreWithType(NSSQLiteStoreType, "",
                                                            KZMediaLibrary::persistentStoreURL(false), {}, &error));
        auto context = NSManagedObjectContext::initWithConcurrencyType(NSMainQueueConcurrencyType);
        context->setPersistentStoreCoordinator(coordinator);
        insertStoreItem(context, "device", "1", "kept through the migration");
        ASSERT_TRUE(context->save(&error));
    }

    auto library = KZMediaLibrary::initWithError(&error);
    ASSERT_TRUE(library) << (error ? error->localizedDescription() : "");
    auto results = library->executeQuery(*KZMediaQuery::queryForAllItemsFromDevice("device", ""), &error);
    ASSERT_TRUE(results);
    EXPECT_EQ(titlesOf(*results), std::vector<std::string>{"kept through the migration"});
    auto participant = library->mainQueueContext()->insertNewObjectForEntityForName("MediaShareParticipant");
    ASSERT_TRUE(participant);
    // The attribute the older model lacked can be set, so the library works with the current model
    // and not the one the store was written with.
    EXPECT_TRUE(participant->setValue(Value("new@example.org"), "email", &error));
}

class KZMediaLibraryQueryTest : public KZMediaLibraryStoreTest {
protected:
    void SetUp() override {
        // Marks the main thread, which the creation on the next line depends on.
        KZMediaLibraryStoreTest::SetUp();
        library_ = KZMediaLibrary::init();
        ASSERT_TRUE(library_);
        insertStoreItem(library_->mainQueueContext(), "device", "1", "Alpha");
        insertStoreItem(library_->mainQueueContext(), "device", "2", "Beta");
        insertStoreItem(library_->mainQueueContext(), "other", "3", "Gamma");
        // Saved, so that the fetch queue's context finds the rows in the store.
        ASSERT_TRUE(library_->mainQueueContext()->save());
    }

    // What a completion was given. Results without a value mean a failed query, while an empty
    // list is a valid answer.
    struct Answer {
        bool called = false;
        bool onMainQueue = false;
        std::optional<std::vector<KZMediaEntityPtr>> results;
        NSErrorPtr error;
    };
    KZMediaLibrary::QueryCompletion recordInto(std::shared_ptr<Answer> answer) {
        // The completion shares ownership of the answer, so one that arrives after the test has
        // given up still writes to live memory.
        return [answer](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr& error) {
            answer->called = true;
            answer->onMainQueue = DispatchQueue::main()->isCurrent() && NSThread::isMainThread();
            answer->results = results;
            answer->error = error;
        };
    }
    // A plain bool is enough, since the completion runs on this same thread while the run loop
    // turns. The fatal assertion leaves this helper only, not the calling test.
    void await(const std::shared_ptr<Answer>& answer) {
        ASSERT_TRUE(runMainRunLoopUntil([&] { return answer->called; }));
    }

    std::shared_ptr<KZMediaLibrary> library_;
};

TEST_F(KZMediaLibraryQueryTest, ResultsArriveOnTheMainQueueWhateverTheCallersQueue) {
    struct Case {
        const char* deviceId;
        std::vector<std::string> titles;
    };
    // An unknown device gives an empty list and no error, not a missing result. For "device" the
    // sort by title puts Alpha before Beta, and Gamma stays out.
    const Case cases[] = {{"device", {"Alpha", "Beta"}}, {"other", {"Gamma"}}, {"nobody", {}}};
    auto worker = DispatchQueue::create("media-library-caller");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceId);
        auto answer = std::make_shared<Answer>();
        auto query = KZMediaQuery::queryForAllItemsFromDevice(c.deviceId, KZMediaItemPropertyTitle);
        // The query is started from a worker queue; query and answer are captured by value, as
        // they are locals of this turn of the loop.
        worker->async([&, query, answer] { library_->executeQuery(query, recordInto(answer)); });
        await(answer);
        EXPECT_TRUE(answer->onMainQueue);
        EXPECT_FALSE(answer->error);
        ASSERT_TRUE(answer->results);
        EXPECT_EQ(titlesOf(*answer->results), c.titles);
        for (const auto& entity : *answer->results) {
            // Checked apart from the titles, because titlesOf turns an entity of another type into
            // an empty string.
            auto item = std::dynamic_pointer_cast<KZMediaItem>(entity);
            ASSERT_TRUE(item);
        }
    }
}

TEST_F(KZMediaLibraryQueryTest, FinishingOffTheFetchQueueAnswersWithTheQueueError) {
    auto answer = std::make_shared<Answer>();
    // Called straight from the test, hence on the main queue, with an empty row list that would
    // otherwise be a successful answer.
    library_->finishFetchQueueQuery(KZMediaQuery::queryForAllItemsFromDevice("device", ""), std::vector<NSManagedObjectPtr>{},
                                    nullptr, recordInto(answer));
    // The error is posted too, not passed back within the call, so the completion cannot have run
    // yet.
    EXPECT_FALSE(answer->called);
    await(answer);
    EXPECT_TRUE(answer->onMainQueue);
    EXPECT_FALSE(answer->results);
    ASSERT_TRUE(answer->error);
    EXPECT_EQ(answer->error->domain(), "MirovoMediaLibraryErrors");
    EXPECT_EQ(answer->error->code(), -1);
    EXPECT_EQ(answer->error->localizedDescription(), "Called on unexpected dispatch queue");
}

TEST_F(KZMediaLibraryQueryTest, FetchFailureGivesNoResultsAndTheStoreError) {
    auto answer = std::make_shared<Answer>();
    auto fetchError = NSError::errorWithDomain("store", 6);
    // Run on the fetch queue, so the queue check passes and the fetch error itself decides the
    // answer.
    library_->fetchQueue()->async([&, answer, fetchError] {
        library_->finishFetchQueueQuery(KZMediaQuery::queryForAllItemsFromDevice("device", ""), std::nullopt, fetchError,
                                        recordInto(answer));
    });
    await(answer);
    EXPECT_TRUE(answer->onMainQueue);
    EXPECT_FALSE(answer->results);
    // The error of the fetch arrives as it was given, not replaced by one of the library's domain.
    EXPECT_EQ(answer->error, fetchError);
}

// The fetch queue hands its rows to the main queue with the ids; a save by another context in between
// makes them stale, and the results show the saved values, plain and auto-virtualised alike.
TEST_F(KZMediaLibraryQueryTest, ResultsShowWhatAnotherContextSavedAfterTheFetch) {
    auto main = library_->mainQueueContext();
    NSFetchRequest request("MediaItem");
    request.setPredicate(NSPredicate::predicateWithFormat("persistentId == %@", {"1"}));
    auto first = main->executeFetchRequest(request);
    ASSERT_EQ(first.size(), 1u);
    // Without a global persistent id in its results, the auto-virtualised query takes the plain
    // delivery. With this one it goes on to look for copies and merge.
    first.front()->setValue(Value("global-1"), "globalPersistentId");
    ASSERT_TRUE(main->save());
    // Ends the test's own hold on the object, so the reset in the loop leaves none in use.
    first.clear();
    for (const bool virtualised : {false, true}) {
        SCOPED_TRACE(virtualised ? "auto-virtualised" : "plain");
        // The title differs per turn: in the second, a stale answer would show the text ending in
        // 1 and not pass for the new one.
        const std::string saved = std::string("Saved after the fetch ") + (virtualised ? "2" : "1");
        // Nothing of the main context is left to answer from: the results are bound anew.
        main->reset();
        // Read in the completion: the merge of the save, queued behind it, refreshes the objects later.
        auto answer = std::make_shared<Answer>();
        std::vector<std::string> titles;
        auto completion = [&, record = recordInto(answer)](const std::optional<std::vector<KZMediaEntityPtr>>& results,
                                                           const NSErrorPtr& error) {
            if (results) titles = titlesOf(*results);
            record(results, error);
        };
        // Sorted by id, so the changed title cannot move the item. By title, the second turn would
        // put Beta before the saved text; by id, item 1 comes first in both.
        auto query = KZMediaQuery::queryForAllItemsFromDevice("device", KZMediaItemPropertyPersistentID);
        if (virtualised) library_->executeQuery(query, true, std::nullopt, completion);
        else library_->executeQuery(query, completion);
        // The fetch has run and its results wait for the main queue; now another context saves.
        library_->fetchQueue()->sync([] {});
        auto import = library_->importQueueContext();
        // The import context is used on its own queue, and sync holds the main thread until the
        // save is done, so the save falls before the delivery.
        library_->importQueue()->sync([&] {
            auto items = import->executeFetchRequest(request);
            ASSERT_EQ(items.size(), 1u);
            items.front()->setValue(Value(saved), "title");
            ASSERT_TRUE(import->save());
        });
        EXPECT_FALSE(answer->called);
        await(answer);
        ASSERT_TRUE(answer->results);
        EXPECT_EQ(titles, (std::vector<std::string>{saved, "Beta"}));
    }
}

TEST_F(KZMediaLibraryQueryTest, ImmediateQueryOnTheMainThread) {
    // Starts with an old error in place, to show that a successful query clears it.
    NSErrorPtr error = NSError::errorWithDomain("stale", 1);
    auto results = library_->executeQuery(*KZMediaQuery::queryForAllItemsFromDevice("device", KZMediaItemPropertyTitle), &error);
    EXPECT_FALSE(error);
    ASSERT_TRUE(results);
    EXPECT_EQ(titlesOf(*results), (std::vector<std::string>{"Alpha", "Beta"}));
}

}  // namespace
