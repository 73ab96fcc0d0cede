#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/coredata/ns_managed_object_model.h"
#include "platform/foundation/ns_object.h"

// The identity of a stored object: its entity, its primary key and the coordinator it belongs to.
// Permanent from the insertion on (keys are reserved when objects are inserted), valid in every
// context of its coordinator, compared and hashed by value.
class NSManagedObjectID : public NSObject {
public:
    NSManagedObjectID(NSEntityDescriptionPtr entity, std::int64_t primaryKey, const void* coordinator)
        : entity_(std::move(entity)), primaryKey_(primaryKey), coordinator_(coordinator) {}

    const NSEntityDescriptionPtr& entity() const { return entity_; }
    std::int64_t primaryKey() const { return primaryKey_; }
    const void* coordinator() const { return coordinator_; }
    bool isTemporaryID() const { return false; }
    // "x-mirovo-coredata://<entity>/p<key>"
    std::string URIRepresentation() const;
    std::string description() const override { return URIRepresentation(); }

    bool operator==(const NSManagedObjectID& other) const {
        return primaryKey_ == other.primaryKey_ && coordinator_ == other.coordinator_ &&
               entity_->index() == other.entity_->index();
    }
    std::size_t hash() const {
        return std::hash<std::int64_t>()(primaryKey_) * 31 + entity_->index();
    }

private:
    NSEntityDescriptionPtr entity_;
    std::int64_t primaryKey_;
    const void* coordinator_;
};

using NSManagedObjectIDPtr = std::shared_ptr<const NSManagedObjectID>;

// Hashing and equality of id pointers by the ids' values, for unordered containers.
struct NSManagedObjectIDHash {
    std::size_t operator()(const NSManagedObjectIDPtr& id) const { return id ? id->hash() : 0; }
};
struct NSManagedObjectIDEqual {
    bool operator()(const NSManagedObjectIDPtr& a, const NSManagedObjectIDPtr& b) const {
        return a == b || (a && b && *a == *b);
    }
};
