#pragma once

#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/ui_attributed_label.h"

// One piece of link markup of a text: the markup, the localised text that takes its place and the link's URL.
class KZStringReplacementInfo : public NSObject {
public:
    std::string replacementString;
    std::string stringToReplace;
    NSURL urlForString;
};

using KZStringReplacementInfoPtr = std::shared_ptr<KZStringReplacementInfo>;

// A label whose text may hold link markup, "<LINK#key#>" (found case-insensitively, on one line): each
// piece shows the key's localised text (the key itself without one) as a link to the URL that linkURLs
// gives the key. Links are drawn in the text colour, underlined; touched, in the app's blue.
class KZLinkTextLabel : public UIAttributedLabel {
public:
    KZLinkTextLabel();
    explicit KZLinkTextLabel(const CGRect& frame);
    explicit KZLinkTextLabel(const NSCoder& coder);

    // "key=URL" pairs separated by ";".
    const std::string& linkURLs() const { return linkURLs_; }
    void setLinkURLs(const std::string& linkURLs) { linkURLs_ = linkURLs; }

    // The text with its markup replaced; each link covers the text that replaced its own markup.
    void setText(const std::string& text) override;
    // The same for attributed text: the rest keeps its attributes, a replacement takes those of its
    // markup's first character.
    void setText(const NSAttributedString& text);
    // The URL of the last pair of linkURLs whose key is the given one (split at the pair's first "=", so
    // URLs may hold "="); null when no pair has the key.
    NSURL urlForStringToReplace(const std::string& key) const;

    // Processes the markup a layout put into the text again, now that the layout has set every property.
    void awakeFromNib() override;

private:
    void commonInit();
    // The text with its markup replaced, its attributes carried over when it has them.
    void replaceMarkup(const NSAttributedString& text, bool attributed);

    std::string linkURLs_;
    NSAttributedString markedText_;  // the text as given, with its markup
    bool markedTextIsAttributed_ = false;
};

using KZLinkTextLabelPtr = std::shared_ptr<KZLinkTextLabel>;
