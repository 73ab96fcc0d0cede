#pragma once

#include <memory>
#include <string>

#include "app/UI/View/KZUIButton.h"
#include "app/UI/View/KZUILabel.h"

// A settings choice: a button that shows a checkmark 40 points from its right edge while it is selected,
// and optionally a grey subtitle line under its title.
class KZButtonWithCheckmark : public KZUIButton {
public:
    KZButtonWithCheckmark();
    explicit KZButtonWithCheckmark(const CGRect& frame);
    explicit KZButtonWithCheckmark(const NSCoder& coder);

    const std::string& checkmarkImageName() const { return checkmarkImageName_; }
    void setCheckmarkImageName(const std::string& name);
    // A localisation key; its text becomes the subtitle.
    const std::string& subtitleKey() const { return subtitleKey_; }
    void setSubtitleKey(const std::string& key);
    // Null until made.
    const UIImageViewPtr& checkmarkImageView() const { return checkmarkImageView_; }
    const KZUILabelPtr& subtitleLabel() const { return subtitleLabel_; }

    // Selects (or deselects) the button and shows (or hides) the checkmark.
    void check();
    void uncheck();

    // Nothing for an empty name or text.
    void updateCheckmarkImageViewWithImageNamed(const std::string& name);
    void updateSubtitleLabelWithText(const std::string& text);

private:
    void commonInit();

    UIImageViewPtr checkmarkImageView_;
    KZUILabelPtr subtitleLabel_;
    std::string checkmarkImageName_;
    std::string subtitleKey_;
};

using KZButtonWithCheckmarkPtr = std::shared_ptr<KZButtonWithCheckmark>;
