#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "platform/coredata/ns_managed_object_context.h"
#include "platform/coredata/ns_managed_object_model.h"
#include "platform/coredata/ns_persistent_store_coordinator.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "tests/support/process_temporary_paths.h"

// A fresh store of the media model under the test's temporary folder, and contexts on queues of their own.
namespace store_objects_test {

inline NSPersistentStoreCoordinatorPtr openFreshMediaStore(const std::string& name) {
    NSErrorPtr error;
    auto model = NSManagedObjectModel::modelWithContentsOfFile(
        NSBundle::mainBundle().pathForResource("KZMediaLibraryModel", "momd"), &error);
    EXPECT_TRUE(model);
    if (!model) return nullptr;
    // One folder per process, so test runs side by side never share a store.
    const std::string path = (processTemporaryFolder("store-objects-tests") / (name + ".sqlite")).string();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(model);
    ValueDictionary options{{NSMigratePersistentStoresAutomaticallyOption, true},
                            {NSInferMappingModelAutomaticallyOption, true}};
    EXPECT_TRUE(
        coordinator->addPersistentStoreWithType(NSSQLiteStoreType, "", NSURL::fileURLWithPath(path), options, &error));
    return coordinator;
}

inline NSManagedObjectContextPtr contextOnOwnQueue(const NSPersistentStoreCoordinatorPtr& coordinator,
                                                   const std::string& label) {
    auto context =
        NSManagedObjectContext::initWithConcurrencyType(NSPrivateQueueConcurrencyType, DispatchQueue::create(label));
    context->performBlockAndWait([&] { context->setPersistentStoreCoordinator(coordinator); });
    return context;
}

// Runs the block on the context's queue and waits for it.
inline void on(const NSManagedObjectContextPtr& context, const std::function<void()>& block) {
    context->performBlockAndWait(block);
}

}  // namespace store_objects_test
