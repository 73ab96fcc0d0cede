#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_url.h"
#include "platform/uikit/ns_attributed_string.h"
#include "platform/uikit/ui_label.h"

class UIAttributedLabel;

class UIAttributedLabelDelegate {
public:
    virtual ~UIAttributedLabelDelegate() = default;
    virtual void attributedLabelDidSelectLinkWithURL(UIAttributedLabel&, const NSURL&) {}
};

// A label of attributed text with links: each link covers a range of the text and takes the link
// attributes there (the active-link attributes while it is touched). A touch that begins and ends on
// the same link tells the delegate its URL; other touches go on as a label's would. Where a point lies
// in the text is found with the font's metrics model: the text laid out in the label's width, the lines
// centred vertically and placed by the text alignment. The delegate is held weakly.
class UIAttributedLabel : public UILabel {
public:
    struct Link {
        NSRange range;
        NSURL url;
    };

    UIAttributedLabel();
    explicit UIAttributedLabel(const CGRect& frame);
    explicit UIAttributedLabel(const NSCoder& coder);

    // Plain text: the label's font and colour over all of it; the links go.
    void setText(const std::string& text) override;
    const NSAttributedString& attributedText() const { return attributedText_; }
    // Its plain text becomes the label's text; the links go.
    void setAttributedText(const NSAttributedString& text);

    const ValueDictionary& linkAttributes() const { return linkAttributes_; }
    void setLinkAttributes(ValueDictionary attributes) { linkAttributes_ = std::move(attributes); }
    const ValueDictionary& activeLinkAttributes() const { return activeLinkAttributes_; }
    void setActiveLinkAttributes(ValueDictionary attributes) { activeLinkAttributes_ = std::move(attributes); }

    // A link over the range (cut to the text); nothing for an empty range.
    void addLinkToURL(const NSURL& url, NSRange range);
    const std::vector<Link>& links() const { return links_; }
    // The link being touched; none otherwise.
    std::optional<Link> activeLink() const;
    // The byte of the text under the point (label coordinates); NSNotFound off the text.
    std::size_t characterIndexAtPoint(const CGPoint& point) const;
    std::optional<Link> linkAtPoint(const CGPoint& point) const;

    std::shared_ptr<UIAttributedLabelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIAttributedLabelDelegate> delegate) { delegate_ = std::move(delegate); }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

protected:
    void drawTextInRect(cairo_t* cr, const CGRect& rect, const CGColor& color) const override;

private:
    void commonInit();

    NSAttributedString attributedText_;
    ValueDictionary linkAttributes_;
    ValueDictionary activeLinkAttributes_;
    std::vector<Link> links_;
    std::optional<std::size_t> active_;
    std::weak_ptr<UIAttributedLabelDelegate> delegate_;
};

using UIAttributedLabelPtr = std::shared_ptr<UIAttributedLabel>;
