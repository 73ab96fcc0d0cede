/*
 * Supplies a small library model, an empty store file, a coordinator and a private-queue context
 * for tests. The usual path is libraryModel(), freshStorePath(), openStore() and privateContext(),
 * after which work on objects runs through on(). The helpers report failure by a null result or a
 * recorded test failure, so the calling test decides whether to stop.
 */
#pragma once

// Small models and store helpers shared by the tests of this folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/coredata/ns_managed_object_context.h"
#include "tests/support/process_temporary_paths.h"

namespace coredata_test {

// Item 1-n Entry n-1 Group, Group 1-n Group (parent/children); Item's entries cascade, Group's
// entries cascade, the rest nullify.
inline std::vector<NSEntityDescription> libraryEntities(bool withNote = false) {
    std::vector<NSAttributeDescription> item{{"title", NSAttributeType::String},
                                             {"normalizedTitle", NSAttributeType::String},
                                             {"size", NSAttributeType::Integer64},
                                             {"flags", NSAttributeType::Integer64},
                                             {"rating", NSAttributeType::Double},
                                             {"favourite", NSAttributeType::Boolean},
                                             {"played", NSAttributeType::Date},
                                             {"added", NSAttributeType::Date, true}};
    // The two forms of the model differ in this one attribute; libraryModel() uses the form
    // without it.
    if (withNote) item.push_back({"note", NSAttributeType::String});
    // Each relationship names its inverse on the other entity, as Item's "entries" names "item"
    // and Entry's "item" names "entries". Renaming one end therefore means changing the other too.
    return {
        NSEntityDescription("Item", item,
                            {{"entries", "Entry", "item", true, NSDeleteRule::Cascade}}),
        NSEntityDescription("Group", {{"name", NSAttributeType::String}},
                            {{"entries", "Entry", "group", true, NSDeleteRule::Cascade},
                             {"parent", "Group", "children", false, NSDeleteRule::Nullify},
                             {"children", "Group", "parent", true, NSDeleteRule::Nullify}}),
        NSEntityDescription("Entry", {{"index", NSAttributeType::Integer64}},
                            {{"item", "Item", "entries", false, NSDeleteRule::Nullify},
                             {"group", "Group", "entries", false, NSDeleteRule::Nullify}}),
    };
}

// EXPECT is used because ASSERT needs a function returning void. A failure is recorded and the
// null model still goes back to the caller.
inline NSManagedObjectModelPtr libraryModel() {
    NSErrorPtr error;
    auto model = NSManagedObjectModel::modelWithEntities("1", libraryEntities(), &error);
    EXPECT_TRUE(model) << (error ? error->localizedDescription() : "");
    return model;
}

// The same name gives the same path within a process, and each call deletes what is there. Call it
// once before the first open and keep the path for reopening the store.
inline std::string freshStorePath(const std::string& name) {
    // One folder per process, so test runs side by side never share a store.
    const std::string path = (processTemporaryFolder("coredata-tests") / (name + ".sqlite")).string();
    // SQLite keeps its write-ahead log and shared memory beside the database under these suffixes,
    // and a log left behind must not meet a new database. Removing a file that does not exist is
    // no error.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    return path;
}

// With both options on, a store written under an earlier model is migrated on opening through an
// inferred mapping.
inline ValueDictionary migratingOptions() {
    return {{NSMigratePersistentStoresAutomaticallyOption, true}, {NSInferMappingModelAutomaticallyOption, true}};
}

// Returns null when the store cannot be added. Options given by the caller replace the migrating
// ones as a whole, so a test that passes its own has to repeat those it still wants.
inline NSPersistentStoreCoordinatorPtr openStore(const NSManagedObjectModelPtr& model, const std::string& path,
                                                 NSErrorPtr* error = nullptr, ValueDictionary options = migratingOptions()) {
    auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(model);
    auto store = coordinator->addPersistentStoreWithType(NSSQLiteStoreType, "", NSURL::fileURLWithPath(path), options, error);
    return store ? coordinator : nullptr;
}

inline NSManagedObjectContextPtr privateContext(const NSPersistentStoreCoordinatorPtr& coordinator,
                                                const std::string& label = "test.context") {
    auto context = NSManagedObjectContext::initWithConcurrencyType(NSPrivateQueueConcurrencyType,
                                                                   DispatchQueue::create(label));
    // The coordinator is set on the context's own queue, as a private-queue context requires. The
    // call waits, so the context is ready on return and the captured references stay valid.
    context->performBlockAndWait([&] { context->setPersistentStoreCoordinator(coordinator); });
    return context;
}

// Runs the block on the context's queue and returns its result.
template <class Block>
auto on(const NSManagedObjectContextPtr& context, Block block) {
    using Result = decltype(block());
    if constexpr (std::is_void_v<Result>) {
        context->performBlockAndWait(block);
    } else {
        // The result is made first and assigned on the queue, so the block's type must be default
        // constructible and assignable. A void block cannot be held this way and takes the branch
        // above.
        Result result{};
        context->performBlockAndWait([&] { result = block(); });
        return result;
    }
}

// Reads the objects on the calling thread, so call it inside on() for objects of a private
// context. The order of the objects is kept, which lets a test check sorting.
inline std::vector<std::string> titles(const std::vector<NSManagedObjectPtr>& objects, const std::string& key = "title") {
    std::vector<std::string> result;
    for (const auto& o : objects) result.push_back(o->valueForKey(key).stringValue());
    return result;
}

}  // namespace coredata_test
