#pragma once

#include <functional>
#include <map>
#include <memory>

#include "platform/uikit/ui_alert_view.h"

// The companion delegate of an alert: a callback per button index. Made on first use, attached to the
// alert for its lifetime (the alert keeps it) and set as its delegate.
class UIAlertViewBlocksDelegate : public NSObject, public UIAlertViewDelegate {
public:
    using Block = std::function<void(long buttonIndex)>;

    void setBlock(long buttonIndex, Block block) { blocks_[buttonIndex] = std::move(block); }
    // Calls the tapped button's callback, when it has one.
    void alertViewClickedButtonAtIndex(UIAlertView& alert, long buttonIndex) override;

private:
    std::map<long, Block> blocks_;
};

// Registers the callback for the button, replacing an earlier one.
void setButtonHandler(UIAlertView& alert, long buttonIndex, UIAlertViewBlocksDelegate::Block block);
// Registers one callback for every button the alert has; it hears the tapped button's index.
void setButtonsHandler(UIAlertView& alert, const UIAlertViewBlocksDelegate::Block& block);
