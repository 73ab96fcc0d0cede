/*
 * Stacks settings pieces from top to bottom: y_ is the offset where the next piece goes, and each
 * piece added to the content moves it down by the height it takes. The switch, check-mark, button
 * and value rows are all built on row(), which supplies the white strip and its separator line. A
 * row given a parent is placed inside that parent and leaves y_ alone. finish() belongs after the
 * last piece, because only then is the offset turned into the content view's height.
 */
#include "app/UI/ViewController/KZSettingsLayoutKit.h"

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "platform/foundation/ns_bundle.h"

namespace {
constexpr double kSettingsMargin = 15;
constexpr double kSettingsHeaderHeight = 30;

UIColorPtr settingsPageColor() { return UIColor::colorWithRGBA(0.94, 0.94, 0.96, 1); }
UIColorPtr settingsNoteColor() { return UIColor::colorWithWhite(0.45, 1); }
}  // namespace

KZSettingsLayout::KZSettingsLayout(double width) : width_(width) {
    // 480 is only a starting height; settingsLayoutFinishPage raises it when the finished content
    // is taller.
    root_ = std::make_shared<UIView>(CGRectMake(0, 0, width, 480));
    root_->setBackgroundColor(settingsPageColor());
    root_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    scrollView_ = std::make_shared<UIScrollView>(root_->bounds());
    scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root_->addSubview(scrollView_);
    // The height of 10 lasts until finish() writes the real one, so nothing should read the
    // content's height before that.
    content_ = std::make_shared<UIView>(CGRectMake(0, 0, width, 10));
    content_->setBackgroundColor(settingsPageColor());
    content_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    scrollView_->addSubview(content_);
}

std::shared_ptr<KZUILabel> KZSettingsLayout::header(const std::string& key) {
    // A header takes 8 + 30 = 38 points in all: the first one on an empty page lies at 8 and
    // leaves y_ at 38.
    y_ += 8;
    auto label = std::make_shared<KZUILabel>(CGRectMake(kSettingsMargin, y_, width_ - 2 * kSettingsMargin, kSettingsHeaderHeight));
    label->setText(NSLocalizedString(key));
    label->setFont(KZAppearanceManager::defaultFontWithSize(14));
    label->setTextColor(settingsNoteColor());
    label->setBackgroundColor(UIColor::clearColor());
    content_->addSubview(label);
    y_ += kSettingsHeaderHeight;
    return label;
}

std::shared_ptr<KZUILabel> KZSettingsLayout::note(const std::string& text, double height) {
    // The height is the caller's and is not measured from the text, so a longer text needs a
    // larger value. Four points stay free above and below: the default 36 uses up 44 points, the
    // same as a row.
    auto label = std::make_shared<KZUILabel>(CGRectMake(kSettingsMargin, y_ + 4, width_ - 2 * kSettingsMargin, height));
    label->setText(text);
    label->setNumberOfLines(0);
    label->setFont(KZAppearanceManager::defaultFontWithSize(13));
    label->setTextColor(settingsNoteColor());
    label->setBackgroundColor(UIColor::clearColor());
    content_->addSubview(label);
    y_ += height + 8;
    return label;
}

UIViewPtr KZSettingsLayout::row(const UIViewPtr& parent) {
    // In a group the existing subviews are counted to find the offset, so the third row lands at 2
    // * 44 = 88. Any subview that is not a row would count as one too.
    const UIViewPtr into = parent ? parent : content_;
    // Rows in a group lie at the group's own offsets.
    const double top = into == content_ ? y_ : into->subviews().size() * kRowHeight;
    auto view = std::make_shared<UIView>(CGRectMake(0, top, width_, kRowHeight));
    view->setBackgroundColor(UIColor::whiteColor());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // The line starts at the margin and runs to the right edge, in the last half point of the row
    // (43.5 to 44).
    auto separator = std::make_shared<UIView>(CGRectMake(kSettingsMargin, kRowHeight - 0.5, width_ - kSettingsMargin, 0.5));
    separator->setBackgroundColor(UIColor::colorWithWhite(0.8, 1));
    separator->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    view->addSubview(separator);
    into->addSubview(view);
    // group() has already moved y_ past its whole height, so counting a row inside it again would
    // leave a hole below the group.
    if (into == content_) y_ += kRowHeight;
    return view;
}

// The right argument is the space kept free at the row's end. For a switch on a 320-point page it
// is 51 + 30 = 81, so the title is 224 wide and ends at 239, 15 points before the switch at 254.
std::shared_ptr<KZUILabel> KZSettingsLayout::rowTitle(const UIViewPtr& row, const std::string& text, double right) {
    auto label = std::make_shared<KZUILabel>(CGRectMake(kSettingsMargin, 0, width_ - kSettingsMargin - right, kRowHeight));
    label->setText(text);
    label->setFont(KZAppearanceManager::tableCellFont());
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(12);
    label->setBackgroundColor(UIColor::clearColor());
    row->addSubview(label);
    return label;
}

UISwitchPtr KZSettingsLayout::switchRow(const std::string& key, const UIViewPtr& parent) {
    auto view = row(parent);
    rowTitle(view, NSLocalizedString(key), 51 + 2 * kSettingsMargin);
    auto toggle = std::make_shared<UISwitch>(CGRectMake(width_ - 51 - kSettingsMargin, (kRowHeight - 31) / 2, 51, 31));
    toggle->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    view->addSubview(toggle);
    return toggle;
}

KZButtonWithCheckmarkPtr KZSettingsLayout::checkRow(const std::string& title) {
    auto view = row(nullptr);
    // Half a point shorter than the row, since the button is opaque, is added after the separator
    // and would otherwise hide it.
    auto button = std::make_shared<KZButtonWithCheckmark>(CGRectMake(0, 0, width_, kRowHeight - 0.5));
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    button->setTitleColor(KZAppearanceManager::KZBlueColor(), UIControlStateSelected);
    button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    button->setContentEdgeInsets(UIEdgeInsets{0, kSettingsMargin, 0, 0});
    button->setNormalBackgroundColor(UIColor::whiteColor());
    button->setCheckmarkImageName("icn-checkmark");
    button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    view->addSubview(button);
    return button;
}

std::shared_ptr<KZUIButton> KZSettingsLayout::buttonRow(const std::string& key, const NSObjectPtr& owner, std::function<void()> action) {
    auto view = row(nullptr);
    auto button = std::make_shared<KZUIButton>(CGRectMake(0, 0, width_, kRowHeight - 0.5));
    button->setTitle(NSLocalizedString(key), UIControlStateNormal);
    button->setTitleColor(KZAppearanceManager::KZBlueColor(), UIControlStateNormal);
    button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    button->setContentEdgeInsets(UIEdgeInsets{0, kSettingsMargin, 0, 0});
    button->setNormalBackgroundColor(UIColor::whiteColor());
    button->setHighlightedBackgroundColor(UIColor::colorWithWhite(0.85, 1));
    button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    view->addSubview(button);
    // Calling an empty std::function throws, so a row without an action stays unwired and its
    // caller can add a target itself, as settingsLayoutRoot does.
    if (action) KZSettingsWire(button, owner, UIControlEventTouchUpInside, std::move(action));
    return button;
}

std::shared_ptr<KZUILabel> KZSettingsLayout::valueRow(const std::string& key) {
    auto view = row(nullptr);
    // The value takes half the width: at 320 it covers 145 to 305, and the title is 320 - 15 - 175
    // = 130 wide, so it ends at 145, just where the value begins.
    const double valueWidth = width_ / 2;
    rowTitle(view, NSLocalizedString(key), valueWidth + kSettingsMargin);
    auto value = std::make_shared<KZUILabel>(CGRectMake(width_ - valueWidth - kSettingsMargin, 0, valueWidth, kRowHeight));
    value->setFont(KZAppearanceManager::tableCellFont());
    value->setTextColor(settingsNoteColor());
    value->setTextAlignment(NSTextAlignmentRight);
    value->setBackgroundColor(UIColor::clearColor());
    value->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    view->addSubview(value);
    return value;
}

// The height is reserved at once, whatever is added later. The row count may be a fraction, which
// lets a caller ask for a height that is no multiple of 44.
UIViewPtr KZSettingsLayout::group(double rows) {
    auto view = std::make_shared<UIView>(CGRectMake(0, y_, width_, rows * kRowHeight));
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    content_->addSubview(view);
    y_ += rows * kRowHeight;
    return view;
}

void KZSettingsLayout::finish() {
    // Each call adds the bottom margin again, so finish() is to be called once per page.
    y_ += 20;
    CGRect frame = content_->frame();
    frame.size.height = y_;
    content_->setFrame(frame);
}

void KZSettingsWire(const UIControlPtr& control, const NSObjectPtr& owner, UIControlEvents events, std::function<void()> action) {
    // The handler owns the action and all it captured, which is why the layouts capture their
    // pages weakly.
    control->addTarget(owner, [action = std::move(action)](UIControl&, UIEvent*) { action(); }, events);
}
