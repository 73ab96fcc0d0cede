/*
 * Shows a list of choices, passes taps to the delegate and takes the sheet down again. Showing
 * builds the panel and adds the sheet to a process-wide list, which keeps it alive while it is on
 * screen. A tap reports the click and then starts an animated dismissal; both kinds of dismissal
 * end in finishDismissal. The sheet must already be owned by a shared_ptr when it is shown,
 * because it asks for shared_from_this.
 */
#include "platform/uikit/ui_action_sheet.h"

#include <algorithm>

#include "platform/foundation/ns_run_loop.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_modal_panel.h"

namespace {
std::vector<std::shared_ptr<UIActionSheet>>& sheetsOnScreen() {
    static std::vector<std::shared_ptr<UIActionSheet>> sheets;
    return sheets;
}
}  // namespace

UIActionSheet::UIActionSheet(std::string title, std::weak_ptr<UIActionSheetDelegate> delegate,
                             std::string cancelButtonTitle, std::string destructiveButtonTitle,
                             std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), delegate_(std::move(delegate)) {
    if (!destructiveButtonTitle.empty()) {
        destructiveIndex_ = 0;
        buttons_.push_back(std::move(destructiveButtonTitle));
    }
    for (auto& other : otherButtonTitles) buttons_.push_back(std::move(other));
    if (!cancelButtonTitle.empty()) {
        // Taken before the push, so it is the cancel button's own index: after a destructive
        // button and two others it is 3.
        cancelIndex_ = static_cast<long>(buttons_.size());
        buttons_.push_back(std::move(cancelButtonTitle));
    }
}

std::string UIActionSheet::buttonTitleAtIndex(long index) const {
    if (index < 0 || index >= numberOfButtons()) return "";
    return buttons_[static_cast<std::size_t>(index)];
}

long UIActionSheet::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    return numberOfButtons() - 1;
}

void UIActionSheet::showInView(const UIViewPtr&) {
    if (visible_) return;
    visible_ = true;
    popover_ = false;
    auto self = std::static_pointer_cast<UIActionSheet>(shared_from_this());
    // The callback holds the sheet weakly, so it does not keep the sheet alive by itself, and a
    // tap after the sheet is gone does nothing.
    UIModalPanelBuild(*this, UIModalPanelStyle::Sheet, title_, "", buttons_, cancelIndex_, destructiveIndex_,
                      [weak = std::weak_ptr<UIActionSheet>(self)](long index) {
                          if (auto sheet = weak.lock()) sheet->tapButtonAtIndex(index);
                      });
    sheetsOnScreen().push_back(self);
}

void UIActionSheet::showFromRect(const CGRect& rect, const UIViewPtr& view, bool) {
    if (visible_) return;
    // Without a tablet, or without a view in a window to anchor to, the plain sheet is used.
    // visible_ must still be false here, or showInView would return at once.
    if (UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiom::Pad || !view || !view->window()) {
        showInView(view);
        return;
    }
    visible_ = true;
    popover_ = true;
    auto self = std::static_pointer_cast<UIActionSheet>(shared_from_this());
    const CGRect anchor = view->convertRectToView(rect, nullptr);
    UIModalPanelBuild(
        *this, UIModalPanelStyle::Popover, title_, "", buttons_, cancelIndex_, destructiveIndex_,
        [weak = std::weak_ptr<UIActionSheet>(self)](long index) {
            if (auto sheet = weak.lock()) sheet->tapButtonAtIndex(index);
        },
        anchor);
    sheetsOnScreen().push_back(self);
}

void UIActionSheet::dismissWithClickedButtonIndex(long buttonIndex, bool animated) {
    if (!visible_) return;
    auto keep = std::static_pointer_cast<UIActionSheet>(shared_from_this());
    // Marks this dismissal as the latest. If will-dismiss dismisses again, the count goes from 1
    // to 2 and the outer call, still holding 1, stops.
    const unsigned mine = ++dismissal_;
    if (auto delegate = delegate_.lock()) delegate->actionSheetWillDismissWithButtonIndex(*this, buttonIndex);
    if (!visible_ || dismissal_ != mine) return;  // a dismissal from will-dismiss finished it
    if (!animated) {
        finishDismissal(buttonIndex);
        return;
    }
    // The block owns the sheet until its turn comes, and does nothing if another dismissal has
    // finished or overtaken this one meanwhile.
    NSRunLoop::mainRunLoop().performBlock([keep, mine, buttonIndex] {
        if (keep->visible_ && keep->dismissal_ == mine) keep->finishDismissal(buttonIndex);
    });
}

void UIActionSheet::finishDismissal(long buttonIndex) {
    // The list may hold the last other reference, so this one keeps the sheet alive through the
    // did-dismiss call.
    auto keep = std::static_pointer_cast<UIActionSheet>(shared_from_this());
    visible_ = false;
    auto& sheets = sheetsOnScreen();
    sheets.erase(std::remove(sheets.begin(), sheets.end(), keep), sheets.end());
    if (auto delegate = delegate_.lock()) delegate->actionSheetDidDismissWithButtonIndex(*this, buttonIndex);
}

void UIActionSheet::tapButtonAtIndex(long buttonIndex) {
    if (!visible_ || buttonIndex < 0 || buttonIndex >= numberOfButtons()) return;
    auto keep = shared_from_this();
    // If the delegate dismisses the sheet here without animation, the call below finds it no
    // longer visible and returns.
    if (auto delegate = delegate_.lock()) delegate->actionSheetClickedButtonAtIndex(*this, buttonIndex);
    dismissWithClickedButtonIndex(buttonIndex, true);
}

std::vector<std::shared_ptr<UIActionSheet>> UIActionSheet::visibleActionSheets() {
    return sheetsOnScreen();
}
