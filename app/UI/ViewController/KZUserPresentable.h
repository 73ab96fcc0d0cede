#pragma once

#include <string>

#include "platform/foundation/value.h"
#include "platform/uikit/ui_image.h"

// An object that shows itself to the user as a title (and, where a screen draws one, an image).
class KZUserPresentable {
public:
    virtual ~KZUserPresentable() = default;
    virtual std::string title() const = 0;
    virtual UIImagePtr image() const { return nullptr; }
    virtual Value representedObject() const { return Value(); }
};

// The text a sheet or alert button shows for an item: a presentable object's title, a dictionary's
// "title", a string itself, anything else its description.
std::string KZUserPresentableTitleFromObject(const Value& object);
