/*
 * Runs a section's requery cycle from a trigger to the delegate calls. A requery works out the
 * device ids, builds a query from the descriptor and then executes it, defers it, or passes
 * changed items on without a query. Answers come back through finishQuery, which drops stale ones,
 * unfolds an open collection and stores the content before the delegate hears of it. The
 * generation number, the pending count and the two requery flags tie these steps together, and
 * they rely on all calls arriving on the main thread.
 */
#include "app/UI/ViewController/KZMediaItemsCollectionViewSection.h"

#include <utility>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDeviceManager.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZMediaQueryUIUtils.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_log.h"

// A connected device passes whatever allowOffline_ says. An offline one needs allowOffline_ and,
// where its type requires a sign-in for this group name, a signed-in state as well.
bool KZMediaItemsCollectionViewSection::shouldIncludeDeviceForQuery(const KZDevicePtr& device) const {
    if (!device) return false;
    if (device->state() == KZDeviceState_Connected) return true;
    if (!allowOffline_) return false;
    const auto& groupName = queryDescriptor_->groupName();
    if (KZDeviceUIUtils::doesDeviceTypeRequireSignIn(device->type(), groupName))
        return KZDeviceUIUtils::isDeviceTypeSignedIn(device->type(), groupName);
    return true;
}

// Returns nullopt without a descriptor or when the descriptor's own device is refused, and an
// empty list when no device of the type passes. Callers treat both as nothing to query.
std::optional<std::vector<std::string>> KZMediaItemsCollectionViewSection::deviceIdsForQuery() {
    if (!queryDescriptor_) return std::nullopt;
    // A named device overrides the type mask: with type 0xffff and one device set, that device's
    // id is the only one returned.
    if (const auto& device = queryDescriptor_->device()) {
        if (!shouldIncludeDeviceForQuery(device)) return std::nullopt;
        return std::vector<std::string>{device->identifier()};
    }
    std::vector<KZDevicePtr> accepted;
    for (const auto& device : KZDeviceManager::deviceManager()->devicesWithType(queryDescriptor_->deviceType()))
        if (shouldIncludeDeviceForQuery(device)) accepted.push_back(device);
    return KZDeviceManager::deviceIdentifiersForDevices(accepted);
}

// Needs a descriptor with a sort descriptor, since both are dereferenced here. Building the query
// can have a side effect: a group without a usable persistent id is dropped from the descriptor
// and the delegate is told.
KZMediaQueryPtr KZMediaItemsCollectionViewSection::queryForDeviceIds(const std::vector<std::string>& ids) {
    auto& descriptor = *queryDescriptor_;
    const auto& sort = *descriptor.sortDescriptor();
    KZMediaQueryPtr query;
    if (descriptor.queryType() == KZMediaQueryTypeCollection) {
        if (const auto& group = descriptor.group()) {
            const Value persistentId = group->persistentId();
            if (!persistentId.isString() || persistentId.asString()->empty()) changeGroupInQueryDescriptor(nullptr);
        }
        // The group is read again because the step above may just have cleared it, in which case
        // the root groups are queried in the same pass.
        if (const auto& group = descriptor.group()) {
            query = KZMediaQuery::queryForGroupsWithPersistentIds({*group->persistentId().asString()}, ids,
                                                                  sort.collectionSortKey());
        } else {
            query = KZMediaQuery::queryForRootGroupsFromDevices(ids, sort.collectionSortKey());
            KZMediaQueryUIUtils::filterOutSpecialCloudRootGroup(*query);
        }
        // Collections and the items inside them sort separately, so the collection query carries
        // both keys and both orders. The item order is set further down for both query types.
        query->setCollectionSortingOrder(sort.collecitionSortingOrder());
        query->setItemSortingKey(sort.itemSortKey());
    } else if (descriptor.queryType() == KZMediaQueryTypeItem) {
        if (const auto& name = descriptor.groupName()) {
            query = KZMediaQuery::queryForItemsInGroupsWithNames({*name}, ids, sort.itemSortKey());
        } else {
            query = KZMediaQuery::queryForItemsWithMediaTypeFromDevices(descriptor.mediaType(), ids,
                                                                        descriptor.mediaFileLocation(), sort.itemSortKey());
        }
    } else {
        // Any other query type builds nothing. The requery then reports that it finished and
        // leaves the content as it was.
        return nullptr;
    }
    query->setItemSortingOrder(sort.itemSortingOrder());
    query->setVirtualizeItems(true);
    query->setMaxNumberOfResultItems(descriptor.maxItems());
    if (const auto& devices = descriptor.includeTransferItemsToDevices())
        query->setIncludeTransferItemsToDevices(KZDeviceManager::deviceIdentifiersForDevices(*devices));
    if (const auto& predicates = descriptor.predicates())
        for (const auto& predicate : *predicates) query->addFilterPredicate(predicate);
    return query;
}

// Paths that start no query report the finish before returning. When a query is started, scheduled
// or already awaited, the report comes later from finishQuery.
void KZMediaItemsCollectionViewSection::requeryMediaItemsWithMediaLibraryDidChangeNotification(
    const NSNotification* notification) {
    const auto ids = deviceIdsForQuery();
    if (!ids || ids->empty()) {
        // The delegate hears of a change only if something was shown. A query still under way is
        // not cancelled here, but finishQuery checks the devices again when it answers.
        if (mediaItems_ && !mediaItems_->empty()) changeMediaItems(std::nullopt);
        didFinishRequeryMediaItemsInSection();
        return;
    }
    auto query = queryForDeviceIds(*ids);
    if (!query) {
        didFinishRequeryMediaItemsInSection();
        return;
    }
    // Overrides of shouldRequery must return true for a null notification, because the code after
    // this block dereferences it.
    if (shouldRequery(notification, *query)) {
        // A full requery starts at once, even over a running query, whose answer then counts as
        // stale.
        if (!notification) {
            executeQuery(query);
            return;
        }
        if (requeryScheduled_) return;
        // The running query may have missed this change, so finishQuery is asked to requery once
        // the newest answer is in.
        if (queryInProgress()) {
            requeryWhenAnswered_ = true;
            return;
        }
        // Waiting for the next turn of the main queue lets the other changes of a burst return at
        // the check above and share this one query.
        requeryScheduled_ = true;
        std::weak_ptr<KZMediaItemsCollectionViewSection> weak =
            std::static_pointer_cast<KZMediaItemsCollectionViewSection>(shared_from_this());
        DispatchQueue::main()->async([weak, query] {
            auto self = weak.lock();
            if (!self) return;
            // Must be cleared once the block runs, or every later library change would return
            // early and no longer lead to a query.
            self->requeryScheduled_ = false;
            self->executeQuery(query);
        });
        return;
    }
    // Only properties in the changedProperties() mask count, so a change to an undisplayed one
    // gives an empty list and just the finish report.
    auto changed = KZMediaLibrary::mediaItemsWhosePropertiesChangedInNotification(*notification, shownItems(), *query,
                                                                                   changedProperties());
    if (!changed.empty()) updateMediaItems(changed);
    didFinishRequeryMediaItemsInSection();
}

bool KZMediaItemsCollectionViewSection::shouldRequery(const NSNotification* notification, const KZMediaQuery& query) {
    if (!notification) return true;
    // The tests below compare shown items, and shownItems() leaves collections out, so any change
    // requeries a query that is not for items.
    if (query.queryType() != KZMediaQueryTypeItem) return true;
    if (KZMediaLibrary::shouldRequeryBecauseOfLibraryDidChangeNotification(
            *notification, query, shownItems(), shouldConsiderSortOnRequery(), shouldConsiderPlayCountResetOnRequery()))
        return true;
    if (const auto& name = queryDescriptor_->groupName()) {
        // The library's group test takes groups; the one named group stands for itself by name.
        auto named = KZMediaItemGroup::mediaItemGroupWithMediaItems({}, {{KZMediaItemGroupPropertyName, *name}});
        // The vector is spelled out to select the overload that takes groups instead of items.
        return KZMediaLibrary::shouldRequeryBecauseOfLibraryDidChangeNotification(*notification, query,
                                                                                 std::vector<KZMediaItemGroupPtr>{named});
    }
    return false;
}

// Types are bit masks, so one shared bit is enough: a descriptor for two types matches a device of
// either.
bool KZMediaItemsCollectionViewSection::shouldRequery(const KZDevicePtr& device) const {
    return device && queryDescriptor_ && (device->type() & queryDescriptor_->deviceType()) != 0;
}

void KZMediaItemsCollectionViewSection::requeryMediaItemsWithDeviceStateDidChangeNotification(const KZDevicePtr& device) {
    if (shouldRequery(device)) requeryMediaItems();
}

// Sends no finish report and leaves the generation alone, so a query under way still delivers its
// answer afterwards.
void KZMediaItemsCollectionViewSection::clearMediaItems() {
    if (mediaItems_ && !mediaItems_->empty()) changeMediaItems(std::nullopt);
}

void KZMediaItemsCollectionViewSection::executeQuery(const KZMediaQueryPtr& query) {
    auto library = KZMediaLibrary::sharedMediaLibrary();
    const std::uint64_t generation = ++queryGeneration_;
    ++pendingQueryCount_;
    // This query sees every change made so far.
    requeryWhenAnswered_ = false;
    // Without a library the query is finished on the spot, which keeps the pending count balanced
    // and still gives the delegate its report.
    if (!library) {
        finishQuery(generation, query->queryType(), std::nullopt, nullptr);
        return;
    }
    std::weak_ptr<KZMediaItemsCollectionViewSection> weak =
        std::static_pointer_cast<KZMediaItemsCollectionViewSection>(shared_from_this());
    // Taken from the query because the descriptor may have a different query type by the time the
    // answer arrives.
    const int queryType = query->queryType();
    library->executeQuery(query, queryDescriptor_->autoVirtualize(), queryDescriptor_->postVirtualizationFilters(),
                          [weak, generation, queryType](const std::optional<std::vector<KZMediaEntityPtr>>& results,
                                                        const NSErrorPtr& error) {
                              if (auto self = weak.lock()) self->finishQuery(generation, queryType, results, error);
                          });
}

void KZMediaItemsCollectionViewSection::finishQuery(std::uint64_t generation, int queryType,
                                                    const std::optional<std::vector<KZMediaEntityPtr>>& results,
                                                    const NSErrorPtr& error) {
    // Counted before the stale check, since an outdated answer also ends a query. Otherwise
    // queryInProgress() would stay true and hold back later library changes.
    if (pendingQueryCount_ > 0) --pendingQueryCount_;
    // An older query answering after a newer one started would put back stale content.
    if (generation != queryGeneration_) return;
    // Devices may have disconnected while the query ran, so its results are dropped if none
    // qualifies now.
    const auto ids = deviceIdsForQuery();
    if (!ids || ids->empty()) {
        changeMediaItems(std::nullopt);
    } else {
        // A failed query answers no results: the section then shows nothing.
        if (!results) NSLog("Grid section query failed: %s", error ? error->localizedDescription().c_str() : "no results");
        std::vector<KZMediaEntityPtr> content = results.value_or(std::vector<KZMediaEntityPtr>{});
        // For an open collection the answer is the collection itself. It is replaced by its child
        // groups followed by its items. If it was not found, the descriptor loses its group, and
        // the next requery shows the top level.
        if (queryType == KZMediaQueryTypeCollection && queryDescriptor_->group()) {
            auto fresh = content.empty() ? nullptr : std::dynamic_pointer_cast<KZMediaItemGroup>(content.front());
            if (!fresh) {
                changeGroupInQueryDescriptor(nullptr);
            } else {
                // Set directly and not through changeGroupInQueryDescriptor, because the same
                // collection stays open and the delegate need not hear of a group change.
                queryDescriptor_->setGroup(fresh);
                content.assign(fresh->childGroups().begin(), fresh->childGroups().end());
                content.insert(content.end(), fresh->items().begin(), fresh->items().end());
            }
        }
        // The hook runs after an open collection is unfolded, so overrides see its children and
        // items, not the collection.
        changeMediaItems(filterResults(content));
    }
    didFinishRequeryMediaItemsInSection();
    // Runs last, so the delegate sees this answer before the next query starts. The flag is reset
    // first because the requery may set it anew.
    if (std::exchange(requeryWhenAnswered_, false)) requeryMediaItems();
}

// Stores first and notifies second, so a delegate reading mediaItems() in the callback gets the
// new content.
void KZMediaItemsCollectionViewSection::changeMediaItems(std::optional<std::vector<KZMediaEntityPtr>> items) {
    mediaItems_ = std::move(items);
    if (auto delegate = delegate_.lock()) delegate->mediaItemsChangedInSection(*this);
}

void KZMediaItemsCollectionViewSection::updateMediaItems(const std::vector<KZMediaItemPtr>& items) {
    if (auto delegate = delegate_.lock()) delegate->mediaItemsUpdatedInSection(items, *this);
}

void KZMediaItemsCollectionViewSection::didFinishRequeryMediaItemsInSection() {
    if (auto delegate = delegate_.lock()) delegate->didFinishRequeryMediaItemsInSection(*this);
}

void KZMediaItemsCollectionViewSection::changeGroupInQueryDescriptor(KZMediaItemGroupPtr group) {
    queryDescriptor_->setGroup(std::move(group));
    if (auto delegate = delegate_.lock()) delegate->didChangeGroupInQueryDescriptorInSection(*this);
}

// Connection state plays no part here; the shouldRefreshDevice hook alone can hold a device back.
void KZMediaItemsCollectionViewSection::refreshDevices() {
    if (!queryDescriptor_) return;
    for (const auto& device : KZDeviceManager::deviceManager()->devicesWithType(queryDescriptor_->deviceType())) {
        if (!shouldRefreshDevice(device)) continue;
        // The lookup uses the device's exact type as key, so groups stored under a combined mask
        // are not found for a device of a single type.
        auto found = deviceGroups_.find(deviceGroupsKey(static_cast<int>(device->type())));
        if (found != deviceGroups_.end()) {
            for (const auto& group : found->second) device->beginRefreshGroup(group, 0);
        } else {
            device->beginRefreshWithOptions(0);
        }
    }
}

// A new list replaces the one stored for the type; nothing is merged.
void KZMediaItemsCollectionViewSection::setGroups(const std::optional<std::vector<KZMediaItemGroupPtr>>& groups,
                                                  int deviceType) {
    if (!groups || groups->empty()) {
        deviceGroups_.erase(deviceGroupsKey(deviceType));
        return;
    }
    deviceGroups_[deviceGroupsKey(deviceType)] = *groups;
}

// Collections are skipped, and unset content gives an empty list.
std::vector<KZMediaItemPtr> KZMediaItemsCollectionViewSection::shownItems() const {
    std::vector<KZMediaItemPtr> items;
    if (!mediaItems_) return items;
    for (const auto& entity : *mediaItems_)
        if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity)) items.push_back(item);
    return items;
}
