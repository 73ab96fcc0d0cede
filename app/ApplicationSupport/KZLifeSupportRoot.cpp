/*
 * Keeps a set of strong references behind one mutex, so an object is held once however often it is
 * added.
 */
#include "app/ApplicationSupport/KZLifeSupportRoot.h"

#include <cstdio>

void KZLifeSupportRoot::addObject(const NSObjectPtr& object) {
    if (!object) return;
    std::lock_guard lock(setLock_);
    objectSet_.insert(object);
}

void KZLifeSupportRoot::removeObject(const NSObjectPtr& object) {
    if (!object) return;
    NSObjectPtr released;  // freed after the lock is given back
    // Locals are destroyed in reverse order, so the mutex is unlocked before released lets go. An
    // object's destructor may then call back into this root without deadlocking.
    std::lock_guard lock(setLock_);
    if (auto it = objectSet_.find(object); it != objectSet_.end()) {
        released = *it;
        objectSet_.erase(it);
    }
}

void KZLifeSupportRoot::removeAllObjects() {
    // Declared before the lock for the same reason: the swap empties the set under the lock, and
    // the objects are freed after it.
    std::set<NSObjectPtr> released;
    std::lock_guard lock(setLock_);
    released.swap(objectSet_);
}

std::size_t KZLifeSupportRoot::objectCount() const {
    std::lock_guard lock(setLock_);
    return objectSet_.size();
}

std::vector<NSObjectPtr> KZLifeSupportRoot::allObjects() const {
    std::lock_guard lock(setLock_);
    // The copies are strong references too, and keep the objects alive while the caller holds the
    // result.
    return {objectSet_.begin(), objectSet_.end()};
}

std::string KZLifeSupportRoot::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<KZLifeSupportRoot-" + std::string(address) + ": " + name_ + ">";
}
