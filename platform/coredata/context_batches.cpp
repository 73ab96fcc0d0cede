// Work on many objects at once: loading faults, reading the members of a to-many relationship and
// deleting, each with one statement an entity or a relationship in place of one an object.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/coredata/ns_managed_object_context.h"
#include "platform/coredata/sqlite_statement.h"

// The list is appended straight after "Z_PK" in loadObjects, so it has to bring its own leading
// comma.
std::string storeColumnList(const NSEntityDescription& entity, const std::string& alias);
// firstColumn is where the entity's columns start in the result: loadObjects passes 1, as column 0
// holds the key.
StoredRowPtr readStoredRow(const SQLiteStatement& statement, const NSEntityDescription& entity, int firstColumn);

// Fills faults from the coordinator's row cache where it can and reads the rest with one statement
// an entity. Null entries, loaded or inaccessible objects and those of other contexts are passed
// over. An object whose row is not found, or whose statement fails, stays a fault, so callers must
// check fault_ afterwards.
void NSManagedObjectContext::loadObjects(const std::vector<NSManagedObjectPtr>& objects) {
    checkQueue();
    if (!coordinator_) return;
    // The faults whose rows the cache lacks, by entity and key.
    std::map<const NSEntityDescription*, std::unordered_map<std::int64_t, std::vector<NSManagedObject*>>> missing;
    for (const auto& object : objects) {
        if (!object || !object->fault_ || object->inaccessible_ || object->context_.lock().get() != this) continue;
        if (auto row = coordinator_->cachedRow(*object->id_)) {
            object->values_ = std::move(row);
            object->fault_ = false;
        } else {
            // Each key has a list because the input may name an object more than once.
            missing[object->entity().get()][object->id_->primaryKey()].push_back(object.get());
        }
    }
    // When the cache had every row, no connection is asked for.
    sqlite3* db = missing.empty() ? nullptr : connection(nullptr);
    if (!db) return;
    for (auto& [entity, byKey] : missing) {
        std::vector<std::int64_t> keys;
        keys.reserve(byKey.size());
        for (const auto& entry : byKey) keys.push_back(entry.first);
        // Rows a save writes while this statement reads stay as the save cached them.
        const std::uint64_t readSince = coordinator_->writeSequence();
        // The keys travel as one JSON array in a single parameter, so the statement's text is the
        // same for two keys or two thousand, and no limit on the number of parameters applies.
        auto select = statements_.statement(db, "SELECT Z_PK" + storeColumnList(*entity, "") + " FROM " +
                                                    quoted(entity->name()) + " WHERE Z_PK IN (SELECT value FROM json_each(?))");
        // Gives up on this entity only; the others are still loaded.
        if (!select->ok()) continue;
        select->bind(1, Value(jsonKeyArray(keys)));
        std::vector<std::pair<std::int64_t, StoredRowPtr>> rows;
        while (select->step() == SQLITE_ROW) rows.emplace_back(select->columnInteger(0), readStoredRow(*select, *entity, 1));
        coordinator_->cacheRows(*entity, rows, 0, readSince);
        for (const auto& [key, row] : rows) {
            for (NSManagedObject* object : byKey[key]) {
                object->values_ = row;
                object->fault_ = false;
            }
        }
    }
}

// Finds the members from their side: a member's row holds its owner's key in the inverse to-one
// column. The stored rows are read first and the context's unsaved changes laid over them. Every
// owner passed gets an entry, empty if it has no members. The relationship's inverse must be a
// to-one of the destination, as its index is used unchecked.
std::map<std::int64_t, std::set<std::int64_t>> NSManagedObjectContext::toManyMemberKeys(
    const std::vector<NSManagedObject*>& owners, const NSRelationshipDescription& relationship) {
    auto destination = coordinator_->managedObjectModel()->entityNamed(relationship.destinationEntityName);
    // A row of values holds the attributes first and the to-one keys after them: with three
    // attributes, the to-one of index 1 is at 4.
    const std::size_t column = destination->attributes().size() + *destination->toOneIndex(relationship.inverseName);
    std::map<std::int64_t, std::set<std::int64_t>> members;
    std::vector<std::int64_t> stored;
    for (const NSManagedObject* owner : owners) {
        // An owner listed twice is queried once. One that was inserted and not yet saved has no
        // stored members to look for, but its entry is there for the pending ones.
        if (members.try_emplace(owner->id_->primaryKey()).second && !owner->inserted_) stored.push_back(owner->id_->primaryKey());
    }
    // The owner each stored member names, for the unsaved changes below.
    std::unordered_map<std::int64_t, std::int64_t> storedOwner;
    sqlite3* db = stored.empty() ? nullptr : connection(nullptr);
    if (db) {
        const std::string inverse = quoted(relationship.inverseName);
        auto select = statements_.statement(db, "SELECT Z_PK, " + inverse + " FROM " + quoted(destination->name()) +
                                                    " WHERE " + inverse +
                                                    (stored.size() == 1 ? " = ?" : " IN (SELECT value FROM json_each(?))"));
        if (select->ok()) {
            select->bind(1, stored.size() == 1 ? Value(static_cast<long long>(stored[0])) : Value(jsonKeyArray(stored)));
        }
        while (select->ok() && select->step() == SQLITE_ROW) {
            const std::int64_t member = select->columnInteger(0), owner = select->columnInteger(1);
            members[owner].insert(member);
            storedOwner[member] = owner;
        }
    }
    for (const auto& [id, object] : pending_) {
        // A fault has no values in memory to compare, so what the store said of it stands.
        if (id->entity() != destination || object->fault_) continue;
        const std::int64_t member = id->primaryKey();
        // The stored owner is taken away first and the current one put in below. If member 7 is
        // stored under owner 1 and now points to owner 2, it leaves 1 and joins 2; if nothing
        // changed, it goes back to 1. A deleted member is only taken away.
        if (auto found = storedOwner.find(member); found != storedOwner.end()) members[found->second].erase(member);
        const auto pointer = storedKey((*object->values_)[column]);
        if (object->deleted_ || !pointer) continue;
        // Looks the owner up without creating an entry, so owners nobody asked for do not get into
        // the result.
        if (auto owner = members.find(*pointer); owner != members.end()) owner->second.insert(member);
    }
    return members;
}

std::vector<NSManagedObjectPtr> NSManagedObjectContext::toManyMembers(NSManagedObject& owner,
                                                                      const NSRelationshipDescription& relationship) {
    auto destination = coordinator_->managedObjectModel()->entityNamed(relationship.destinationEntityName);
    std::vector<NSManagedObjectPtr> members;
    const auto keys = toManyMemberKeys({&owner}, relationship);
    // The lookup cannot miss, since toManyMemberKeys makes an entry for each owner. The keys come
    // from a set, so the members are in ascending key order.
    for (std::int64_t key : keys.at(owner.id_->primaryKey())) {
        members.push_back(objectWithID(coordinator_->objectIDFor(destination, key)));
    }
    return members;
}

// The result runs parallel to `owners`: entry i belongs to owner i, and an owner that is skipped,
// or has no to-many relationship of that name, keeps an empty list.
std::vector<std::vector<NSManagedObjectPtr>> NSManagedObjectContext::toManyMembersOfObjects(
    const std::vector<NSManagedObjectPtr>& owners, const std::string& relationshipName) {
    checkQueue();
    std::vector<std::vector<NSManagedObjectPtr>> members(owners.size());
    if (!coordinator_) return members;
    loadObjects(owners);
    // Grouped by entity because one relationship name can lead to different destinations in
    // different entities. Indexes are kept, not objects, so that each list finds its way back to
    // its owner's place.
    std::map<const NSEntityDescription*, std::vector<std::size_t>> byEntity;
    for (std::size_t i = 0; i < owners.size(); ++i) {
        const NSManagedObjectPtr& owner = owners[i];
        if (!owner || owner->fault_ || owner->inaccessible_ || owner->context_.lock().get() != this) continue;
        const NSRelationshipDescription* relationship = owner->entity()->relationshipNamed(relationshipName);
        if (relationship && relationship->toMany) byEntity[owner->entity().get()].push_back(i);
    }
    std::vector<NSManagedObjectPtr> all;
    for (const auto& [entity, indexes] : byEntity) {
        const NSRelationshipDescription& relationship = *entity->relationshipNamed(relationshipName);
        auto destination = coordinator_->managedObjectModel()->entityNamed(relationship.destinationEntityName);
        std::vector<NSManagedObject*> group;
        for (std::size_t i : indexes) group.push_back(owners[i].get());
        auto keys = toManyMemberKeys(group, relationship);
        for (std::size_t i : indexes) {
            // An owner that appears twice in the input gets its full list in both places.
            for (std::int64_t key : keys[owners[i]->id_->primaryKey()]) {
                members[i].push_back(objectWithID(coordinator_->objectIDFor(destination, key)));
                all.push_back(members[i].back());
            }
        }
    }
    // The members of all groups are loaded together, so two groups with the same destination share
    // one statement.
    loadObjects(all);
    return members;
}

// Answers with one join what would otherwise need the members and their targets as objects: the
// distinct values of one attribute, two relationships away from the owners. No value at all means
// that the store could not answer, because of unsaved changes, mixed entities, unsuitable names or
// a database error. An empty list is an answer.
std::optional<std::vector<Value>> NSManagedObjectContext::storedValuesThroughRelationships(
    const std::vector<NSManagedObjectPtr>& owners, const std::string& toManyName, const std::string& toOneName,
    const std::string& attributeName) {
    checkQueue();
    // The statement sees saved rows only, so with unsaved changes its answer could differ from the
    // objects in memory.
    if (!coordinator_ || hasChanges()) return std::nullopt;
    std::vector<std::int64_t> keys;
    const NSEntityDescription* entity = nullptr;
    for (const auto& owner : owners) {
        if (!owner || owner->inaccessible_ || owner->context_.lock().get() != this) continue;
        // The statement names one member table and one target table, so all owners must be of one
        // entity.
        if (entity && owner->entity().get() != entity) return std::nullopt;
        entity = owner->entity().get();
        keys.push_back(owner->id_->primaryKey());
    }
    std::vector<Value> values;
    if (!entity) return values;
    const auto model = coordinator_->managedObjectModel();
    const NSRelationshipDescription* toMany = entity->relationshipNamed(toManyName);
    if (!toMany || !toMany->toMany) return std::nullopt;
    const auto member = model->entityNamed(toMany->destinationEntityName);
    const NSRelationshipDescription* toOne = member ? member->relationshipNamed(toOneName) : nullptr;
    if (!toOne || toOne->toMany) return std::nullopt;
    const auto target = model->entityNamed(toOne->destinationEntityName);
    const auto attribute = target ? target->attributeIndex(attributeName) : std::nullopt;
    if (!attribute) return std::nullopt;
    sqlite3* db = connection(nullptr);
    if (!db) return std::nullopt;
    // The owners' own table is not needed, as the member's inverse column already holds the
    // owner's key. The inner join leaves out members whose to-one is empty, and DISTINCT returns a
    // target's value once however many members share it.
    auto select = statements_.statement(
        db, "SELECT DISTINCT t." + quoted(attributeName) + " FROM " + quoted(member->name()) + " m JOIN " +
                quoted(target->name()) + " t ON t.Z_PK = m." + quoted(toOneName) + " WHERE m." +
                quoted(toMany->inverseName) + " IN (SELECT value FROM json_each(?))");
    if (!select->ok()) return std::nullopt;
    select->bind(1, Value(jsonKeyArray(keys)));
    const NSAttributeType kind = target->attributes()[*attribute].attributeType;
    int rc;
    while ((rc = select->step()) == SQLITE_ROW) values.push_back(select->column(0, kind));
    // Stepping may also end in an error after some rows; the part read so far is then dropped, not
    // passed off as complete.
    if (rc != SQLITE_DONE) return std::nullopt;
    return values;
}

void NSManagedObjectContext::deleteObject(const NSManagedObjectPtr& object) { deleteObjects({object}); }

// Marks the whole batch as deleted, then follows each entity's relationships: cascading ones
// delete their targets through a further call, and other to-many ones have the members' pointers
// to the owners cleared. The rows in the store are not touched here; the objects are entered in
// pending_.
void NSManagedObjectContext::deleteObjects(const std::vector<NSManagedObjectPtr>& objects) {
    checkQueue();
    std::vector<NSManagedObjectPtr> batch;
    for (const auto& object : objects) {
        // An object of another context is skipped before anything of it is read.
        if (object && object->context_.lock().get() == this && !object->deleted_ && !object->inaccessible_) {
            batch.push_back(object);
        }
    }
    if (batch.empty()) return;
    loadObjects(batch);
    std::map<const NSEntityDescription*, std::vector<NSManagedObject*>> byEntity;
    std::vector<NSManagedObjectPtr> marked;
    for (const auto& object : batch) {
        // The batch was filtered before anything was marked, so an object listed twice is still in
        // it twice and is stopped here.
        if (object->deleted_) continue;
        // Set before any relationship is followed, so that a cascade leading back to this object
        // finds it deleted and ends.
        object->deleted_ = true;
        pending_[object->id_] = object;
        byEntity[object->entity().get()].push_back(object.get());
        marked.push_back(object);
    }
    auto model = coordinator_->managedObjectModel();
    for (const auto& [entity, owners] : byEntity) {
        for (const auto& relationship : entity->relationships()) {
            std::vector<NSManagedObjectPtr> targets;
            if (relationship.toMany) {
                auto destination = model->entityNamed(relationship.destinationEntityName);
                for (const auto& [owner, keys] : toManyMemberKeys(owners, relationship)) {
                    for (std::int64_t key : keys) targets.push_back(objectWithID(coordinator_->objectIDFor(destination, key)));
                }
                // Every rule other than Cascade is handled this way for a to-many relationship.
                // The members are loaded together first, in place of one read for each.
                if (relationship.deleteRule != NSDeleteRule::Cascade) {
                    const std::size_t inverse = *destination->toOneIndex(relationship.inverseName);
                    loadObjects(targets);
                    for (const auto& member : targets) setToOne(*member, inverse, nullptr);
                    continue;
                }
            } else if (relationship.deleteRule == NSDeleteRule::Cascade) {
                for (NSManagedObject* owner : owners) {
                    if (auto target = owner->valueForKey(relationship.name).asObjectOf<NSManagedObject>()) {
                        targets.push_back(std::move(target));
                    }
                }
            }
            // The targets of all owners go down in one call, so a cascade costs statements by
            // level and relationship, not by object. For a to-one without Cascade the list is
            // empty and the call returns at once.
            deleteObjects(targets);
        }
    }
    // Objects that were never saved have no row to delete later, so they become inaccessible now.
    // This comes last because the loops above still read their keys and relationships.
    for (const auto& object : marked) {
        if (object->inserted_) makeInaccessible(object);
    }
}
