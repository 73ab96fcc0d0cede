/*
 * Stacks a share button and an upload button and keeps their look and visibility in step with the
 * upload state. Each upload setter stores its value and passes through updateButtons, which
 * chooses title, colour and image and asks for layout. Layout first sizes both buttons to their
 * content, then gives the shown ones a common width and hides the rest. An upload button disabled
 * while the view is visible stays until the view is hidden, so it does not vanish under the user's
 * finger.
 */
#include "app/UI/Player/KZVideoActionsView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/UI/Player/KZIconTextView.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_font.h"

namespace {

constexpr double kActionsMinimumWidth = 250;
constexpr double kActionsGap = 20;

UIColorPtr actionsHighlightColor() { return UIColor::colorWithRGBA(0, 0.631, 1, 0.8); }

// The title insets move the title right of the image without taking width from it.
class KZVideoActionButton : public KZUIButton {
public:
    // Gives the title back the width the insets took, but never past the right edge of the
    // content. A base rect at x 40 with width 50 and a left inset of 10 becomes 60 wide if the
    // content ends at 120, and 55 if it ends at 95.
    CGRect titleRectForContentRect(const CGRect& contentRect) const override {
        CGRect rect = KZUIButton::titleRectForContentRect(contentRect);
        const UIEdgeInsets& insets = titleEdgeInsets();
        rect.size.width = std::max(0.0, std::min(rect.size.width + insets.left + insets.right, CGRectGetMaxX(contentRect) - rect.origin.x));
        return rect;
    }
};

KZUIButtonPtr createActionButton() {
    auto button = std::make_shared<KZVideoActionButton>();
    button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    button->setContentEdgeInsets(UIEdgeInsetsMake(5, 10, 5, 10));
    button->setTitleEdgeInsets(UIEdgeInsetsMake(0, 10, 0, 0));
    button->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    button->setAutoresizingMask(UIViewAutoresizingNone);
    button->setBackgroundColor(UIColor::colorWithRGBA(0.067, 0.067, 0.067, 0.6), UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateHighlighted);
    button->setBackgroundColor(actionsHighlightColor(), UIControlStateHighlighted);
    button->updateBackgroundColor();
    return button;
}

void setActionLook(KZUIButton& button, const std::string& title, const UIColorPtr& color, const std::string& image) {
    button.setTitle(title, UIControlStateNormal);
    button.setTitleColor(color, UIControlStateNormal);
    button.setImage(UIImage::imageNamed(image), UIControlStateNormal);
    // A new title or image can change the fitted size. A button not yet added to a view has no
    // parent to tell.
    if (auto parent = button.superview()) parent->setNeedsLayout();
}

}  // namespace

KZVideoActionsView::KZVideoActionsView(const CGRect& frame) : UIView(frame) {
    shareButton_ = createActionButton();
    uploadButton_ = createActionButton();
    addSubview(shareButton_);
    addSubview(uploadButton_);
    setActionLook(*shareButton_, NSLocalizedString("VAV_SHARE"), UIColor::whiteColor(), "icn_video_share");
    updateButtons();
}

void KZVideoActionsView::setShareEnabled(bool enabled) {
    shareEnabled_ = enabled;
    setNeedsLayout();
}

void KZVideoActionsView::setUploadEnabled(bool enabled) {
    uploadEnabled_ = enabled;
    // Enabling shows the button at once, and disabling in a hidden view removes it at once.
    // Disabling in a visible view leaves the flag alone until setHiddenAnimated hides the view.
    if (enabled || isHidden()) uploadDisabledAndViewHidden_ = !enabled;
    updateButtons();
}

void KZVideoActionsView::setUploadUploading(bool uploading) {
    uploadUploading_ = uploading;
    updateButtons();
}

void KZVideoActionsView::setUploadUploaded(bool uploaded) {
    uploadUploaded_ = uploaded;
    updateButtons();
}

void KZVideoActionsView::setUploadProgress(float progress) {
    uploadProgress_ = progress;
    updateButtons();
}

// Uploaded wins over uploading, so a finished upload shows as such even if the uploading flag is
// still set.
void KZVideoActionsView::updateButtons() {
    if (uploadUploaded_) {
        setActionLook(*uploadButton_, NSLocalizedString("VAV_UPLOADED"), UIColor::whiteColor(), "icn_video_uploaded");
    } else if (uploadUploading_) {
        char percent[32];
        // The progress is a fraction, rounded to whole percent: 0.426 gives "43%". The text goes
        // into the localized format as an argument, so its percent sign is not part of the format
        // string.
        std::snprintf(percent, sizeof percent, "%.0f%%", static_cast<double>(uploadProgress_) * 100);
        setActionLook(*uploadButton_, KZLocalizedFormat("VAV_UPLOADING", {Value(std::string(percent))}),
                      actionsHighlightColor(), "icn_video_upload");
    } else {
        setActionLook(*uploadButton_, NSLocalizedString("VAV_UPLOAD"), UIColor::whiteColor(), "icn_video_upload");
    }
    setNeedsLayout();
}

// The order here is the order on screen from top to bottom. Upload is judged by the delayed flag,
// not by uploadEnabled_.
std::vector<KZUIButtonPtr> KZVideoActionsView::enabledButtons() const {
    std::vector<KZUIButtonPtr> buttons;
    if (shareEnabled_) buttons.push_back(shareButton_);
    if (!uploadDisabledAndViewHidden_) buttons.push_back(uploadButton_);
    return buttons;
}

void KZVideoActionsView::layoutSubviews() {
    for (const auto& button : {shareButton_, uploadButton_}) {
        // The huge size leaves the fit unconstrained. Buttons that are not shown are measured too,
        // since sizeThatFits reads the frames of both.
        const CGSize fitted = button->sizeThatFits(CGSizeMake(1e6, 1e6));
        button->setFrame(CGRect{button->frame().origin, CGSizeMake(fitted.width + 10, fitted.height)});
        // Half the height rounds the ends into full semicircles.
        button->setCornerRadius(fitted.height / 2);
    }
    layoutButtons();
}

void KZVideoActionsView::layoutButtons() {
    const auto buttons = enabledButtons();
    double width = kActionsMinimumWidth;
    for (const auto& button : buttons) width = std::max(width, button->frame().size.width);
    double y = 0;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (i > 0) y += kActionsGap;
        buttons[i]->setFrame(CGRectMake(0, y, width, buttons[i]->frame().size.height));
        y = std::trunc(y + buttons[i]->frame().size.height);
    }
    for (const auto& button : {shareButton_, uploadButton_})
        button->setHidden(std::find(buttons.begin(), buttons.end(), button) == buttons.end());
    // The frames may have changed, so the parent gets a chance to place this view anew.
    if (auto parent = superview()) parent->setNeedsLayout();
}

// Ignores the offered size and works from the frames set by the last layout, so its answer is
// current only after layoutSubviews has run. The gap counts only between shown buttons: 20 for
// two, 0 for one.
CGSize KZVideoActionsView::sizeThatFits(const CGSize&) const {
    const CGSize share = shareButton_->frame().size, upload = uploadButton_->frame().size;
    const auto count = enabledButtons().size();
    return CGSizeMake(std::max(share.width, upload.width),
                      share.height + upload.height + (count > 1 ? kActionsGap * static_cast<double>(count - 1) : 0));
}

void KZVideoActionsView::setHiddenAnimated(bool hidden, bool animated) {
    if (isHidden() == hidden) return;
    // Hiding is the moment a delayed disable takes effect. Showing needs no such step, because
    // setUploadEnabled keeps the flag current while the view is hidden.
    if (hidden) uploadDisabledAndViewHidden_ = !uploadEnabled_;
    setNeedsLayout();
    KZFadeViewHidden(*this, hidden, animated, 0.25, nullptr);
}
