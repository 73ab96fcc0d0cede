#include "app/UI/ViewController/FirstRunIntro/KZFirstRunTurningLayout.h"

#include <algorithm>
#include <utility>

#include "app/UI/ViewController/FirstRunIntro/KZFirstRunSupport.h"
#include "platform/uikit/ui_view.h"

namespace {

constexpr double kTurnedMargin = 20;
// The status bar's height: the turned screen's blocks stay below it.
constexpr double kStatusBarHeight = 20;

struct Block {
    double top = 0, height = 0;
};

template <typename Parts>
Block blockOf(const Parts& parts) {
    if (parts.empty()) return {};
    double top = parts.front().upright.origin.y, bottom = top;
    for (const auto& part : parts) {
        top = std::min(top, part.upright.origin.y);
        bottom = std::max(bottom, CGRectGetMaxY(part.upright));
    }
    return {top, bottom - top};
}

double centredTop(const Block& block, const CGRect& bounds) {
    const double middle = kStatusBarHeight + (bounds.size.height - kStatusBarHeight) / 2;
    return std::max(kStatusBarHeight + 4, middle - block.height / 2);
}

}  // namespace

void KZFirstRunTurningLayout::addText(std::shared_ptr<UIView> view) {
    if (view) text_.push_back({view, view->frame()});
}

void KZFirstRunTurningLayout::addButton(std::shared_ptr<UIView> view) {
    if (view) buttons_.push_back({view, view->frame()});
}

void KZFirstRunTurningLayout::layOut(const CGRect& bounds) {
    if (bounds.size == laidOutSize_) return;
    laidOutSize_ = bounds.size;
    if (!KZFirstRunIsTurned(bounds)) {
        for (const auto* parts : {&text_, &buttons_})
            for (const Part& part : *parts) part.view->setFrame(part.upright);
        return;
    }
    // The text keeps its upright width at the left margin; the buttons take the rest of the width.
    const Block text = blockOf(text_), buttons = blockOf(buttons_);
    double textRight = kTurnedMargin;
    const double textTop = centredTop(text, bounds);
    for (const Part& part : text_) {
        CGRect frame = part.upright;
        frame.origin = CGPointMake(kTurnedMargin + (frame.origin.x - text_.front().upright.origin.x), textTop + frame.origin.y - text.top);
        part.view->setFrame(frame);
        textRight = std::max(textRight, CGRectGetMaxX(frame));
    }
    const double left = textRight + kTurnedMargin;
    const double width = std::max(0.0, bounds.size.width - kTurnedMargin - left);
    const double buttonsTop = centredTop(buttons, bounds);
    for (const Part& part : buttons_)
        part.view->setFrame(CGRectMake(left, buttonsTop + part.upright.origin.y - buttons.top, width, part.upright.size.height));
}
