/*
 * Inserts, deletes and saves media entities in the library's main-queue context and reports back
 * on the queue each call came from. onMainQueueThenCaller does the queue changes, except for
 * deletion by device, which first fetches on the fetch queue and makes its own hops. Deleting
 * items collects URLs in pendingDeletionURLs_, and a later successful save hands them on for
 * deletion. The queued blocks hold a shared pointer to the library, so it must itself be owned by
 * one and stays alive until they are done.
 */
#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaItemGroupCD.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaLibraryCDGuardedCalls.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaQuery.h"

void KZMediaLibrary::onMainQueueThenCaller(std::function<void()> work, std::function<void()> completion) {
    // Read before any hop: inside the block below, the current queue would be the main queue.
    const DispatchQueuePtr caller = DispatchQueue::currentOrMain();
    if (caller == DispatchQueue::main()) {
        work();
        // Posted even when already on the main queue, so the completion never runs before this
        // function returns, although the work is done by then.
        caller->async(std::move(completion));
        return;
    }
    DispatchQueue::main()->async([caller, work = std::move(work), completion = std::move(completion)]() mutable {
        work();
        caller->async(std::move(completion));
    });
}

void KZMediaLibrary::insertItemWithProperties(const ValueDictionary& properties, ItemCompletion completion) {
    insertItemsWithProperties({properties}, [completion = std::move(completion)](const std::vector<KZMediaItemPtr>& items,
                                                                                 const NSErrorPtr& error) {
        // The list is empty when the object could not be inserted, and the caller then gets null.
        completion(items.empty() ? nullptr : items.front(), error);
    });
}

void KZMediaLibrary::insertItemsWithProperties(const std::vector<ValueDictionary>& propertiesList,
                                               ItemsCompletion completion) {
    auto library = std::static_pointer_cast<KZMediaLibrary>(shared_from_this());
    // Filled by the work and read by the completion. The completion is posted after the work has
    // ended, so the two never touch the list at once.
    auto items = std::make_shared<std::vector<KZMediaItemPtr>>();
    onMainQueueThenCaller(
        [library, propertiesList, items] {
            for (const ValueDictionary& properties : propertiesList) {
                NSManagedObjectPtr object = library->mainQueueContext_->insertNewObjectForEntityForName("MediaItem");
                // A failed insert is skipped, so the result can be shorter than propertiesList and
                // positions need not match.
                if (!object) continue;
                auto item = KZMediaItemCD::initWithManagedObject(object);
                KZMediaLibraryCDUtils::setPropertiesOnMediaItem(properties, object, false, Value());
                items->push_back(item);
            }
        },
        [items, completion = std::move(completion)] { completion(*items, nullptr); });
}

void KZMediaLibrary::deleteItem(const KZMediaEntityPtr& item, ErrorCompletion completion) {
    // A null item becomes an empty list, so the completion still runs.
    deleteItems(item ? std::vector<KZMediaEntityPtr>{item} : std::vector<KZMediaEntityPtr>{}, std::move(completion));
}

void KZMediaLibrary::deleteItems(const std::vector<KZMediaEntityPtr>& items, ErrorCompletion completion) {
    auto library = std::static_pointer_cast<KZMediaLibrary>(shared_from_this());
    onMainQueueThenCaller(
        [library, items] {
            for (const KZMediaEntityPtr& entity : items) {
                auto item = std::dynamic_pointer_cast<KZMediaItemCD>(entity);
                if (!item) continue;
                // The URLs are collected while the item is still connected to its object.
                KZMediaLibraryCDUtils::addDeletionURLsFromItem(*item, library->pendingDeletionURLs_);
                // A copy of the pointer, taken before the disconnect, keeps the object at hand for
                // the delete.
                NSManagedObjectPtr object = item->managedObject();
                if (!object) continue;
                item->disconnectManagedObject();
                KZMediaLibraryCDUtils_DeleteObject(library->mainQueueContext_, object);
            }
        },
        [completion = std::move(completion)] { completion(nullptr); });
}

void KZMediaLibrary::deleteGroup(const KZMediaEntityPtr& group, ErrorCompletion completion) {
    deleteGroups(group ? std::vector<KZMediaEntityPtr>{group} : std::vector<KZMediaEntityPtr>{}, std::move(completion));
}

void KZMediaLibrary::deleteGroups(const std::vector<KZMediaEntityPtr>& groups, ErrorCompletion completion) {
    auto library = std::static_pointer_cast<KZMediaLibrary>(shared_from_this());
    onMainQueueThenCaller(
        [library, groups] {
            for (const KZMediaEntityPtr& entity : groups) {
                auto group = std::dynamic_pointer_cast<KZMediaItemGroupCD>(entity);
                // Entities that are not stored groups, and groups without an object, are passed
                // over without an error.
                if (!group || !group->mediaGroup()) continue;
                NSManagedObjectPtr object = group->mediaGroup();
                group->disconnectManagedObject();
                KZMediaLibraryCDUtils_DeleteObject(library->mainQueueContext_, object);
            }
        },
        [completion = std::move(completion)] { completion(nullptr); });
}

void KZMediaLibrary::deleteAllItemsAndGroupsWithDeviceId(const std::string& deviceId, ErrorCompletion completion) {
    auto library = std::static_pointer_cast<KZMediaLibrary>(shared_from_this());
    const DispatchQueuePtr caller = DispatchQueue::currentOrMain();
    fetchQueue_->async([library, deviceId, caller, completion = std::move(completion)]() mutable {
        // Refers to the completion by reference, so it may be called only before the completion is
        // moved into the main-queue block below.
        auto fail = [&](const NSErrorPtr& error) { caller->async([completion, error] { completion(error); }); };
        NSErrorPtr error;
        auto groups = KZMediaLibraryCDUtils_ExecuteFetchRequest(
            library->fetchQueueContext_,
            KZMediaLibraryCDUtils::fetchRequestFromQuery(*KZMediaQuery::queryForAllGroupsFromDevice(deviceId)), &error);
        // No result means the fetch failed and nothing is deleted. An empty list is a valid result
        // and goes on.
        if (!groups) return fail(error);
        auto items = KZMediaLibraryCDUtils_ExecuteFetchRequest(
            library->fetchQueueContext_,
            KZMediaLibraryCDUtils::fetchRequestFromQuery(*KZMediaQuery::queryForAllItemsFromDevice(deviceId, "")), &error);
        if (!items) return fail(error);
        // Object ids cross the queues instead of the objects, because a managed object belongs to
        // the context that fetched it.
        DispatchQueue::main()->async([library, caller, completion = std::move(completion),
                                      groupIds = KZMediaLibraryCDUtils::objectIDsFromManagedObjects(*groups),
                                      itemIds = KZMediaLibraryCDUtils::objectIDsFromManagedObjects(*items)] {
            const NSManagedObjectContextPtr& context = library->mainQueueContext_;
            for (const auto& ids : {groupIds, itemIds}) {
                for (const NSManagedObjectPtr& object : KZMediaLibraryCDUtils::managedObjectsFromObjectIDs(ids, context, false)) {
                    KZMediaLibraryCDUtils_DeleteObject(context, object);
                }
            }
            // This block was already posted, so a caller on the main queue can be answered
            // directly without another hop.
            if (caller == DispatchQueue::main()) {
                completion(nullptr);
            } else {
                caller->async([completion] { completion(nullptr); });
            }
        });
    });
}

void KZMediaLibrary::saveWithCompletion(ErrorCompletion completion) {
    auto library = std::static_pointer_cast<KZMediaLibrary>(shared_from_this());
    auto error = std::make_shared<NSErrorPtr>();
    onMainQueueThenCaller(
        [library, error] {
            // After a failed save the pending URLs stay in the list for the next attempt, so no
            // file is given up while its row may still be stored.
            if (!KZMediaLibraryCDUtils_Save(library->mainQueueContext_, error.get())) return;
            std::vector<NSURL> urls;
            // Empties the shared list before the URLs are handled, so a later save does not
            // process them again.
            urls.swap(library->pendingDeletionURLs_);
            KZMediaLibraryCDUtils::handleDeletionOfURLs(urls);
        },
        [error, completion = std::move(completion)] { completion(*error); });
}
