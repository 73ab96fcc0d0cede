#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaEntity.h"
#include "platform/foundation/ns_error.h"
#include "platform/uikit/ui_image.h"

class KZMediaQuery;

// The one library of every device's media.
class KZMediaLibrary : public NSObject {
public:
    // ---- Placeholder images ----

    // The placeholder image of that name, loaded from the bundle once per process: "tile-empty-video",
    // shown for items without artwork. Null for any other name.
    static UIImagePtr placeholderImageNamed(const std::string& name);

    // ---- Sorting of entities in memory ----

    // Orders two entities by their values for a key; empty when the key cannot sort.
    using EntityOrdering = std::function<bool(const KZMediaEntity&, const KZMediaEntity&)>;
    // Numbers, dates and strings (UTF-8 byte order, as the store sorts) compare by their own
    // comparison; entities without a value come first ascending and last descending. Order 0 is the
    // key's natural order.
    static EntityOrdering entityOrdering(const std::string& sortKey, int sortOrder);
    // The query's collection sort key and order for collection and participant queries, else its item
    // sort key and order.
    static EntityOrdering entityOrderingForQuery(const KZMediaQuery& query);

    // A new array sorted by the key; equal entities keep their order, and a key that cannot sort leaves
    // the given order.
    template <class Entity>
    static std::vector<std::shared_ptr<Entity>> sortedEntityArrayFromEntities(
        const std::vector<std::shared_ptr<Entity>>& entities, const std::string& sortKey, int sortOrder) {
        return sortedWith(entities, entityOrdering(sortKey, sortOrder));
    }
    template <class Entity>
    static std::vector<std::shared_ptr<Entity>> sortedEntityArrayFromEntitiesUsingSortingFromQuery(
        const std::vector<std::shared_ptr<Entity>>& entities, const KZMediaQuery& query) {
        return sortedWith(entities, entityOrderingForQuery(query));
    }

    // ---- Queries ----

    // The library the app opened; null before it is open.
    static std::shared_ptr<KZMediaLibrary> sharedMediaLibrary();

    // The results of a query (none on failure) and the error.
    using QueryCompletion =
        std::function<void(const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr& error)>;
    // Runs the query and calls the completion once on the main queue.
    virtual void executeQuery(const std::shared_ptr<KZMediaQuery>& query, QueryCompletion completion) = 0;

protected:
    // Makes a library the shared one (the opening of the store does it).
    static void setSharedMediaLibrary(std::shared_ptr<KZMediaLibrary> library);

private:
    template <class Entity>
    static std::vector<std::shared_ptr<Entity>> sortedWith(const std::vector<std::shared_ptr<Entity>>& entities,
                                                           const EntityOrdering& less) {
        std::vector<std::shared_ptr<Entity>> sorted = entities;
        if (less) {
            std::stable_sort(sorted.begin(), sorted.end(),
                             [&](const std::shared_ptr<Entity>& a, const std::shared_ptr<Entity>& b) { return less(*a, *b); });
        }
        return sorted;
    }
};
