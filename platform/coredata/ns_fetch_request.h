/*
 * Describes a fetch as plain data: the entity's name, a predicate, the sort order and a limit. A
 * request starts with only the name, and the setters fill in the rest in whatever order suits the
 * caller. Nothing here checks the name or the keys against a model.
 */
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/coredata/ns_predicate.h"

// Sorts by one attribute; ties are broken by the objects' primary keys, ascending.
struct NSSortDescriptor {
    std::string key;
    bool ascending = true;

    // Relies on the struct being an aggregate: the braces fill the fields in the order they are
    // declared.
    static NSSortDescriptor sortDescriptorWithKey(std::string key, bool ascending) { return {std::move(key), ascending}; }
};

class NSFetchRequest {
public:
    explicit NSFetchRequest(std::string entityName) : entityName_(std::move(entityName)) {}
    static std::shared_ptr<NSFetchRequest> fetchRequestWithEntityName(std::string entityName) {
        return std::make_shared<NSFetchRequest>(std::move(entityName));
    }

    const std::string& entityName() const { return entityName_; }
    const NSPredicatePtr& predicate() const { return predicate_; }
    void setPredicate(NSPredicatePtr predicate) { predicate_ = std::move(predicate); }
    const std::vector<NSSortDescriptor>& sortDescriptors() const { return sortDescriptors_; }
    // Replaces the whole list; it does not add to it.
    void setSortDescriptors(std::vector<NSSortDescriptor> descriptors) { sortDescriptors_ = std::move(descriptors); }
    // 0: no limit.
    std::size_t fetchLimit() const { return fetchLimit_; }
    void setFetchLimit(std::size_t limit) { fetchLimit_ = limit; }

private:
    std::string entityName_;
    NSPredicatePtr predicate_;
    std::vector<NSSortDescriptor> sortDescriptors_;
    std::size_t fetchLimit_ = 0;
};

using NSFetchRequestPtr = std::shared_ptr<NSFetchRequest>;
