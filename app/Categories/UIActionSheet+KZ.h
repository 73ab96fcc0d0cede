#pragma once

#include <functional>
#include <map>
#include <memory>

#include "platform/uikit/ui_action_sheet.h"

// One button's record: its callback and whether the sheet closes with animation.
class UIActionSheetBlocksButton : public NSObject {
public:
    using Block = std::function<void(long buttonIndex)>;
    Block block;
    bool dismissAnimated = true;
};

// The companion delegate of an action sheet. A button without a record, or one whose record closes
// without animation, makes the delegate dismiss the sheet again at once without animation; the
// button's callback runs once the sheet has gone.
class UIActionSheetBlocksDelegate : public NSObject, public UIActionSheetDelegate {
public:
    void setButton(long buttonIndex, std::shared_ptr<UIActionSheetBlocksButton> button) {
        buttons_[buttonIndex] = std::move(button);
    }
    bool isDismissing() const { return isDismissing_; }

    void actionSheetWillDismissWithButtonIndex(UIActionSheet& sheet, long buttonIndex) override;
    void actionSheetDidDismissWithButtonIndex(UIActionSheet& sheet, long buttonIndex) override;

private:
    std::shared_ptr<UIActionSheetBlocksButton> buttonAt(long buttonIndex) const;

    std::map<long, std::shared_ptr<UIActionSheetBlocksButton>> buttons_;
    bool isDismissing_ = false;
};

// The sheet's companion delegate, made, attached (the sheet keeps it) and set as delegate when missing.
std::shared_ptr<UIActionSheetBlocksDelegate> actionSheetBlocksDelegate(UIActionSheet& sheet);
// Registers the button's record, replacing an earlier one; the first form closes with animation.
void setButtonHandler(UIActionSheet& sheet, long buttonIndex, UIActionSheetBlocksButton::Block block);
void setButtonHandler(UIActionSheet& sheet, long buttonIndex, bool dismissAnimated, UIActionSheetBlocksButton::Block block);
