/*
 * Loads the overlay from its registered layout and fills it from a dictionary of options.
 * applyOptions reads each key with a type check and passes the result to the setters, which skip
 * outlets that are null. Absent options are passed on as well, so applying a new dictionary clears
 * what an earlier one had set.
 */
#include "app/UI/ViewController/KZMediaContentOverlayView.h"

#include <algorithm>
#include <cmath>

#include "app/UI/View/KZNibUtils.h"
#include "app/UI/ViewController/KZBrowsingGridLayouts.h"

std::shared_ptr<KZMediaContentOverlayView> KZMediaContentOverlayView::overlayFromNib() {
    // The layout is looked up by name, so it has to be registered before the lookup.
    KZRegisterBrowsingGridLayouts();
    return std::dynamic_pointer_cast<KZMediaContentOverlayView>(KZNibUtils::topLevelViewFromNib(KZMediaContentOverlayViewLayoutName, nullptr));
}

void KZMediaContentOverlayView::applyOptions(const ValueDictionary& options) {
    // A missing key and a value that is not a string both give nullopt, which hides the action
    // button. An empty string is still a text and leaves the button shown with an empty title.
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto found = options.find(key);
        if (found == options.end() || !found->second.isString()) return std::nullopt;
        return *found->second.asString();
    };
    auto object = [&](const char* key) -> NSObjectPtr {
        auto found = options.find(key);
        return found == options.end() ? nullptr : found->second.asObject();
    };
    setIndicatorImage(std::dynamic_pointer_cast<UIImage>(object(kKZMediaContentOverlayKey_IndicatorImage)));
    setTitle(text(kKZMediaContentOverlayKey_Title));
    setMessage(text(kKZMediaContentOverlayKey_Message));
    setFirstActionText(text(kKZMediaContentOverlayKey_FirstActionText));
    auto action = std::dynamic_pointer_cast<KZMediaContentOverlayActionBlock>(object(kKZMediaContentOverlayKey_FirstActionBlock));
    setFirstActionBlock(action ? action->block : nullptr);
}

void KZMediaContentOverlayView::setIndicatorImage(const UIImagePtr& image) {
    if (indicatorImageView) indicatorImageView->setImage(image);
}

void KZMediaContentOverlayView::setTitle(const std::optional<std::string>& text) {
    if (titleLabel) titleLabel->setText(text.value_or(""));
}

void KZMediaContentOverlayView::setMessage(const std::optional<std::string>& text) {
    if (messageLabel) messageLabel->setText(text.value_or(""));
}

void KZMediaContentOverlayView::setActionText(const std::optional<std::string>& text, const UIButtonPtr& button) {
    if (!button) return;
    button->setTitle(text.value_or(""), UIControlStateNormal);
    button->setHidden(!text.has_value());
    if (!text) return;
    // The button grows about its centre to hold its whole title, within the overlay's width.
    CGRect frame = button->frame();
    const double fitted = std::ceil(button->sizeThatFits(frame.size).width) + 24;
    const auto overlay = button->superview();
    const double room = overlay ? overlay->bounds().size.width : fitted;
    // The overlay's width is applied last, so it wins over both the title and the current width.
    // Without a superview there is no limit.
    const double width = std::min(std::max(frame.size.width, fitted), room);
    // Half of the width change moves the origin, which keeps the centre in place: x 110 and width
    // 100 with a fitted width of 164 give x 78, and the centre stays at 160.
    frame.origin.x += (frame.size.width - width) / 2;
    frame.size.width = width;
    button->setFrame(frame);
}

void KZMediaContentOverlayView::touchedFirstActionButton(const UIButtonPtr&) {
    if (firstActionBlock_) firstActionBlock_();
}
