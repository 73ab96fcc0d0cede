/*
 * Runs media queries in two ways: asynchronously through the fetch queue, or directly on the main
 * queue's context. The asynchronous path fetches ids and rows, prepares the main context's objects
 * on the fetch queue, and crosses to the main queue only to bind them and call the completion. Its
 * failures reach the completion on the main queue too, with no results and the error. A result
 * already fetched as objects joins the same path once it is reduced to ids and rows.
 */
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaLibraryCDAttributeNames.h"
#include "app/AssetLibrary/KZMediaLibraryCDGuardedCalls.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaQuery.h"

void KZMediaLibrary::executeQuery(const std::shared_ptr<KZMediaQuery>& query, QueryCompletion completion) {
    auto library = std::static_pointer_cast<KZMediaLibrary>(shared_from_this());
    // The block holds the library strongly, so it outlives the queued work. It is mutable because
    // the completion is moved onwards; in a const block the move would silently become a copy.
    fetchQueue_->async([library, query, completion = std::move(completion)]() mutable {
        NSErrorPtr error;
        // Only ids and rows: the fetch queue's context need not hold objects of results it never reads.
        std::optional<NSCachedRows> rows = KZMediaLibraryCDUtils_ExecuteFetchRequestForCachedRows(
            library->fetchQueueContext_, query ? KZMediaLibraryCDUtils::fetchRequestFromQuery(*query) : nullptr, &error);
        // Only a failed fetch ends here. A fetch that matches nothing still has a value and goes
        // on, so the completion gets an empty list and no error.
        if (!rows) {
            DispatchQueue::main()->async([completion = std::move(completion), error] { completion(std::nullopt, error); });
            return;
        }
        library->deliverFetchQueueRows(query, std::move(*rows), std::move(completion));
    });
}

void KZMediaLibrary::finishFetchQueueQuery(const std::shared_ptr<KZMediaQuery>& query,
                                           const std::optional<std::vector<NSManagedObjectPtr>>& results,
                                           const NSErrorPtr& fetchError, QueryCompletion completion) {
    // The fetch context belongs to the fetch queue, so a call from elsewhere is refused before the
    // objects are touched. The error is posted to the main queue rather than delivered inside this
    // call, as with the other outcomes.
    if (!fetchQueue_ || !fetchQueue_->isCurrent()) {
        NSErrorPtr error = NSError::errorWithDomain(
            KZMediaLibraryErrorDomain, -1, {{NSLocalizedDescriptionKey, Value("Called on unexpected dispatch queue")}});
        DispatchQueue::main()->async([completion = std::move(completion), error] { completion(std::nullopt, error); });
        return;
    }
    // The caller's own error is passed on unchanged, so when results came but the query is null it
    // may be null as well.
    if (!results || !query) {
        DispatchQueue::main()->async(
            [completion = std::move(completion), fetchError] { completion(std::nullopt, fetchError); });
        return;
    }
    // Managed objects are tied to the context that fetched them; their ids are what can cross to
    // the main queue's context.
    std::vector<NSManagedObjectIDPtr> ids = KZMediaLibraryCDUtils::objectIDsFromManagedObjects(*results);
    const NSPersistentStoreCoordinatorPtr coordinator =
        fetchQueueContext_ ? fetchQueueContext_->persistentStoreCoordinator() : nullptr;
    // Without a coordinator there are no cached rows to ask for, and the ids travel alone.
    NSCachedRows cached;
    if (coordinator) cached = coordinator->cachedRows(std::move(ids));
    else cached.ids = std::move(ids);
    deliverFetchQueueRows(query, std::move(cached), std::move(completion));
}

// Both callers are on the fetch queue when they get here. Preparation happens in this call, before
// the main queue's block is posted, so that block finds the objects ready.
void KZMediaLibrary::deliverFetchQueueRows(const std::shared_ptr<KZMediaQuery>& query, NSCachedRows cached,
                                           QueryCompletion completion) {
    auto library = std::static_pointer_cast<KZMediaLibrary>(shared_from_this());
    // The ids cross with the rows the fetch just cached and the main context's objects and items made
    // for them, so the main queue only registers and binds them.
    NSManagedObjectContext::prepareObjects(cached, mainQueueContext_);
    // Stays empty for queries of another type, and is handed on empty.
    std::vector<KZMediaItemCDPtr> items;
    if (query && query->queryType() == KZMediaQueryTypeItem) items = KZMediaItemCD::prepareItems(cached);
    DispatchQueue::main()->async([library, query, cached = std::move(cached), items = std::move(items),
                                  completion = std::move(completion)]() mutable {
        // The results must be built before the rows and items are moved into the release block
        // below, which leaves both variables empty.
        std::vector<KZMediaEntityPtr> results =
            KZMediaLibraryCDUtils::queryResultsFromCachedRows(cached, *query, library->mainQueueContext_, false, items);
        // The rows, prepared objects and items are let go on the fetch queue, off the main queue.
        library->fetchQueue_->async([rows = std::move(cached), prepared = std::move(items)] {});
        // The completion must run before the results are moved away. It shares the entities, so
        // whatever it copied lives on after the release.
        completion(results, nullptr);
        // So are the results the completion did not keep.
        library->fetchQueue_->async([released = std::move(results)] {});
    });
}

// Blocks the caller and works on the main queue's context, so it belongs on the main queue.
std::optional<std::vector<KZMediaEntityPtr>> KZMediaLibrary::executeQuery(const KZMediaQuery& query, NSErrorPtr* error) {
    NSErrorPtr fetchError;
    std::optional<std::vector<NSManagedObjectPtr>> results = KZMediaLibraryCDUtils_ExecuteFetchRequest(
        mainQueueContext_, KZMediaLibraryCDUtils::fetchRequestFromQuery(query), &fetchError);
    // Written on success too, so a caller's earlier error does not survive the call. The return
    // value tells failure from success.
    if (error) *error = fetchError;
    if (!results) return std::nullopt;
    return KZMediaLibraryCDUtils::queryResultsFromManagedObjects(*results, query, mainQueueContext_, false);
}

std::optional<std::vector<NSURL>> KZMediaLibrary::storedAssetURLsContaining(const std::string& fragment) {
    if (!mainQueueContext_) return std::nullopt;
    std::optional<std::vector<NSURL>> urls;
    // The store's attribute name can differ from the property key, so the predicate and the read
    // below both use the translated name.
    const std::string attribute = storeAttributeForProperty("MediaItem", KZMediaItemPropertyAssetURL);
    auto request = NSFetchRequest::fetchRequestWithEntityName("MediaItem");
    // The attribute goes in through %K as a key path and the fragment through %@ as a value, so
    // quotes or operators in the fragment are not parsed as part of the predicate.
    request->setPredicate(NSPredicate::predicateWithFormat("%K CONTAINS %@", {Value(attribute), Value(fragment)}));
    // Waiting for the block lets it capture the locals by reference, and makes the context's work
    // run on its own queue.
    mainQueueContext_->performBlockAndWait([&] {
        const auto objects = KZMediaLibraryCDUtils_ExecuteFetchRequest(mainQueueContext_, request, nullptr);
        if (!objects) return;
        // Made before the loop so that no match gives an empty list, while a failed fetch leaves
        // no value at all.
        urls.emplace();
        for (const auto& object : *objects) {
            const Value value = KZMediaLibraryCDUtils_PropertyGet(object, attribute);
            // The attribute may hold a URL or its text, and both are accepted; an object whose
            // value is neither adds nothing.
            if (const NSURL* url = value.asURL()) urls->push_back(*url);
            if (const std::string* text = value.asString()) urls->push_back(NSURL::URLWithString(*text));
        }
    });
    return urls;
}
