/*
 * Builds and places the panels behind alerts, action sheets and popovers. Each build stores a
 * closure that repeats it, then replaces the panel's subviews, stacks texts and buttons from the
 * top down to find the height, and sets the panel's transform, bounds and centre for the current
 * orientation. When the interface turns, the relayout runs the stored closures of the panels on
 * screen. Layout happens in upright interface coordinates and is turned about the screen's centre
 * at the end; the point conversion undoes that turn.
 */
#include "platform/uikit/ui_modal_panel.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/ui_action_sheet.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_window.h"

namespace {

constexpr double kPanelAlertWidth = 270;
constexpr double kPanelPopoverWidth = 320;
constexpr double kPanelButtonHeight = 44;
// The lowest a row of buttons gets where the screen is too low for all of them at their height.
constexpr double kPanelMinimumButtonHeight = 30;
constexpr double kPanelMargin = 16;
// The status bar's height: panels stay below it.
constexpr double kPanelStatusBarHeight = 20;

// The line count and wrapping are set before measuring, as a one-line label would report a single
// line's height. The label keeps the full width offered, so that its text is centred across the
// panel.
UILabelPtr panelLabel(const std::string& text, const UIFontPtr& font, double width) {
    auto label = std::make_shared<UILabel>();
    label->setFont(font);
    label->setText(text);
    label->setNumberOfLines(0);
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setLineBreakMode(NSLineBreakByWordWrapping);
    label->setTextColor(UIColor::colorWithWhite(0.1, 1));
    const CGSize size = label->sizeThatFits(CGSize{width, 1e6});
    label->setFrame(CGRectMake(0, 0, width, size.height));
    return label;
}

UIViewPtr panelSeparator(const CGRect& frame) {
    auto line = std::make_shared<UIView>(frame);
    line->setBackgroundColor(UIColor::colorWithWhite(0.8, 1));
    return line;
}

// How each panel shown was built, so that a turn of the interface lays it out again.
std::vector<std::pair<std::weak_ptr<NSObject>, std::function<void()>>>& panelBuilds() {
    static std::vector<std::pair<std::weak_ptr<NSObject>, std::function<void()>>> builds;
    return builds;
}

// Keeps one entry per panel: the panel's earlier build and those of panels that are gone are
// dropped first. The panel must already be owned by a shared_ptr, as shared_from_this throws
// otherwise, so this cannot run from a panel's constructor.
void rememberBuild(UIView& panel, std::function<void()> build) {
    auto& builds = panelBuilds();
    const std::shared_ptr<NSObject> self = panel.shared_from_this();
    std::erase_if(builds, [&](const auto& entry) { return entry.first.expired() || entry.first.lock() == self; });
    builds.emplace_back(self, std::move(build));
}

}  // namespace

void UIModalPanelsRelayout() {
    const auto shown = UIModalPanelsOnScreen();
    // A copy, because each build calls rememberBuild, which erases from and appends to the list.
    // The copy also keeps the running closure alive, and with it the strings and buttons its
    // arguments refer to.
    const auto builds = panelBuilds();
    for (const auto& [panel, build] : builds) {
        // Held through the call, since the closure refers to the panel by plain reference.
        const auto locked = panel.lock();
        if (locked && std::any_of(shown.begin(), shown.end(), [&](const UIViewPtr& view) { return view == locked; })) build();
    }
}

void UIModalPanelBuild(UIView& panel, UIModalPanelStyle style, const std::string& title, const std::string& message,
                       const std::vector<std::string>& buttons, long cancelIndex, long destructiveIndex,
                       std::function<void(long index)> tapped, const CGRect& anchorOnScreen) {
    // The texts, buttons and callback are captured by value because they outlive the caller's
    // arguments. The panel is captured by reference: a shared_ptr here would keep it alive for as
    // long as its entry stands.
    rememberBuild(panel, [&panel, style, title, message, buttons, cancelIndex, destructiveIndex, tapped, anchorOnScreen] {
        UIModalPanelBuild(panel, style, title, message, buttons, cancelIndex, destructiveIndex, tapped, anchorOnScreen);
    });
    // Runs over a copy, as removing a subview changes the panel's own list.
    for (const auto& subview : std::vector<UIViewPtr>(panel.subviews())) subview->removeFromSuperview();
    // Laid out upright in the interface as it is turned: in a turned interface the panel is turned as
    // the windows' views are, about the screen's centre.
    const UIInterfaceOrientation orientation = UIApplication::sharedApplication()->statusBarOrientation();
    const CGRect portrait = UIScreen::mainScreen()->bounds();
    const bool landscape = UIInterfaceOrientationIsLandscape(orientation);
    // Width and height change places in landscape: a 320 by 480 screen is laid out as 480 by 320.
    const CGRect screen = landscape ? CGRectMake(0, 0, portrait.size.height, portrait.size.width) : portrait;
    const bool alert = style == UIModalPanelStyle::Alert;
    const bool popover = style == UIModalPanelStyle::Popover;
    const double width = alert ? kPanelAlertWidth : popover ? kPanelPopoverWidth : screen.size.width - 2 * 8;
    const double textWidth = width - 2 * kPanelMargin;
    double y = kPanelMargin;
    for (const auto& [text, font] : {std::pair{title, UIFont::boldSystemFontOfSize(alert ? 17 : 13)},
                                     std::pair{message, UIFont::systemFontOfSize(13)}}) {
        // An empty text takes neither a label nor a gap.
        if (text.empty()) continue;
        auto label = panelLabel(text, font, textWidth);
        label->setFrame(CGRectOffset(label->frame(), kPanelMargin, y));
        panel.addSubview(label);
        y += label->frame().size.height + 4;
    }
    // Swaps the last text's gap of 4 for a full margin: a title 20 high and a message 30 high give
    // 16 + 24 + 34 + 12 = 86, which is 16 below the message. Without any text the buttons start at
    // the panel's top edge.
    y += kPanelMargin - 4;
    if (title.empty() && message.empty()) y = 0;
    // Two alert buttons share one row when both titles fit in half of it; otherwise each has a row of its
    // own, so no title is cut.
    const auto buttonFont = [&](long index) { return index == cancelIndex ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(17); };
    // Measured in the font the button will have, as the bold cancel title is wider. Half an alert
    // is 135 points, so a title may be up to 119 wide with 8 on each side.
    const auto fitsHalf = [&](long index) {
        auto label = std::make_shared<UILabel>();
        label->setFont(buttonFont(index));
        label->setText(buttons[static_cast<std::size_t>(index)]);
        return label->sizeThatFits(CGSize{1e6, kPanelButtonHeight}).width + 2 * 8 <= width / 2;
    };
    const bool row = alert && buttons.size() == 2 && fitsHalf(0) && fitsHalf(1);
    const double buttonWidth = row ? width / 2 : width;
    // On a low screen (a phone turned) the rows of buttons get lower, so that the whole panel shows below the
    // status bar.
    const bool skipsCancel = popover && cancelIndex >= 0 && static_cast<std::size_t>(cancelIndex) < buttons.size();
    const double rows = row ? 1 : static_cast<double>(buttons.size() - (skipsCancel ? 1 : 0));
    const double room = screen.size.height - kPanelStatusBarHeight - 2 * 8;
    double buttonHeight = kPanelButtonHeight;
    // With 284 points of room, texts down to 80 and six buttons, 80 + 264 is too much, so each row
    // gets floor(204 / 6) = 34.
    if (rows > 0 && y + rows * buttonHeight > room)
        buttonHeight = std::max(kPanelMinimumButtonHeight, std::floor((room - y) / rows));
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const long index = static_cast<long>(i);
        // Skipped without renumbering: the other buttons still report their place in the list they
        // were given in.
        if (popover && index == cancelIndex) continue;
        const double x = row ? buttonWidth * static_cast<double>(i) : 0;
        if (!row || i == 0) panel.addSubview(panelSeparator(CGRectMake(0, y, width, 0.5)));
        if (row && i == 1) panel.addSubview(panelSeparator(CGRectMake(x, y, 0.5, buttonHeight)));
        auto button = std::make_shared<UIButton>(CGRectMake(x, y, buttonWidth, buttonHeight));
        button->setTag(index + 1);
        button->setTitle(buttons[i], UIControlStateNormal);
        const UIColorPtr color = index == destructiveIndex ? UIColor::redColor() : UIColor::systemTintColor();
        button->setTitleColor(color, UIControlStateNormal);
        button->setTitleColor(color->colorWithAlphaComponent(0.3), UIControlStateHighlighted);
        button->titleLabel()->setFont(buttonFont(index));
        button->addAction([tapped, index](UIControl&, UIEvent*) { tapped(index); }, UIControlEventTouchUpInside);
        panel.addSubview(button);
        // In a shared row y moves on after the second button, so both sit at the same height.
        if (!row || i == 1 || buttons.size() == 1) y += buttonHeight;
    }
    const double height = std::ceil(y);
    panel.setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
    panel.layer()->setCornerRadius(alert ? 12 : 8);
    panel.setClipsToBounds(true);
    double left = std::round((screen.size.width - width) / 2);
    double top = alert ? std::round((screen.size.height - height) / 2) : screen.size.height - height - 8;
    // A null anchor leaves a popover centred near the bottom edge, like an action sheet.
    if (popover && !CGRectIsNull(anchorOnScreen)) {
        // The anchor is given on the screen; the panel is placed in the interface's coordinates.
        const CGAffineTransform toInterface = CGAffineTransformConcat(
            CGAffineTransformConcat(CGAffineTransformMakeTranslation(-CGRectGetMidX(portrait), -CGRectGetMidY(portrait)),
                                    CGAffineTransformInvert(UIWindowTransformForInterfaceOrientation(orientation))),
            CGAffineTransformMakeTranslation(screen.size.width / 2, screen.size.height / 2));
        const CGRect anchor = CGRectApplyAffineTransform(anchorOnScreen, toInterface);
        // The inner max keeps the upper limit from falling below the lower one, which std::clamp
        // does not allow: on a 320-point screen the limit would be -8.
        left = std::clamp(std::round(CGRectGetMidX(anchor) - width / 2), 8.0, std::max(8.0, screen.size.width - width - 8));
        const double below = CGRectGetMaxY(anchor) + 8;
        // Below the anchor if 8 points stay free at the bottom, else above it, but no higher than
        // the status bar's lower edge.
        top = below + height <= screen.size.height - 8 ? below : std::max(20.0, CGRectGetMinY(anchor) - height - 8);
    }
    const CGAffineTransform turn = UIWindowTransformForInterfaceOrientation(orientation);
    // The panel's middle measured from the screen's middle, the point the turn leaves in place. A
    // sheet 100 high on a 320-high landscape screen has its top at 212 and its middle 102 below
    // the centre; a quarter turn makes that 102 sideways in portrait coordinates.
    const CGPoint fromMiddle{left + width / 2 - screen.size.width / 2, top + height / 2 - screen.size.height / 2};
    const CGPoint turned = CGPointApplyAffineTransform(fromMiddle, turn);
    panel.setTransform(turn);
    // Bounds and centre are set instead of the frame, which is not meaningful for a view with a
    // turning transform.
    panel.setBounds(CGRectMake(0, 0, width, height));
    panel.setCenter(CGPoint{CGRectGetMidX(portrait) + turned.x, CGRectGetMidY(portrait) + turned.y});
}

// Undoes the panel's turn about its centre: the point at the centre of a 270 by 150 panel becomes
// (135, 75), whichever way the interface is turned.
CGPoint UIModalPanelPointFromScreen(const UIView& panel, const CGPoint& point) {
    const CGPoint center = panel.center();
    const CGPoint inverse = CGPointApplyAffineTransform(CGPoint{point.x - center.x, point.y - center.y},
                                                        CGAffineTransformInvert(panel.transform()));
    const CGRect bounds = panel.bounds();
    return CGPoint{CGRectGetMidX(bounds) + inverse.x, CGRectGetMidY(bounds) + inverse.y};
}

// The newest alert, if there is one, comes first, followed by all visible action sheets.
std::vector<std::shared_ptr<UIView>> UIModalPanelsOnScreen() {
    std::vector<std::shared_ptr<UIView>> panels;
    // One alert at a time: the newest covers those shown before it until it is answered.
    const auto alerts = UIAlertView::visibleAlerts();
    if (!alerts.empty()) panels.push_back(alerts.back());
    for (const auto& sheet : UIActionSheet::visibleActionSheets()) panels.push_back(sheet);
    return panels;
}
