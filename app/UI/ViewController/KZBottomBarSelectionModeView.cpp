#include "app/UI/ViewController/KZBottomBarSelectionModeView.h"

#include "platform/foundation/ns_string_compare.h"
#include "platform/uikit/ui_device.h"

void KZBottomBarSelectionModeView::setAvailableActions(unsigned actions) {
    availableActions_ = actions;
    setNeedsLayout();
}

UIButtonPtr KZBottomBarSelectionModeView::buttonForAction(unsigned action) const {
    switch (action) {
    case KZSelectionModeActionAddToCollection: return addToCollectionButton;
    case KZSelectionModeActionRemoveFromCollection: return removeFromCollectionButton;
    case KZSelectionModeActionDelete: return deleteButton;
    case KZSelectionModeActionShare: return shareButton;
    case KZSelectionModeActionUnshare: return unshareButton;
    case KZSelectionModeActionTransfer: return transferButton;
    case KZSelectionModeActionUpload: return uploadButton;
    case KZSelectionModeActionDownload: return downloadButton;
    default: return nullptr;
    }
}

void KZBottomBarSelectionModeView::setActionEnabled(unsigned action, bool enabled) {
    if (auto button = buttonForAction(action)) button->setEnabled(enabled);
}

void KZBottomBarSelectionModeView::touchedActionButton(unsigned action, const UIButtonPtr& sender) {
    auto keep = shared_from_this();
    if (auto d = delegate()) d->bottomBarSelectionModeViewDidSelectAction(*this, action, sender);
}

void KZBottomBarSelectionModeView::updateButtonHiddenStates() {
    static constexpr unsigned order[] = {KZSelectionModeActionUpload,   KZSelectionModeActionDownload,
                                         KZSelectionModeActionShare,    KZSelectionModeActionAddToCollection,
                                         KZSelectionModeActionTransfer, KZSelectionModeActionUnshare,
                                         KZSelectionModeActionRemoveFromCollection, KZSelectionModeActionDelete};
    bool rightAlignedShown = false;
    for (unsigned action : order) {
        auto button = buttonForAction(action);
        if (!button) continue;
        const bool shown = (availableActions_ & action) != 0;
        button->setHidden(!shown);
        if (shown && rightAlignedActions_ && (*rightAlignedActions_ & action)) rightAlignedShown = true;
    }
    if (!rightAlignedShown && buttonBarView) {
        CGRect frame = buttonBarView->frame();
        frame.size.width = bounds().size.width;
        buttonBarView->setFrame(frame);
    }
}

void KZBottomBarSelectionModeView::layoutSubviews() {
    UIView::layoutSubviews();
    updateButtonHiddenStates();
}

void KZBottomBarSelectionModeView::awakeFromNib() {
    UIView::awakeFromNib();
    // Older systems lay the bar out only when asked.
    if (NSStringCompareNumeric(UIDevice::currentDevice()->systemVersion(), "6.0") < 0) {
        setNeedsLayout();
        if (buttonBarView) buttonBarView->setNeedsLayout();
    }
}
