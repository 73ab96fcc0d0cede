#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/ui_view.h"

class UIActionSheet;

class UIActionSheetDelegate {
public:
    virtual ~UIActionSheetDelegate() = default;
    // The user tapped the button.
    virtual void actionSheetClickedButtonAtIndex(UIActionSheet&, long /*buttonIndex*/) {}
    virtual void actionSheetWillDismissWithButtonIndex(UIActionSheet&, long /*buttonIndex*/) {}
    virtual void actionSheetDidDismissWithButtonIndex(UIActionSheet&, long /*buttonIndex*/) {}
};

// A list of choices that slides up over a view (or, on the tablet, shows by a rectangle). Buttons in
// order: the destructive one (when given), the others, the cancel one (when given). The delegate is
// held weakly.
//
// Dismissal: the delegate hears will-dismiss, then the sheet goes - at once without animation, on a
// later turn of the main run loop with it - and the delegate hears did-dismiss once it has gone. A sheet
// dismissed again (also from will-dismiss) without animation goes at once; the dismissal under way
// then ends without a second did-dismiss.
class UIActionSheet : public UIView {
public:
    UIActionSheet(std::string title, std::weak_ptr<UIActionSheetDelegate> delegate, std::string cancelButtonTitle,
                  std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles);

    const std::string& title() const { return title_; }
    std::shared_ptr<UIActionSheetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }
    long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
    std::string buttonTitleAtIndex(long index) const;
    // Adds a button at the end; returns its index.
    long addButtonWithTitle(const std::string& title);
    long cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(long index) { cancelIndex_ = index; }
    long destructiveButtonIndex() const { return destructiveIndex_; }
    bool isVisible() const { return visible_; }
    // Shown from a rectangle on the tablet: beside it, without its cancel button.
    bool isPopover() const { return popover_; }

    void showInView(const UIViewPtr& view);
    void showFromRect(const CGRect& rect, const UIViewPtr& view, bool animated);
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated);
    // The user taps the button (tests): clicked, then an animated dismissal with it.
    void tapButtonAtIndex(long buttonIndex);

    // The sheets on screen, oldest first.
    static std::vector<std::shared_ptr<UIActionSheet>> visibleActionSheets();

private:
    void finishDismissal(long buttonIndex);

    std::string title_;
    std::weak_ptr<UIActionSheetDelegate> delegate_;
    std::vector<std::string> buttons_;
    long cancelIndex_ = -1;
    long destructiveIndex_ = -1;
    bool visible_ = false;
    bool popover_ = false;
    unsigned dismissal_ = 0;  // counts dismissals, so a pending animated one knows it was overtaken
};

using UIActionSheetPtr = std::shared_ptr<UIActionSheet>;
