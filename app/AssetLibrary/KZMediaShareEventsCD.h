/*
 * Gives share events a version whose values live in a managed object. The class template derives
 * from the detached event and overrides its accessors, so inherited getters such as shareNote()
 * read from the store. The work is forwarded to functions in KZMediaShareEventStore, which take
 * the key array at run time and so serve both directions with one body of code. Events come from
 * the two init functions, which also register them in a pool, and the destructor takes them out
 * again.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/AssetLibrary/KZMediaShareEvents.h"
#include "platform/coredata/ns_managed_object.h"

// A forward declaration is enough here, because the header just holds and passes shared pointers
// to the pool; the calls on it are made in the source file.
class KZMediaLibraryNotificationPool;
class KZMediaShareToEventCD;
class KZMediaShareFromEventCD;
using KZMediaShareToEventCDPtr = std::shared_ptr<KZMediaShareToEventCD>;
using KZMediaShareFromEventCDPtr = std::shared_ptr<KZMediaShareFromEventCD>;

// The stored-object side shared by both event directions: date and note through a map, item and
// participant through the relationships. Stored dates only move forward through updates.
namespace KZMediaShareEventStore {
// The keys argument must point to four entries in the slot order of the key arrays, since these
// functions index it by number without a length.
Value valueForProperty(const char* const* keys, const std::string& key, const NSManagedObjectPtr& object);
void setValue(const char* const* keys, const Value& value, const std::string& key, const NSManagedObjectPtr& object);
bool updateValue(const char* const* keys, const Value& value, const std::string& key, const NSManagedObjectPtr& object);
std::optional<std::string> attributeForProperty(const char* const* keys, const std::string& key);
std::optional<std::string> propertyForAttribute(const char* const* keys, const std::string& attribute);
bool isNonBacked(const char* const* keys, const std::string& key);
KZMediaItemPtr shareItem(const NSManagedObjectPtr& object);
KZMediaShareParticipantPtr shareParticipant(const NSManagedObjectPtr& object);
void setShareItem(const NSManagedObjectPtr& object, const KZMediaItemPtr& item);
void setShareParticipant(const NSManagedObjectPtr& object, const KZMediaShareParticipantPtr& participant);
// Leaves the pool the event was registered in (any queue: only the object's id is read).
void unbind(const KZMediaEntity* event, const std::shared_ptr<KZMediaLibraryNotificationPool>& pool,
            const NSManagedObjectPtr& object);
}  // namespace KZMediaShareEventStore

// One share event in a stored MediaShareToEvent or MediaShareFromEvent object; in its context's
// notification pool while bound.
template <class Base, const char* const* Keys>
class KZMediaShareEventCD : public Base {
protected:
    // Passes nothing to Base, so the detached event's own property map and weak references stay
    // empty and unused.
    explicit KZMediaShareEventCD(NSManagedObjectPtr managedObject) : managedObject_(std::move(managedObject)) {}

public:
    // The members are still alive in the destructor body, so the pool and the object's ID can
    // still be used to sign off.
    ~KZMediaShareEventCD() override { KZMediaShareEventStore::unbind(this, pool_, managedObject_); }

    // The item and participant keys give an empty Value here, unlike in a detached event. Use
    // shareItem() and shareParticipant() for them.
    Value valueForProperty(const std::string& key) const override {
        return KZMediaShareEventStore::valueForProperty(Keys, key, managedObject_);
    }
    void setValue(const Value& value, const std::string& key) override {
        KZMediaShareEventStore::setValue(Keys, value, key, managedObject_);
    }
    // Lists the note and date that are set, and leaves out item and participant. copy() builds on
    // this, so a copy of a stored event has neither of those two.
    ValueDictionary properties() const override {
        ValueDictionary all;
        for (const char* key : {Keys[0], Keys[1]}) {
            Value value = valueForProperty(key);
            if (!value.isNone()) all[key] = value;
        }
        return all;
    }
    // From here on, property reads give an empty Value and writes do nothing, because the store
    // functions check for a null object. The pool pointer is kept, but the destructor then has no
    // object ID to sign off with.
    void disconnectManagedObject() override { managedObject_.reset(); }
    KZMediaItemPtr shareItem() const override { return KZMediaShareEventStore::shareItem(managedObject_); }
    KZMediaShareParticipantPtr shareParticipant() const override {
        return KZMediaShareEventStore::shareParticipant(managedObject_);
    }
    // A store-backed item or participant with a bound object sets the relationship, null clears it,
    // anything else changes nothing.
    void setShareItem(const KZMediaItemPtr& item) { KZMediaShareEventStore::setShareItem(managedObject_, item); }
    void setShareParticipant(const KZMediaShareParticipantPtr& participant) {
        KZMediaShareEventStore::setShareParticipant(managedObject_, participant);
    }

    // The static functions work on a managed object directly, so importing or syncing values needs
    // no event object and no pool registration.
    static Value valueForPropertyInManagedObject(const std::string& key, const NSManagedObjectPtr& object) {
        return KZMediaShareEventStore::valueForProperty(Keys, key, object);
    }
    static void setValueForPropertyInManagedObject(const Value& value, const std::string& key,
                                                   const NSManagedObjectPtr& object) {
        KZMediaShareEventStore::setValue(Keys, value, key, object);
    }
    // Overwrites whatever is stored, including a newer date. updatePropertiesInManagedObject is
    // the variant that keeps the newer one.
    static void setPropertiesInManagedObject(const ValueDictionary& properties, const NSManagedObjectPtr& object) {
        if (!object) return;
        for (const auto& [key, value] : properties) KZMediaShareEventStore::setValue(Keys, value, key, object);
    }
    static bool updateValueForPropertyInManagedObject(const Value& value, const std::string& key,
                                                      const NSManagedObjectPtr& object) {
        return KZMediaShareEventStore::updateValue(Keys, value, key, object);
    }
    static bool updatePropertiesInManagedObject(const ValueDictionary& properties, const NSManagedObjectPtr& object) {
        if (!object) return false;
        bool written = false;
        // The |= evaluates the call for every entry even after one has returned true; a
        // short-circuiting || would skip the remaining properties. With a changed note and an
        // older date, the note is written, the date is refused and the result is true.
        for (const auto& [key, value] : properties) written |= KZMediaShareEventStore::updateValue(Keys, value, key, object);
        return written;
    }
    static bool isNonBackedMediaItemProperty(const std::string& key) { return KZMediaShareEventStore::isNonBacked(Keys, key); }

protected:
    const NSManagedObjectPtr& boundObject() const { return managedObject_; }
    // Set after construction, because the pool is known only once the finished event has been
    // registered.
    void setPool(std::shared_ptr<KZMediaLibraryNotificationPool> pool) { pool_ = std::move(pool); }
    // Runs after construction, so setValue reaches the stored version. Item and participant
    // entries in the dictionary are ignored and have to be set through setShareItem and
    // setShareParticipant.
    void writeInitialProperties(const ValueDictionary& properties) {
        for (const auto& [key, value] : properties) setValue(value, key);
    }

private:
    // Null after disconnectManagedObject, so code that uses it must allow for that.
    NSManagedObjectPtr managedObject_;
    // The notification pool the event was registered in, which its destructor leaves.
    std::shared_ptr<KZMediaLibraryNotificationPool> pool_;
};

class KZMediaShareToEventCD : public KZMediaShareEventCD<KZMediaShareToEvent, KZMediaShareToEventKeys> {
    // std::make_shared needs a public constructor. The private Token type cannot be named outside
    // the class, which steers creation to the init function, where the pool registration happens.
    struct Token {};

public:
    KZMediaShareToEventCD(Token, NSManagedObjectPtr managedObject) : KZMediaShareEventCD(std::move(managedObject)) {}
    static KZMediaShareToEventCDPtr initWithMediaShareToEvent(const NSManagedObjectPtr& managedObject,
                                                              const ValueDictionary& properties = {});
    // Returns a reference to the member, so it turns null when the event is disconnected; copy the
    // pointer to keep the object.
    const NSManagedObjectPtr& mediaShareToEvent() const { return boundObject(); }
    // Gives nullopt for the item and participant keys, which are relationships and not attributes.
    static std::optional<std::string> managedObjectAttributeForMediaShareToEventProperty(const std::string& key) {
        return KZMediaShareEventStore::attributeForProperty(KZMediaShareToEventKeys, key);
    }
    static std::optional<std::string> mediaShareToEventPropertyForManagedObjectAttribute(const std::string& attribute) {
        return KZMediaShareEventStore::propertyForAttribute(KZMediaShareToEventKeys, attribute);
    }
    // The copy is a plain detached event with no managed object and no pool, so changing it does
    // not touch the store.
    KZMediaEntityPtr copy() const override { return std::make_shared<KZMediaShareToEvent>(properties()); }
};

// The counterpart for shares received from a participant; it differs from the class above in its
// base, its key array and its names, so a change to one usually belongs in both.
class KZMediaShareFromEventCD : public KZMediaShareEventCD<KZMediaShareFromEvent, KZMediaShareFromEventKeys> {
    struct Token {};

public:
    KZMediaShareFromEventCD(Token, NSManagedObjectPtr managedObject) : KZMediaShareEventCD(std::move(managedObject)) {}
    static KZMediaShareFromEventCDPtr initWithMediaShareFromEvent(const NSManagedObjectPtr& managedObject,
                                                                  const ValueDictionary& properties = {});
    const NSManagedObjectPtr& mediaShareFromEvent() const { return boundObject(); }
    static std::optional<std::string> managedObjectAttributeForMediaShareFromEventProperty(const std::string& key) {
        return KZMediaShareEventStore::attributeForProperty(KZMediaShareFromEventKeys, key);
    }
    static std::optional<std::string> mediaShareFromEventPropertyForManagedObjectAttribute(const std::string& attribute) {
        return KZMediaShareEventStore::propertyForAttribute(KZMediaShareFromEventKeys, attribute);
    }
    // Detached in the same way as the copy of a to-event, with just the note and date.
    KZMediaEntityPtr copy() const override { return std::make_shared<KZMediaShareFromEvent>(properties()); }
};
