/*
 * Keeps a vector of segments, a subview for each and one selected position in step, and turns a
 * touch that ends on a segment into a selection and an event. Changes to the segments go through
 * the vector first, then restyle labels with updateSegment or ask for a layout pass. The selection
 * is a plain index, so inserting and removing must shift it. Touches are matched against the
 * frames that layoutSubviews last set.
 */
#include "platform/uikit/ui_segmented_control.h"

#include <algorithm>

#include "platform/uikit/ui_touch.h"

namespace {
// The space a title leaves at each side of its segment.
constexpr double kTitleMargin = 4;
}  // namespace

UISegmentedControl::UISegmentedControl() = default;

// Passing the current count as the index appends each item. The width is 70 for each one, so three
// items give a control of 210 by 29, and an empty list gives width 0.
UISegmentedControl::UISegmentedControl(const std::vector<std::string>& items) : UIControl(CGRectMake(0, 0, 0, 29)) {
    for (const auto& item : items) insertSegmentWithTitle(item, segments_.size(), false);
    setFrame(CGRectMake(0, 0, 70.0 * static_cast<double>(items.size()), 29));
}

UISegmentedControl::UISegmentedControl(const CGRect& frame) : UIControl(frame) {}

UISegmentedControl::UISegmentedControl(const NSCoder& coder) : UIControl(coder) {}

// An index past the end is clamped and so appends: with three segments, 10 becomes 3.
void UISegmentedControl::insertSegment(Segment segment, std::size_t index) {
    index = std::min(index, segments_.size());
    segment.view = std::make_shared<UIView>();
    // A null image takes the label branch, so a segment inserted with one becomes a title segment
    // with an empty title.
    if (segment.image) {
        segment.imageView = std::make_shared<UIImageView>(segment.image);
        segment.view->addSubview(segment.imageView);
    } else {
        segment.label = std::make_shared<UILabel>();
        segment.label->setTextAlignment(NSTextAlignmentCenter);
        segment.view->addSubview(segment.label);
    }
    // The view goes in at the segment's own index, which keeps subview order equal to segment
    // order. This must come before the next line, which moves the segment and its view pointer
    // away.
    insertSubviewAtIndex(segment.view, index);
    segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(index), std::move(segment));
    // Segments from the index on have moved up by one. With 1 selected, inserting at 0 or 1 makes
    // it 2, while inserting at 2 leaves it. No selection is -1, below every index, so it stays.
    if (selected_ >= static_cast<long>(index)) ++selected_;
    for (std::size_t i = 0; i < segments_.size(); ++i) updateSegment(i);
    setNeedsLayout();
}

void UISegmentedControl::insertSegmentWithTitle(const std::string& title, std::size_t index, bool) {
    Segment segment;
    segment.title = title;
    insertSegment(std::move(segment), index);
}

void UISegmentedControl::insertSegmentWithImage(UIImagePtr image, std::size_t index, bool) {
    Segment segment;
    segment.image = std::move(image);
    insertSegment(std::move(segment), index);
}

void UISegmentedControl::removeSegmentAtIndex(std::size_t index, bool) {
    if (index >= segments_.size()) return;
    segments_[index].view->removeFromSuperview();
    segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(index));
    // Removing the selected segment leaves none selected; no neighbour takes its place. Removing
    // an earlier one shifts the index: with 2 selected, removing 0 gives 1. The same segment stays
    // selected, so the remaining labels need no restyling.
    if (selected_ == static_cast<long>(index)) selected_ = UISegmentedControlNoSegment;
    else if (selected_ > static_cast<long>(index)) --selected_;
    setNeedsLayout();
}

void UISegmentedControl::removeAllSegments() {
    while (!segments_.empty()) removeSegmentAtIndex(segments_.size() - 1, false);
}

void UISegmentedControl::setTitle(const std::string& title, std::size_t segment) {
    if (segment >= segments_.size()) return;
    segments_[segment].title = title;
    updateSegment(segment);
}

std::string UISegmentedControl::titleForSegmentAtIndex(std::size_t segment) const {
    return segment < segments_.size() ? segments_[segment].title : "";
}

void UISegmentedControl::setImage(UIImagePtr image, std::size_t segment) {
    if (segment >= segments_.size()) return;
    Segment& s = segments_[segment];
    s.image = std::move(image);
    // A segment made with a title has no image view until its first image; later images reuse that
    // view.
    if (!s.imageView) {
        s.imageView = std::make_shared<UIImageView>();
        s.view->addSubview(s.imageView);
    }
    s.imageView->setImage(s.image);
    setNeedsLayout();
}

UIImagePtr UISegmentedControl::imageForSegmentAtIndex(std::size_t segment) const {
    return segment < segments_.size() ? segments_[segment].image : nullptr;
}

void UISegmentedControl::setWidth(double width, std::size_t segment) {
    if (segment >= segments_.size()) return;
    // A negative width is stored as 0 and so makes the segment automatic.
    segments_[segment].width = std::max(0.0, width);
    setNeedsLayout();
}

double UISegmentedControl::widthForSegmentAtIndex(std::size_t segment) const {
    return segment < segments_.size() ? segments_[segment].width : 0;
}

void UISegmentedControl::setEnabled(bool enabled, std::size_t segment) {
    if (segment < segments_.size()) segments_[segment].enabled = enabled;
}

bool UISegmentedControl::isEnabledForSegmentAtIndex(std::size_t segment) const {
    return segment < segments_.size() && segments_[segment].enabled;
}

// Accepts -1 to clear the selection and ignores other values out of range, keeping the current
// one. The count is cast to long because comparing -1 with an unsigned size would turn it into a
// huge number. No event is sent from here; touchesEnded does that for the user's own changes.
void UISegmentedControl::setSelectedSegmentIndex(long index) {
    if (index < UISegmentedControlNoSegment || index >= static_cast<long>(segments_.size())) return;
    selected_ = index;
    for (std::size_t i = 0; i < segments_.size(); ++i) updateSegment(i);
}

void UISegmentedControl::setTitleTextAttributes(const ValueDictionary& attributes, UIControlState state) {
    // Replaces the state's whole dictionary; keys missing from the new one are not kept from the
    // old.
    titleAttributes_[state] = attributes;
    for (std::size_t i = 0; i < segments_.size(); ++i) updateSegment(i);
}

// Gives just what was set for this state. The fallback to the normal state is made in
// updateSegment, key by key.
ValueDictionary UISegmentedControl::titleTextAttributesForState(UIControlState state) const {
    auto it = titleAttributes_.find(state);
    return it == titleAttributes_.end() ? ValueDictionary{} : it->second;
}

void UISegmentedControl::setBackgroundImage(UIImagePtr image, UIControlState state, UIBarMetrics metrics) {
    backgroundImages_[{state, metrics}] = std::move(image);
}

UIImagePtr UISegmentedControl::backgroundImageForState(UIControlState state, UIBarMetrics metrics) const {
    // The state and metrics must both match; there is no fallback to another pair.
    auto it = backgroundImages_.find({state, metrics});
    return it == backgroundImages_.end() ? nullptr : it->second;
}

void UISegmentedControl::setDividerImage(UIImagePtr image, UIControlState leftState, UIControlState rightState,
                                         UIBarMetrics metrics) {
    dividerImages_[{leftState, rightState, metrics}] = std::move(image);
}

UIImagePtr UISegmentedControl::dividerImageForLeftSegmentState(UIControlState leftState, UIControlState rightState,
                                                               UIBarMetrics metrics) const {
    auto it = dividerImages_.find({leftState, rightState, metrics});
    return it == dividerImages_.end() ? nullptr : it->second;
}

UIViewPtr UISegmentedControl::viewForSegmentAtIndex(std::size_t segment) const {
    return segment < segments_.size() ? segments_[segment].view : nullptr;
}

// A segment's label shows its title in the font and colour of its state's attributes (the normal
// state's where its own state has none).
void UISegmentedControl::updateSegment(std::size_t index) {
    Segment& s = segments_[index];
    if (!s.label) return;
    const UIControlState state = static_cast<long>(index) == selected_ ? UIControlStateSelected : UIControlStateNormal;
    // Looks up one key at a time, so a selected state that sets only a colour still takes its font
    // from the normal state. When neither has the key, the empty value leads to the defaults
    // below.
    auto attribute = [&](const char* key) -> Value {
        const ValueDictionary own = titleTextAttributesForState(state);
        if (auto it = own.find(key); it != own.end()) return it->second;
        const ValueDictionary normal = titleTextAttributesForState(UIControlStateNormal);
        if (auto it = normal.find(key); it != normal.end()) return it->second;
        return Value();
    };
    if (auto font = attribute(UITextAttributeFont).asObjectOf<UIFont>()) s.label->setFont(font);
    else s.label->setFont(UIFont::boldSystemFontOfSize(13));
    // Without colours of its own, a selected segment is filled with the tint and titled in white, the
    // others titled in the tint.
    const bool selected = state == UIControlStateSelected;
    if (auto color = attribute(UITextAttributeTextColor).asObjectOf<UIColor>()) s.label->setTextColor(color);
    else s.label->setTextColor(selected ? UIColor::whiteColor() : tintColor());
    s.label->setText(s.title);
    // Each branch clears what the other sets, so a segment that changes state keeps neither an old
    // fill under its image nor an old image over its fill.
    if (auto background = backgroundImageForState(state, UIBarMetricsDefault)) {
        s.view->setBackgroundColor(nullptr);
        s.view->layer()->setContents(background->CGImage());
        s.view->layer()->setContentsScale(background->scale());
        const UIEdgeInsets caps = background->capInsets();
        const CGSize size = background->size();
        // The stretchable centre is given in fractions of the image. For a width of 30 with caps
        // of 10 at each side, it starts at 1/3 and is 1 - 20/30 = 1/3 wide. The size check avoids
        // dividing by zero, and the lower bound of 0 covers caps wider than the image.
        if (size.width > 0 && size.height > 0)
            s.view->layer()->setContentsCenter(CGRectMake(caps.left / size.width, caps.top / size.height,
                                                          std::max(0.0, 1 - (caps.left + caps.right) / size.width),
                                                          std::max(0.0, 1 - (caps.top + caps.bottom) / size.height)));
    } else {
        s.view->layer()->setContents(nullptr);
        s.view->setBackgroundColor(selected ? tintColor() : nullptr);
    }
}

void UISegmentedControl::layoutSubviews() {
    const CGRect b = bounds();
    // The outline in the tint, with thin dividers between the segments.
    layer()->setBorderColor(tintColor()->CGColor());
    layer()->setBorderWidth(1);
    layer()->setCornerRadius(4);
    setClipsToBounds(true);
    double fixed = 0;
    std::size_t automatic = 0;
    for (const auto& s : segments_) {
        if (s.width > 0) fixed += s.width;
        else ++automatic;
    }
    // In a control 300 wide with widths 100, 0 and 0, the fixed part is 100 and the two automatic
    // segments get 100 each. Fixed widths beyond the control leave them 0, and with no automatic
    // segment the division is skipped.
    const double automaticWidth = automatic ? std::max(0.0, b.size.width - fixed) / static_cast<double>(automatic) : 0;
    double x = b.origin.x;
    for (auto& s : segments_) {
        const double width = s.width > 0 ? s.width : automaticWidth;
        s.view->setFrame(CGRectMake(x, b.origin.y, width, b.size.height));
        s.view->layer()->setBorderColor(tintColor()->CGColor());
        s.view->layer()->setBorderWidth(&s == &segments_.front() ? 0 : 0.5);
        const CGRect inner = s.view->bounds();
        if (s.label) {
            // Titles keep clear of the dividers; one too wide is fitted or cut by its label.
            const double room = std::max(0.0, inner.size.width - 2 * kTitleMargin);
            const CGSize fitted = s.label->sizeThatFits(inner.size);
            // In a segment 70 wide the room is 62. A title that wants 80 is held to 62 and starts
            // at x 4; one that wants 30 keeps its width and starts at 20.
            const double titleWidth = std::min(fitted.width, room);
            s.label->setFrame(CGRectMake((inner.size.width - titleWidth) / 2, (inner.size.height - fitted.height) / 2,
                                         titleWidth, fitted.height));
        }
        if (s.imageView) {
            const CGSize size = s.imageView->sizeThatFits(inner.size);
            s.imageView->setFrame(CGRectMake((inner.size.width - size.width) / 2, (inner.size.height - size.height) / 2,
                                             size.width, size.height));
        }
        x += width;
    }
}

// Fixed widths may not fill the control, so a point inside it can miss every segment: with two of
// width 50 in a control 200 wide, x 150 gives -1.
long UISegmentedControl::segmentAtPoint(const CGPoint& point) const {
    for (std::size_t i = 0; i < segments_.size(); ++i)
        if (CGRectContainsPoint(segments_[i].view->frame(), point)) return static_cast<long>(i);
    return UISegmentedControlNoSegment;
}

void UISegmentedControl::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    // Applies pending layout first, since a segment just inserted or resized has no current frame
    // to match the touch against.
    layoutIfNeeded();
    UIControl::touchesBegan(touches, event);
}

void UISegmentedControl::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    UIControl::touchesEnded(touches, event);
    if (touches.empty() || !isEnabled()) return;
    // Only the first touch counts. Its point is taken in the control's own coordinates, the space
    // of the segment views' frames.
    const long hit = segmentAtPoint(touches.front()->locationInView(this));
    if (hit == UISegmentedControlNoSegment || !segments_[static_cast<std::size_t>(hit)].enabled) return;
    // A momentary control leaves selected_ untouched, so repeated taps on one segment each send
    // the event.
    if (momentary_) {
        sendActionsForControlEvents(UIControlEventValueChanged, event);
        return;
    }
    if (hit == selected_) return;
    // The selection changes before the event goes out, so a handler that reads the index gets the
    // new one.
    setSelectedSegmentIndex(hit);
    sendActionsForControlEvents(UIControlEventValueChanged, event);
}
