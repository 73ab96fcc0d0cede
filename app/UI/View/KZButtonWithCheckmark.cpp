/*
 * Adds a checkmark image and a subtitle label to a button, each made the first time it gets a name
 * or text that isn't empty. The setters store their value and pass it to the matching update
 * method; check and uncheck change the selection and run the checkmark update again, which decides
 * from isSelected whether the mark shows.
 */
#include "app/UI/View/KZButtonWithCheckmark.h"

#include <limits>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_text.h"

namespace {
constexpr double kCheckmarkFromRightEdge = 40;
constexpr double kSubtitleBottomMargin = 3;
}  // namespace

KZButtonWithCheckmark::KZButtonWithCheckmark() { commonInit(); }

KZButtonWithCheckmark::KZButtonWithCheckmark(const CGRect& frame) : KZUIButton(frame) { commonInit(); }

KZButtonWithCheckmark::KZButtonWithCheckmark(const NSCoder& coder) : KZUIButton(coder) { commonInit(); }

void KZButtonWithCheckmark::commonInit() {
    updateCheckmarkImageViewWithImageNamed(checkmarkImageName_);
    updateSubtitleLabelWithText(subtitleKey_.empty() ? "" : NSLocalizedString(subtitleKey_));
}

void KZButtonWithCheckmark::setCheckmarkImageName(const std::string& name) {
    checkmarkImageName_ = name;
    updateCheckmarkImageViewWithImageNamed(checkmarkImageName_);
}

void KZButtonWithCheckmark::setSubtitleKey(const std::string& key) {
    subtitleKey_ = key;
    updateSubtitleLabelWithText(key.empty() ? "" : NSLocalizedString(key));
}

void KZButtonWithCheckmark::check() {
    // Selection first, because the update below reads it to show or hide the mark.
    setSelected(true);
    updateCheckmarkImageViewWithImageNamed(checkmarkImageName_);
}

void KZButtonWithCheckmark::uncheck() {
    setSelected(false);
    updateCheckmarkImageViewWithImageNamed(checkmarkImageName_);
}

void KZButtonWithCheckmark::updateCheckmarkImageViewWithImageNamed(const std::string& name) {
    // With no image name set, check() and uncheck() therefore change the selection only.
    if (name.empty()) return;
    if (!checkmarkImageView_) {
        checkmarkImageView_ = std::make_shared<UIImageView>();
        addSubview(checkmarkImageView_);
    }
    const UIImagePtr image = UIImage::imageNamed(name);
    checkmarkImageView_->setImage(image);
    // An image that can't be found leaves an empty frame instead of a null access.
    const CGSize size = image ? image->size() : CGSizeZero;
    const CGRect b = bounds();
    // The left edge sits 40 from the right and the image is centred vertically: in a 320 x 44
    // button, a 14 x 12 image lands at (280, 16). The bounds are those at the time of the call.
    checkmarkImageView_->setFrame(
        CGRectMake(b.size.width - kCheckmarkFromRightEdge, b.size.height / 2 - size.height / 2, size.width, size.height));
    if (isSelected()) {
        checkmarkImageView_->setHidden(false);
        bringSubviewToFront(checkmarkImageView_);
    } else {
        checkmarkImageView_->setHidden(true);
    }
}

void KZButtonWithCheckmark::updateSubtitleLabelWithText(const std::string& text) {
    if (text.empty()) return;
    if (!subtitleLabel_) {
        const UIFontPtr font = KZAppearanceManager::defaultFontWithSize(12);
        // Measured without a limit, so the text isn't wrapped and the height is that of its own
        // lines.
        const double unlimited = std::numeric_limits<double>::max();
        const double h = UITextSizeWithFont(text, *font, CGSize{unlimited, unlimited}).height;
        const double x = titleLabel()->frame().origin.x;
        const CGRect b = bounds();
        // Starts level with the title and ends 3 above the bottom: height 44 and h = 15 give y =
        // 26.
        subtitleLabel_ = std::make_shared<KZUILabel>(CGRectMake(x, b.size.height - h - kSubtitleBottomMargin, b.size.width - x, h));
        subtitleLabel_->setFont(font);
        subtitleLabel_->setBackgroundColor(UIColor::clearColor());
        subtitleLabel_->setTextColor(UIColor::colorWithRGBA(119.0 / 255, 119.0 / 255, 119.0 / 255, 1));
        UIEdgeInsets insets = titleEdgeInsets();
        // Moves the title up by way of its inset to make room for the subtitle.
        insets.top = -h;
        setTitleEdgeInsets(insets);
        addSubview(subtitleLabel_);
    }
    // Later calls change the text alone; font, frame and inset stay as the first text set them.
    subtitleLabel_->setText(text);
}
