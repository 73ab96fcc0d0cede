#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"

enum UIBarButtonSystemItem : int {
    UIBarButtonSystemItemDone = 0,
    UIBarButtonSystemItemCancel = 1,
};

enum UIBarButtonItemStyle : int {
    UIBarButtonItemStylePlain = 0,
    UIBarButtonItemStyleBordered = 1,
    UIBarButtonItemStyleDone = 2,
};

// A button of a navigation bar: a system item (Done, Cancel) or a titled one, with the action it runs
// when tapped while enabled. The bar that shows it hears of every change.
class UIBarButtonItem : public NSObject {
public:
    using Action = std::function<void(UIBarButtonItem& item)>;

    UIBarButtonItem(UIBarButtonSystemItem systemItem, Action action);
    UIBarButtonItem(std::string title, UIBarButtonItemStyle style, Action action);

    // The system items' titles are "Done" and "Cancel".
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    UIBarButtonItemStyle style() const { return style_; }
    bool isSystemItem() const { return isSystemItem_; }
    UIBarButtonSystemItem systemItem() const { return systemItem_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // The user taps it: the action runs when it is enabled.
    void tap();

    // Called after each change (the bar showing the item sets it).
    void setChangeObserver(std::function<void()> observer) { changed_ = std::move(observer); }

private:
    void changed() const {
        if (changed_) changed_();
    }

    std::string title_;
    UIBarButtonItemStyle style_ = UIBarButtonItemStylePlain;
    bool isSystemItem_ = false;
    UIBarButtonSystemItem systemItem_ = UIBarButtonSystemItemDone;
    bool enabled_ = true;
    Action action_;
    std::function<void()> changed_;
};

using UIBarButtonItemPtr = std::shared_ptr<UIBarButtonItem>;
