/*
 * Gives a managed object its key-value access and change tracking. Reads load a fault through the
 * context and take values from the row in values_; relationship reads look up other objects there.
 * Writes check and convert the value, copy the row if it is shared, and tell the context what
 * changed. A to-many relationship has no column of its own: it is changed through the to-one on
 * each member. The context is held weakly, so much of the code first asks liveContext() whether it
 * is still there.
 */
#include "platform/coredata/ns_managed_object.h"

#include "platform/coredata/core_data_errors.h"
#include "platform/coredata/ns_managed_object_context.h"
#include "platform/dispatch/queue.h"

namespace {

// Turns a value into the attribute's own kind, or returns false and leaves out alone. None and
// null become an empty value for each kind, so no attribute is required here. A string attribute
// also takes a URL, as its string, but a number is not turned into text or text into a number.
bool convertForAttribute(const Value& value, NSAttributeType kind, Value* out) {
    if (value.isNone() || value.isNull()) {
        *out = Value();
        return true;
    }
    switch (kind) {
    case NSAttributeType::String:
        if (!value.isString() && !value.isURL()) return false;
        *out = value.stringValue();
        return true;
    case NSAttributeType::Integer64:
        if (!value.isNumber()) return false;
        *out = Value(static_cast<long long>(value.integerValue()));
        return true;
    case NSAttributeType::Double:
        if (!value.isNumber()) return false;
        *out = value.doubleValue();
        return true;
    case NSAttributeType::Boolean:
        if (!value.isNumber()) return false;
        *out = value.boolValue();
        return true;
    case NSAttributeType::Date:
        if (!value.isDate()) return false;
        *out = value;
        return true;
    }
    return false;
}

}  // namespace

NSManagedObject::NSManagedObject(std::shared_ptr<NSManagedObjectContext> context, NSManagedObjectIDPtr id)
    : context_(context), queue_(context ? context->queue().get() : nullptr), id_(std::move(id)) {}

StoredRow& NSManagedObject::mutableRow() {
    // A saved row is shared with the coordinator's cache, so writing in place would change what
    // other holders see. Needs a loaded row: values_ must not be null.
    if (values_.use_count() != 1) values_ = std::make_shared<StoredRow>(*values_);
    // Rows are made mutable and shared as const; the only owner may change its own.
    return const_cast<StoredRow&>(*values_);
}

void NSManagedObject::checkQueue() const {
#ifndef NDEBUG
    // The quick test covers code already running on the context's own queue; otherwise the context
    // decides. Without a live context nothing is checked.
    if (queue_ == DispatchQueue::innermost()) return;
    if (auto context = context_.lock()) context->checkQueue();
#endif
}

std::shared_ptr<NSManagedObjectContext> NSManagedObject::managedObjectContext() const {
    checkQueue();
    return liveContext();
}

// Null once the object is inaccessible, even while its context lives, so callers need just one
// test. It does no queue check, leaving that to its callers.
std::shared_ptr<NSManagedObjectContext> NSManagedObject::liveContext() const {
    return inaccessible_ ? nullptr : context_.lock();
}

bool NSManagedObject::isInserted() const {
    checkQueue();
    return inserted_;
}

bool NSManagedObject::isDeleted() const {
    checkQueue();
    return deleted_;
}

bool NSManagedObject::isUpdated() const {
    checkQueue();
    // Unlike hasChanges(), this counts keys merged from another context's save, and leaves out
    // inserted and deleted objects.
    return !inserted_ && !deleted_ && !inaccessible_ && (!changed_.empty() || !mergedKeys_.empty());
}

bool NSManagedObject::isFault() const {
    checkQueue();
    return fault_;
}

bool NSManagedObject::hasChanges() const {
    checkQueue();
    // Merged keys are left out, because they are already stored: the merge relies on this when it
    // drops objects from pending_.
    return inserted_ || deleted_ || !changed_.empty();
}

bool NSManagedObject::isAccessible() const {
    checkQueue();
    return !inaccessible_;
}

// The key makes no difference, as an object is loaded whole. A loaded, accessible object passes
// even when its context is gone.
bool NSManagedObject::willAccessValueForKey(const std::string&, NSErrorPtr* error) {
    checkQueue();
    if (!fault_ && !inaccessible_) return true;
    auto context = liveContext();
    if (!context) {
        setCoreDataError(error, CoreDataErrorCode::ObjectInaccessible, "The object " + description() + " is inaccessible");
        return false;
    }
    return context->loadObject(*this, error);
}

Value NSManagedObject::valueForAttributeAtIndex(std::size_t index) {
    checkQueue();
    return attributeValue(index);
}

Value NSManagedObject::attributeValue(std::size_t index) {
    const auto& e = *entity();
    // An index past the attributes gives an empty value, also when it would be a to-one's column
    // in the row.
    if (index >= e.attributes().size()) return Value();
    // A loaded attribute is read without the context: an object whose context is gone is inaccessible.
    if (fault_ || inaccessible_) {
        auto context = liveContext();
        if (!context || !context->loadObject(*this, nullptr)) return Value();
    }
    return valueFromStored((*values_)[index], e.attributes()[index].attributeType);
}

Value NSManagedObject::valueForKey(const std::string& key) {
    checkQueue();
    const auto& e = *entity();
    // Attributes come first, since they can be read without a context once loaded; relationships
    // need one to find the other objects.
    if (auto index = e.attributeIndex(key)) return attributeValue(*index);
    auto context = liveContext();
    if (!context) return Value();
    if (!context->loadObject(*this, nullptr)) return Value();
    const NSRelationshipDescription* relationship = e.relationshipNamed(key);
    if (!relationship) return Value();
    auto destination = context->coordinator_->managedObjectModel()->entityNamed(relationship->destinationEntityName);
    if (!relationship->toMany) {
        // To-one keys follow the attributes in the row: with 2 attributes, the to-one at index 0
        // is column 2. An empty key means no object is set.
        auto key = storedKey((*values_)[e.attributes().size() + *e.toOneIndex(relationship->name)]);
        if (!key) return Value();
        return Value(context->objectWithID(context->coordinator_->objectIDFor(destination, *key)));
    }
    Value::Array members;
    for (auto& member : context->toManyMembers(*this, *relationship)) members.push_back(Value(member));
    return members;
}

// Takes the path one key at a time: "author.name" reads author here, then asks that object for
// "name". "@count" works only as the last part, after a to-many. A step that gives no object ends
// in an empty value.
Value NSManagedObject::valueForKeyPath(const std::string& keyPath) {
    auto dot = keyPath.find('.');
    if (dot == std::string::npos) return valueForKey(keyPath);
    Value head = valueForKey(keyPath.substr(0, dot));
    std::string rest = keyPath.substr(dot + 1);
    if (head.isArray() && rest == "@count") return Value(head.count());
    auto next = head.asObjectOf<NSManagedObject>();
    return next ? next->valueForKeyPath(rest) : Value();
}

bool NSManagedObject::setValue(const Value& value, const std::string& key, NSErrorPtr* error) {
    checkQueue();
    auto context = liveContext();
    if (!context || deleted_) {
        setCoreDataError(error, CoreDataErrorCode::ObjectInaccessible, "Cannot change " + description());
        return false;
    }
    // The row must be loaded first, both to compare the old value and because mutableRow() copies
    // it.
    if (!willAccessValueForKey(key, error)) return false;
    const auto& e = *entity();
    if (auto index = e.attributeIndex(key)) {
        Value converted;
        if (!convertForAttribute(value, e.attributes()[*index].attributeType, &converted)) {
            setCoreDataError(error, CoreDataErrorCode::InvalidValue,
                             "A value of the wrong kind for " + e.name() + "." + key);
            return false;
        }
        StoredValue stored = storedFromValue(converted);
        // Setting the value already held marks nothing, so it causes no write at the next save.
        if (values_->holds(*index, stored)) return true;
        mutableRow().set(*index, std::move(stored));
        context->markChanged(*this, key);
        return true;
    }
    const NSRelationshipDescription* relationship = e.relationshipNamed(key);
    if (!relationship) {
        setCoreDataError(error, CoreDataErrorCode::InvalidValue, "No key " + key + " in " + e.name());
        return false;
    }
    // An object of another context is refused before anything of it is read: it may live on another queue.
    auto check = [&](const NSManagedObjectPtr& target) {
        if (target && (target->context_.lock() != context || target->inaccessible_ ||
                       target->entity()->name() != relationship->destinationEntityName || target->deleted_)) {
            setCoreDataError(error, CoreDataErrorCode::WrongContext,
                             "An object that " + e.name() + "." + key + " cannot hold");
            return false;
        }
        return true;
    };
    if (!relationship->toMany) {
        auto target = value.asObjectOf<NSManagedObject>();
        // None and null clear the relationship, and any other value must be an object that check()
        // accepts.
        if ((!target && !value.isNone() && !value.isNull()) || !check(target)) {
            // check() may already have given the more exact reason, which is kept.
            if (error && !*error) setCoreDataError(error, CoreDataErrorCode::InvalidValue, "Not an object for " + key);
            return false;
        }
        context->setToOne(*this, *e.toOneIndex(key), target);
        return true;
    }
    std::vector<NSManagedObjectPtr> wanted;
    if (const auto* list = value.asArray()) {
        for (const Value& v : *list) {
            auto target = v.asObjectOf<NSManagedObject>();
            // Each target is checked before any is changed, so one bad element leaves the
            // relationship as it was.
            if (!target || !check(target)) {
                if (error && !*error) setCoreDataError(error, CoreDataErrorCode::InvalidValue, "Not an object for " + key);
                return false;
            }
            wanted.push_back(target);
        }
    } else if (!value.isNone() && !value.isNull()) {
        setCoreDataError(error, CoreDataErrorCode::InvalidValue, "Not an array of objects for " + key);
        return false;
    }
    auto destination = context->coordinator_->managedObjectModel()->entityNamed(relationship->destinationEntityName);
    // The members' inverse must be a to-one of the destination, as its index is used without a
    // test.
    std::size_t inverse = *destination->toOneIndex(relationship->inverseName);
    auto self = std::static_pointer_cast<NSManagedObject>(shared_from_this());
    // Members not in the new list are released first. None or null leaves wanted empty, so every
    // member is released.
    for (auto& member : context->toManyMembers(*this, *relationship)) {
        bool kept = false;
        for (auto& w : wanted) kept = kept || w == member;
        if (!kept) context->setToOne(*member, inverse, nullptr);
    }
    // Done for kept members as well as new ones.
    for (auto& w : wanted) context->setToOne(*w, inverse, self);
    return true;
}

bool NSManagedObject::addObjectToRelationship(const std::shared_ptr<NSManagedObject>& object, const std::string& key,
                                              NSErrorPtr* error) {
    checkQueue();
    const NSRelationshipDescription* relationship = entity()->relationshipNamed(key);
    if (!relationship || !relationship->toMany || !object) {
        setCoreDataError(error, CoreDataErrorCode::InvalidValue, "No to-many relationship " + key);
        return false;
    }
    // The change is made on the member's to-one side, so setValue() there does the context and
    // entity checks, and the member is the one marked as changed.
    return object->setValue(Value(std::static_pointer_cast<NSManagedObject>(shared_from_this())),
                            relationship->inverseName, error);
}

bool NSManagedObject::removeObjectFromRelationship(const std::shared_ptr<NSManagedObject>& object,
                                                   const std::string& key, NSErrorPtr* error) {
    checkQueue();
    const NSRelationshipDescription* relationship = entity()->relationshipNamed(key);
    if (!relationship || !relationship->toMany || !object) {
        setCoreDataError(error, CoreDataErrorCode::InvalidValue, "No to-many relationship " + key);
        return false;
    }
    // An object that is not a member counts as removed already. Without this test, clearing its
    // inverse would take it away from another owner.
    if (object->valueForKey(relationship->inverseName).asObject() != shared_from_this()) return true;
    return object->setValue(Value(), relationship->inverseName, error);
}

ValueDictionary NSManagedObject::changedValues() {
    ValueDictionary result;
    for (const auto& key : changedKeys()) result[key] = valueForKey(key);
    return result;
}

std::vector<std::string> NSManagedObject::changedKeys() const {
    checkQueue();
    std::set<std::string> keys = changed_;
    keys.insert(mergedKeys_.begin(), mergedKeys_.end());
    // Going through a set gives each key once, in name order, even if it was both changed here and
    // merged.
    return {keys.begin(), keys.end()};
}

std::string NSManagedObject::description() const {
    checkQueue();
    return "<" + entity()->name() + " " + id_->URIRepresentation() + (fault_ ? " fault" : "") + ">";
}
