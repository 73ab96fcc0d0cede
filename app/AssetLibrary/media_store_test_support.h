/*
 * Opens an SQLite store of the media model under a given name and gives out contexts that each
 * work on a queue of their own. A test opens the store first, then attaches as many contexts to
 * its coordinator as it needs. setText and namesOf touch managed objects directly and do not
 * change queues, so they must be called inside a block run on the context of those objects.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "platform/coredata/ns_managed_object_context.h"
#include "platform/coredata/ns_managed_object_model.h"
#include "platform/coredata/ns_persistent_store_coordinator.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "tests/support/process_temporary_paths.h"

namespace media_store_test {

using Names = std::set<std::string>;

// A model that fails to load is recorded as a test failure with the error's text, but the call
// still returns.
inline NSManagedObjectModelPtr mediaModel() {
    NSErrorPtr error;
    auto model = NSManagedObjectModel::modelWithContentsOfFile(
        NSBundle::mainBundle().pathForResource("KZMediaLibraryModel", "momd"), &error);
    EXPECT_TRUE(model) << (error ? error->localizedDescription() : "");
    return model;
}

inline NSPersistentStoreCoordinatorPtr openMediaStore(const std::string& name) {
    // One folder per process, so test runs side by side never share a store.
    const std::string path = (processTemporaryFolder("media-store-tests") / (name + ".sqlite")).string();
    // SQLite may keep a write-ahead log and its index beside the database, so all three go; a log
    // left behind would belong to the earlier store of that name. Removing a file that does not
    // exist is no error.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    auto coordinator = NSPersistentStoreCoordinator::initWithManagedObjectModel(mediaModel());
    NSErrorPtr error;
    ValueDictionary options{{NSMigratePersistentStoresAutomaticallyOption, true},
                            {NSInferMappingModelAutomaticallyOption, true}};
    EXPECT_TRUE(coordinator->addPersistentStoreWithType(NSSQLiteStoreType, "", NSURL::fileURLWithPath(path), options, &error))
        << (error ? error->localizedDescription() : "");
    return coordinator;
}

inline NSManagedObjectContextPtr privateContext(const NSPersistentStoreCoordinatorPtr& coordinator,
                                                const std::string& label) {
    auto context = NSManagedObjectContext::initWithConcurrencyType(NSPrivateQueueConcurrencyType, DispatchQueue::create(label));
    // Waits, so the coordinator is attached before the caller gets the context and the captured
    // references outlive the block.
    context->performBlockAndWait([&] { context->setPersistentStoreCoordinator(coordinator); });
    return context;
}

// Sets a text attribute and, where it has one, its folded twin.
inline void setText(const NSManagedObjectPtr& object, const std::string& entity, const std::string& attribute,
                    const Value& text) {
    object->setValue(text, attribute);
    // An empty name means the attribute has no folded twin, and the plain value is all there is to
    // set.
    const std::string twin = KZMediaLibraryCDUtils::normalizedAtttributeNameForAttributeName(attribute, entity);
    if (twin.empty()) return;
    std::optional<std::string> folded;
    if (text.isString()) folded = KZMediaLibraryCDUtils::normalizedStringForPrefixSearch(*text.asString());
    // A value that is not text clears the twin, so no folded form of an earlier text stays behind.
    object->setValue(folded ? Value(*folded) : Value(), twin);
}

// The values of one attribute over the fetched objects.
inline Names namesOf(const std::vector<NSManagedObjectPtr>& objects, const std::string& attribute) {
    // A set drops order and repeats: objects named Beta, Alpha and Beta give Alpha and Beta.
    // Compare sizes separately where duplicates matter.
    Names names;
    for (const auto& object : objects) names.insert(object->valueForKey(attribute).stringValue());
    return names;
}

}  // namespace media_store_test
