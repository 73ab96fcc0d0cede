#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/ns_object.h"

// Holds strong references to objects that would otherwise be freed while they finish asynchronous
// work. Callable from any thread; going away releases every object.
class KZLifeSupportRoot : public NSObject {
public:
    explicit KZLifeSupportRoot(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    // A null object is ignored.
    void addObject(const NSObjectPtr& object);
    // A null object, or one not held, changes nothing.
    void removeObject(const NSObjectPtr& object);
    void removeAllObjects();
    std::size_t objectCount() const;
    std::vector<NSObjectPtr> allObjects() const;
    // "<KZLifeSupportRoot-0x...: name>".
    std::string description() const override;

private:
    const std::string name_;
    mutable std::mutex setLock_;
    std::set<NSObjectPtr> objectSet_;
};
