#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"

// A layout file ("nib"): here a function registered under the layout's name that makes its objects,
// sets their properties through their setters and connects them to the owner (the owner's class is
// the layout's; the function casts it). Instantiating returns the layout's top-level objects, after
// every view in their trees was told awakeFromNib.
class UINib : public NSObject {
public:
    using Builder = std::function<std::vector<NSObjectPtr>(const NSObjectPtr& owner, const ValueDictionary& options)>;

    // Registers (or replaces) the layout of the name.
    static void registerNib(const std::string& name, Builder builder);
    static void unregisterNib(const std::string& name);
    // The registered layout; null when no layout has the name.
    static std::shared_ptr<UINib> nibWithName(const std::string& name);

    UINib(std::string name, Builder builder) : name_(std::move(name)), builder_(std::move(builder)) {}
    const std::string& name() const { return name_; }
    std::vector<NSObjectPtr> instantiateWithOwner(const NSObjectPtr& owner, const ValueDictionary& options = {}) const;

private:
    std::string name_;
    Builder builder_;
};

using UINibPtr = std::shared_ptr<UINib>;
