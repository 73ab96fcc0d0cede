/*
 * Builds a system action sheet from a list of items and turns the index of the closing button back
 * into its item. The sheet calls back twice, before and after it dismisses; the second call hands
 * the item to the delegate and drops the sheet. A set sheet_ blocks further shows, and callbacks
 * from other sheets are ignored.
 */
#include "app/UI/ViewController/KZActionSheet.h"

#include "app/UI/ViewController/KZUserPresentable.h"

KZActionSheet::~KZActionSheet() {
    // Someone else may still hold the system sheet, so it must not call back into a destroyed
    // wrapper.
    if (sheet_) sheet_->setDelegate({});
}

void KZActionSheet::setupActionSheet() {
    auto self = std::static_pointer_cast<KZActionSheet>(shared_from_this());
    sheet_ = std::make_shared<UIActionSheet>(title_, std::weak_ptr<UIActionSheetDelegate>(self), "", "",
                                             std::vector<std::string>{});
    shownObjects_ = objects_;
    shownCancelObject_ = cancelObject_;
    for (const auto& object : shownObjects_) sheet_->addButtonWithTitle(KZUserPresentableTitleFromObject(object));
    if (shownCancelObject_)
        sheet_->setCancelButtonIndex(sheet_->addButtonWithTitle(KZUserPresentableTitleFromObject(shownCancelObject_)));
}

void KZActionSheet::showFromRect(const CGRect& rect, const UIViewPtr& view) {
    if (sheet_ || !view) return;
    setupActionSheet();
    sheet_->showFromRect(CGRectIsEmpty(rect) ? view->bounds() : rect, view, true);
}

void KZActionSheet::showInView(const UIViewPtr& view) {
    if (sheet_ || !view) return;
    setupActionSheet();
    sheet_->showInView(view);
}

void KZActionSheet::showFromView(const UIViewPtr& view) {
    if (!view) return;
    showFromRect(view->bounds(), view);
}

void KZActionSheet::dismissAnimated(bool animated) {
    if (sheet_) sheet_->dismissWithClickedButtonIndex(sheet_->cancelButtonIndex(), animated);
}

Value KZActionSheet::objectFromButtonIndex(long buttonIndex) const {
    // Without a cancel item the cancel index is -1, so a close with -1 also lands here and yields
    // the empty cancel object.
    if (sheet_ && buttonIndex == sheet_->cancelButtonIndex()) return shownCancelObject_;
    if (buttonIndex < 0 || static_cast<std::size_t>(buttonIndex) >= shownObjects_.size()) return Value();
    return shownObjects_[static_cast<std::size_t>(buttonIndex)];
}

void KZActionSheet::actionSheetWillDismissWithButtonIndex(UIActionSheet& sheet, long buttonIndex) {
    // The dismissal below can bring the sheet back into this method; the flag stops it from
    // recursing.
    if (dismissing_ || &sheet != sheet_.get()) return;
    const Value item = objectFromButtonIndex(buttonIndex);
    if (item.isDictionary() && item["animated"].isNumber() && !item["animated"].boolValue()) {
        dismissing_ = true;
        sheet.dismissWithClickedButtonIndex(buttonIndex, false);
    }
}

void KZActionSheet::actionSheetDidDismissWithButtonIndex(UIActionSheet& sheet, long buttonIndex) {
    if (&sheet != sheet_.get()) return;
    // The delegate may release the last outside reference to the wrapper, and members are still
    // used after the call.
    auto keep = std::static_pointer_cast<KZActionSheet>(shared_from_this());
    auto systemSheet = sheet_;
    const Value item = objectFromButtonIndex(buttonIndex);
    if (auto delegate = delegate_.lock()) delegate->actionSheetDidSelectItem(*this, item);
    if (sheet_ == systemSheet) sheet_.reset();
    dismissing_ = false;
}
