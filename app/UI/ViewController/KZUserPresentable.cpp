/*
 * Finds the display text of a value of any kind, trying a presentable object first and falling
 * back to a description last.
 */
#include "app/UI/ViewController/KZUserPresentable.h"

std::string KZUserPresentableTitleFromObject(const Value& object) {
    if (auto presentable = std::dynamic_pointer_cast<KZUserPresentable>(object.asObject())) return presentable->title();
    if (object.isDictionary()) return object["title"].stringValue();
    if (object.isString()) return *object.asString();
    if (auto instance = object.asObject()) return instance->description();
    return object.description();
}
