/*
 * Gives an alert a callback per button through one delegate attached to it under a private key.
 * Registration finds or makes that delegate and stores the callback in it; a tap looks up the
 * index there.
 */
#include "app/Categories/UIAlertView+KZ.h"

namespace {
const char kAlertBlocksDelegateKey = 0;
}  // namespace

void UIAlertViewBlocksDelegate::alertViewClickedButtonAtIndex(UIAlertView&, long buttonIndex) {
    auto it = blocks_.find(buttonIndex);
    if (it == blocks_.end() || !it->second) return;
    auto keep = shared_from_this();
    // Copied because the callback may register a new handler for this index, which would overwrite
    // the stored function while it runs.
    const Block block = it->second;
    block(buttonIndex);
}

void setButtonHandler(UIAlertView& alert, long buttonIndex, UIAlertViewBlocksDelegate::Block block) {
    auto delegate = std::dynamic_pointer_cast<UIAlertViewBlocksDelegate>(alert.associatedObject(&kAlertBlocksDelegateKey));
    if (!delegate) {
        delegate = std::make_shared<UIAlertViewBlocksDelegate>();
        alert.setAssociatedObject(&kAlertBlocksDelegateKey, delegate);
        alert.setDelegate(delegate);
    }
    delegate->setBlock(buttonIndex, std::move(block));
}

void setButtonsHandler(UIAlertView& alert, const UIAlertViewBlocksDelegate::Block& block) {
    for (long index = 0; index < alert.numberOfButtons(); ++index) setButtonHandler(alert, index, block);
}
