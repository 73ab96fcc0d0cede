/*
 * Keeps a process-wide map from class names to factories, guarded by one mutex; registering a name
 * again replaces its factory.
 */
#include "platform/foundation/ns_class_registry.h"

#include <map>
#include <mutex>

namespace {
std::mutex registryMutex;
std::map<std::string, NSClassRegistry::Factory>& registry() {
    static std::map<std::string, NSClassRegistry::Factory> classes;
    return classes;
}
}  // namespace

void NSClassRegistry::registerClass(const std::string& name, Factory factory) {
    std::lock_guard lock(registryMutex);
    registry()[name] = std::move(factory);
}

NSObjectPtr NSClassRegistry::createInstance(const std::string& name) {
    // Copied out so that the factory runs without the lock and may itself use the registry.
    Factory factory;
    {
        std::lock_guard lock(registryMutex);
        auto it = registry().find(name);
        if (it == registry().end()) return nullptr;
        factory = it->second;
    }
    return factory();
}
