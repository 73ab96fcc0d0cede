#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"

// Holds an object weakly: reads null once the object is gone.
class KZWeakContainer : public NSObject {
public:
    static std::shared_ptr<KZWeakContainer> weakContainerWithObject(const NSObjectPtr& object) {
        auto box = std::make_shared<KZWeakContainer>();
        box->setContainedObject(object);
        return box;
    }

    NSObjectPtr containedObject() const { return object_.lock(); }
    // Whether the object is gone, told without taking a reference: a check never becomes the last
    // owner of the object and so never runs its destructor.
    bool isEmpty() const { return object_.expired(); }
    void setContainedObject(const NSObjectPtr& object) { object_ = object; }

    std::string description() const override {
        char text[96];
        std::snprintf(text, sizeof text, "KZWeakContainer[%p] containedObject=%p", static_cast<const void*>(this),
                      static_cast<const void*>(object_.lock().get()));
        return text;
    }

private:
    std::weak_ptr<NSObject> object_;
};
