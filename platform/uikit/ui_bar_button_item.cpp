/*
 * Makes bar buttons, runs their actions and reports changes to the bar through the observer.
 * Setting a title reports even an equal one, while setting the enabled state reports real changes
 * only.
 */
#include "platform/uikit/ui_bar_button_item.h"

UIBarButtonItem::UIBarButtonItem(UIBarButtonSystemItem systemItem, Action action)
    : title_(systemItem == UIBarButtonSystemItemCancel ? "Cancel" : "Done"),
      style_(systemItem == UIBarButtonSystemItemDone ? UIBarButtonItemStyleDone : UIBarButtonItemStylePlain),
      isSystemItem_(true), systemItem_(systemItem), action_(std::move(action)) {}

UIBarButtonItem::UIBarButtonItem(std::string title, UIBarButtonItemStyle style, Action action)
    : title_(std::move(title)), style_(style), action_(std::move(action)) {}

void UIBarButtonItem::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}

void UIBarButtonItem::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    changed();
}

void UIBarButtonItem::tap() {
    if (!enabled_ || !action_) return;
    // The action may drop the last other reference to the item; this one keeps it alive until the
    // action returns.
    auto keep = shared_from_this();
    action_(*this);
}
