/*
 * Loads a layout and returns its first top-level object as a view, or null when the nib is null,
 * yields no objects or starts with something else.
 */
#include "app/UI/View/KZNibUtils.h"

UIViewPtr KZNibUtils::topLevelViewFromNib(const std::string& name, const NSObjectPtr& owner) {
    return topLevelViewFromUINib(UINib::nibWithName(name), owner, {});
}

UIViewPtr KZNibUtils::topLevelViewFromUINib(const UINibPtr& nib, const NSObjectPtr& owner, const ValueDictionary& options) {
    if (!nib) return nullptr;
    const auto objects = nib->instantiateWithOwner(owner, options);
    return objects.empty() ? nullptr : std::dynamic_pointer_cast<UIView>(objects.front());
}
