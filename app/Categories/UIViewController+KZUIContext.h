#pragma once

#include <memory>
#include <optional>

#include "app/Categories/NSDictionary+KZUIContext.h"
#include "platform/uikit/ui_view_controller.h"

// A content screen: it answers the UI context of what it shows, or none.
class KZUIContextInfoProviding {
public:
    virtual ~KZUIContextInfoProviding() = default;
    virtual std::optional<ValueDictionary> UIContextInfo() const = 0;
};

// A screen that shows one content screen at a time (the home screen): the walk for a context goes on
// with the content screen shown, when there is one.
class KZUIContextContentContainer {
public:
    virtual ~KZUIContextContentContainer() = default;
    virtual UIViewControllerPtr currentContentViewController() const = 0;
};

// The context of the nearest content screen: the screen itself, else its parents, else the screen
// that presented it, and on from there; a content container hands the walk to its content screen. The
// page-0 context when none answers, or when the walk would visit a screen a second time.
ValueDictionary firstAvailableUIContextInfo(const UIViewControllerPtr& screen);
