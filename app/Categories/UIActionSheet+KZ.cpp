/*
 * Gives an action sheet a callback per button through one delegate object attached to it under a
 * private key. Registering a handler fetches or makes that delegate and stores a record in it.
 * When the sheet closes, the will-dismiss call may start a second, unanimated dismissal, and the
 * did-dismiss call then runs the callback and lowers the flag raised for that dismissal.
 */
#include "app/Categories/UIActionSheet+KZ.h"

namespace {
const char kBlocksDelegateKey = 0;
}  // namespace

std::shared_ptr<UIActionSheetBlocksButton> UIActionSheetBlocksDelegate::buttonAt(long buttonIndex) const {
    auto it = buttons_.find(buttonIndex);
    return it == buttons_.end() ? nullptr : it->second;
}

void UIActionSheetBlocksDelegate::actionSheetWillDismissWithButtonIndex(UIActionSheet& sheet, long buttonIndex) {
    // Should the dismissal started below call back into this method, the raised flag stops it from
    // starting yet another.
    if (isDismissing_) return;
    auto button = buttonAt(buttonIndex);
    if (button && button->dismissAnimated) return;
    isDismissing_ = true;
    sheet.dismissWithClickedButtonIndex(buttonIndex, false);
}

void UIActionSheetBlocksDelegate::actionSheetDidDismissWithButtonIndex(UIActionSheet&, long buttonIndex) {
    // The callback may release the sheet, and with it this delegate, whose flag is still written
    // afterwards.
    auto keep = shared_from_this();
    if (auto button = buttonAt(buttonIndex); button && button->block) {
        const auto block = button->block;
        block(buttonIndex);
    }
    isDismissing_ = false;
}

std::shared_ptr<UIActionSheetBlocksDelegate> actionSheetBlocksDelegate(UIActionSheet& sheet) {
    auto delegate = std::dynamic_pointer_cast<UIActionSheetBlocksDelegate>(sheet.associatedObject(&kBlocksDelegateKey));
    if (!delegate) {
        delegate = std::make_shared<UIActionSheetBlocksDelegate>();
        sheet.setAssociatedObject(&kBlocksDelegateKey, delegate);
        sheet.setDelegate(delegate);
    }
    return delegate;
}

void setButtonHandler(UIActionSheet& sheet, long buttonIndex, UIActionSheetBlocksButton::Block block) {
    setButtonHandler(sheet, buttonIndex, true, std::move(block));
}

void setButtonHandler(UIActionSheet& sheet, long buttonIndex, bool dismissAnimated, UIActionSheetBlocksButton::Block block) {
    auto button = std::make_shared<UIActionSheetBlocksButton>();
    button->block = std::move(block);
    button->dismissAnimated = dismissAnimated;
    actionSheetBlocksDelegate(sheet)->setButton(buttonIndex, std::move(button));
}
