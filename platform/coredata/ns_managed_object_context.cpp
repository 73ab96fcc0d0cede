/*
 * Turns rows of a SQLite store into live objects and tracks their unsaved edits, with at most one
 * registered object for an id. A row comes from the coordinator's cache or, failing that, from a
 * select by primary key over the context's own connection, which is opened on first need; it stays
 * in the object until the object is refreshed or forgotten. Edits change the object's row, note
 * the key on the object and put the object in pending_, from which the change queries answer. A
 * coordinator must be set before objects can be registered or inserted, and setting another one
 * forgets the objects made so far.
 */
#include "platform/coredata/ns_managed_object_context.h"

#include <algorithm>
#include <cassert>

#include "platform/coredata/core_data_errors.h"
#include "platform/coredata/sqlite_statement.h"

std::string storeColumnList(const NSEntityDescription& entity, const std::string& alias);
std::string rowByKeySQL(const NSEntityDescription& entity);

// Each name is preceded by a comma, so the list must follow another column: attributes a and b
// with the alias "t." give , t."a", t."b". Attributes come first, then to-one relationships; the
// row readers below count on this order.
std::string storeColumnList(const NSEntityDescription& entity, const std::string& alias) {
    // Built in place: saves and loads ask for it once an object.
    std::string columns;
    // Comma, space and two quotes take 4 of the 24 characters, so names averaging up to 20
    // characters fit without a second allocation.
    columns.reserve((entity.attributes().size() + entity.toOneRelationships().size()) * (alias.size() + 24));
    // Each name in double quotes, as quoted() writes it.
    auto add = [&](const std::string& name) { columns.append(", ").append(alias).append(1, '"').append(name).append(1, '"'); };
    for (const auto& a : entity.attributes()) add(a.name);
    for (std::size_t r : entity.toOneRelationships()) add(entity.relationships()[r].name);
    return columns;
}

// Column 0 of the result is the primary key, so the stored values start at column 1.
std::string rowByKeySQL(const NSEntityDescription& entity) {
    std::string sql = "SELECT Z_PK";
    sql.append(storeColumnList(entity, "")).append(" FROM ").append(quoted(entity.name())).append(" WHERE Z_PK = ?");
    return sql;
}

// firstColumn is where the entity's columns start in the statement, in the order storeColumnList
// writes them. In the finished row attribute i is at index i, and to-one r at the number of
// attributes plus r.
StoredRowPtr readStoredRow(const SQLiteStatement& statement, const NSEntityDescription& entity, int firstColumn) {
    // The columns in place, then packed in one block; the list is kept for the thread's next row.
    thread_local std::vector<StoredValueRef> values;
    // Clearing keeps the capacity. It is also needed here, not just after packing, because an
    // exception in an earlier call could have left values behind.
    values.clear();
    values.reserve(entity.attributes().size() + entity.toOneRelationships().size());
    int column = firstColumn;
    for (const auto& a : entity.attributes()) values.push_back(statement.storedColumnRef(column++, a.attributeType));
    for (std::size_t i = 0; i < entity.toOneRelationships().size(); ++i) {
        // A to-one relationship is stored as the primary key of its target, hence an integer
        // column.
        values.push_back(statement.storedColumnRef(column++, NSAttributeType::Integer64));
    }
    auto row = StoredRow::packed(values);
    values.clear();
    return row;
}

// Compares in place, without building a row, and stops at the first difference. The row must have
// a value for each attribute and to-one of the entity, in readStoredRow's order.
bool storedRowMatches(const SQLiteStatement& statement, const NSEntityDescription& entity, int firstColumn,
                      const StoredRow& row) {
    int column = firstColumn;
    std::size_t i = 0;
    for (const auto& a : entity.attributes()) {
        if (!statement.storedColumnEquals(column++, a.attributeType, row[i++])) return false;
    }
    for (std::size_t r = 0; r < entity.toOneRelationships().size(); ++r) {
        if (!statement.storedColumnEquals(column++, NSAttributeType::Integer64, row[i++])) return false;
    }
    return true;
}

// The context has to be owned by a shared_ptr, since performBlock and registerObject call
// shared_from_this.
std::shared_ptr<NSManagedObjectContext> NSManagedObjectContext::initWithConcurrencyType(
    NSManagedObjectContextConcurrencyType type, DispatchQueuePtr queue) {
    return std::make_shared<NSManagedObjectContext>(Token{}, type, std::move(queue));
}

// For the main queue type a queue passed in is ignored.
NSManagedObjectContext::NSManagedObjectContext(Token, NSManagedObjectContextConcurrencyType type, DispatchQueuePtr queue)
    : type_(type),
      queue_(type == NSMainQueueConcurrencyType ? DispatchQueue::main()
             : queue                            ? std::move(queue)
                                                : DispatchQueue::create("NSManagedObjectContext")) {}

// Callers may still hold objects after the context is gone, so each registered one is marked
// before the map lets go of it.
NSManagedObjectContext::~NSManagedObjectContext() {
    for (auto& [id, object] : objects_) {
        object->inaccessible_ = true;
    }
    // The statements go before the connection: sqlite3_close refuses to close one that still has
    // unfinalized statements.
    statements_.clear();
    if (db_) sqlite3_close(db_);
}

// The queued block holds the context, so it lives at least until the block has run, even if the
// caller drops its last reference.
void NSManagedObjectContext::performBlock(std::function<void()> block) {
    auto self = std::static_pointer_cast<NSManagedObjectContext>(shared_from_this());
    queue_->async([self, block = std::move(block)] { block(); });
}

void NSManagedObjectContext::performBlockAndWait(std::function<void()> block) {
    // Already on the queue, the block runs directly; waiting there for a serial queue to reach it
    // would never end.
    if (queue_->isCurrent()) block();
    else queue_->sync(block);
}

void NSManagedObjectContext::checkQueue() const {
    assert(queue_->isCurrent() && "an object context used off its queue");
}

// The old objects carry ids of the old coordinator, and the statements and data version belong to
// the old connection, so all go before the switch. The new connection is opened by the first call
// of connection().
void NSManagedObjectContext::setPersistentStoreCoordinator(NSPersistentStoreCoordinatorPtr coordinator) {
    checkQueue();
    reset();
    statements_.clear();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    dataVersion_.reset();
    coordinator_ = std::move(coordinator);
}

// Opens the connection once and keeps it for the context, which closes it. While db_ is null, each
// call tries to open it again.
sqlite3* NSManagedObjectContext::connection(NSErrorPtr* error) {
    if (!db_ && coordinator_) db_ = coordinator_->openConnection(error);
    else if (!coordinator_) setCoreDataError(error, CoreDataErrorCode::StoreOpen, "The context has no coordinator");
    return db_;
}

// Replaces any entry the id already has, which would leave two objects for one id. Callers
// therefore look the id up first or, as for an insert, use a newly reserved key.
NSManagedObjectPtr NSManagedObjectContext::registerObject(const NSManagedObjectIDPtr& id) {
    auto self = std::static_pointer_cast<NSManagedObjectContext>(shared_from_this());
    auto object = std::make_shared<NSManagedObject>(self, id);
    objects_[id] = object;
    return object;
}

NSManagedObjectPtr NSManagedObjectContext::registeredOrNewObject(const NSManagedObjectIDPtr& id,
                                                                 const std::shared_ptr<NSManagedObjectContext>& self) {
    if (!id || !coordinator_ || id->coordinator() != coordinator_.get()) return nullptr;
    // The slot is made empty first, so that one look-up serves both the search and the insertion.
    auto [slot, added] = objects_.try_emplace(id);
    if (added) {
        try {
            slot->second = std::make_shared<NSManagedObject>(self, id);
        } catch (...) {
            // An empty slot left in the map would later be handed out as a registered object.
            objects_.erase(slot);
            throw;
        }
    }
    return slot->second;
}

// An object already registered for the id wins and the prepared one is left unused, so existing
// references and unsaved changes stay valid.
NSManagedObjectPtr NSManagedObjectContext::registeredOrPreparedObject(const NSManagedObjectIDPtr& id,
                                                                      const NSManagedObjectPtr& prepared, bool current) {
    if (!id || !coordinator_ || id->coordinator() != coordinator_.get()) return nullptr;
    auto [slot, added] = objects_.try_emplace(id, prepared);
    if (added && !current) {
        prepared->values_.reset();
        prepared->fault_ = true;
    }
    return slot->second;
}

// The prepared list runs parallel to the ids, with null for a null id; an object without a row
// stays a fault. When rows and ids differ in number nothing is prepared, and objectsWithIDs makes
// the objects itself.
void NSManagedObjectContext::prepareObjects(NSCachedRows& cached, const std::shared_ptr<NSManagedObjectContext>& context) {
    cached.prepared.clear();
    cached.preparedFor = nullptr;
    if (!context || cached.rows.size() != cached.ids.size()) return;
    cached.prepared.reserve(cached.ids.size());
    for (std::size_t i = 0; i < cached.ids.size(); ++i) {
        NSManagedObjectPtr object = cached.ids[i] ? std::make_shared<NSManagedObject>(context, cached.ids[i]) : nullptr;
        if (object && cached.rows[i]) {
            object->values_ = cached.rows[i];
            object->fault_ = false;
        }
        cached.prepared.push_back(std::move(object));
    }
    // Set last: objectsWithIDs takes the prepared objects only when this names its context, so a
    // list cut short by an exception is not used.
    cached.preparedFor = context.get();
}

NSManagedObjectPtr NSManagedObjectContext::insertNewObjectForEntityForName(const std::string& entityName,
                                                                           NSErrorPtr* error) {
    checkQueue();
    auto entity = coordinator_ ? coordinator_->managedObjectModel()->entityNamed(entityName) : nullptr;
    if (!entity || !coordinator_->hasStore()) {
        setCoreDataError(error, CoreDataErrorCode::InvalidValue, "Cannot insert an object of entity " + entityName);
        return nullptr;
    }
    // The key is reserved now rather than at the save, so other objects can refer to the new one
    // by key while it is still unsaved.
    auto id = coordinator_->objectIDFor(entity, coordinator_->reservePrimaryKey(*entity));
    auto object = registerObject(id);
    // Not a fault, because there is no stored row yet that a load could find.
    object->fault_ = false;
    object->inserted_ = true;
    // One empty value for each attribute and to-one: 3 attributes and 2 to-ones give a row of 5.
    object->values_ = std::make_shared<StoredRow>(entity->attributes().size() + entity->toOneRelationships().size());
    pending_[id] = object;
    for (std::size_t i = 0; i < entity->attributes().size(); ++i) {
        if (entity->attributes()[i].setsInsertionDate) object->mutableRow().set(i, storedFromValue(NSDate::date()));
    }
    return object;
}

// Takes the pointer by value: the maps may hold the last other references, and the object must
// survive both erasures to be marked.
void NSManagedObjectContext::makeInaccessible(NSManagedObjectPtr object) {
    objects_.erase(object->id_);
    pending_.erase(object->id_);
    object->inaccessible_ = true;
    object->fault_ = true;
}

// Does not check that a row exists; for an id without one the returned object fails when it is
// loaded.
NSManagedObjectPtr NSManagedObjectContext::objectWithID(const NSManagedObjectIDPtr& id) {
    checkQueue();
    if (!id || !coordinator_ || id->coordinator() != coordinator_.get()) return nullptr;
    if (auto it = objects_.find(id); it != objects_.end()) return it->second;
    return registerObject(id);
}

// Gives one entry for each id, nulls included, so index i of the result belongs to ids[i]. Rows go
// only into faults; an object already loaded keeps its values and unsaved changes.
std::vector<NSManagedObjectPtr> NSManagedObjectContext::objectsWithIDs(const NSCachedRows& cached) {
    checkQueue();
    std::vector<NSManagedObjectPtr> objects;
    objects.reserve(cached.ids.size());
    objects_.reserve(objects_.size() + cached.ids.size());
    const bool current = coordinator_ && cached.rows.size() == cached.ids.size() &&
                         coordinator_->cachedRowsAreCurrent(cached);
    const auto self = std::static_pointer_cast<NSManagedObjectContext>(shared_from_this());
    const bool prepared = cached.preparedFor == this && cached.prepared.size() == cached.ids.size();
    for (std::size_t i = 0; i < cached.ids.size(); ++i) {
        // A prepared object forgotten by a reset since it was registered is not taken again.
        NSManagedObjectPtr object = prepared && cached.prepared[i] && !cached.prepared[i]->inaccessible_
                                        ? registeredOrPreparedObject(cached.ids[i], cached.prepared[i], current)
                                        : registeredOrNewObject(cached.ids[i], self);
        // The row is what loadObject would read from the cache now.
        if (object && current && object->fault_ && !object->inaccessible_ && cached.rows[i]) {
            object->values_ = cached.rows[i];
            object->fault_ = false;
        }
        objects.push_back(std::move(object));
    }
    return objects;
}

// When the load fails the caller gets null, but the object stays registered as a fault.
NSManagedObjectPtr NSManagedObjectContext::existingObjectWithID(const NSManagedObjectIDPtr& id, NSErrorPtr* error) {
    auto object = objectWithID(id);
    if (!object) {
        setCoreDataError(error, CoreDataErrorCode::WrongContext, "Not an id of this context's coordinator");
        return nullptr;
    }
    return object->willAccessValueForKey("", error) ? object : nullptr;
}

NSManagedObjectPtr NSManagedObjectContext::objectRegisteredForID(const NSManagedObjectIDPtr& id) const {
    checkQueue();
    auto it = id ? objects_.find(id) : objects_.end();
    return it == objects_.end() ? nullptr : it->second;
}

// Needs a coordinator. A row read from the store is put in the coordinator's cache, so the next
// read of the id can skip the query.
StoredRowPtr NSManagedObjectContext::readRow(const NSManagedObjectID& id, NSErrorPtr* error) {
    if (auto cached = coordinator_->cachedRow(id)) return cached;
    sqlite3* db = connection(error);
    if (!db) return nullptr;
    const auto& entity = *id.entity();
    auto select = statements_.statement(db, rowByKeySQL(entity));
    if (!select->ok()) {
        setCoreDataError(error, CoreDataErrorCode::Fetch, sqlite3_errmsg(db));
        return nullptr;
    }
    select->bind(1, Value(static_cast<long long>(id.primaryKey())));
    if (select->step() != SQLITE_ROW) {
        setCoreDataError(error, CoreDataErrorCode::ObjectInaccessible, "No stored object " + id.URIRepresentation());
        return nullptr;
    }
    auto row = readStoredRow(*select, entity, 1);
    coordinator_->cacheRow(id, row);
    return row;
}

// Does nothing for a loaded object, and leaves a fault as it was when the row cannot be read.
bool NSManagedObjectContext::loadObject(NSManagedObject& object, NSErrorPtr* error) {
    if (!object.fault_) return true;
    auto row = readRow(*object.id_, error);
    if (!row) return false;
    object.values_ = row;
    object.fault_ = false;
    return true;
}

// Keys form a set, so changing one twice counts once. pending_ holds the object itself, which
// keeps it alive while its changes are unsaved.
void NSManagedObjectContext::markChanged(NSManagedObject& object, const std::string& key) {
    object.changed_.insert(key);
    pending_[object.id_] = std::static_pointer_cast<NSManagedObject>(object.shared_from_this());
}

// toOneIndex counts among the to-one relationships only. With 3 attributes and relationships of
// which numbers 1 and 2 are to-one, index 1 means column 3 + 1 = 4 and relationship number 2.
// Nothing is marked when the row cannot be loaded or already holds the target's key.
void NSManagedObjectContext::setToOne(NSManagedObject& object, std::size_t toOneIndex, const NSManagedObjectPtr& target) {
    if (!loadObject(object, nullptr)) return;
    const auto& entity = *object.entity();
    StoredValue key = target ? StoredValue(target->id_->primaryKey()) : StoredValue();
    const std::size_t column = entity.attributes().size() + toOneIndex;
    if (object.values_->holds(column, key)) return;
    // Read before the column is overwritten; it is needed below to find the owner that loses the
    // object.
    const std::optional<std::int64_t> previous = storedKey((*object.values_)[column]);
    object.mutableRow().set(column, std::move(key));
    const NSRelationshipDescription& relationship = entity.relationships()[entity.toOneRelationships()[toOneIndex]];
    markChanged(object, relationship.name);
    // The owners on the inverse side, the one left and the one joined, changed too: their to-many
    // lost or gained the object.
    auto destination = coordinator_->managedObjectModel()->entityNamed(relationship.destinationEntityName);
    const NSRelationshipDescription* inverse = destination ? destination->relationshipNamed(relationship.inverseName) : nullptr;
    // A to-many has no column of its own, so marking the owners is enough. A to-one inverse is not
    // touched here.
    if (!inverse || !inverse->toMany) return;
    if (previous) {
        // The former owner may get registered as a fault by this; noting the key on it does not
        // load its row.
        if (auto left = objectWithID(coordinator_->objectIDFor(destination, *previous)); left && !left->deleted_)
            markChanged(*left, inverse->name);
    }
    if (target && !target->deleted_) markChanged(*target, inverse->name);
}

// Being in pending_ is not enough, since a merge places objects there too while its event runs;
// each object is asked.
bool NSManagedObjectContext::hasChanges() const {
    checkQueue();
    for (const auto& [id, object] : pending_) {
        if (object->hasChanges()) return true;
    }
    return false;
}

namespace {

template <class Test>
std::vector<NSManagedObjectPtr> objectsWhere(const auto& objects, Test test) {
    std::vector<NSManagedObjectPtr> result;
    for (const auto& [id, object] : objects) {
        if (test(*object)) result.push_back(object);
    }
    // The hash map has no useful order, so results are sorted by entity index, then primary key:
    // key 9 of entity 0 comes before key 2 of entity 1.
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
        if (a->entity()->index() != b->entity()->index()) return a->entity()->index() < b->entity()->index();
        return a->objectID()->primaryKey() < b->objectID()->primaryKey();
    });
    return result;
}

}  // namespace

// An insert that was deleted again is left out here and counts among deletedObjects while it is
// pending.
std::vector<NSManagedObjectPtr> NSManagedObjectContext::insertedObjects() const {
    checkQueue();
    return objectsWhere(pending_, [](const NSManagedObject& o) { return o.inserted_ && !o.deleted_; });
}

std::vector<NSManagedObjectPtr> NSManagedObjectContext::updatedObjects() const {
    checkQueue();
    return objectsWhere(pending_, [](const NSManagedObject& o) { return o.isUpdated(); });
}

std::vector<NSManagedObjectPtr> NSManagedObjectContext::deletedObjects() const {
    checkQueue();
    return objectsWhere(pending_, [](const NSManagedObject& o) { return o.deleted_; });
}

std::vector<NSManagedObjectPtr> NSManagedObjectContext::registeredObjects() const {
    checkQueue();
    return objectsWhere(objects_, [](const NSManagedObject&) { return true; });
}

void NSManagedObjectContext::reset() {
    checkQueue();
    // The objects are moved out first, so both maps are already empty when the objects are marked
    // and released. The connection and its statements stay open for further use.
    auto objects = std::move(objects_);
    objects_.clear();
    pending_.clear();
    for (auto& [id, object] : objects) object->inaccessible_ = true;
}

// An inserted object is skipped, as it has no stored row to go back to.
void NSManagedObjectContext::refreshObject(const NSManagedObjectPtr& object, bool mergeChanges) {
    checkQueue();
    if (!object || !object->isAccessible() || object->inserted_) return;
    if (!mergeChanges) {
        // Also takes back an unsaved deletion. Nothing is read here: as a fault the object gets
        // its row at the next load.
        object->changed_.clear();
        object->deleted_ = false;
        object->fault_ = true;
        pending_.erase(object->id_);
        return;
    }
    auto row = readRow(*object->id_, nullptr);
    if (!row) return;
    const auto& entity = *object->entity();
    // A fault takes the whole row even when it has changed keys, since setToOne can note a to-many
    // key on an object that was never loaded.
    if (object->fault_ || object->changed_.empty()) {
        object->values_ = row;
    } else {
        // Columns past the attributes are to-ones: with 2 attributes, column 3 is to-one number 1.
        // Columns whose key has an unsaved change keep the object's value, and the key stays
        // marked for the next save.
        for (std::size_t i = 0; i < row->size(); ++i) {
            std::string key = i < entity.attributes().size()
                                  ? entity.attributes()[i].name
                                  : entity.relationships()[entity.toOneRelationships()[i - entity.attributes().size()]].name;
            if (!object->changed_.count(key)) object->mutableRow().set(i, (*row)[i]);
        }
    }
    object->fault_ = false;
}

std::string NSManagedObjectContext::description() const {
    return std::string("<NSManagedObjectContext ") + (type_ == NSMainQueueConcurrencyType ? "main" : "private") + " " +
           queue_->label() + ">";
}
