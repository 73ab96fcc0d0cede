#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/coredata/ns_managed_object_id.h"
#include "platform/coredata/ns_managed_object_model.h"
#include "platform/coredata/ns_persistent_store_coordinator.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"

class DispatchQueue;
class NSManagedObjectContext;

// One object of a context. Attribute values are Values of the attribute's kind (none when missing);
// a to-one relationship reads as the related object (none when empty), a to-many as an array of the
// related objects (a set: no order, no duplicates). Setting one side of a relationship keeps the
// inverse. Use an object only on its context's queue: every call but objectID and entity (which
// never change) is checked like the context's own, also on an object that is inaccessible. After its
// deletion is saved, or its context is reset, the object is inaccessible: reads give none, writes and
// loads fail.
class NSManagedObject : public NSObject {
public:
    NSManagedObject(std::shared_ptr<NSManagedObjectContext> context, NSManagedObjectIDPtr id);

    const NSManagedObjectIDPtr& objectID() const { return id_; }
    const NSEntityDescriptionPtr& entity() const { return id_->entity(); }
    // Null once the object is inaccessible.
    std::shared_ptr<NSManagedObjectContext> managedObjectContext() const;

    bool isInserted() const;
    bool isDeleted() const;
    // Changed and not yet saved, or merged from another context while its objects-did-change event runs.
    bool isUpdated() const;
    bool isFault() const;
    bool hasChanges() const;
    bool isAccessible() const;

    // Loads the object's stored values when they are not loaded yet (any key, or none); false (and
    // the error) when the object is inaccessible or its row no longer exists.
    bool willAccessValueForKey(const std::string& key = "", NSErrorPtr* error = nullptr);

    Value valueForKey(const std::string& key);
    // valueForKey for the attribute at the index of entity()->attributes(), without looking its name
    // up; none for an index out of range.
    Value valueForAttributeAtIndex(std::size_t index);
    // Dotted paths through to-one relationships; "@count" after a to-many gives its size.
    Value valueForKeyPath(const std::string& keyPath);
    // Converts the value to the attribute's kind (none or null clears); for a to-one an object of the
    // destination entity in the same context, or none; for a to-many an array of such objects.
    // False (and the error) for unknown keys, values of another kind and inaccessible objects.
    bool setValue(const Value& value, const std::string& key, NSErrorPtr* error = nullptr);
    bool addObjectToRelationship(const std::shared_ptr<NSManagedObject>& object, const std::string& key,
                                 NSErrorPtr* error = nullptr);
    bool removeObjectFromRelationship(const std::shared_ptr<NSManagedObject>& object, const std::string& key,
                                      NSErrorPtr* error = nullptr);

    // Attributes and to-one relationships changed since the last save (with their new values), plus
    // while an objects-did-change event of a merge runs, the keys the merge changed.
    ValueDictionary changedValues();
    std::vector<std::string> changedKeys() const;

    std::string description() const override;

private:
    friend class NSManagedObjectContext;
    friend class ManagedObjectAccess;

    // The context's queue check, in builds with assertions; nothing once the context is gone.
    void checkQueue() const;
    // The context while the object is accessible, unchecked.
    std::shared_ptr<NSManagedObjectContext> liveContext() const;
    // valueForAttributeAtIndex after the check.
    Value attributeValue(std::size_t index);

    // The context the object was made in, kept when the object becomes inaccessible so that its queue
    // is still checked; set only by the constructor.
    std::weak_ptr<NSManagedObjectContext> context_;
    // That context's queue, which a context never changes: the check is a compare with the
    // thread's innermost queue before it takes the context.
    const DispatchQueue* queue_;
    NSManagedObjectIDPtr id_;
    // The stored row as this object sees it (null while a fault); shared with the coordinator's cache
    // until the object changes it.
    StoredRowPtr values_;
    StoredRow& mutableRow();
    std::set<std::string> changed_;
    std::set<std::string> mergedKeys_;
    bool fault_ = true;
    bool inserted_ = false;
    bool deleted_ = false;
    bool inaccessible_ = false;
};

using NSManagedObjectPtr = std::shared_ptr<NSManagedObject>;
