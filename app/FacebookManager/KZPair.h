/*
 * Holds two Values that are moved in at construction and can only be read through const references
 * afterwards, so code sharing one pair through its pointer cannot replace either value for the
 * others.
 */
#pragma once

#include <memory>
#include <utility>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"

// Two values set once at creation: a named request is (name, Graph path).
class KZPair : public NSObject {
public:
    KZPair(Value first, Value second) : firstObject_(std::move(first)), secondObject_(std::move(second)) {}
    static std::shared_ptr<KZPair> pairWithFirstObject(Value first, Value second) {
        return std::make_shared<KZPair>(std::move(first), std::move(second));
    }
    const Value& firstObject() const { return firstObject_; }
    const Value& secondObject() const { return secondObject_; }

private:
    Value firstObject_;
    Value secondObject_;
};
using KZPairPtr = std::shared_ptr<KZPair>;
