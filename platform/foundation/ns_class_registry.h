#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"

// Classes looked up by name, as the platform makes an app's delegate or a layout's objects from the
// class names it is given.
class NSClassRegistry {
public:
    using Factory = std::function<NSObjectPtr()>;

    static void registerClass(const std::string& name, Factory factory);
    template <class T>
    static void registerClass(const std::string& name) {
        registerClass(name, [] { return std::static_pointer_cast<NSObject>(std::make_shared<T>()); });
    }
    // A new object of the named class; null when no class has that name.
    static NSObjectPtr createInstance(const std::string& name);
};
