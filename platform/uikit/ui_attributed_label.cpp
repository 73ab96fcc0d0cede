/*
 * Keeps attributed text with links, finds the link under a finger and tells the delegate when a
 * touch begins and ends on it. The links hold ranges and URLs while the text carries the matching
 * attributes, so both change together. A touch on a link is remembered as an index into the links,
 * and as long as it is set the base label hears nothing of that touch. New text clears the links
 * and the index, as both refer to the old text.
 */
#include "platform/uikit/ui_attributed_label.h"

#include <cmath>

#include "platform/uikit/ui_touch.h"

UIAttributedLabel::UIAttributedLabel() { commonInit(); }

UIAttributedLabel::UIAttributedLabel(const CGRect& frame) : UILabel(frame) { commonInit(); }

UIAttributedLabel::UIAttributedLabel(const NSCoder& coder) : UILabel(coder) { commonInit(); }

void UIAttributedLabel::commonInit() {
    // Links need touches. This runs after the base constructor, so it also holds for a label made
    // from a coder.
    setUserInteractionEnabled(true);
}

void UIAttributedLabel::setText(const std::string& text) {
    ValueDictionary attributes;
    // A missing font or colour is left out rather than stored as null.
    if (font()) attributes[NSFontAttributeName] = Value(font());
    if (textColor()) attributes[NSForegroundColorAttributeName] = Value(textColor());
    attributedText_ = NSAttributedString(text, std::move(attributes));
    links_.clear();
    active_.reset();
    UILabel::setText(text);
}

void UIAttributedLabel::setAttributedText(const NSAttributedString& text) {
    attributedText_ = text;
    links_.clear();
    active_.reset();
    // The base version is called by name: this class's own setText would replace the attributes
    // with plain ones.
    UILabel::setText(text.string());
}

void UIAttributedLabel::addLinkToURL(const NSURL& url, NSRange range) {
    const std::size_t size = attributedText_.length();
    if (range.location >= size || range.length == 0) return;
    // Cut by subtraction, which can't overflow as the location is inside the text. In a text of
    // length 10, a range of 5 from 8 becomes 2 from 8.
    range.length = std::min(range.length, size - range.location);
    links_.push_back({range, url});
    ValueDictionary attributes = linkAttributes_;
    // Set after the copy, so the link's own URL wins over one among the link attributes.
    attributes[NSLinkAttributeName] = Value(url);
    attributedText_.addAttributes(attributes, range);
    setNeedsDisplay();
}

std::optional<UIAttributedLabel::Link> UIAttributedLabel::activeLink() const {
    if (!active_ || *active_ >= links_.size()) return std::nullopt;
    return links_[*active_];
}

std::size_t UIAttributedLabel::characterIndexAtPoint(const CGPoint& point) const {
    const std::string& text = attributedText_.string();
    if (text.empty() || !font()) return NSNotFound;
    const CGRect b = bounds();
    const auto lines = UITextLayoutLines(text, *font(), b.size.width, lineBreakMode(),
                                         static_cast<std::size_t>(numberOfLines()));
    const double lineHeight = font()->lineHeight();
    // The block of lines is centred: two lines of height 20 in a label 100 high start at 30, so a
    // point at y 55 gives floor(25 / 20) = 1, the second line.
    const double top = b.origin.y + (b.size.height - lineHeight * static_cast<double>(lines.size())) / 2;
    // Has to come before the division below, as a negative value can't be converted to an unsigned
    // line index.
    if (point.y < top) return NSNotFound;
    const auto lineIndex = static_cast<std::size_t>(std::floor((point.y - top) / lineHeight));
    if (lineIndex >= lines.size()) return NSNotFound;
    const UITextLine& line = lines[lineIndex];
    double x = b.origin.x;
    if (textAlignment() == NSTextAlignmentCenter) x += (b.size.width - line.width) / 2;
    else if (textAlignment() == NSTextAlignmentRight) x += b.size.width - line.width;
    if (point.x < x || point.x >= x + line.width) return NSNotFound;
    return UITextIndexAtOffset(text, line, *font(), point.x - x);
}

void UIAttributedLabel::drawTextInRect(cairo_t* cr, const CGRect& rect, const CGColor& color) const {
    UITextDrawAttributed(cr, attributedText_, *font(), color, rect,
                         {textAlignment(), lineBreakMode(), static_cast<std::size_t>(numberOfLines())});
}

std::optional<UIAttributedLabel::Link> UIAttributedLabel::linkAtPoint(const CGPoint& point) const {
    const std::size_t index = characterIndexAtPoint(point);
    if (index == NSNotFound) return std::nullopt;
    // Searched from the end, so the link added last wins where ranges overlap.
    for (auto it = links_.rbegin(); it != links_.rend(); ++it)
        if (it->range.contains(index)) return *it;
    return std::nullopt;
}

void UIAttributedLabel::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    active_.reset();
    if (!touches.empty()) {
        const std::size_t index = characterIndexAtPoint(touches.front()->locationInView(this));
        // Same order as linkAtPoint, but the index is needed here. Testing before the decrement
        // lets the unsigned counter stop at 0.
        for (std::size_t i = links_.size(); i-- > 0;)
            if (index != NSNotFound && links_[i].range.contains(index)) {
                active_ = i;
                break;
            }
    }
    if (active_) {
        ValueDictionary attributes = activeLinkAttributes_;
        attributes[NSLinkAttributeName] = Value(links_[*active_].url);
        attributedText_.addAttributes(attributes, links_[*active_].range);
        setNeedsDisplay();
        return;
    }
    UILabel::touchesBegan(touches, event);
}

void UIAttributedLabel::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    // A copy, so the range and URL outlast the reset below and any new text the delegate sets.
    auto active = activeLink();
    if (!active_) {
        UILabel::touchesEnded(touches, event);
        return;
    }
    // The link goes back to its own attributes.
    ValueDictionary attributes = linkAttributes_;
    // The link exists whenever the index is set, since the links are cleared together with the
    // index and otherwise just grow.
    attributes[NSLinkAttributeName] = Value(active->url);
    attributedText_.addAttributes(attributes, active->range);
    active_.reset();
    setNeedsDisplay();
    if (touches.empty()) return;
    auto under = linkAtPoint(touches.front()->locationInView(this));
    // Lifting the finger off the link, or over one with another range, selects nothing.
    if (!under || under->range != active->range) return;
    // The delegate may drop the last other reference to the label; this one keeps it alive through
    // the call.
    auto keep = shared_from_this();
    if (auto d = delegate()) d->attributedLabelDidSelectLinkWithURL(*this, active->url);
}

void UIAttributedLabel::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    if (!active_) {
        UILabel::touchesCancelled(touches, event);
        return;
    }
    const auto active = *activeLink();
    ValueDictionary attributes = linkAttributes_;
    attributes[NSLinkAttributeName] = Value(active.url);
    attributedText_.addAttributes(attributes, active.range);
    active_.reset();
}
